#pragma once

// CListCtrl: the report-mode list view of a dialog (a ListView control of the template),
// attached with DDX_Control. Texts are bytes: shown decoded (UTF-8 where valid, else
// GB18030), read back unchanged. Rows are never sorted; several can be selected.

#include "platform/base/CString.h"
#include "platform/ui/CWnd.h"

// The framework's own names, kept as the program is written against them.
// NOLINTBEGIN(readability-identifier-naming)
#ifndef _WIN32
/// An item description for InsertItem; only LVIF_TEXT (pszText) is used.
struct LVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  LPTSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};
#endif  // LVITEM is the system's own on Windows
// NOLINTEND(readability-identifier-naming)

class CListCtrl : public CWnd {
 public:
  CListCtrl();
  ~CListCtrl() override;

  /// Inserts a column at `column` (past the end appends) with a heading, a format
  /// (LVCFMT_LEFT/RIGHT/CENTER) and a width in pixels (-1: a default width). Returns its
  /// index, or -1.
  int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  [[nodiscard]] int GetColumnCount() const;

  [[nodiscard]] int GetItemCount() const;
  /// Inserts an item with `text` at `item` (past the end appends). Returns its index, or -1.
  int InsertItem(int item, LPCTSTR text);
  /// The same with a mask; only LVIF_TEXT is taken (no LVIF_TEXT inserts an empty item).
  int InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM lParam);
  int InsertItem(const LVITEM* item);
  /// Sets the text of column `subItem` of an item; FALSE for a bad item or column.
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  /// The bytes of a cell; empty for a bad item or column.
  [[nodiscard]] CString GetItemText(int item, int subItem) const;
  BOOL DeleteAllItems();

  /// LVS_EX_GRIDLINES, LVS_EX_HEADERDRAGDROP, LVS_EX_FULLROWSELECT change the view; other
  /// bits are kept. SetExtendedStyle returns the old style.
  [[nodiscard]] DWORD GetExtendedStyle() const;
  DWORD SetExtendedStyle(DWORD style);

  /// Items inserted between BeginBatch and the matching EndBatch reach the view as one
  /// insertion when the outermost batch ends; calls nest. Inside a batch the items are
  /// there already for GetItemCount, GetItemText and SetItemText. Use it when many items
  /// arrive at once (a burst of replies), through Batch where possible.
  void BeginBatch();
  void EndBatch();

  /// BeginBatch for the lifetime of the object.
  class Batch {
   public:
    explicit Batch(CListCtrl& list) : m_list(list) { m_list.BeginBatch(); }
    ~Batch() { m_list.EndBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    CListCtrl& m_list;
  };

 private:
  int m_batchDepth = 0;
};

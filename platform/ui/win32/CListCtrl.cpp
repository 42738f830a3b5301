// CListCtrl on the list-view common control (SysListView32, report view). The control
// shows the decoded text; the bytes of each cell are kept beside it, so a cell reads back
// exactly what was put in.

#include "platform/ui/CListCtrl.h"

#include <vector>

#include "platform/ui/win32/Internal.h"
#include "platform/ui/win32/TextCodec.h"

namespace {

// Keeps the cells in two forms that must stay in step: wide text in the native control, and the
// caller's bytes in the window's ControlData. InsertItem and SetItemText decode the bytes, send
// the text to the control, then call KeepCell to store the bytes with the text the control now
// shows. GetItemText returns the stored bytes only while that shown text still matches, and
// otherwise encodes what is on screen. Rows of the record follow the control's item indexes, so
// inserting or clearing items has to change both.
constexpr int kDefaultColumnWidth = 100;

std::vector<std::vector<ui::detail::ShownText>>* CellsOf(HWND list) {
  ui::detail::ControlData* data = ui::detail::FindControlData(list);
  return data != nullptr ? &data->cells : nullptr;
}

std::wstring CellText(HWND list, int item, int subItem) {
  std::wstring text(64, L'\0');
  for (;;) {
    LVITEMW lv{};
    lv.iSubItem = subItem;
    lv.pszText = text.data();
    lv.cchTextMax = static_cast<int>(text.size());
    const auto n = static_cast<std::size_t>(
        ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv)));
    // A result that fills the buffer may have been cut off, so only a shorter one is accepted.
    // With 64 characters, a length of 62 is taken, while 63 leads to a retry with 128.
    if (n + 1 < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(text.size() * 2);
  }
}

void KeepCell(HWND list, int item, int subItem, std::string_view bytes) {
  auto* cells = CellsOf(list);
  if (cells == nullptr || item < 0) {
    return;
  }
  const auto row = static_cast<std::size_t>(item);
  // The record grows on demand, since cells can be written in any order; the gaps stay
  // default-constructed.
  if (cells->size() <= row) {
    cells->resize(row + 1);
  }
  auto& columns = (*cells)[row];
  if (columns.size() <= static_cast<std::size_t>(subItem)) {
    columns.resize(static_cast<std::size_t>(subItem) + 1);
  }
  // The shown text is read back from the control instead of reusing the decoded string, so that
  // GetItemText later compares like with like. The control must therefore already hold the new
  // text when this runs.
  columns[static_cast<std::size_t>(subItem)] = {std::string(bytes), CellText(list, item, subItem)};
}

}  // namespace

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
  HWND list = GetSafeHwnd();
  if (list == nullptr || column < 0) {
    return -1;
  }
  std::wstring text = ui::DecodeText(heading != nullptr ? heading : "");
  LVCOLUMNW lv{};
  lv.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  lv.fmt = format & LVCFMT_JUSTIFYMASK;
  lv.cx = width < 0 ? kDefaultColumnWidth : width;
  lv.pszText = text.data();
  // A negative subItem stands for the column's own index.
  lv.iSubItem = subItem < 0 ? column : subItem;
  return static_cast<int>(
      ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lv)));
}

int CListCtrl::GetColumnCount() const {
  HWND list = GetSafeHwnd();
  if (list == nullptr) {
    return 0;
  }
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int CListCtrl::GetItemCount() const {
  HWND list = GetSafeHwnd();
  return list != nullptr ? static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int CListCtrl::InsertItem(int item, LPCTSTR text) {
  return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image,
                          LPARAM lParam) {
  HWND list = GetSafeHwnd();
  if (list == nullptr || item < 0) {
    return -1;
  }
  const std::string_view bytes = (mask & LVIF_TEXT) != 0 && text != nullptr ? std::string_view(text) : "";
  std::wstring shown = ui::DecodeText(bytes);
  LVITEMW lv{};
  // LVIF_TEXT is always set, so an item inserted without text gets an empty string; of the
  // caller's other bits only state, image and param pass.
  lv.mask = LVIF_TEXT | (mask & (LVIF_STATE | LVIF_IMAGE | LVIF_PARAM));
  lv.iItem = item;
  lv.pszText = shown.data();
  lv.state = state;
  lv.stateMask = stateMask;
  lv.iImage = image;
  lv.lParam = lParam;
  const int index = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv)));
  if (index < 0) {
    return -1;
  }
  if (auto* cells = CellsOf(list); cells != nullptr) {
    // The new row goes in at the index the control reports and moves later rows down with their
    // items. The min keeps the iterator in range when the record has fewer rows: index 5 with 2
    // rows inserts at 2, and KeepCell then extends the record to 6.
    const auto at = std::min(static_cast<std::size_t>(index), cells->size());
    cells->insert(cells->begin() + static_cast<std::ptrdiff_t>(at), std::vector<ui::detail::ShownText>{});
  }
  KeepCell(list, index, 0, bytes);
  return index;
}

int CListCtrl::InsertItem(const LVITEM* item) {
  if (item == nullptr) {
    return -1;
  }
  return InsertItem(item->mask, item->iItem, item->pszText, item->state, item->stateMask, item->iImage,
                    item->lParam);
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  HWND list = GetSafeHwnd();
  if (list == nullptr || item < 0 || item >= GetItemCount() || subItem < 0 || subItem >= GetColumnCount()) {
    return FALSE;
  }
  const std::string_view bytes = text != nullptr ? std::string_view(text) : "";
  std::wstring shown = ui::DecodeText(bytes);
  LVITEMW lv{};
  lv.iSubItem = subItem;
  lv.pszText = shown.data();
  if (::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv)) ==
      FALSE) {
    return FALSE;
  }
  KeepCell(list, item, subItem, bytes);
  return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  HWND list = GetSafeHwnd();
  if (list == nullptr || item < 0 || item >= GetItemCount() || subItem < 0 || subItem >= GetColumnCount()) {
    return CString();
  }
  const std::wstring shown = CellText(list, item, subItem);
  if (const auto* cells = CellsOf(list); cells != nullptr && static_cast<std::size_t>(item) < cells->size()) {
    const auto& columns = (*cells)[static_cast<std::size_t>(item)];
    // A mismatch means the cell was changed without going through KeepCell, so the kept bytes are
    // stale.
    if (static_cast<std::size_t>(subItem) < columns.size() &&
        columns[static_cast<std::size_t>(subItem)].shown == shown) {
      return CString(columns[static_cast<std::size_t>(subItem)].bytes);
    }
  }
  return CString(ui::EncodeText(shown));
}

BOOL CListCtrl::DeleteAllItems() {
  HWND list = GetSafeHwnd();
  if (list == nullptr) {
    return FALSE;
  }
  // Old rows left here would line up with items inserted later and grow out of step with the
  // control.
  if (auto* cells = CellsOf(list); cells != nullptr) {
    cells->clear();
  }
  return ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0) != FALSE ? TRUE : FALSE;
}

DWORD CListCtrl::GetExtendedStyle() const {
  HWND list = GetSafeHwnd();
  return list != nullptr ? static_cast<DWORD>(::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  HWND list = GetSafeHwnd();
  return list != nullptr ? static_cast<DWORD>(::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style))
                         : 0;
}

void CListCtrl::BeginBatch() {
  // Calls nest: only the outermost BeginBatch turns redraw off, and only the EndBatch that brings
  // the depth back to 0 turns it on.
  if (m_batchDepth++ == 0) {
    if (HWND list = GetSafeHwnd(); list != nullptr) {
      ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    }
  }
}

void CListCtrl::EndBatch() {
  // An unmatched EndBatch leaves the depth at 0. Changes made while redraw was off were not
  // painted, so the whole list is invalidated.
  if (m_batchDepth > 0 && --m_batchDepth == 0) {
    if (HWND list = GetSafeHwnd(); list != nullptr) {
      ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
      ::InvalidateRect(list, nullptr, FALSE);
    }
  }
}

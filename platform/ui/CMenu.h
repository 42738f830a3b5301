#pragma once

// CMenu: a menu as a list of entries (string items with a command id, and separators). A
// window's system menu is a CMenu the window owns (CWnd::GetSystemMenu); the window shows
// it as a pop-up and reports the chosen entry's id as WM_SYSCOMMAND.

#include <vector>

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

// The framework's own names, kept as the program is written against them.
#ifndef _WIN32
// NOLINTBEGIN(readability-identifier-naming)
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
// NOLINTEND(readability-identifier-naming)
#endif

class CMenu {
 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  struct Item {
    UINT flags = MF_STRING;
    UINT id = 0;
    CString text;
  };

#ifdef _WIN32
  // On Windows a CMenu is a system menu handle: a window's system menu (CWnd::GetSystemMenu
  // attaches it) or a pop-up menu of its own, made on the first AppendMenu.
  ~CMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
  void RemoveAll();
  [[nodiscard]] int GetMenuItemCount() const;
  [[nodiscard]] UINT GetMenuItemID(int position) const;
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  [[nodiscard]] HMENU GetSafeHmenu() const {
    return m_hMenu;
  }
  [[nodiscard]] std::vector<Item> Items() const;
  /// Makes this object the wrapper of `menu`, which it does not own.
  void Attach(HMENU menu);

 private:
  HMENU m_hMenu = nullptr;
  bool m_owned = false;
#else
  /// Appends MF_SEPARATOR, or MF_STRING (the default) with `id` and `text` (bytes; '&'
  /// marks the access key). FALSE for a string item without text.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
  /// Removes every entry.
  void RemoveAll() {
    m_items.clear();
  }

  [[nodiscard]] int GetMenuItemCount() const {
    return static_cast<int>(m_items.size());
  }
  /// The id of the entry at `position`; 0 for a separator, (UINT)-1 for a bad position.
  [[nodiscard]] UINT GetMenuItemID(int position) const;
  /// The text of an entry by position (MF_BYPOSITION) or by id (MF_BYCOMMAND); returns
  /// its length, 0 when there is none.
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  [[nodiscard]] HMENU GetSafeHmenu() const {
    return reinterpret_cast<HMENU>(const_cast<CMenu*>(this));
  }

  [[nodiscard]] const std::vector<Item>& Items() const {
    return m_items;
  }

 private:
  std::vector<Item> m_items;
#endif
};

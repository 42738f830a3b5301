/*
 * Keeps the menu entries in the order they were appended and finds them again by position or by
 * command id.
 */
#include "platform/ui/CMenu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  Item item;
  item.flags = flags;
  // A separator is stored with id 0 and no text, whatever the caller passed for them.
  if ((flags & MF_SEPARATOR) == 0) {
    if (text == nullptr || *text == '\0') {
      return FALSE;
    }
    item.id = static_cast<UINT>(id);
    item.text = text;
  }
  m_items.push_back(std::move(item));
  return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) {
    return static_cast<UINT>(-1);
  }
  const Item& item = m_items[static_cast<std::size_t>(position)];
  return (item.flags & MF_SEPARATOR) != 0 ? 0 : item.id;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  text.Empty();
  if ((flags & MF_BYPOSITION) != 0) {
    if (item < m_items.size()) {
      text = m_items[item].text;
    }
  } else {
    for (const Item& entry : m_items) {
      // Separators are skipped because their id 0 would match a search for 0. With duplicate ids
      // the first entry wins.
      if ((entry.flags & MF_SEPARATOR) == 0 && entry.id == item) {
        text = entry.text;
        break;
      }
    }
  }
  return text.GetLength();
}

// CMenu on a menu handle: the window's system menu, or a pop-up menu of its own.

#include "platform/ui/CMenu.h"

#include "platform/ui/win32/TextCodec.h"

// Wraps a menu handle that is either borrowed or owned, and m_owned decides whether it is
// destroyed. Attach takes a handle as borrowed, after destroying a different one the object owned.
// AppendMenu on an object without a handle creates a pop-up menu, which the object then owns. Text
// is decoded to wide characters on the way in and encoded back to bytes on the way out.
CMenu::~CMenu() {
  if (m_owned && m_hMenu != nullptr) {
    ::DestroyMenu(m_hMenu);
  }
}

void CMenu::Attach(HMENU menu) {
  if (m_owned && m_hMenu != nullptr && m_hMenu != menu) {
    ::DestroyMenu(m_hMenu);
  }
  m_hMenu = menu;
  m_owned = false;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  if ((flags & MF_SEPARATOR) == 0 && (text == nullptr || *text == '\0')) {
    return FALSE;
  }
  if (m_hMenu == nullptr) {
    m_hMenu = ::CreatePopupMenu();
    m_owned = true;
    if (m_hMenu == nullptr) {
      return FALSE;
    }
  }
  if ((flags & MF_SEPARATOR) != 0) {
    return ::AppendMenuW(m_hMenu, flags, 0, nullptr);
  }
  const std::wstring shown = ui::DecodeText(text, core::Tabs::Keep);
  return ::AppendMenuW(m_hMenu, flags, id, shown.c_str());
}

void CMenu::RemoveAll() {
  if (m_hMenu == nullptr) {
    return;
  }
  // Position 0 is removed each time because the remaining items move up.
  while (::GetMenuItemCount(m_hMenu) > 0) {
    ::RemoveMenu(m_hMenu, 0, MF_BYPOSITION);
  }
}

int CMenu::GetMenuItemCount() const {
  // The system call gives -1 on failure, which is reported as 0, so Items can use the result as a
  // loop bound.
  return m_hMenu != nullptr ? std::max(::GetMenuItemCount(m_hMenu), 0) : 0;
}

UINT CMenu::GetMenuItemID(int position) const {
  if (m_hMenu == nullptr || position < 0 || position >= GetMenuItemCount()) {
    return static_cast<UINT>(-1);
  }
  return ::GetMenuItemID(m_hMenu, position);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  text.Empty();
  if (m_hMenu == nullptr) {
    return 0;
  }
  wchar_t buffer[256];
  // Without MF_BYPOSITION, item is taken as a command id. The buffer holds 255 characters and the
  // terminator; longer text is cut.
  const int n = ::GetMenuStringW(m_hMenu, item, buffer, 256, flags & MF_BYPOSITION);
  if (n > 0) {
    text = ui::EncodeText(std::wstring_view(buffer, static_cast<std::size_t>(n)));
  }
  return text.GetLength();
}

std::vector<CMenu::Item> CMenu::Items() const {
  std::vector<Item> items;
  const int count = GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    Item item;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    ::GetMenuItemInfoW(m_hMenu, static_cast<UINT>(i), TRUE, &info);
    if ((info.fType & MFT_SEPARATOR) != 0) {
      item.flags = MF_SEPARATOR;
    } else {
      item.id = info.wID;
      GetMenuString(static_cast<UINT>(i), item.text, MF_BYPOSITION);
    }
    items.push_back(std::move(item));
  }
  return items;
}

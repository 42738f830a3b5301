// Device contexts on GDI: a CPaintDC is BeginPaint/EndPaint of its window.

#include "platform/ui/CPaintDC.h"

#include <unordered_map>

#include "platform/ui/CWnd.h"
#include "platform/ui/win32/Internal.h"

namespace {

// The live contexts by handle, for CDC::FromHandle (user-interface thread only).
std::unordered_map<HDC, CDC*>& Contexts() {
  static std::unordered_map<HDC, CDC*> contexts;
  return contexts;
}

}  // namespace

CDC::CDC() : m_impl(std::make_unique<Impl>()) {}

// Drops a handle that is still set, so that FromHandle cannot return a destroyed object.
CDC::~CDC() {
  if (m_impl->dc != nullptr) {
    Contexts().erase(m_impl->dc);
  }
}

HDC CDC::GetSafeHdc() const {
  return m_impl->dc;
}

// Finds only contexts that a CPaintDC constructor registered; other handles give null.
CDC* CDC::FromHandle(HDC dc) {
  if (dc == nullptr) {
    return nullptr;
  }
  const auto it = Contexts().find(dc);
  return it != Contexts().end() ? it->second : nullptr;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (m_impl->dc == nullptr || icon == nullptr) {
    return FALSE;
  }
  return ::DrawIcon(m_impl->dc, x, y, icon);
}

void CDC::FillBackground(const RECT& rect) {
  if (m_impl->dc != nullptr) {
    ::FillRect(m_impl->dc, &rect, ::GetSysColorBrush(COLOR_3DFACE));
  }
}

CPaintDC::CPaintDC(CWnd* window) {
  HWND hwnd = window != nullptr ? window->GetSafeHwnd() : nullptr;
  if (hwnd == nullptr) {
    return;
  }
  m_impl->window = hwnd;
  m_impl->dc = ::BeginPaint(hwnd, &m_impl->paint);
  // When BeginPaint fails, painting is false and the destructor skips EndPaint, so the two calls
  // stay paired.
  m_impl->painting = m_impl->dc != nullptr;
  if (m_impl->dc != nullptr) {
    Contexts()[m_impl->dc] = this;
  }
}

CPaintDC::~CPaintDC() {
  if (m_impl->painting) {
    // The handle leaves the map before EndPaint releases it, since the system may hand the same
    // value out again. Clearing dc afterwards keeps the base destructor from erasing an entry by a
    // handle no longer held.
    Contexts().erase(m_impl->dc);
    ::EndPaint(m_impl->window, &m_impl->paint);
    m_impl->dc = nullptr;
    m_impl->painting = false;
  }
}

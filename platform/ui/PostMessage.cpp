// Posting to a window from any thread: the table of live windows by handle, the event a
// posted message travels in, and the receiver that delivers it on the user-interface
// thread through the window's message map.

#include <QCoreApplication>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/ui/CWnd.h"
#include "platform/ui/Internal.h"

namespace ui::detail {
namespace {

// Live windows by handle. A post looks its window up and queues the message while holding
// the lock, and a window leaves the table under the same lock before its queue goes, so a
// post never reaches a window that is being destroyed.
std::mutex g_windowsMutex;
std::unordered_map<std::uintptr_t, PostReceiver*> g_windows;
std::atomic<std::uintptr_t> g_nextHandle{0x100};

}  // namespace

QEvent::Type PostedMessage::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

PostedMessage::~PostedMessage() {
  if (!m_delivered && m_discard != nullptr) {
    m_discard(m_wParam, m_lParam);
  }
}

PostReceiver::PostReceiver(CWnd* window, QWidget* widget)
    : QObject(widget), m_window(window), m_handle(g_nextHandle.fetch_add(1)) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  g_windows[m_handle] = this;
}

PostReceiver::~PostReceiver() {
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    g_windows.erase(m_handle);
  }
  if (CWnd::Impl* impl = m_window->GetImpl(); impl != nullptr) {
    std::uintptr_t mine = m_handle;
    impl->handle.compare_exchange_strong(mine, 0);
  }
  // ~QObject drops the messages still queued here; each calls its discard function.
}

bool PostReceiver::event(QEvent* event) {
  if (event->type() != PostedMessage::EventType()) {
    return QObject::event(event);
  }
  auto* posted = static_cast<PostedMessage*>(event);
  {
    // The message was queued under this lock, so taking it orders this thread after the
    // posting thread's writes to the message in a way ThreadSanitizer sees too (Qt's own
    // queue lock is outside the instrumented code).
    std::lock_guard<std::mutex> lock(g_windowsMutex);
  }
  posted->m_delivered = true;
  CWnd::Impl::Dispatch(m_window, posted->m_message, posted->m_wParam, posted->m_lParam);
  return true;
}

BOOL Post(std::uintptr_t handle, UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard) {
  auto* posted = new PostedMessage(message, wParam, lParam, discard);
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    auto it = handle != 0 ? g_windows.find(handle) : g_windows.end();
    if (it != g_windows.end()) {
      QCoreApplication::postEvent(it->second, posted);
      return TRUE;
    }
  }
  delete posted;  // never queued: discarded here, on the posting thread
  return FALSE;
}

}  // namespace ui::detail

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard) {
  return ui::detail::Post(m_impl->handle.load(), message, wParam, lParam, discard);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard) {
  return ui::detail::Post(reinterpret_cast<std::uintptr_t>(window), message, wParam, lParam, discard);
}

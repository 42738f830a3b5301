// CCmdTarget and the parts of CWnd that stand on the message map and DefWindowProc alone,
// the same on every backend.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Common.h"

namespace ui::detail {

// Text beyond 511 bytes is cut off. With NDEBUG defined this returns to the caller, so code after
// a call still has to handle the error.
void Fail(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  const int n =
      std::vsnprintf(message, sizeof message, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(args);
  if (n >= 0 && std::fprintf(stderr, "tovrask: %s\n", message) < 0) {
    std::abort();  // nowhere left to say it
  }
  std::fflush(stderr);
#ifndef NDEBUG
  std::abort();
#endif
}

bool DispatchWithApplication(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result) {
  if (target.DispatchToMessageMap(message, wParam, lParam, result)) {
    return true;
  }
  // Only commands travel on to the application; any other message nobody handled returns false,
  // which leaves it to the caller.
  if (message == WM_COMMAND) {
    if (CWinApp* app = AfxGetApp();
        app != nullptr && app->DispatchToMessageMap(message, wParam, lParam, result)) {
      return true;
    }
  }
  return false;
}

ui::testing::ModalHook& ModalHookSlot() {
  // Built on the first call, so the hook can be installed even while other files' static objects
  // are still being initialised.
  static ui::testing::ModalHook hook;
  return hook;
}

}  // namespace ui::detail

namespace ui::testing {

void SetModalHook(ModalHook hook) {
  ui::detail::ModalHookSlot() = std::move(hook);
}

}  // namespace ui::testing

// ---- CCmdTarget -------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The null thunk ends the entry list and the null base map ends the chain; the search in
  // DispatchToMessageMap relies on both to stop.
  static const AFX_MSGMAP_ENTRY kEntries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP kMap{nullptr, kEntries};
  return &kMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
  return GetThisMessageMap();
}

// Searches the object's own map first, then each base map in turn, and stops at the first match,
// so a derived class's entry hides a base entry for the same message. When nothing matches, result
// is left untouched.
BOOL CCmdTarget::DispatchToMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT code = 0;
  UINT id = 0;
  if (message == WM_COMMAND) {
    // The high word is the notification code and the low word the id: wParam 0x03000005 gives code
    // 0x0300 and id 5.
    code = HIWORD(wParam);
    id = LOWORD(wParam);
  } else if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);  // NOLINT(performance-no-int-to-ptr)
    if (header == nullptr) {
      return FALSE;
    }
    code = header->code;
    id = static_cast<UINT>(header->idFrom);
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->baseMap ? map->baseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->thunk != nullptr; ++entry) {
      if (entry->message != message) {
        continue;
      }
      // Code and id count only for commands and notifications; for other messages they stayed 0
      // and the message number alone decides, so one WM_TIMER entry serves every timer id.
      if ((message == WM_COMMAND || message == WM_NOTIFY) && (entry->code != code || entry->id != id)) {
        continue;
      }
      const LRESULT r = entry->thunk(this, wParam, lParam);
      if (result != nullptr) {
        *result = r;
      }
      return TRUE;
    }
  }
  return FALSE;
}

// ---- CWnd -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A direct call that bypasses the queue: the handler has finished when this returns, and its
  // result comes straight back.
  return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* control = GetDlgItem(id);
  // A missing control gives 0, which the caller cannot tell from a handler that returned 0.
  return control != nullptr ? control->SendMessage(message, wParam, lParam) : 0;
}

void CWnd::DoDataExchange(CDataExchange* /*pDX*/) {}

void CWnd::OnSysCommand(UINT id, LPARAM lParam) {
  // Goes straight to default processing. SendMessage would search the message map again and
  // re-enter the derived handler that called this, without end.
  DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

void CWnd::OnPaint() {
  DefWindowProc(WM_PAINT, 0, 0);
}

HCURSOR CWnd::OnQueryDragIcon() {
  const LRESULT icon = DefWindowProc(WM_QUERYDRAGICON, 0, 0);
  return reinterpret_cast<HCURSOR>(icon);  // NOLINT(performance-no-int-to-ptr)
}

void CWnd::OnClose() {
  DefWindowProc(WM_CLOSE, 0, 0);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  return ui::detail::ShowMessageBox(this, text, caption, type);
}

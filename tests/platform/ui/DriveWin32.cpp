// The test driver on the Win32 backend: keyboard and mouse messages posted to the native
// windows, so that they come through the modal loop and the dialog manager as input does.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Testing.h"
#include "tests/platform/ui/Drive.h"
#include "tests/platform/ui/ExampleResources.h"

namespace drive {

void Start() {
  // The static's initialiser runs once, so repeated calls from the helpers below register the
  // resources a single time.
  static const bool started = [] {
    res::RegisterResources(uitest::ExampleResources());
    return true;
  }();
  (void)started;
}

namespace {

// Ends a dialog left open by a broken test.
void CALLBACK Watchdog(HWND window, UINT /*message*/, UINT_PTR /*id*/, DWORD /*time*/) {
  ::KillTimer(window, 0x7E57);
  // The failure is recorded before the dialog is ended, so the test fails even if it never looks
  // at the result -2. The timer is stopped first because it would otherwise fire again.
  ADD_FAILURE() << "the window was left open";
  ::EndDialog(window, -2);
}

// Keyboard messages belong to the focused control; the active window takes them when no control
// has the focus.
HWND Active() {
  HWND focus = ::GetFocus();
  return focus != nullptr ? focus : ::GetActiveWindow();
}

std::string Narrow(const std::wstring& text) {
  // The first call only measures. The length is passed explicitly, so no terminating null is
  // counted, and a result of 0 gives an empty string.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

void PostKey(HWND target, UINT vk) {
  // The low word of the message parameter is the repeat count 1 and the scan code starts at bit
  // 16. The release also sets bits 30 and 31, which mark the key as previously down and now going
  // up.
  const UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  ::PostMessageW(target, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
  ::PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
}

void PostMouse(HWND target, POINT at, bool twice) {
  // Both coordinates are relative to the client area of the target and are packed into one
  // parameter, x in the low half.
  const LPARAM where = MAKELPARAM(at.x, at.y);
  ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
  ::PostMessageW(target, WM_LBUTTONUP, 0, where);
  // A double-click is a full first click followed by a double-click message in place of the second
  // press, then its release.
  if (twice) {
    ::PostMessageW(target, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
    ::PostMessageW(target, WM_LBUTTONUP, 0, where);
  }
}

}  // namespace

INT_PTR RunModal(CDialog& dialog, const std::function<void()>& steps) {
  Start();
  CDialog* const target = &dialog;
  ui::testing::SetModalHook([target, steps](const ui::testing::ModalInfo& info) {
    // Steps may open further dialogs or message boxes, which call the hook too; without this test
    // the steps would start again inside them.
    if (info.dialog != target) {
      return;
    }
    HWND window = target->GetSafeHwnd();
    ::SetForegroundWindow(window);
    // The timer is set after the steps have returned, so its five seconds are the time the dialog
    // has to close from then on.
    steps();
    ::SetTimer(window, 0x7E57, 5000, &Watchdog);
  });
  const INT_PTR result = dialog.DoModal();
  ui::testing::SetModalHook(nullptr);
  return result;
}

bool WithMessageBox(const std::function<void()>& show,
                    const std::function<void(const CString& caption, const CString& text)>& steps) {
  Start();
  bool seen = false;
  ui::testing::SetModalHook([&seen, steps](const ui::testing::ModalInfo& info) {
    // Message boxes are the modal windows without a dialog object, so all others are skipped here.
    if (info.dialog != nullptr) {
      return;
    }
    seen = true;
    steps(info.caption, info.text);
  });
  show();
  ui::testing::SetModalHook(nullptr);
  return seen;
}

void Press(Key key) {
  HWND target = Active();
  switch (key) {
    case Key::Escape:
      PostKey(target, VK_ESCAPE);
      break;
    case Key::Enter:
      PostKey(target, VK_RETURN);
      break;
    case Key::Tab:
      PostKey(target, VK_TAB);
      break;
    case Key::F1: {
      // The system makes the help request from the keyboard's own input, not from a posted
      // key: this one goes in as input.
      INPUT input[2] = {};
      input[0].type = INPUT_KEYBOARD;
      input[0].ki.wVk = VK_F1;
      // The release is the same key event with only the key-up flag added.
      input[1] = input[0];
      input[1].ki.dwFlags = KEYEVENTF_KEYUP;
      ::SendInput(2, input, sizeof(INPUT));
      break;
    }
    case Key::ShiftTab: {
      // The dialog manager reads Shift from the key state of the message it handles.
      BYTE state[256];
      ::GetKeyboardState(state);
      // The high bit of a key's state byte means that the key is down.
      state[VK_SHIFT] = 0x80;
      ::SetKeyboardState(state);
      PostKey(target, VK_TAB);
      // The posted Tab is handled only while messages are pumped, so this has to happen before
      // Shift is released again; otherwise it would count as a plain Tab.
      Pump(50);
      state[VK_SHIFT] = 0;
      ::SetKeyboardState(state);
      break;
    }
  }
  // Gives the posted messages time to be handled, so callers can check the effect as soon as Press
  // returns.
  Pump(50);
}

void Type(const char* text) {
  // The target is looked up anew for each character and each one is handled before the next is
  // posted, because a character may move the focus, as in the address control's fields.
  for (const char* p = text; *p != '\0'; ++p) {
    ::PostMessageW(Active(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*p)), 1);
    Pump(10);
  }
}

void Click(CDialog& dialog, int id) {
  HWND control = ::GetDlgItem(dialog.GetSafeHwnd(), id);
  ASSERT_NE(control, nullptr);
  RECT rect{};
  ::GetClientRect(control, &rect);
  // A client rectangle starts at 0, 0, so half of right and bottom is its middle.
  PostMouse(control, POINT{rect.right / 2, rect.bottom / 2}, false);
  Pump(50);
}

void DoubleClick(CDialog& dialog, int id, int row, int column) {
  HWND list = ::GetDlgItem(dialog.GetSafeHwnd(), id);
  ASSERT_NE(list, nullptr);
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  ASSERT_GT(count, 0);
  RECT rect{};
  // This message reads its request from the left member before it overwrites the rectangle, so the
  // value must be set before the call.
  rect.left = LVIR_BOUNDS;
  ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row >= 0 ? row : count - 1),
                 reinterpret_cast<LPARAM>(&rect));
  int x = rect.left + 10;
  for (int c = 0; c < column; ++c) {
    x += static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
  }
  // The middle of the row is clicked, or for row -1 a point 12 pixels below the last row; the list
  // must therefore have at least one item.
  const int y = row >= 0 ? (rect.top + rect.bottom) / 2 : rect.bottom + 12;
  PostMouse(list, POINT{x, y}, true);
  Pump(50);
}

int FocusedId(CDialog& dialog) {
  for (HWND w = ::GetFocus(); w != nullptr; w = ::GetParent(w)) {
    // The climb stops at the direct child of the dialog, so the focus in an inner window is
    // reported as the id of the control that contains it.
    if (::GetParent(w) == dialog.GetSafeHwnd()) {
      return ::GetDlgCtrlID(w);
    }
  }
  return 0;
}

std::string Shown(CDialog& dialog, int id) {
  HWND control = ::GetDlgItem(dialog.GetSafeHwnd(), id);
  // The buffer holds 1023 characters and the terminating null; longer text is cut.
  wchar_t text[1024] = {};
  ::GetWindowTextW(control, text, 1024);
  return Narrow(text);
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
  const DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
  while (!condition()) {
    // The difference is read as a signed number, so the comparison still works when the tick
    // counter wraps. With an end of 0x10 just after the wrap, a reading of 0xFFFFFFF0 gives -32,
    // which is not yet past it.
    if (static_cast<LONG>(::GetTickCount() - end) > 0) {
      return false;
    }
    Pump(5);
  }
  return true;
}

void Pump(int ms) {
  // Messages are handled by whichever modal loop is running; this one only lets it run.
  const DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
  // The body runs before the time is checked, so waiting messages are handled at least once even
  // for 0 milliseconds.
  do {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
      // The top-level window gets the message first, so that Tab, Enter and Escape act as dialog
      // keys. Only what it does not take is translated and dispatched in the usual way.
      if (root == nullptr || !::IsDialogMessageW(root, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
    ::Sleep(1);
  } while (static_cast<LONG>(::GetTickCount() - end) < 0);
}

}  // namespace drive

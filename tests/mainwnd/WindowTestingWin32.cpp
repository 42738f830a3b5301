// The window tests' support on the Win32 backend: the application object and resources,
// the modal driver, and input posted to the native windows.

#include <cstring>
#include <memory>

#include "net/UdpSocket.h"
#include "protocol/DeviceProtocol.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

std::unique_ptr<CWinApp> g_winApp;

// Releases the application object when the test run ends, rather than leaving it to the
// destruction of static objects after main.
class AppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { g_winApp.reset(); }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Builds the lParam a keyboard message carries: repeat count 1 in the low word, scan code from bit
// 16, and for the release also bits 30 and 31 (was down, is going up). With scan code 0x1C the
// press is 0x001C0001 and the release 0xC01C0001.
void PostKey(HWND target, UINT vk) {
  const UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  ::PostMessageW(target, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
  ::PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
}

// The focus usually sits on a control inside the window, so its root ancestor is taken. Both calls
// see only the calling thread's windows.
HWND ActiveModal() {
  HWND focus = ::GetFocus();
  return focus != nullptr ? ::GetAncestor(focus, GA_ROOT) : ::GetActiveWindow();
}

}  // namespace

void App() {
  // The static's initialiser runs once, so the resources are registered a single time however
  // often App() is called.
  static const bool registered = [] {
    res::RegisterResources(res::ProgramResources());
    return true;
  }();
  (void)registered;
  if (AfxGetApp() == nullptr) {
    // Titled with the test executable's name, as the program is with its own.
    g_winApp = std::make_unique<CWinApp>();
  }
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) {
      return done();
    }
    Pump(5ms);
  }
  return true;
}

void Pump(std::chrono::milliseconds duration) {
  // Handles what is queued as the running modal loop would, the dialog manager included.
  const auto end = std::chrono::steady_clock::now() + duration;
  // The body runs before the time is checked, so even a zero duration handles what is already
  // queued.
  do {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
      // IsDialogMessageW comes first because it turns Tab, Enter and Escape into dialog actions. A
      // message it has handled must not be dispatched again. Thread messages have no window and
      // skip it.
      if (root == nullptr || !::IsDialogMessageW(root, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
    ::Sleep(1);
  } while (std::chrono::steady_clock::now() < end);
}

std::size_t TestDeviceListDlg::PendingCount() {
  return m_replies.PendingCount();
}

std::vector<TestDeviceListDlg::Row> TestDeviceListDlg::Rows() {
  std::vector<Row> rows;
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    rows.push_back(Row{m_list.GetItemText(i, 0).Bytes(), m_list.GetItemText(i, 1).Bytes(),
                       m_list.GetItemText(i, 2).Bytes(), m_list.GetItemText(i, 3).Bytes()});
  }
  return rows;
}

ModalDriver::ModalDriver() {
  App();
  ui::testing::SetModalHook([this](const ui::testing::ModalInfo& info) { OnModal(info); });
}

ModalDriver::~ModalDriver() {
  ui::testing::SetModalHook({});
}

INT_PTR ModalDriver::Run(CDialog& dialog, const std::function<void()>& script) {
  m_main = &dialog;
  m_script = script;
  return dialog.DoModal();
}

void ModalDriver::OnNextModal(Handler handler) {
  m_handlers.push_back(std::move(handler));
}

void ModalDriver::OnModal(const ui::testing::ModalInfo& info) {
  SeenModal seen{info.dialog, info.caption.Bytes(), info.text.Bytes(), info.type};
  // Read before the script or handler runs, while the focus is still in the new window. For a
  // message box this handle is the only way to watch it and end it, as info.dialog is null.
  HWND window = ActiveModal();
  if (info.dialog != nullptr && info.dialog == m_main) {
    if (m_script) {
      m_script();
    }
    // Input and close requests are posted, so the script's last one may still be queued. It is
    // handled here, before the check below decides that the dialog was left open.
    Pump(20ms);
    if (m_main->GetSafeHwnd() != nullptr && ::IsWindowVisible(m_main->GetSafeHwnd())) {
      m_forced = true;
      m_main->EndDialog(IDCANCEL);
    }
    return;
  }
  m_seen.push_back(seen);
  if (!m_handlers.empty()) {
    Handler handler = std::move(m_handlers.front());
    // The queue moves on before the handler is called, since a nested window comes back into this
    // method and takes the next one.
    m_handlers.pop_front();
    handler(seen);
    // A window its handler left open would keep the test waiting for good.
    if (!WaitFor([&] { return !::IsWindow(window) || !::IsWindowVisible(window); }, 3000ms)) {
      ADD_FAILURE() << "the handler left the window \"" << seen.caption << "\" open";
      if (info.dialog != nullptr) {
        info.dialog->EndDialog(IDCANCEL);
      } else {
        ::EndDialog(window, IDCANCEL);
      }
    }
    return;
  }
  m_unexpected.push_back(seen);
  if (info.dialog != nullptr) {
    info.dialog->EndDialog(IDCANCEL);
  } else {
    CloseMessageBox();
  }
}

HWND Control(const CWnd& dialog, int id) {
  HWND window = dialog.GetSafeHwnd();
  return window != nullptr ? ::GetDlgItem(window, id) : nullptr;
}

HWND Window(const CWnd& dialog) {
  return dialog.GetSafeHwnd();
}

// ASSERT_NE leaves only this function, so the calling test continues after a failure.
void Click(HWND control) {
  ASSERT_NE(control, nullptr);
  RECT rect{};
  ::GetClientRect(control, &rect);
  // A client rectangle starts at (0, 0), so half of right and bottom is the centre: (40, 12) for a
  // control of 80 x 24.
  const LPARAM at = MAKELPARAM(rect.right / 2, rect.bottom / 2);
  ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(control, WM_LBUTTONUP, 0, at);
  Pump(30ms);
}

void DoubleClickRow(const CWnd& dialog, int listId, int row) {
  HWND list = Control(dialog, listId);
  ASSERT_NE(list, nullptr);
  RECT rect{};
  LPARAM at = 0;
  if (row >= 0) {
    // LVM_GETITEMRECT reads from `left` which part of the item is wanted, then overwrites the
    // whole rectangle.
    rect.left = LVIR_BOUNDS;
    ASSERT_TRUE(
        ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)));
    // For a row from y 20 to y 40 the click lands at y 30, 10 pixels in from the row's left edge.
    at = MAKELPARAM(rect.left + 10, (rect.top + rect.bottom) / 2);
  } else {
    // Below the last row, inside the rows area.
    ::GetClientRect(list, &rect);
    at = MAKELPARAM(rect.left + 10, rect.bottom - 5);
  }
  ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(list, WM_LBUTTONUP, 0, at);
  ::PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  ::PostMessageW(list, WM_LBUTTONUP, 0, at);
  Pump(30ms);
}

std::string ShownText(const CWnd& dialog, int id) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(Control(dialog, id), text, 1024);
  // The length -1 makes the count include the terminator: "abc" gives 4. The string gets that size
  // and is cut back to 3 by the resize below. A result of 0 still leaves one zero byte, which
  // becomes an empty string.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

void CloseBox(const CWnd& dialog) {
  ::PostMessageW(Window(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump(30ms);
}

// F1 enters through SendInput, which delivers to the foreground window of the desktop, so the
// test's window must be in front. Other keys are posted straight to the focused window, or to the
// active one when nothing has the focus.
void KeyToFocus(int key) {
  if (key == VK_F1) {
    // The system makes the help request from the keyboard's own input, not from a posted
    // key: this one goes in as input.
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = VK_F1;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
    Pump(30ms);
    return;
  }
  HWND target = ::GetFocus();
  PostKey(target != nullptr ? target : ::GetActiveWindow(), static_cast<UINT>(key));
  Pump(30ms);
}

void CloseMessageBox() {
  HWND box = ActiveModal();
  if (box == nullptr) {
    ADD_FAILURE() << "no message box is open";
    return;
  }
  // Enter goes to the focused button when there is one, and the dialog manager in Pump turns it
  // into a press of the default button.
  PostKey(::GetFocus() != nullptr ? ::GetFocus() : box, VK_RETURN);
  Pump(30ms);
}

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace

bool ChooseSystemMenuEntry(const CWnd& dialog, const std::string& text) {
  HWND window = Window(dialog);
  // FALSE asks for the window's current menu; TRUE would reset it to the standard one and drop
  // added entries.
  HMENU menu = window != nullptr ? ::GetSystemMenu(window, FALSE) : nullptr;
  if (menu == nullptr) {
    ADD_FAILURE() << "the window has no system menu";
    return false;
  }
  std::string seen;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t buffer[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(i), buffer, 256, MF_BYPOSITION);
    std::string entry = Utf8(buffer);
    // Drops the shortcut after the tab: "Close\tAlt+F4" becomes "Close". Without a tab, find gives
    // npos and the whole text stays. Separators come out as empty text.
    entry = entry.substr(0, entry.find('\t'));
    if (entry == text) {
      // Posted and left to the next pump: a command such as Move runs a loop of its own that
      // waits for the keys the test sends next.
      ::PostMessageW(window, WM_SYSCOMMAND, ::GetMenuItemID(menu, i), 0);
      return true;
    }
    seen += entry + " | ";
  }
  ADD_FAILURE() << "no entry " << text << " in the system menu: " << seen;
  return false;
}

std::vector<std::string> StaticTexts(const CWnd& dialog) {
  std::vector<std::string> texts;
  // Walks the direct children only; controls nested deeper are not visited.
  for (HWND child = ::GetWindow(Window(dialog), GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[32] = {};
    ::GetClassNameW(child, name, 32);
    wchar_t text[512] = {};
    ::GetWindowTextW(child, text, 512);
    // The class name is compared without regard to case, and statics without text, such as icons,
    // are left out.
    if (::lstrcmpiW(name, L"Static") == 0 && text[0] != L'\0') {
      texts.push_back(Utf8(text));
    }
  }
  return texts;
}

}  // namespace wndtest

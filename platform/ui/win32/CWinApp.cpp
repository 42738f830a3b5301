// The application object, message boxes and icons on the Win32 API.

#include "platform/ui/CWinApp.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/Resources.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/win32/Internal.h"
#include "platform/ui/win32/TextCodec.h"

namespace {

// Holds the single application pointer and what goes with it: the message loop, message boxes and
// icon loading. The CWinApp constructor sets g_app, which AfxGetApp, AfxGetMainWnd and the default
// message box caption then read. CWnd::MessageBox and both AfxMessageBox forms end in
// ShowMessageBox; when a modal test hook is set, that function also installs a thread hook,
// through which the test hook runs while the box is open. LoadIconObject builds icons from decoded
// pixels and keeps them by id.
CWinApp* g_app = nullptr;

// The executable's base name without its extension, as the title of an application that
// names none.
std::string ExecutableTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      return std::string();
    }
    // A full buffer means the path was truncated, so the size doubles, from 260 to 520 and so on,
    // until the result is shorter than the buffer.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) {
    path.erase(0, slash + 1);
  }
  const std::size_t dot = path.rfind(L'.');
  // A dot in first place is kept: a name such as .tool has no extension to cut.
  if (dot != std::wstring::npos && dot != 0) {
    path.erase(dot);
  }
  return ui::EncodeText(path);
}

// The message box of the thread's modal test hook: a CBT hook sees the box become active
// and posts to a message-only window, which the box's own modal loop dispatches; the test
// hook then runs inside that loop with the box on screen.
ui::detail::ModalHookInfo g_boxInfo;
HHOOK g_cbtHook = nullptr;
HWND g_boxNotifier = nullptr;
constexpr UINT kBoxShown = WM_APP + 0x3F00;

LRESULT CALLBACK NotifierProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kBoxShown) {
    ui::detail::RunModalHook(g_boxInfo);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND BoxNotifier() {
  if (g_boxNotifier == nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &NotifierProc;
    wc.hInstance = ui::detail::Instance();
    wc.lpszClassName = L"Tovrask.BoxNotifier";
    ::RegisterClassW(&wc);
    g_boxNotifier = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      wc.hInstance, nullptr);
  }
  return g_boxNotifier;
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && g_cbtHook != nullptr) {
    wchar_t name[16];
    if (::GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16) > 0 && std::wcscmp(name, L"#32770") == 0) {
      ::PostMessageW(BoxNotifier(), kBoxShown, 0, 0);
      // The hook removes itself at the first dialog-class window, so the notifier is posted to
      // once per box. The global is cleared first, which also tells ShowMessageBox that there is
      // nothing left to unhook.
      HHOOK hook = g_cbtHook;
      g_cbtHook = nullptr;
      ::UnhookWindowsHookEx(hook);
      return 0;
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

namespace ui::detail {

int ShowMessageBox(const CWnd* owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  // A null caption falls back to the application's name, and without an application object to the
  // executable's name.
  const std::string captionBytes = caption != nullptr ? std::string(caption)
                                   : g_app != nullptr ? std::string(g_app->m_pszAppName)
                                                      : ExecutableTitle();
  const std::string textBytes = text != nullptr ? text : "";
  const std::wstring shownCaption = ui::DecodeText(captionBytes);
  const std::wstring shownText = ui::DecodeText(textBytes);
  if (HasModalHook()) {
    // Filled before the box opens, because NotifierProc reads it from inside the box's message
    // loop.
    g_boxInfo = ModalHookInfo{nullptr, captionBytes, textBytes, type};
    (void)BoxNotifier();
    g_cbtHook = ::SetWindowsHookExW(WH_CBT, &CbtProc, nullptr, ::GetCurrentThreadId());
  }
  HWND ownerWindow = OwnerWindow(owner, nullptr);
  const int result = ::MessageBoxW(ownerWindow, shownText.c_str(), shownCaption.c_str(), type);
  // Still set only if no dialog-class window was activated, for example when MessageBoxW failed.
  if (g_cbtHook != nullptr) {
    ::UnhookWindowsHookEx(g_cbtHook);
    g_cbtHook = nullptr;
  }
  return result == IDCANCEL ? IDCANCEL : IDOK;
}

HICON LoadIconObject(UINT id) {
  static std::map<UINT, HICON> icons;
  // An icon is built once per id and then shared, so callers must not destroy the handle they get.
  if (const auto it = icons.find(id); it != icons.end()) {
    return it->second;
  }
  const res::IconResource* resource = res::FindIcon(id);
  if (resource == nullptr || resource->images.empty()) {
    return nullptr;
  }
  const int want = ::GetSystemMetrics(SM_CXICON);
  // The first image is the fallback; one whose width equals the system icon width replaces it.
  const res::IconImage* image = &resource->images.front();
  for (const res::IconImage& candidate : resource->images) {
    if (candidate.width == want) {
      image = &candidate;
    }
  }
  const std::vector<std::uint32_t> pixels = res::DecodeIconImage(*image);
  if (pixels.empty()) {
    return nullptr;
  }
  // An icon image as a resource holds it: the header (twice the height, for the colour
  // rows and the mask rows), 32-bit colour rows bottom up, then the 1-bit mask rows.
  const int w = image->width;
  const int h = image->height;
  // Mask rows are padded to whole 32-bit words: a width of 32 takes 4 bytes and a width of 48
  // takes 8.
  const std::size_t maskStride = static_cast<std::size_t>((w + 31) / 32) * 4;
  std::vector<BYTE> bits(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(w * h) * 4 +
                         maskStride * static_cast<std::size_t>(h));
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h * 2;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  std::memcpy(bits.data(), &header, sizeof header);
  BYTE* colour = bits.data() + sizeof header;
  BYTE* mask = colour + static_cast<std::size_t>(w * h) * 4;
  for (int y = 0; y < h; ++y) {
    // Source rows run top down and icon rows bottom up: with h = 32, y = 0 is written to row 31.
    const int row = h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t argb = pixels[static_cast<std::size_t>(y * w + x)];
      BYTE* p = colour + (static_cast<std::size_t>(row * w + x) * 4);
      // The bitmap stores a 32-bit pixel as blue, green, red, alpha.
      p[0] = static_cast<BYTE>(argb);
      p[1] = static_cast<BYTE>(argb >> 8);
      p[2] = static_cast<BYTE>(argb >> 16);
      p[3] = static_cast<BYTE>(argb >> 24);
      // A fully transparent pixel also sets its mask bit, highest bit first: x = 10 lands in byte
      // 1 as 0x20.
      if ((argb >> 24) == 0) {
        mask[static_cast<std::size_t>(row) * maskStride + static_cast<std::size_t>(x / 8)] |=
            static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  }
  HICON icon = ::CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE, 0x00030000, w,
                                          h, LR_DEFAULTCOLOR);
  icons[id] = icon;
  return icon;
}

}  // namespace ui::detail

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  return ui::detail::ShowMessageBox(this, text, caption, type);
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
  m_appName = appName != nullptr ? std::string(appName) : ExecutableTitle();
  // The pointer refers to the buffer of m_appName, so that string must not change afterwards
  // without setting the pointer again.
  m_pszAppName = m_appName.c_str();
  g_app = this;
}

CWinApp::~CWinApp() {
  // A newer application object may have taken over g_app; it is then left in place.
  if (g_app == this) {
    g_app = nullptr;
  }
}

BOOL CWinApp::InitInstance() {
  return TRUE;
}

int CWinApp::Run() {
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 on error; both end the loop.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return ExitInstance();
}

int CWinApp::ExitInstance() {
  return 0;
}

HICON CWinApp::LoadIcon(UINT id) const {
  return ui::detail::LoadIconObject(id);
}

BOOL CWinApp::Enable3dControls() {
  return TRUE;
}

void CWinApp::OnHelp() {
  ::MessageBeep(MB_OK);
}

CWinApp* AfxGetApp() {
  return g_app;
}

CWnd* AfxGetMainWnd() {
  return g_app != nullptr ? g_app->m_pMainWnd : nullptr;
}

BOOL AfxEnableControlContainer() {
  return TRUE;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT /*helpId*/) {
  return ui::detail::ShowMessageBox(nullptr, text, nullptr, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  const char* text = res::FindString(promptId);
  if (text == nullptr) {
    ui::detail::Fail("AfxMessageBox: no string %u", promptId);
    text = "";
  }
  return AfxMessageBox(text, type, helpId);
}

// The application object and AfxMessageBox, the same on every backend; the message loop,
// the help beep and the message box itself are the backends'.

#include "platform/base/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Common.h"

namespace {

// The application object built last, null before the first is constructed and after that one is
// destroyed. AfxGetApp hands it out unchecked, so callers test for null.
CWinApp* g_app = nullptr;

}  // namespace

namespace ui::detail {

int RunApplication() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    return 1;
  }
  // When InitInstance fails, Run is skipped and the result of ExitInstance becomes the exit code.
  if (app->InitInstance() == FALSE) {
    return app->ExitInstance();
  }
  return app->Run();
}

}  // namespace ui::detail

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
  m_appName = appName != nullptr ? std::string(appName) : ui::detail::ExecutableTitle();
  // Points into m_appName's own buffer, so changing m_appName later means setting this pointer
  // again.
  m_pszAppName = m_appName.c_str();
  g_app = this;
}

CWinApp::~CWinApp() {
  // An object built later has taken the slot over; destroying the older one must not clear it.
  if (g_app == this) {
    g_app = nullptr;
  }
}

BOOL CWinApp::InitInstance() {
  return TRUE;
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
    // Where Fail returns, the box still opens, with an empty text.
    text = "";
  }
  return AfxMessageBox(text, type, helpId);
}

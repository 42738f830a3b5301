#include "platform/ui/CWinApp.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/base/Resources.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Internal.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/controls/TextCodec.h"

namespace {

CWinApp* g_app = nullptr;

// The executable's base name without its extension, as the title of an application that
// names none.
std::string ExecutableTitle() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  std::string name = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) {
    name.erase(dot);
  }
  return name;
}

QByteArray Bytes(LPCTSTR text) {
  return QByteArray(text != nullptr ? text : "");
}

}  // namespace

namespace ui::detail {

int ShowMessageBox(const CWnd* owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  if (QApplication::instance() == nullptr) {
    Fail("message box before the application started: %s", text != nullptr ? text : "");
    return IDCANCEL;
  }
  const QByteArray captionBytes = caption != nullptr ? Bytes(caption)
                                  : g_app != nullptr ? Bytes(g_app->m_pszAppName)
                                                     : QByteArray::fromStdString(ExecutableTitle());
  QMessageBox box;
  if (OwnCaption::Wanted()) {
    // A message box has a close box and no other, here as on any desktop.
    box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* caption = new OwnCaption(&box, {[&box] { box.close(); }, nullptr});
    box.setContentsMargins(0, caption->Height(), 0, 0);
  }
  box.setWindowTitle(ui::DecodeText(captionBytes));
  box.setTextFormat(Qt::PlainText);
  box.setText(ui::DecodeText(Bytes(text)));
  switch (type & 0xF0) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if ((type & 0x0F) == MB_OKCANCEL) {
    cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(ok);

  ModalHookInfo info;
  info.caption = captionBytes;
  info.text = Bytes(text);
  info.type = type;
  RunModal(&box, OwnerWidget(owner, nullptr), true, info);
  return box.clickedButton() == cancel && cancel != nullptr ? IDCANCEL : IDOK;
}

}  // namespace ui::detail

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  return ui::detail::ShowMessageBox(this, text, caption, type);
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
  m_appName = appName != nullptr ? std::string(appName) : ExecutableTitle();
  m_pszAppName = m_appName.c_str();
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) {
    g_app = nullptr;
  }
}

BOOL CWinApp::InitInstance() {
  return TRUE;
}

int CWinApp::Run() {
  QApplication::exec();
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
  QApplication::beep();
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

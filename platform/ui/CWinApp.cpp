/*
 * Runs the application's event loop and shows its message boxes. ShowMessageBox translates the
 * type flags into a QMessageBox, runs it through RunModal and turns the clicked button into IDOK
 * or IDCANCEL. A box without a caption takes the application's title or, with no application
 * object, the name of the executable.
 */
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

QByteArray Bytes(LPCTSTR text) {
  return QByteArray(text != nullptr ? text : "");
}

}  // namespace

std::string ui::detail::ExecutableTitle() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminating zero, so the string is built from the returned length. A failed
  // call gives an empty title.
  std::string name = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  const std::size_t dot = name.rfind('.');
  // The last extension is cut, so "/opt/app/Tool.bin" gives "Tool"; a name whose only dot comes
  // first, such as ".tool", stays whole.
  if (dot != std::string::npos && dot != 0) {
    name.erase(dot);
  }
  return name;
}

namespace ui::detail {

int ShowMessageBox(const CWnd* owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  if (QApplication::instance() == nullptr) {
    Fail("message box before the application started: %s", text != nullptr ? text : "");
    return IDCANCEL;
  }
  const CWinApp* app = AfxGetApp();
  const QByteArray captionBytes = caption != nullptr ? Bytes(caption)
                                  : app != nullptr   ? Bytes(app->m_pszAppName)
                                                     : QByteArray::fromStdString(ExecutableTitle());
  QMessageBox box;
  if (OwnCaption::Wanted()) {
    // A message box has a close box and no other, here as on any desktop.
    box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* caption = new OwnCaption(&box, {[&box] { box.close(); }, nullptr});
    // The margin makes room for the caption bar, which would otherwise cover the top of the box's
    // contents.
    box.setContentsMargins(0, caption->Height(), 0, 0);
  }
  box.setWindowTitle(ui::DecodeText(captionBytes));
  // Plain text keeps Qt from reading a message with '<' in it as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(ui::DecodeText(Bytes(text)));
  // Bits 4 to 7 choose the icon and bits 0 to 3 the buttons: 0x31 is a warning with OK and Cancel.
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
    // With a single button, Esc counts as OK.
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(ok);

  ModalHookInfo info;
  info.caption = captionBytes;
  info.text = Bytes(text);
  info.type = type;
  RunModal(&box, OwnerWidget(owner, nullptr), true, info);
  // The null test matters for a box without Cancel: if it ends with no button clicked, both
  // pointers are null and would compare equal.
  return box.clickedButton() == cancel && cancel != nullptr ? IDCANCEL : IDOK;
}

}  // namespace ui::detail

int CWinApp::Run() {
  QApplication::exec();
  return ExitInstance();
}

void CWinApp::OnHelp() {
  QApplication::beep();
}

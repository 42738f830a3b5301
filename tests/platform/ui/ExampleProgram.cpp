// A complete program on the layer: its own resources, a global application object, and
// the layer's main(). The main window opens, its first tab stop gets a real Esc key from
// the test hook, and InitInstance returns FALSE, which ends the process with
// ExitInstance's code. ProgramTest runs it.

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>

#include "platform/ui/Afx.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Testing.h"
#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/ExampleResources.h"

const res::ResourceSet& res::ProgramResources() {
  return uitest::ExampleResources();
}

class CExampleApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    AfxEnableControlContainer();
    Enable3dControls();
    CExampleDlg dialog;
    m_pMainWnd = &dialog;
    dialog.m_strName = "from the program";
    ui::testing::SetModalHook([&dialog](const ui::testing::ModalInfo& info) {
      if (info.dialog != &dialog) {
        return;
      }
      CString caption;
      dialog.GetWindowText(caption);
      std::printf("caption=%s\n", caption.GetString());
      QWidget* focus = QApplication::focusWidget();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(focus != nullptr ? focus : ui::WidgetOf(&dialog), &press);
      QApplication::sendEvent(focus != nullptr ? focus : ui::WidgetOf(&dialog), &release);
    });
    const INT_PTR result = dialog.DoModal();
    m_pMainWnd = nullptr;
    std::printf("title=%s result=%d name=%s\n", m_pszAppName, static_cast<int>(result),
                dialog.m_strName.GetString());
    return FALSE;
  }

  int ExitInstance() override { return 3; }
};

CExampleApp theApp;

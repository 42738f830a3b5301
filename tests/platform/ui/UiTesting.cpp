/*
 * Runs a test's drive callback inside the loop of a modal window. RunModal and WithMessageBox
 * install a modal hook, make the blocking call and clear the hook once it returns; the hook waits
 * for activation, calls drive and then arms a timer that closes a window left open. Key and Type
 * pick their target through Focused at the moment of sending.
 */
#include "tests/platform/ui/UiTesting.h"

#include <QTimer>

#include <memory>

#include "tests/common/QtApp.h"
#include "tests/platform/ui/ExampleResources.h"

namespace uitest {

QApplication& App() {
  return testutil::QtApp("platform_ui_tests", [] { res::RegisterResources(ExampleResources()); });
}

INT_PTR RunModal(CDialog& dialog, const std::function<void(QWidget* window)>& drive) {
  App();
  CDialog* const target = &dialog;
  ui::testing::SetModalHook([target, drive](const ui::testing::ModalInfo& info) {
    // A message box or a second dialog opened while the hook is set is not the one to drive.
    if (info.dialog != target) {
      return;
    }
    QWidget* window = ui::WidgetOf(target);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    drive(window);
    QPointer<QWidget> guard(window);
    // The five seconds start after drive returns; with the window as context, the timer dies with
    // it.
    QTimer::singleShot(5000, window, [target, guard] {
      if (guard && guard->isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        target->EndDialog(-2);
      }
    });
  });
  const INT_PTR result = dialog.DoModal();
  ui::testing::SetModalHook(nullptr);
  return result;
}

void WithMessageBox(const std::function<void()>& show, const std::function<void(QWidget* box)>& drive) {
  App();
  bool seen = false;
  ui::testing::SetModalHook([&seen, drive](const ui::testing::ModalInfo& info) {
    // Message boxes come to the hook without a dialog.
    if (info.dialog != nullptr) {
      return;
    }
    seen = true;
    QWidget* box = QApplication::activeModalWidget();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    drive(box);
    QPointer<QWidget> guard(box);
    QTimer::singleShot(5000, box, [guard] {
      if (guard && guard->isVisible()) {
        ADD_FAILURE() << "the message box was left open";
        guard->close();
      }
    });
  });
  show();
  ui::testing::SetModalHook(nullptr);
  // Without this, a show that opened nothing would pass with drive's checks never run.
  EXPECT_TRUE(seen) << "no message box opened";
}

QWidget* Focused(QWidget* window) {
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && (window == nullptr || focus->window() == window->window())) {
    return focus;
  }
  // With the focus elsewhere, the window still remembers which child had it last.
  return window != nullptr ? window->focusWidget() : nullptr;
}

void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = Focused(window);
  QTest::keyClick(target != nullptr ? target : window, key, modifiers);
}

void Type(QWidget* window, const QString& text) {
  // One key at a time to wherever the focus is now: controls move it as they are typed into.
  for (const QChar ch : text) {
    QWidget* target = Focused(window);
    QTest::keyClick(target != nullptr ? target : window, ch.toLatin1());
  }
}

}  // namespace uitest

#pragma once

// The QApplication of the controls' tests (testutil::QtApp) and a top-level window that
// records the keys its children leave unhandled.

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QTest>
#include <QWidget>

namespace controls_test {

QApplication& App();

/// A window standing in for the dialog: it sees every key press its children ignore.
class KeyRecorder : public QWidget {
 public:
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    keys.append(event->key());
    event->accept();
  }
};

/// Shows the window and makes it active so that focus and key events behave as on screen.
inline bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

}  // namespace controls_test

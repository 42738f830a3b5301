/*
 * Drives the program's windows with Qt test input and reads back what they show. ModalDriver
 * installs a hook that runs while a modal window is open: the main dialog gets the script, and a
 * further window takes the next queued handler, or is recorded as unexpected and closed. The free
 * functions look a widget up by dialog and control id, then send it mouse or key events. Widgets
 * need the QApplication, so ModalDriver's constructor calls App() first. A window opened by a
 * script or handler enters the hook again, so the driver's queue and lists can change during such
 * a call.
 */
#include "tests/mainwnd/WindowTesting.h"

#include <poll.h>
#include <sys/socket.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <mutex>

#include "platform/ui/QtBridge.h"
#include "platform/ui/controls/ListViewControl.h"
#include "platform/ui/controls/TextCodec.h"
#include "tests/common/QtApp.h"

// Under ThreadSanitizer: Qt is not built with it, so its own threads (the thread pool it
// starts while showing windows) synchronise in ways the sanitizer cannot see. Accesses made
// by Qt's code are left out; everything our code does is still checked.
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}

namespace wndtest {

namespace {

std::unique_ptr<CWinApp> g_winApp;

}  // namespace

// The lambda registers the resources and hands the release of g_winApp to AtQtAppEnd. The
// application object is made outside it, and only when AfxGetApp() reports none, so a later call
// leaves an existing one alone.
QApplication& App() {
  QApplication& app = testutil::QtApp("window_tests", [] {
    res::RegisterResources(res::ProgramResources());
    testutil::AtQtAppEnd([] { g_winApp.reset(); });
  });
  if (AfxGetApp() == nullptr) {
    // Titled with the test executable's name, as the program is with its own.
    g_winApp = std::make_unique<CWinApp>();
  }
  return app;
}

// A condition that already holds returns at once, without processing events. `done` may run many
// times, so it should be a cheap check without side effects.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) {
      // Asked once more at the deadline, so a condition that has just become true still counts.
      return done();
    }
    QTest::qWait(5);
  }
  return true;
}

void Pump(std::chrono::milliseconds duration) {
  QTest::qWait(static_cast<int>(duration.count()));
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

// The hook holds a pointer to this driver, so it has to be cleared before the driver goes away.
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
  // Keys go where the focus is, and only the active window has it.
  if (QWidget* window = QApplication::activeModalWidget(); window != nullptr) {
    window->activateWindow();
    // The offscreen platform does not hand activation to a window opened over another.
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window, 2000);
  }
  // The null check matters: message boxes carry no dialog, and m_main is null until Run, so the
  // two would otherwise compare equal. The main dialog is not added to m_seen.
  if (info.dialog != nullptr && info.dialog == m_main) {
    if (m_script) {
      m_script();
    }
    // A script that closed the dialog itself leaves it hidden or without a widget, and then
    // nothing is forced.
    if (ui::WidgetOf(m_main) != nullptr && ui::WidgetOf(m_main)->isVisible()) {
      m_forced = true;
      m_main->EndDialog(IDCANCEL);
    }
    return;
  }
  m_seen.push_back(seen);
  if (!m_handlers.empty()) {
    // Taken off the queue before it runs: a handler that opens another window re-enters this
    // method, which must find the next handler at the front.
    Handler handler = std::move(m_handlers.front());
    m_handlers.pop_front();
    // QPointer turns null if the handler's action deletes the window, so the wait below never
    // touches a dead widget.
    QPointer<QWidget> window = QApplication::activeModalWidget();
    handler(seen);
    // A window its handler left open would keep the test waiting for good.
    if (!WaitFor([&] { return window.isNull() || !window->isVisible(); }, 3000ms)) {
      ADD_FAILURE() << "the handler left the window \"" << seen.caption << "\" open";
      if (info.dialog != nullptr) {
        info.dialog->EndDialog(IDCANCEL);
      } else if (auto* box = qobject_cast<QMessageBox*>(window.data()); box != nullptr) {
        box->done(0);
      }
    }
    return;
  }
  // A window without a handler is in both m_seen and m_unexpected by now. It is closed at once,
  // since DoModal of the main dialog could not go on beneath it.
  m_unexpected.push_back(seen);
  if (info.dialog != nullptr) {
    info.dialog->EndDialog(IDCANCEL);
  } else {
    CloseMessageBox();
  }
}

QWidget* Control(const CWnd& dialog, int id) {
  return ui::ControlWidget(&dialog, id);
}

QWidget* Window(const CWnd& dialog) {
  return ui::WidgetOf(&dialog);
}

void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
}

// An open modal widget wins over `fallback`, because it is the one that accepts input. Nothing
// happens when that window is already active or there is none.
void ActivateModal(QWidget* fallback = nullptr) {
  // The offscreen platform gives activation back to no window when one closes.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) {
    modal = fallback;
  }
  if (modal != nullptr && QApplication::activeWindow() != modal) {
    QApplication::setActiveWindow(modal);
    (void)QTest::qWaitForWindowActive(modal, 2000);
  }
}

void KeyToFocus(int key, Qt::KeyboardModifiers modifiers) {
  ActivateModal();
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) {
    target = QApplication::activeWindow();
  }
  if (target != nullptr) {
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
}

void Type(QWidget* widget, const QString& text) {
  QTest::keyClicks(widget, text);
}

void DoubleClickRow(const CWnd& dialog, int listId, int row) {
  auto* list = qobject_cast<ui::ListViewControl*>(Control(dialog, listId));
  if (list == nullptr) {
    ADD_FAILURE() << "control " << listId << " is no list view";
    return;
  }
  // `at` is in the list's own coordinates in both branches and is converted to the viewport's
  // before the click.
  QPoint at;
  if (row >= 0) {
    at = list->ItemRect(row).center();
  } else {
    // Below the last row, inside the rows area.
    const QRect area = list->viewport()->geometry();
    // With a viewport at (0, 20) of size 200 x 100, QRect's bottom is 119, so the point is (10,
    // 114) in the list and (10, 94) in the viewport.
    at = QPoint(area.left() + 10, area.bottom() - 5);
    if (list->ItemAt(at) != -1) {
      ADD_FAILURE() << "no empty space below the rows";
    }
  }
  const QPoint inViewport = list->viewport()->mapFrom(list, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, inViewport);
}

// A missing control and one of another widget type both give a null QString, so an empty result
// does not prove that the control exists.
QString ShownText(const CWnd& dialog, int id) {
  QWidget* w = Control(dialog, id);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    return label->text();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    return edit->text();
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    return button->text();
  }
  return QString();
}

void CloseBox(const CWnd& dialog) {
  Window(dialog)->close();
}

void CloseMessageBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) {
    ADD_FAILURE() << "no message box is open";
    return;
  }
  if (QAbstractButton* button = box->defaultButton(); button != nullptr) {
    QTest::mouseClick(button, Qt::LeftButton);
  } else {
    // Without a default button there is nothing to click, so the box is ended with result 0.
    box->done(0);
  }
}

bool ChooseSystemMenuEntry(const CWnd& dialog, const QString& text) {
  QWidget* window = Window(dialog);
  if (window == nullptr) {
    return false;
  }
  ActivateModal(window);
  QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
  QMenu* menu = nullptr;
  WaitFor(
      [&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
      },
      2000ms);
  if (menu == nullptr) {
    ADD_FAILURE() << "the system menu did not open; active window " << QApplication::activeWindow()
                  << ", main " << window << ", popup " << QApplication::activePopupWidget() << ", focus "
                  << QApplication::focusWidget();
    return false;
  }
  // Walk down the entries with the arrow keys, as a user does, until the wanted one is
  // active, then press Enter.
  const int entries = static_cast<int>(menu->actions().size());
  // One press more than there are actions: with 3 entries, up to 4 presses. Separators count as
  // actions too, so the bound is generous and still ends the walk when no entry matches.
  for (int i = 0; i <= entries; ++i) {
    QTest::keyClick(menu, Qt::Key_Down);
    // The comparison is exact and uses the action's raw text, including a mnemonic ampersand or
    // tabbed shortcut if it has one.
    if (menu->activeAction() != nullptr && menu->activeAction()->text() == text) {
      QTest::keyClick(menu, Qt::Key_Return);
      return true;
    }
  }
  QStringList texts;
  for (QAction* action : menu->actions()) {
    texts << action->text();
  }
  ADD_FAILURE() << "no entry " << text.toStdString()
                << " in the system menu: " << texts.join(" | ").toStdString();
  // Closed here so that the popup does not swallow the input of whatever the test does next.
  menu->close();
  return false;
}

}  // namespace wndtest

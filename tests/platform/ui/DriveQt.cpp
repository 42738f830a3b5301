// The test driver on the Qt backend: QTest events to the layer's widgets.

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/QtBridge.h"
#include "platform/ui/controls/ListViewControl.h"
#include "tests/platform/ui/Drive.h"
#include "tests/platform/ui/UiTesting.h"

namespace drive {

void Start() {
  uitest::App();
}

INT_PTR RunModal(CDialog& dialog, const std::function<void()>& steps) {
  return uitest::RunModal(dialog, [&](QWidget* /*window*/) { steps(); });
}

bool WithMessageBox(const std::function<void()>& show,
                    const std::function<void(const CString& caption, const CString& text)>& steps) {
  Start();
  bool seen = false;
  // The flag is captured by reference because it is read after show returns. The hook also runs
  // for dialogs, which carry a non-null info.dialog and are passed over, so only a message box
  // counts.
  ui::testing::SetModalHook([&seen, steps](const ui::testing::ModalInfo& info) {
    if (info.dialog != nullptr) {
      return;
    }
    seen = true;
    QWidget* box = QApplication::activeModalWidget();
    // Keys sent by steps reach the box only once it is the active window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    steps(info.caption, info.text);
  });
  show();
  ui::testing::SetModalHook(nullptr);
  return seen;
}

namespace {

// A modal window comes first, since it takes the input; the active window serves when none is
// open.
QWidget* ActiveWindow() {
  QWidget* window = QApplication::activeModalWidget();
  return window != nullptr ? window : QApplication::activeWindow();
}

}  // namespace

void Press(Key key) {
  QWidget* window = ActiveWindow();
  switch (key) {
    case Key::Escape:
      uitest::Key(window, Qt::Key_Escape);
      break;
    case Key::Enter:
      uitest::Key(window, Qt::Key_Return);
      break;
    case Key::Tab:
      uitest::Key(window, Qt::Key_Tab);
      break;
    case Key::ShiftTab:
      // Qt reports Shift+Tab as a key of its own, so Backtab is sent along with the modifier.
      uitest::Key(window, Qt::Key_Backtab, Qt::ShiftModifier);
      break;
    case Key::F1:
      uitest::Key(window, Qt::Key_F1);
      break;
  }
}

void Type(const char* text) {
  uitest::Type(ActiveWindow(), QString::fromLatin1(text));
}

void Click(CDialog& dialog, int id) {
  QWidget* control = ui::ControlWidget(&dialog, id);
  ASSERT_NE(control, nullptr);
  QTest::mouseClick(control, Qt::LeftButton);
}

void DoubleClick(CDialog& dialog, int id, int row, int column) {
  auto* list = qobject_cast<ui::ListViewControl*>(ui::ControlWidget(&dialog, id));
  ASSERT_NE(list, nullptr);
  QWidget* viewport = list->viewport();
  const int last = list->model()->rowCount() - 1;
  // For row -1 the last row is measured, and the click then goes 12 pixels below its bottom edge.
  const QRect rect = list->ItemRect(row >= 0 ? row : last);
  ASSERT_FALSE(rect.isEmpty());
  // The click lands 10 pixels inside the cell: the widths of all columns to its left are added to
  // the row's left edge.
  int x = rect.left() + 10;
  for (int c = 0; c < column; ++c) {
    x += list->columnWidth(c);
  }
  const int y = row >= 0 ? rect.center().y() : rect.bottom() + 12;
  // The point is computed in the list's coordinates, but the viewport receives the mouse event, so
  // it is mapped first.
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(list, QPoint(x, y)));
}

int FocusedId(CDialog& dialog) {
  QWidget* focus = QApplication::focusWidget();
  // The focus may be on an inner widget, such as one field of the address control, so the search
  // climbs to the nearest parent that carries a control id and belongs to this dialog.
  for (QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
    const QVariant id = w->property("tovrask.id");
    if (id.isValid() && w->window() == ui::WidgetOf(&dialog)) {
      return id.toInt();
    }
  }
  return 0;
}

std::string Shown(CDialog& dialog, int id) {
  QWidget* control = ui::ControlWidget(&dialog, id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    return edit->text().toStdString();
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    return label->text().toStdString();
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    return button->text().toStdString();
  }
  // Controls that are not an edit, label or button have no single text and give an empty string.
  return std::string();
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
  return QTest::qWaitFor(condition, ms);
}

void Pump(int ms) {
  QTest::qWait(ms);
}

}  // namespace drive

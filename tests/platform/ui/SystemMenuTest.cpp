// The system menu as a keyboard user and a user near the screen's edge meet it: the Menu key
// and Shift+F10 open it at the focused control, the pop-up opens where it shows whole, and
// Move moves the window with the arrow keys or the pointer.

#include <QMenu>
#include <QScreen>
#include <QWindow>

#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/TestApp.h"
#include "tests/platform/ui/UiTesting.h"

namespace {

using uitest::Key;
using uitest::RunModal;

QMenu* OpenPopup() {
  QMenu* menu = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible();
      },
      3000);
  return menu;
}

void ClosePopup(QMenu* menu) {
  menu->close();
  (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 3000);
}

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

class SystemMenuKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SystemMenuKeys, OpenTheMenuAtTheFocusedControl) {
  const KeyCase& c = GetParam();
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    QWidget* edit = ui::ControlWidget(&dialog, uitest::kEditName);
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    Key(window, c.key, c.modifiers);
    QMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr) << "no system menu";
    EXPECT_EQ(popup->objectName(), QStringLiteral("systemMenu"));
    // It opens at the control's lower edge, within the control's width.
    const QRect control(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QPoint at = popup->geometry().topLeft();
    EXPECT_GE(at.x(), control.left());
    EXPECT_LE(at.x(), control.right());
    EXPECT_LE(std::abs(at.y() - (control.bottom() + 1)), 2) << "menu at y " << at.y();
    ClosePopup(popup);
    Key(window, Qt::Key_Escape);
  });
}

INSTANTIATE_TEST_SUITE_P(Keys, SystemMenuKeys,
                         ::testing::Values(KeyCase{"MenuKey", Qt::Key_Menu, Qt::NoModifier},
                                           KeyCase{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// A right click close to the screen's lower right corner: the menu opens upwards and to
// the left of the pointer, whole on the screen.
TEST(SystemMenuPlacement, NearTheScreensCornerOpensUpwardsAndToTheLeft) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.right() + 1 - window->frameGeometry().width(),
                 screen.bottom() + 1 - window->frameGeometry().height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().bottom() == screen.bottom(); }, 2000));
    const QPoint click(window->width() - 3, window->height() - 3);
    ASSERT_EQ(window->childAt(click), nullptr) << "not on the background";
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, click);
    QMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    const QRect menu = popup->geometry();
    const QPoint global = window->mapToGlobal(click);
    EXPECT_TRUE(screen.contains(menu))
        << "menu " << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height();
    EXPECT_LE(menu.bottom(), global.y()) << "it opens upwards";
    EXPECT_LE(menu.right(), global.x()) << "it opens to the left";
    ClosePopup(popup);
    Key(window, Qt::Key_Escape);
  });
}

TEST(SystemMenuMove, ArrowKeysMoveTheWindowEnterKeepsEscapeTakesItBack) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    window->move(100, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pos() == QPoint(100, 100); }, 2000));
    const QPoint start = window->pos();
    dialog.SendMessage(WM_SYSCOMMAND, SC_MOVE, 0);
    Key(window, Qt::Key_Right);
    Key(window, Qt::Key_Right);
    Key(window, Qt::Key_Down);
    EXPECT_EQ(window->pos(), start + QPoint(16, 8));
    Key(window, Qt::Key_Return);
    EXPECT_EQ(window->pos(), start + QPoint(16, 8));
    EXPECT_TRUE(window->isVisible()) << "Enter ended the move, not the dialog";

    // Esc ends a move where it began, and leaves the dialog open.
    const QPoint kept = window->pos();
    dialog.SendMessage(WM_SYSCOMMAND, SC_MOVE, 0);
    Key(window, Qt::Key_Left);
    EXPECT_EQ(window->pos(), kept - QPoint(8, 0));
    Key(window, Qt::Key_Escape);
    EXPECT_EQ(window->pos(), kept);
    EXPECT_TRUE(window->isVisible());
    Key(window, Qt::Key_Escape);  // now it closes the dialog
  });
}

TEST(SystemMenuMove, APressAndDragMovesTheWindowWhereNoWindowManagerDoes) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    window->move(120, 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pos() == QPoint(120, 90); }, 2000));
    const QPoint start = window->pos();
    dialog.SendMessage(WM_SYSCOMMAND, SC_MOVE, 0);
    const QPoint grip(5, 5);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, grip);
    QTest::mouseMove(window->windowHandle(), grip + QPoint(30, 20));
    // The window has followed the pointer: the pointer is over the same spot of it again.
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, grip);
    // The offscreen platform has no window manager to hand the move to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->pos() == start + QPoint(30, 20); }, 2000))
        << "at " << window->pos().x() << "," << window->pos().y();
    EXPECT_TRUE(window->isVisible());
    Key(window, Qt::Key_Escape);
  });
}

}  // namespace

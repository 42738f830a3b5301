// Window placement and ownership, message boxes, and what assistive technologies see.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "platform/ui/controls/IpAddressControl.h"
#include "platform/ui/controls/ListViewControl.h"
#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/TestApp.h"
#include "tests/platform/ui/UiTesting.h"

namespace {

using uitest::Key;
using uitest::RunModal;

// Makes the dialog the application's main window for the test's duration.
class MainWindowScope {
 public:
  // Declare it after the dialog: it is then destroyed first, and m_pMainWnd is cleared while the
  // dialog still exists. The destructor sets null, not the earlier value, so scopes do not nest.
  explicit MainWindowScope(CWnd* window) { theApp.m_pMainWnd = window; }
  ~MainWindowScope() { theApp.m_pMainWnd = nullptr; }
};

// One pixel of difference is allowed because centres are whole numbers. With an outer span of 0 to
// 199 the centre is 99; an inner span of 50 to 150 has 100, and neither 49 nor 50 is an exact left
// edge for 101 pixels.
void ExpectCentredOver(const QRect& inner, const QRect& outer) {
  EXPECT_LE(std::abs(inner.center().x() - outer.center().x()), 1)
      << "inner " << inner.x() << "," << inner.y();
  EXPECT_LE(std::abs(inner.center().y() - outer.center().y()), 1)
      << "inner " << inner.x() << "," << inner.y();
}

TEST(MainWindow, OpensCentredOnTheScreenFixedInTheTaskBarWithoutMinMaxBox) {
  CPlainDlg main;
  MainWindowScope scope(&main);
  RunModal(main, [&](QWidget* window) {
    EXPECT_EQ(window->windowType(), Qt::Window) << "a window of its own, shown in the task bar";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    // Equal limits leave no size to drag to, which is how a fixed frame shows in Qt.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    ExpectCentredOver(window->frameGeometry(), window->screen()->availableGeometry());
    EXPECT_EQ(uitest::Focused(window), ui::ControlWidget(&main, uitest::kScan)) << "first tab stop";
    Key(window, Qt::Key_Escape);
  });
}

// Two modal loops are nested: the inner RunModal is called from the outer drive. It takes over the
// hook and clears it on return, which is harmless here because the outer hook has already
// delivered its window.
TEST(MainWindow, DialogWithoutParentIsOwnedByItCentredAndDisablesItWhileOpen) {
  CPlainDlg main;
  MainWindowScope scope(&main);
  // Set inside the inner loop and checked at the end, so the test fails if the inner dialog never
  // got to its checks.
  bool innerRan = false;
  RunModal(main, [&](QWidget* mainWindow) {
    CExampleDlg inner;  // no parent: the main window owns it
    const INT_PTR result = RunModal(inner, [&](QWidget* window) {
      innerRan = true;
      EXPECT_EQ(window->windowType(), Qt::Dialog);
      // The transient parent is a link between native windows, so the window handles are compared,
      // not the widgets.
      EXPECT_EQ(window->windowHandle()->transientParent(), mainWindow->windowHandle());
      EXPECT_FALSE(mainWindow->isEnabled()) << "the owner is disabled while the dialog is open";
      EXPECT_FALSE(main.IsWindowEnabled());
      // The reference is now the owner's frame, where the main window itself was measured against
      // the screen.
      ExpectCentredOver(window->frameGeometry(), mainWindow->frameGeometry());
      Key(window, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(mainWindow->isEnabled()) << "enabled again once the dialog is gone";
    EXPECT_TRUE(mainWindow->isVisible());
    Key(mainWindow, Qt::Key_Escape);
  });
  EXPECT_TRUE(innerRan);
}

// The program opens its settings dialog from the list's double-click handler: the dialog
// must open active, with the focus on its first tab stop, although it opens from inside
// another window's mouse event.
class COpenOnDoubleClickDlg : public CExampleDlg {
 public:
  // Filled while the inner dialog is open and compared after it has gone out of scope. The two
  // pointers serve as addresses to compare and must not be dereferenced then.
  QWidget* m_innerFocus = nullptr;
  QWidget* m_innerFirstTabStop = nullptr;
  bool m_innerActive = false;

 protected:
  // Blocks until the inner dialog has closed. The test reads the members right after its double
  // click, so the whole inner run has to happen within that mouse event.
  afx_msg void OnDblclkOpen(NMHDR*, LRESULT*) {
    CExampleDlg inner;
    RunModal(inner, [&](QWidget* window) {
      m_innerActive = QApplication::activeWindow() == window;
      m_innerFocus = QApplication::focusWidget();
      m_innerFirstTabStop = ui::ControlWidget(&inner, IDOK);
      Key(window, Qt::Key_Escape);
    });
  }
  DECLARE_MESSAGE_MAP()
};

// Naming CExampleDlg as the base lets messages not listed here go on to its map.
BEGIN_MESSAGE_MAP(COpenOnDoubleClickDlg, CExampleDlg)
ON_NOTIFY(NM_DBLCLK, uitest::kList, OnDblclkOpen)
END_MESSAGE_MAP()

TEST(MainWindow, DialogOpenedFromADoubleClickOpensActiveWithFocus) {
  COpenOnDoubleClickDlg main;
  MainWindowScope scope(&main);
  RunModal(main, [&](QWidget* window) {
    // The list needs a column and a row before the click, or there would be no item 0 to hit.
    main.m_list.InsertColumn(0, "A", LVCFMT_LEFT, 60);
    main.m_list.InsertItem(0, "row");
    auto* list = qobject_cast<ui::ListViewControl*>(ui::ControlWidget(&main, uitest::kList));
    // Item views take mouse events on their viewport, so the centre of the item's rectangle is
    // mapped from the list's coordinates to the viewport's.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->viewport()->mapFrom(list, list->ItemRect(0).center()));
    EXPECT_TRUE(main.m_innerActive);
    EXPECT_NE(main.m_innerFirstTabStop, nullptr);
    EXPECT_EQ(main.m_innerFocus, main.m_innerFirstTabStop);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "the main window is active again";
    Key(window, Qt::Key_Escape);
  });
}

TEST(MessageBox, AfxMessageBoxIsCaptionedWithTheApplicationTitle) {
  // Called here although WithMessageBox does it too, because the title is read before any box
  // opens.
  uitest::App();
  EXPECT_STREQ(AfxGetApp()->m_pszAppName, "platform_ui_tests") << "the executable's base name";
  int result = 0;
  // This text is in the encoding of the source, while the next test passes GBK bytes; both must
  // reach the box as the right characters.
  uitest::WithMessageBox([&] { result = AfxMessageBox("你没有点击任何项目"); },
                         [&](QWidget* box) {
                           auto* messageBox = qobject_cast<QMessageBox*>(box);
                           ASSERT_NE(messageBox, nullptr);
                           EXPECT_EQ(box->windowTitle(), QStringLiteral("platform_ui_tests"));
                           EXPECT_EQ(messageBox->text(), QStringLiteral("你没有点击任何项目"));
                           EXPECT_EQ(messageBox->buttons().size(), 1) << "MB_OK: one button";
                           Key(box, Qt::Key_Return);
                         });
  EXPECT_EQ(result, IDOK);
}

// In GBK each of these characters takes two bytes: C9 E8 is the first and B1 B8 the second. A box
// that took the bytes as Latin-1 would show four characters instead of two.
TEST(MessageBox, WindowMessageBoxIsOwnedByTheWindowAndTakesGbkText) {
  CPlainDlg main;
  MainWindowScope scope(&main);
  RunModal(main, [&](QWidget* mainWindow) {
    int result = 0;
    uitest::WithMessageBox([&] { result = main.MessageBox("\xC9\xE8\xB1\xB8"); },  // "设备" in GBK
                           [&](QWidget* box) {
                             EXPECT_EQ(box->windowTitle(), QStringLiteral("platform_ui_tests"));
                             EXPECT_EQ(qobject_cast<QMessageBox*>(box)->text(), QStringLiteral("设备"));
                             EXPECT_EQ(box->windowHandle()->transientParent(), mainWindow->windowHandle());
                             EXPECT_FALSE(mainWindow->isEnabled());
                             Key(box, Qt::Key_Escape);
                           });
    EXPECT_EQ(result, IDOK) << "Esc on an OK box is OK";
    EXPECT_TRUE(mainWindow->isEnabled());
    Key(mainWindow, Qt::Key_Escape);
  });
}

// With a Cancel button present, Esc gives IDCANCEL, unlike the OK box above where it gives IDOK.
// The caption passed in replaces the application title.
TEST(MessageBox, OwnCaptionAndCancel) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    int result = 0;
    uitest::WithMessageBox([&] { result = dialog.MessageBox("text", "Caption", MB_OKCANCEL); },
                           [&](QWidget* box) {
                             EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
                             Key(box, Qt::Key_Escape);
                           });
    EXPECT_EQ(result, IDCANCEL);
    Key(window, Qt::Key_Escape);
  });
}

// Qt keeps the interface in its own cache, so callers must not delete it. EXPECT is used because
// ASSERT cannot return from a function that has a result.
QAccessibleInterface* Accessible(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  EXPECT_NE(iface, nullptr);
  return iface;
}

TEST(Accessibility, ControlsExposeRoleAndText) {
  CExampleDlg dialog;
  // Set before the dialog opens, so that the edit starts with it; the Value check below expects
  // the decoded text.
  dialog.m_strName = "\xC9\xE8\xB1\xB8";  // GBK
  RunModal(dialog, [&](QWidget* window) {
    QAccessibleInterface* self = Accessible(window);
    EXPECT_EQ(self->role(), QAccessible::Dialog);
    EXPECT_EQ(self->text(QAccessible::Name), QStringLiteral("示例对话框"));

    QAccessibleInterface* ok = Accessible(ui::ControlWidget(&dialog, IDOK));
    EXPECT_EQ(ok->role(), QAccessible::Button);
    EXPECT_EQ(ok->text(QAccessible::Name), QStringLiteral("确定"));

    QAccessibleInterface* apply = Accessible(ui::ControlWidget(&dialog, uitest::kApply));
    EXPECT_EQ(apply->text(QAccessible::Name), QStringLiteral("应用(A)"));

    QAccessibleInterface* edit = Accessible(ui::ControlWidget(&dialog, uitest::kEditName));
    EXPECT_EQ(edit->role(), QAccessible::EditableText);
    // The label reads "名称：" with a full-width colon; the edit's name is that text without the
    // colon, while the label's own name further down keeps it.
    EXPECT_EQ(edit->text(QAccessible::Name), QStringLiteral("名称")) << "named by its label";
    EXPECT_EQ(edit->text(QAccessible::Value), QStringLiteral("设备"));

    QAccessibleInterface* address = Accessible(ui::ControlWidget(&dialog, uitest::kAddress));
    // The address control on its own is called "IP address"; in this dialog it must carry the
    // dialog's wording instead.
    EXPECT_EQ(address->text(QAccessible::Name), QStringLiteral("地址"));

    // The label is searched for by its text, so a flag is needed: if none matched, the checks in
    // the loop would be skipped unnoticed.
    bool labelSeen = false;
    for (QLabel* label : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->text() == QStringLiteral("名称：")) {
        labelSeen = true;
        QAccessibleInterface* iface = Accessible(label);
        EXPECT_EQ(iface->role(), QAccessible::StaticText);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("名称："));
      }
    }
    EXPECT_TRUE(labelSeen);
    Key(window, Qt::Key_Escape);
  });
}

}  // namespace

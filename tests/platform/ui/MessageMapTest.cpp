// Message maps: every kind of entry dispatched by a real event, default processing of
// what no entry handles, the system menu, painting and icons.

#include <QAbstractItemView>
#include <QMenu>
#include <QPushButton>
#include <QWindow>

#include <algorithm>

#include "platform/ui/controls/ListViewControl.h"
#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/TestApp.h"
#include "tests/platform/ui/UiTesting.h"

namespace {

using uitest::Key;
using uitest::RunModal;

// Compares whole entries, arguments included: "OnSysCommand" alone does not match "OnSysCommand
// 0x10". It tells neither how often nor in what order a call came.
bool Called(const CExampleDlg& dialog, const std::string& call) {
  return std::find(dialog.m_calls.begin(), dialog.m_calls.end(), call) != dialog.m_calls.end();
}

// Runs the event loop while it waits, up to 3 seconds, so that queued messages can be delivered.
// Use it instead of Called() when the handler runs later than the action that causes it.
bool WaitForCall(const CExampleDlg& dialog, const std::string& call) {
  return QTest::qWaitFor([&] { return Called(dialog, call); }, 3000);
}

// Polls while events run and returns what the last poll saw. That is null when no popup is active
// or the active one is not a QMenu, so callers check the result before using it.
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

// Separators become "-" so that their place in the menu can be compared too; texts keep their '&'
// mnemonic marks.
QStringList ActionTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  return texts;
}

// Clicks the middle of the entry's rectangle, in the menu's own coordinates, instead of triggering
// the action directly, so the menu's mouse handling is tested as well. The text must match in
// full, '&' included; a missing entry fails the test without a click.
void ClickAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return;
    }
  }
  ADD_FAILURE() << "no menu entry " << text.toStdString();
}

TEST(MessageMap, ButtonClickReachesItsHandler) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    QTest::mouseClick(ui::ControlWidget(&dialog, uitest::kApply), Qt::LeftButton);
    EXPECT_TRUE(Called(dialog, "OnApply"));
    // Apply only records its call, so the dialog has to stay open until Esc ends it.
    EXPECT_TRUE(window->isVisible());
    Key(window, Qt::Key_Escape);
  });
}

TEST(MessageMap, DoubleClickNotifiesTheItemUnderTheCursorOrMinusOne) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    // Both columns are 60 wide, so a point 90 from the row's left edge lies 30 into the second
    // column, subitem 1.
    dialog.m_list.InsertColumn(0, "A", LVCFMT_LEFT, 60);
    dialog.m_list.InsertColumn(1, "B", LVCFMT_LEFT, 60);
    for (int i = 0; i < 2; ++i) {
      dialog.m_list.InsertItem(i, "row");
    }
    auto* list = qobject_cast<ui::ListViewControl*>(ui::ControlWidget(&dialog, uitest::kList));
    QWidget* viewport = list->viewport();
    const QRect row1 = list->ItemRect(1);
    ASSERT_FALSE(row1.isEmpty());
    const QPoint onRow1Column1 = viewport->mapFrom(list, QPoint(row1.left() + 90, row1.center().y()));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, onRow1Column1);
    // Row 1 is the last row, so a point 12 below its bottom edge hits no item and the notification
    // reports -1.
    const QPoint below = viewport->mapFrom(list, QPoint(row1.left() + 10, row1.bottom() + 12));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, below);
    EXPECT_EQ(dialog.m_dblclkItems, (std::vector<int>{1, -1}));
    EXPECT_TRUE(Called(dialog, "OnDblclk 1 1")) << "the record names the column too";
    Key(window, Qt::Key_Escape);
  });
}

TEST(MessageMap, PostedApplicationMessageArrivesWithItsParameters) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_TRUE(dialog.PostMessage(WM_EXAMPLE_POSTED, 5, 7));
    // Nothing has run the event loop since the post, so a record at this point would mean the
    // handler was called directly from PostMessage.
    EXPECT_FALSE(Called(dialog, "OnPosted 5 7")) << "a post is delivered later, not at once";
    EXPECT_TRUE(WaitForCall(dialog, "OnPosted 5 7"));
    Key(window, Qt::Key_Escape);
  });
}

// Two timers run side by side: 7 repeats until the test kills it, and 9 is killed by OnTimer
// during its first message. The counts in m_timers show whether each one stopped when it should.
TEST(MessageMap, TimersRepeatUntilKilledAndAreStoppedFromTheirOwnMessage) {
  constexpr UINT_PTR kRepeating = 7;
  constexpr UINT_PTR kOnce = 9;
  CExampleDlg dialog;
  dialog.m_killOnTimer = kOnce;
  EXPECT_EQ(dialog.SetTimer(kRepeating, 1), 0u) << "a timer without a window";
  RunModal(dialog, [&](QWidget* window) {
    // SetTimer returns the timer's id on success and 0 on failure, so 0 cannot serve as an id.
    // This also lets m_killOnTimer use 0 for no timer.
    EXPECT_EQ(dialog.SetTimer(0, 1), 0u);
    EXPECT_FALSE(dialog.KillTimer(kRepeating)) << "no such timer yet";
    EXPECT_EQ(dialog.SetTimer(kRepeating, 2), kRepeating);
    EXPECT_EQ(dialog.SetTimer(kOnce, 1), kOnce);
    // Three ticks of the 2 ms timer leave the 1 ms timer time to fire again, so the count of 1
    // below means something.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::count(dialog.m_timers.begin(), dialog.m_timers.end(), kRepeating) >= 3; }, 3000));
    EXPECT_EQ(std::count(dialog.m_timers.begin(), dialog.m_timers.end(), kOnce), 1)
        << "killed in its own message, it went on";
    // Exactly one entry, TRUE: the timer still existed while its own message was being handled.
    EXPECT_EQ(dialog.m_killedInOwnMessage, std::vector<BOOL>{TRUE});
    EXPECT_FALSE(dialog.KillTimer(kOnce)) << "already stopped";
    EXPECT_TRUE(dialog.KillTimer(kRepeating));
    // 30 ms is about fifteen periods of the killed timer, enough for a stray tick to show up.
    const std::size_t seen = dialog.m_timers.size();
    QTest::qWait(30);
    EXPECT_EQ(dialog.m_timers.size(), seen) << "a killed timer went on";
    // A timer started again runs again; one left running ends with the window.
    EXPECT_EQ(dialog.SetTimer(kOnce, 1), kOnce);
    // The count includes the tick from the first run, so 2 means one tick since the restart;
    // OnTimer then kills the timer again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::count(dialog.m_timers.begin(), dialog.m_timers.end(), kOnce) == 2; }, 3000));
    EXPECT_EQ(dialog.SetTimer(kRepeating, 1), kRepeating);
    Key(window, Qt::Key_Escape);
  });
  // Taken after the dialog has ended with timer 7 still running; no id may be added from here on.
  const std::size_t after = dialog.m_timers.size();
  QTest::qWait(30);
  EXPECT_EQ(dialog.m_timers.size(), after) << "a timer outlived its window";
  EXPECT_FALSE(dialog.KillTimer(kRepeating));
}

TEST(MessageMap, HelpKeyReachesTheApplicationsMap) {
  CExampleDlg dialog;
  // The counter belongs to the shared application object and may not start at zero, so the test
  // compares against its value beforehand.
  const int before = theApp.m_helpCalls;
  RunModal(dialog, [&](QWidget* window) {
    Key(window, Qt::Key_F1);
    EXPECT_EQ(theApp.m_helpCalls, before + 1);
    Key(window, Qt::Key_Escape);
  });
}

TEST(MessageMap, QueryDragIconReturnsTheHandlersIcon) {
  uitest::App();
  CExampleDlg dialog;
  dialog.m_hIcon = AfxGetApp()->LoadIcon(uitest::kIcon);
  ASSERT_NE(dialog.m_hIcon, nullptr);
  RunModal(dialog, [&](QWidget* window) {
    // The handler's return value travels back through SendMessage as an LRESULT and is cast to the
    // handle type again.
    EXPECT_EQ(reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON)), dialog.m_hIcon);
    EXPECT_TRUE(Called(dialog, "OnQueryDragIcon"));
    Key(window, Qt::Key_Escape);
  });
}

TEST(MessageMap, UnhandledMessagesGetDefaultProcessing) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_EQ(dialog.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("新标题")), TRUE);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("新标题"));
    char buffer[64] = {};
    // Length is counted in bytes without the final zero: three characters of three UTF-8 bytes
    // each give 9.
    EXPECT_EQ(dialog.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 9);
    EXPECT_STREQ(buffer, "新标题");
    // A command nobody handles does nothing.
    EXPECT_EQ(dialog.SendMessage(WM_COMMAND, MAKEWPARAM(4242, BN_CLICKED), 0), 0);
    EXPECT_TRUE(window->isVisible());
    Key(window, Qt::Key_Escape);
  });
}

TEST(SystemMenu, HoldsMoveAndCloseAndAnAppendedEntryThatReachesOnSysCommand) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    CMenu* menu = dialog.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    CString about;
    ASSERT_TRUE(about.LoadString(uitest::kAboutString));
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, uitest::IDM_ABOUT, about));
    // Two standard entries, the separator and the appended entry make four; the separator takes a
    // position of its own and reports id 0.
    EXPECT_EQ(menu->GetMenuItemCount(), 4);
    EXPECT_EQ(menu->GetMenuItemID(0), SC_MOVE);
    EXPECT_EQ(menu->GetMenuItemID(1), SC_CLOSE);
    EXPECT_EQ(menu->GetMenuItemID(2), 0u);
    EXPECT_EQ(menu->GetMenuItemID(3), uitest::IDM_ABOUT);
    EXPECT_EQ(dialog.GetSystemMenu(FALSE), menu) << "the same menu each time";

    Key(window, Qt::Key_Space, Qt::AltModifier);
    QMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ActionTexts(popup), (QStringList{QStringLiteral("移动(&M)"), QStringLiteral("关闭(&C)"),
                                               QStringLiteral("-"), QStringLiteral("关于 示例(&A)...")}));
    ClickAction(popup, QStringLiteral("关于 示例(&A)..."));
    // The record shows the id in hexadecimal, so IDM_ABOUT appears as 0x10. OnSysCommand returns
    // before the base call for this id, which is why the window stays open.
    EXPECT_TRUE(WaitForCall(dialog, "OnSysCommand 0x10"));
    EXPECT_TRUE(window->isVisible());
    Key(window, Qt::Key_Escape);
  });
}

TEST(SystemMenu, RightClickOnTheBackgroundOpensItAndCloseClosesTheDialog) {
  CExampleDlg dialog;
  const INT_PTR result = RunModal(dialog, [&](QWidget* window) {
    // Below the list, left of the buttons: plain background.
    const QPoint background = ui::MapDialogRect(&dialog, QRect(5, 115, 1, 1)).topLeft();
    // Confirms that no control lies at this point; otherwise the click would go to the control and
    // not to the dialog's background.
    ASSERT_EQ(window->childAt(background), nullptr);
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, background);
    QMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    ClickAction(popup, QStringLiteral("关闭(&C)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 3000));
  });
  // Close travels from the menu to OnSysCommand as 0xF060, from there to the base class, and on to
  // OnCancel, which ends the dialog with IDCANCEL. This needs m_passSysCommand at its default of
  // true.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(Called(dialog, "OnSysCommand 0xF060"));
  EXPECT_TRUE(Called(dialog, "OnCancel"));
}

TEST(SystemMenu, RevertRestoresTheStandardMenu) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    dialog.GetSystemMenu(FALSE)->AppendMenu(MF_STRING, uitest::IDM_ABOUT, "x");
    // TRUE drops the changed menu and returns null, so the menu has to be fetched again with
    // FALSE; only Move and Close are left in it.
    EXPECT_EQ(dialog.GetSystemMenu(TRUE), nullptr);
    EXPECT_EQ(dialog.GetSystemMenu(FALSE)->GetMenuItemCount(), 2);
    Key(window, Qt::Key_Escape);
  });
}

TEST(Painting, PaintReachesOnPaint) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    // Showing the window may already have recorded a paint, so the list is emptied to make sure
    // the entry comes from grab().
    dialog.m_calls.clear();
    window->grab();
    EXPECT_TRUE(Called(dialog, "OnPaint"));
    Key(window, Qt::Key_Escape);
  });
}

TEST(Painting, MinimisedWindowDrawsItsIconCentred) {
  uitest::App();
  CExampleDlg dialog;
  dialog.m_hIcon = AfxGetApp()->LoadIcon(uitest::kIcon);
  ASSERT_NE(dialog.m_hIcon, nullptr);
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_FALSE(dialog.IsIconic());
    window->showMinimized();
    EXPECT_TRUE(dialog.IsIconic());
    // The window's own painting, without the controls on top.
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    // Leaving out DrawChildren keeps the controls from covering the icon. The window is still
    // minimised here, so OnPaint takes its icon branch.
    window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    window->showNormal();
    RECT client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client.right, window->width());
    // The same rounding as in OnPaint, so (x, y) is the icon's top left corner in the image.
    const int x = (client.right - 32 + 1) / 2;
    const int y = (client.bottom - 32 + 1) / 2;
    // Offsets follow the 32 x 32 drawing: blue covers 12 to 19, so 15 is inside it; red runs from
    // 4 to 27, so 5 and 26 lie just within its edges; 1 and 28 fall in the transparent border.
    EXPECT_EQ(image.pixel(x + 15, y + 15), uitest::kIconBlue);
    EXPECT_EQ(image.pixel(x + 5, y + 5), uitest::kIconRed);
    EXPECT_EQ(image.pixel(x + 26, y + 26), uitest::kIconRed);
    EXPECT_NE(image.pixel(x + 1, y + 1), uitest::kIconRed) << "transparent border shows the background";
    EXPECT_NE(image.pixel(x + 28, y + 5), uitest::kIconRed);
    Key(window, Qt::Key_Escape);
  });
}

TEST(Icons, SetIconSetsBigAndSmallAndReturnsThePreviousOne) {
  uitest::App();
  CExampleDlg dialog;
  HICON icon = AfxGetApp()->LoadIcon(uitest::kIcon);
  EXPECT_EQ(AfxGetApp()->LoadIcon(uitest::kIcon), icon) << "one icon object per resource";
  EXPECT_EQ(AfxGetApp()->LoadIcon(4711), nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_EQ(
        reinterpret_cast<HICON>(dialog.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon))),
        nullptr);
    // The previous small icon is still null although the big one has just been set: the two are
    // stored separately.
    EXPECT_EQ(
        reinterpret_cast<HICON>(dialog.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon))),
        nullptr);
    // Both sizes hold this icon by now, so the previous one returned is the same handle.
    EXPECT_EQ(dialog.SetIcon(icon, TRUE), icon);
    EXPECT_EQ(dialog.GetIcon(TRUE), icon);
    EXPECT_EQ(dialog.GetIcon(FALSE), icon);
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_EQ(window->windowIcon().pixmap(16, 16).toImage().pixel(7, 7), uitest::kIconBlue);
    Key(window, Qt::Key_Escape);
  });
}

}  // namespace

// InitInstance as the program runs it: the main window as the application's main window,
// message boxes captioned "Tovrask", FALSE once the window has closed.

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "app/DeviceToolApp.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    App();
  }

  // The application object as the program has it; made before the window test support
  // would make one of its own.
  CDeviceToolApp app;
};

TEST_F(AppTest, InitInstanceRunsTheMainWindowAndReturnsFalseWhenItCloses) {
  ASSERT_EQ(AfxGetApp(), &app);
  EXPECT_STREQ(app.m_pszAppName, "Tovrask");

  ModalDriver driver;
  CDialog* mainWindow = nullptr;
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    mainWindow = seen.dialog;
    EXPECT_EQ(seen.caption, "设备扫描工具");
    EXPECT_EQ(AfxGetMainWnd(), seen.dialog);
    EXPECT_EQ(seen.dialog->GetTemplateId(), IDD_DEVICE_LIST_DIALOG);

    // Each message box of the program carries the application's title.
    driver.OnNextModal([&](const SeenModal& box) {
      EXPECT_EQ(box.text, "你没有点击任何项目");
      EXPECT_EQ(box.caption, "Tovrask");
      CloseMessageBox();
    });
    DoubleClickRow(*seen.dialog, IDC_DEVICE_LIST, -1);

    // F1 reaches the application's help handler, which has nothing to show.
    KeyToFocus(kKeyF1);
    EXPECT_TRUE(seen.dialog->IsWindowVisible());

    KeyToFocus(kKeyEscape);
    EXPECT_TRUE(WaitFor([&] { return !seen.dialog->IsWindowVisible(); }));
  });
  EXPECT_EQ(app.InitInstance(), FALSE);
  EXPECT_NE(mainWindow, nullptr) << "no main window opened";
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  EXPECT_EQ(driver.Seen().size(), 2u);
  EXPECT_TRUE(driver.Unexpected().empty());
}

TEST_F(AppTest, TheSocketMessageIsCaptionedWithTheProgramName) {
  std::vector<net::UdpSocket> held;
  for (int port = 9876; port <= 9886; ++port) {
    held.push_back(testutil::HoldPort(static_cast<std::uint16_t>(port)));
  }
  ModalDriver driver;
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    driver.OnNextModal([&](const SeenModal& box) {
      EXPECT_EQ(box.text, "套接字创建失败,请检查收否有端口占用情况");
      EXPECT_EQ(box.caption, "Tovrask");
      CloseMessageBox();
    });
    Click(Control(*seen.dialog, IDC_SCAN));
    CloseBox(*seen.dialog);
  });
  EXPECT_EQ(app.InitInstance(), FALSE);
  EXPECT_EQ(driver.Seen().size(), 2u);
  EXPECT_TRUE(driver.Unexpected().empty());
}

#ifndef _WIN32  // POSIX signals
// A session's logout (SIGTERM) or Ctrl+C (SIGINT) while a window is open over the main
// window: both windows close as their close boxes would, the main window's DoModal returns
// (with the receiver stopped) and InitInstance returns, so the program ends through main().
struct QuitCase {
  const char* name;
  int signal;
  std::string innerCaption;
  std::function<void(CDialog& mainWindow)> openInner;
};

class QuitSignalTest : public AppTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitSignalTest, ClosesEveryWindowAndInitInstanceReturns) {
  const QuitCase& c = GetParam();
  ui::InstallQuitSignals();
  ModalDriver driver;
  bool innerOpened = false;
  bool mainClosed = false;
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    CDialog& mainWindow = *seen.dialog;
    driver.OnNextModal([&](const SeenModal& inner) {
      innerOpened = true;
      EXPECT_EQ(inner.caption, c.innerCaption);
      ASSERT_EQ(std::raise(c.signal), 0);
    });
    c.openInner(mainWindow);
    mainClosed = WaitFor([&] { return Window(mainWindow) == nullptr || !Window(mainWindow)->isVisible(); });
  });
  EXPECT_EQ(app.InitInstance(), FALSE);
  EXPECT_TRUE(innerOpened);
  EXPECT_TRUE(mainClosed) << "the main window stayed open after the signal";
  EXPECT_EQ(driver.Seen().size(), 2u);
  EXPECT_TRUE(driver.Unexpected().empty());
  // The window object is gone with its socket: the port is free again.
  EXPECT_TRUE(testutil::HoldPort(9876).IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, QuitSignalTest,
    ::testing::Values(QuitCase{"SigtermOverTheAboutBox", SIGTERM, "关于 Tovrask",
                               [](CDialog& w) { w.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0); }},
                      QuitCase{"SigintOverAMessageBox", SIGINT, "Tovrask",
                               [](CDialog& w) { DoubleClickRow(w, IDC_DEVICE_LIST, -1); }}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

#endif

TEST_F(AppTest, HelpCommandIsBoundToTheFrameworkHandler) {
  EXPECT_TRUE(app.DispatchToMessageMap(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0));
  EXPECT_FALSE(app.DispatchToMessageMap(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0));
}

}  // namespace
}  // namespace wndtest

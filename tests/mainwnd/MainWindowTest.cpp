// The main window as a user meets it: what it shows at start, Scan with the exact probe
// on the wire, rows and records from the replies, the port search, the two messages, and
// the ways the window closes.

#include <QApplication>
#include <QRegularExpression>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/ListViewControl.h"
#include "tests/common/Process.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

// Each case runs the real dialog modally through the driver and passes a lambda that works the
// window from inside its event loop, while real UDP sockets play the devices. The fixture builds
// the dialog in SetUp, but the port is bound only once the driver runs it, so cases take ports,
// add interfaces or queue message box handlers between the two. Replies travel from the socket
// through the receiver into a pending queue and from there into the list and the device table,
// which must stay in step row for row. Checks after the run cover what outlives the window: its
// result, the boxes seen and the stopped receiver.
constexpr const char* kSocketMessage = "套接字创建失败,请检查收否有端口占用情况";
constexpr const char* kSendFailedMessage = "扫描失败，请重试！";

class MainWindowTest : public ::testing::Test {
 protected:
  // The application object has to exist before the dialog is built, since Qt widgets cannot be
  // created without one.
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    App();
    dlg = std::make_unique<TestDeviceListDlg>();
  }

  // The cast yields null when the control is missing or of another class, so callers assert on the
  // result before using it.
  ui::ListViewControl* ListView() {
    return qobject_cast<ui::ListViewControl*>(Control(*dlg, IDC_DEVICE_LIST));
  }
  CString ItemText(int id) {
    CString text;
    dlg->GetDlgItemText(id, text);
    return text;
  }
  // True as soon as at least this many rows are there, so it cannot notice a surplus; cases that
  // need an exact count assert it afterwards.
  bool WaitForRows(std::size_t rows) {
    return WaitFor([&] { return dlg->Rows().size() >= rows; });
  }

  // Declared before the dialog and therefore destroyed after it.
  ModalDriver driver;
  std::unique_ptr<TestDeviceListDlg> dlg;
};

TEST_F(MainWindowTest, StartShowsPortAddressColumnsAndEmptyListWithFocusOnScan) {
  // An ASSERT that fails in this lambda leaves only the lambda; the checks after Run still
  // execute.
  driver.Run(*dlg, [&] {
    EXPECT_EQ(ItemText(IDC_PORT), "9876");
    EXPECT_EQ(ItemText(IDC_LOCAL_IP), "10.77.0.1");
    EXPECT_EQ(ShownText(*dlg, IDC_PORT), "9876");
    EXPECT_EQ(ShownText(*dlg, IDC_LOCAL_IP), "10.77.0.1");
    // Both fields are for display only.
    EXPECT_FALSE(Control(*dlg, IDC_PORT)->isEnabled());
    EXPECT_FALSE(Control(*dlg, IDC_LOCAL_IP)->isEnabled());

    ui::ListViewControl* list = ListView();
    ASSERT_NE(list, nullptr);
    const struct {
      const char* heading;
      int width;
    } columns[] = {{"设备编号", 60}, {"设备IP地址", 100}, {"设备序列号", 110}, {"时间戳", 130}};
    ASSERT_EQ(list->GetColumnCount(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(list->GetColumnHeading(i).toStdString(), columns[i].heading) << "column " << i;
      EXPECT_EQ(list->GetColumnWidth(i), columns[i].width) << "column " << i;
    }
    // All three bits of the mask must be set; other style bits may have any value.
    EXPECT_EQ(dlg->List().GetExtendedStyle() & 0x31u, 0x31u);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(dlg->Devices().empty());
    EXPECT_EQ(QApplication::focusWidget(), Control(*dlg, IDC_SCAN));

    EXPECT_EQ(net::LocalPort(dlg->Sock()), 9876);
    EXPECT_TRUE(dlg->ReceiverRunning());
    // The socket asked for 8 MiB; the kernel grants up to its limit and reports double.
    long limit = 0;
    // If the file cannot be read, limit stays 0 and the next assertion stops the case before a
    // wrong expectation is computed.
    std::ifstream("/proc/sys/net/core/rmem_max") >> limit;
    ASSERT_GT(limit, 0);
    // With a limit of 212992 the smaller value is 212992 and 425984 is expected; with a limit
    // above 8 MiB the request wins and 16777216 is expected.
    const long expected = 2 * std::min<long>(limit, CDeviceListDlg::kReceiveBufferRequest);
    EXPECT_EQ(dlg->GrantedReceiveBuffer(), expected);
    EXPECT_EQ(net::ReceiveBufferSize(dlg->Sock()), expected);

    // Icon 128 as the big and the small window icon.
    ASSERT_NE(dlg->Icon(), nullptr);
    // Handles are compared, not pictures: loading the same resource again has to give the same
    // icon.
    EXPECT_EQ(dlg->Icon(), AfxGetApp()->LoadIcon(IDR_MAINFRAME));
    EXPECT_EQ(dlg->GetIcon(TRUE), dlg->Icon());
    EXPECT_EQ(dlg->GetIcon(FALSE), dlg->Icon());
  });
}

// The extra interface is added before the window runs, so both addresses exist when the dialog
// picks one to show.
TEST_F(MainWindowTest, AHostWithSeveralAddressesShowsTheFirst) {
  // A second segment in this case's own network namespace.
  ASSERT_EQ(std::system("ip link add vc type veth peer name vd && ip link set vc up && "
                        "ip addr add 10.78.0.1/24 dev vc"),
            0);
  driver.Run(*dlg, [&] {
    EXPECT_EQ(ItemText(IDC_LOCAL_IP), "10.77.0.1");
    EXPECT_EQ(ItemText(IDC_PORT), "9876");
  });
}

TEST_F(MainWindowTest, ScanSendsTheProbeFromTheBoundPortAndListsRepliesAsNumberedRows) {
  // Opened before the press, because a datagram sent while nobody listens on the port is lost.
  DevicePortListener device;
  ASSERT_TRUE(device.IsOpen());
  // Four replies must give four rows: equal replies are not merged, and an empty address does not
  // cause a reply to be dropped.
  const std::vector<std::string> replies = {
      Reply("SN0001", "10.77.0.101"), Reply("SN0002", "10.77.0.102", "255.255.0.0", "10.77.0.254", "8.8.8.8"),
      Reply("SN0002", "10.77.0.102", "255.255.0.0", "10.77.0.254", "8.8.8.8"),  // the same twice
      Reply("SN0004", ""),                                                      // an empty IP field
  };
  driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    const auto probe = device.Receive();
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->bytes, "hello gateway all");
    EXPECT_EQ(probe->bytes.size(), 17u);
    EXPECT_EQ(probe->fromPort, 9876);
    EXPECT_EQ(probe->destination, "255.255.255.255");
    EXPECT_TRUE(device.ReceiveAll(200ms).empty()) << "one press, one probe";

    // Taken before the first send and again after the last row, these two texts bracket each row's
    // time. Comparing them as strings works because the fields have fixed widths and run from year
    // to second.
    const CString before = CTime::GetCurrentTime().Format("%Y-%m-%d %H:%M:%S");
    for (const std::string& reply : replies) {
      ASSERT_TRUE(SendToProgram(reply));
    }
    ASSERT_TRUE(WaitForRows(replies.size()));
    const CString after = CTime::GetCurrentTime().Format("%Y-%m-%d %H:%M:%S");

    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), replies.size());
    ASSERT_EQ(dlg->Devices().size(), replies.size());
    const QRegularExpression timeForm("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The expected record comes from the program's own parser, so this checks that list and
      // table agree with it, not that the parser is right.
      const auto record = protocol::ParseReply(replies[i]);
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(rows[i].number, std::to_string(i + 1));
      EXPECT_EQ(rows[i].ip, record->ip);
      EXPECT_EQ(rows[i].serial, record->serial);
      EXPECT_TRUE(timeForm.match(QString::fromStdString(rows[i].time)).hasMatch()) << rows[i].time;
      EXPECT_GE(rows[i].time, before.Bytes());
      EXPECT_LE(rows[i].time, after.Bytes());
      EXPECT_EQ(dlg->Devices()[i], *record) << "record " << i;
      EXPECT_EQ(dlg->GetDevice(static_cast<int>(i)), *record);
    }
    EXPECT_EQ(rows[1].serial, rows[2].serial);
    EXPECT_EQ(rows[3].ip, "");

    // A second Scan empties list and table at once; later replies count from 1 again.
    Click(Control(*dlg, IDC_SCAN));
    // Nothing waits between the press and this check, so the clear has to be done by the time
    // Click returns.
    EXPECT_TRUE(dlg->Rows().empty());
    EXPECT_TRUE(dlg->Devices().empty());
    ASSERT_TRUE(device.Receive().has_value());
    ASSERT_TRUE(SendToProgram(Reply("SN0009", "10.77.0.109")));
    ASSERT_TRUE(WaitForRows(1));
    ASSERT_EQ(dlg->Rows().size(), 1u);
    EXPECT_EQ(dlg->Rows()[0].number, "1");
    EXPECT_EQ(dlg->Rows()[0].serial, "SN0009");
  });
}

TEST_F(MainWindowTest, RepliesBeforeAnyScanAndLongAfterTheLastAreListed) {
  driver.Run(*dlg, [&] {
    ASSERT_TRUE(SendToProgram(Reply("EARLY1", "10.77.0.50")));
    ASSERT_TRUE(WaitForRows(1));
    EXPECT_EQ(dlg->Rows()[0].serial, "EARLY1");

    Click(Control(*dlg, IDC_SCAN));
    // Long enough to show that the receiver does not stop listening some time after a Scan.
    Pump(2500ms);
    ASSERT_TRUE(SendToProgram(Reply("LATE01", "10.77.0.51")));
    ASSERT_TRUE(WaitForRows(1));
    // Exactly one row proves that the press removed EARLY1 and that numbering restarted.
    ASSERT_EQ(dlg->Rows().size(), 1u);
    EXPECT_EQ(dlg->Rows()[0].serial, "LATE01");
    EXPECT_EQ(dlg->Rows()[0].number, "1");
  });
}

TEST_F(MainWindowTest, TwoPressesInARowListRepliesToBothProbesAfterTheSecond) {
  testutil::Process sim(
      {testutil::BinaryPath("sim/tovrask-sim"), "--devices", "3", "--delay-ms", "300", "--events"});
  ASSERT_TRUE(sim.Started()) << sim.Error();
  // Blocks until the simulator reports itself ready; a probe sent earlier could go unanswered.
  const auto ready = sim.ReadLine();
  ASSERT_TRUE(ready.has_value() && ready->find("\"ready\"") != std::string::npos);
  driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    Click(Control(*dlg, IDC_SCAN));
    // Three devices answer each probe 300 ms later, so the replies to both come after the
    // second clear.
    ASSERT_TRUE(WaitForRows(6));
    // Three devices times two probes make six rows; the extra time lets a seventh show up if there
    // is one.
    Pump(200ms);
    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].number, std::to_string(i + 1));
    }
    EXPECT_EQ(dlg->Devices().size(), 6u);
  });
}

TEST_F(MainWindowTest, TakenBasePortMovesToTheNextAndTheProbeLeavesIt) {
  // Has to stay in scope until the run is over, since the port is free again once the socket is
  // destroyed.
  const net::UdpSocket held = testutil::HoldPort(9876);
  ASSERT_TRUE(held.IsOpen());
  DevicePortListener device;
  driver.Run(*dlg, [&] {
    EXPECT_EQ(ItemText(IDC_PORT), "9877");
    EXPECT_EQ(net::LocalPort(dlg->Sock()), 9877);
    Click(Control(*dlg, IDC_SCAN));
    const auto probe = device.Receive();
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->fromPort, 9877);
    // The reply goes to the port the program moved to, not to the base port.
    ASSERT_TRUE(SendToProgram(Reply("SN7777", "10.77.0.77"), 9877));
    ASSERT_TRUE(WaitForRows(1));
  });
}

TEST_F(MainWindowTest, AllElevenPortsTakenLeaveNoSocketAndScanStillClearsTheList) {
  std::vector<net::UdpSocket> held;
  // Both ends are included, which makes eleven ports.
  for (int port = 9876; port <= 9886; ++port) {
    held.push_back(testutil::HoldPort(static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(held.back().IsOpen()) << port;
  }
  DevicePortListener device;
  // Queued before Run because the box opens while the window is starting, before the lambda below
  // gets its turn.
  driver.OnNextModal([&](const SeenModal& box) {
    EXPECT_EQ(box.dialog, nullptr);
    EXPECT_EQ(box.text, kSocketMessage);
    EXPECT_EQ(box.caption, AfxGetApp()->m_pszAppName);
    // The low four bits of a message box type select its buttons; icon and other flags lie above
    // them.
    EXPECT_EQ(box.type & 0x0F, MB_OK);
    CloseMessageBox();
  });
  driver.Run(*dlg, [&] {
    // The number shown is one past the last port tried, 9886.
    EXPECT_EQ(ItemText(IDC_PORT), "9887");
    EXPECT_EQ(dlg->Sock(), INVALID_SOCKET);
    EXPECT_FALSE(dlg->ReceiverRunning());
    // Added directly, as no receiver runs; without a row the clear below would prove nothing.
    dlg->AddDevice(Reply("SN0001", "10.0.0.1").c_str(), "2026-01-01 00:00:00");
    ASSERT_EQ(dlg->Rows().size(), 1u);

    Click(Control(*dlg, IDC_SCAN));
    EXPECT_TRUE(dlg->Rows().empty());
    EXPECT_TRUE(dlg->Devices().empty());
  });
  // One box in total: the Scan without a socket shows no second message.
  EXPECT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Unexpected().empty());
  EXPECT_FALSE(device.Receive(300ms).has_value()) << "nothing may be sent without a socket";
}

// When no interface lets the broadcast out, the send fails and the user is told. An IPsec
// policy that blocks every datagram to 255.255.255.255 makes each send fail for real.
TEST_F(MainWindowTest, AFailedSendShowsTheScanMessageAndReplyHandedOverMeanwhileLandsAfterTheClear) {
  driver.OnNextModal([&](const SeenModal& box) {
    EXPECT_EQ(box.text, kSendFailedMessage);
    EXPECT_EQ(box.caption, AfxGetApp()->m_pszAppName);
    // A reply arrives while the Scan handler waits for this box: it must not be added
    // before the clear that follows, or the clear would take it away.
    EXPECT_TRUE(SendToProgram(Reply("DURING", "10.77.0.60")));
    // The count shows that the receiver has handed the reply over; the pump that follows gives the
    // window every chance to add it too early.
    EXPECT_TRUE(WaitFor([&] { return dlg->PendingCount() == 1; }));
    Pump(200ms);
    EXPECT_EQ(dlg->Rows().size(), 1u);
    EXPECT_EQ(dlg->Rows()[0].serial, "BEFORE");
    CloseMessageBox();
  });
  driver.Run(*dlg, [&] {
    ASSERT_EQ(std::system("ip xfrm policy add dst 255.255.255.255/32 dir out action block"), 0);
    dlg->AddDevice(Reply("BEFORE", "10.77.0.59").c_str(), "2026-01-01 00:00:00");
    Click(Control(*dlg, IDC_SCAN));
    // Checked without waiting: BEFORE went with the clear, and DURING was added after it as the
    // new row 1.
    ASSERT_EQ(dlg->Rows().size(), 1u);
    EXPECT_EQ(dlg->Rows()[0].serial, "DURING");
    EXPECT_EQ(dlg->Rows()[0].number, "1");
    EXPECT_EQ(dlg->Devices().size(), 1u);
  });
  EXPECT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Unexpected().empty());
}

// One way to close the window and the dialog result it must produce.
struct CloseCase {
  const char* name;
  std::function<void(TestDeviceListDlg&)> act;
  INT_PTR result;
};

class MainWindowCloseTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowCloseTest, EndsTheWindowAndTheReceiver) {
  const INT_PTR result = driver.Run(*dlg, [&] {
    ASSERT_TRUE(dlg->ReceiverRunning());
    GetParam().act(*dlg);
    // The outcome is not asserted here; a window that stays open is caught by the ForcedClose
    // check below.
    WaitFor([&] { return Window(*dlg) == nullptr || !Window(*dlg)->isVisible(); });
  });
  EXPECT_FALSE(driver.ForcedClose());
  EXPECT_EQ(result, GetParam().result);
  EXPECT_FALSE(dlg->ReceiverRunning()) << "the receiver is joined when the window closes";
  EXPECT_EQ(Window(*dlg), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MainWindowCloseTest,
    ::testing::Values(CloseCase{"Escape", [](TestDeviceListDlg&) { KeyToFocus(Qt::Key_Escape); }, IDCANCEL},
                      CloseCase{"CloseBox", [](TestDeviceListDlg& d) { Window(d)->close(); }, IDCANCEL},
                      CloseCase{"EnterOnTheList",
                                [](TestDeviceListDlg& d) {
                                  KeyToFocus(Qt::Key_Tab);  // from Scan to the list
                                  // If the focus is elsewhere, Return is never sent, so a press on
                                  // Scan cannot pass for a press on the list.
                                  ASSERT_EQ(QApplication::focusWidget(), Control(d, IDC_DEVICE_LIST));
                                  KeyToFocus(Qt::Key_Return);
                                },
                                IDOK}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, EnterWithFocusOnScanScansAndKeepsTheWindowOpen) {
  DevicePortListener device;
  driver.Run(*dlg, [&] {
    ASSERT_EQ(QApplication::focusWidget(), Control(*dlg, IDC_SCAN));
    // This old row has to vanish, which shows that Enter ran the whole Scan and did not merely
    // send the probe.
    dlg->AddDevice(Reply("OLD001", "10.0.0.1").c_str(), "2026-01-01 00:00:00");
    KeyToFocus(Qt::Key_Return);
    const auto probe = device.Receive();
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->bytes, "hello gateway all");
    EXPECT_TRUE(dlg->Rows().empty());
    EXPECT_TRUE(Window(*dlg)->isVisible());
  });
  // The driver had to end the window itself, since nothing in the lambda closed it.
  EXPECT_TRUE(driver.ForcedClose()) << "Enter on Scan must not close the window";
}

}  // namespace
}  // namespace wndtest

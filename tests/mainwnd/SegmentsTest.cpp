// The main window on a computer wired to two segments: va (10.77.0.1/24, the default
// route) and vc (10.78.0.1/24). Each far end (vb, vd) sits in a network namespace of its
// own with the segment's devices behind it, so a device hears only what really left
// through its segment's interface. A Scan must find the devices of every segment, a
// command must reach them, each device must hear one probe, and a segment that cannot be
// reached must not cost the others.

#include <QLineEdit>
#include <QTest>

#include <net/if.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/IpAddressControl.h"
#include "tests/lan/FarEnd.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

using lantest::FarEnd;
using lantest::Shell;

constexpr const char* kSendFailedMessage = "扫描失败，请重试！";
constexpr const char* kProbe = "hello gateway all";

// Makes every datagram to 255.255.255.255 that would leave through `link` fail in the
// kernel with EPERM (an IPsec policy that blocks it), while the link stays up.
std::string RefuseBroadcastsOutOf(const std::string& link) {
  return "ip xfrm policy add dst 255.255.255.255/32 dev " + link + " dir out action block";
}

// How many lines of a simulator's events are of the kind and contain every part.
int CountEvents(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return std::all_of(parts.begin(), parts.end(),
                       [&](const std::string& part) { return line.find(part) != std::string::npos; });
  }));
}

const std::vector<std::string> kProbeFromFirst = {R"("kind":"probe")", R"("from":"10.77.0.1")",
                                                  R"("port":9876)"};
const std::vector<std::string> kProbeFromSecond = {R"("kind":"probe")", R"("from":"10.78.0.1")",
                                                   R"("port":9876)"};

class SegmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    ASSERT_NE(::if_nametoindex("vc"), 0u) << "needs the second segment (tests/lan/run --segments 2)";
    App();
    dlg = std::make_unique<TestDeviceListDlg>();
  }

  // Two devices behind each far end: A0001 and A0002 (10.77.0.101, .102) on the first
  // segment, B0001 and B0002 (10.78.0.101, .102) on the second.
  void StartDevicesOnBothSegments() {
    ASSERT_TRUE(first.Take("vb", "10.77.0.2/24"));
    ASSERT_TRUE(second.Take("vd", "10.78.0.2/24"));
    simFirst = lantest::StartSimulator(first, {"--devices", "2", "--serial-prefix", "A"});
    ASSERT_TRUE(simFirst.has_value()) << "tovrask-sim did not start behind vb";
    simSecond =
        lantest::StartSimulator(second, {"--devices", "2", "--serial-prefix", "B", "--first-ip",
                                         "10.78.0.101", "--gateway", "10.78.0.1", "--dns", "10.78.0.1"});
    ASSERT_TRUE(simSecond.has_value()) << "tovrask-sim did not start behind vd";
  }

  // The rows' serial numbers and addresses, sorted, once the replies have stopped coming.
  std::vector<std::string> ListedAfterScan(std::size_t expected) {
    WaitFor([&] { return dlg->Rows().size() >= expected; });
    Pump(400ms);
    std::vector<std::string> listed;
    for (const TestDeviceListDlg::Row& row : dlg->Rows()) {
      listed.push_back(row.serial + " " + row.ip);
    }
    std::sort(listed.begin(), listed.end());
    return listed;
  }

  const std::vector<std::string> kFirstSegment = {"A0001 10.77.0.101", "A0002 10.77.0.102"};
  const std::vector<std::string> kSecondSegment = {"B0001 10.78.0.101", "B0002 10.78.0.102"};
  const std::vector<std::string> kBothSegments = {"A0001 10.77.0.101", "A0002 10.77.0.102",
                                                  "B0001 10.78.0.101", "B0002 10.78.0.102"};

  ModalDriver driver;
  std::unique_ptr<TestDeviceListDlg> dlg;
  FarEnd first;
  FarEnd second;
  std::optional<testutil::Process> simFirst;
  std::optional<testutil::Process> simSecond;
};

struct RouteCase {
  const char* name;
  const char* routes;  // shell commands that set the host's routes before the window opens
};

class SegmentsRouteTest : public SegmentsTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(SegmentsRouteTest, OneScanListsTheDevicesOfBothSegmentsEachHearingOneProbeFromItsInterface) {
  StartDevicesOnBothSegments();
  if (*GetParam().routes != '\0') {
    ASSERT_TRUE(Shell(GetParam().routes));
  }
  driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    EXPECT_EQ(ListedAfterScan(4), kBothSegments);
  });
  EXPECT_TRUE(driver.Seen().empty()) << driver.Seen().front().text;
  // Each segment's devices hear the probe once, from the address of the interface it
  // left through and from the program's port, so their replies come straight back.
  const auto eventsFirst = simFirst->ReadLines();
  const auto eventsSecond = simSecond->ReadLines();
  EXPECT_EQ(CountEvents(eventsFirst, {R"("kind":"probe")"}), 1);
  EXPECT_EQ(CountEvents(eventsFirst, kProbeFromFirst), 1);
  EXPECT_EQ(CountEvents(eventsSecond, {R"("kind":"probe")"}), 1);
  EXPECT_EQ(CountEvents(eventsSecond, kProbeFromSecond), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SegmentsRouteTest,
    ::testing::Values(RouteCase{"DefaultRouteOnTheFirst", ""},
                      RouteCase{"DefaultRouteOnTheSecond", "ip route replace default dev vc"},
                      RouteCase{"NoDefaultRoute", "ip route del default"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(SegmentsTest, ASetAddressCommandReachesADeviceOnTheSegmentWithoutTheDefaultRoute) {
  StartDevicesOnBothSegments();
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    CDialog& settings = *seen.dialog;
    EXPECT_EQ(ShownText(settings, IDC_DEVICE_SERIAL), "B0002");
    // The last part of the IP address becomes 55, typed as a user types it.
    auto* ip = qobject_cast<ui::IpAddressControl*>(Control(settings, IDC_DEVICE_IP));
    ASSERT_NE(ip, nullptr);
    QLineEdit* last = ip->Field(ui::IpAddressControl::kFieldCount - 1);
    QTest::mouseClick(last, Qt::LeftButton);
    QTest::keyClick(last, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(last, "55");
    Click(Control(settings, IDOK));
  });
  driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    ASSERT_EQ(ListedAfterScan(4), kBothSegments);
    const auto rows = dlg->Rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.serial == "B0002"; });
    ASSERT_NE(row, rows.end());
    DoubleClickRow(*dlg, IDC_DEVICE_LIST, static_cast<int>(row - rows.begin()));

    // The device took the command; the next Scan shows its new address.
    const auto events = simSecond->ReadLines();
    EXPECT_EQ(CountEvents(events, {R"("kind":"command")", R"("from":"10.78.0.1")", R"("port":9876)",
                                   R"("text":"B0002:10.78.0.55:255.255.255.0:10.78.0.1:10.78.0.1")",
                                   R"("applied":true)"}),
              1)
        << (events.empty() ? "no event" : events.front());
    Click(Control(*dlg, IDC_SCAN));
    EXPECT_EQ(ListedAfterScan(4), (std::vector<std::string>{"A0001 10.77.0.101", "A0002 10.77.0.102",
                                                            "B0001 10.78.0.101", "B0002 10.78.0.55"}));
  });
  EXPECT_EQ(driver.Seen().size(), 1u) << "only the settings dialog opens";
  EXPECT_TRUE(driver.Unexpected().empty());
}

TEST_F(SegmentsTest, TwoInterfacesOnOneSubnetSendOneProbeAndListEachDeviceOnce) {
  // Both interfaces are cabled to one segment (the far ends bridged), both on its subnet.
  ASSERT_TRUE(Shell("ip addr flush dev vc && ip addr add 10.77.0.3/24 dev vc"));
  ASSERT_TRUE(first.Take("vb", ""));
  ASSERT_TRUE(first.Take("vd", ""));
  ASSERT_TRUE(first.Bridge({"vb", "vd"}, "10.77.0.2/24"));
  lantest::WireCapture wire(first, "br0");
  ASSERT_TRUE(wire.IsOpen());
  simFirst = lantest::StartSimulator(first, {"--devices", "2", "--serial-prefix", "A"});
  ASSERT_TRUE(simFirst.has_value());
  driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    EXPECT_EQ(ListedAfterScan(2), kFirstSegment);
  });
  EXPECT_EQ(wire.ReceiveAll(protocol::kDevicePort).size(), 1u);
  EXPECT_EQ(CountEvents(simFirst->ReadLines(), {R"("kind":"probe")"}), 1);
  EXPECT_TRUE(driver.Seen().empty());
}

struct OneInterfaceCase {
  const char* name;
  const char* setup;  // shell commands that leave va the only interface to send out of
};

class OneInterfaceTest : public SegmentsTest, public ::testing::WithParamInterface<OneInterfaceCase> {};

TEST_P(OneInterfaceTest, SendsExactlyOneProbeByteForByteAsEver) {
  ASSERT_TRUE(Shell(GetParam().setup));
  ASSERT_TRUE(first.Take("vb", "10.77.0.2/24"));
  lantest::WireCapture wireFirst(first, "vb");
  ASSERT_TRUE(wireFirst.IsOpen());
  std::optional<lantest::WireCapture> wireSecond;
  if (::if_nametoindex("vd") != 0) {
    ASSERT_TRUE(second.Take("vd", ""));
    wireSecond.emplace(second, "vd");
    ASSERT_TRUE(wireSecond->IsOpen());
  }
  driver.Run(*dlg, [&] { Click(Control(*dlg, IDC_SCAN)); });
  EXPECT_TRUE(driver.Seen().empty()) << driver.Seen().front().text;

  const std::vector<lantest::WireDatagram> seen = wireFirst.ReceiveAll(protocol::kDevicePort);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].payload, kProbe);
  EXPECT_EQ(seen[0].payload.size(), 17u);
  EXPECT_EQ(seen[0].source, "10.77.0.1");
  EXPECT_EQ(seen[0].sourcePort, 9876);
  EXPECT_EQ(seen[0].destination, "255.255.255.255");
  if (wireSecond) {
    EXPECT_TRUE(wireSecond->ReceiveAll(protocol::kDevicePort, 100ms).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, OneInterfaceTest,
    ::testing::Values(OneInterfaceCase{"OnlyOneSegment", "ip link del vc"},
                      OneInterfaceCase{"SecondSegmentSwitchedOff", "ip link set vc down"},
                      OneInterfaceCase{"SecondWithoutIPv4Address", "ip addr flush dev vc"},
                      // A VPN tunnel is a link to one peer, not a segment with devices.
                      OneInterfaceCase{
                          "BesideATunnel",
                          "ip link del vc && ip tuntap add dev tun0 mode tun && "
                          "ip addr add 10.79.0.1 peer 10.79.0.2 dev tun0 && ip link set tun0 up"},
                      // Once the probe needed a route; it leaves its interface without one.
                      OneInterfaceCase{"NoDefaultRoute", "ip link del vc && ip route del default"}),
    [](const ::testing::TestParamInfo<OneInterfaceCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::vector<std::string> refusing;  // links whose broadcasts the kernel refuses
  std::vector<std::string> listed;
  bool failureShown;
};

class RefusingInterfaceTest : public SegmentsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusingInterfaceTest, OnlyWhenNoInterfaceCouldSendIsTheUserTold) {
  const RefusalCase& c = GetParam();
  StartDevicesOnBothSegments();
  for (const std::string& link : c.refusing) {
    ASSERT_TRUE(Shell(RefuseBroadcastsOutOf(link)));
  }
  const int boxes = c.failureShown ? 2 : 0;  // one for the probe, one for the command
  for (int i = 0; i < boxes; ++i) {
    driver.OnNextModal([&](const SeenModal& box) {
      EXPECT_EQ(box.dialog, nullptr);
      EXPECT_EQ(box.text, kSendFailedMessage);
      CloseMessageBox();
    });
  }
  driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    EXPECT_EQ(ListedAfterScan(c.listed.size()), c.listed);
    dlg->SendSetCommand("B0001:10.78.0.66:255.255.255.0:10.78.0.1:10.78.0.1");
  });
  EXPECT_EQ(driver.Seen().size(), static_cast<std::size_t>(boxes));
  EXPECT_TRUE(driver.Unexpected().empty());
  const bool secondReached = std::find(c.refusing.begin(), c.refusing.end(), "vc") == c.refusing.end();
  EXPECT_EQ(CountEvents(simSecond->ReadLines(), {R"("kind":"command")", R"("applied":true)"}),
            secondReached ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusingInterfaceTest,
    ::testing::Values(
        RefusalCase{"TheDefaultRoutesInterface", {"va"}, {"B0001 10.78.0.101", "B0002 10.78.0.102"}, false},
        RefusalCase{"TheOtherInterface", {"vc"}, {"A0001 10.77.0.101", "A0002 10.77.0.102"}, false},
        RefusalCase{"Both", {"va", "vc"}, {}, true}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(SegmentsTest, InterfacesAreTakenAtEachScan) {
  ASSERT_TRUE(Shell("ip addr flush dev vc"));
  StartDevicesOnBothSegments();
  driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    EXPECT_EQ(ListedAfterScan(2), kFirstSegment);

    // The second segment's cable is plugged in while the program runs.
    ASSERT_TRUE(Shell("ip addr add 10.78.0.1/24 dev vc"));
    Click(Control(*dlg, IDC_SCAN));
    EXPECT_EQ(ListedAfterScan(4), kBothSegments);

    // And switched off again: the first segment is still scanned, without a word.
    ASSERT_TRUE(Shell("ip link set vc down"));
    Click(Control(*dlg, IDC_SCAN));
    EXPECT_EQ(ListedAfterScan(2), kFirstSegment);
  });
  EXPECT_TRUE(driver.Seen().empty());
}

}  // namespace
}  // namespace wndtest

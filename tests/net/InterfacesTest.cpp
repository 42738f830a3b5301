// Which interfaces a broadcast goes out of, how they fall into segments by subnet, and a
// broadcast out of every segment with its report: the choice from made-up interface lists,
// the sends over real links whose far end sits in a namespace of its own.

#include <gtest/gtest.h>

#include <net/if.h>

#include <cerrno>
#include <string>
#include <vector>

#include "net/Interfaces.h"
#include "tests/common/TestSupport.h"
#include "tests/lan/FarEnd.h"

namespace {

using net::InterfaceAddress;

in_addr Address(const char* text) {
  in_addr a{};
  a.s_addr = ::inet_addr(text);
  return a;
}

// An up Ethernet-like interface with one address.
InterfaceAddress Ethernet(const char* name, unsigned index, const char* address, const char* mask) {
  InterfaceAddress a;
  a.name = name;
  a.index = index;
  a.address = Address(address);
  a.netmask = Address(mask);
  a.canBroadcast = true;
  a.up = true;
  a.running = true;
  return a;
}

std::vector<std::string> Names(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<std::string> names;
  for (const InterfaceAddress& a : interfaces) {
    // inet_ntoa returns a static buffer that its next call overwrites. Building the string at once
    // copies the text out before the next entry is formatted.
    names.push_back(a.name + " " + ::inet_ntoa(a.address));
  }
  return names;
}

// Starts from entries that would all qualify and spoils them one by one, so each exclusion can be
// traced to the flags changed on that entry.
TEST(BroadcastCapable, TakesUpBroadcastLinksOnceEachWithTheirFirstAddress) {
  InterfaceAddress loopback = Ethernet("lo", 1, "127.0.0.1", "255.0.0.0");
  loopback.loopback = true;
  loopback.canBroadcast = false;
  InterfaceAddress down = Ethernet("eth1", 3, "10.1.0.5", "255.255.255.0");
  down.up = false;
  InterfaceAddress tunnel = Ethernet("tun0", 4, "10.8.0.2", "255.255.255.255");
  tunnel.pointToPoint = true;
  tunnel.canBroadcast = false;
  // Keeps canBroadcast set, unlike tun0, so only the point-to-point flag can be the reason it is
  // left out.
  InterfaceAddress pointToPointBroadcast = Ethernet("ppp0", 5, "10.9.0.2", "255.255.255.0");
  pointToPointBroadcast.pointToPoint = true;
  InterfaceAddress noBroadcast = Ethernet("wg0", 6, "10.10.0.2", "255.255.255.0");
  noBroadcast.canBroadcast = false;
  // Interface indexes start at 1, and if_nametoindex returns 0 when it finds no such interface.
  // Every other field here would qualify, so index 0 alone must exclude the entry.
  InterfaceAddress noIndex = Ethernet("gone", 0, "10.11.0.2", "255.255.255.0");
  InterfaceAddress noCarrier = Ethernet("eth2", 7, "10.12.0.2", "255.255.255.0");
  noCarrier.running = false;  // up without a cable: still tried, the send says the rest

  const std::vector<InterfaceAddress> all = {
      loopback,
      Ethernet("eth0", 2, "10.0.0.5", "255.255.255.0"),
      Ethernet("eth0", 2, "10.0.1.5", "255.255.255.0"),  // a second address of eth0
      down,
      tunnel,
      pointToPointBroadcast,
      noBroadcast,
      noIndex,
      noCarrier,
      Ethernet("wlan0", 8, "192.168.1.20", "255.255.255.0"),
  };
  EXPECT_EQ(Names(net::BroadcastCapable(all)),
            (std::vector<std::string>{"eth0 10.0.0.5", "eth2 10.12.0.2", "wlan0 192.168.1.20"}));
  EXPECT_TRUE(net::BroadcastCapable({}).empty());
}

// One row of the grouping table. The outer vector of groups holds one element per expected
// segment, the inner one the strings Names makes of its members; order counts at both levels.
struct GroupCase {
  const char* name;
  std::vector<InterfaceAddress> interfaces;
  std::vector<std::vector<std::string>> groups;
};

class GroupBySubnetTable : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupBySubnetTable, PutsInterfacesOfOneSubnetTogetherInListOrder) {
  std::vector<std::vector<std::string>> groups;
  for (const auto& group : net::GroupBySubnet(GetParam().interfaces)) {
    groups.push_back(Names(group));
  }
  EXPECT_EQ(groups, GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupBySubnetTable,
    ::testing::Values(GroupCase{"None", {}, {}},
                      GroupCase{
                          "One", {Ethernet("eth0", 2, "10.0.0.5", "255.255.255.0")}, {{"eth0 10.0.0.5"}}},
                      GroupCase{"TwoSubnets",
                                {Ethernet("eth0", 2, "10.0.0.5", "255.255.255.0"),
                                 Ethernet("wlan0", 3, "192.168.1.20", "255.255.255.0")},
                                {{"eth0 10.0.0.5"}, {"wlan0 192.168.1.20"}}},
                      GroupCase{"SameSubnet",
                                {Ethernet("eth0", 2, "192.168.1.5", "255.255.255.0"),
                                 Ethernet("wlan0", 3, "192.168.1.20", "255.255.255.0")},
                                {{"eth0 192.168.1.5", "wlan0 192.168.1.20"}}},
                      GroupCase{"OneInsideTheOther",
                                {Ethernet("eth0", 2, "10.1.2.3", "255.255.0.0"),
                                 Ethernet("eth1", 3, "10.1.9.9", "255.255.255.0")},
                                {{"eth0 10.1.2.3", "eth1 10.1.9.9"}}},
                      GroupCase{"NeighbouringSubnets",
                                {Ethernet("eth0", 2, "10.1.0.1", "255.255.255.0"),
                                 Ethernet("eth1", 3, "10.1.1.1", "255.255.255.0")},
                                {{"eth0 10.1.0.1"}, {"eth1 10.1.1.1"}}},
                      GroupCase{"ThreeOfWhichTwoShare",
                                {Ethernet("eth0", 2, "10.0.0.5", "255.255.255.0"),
                                 Ethernet("wlan0", 3, "192.168.1.20", "255.255.255.0"),
                                 Ethernet("usb0", 4, "10.0.0.77", "255.255.255.0")},
                                {{"eth0 10.0.0.5", "usb0 10.0.0.77"}, {"wlan0 192.168.1.20"}}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(ListInterfaceAddresses, ReportsTheLanInterfacesWithTheirFlags) {
  TOVRASK_REQUIRE_LAN();
  // The tunnel gets an address but is never set up, which gives the list an interface that must be
  // reported with its up flag false.
  ASSERT_TRUE(
      lantest::Shell("ip tuntap add dev tun0 mode tun && ip addr add 10.79.0.1 peer 10.79.0.2 dev tun0"));
  // The checks in the loop run only for interfaces that are listed. These flags make a missing
  // interface fail the test instead of passing it unchecked.
  bool sawLoopback = false;
  bool sawVa = false;
  bool sawTunnel = false;
  for (const InterfaceAddress& a : winsock::ListInterfaceAddresses()) {
    EXPECT_EQ(a.index, ::if_nametoindex(a.name.c_str())) << a.name;
    if (a.name == "lo") {
      sawLoopback = true;
      EXPECT_TRUE(a.loopback && a.up);
      EXPECT_STREQ(::inet_ntoa(a.address), "127.0.0.1");
    } else if (a.name == "va") {
      sawVa = true;
      EXPECT_STREQ(::inet_ntoa(a.address), "10.77.0.1");
      EXPECT_STREQ(::inet_ntoa(a.netmask), "255.255.255.0");
      EXPECT_TRUE(a.up && a.running && a.canBroadcast);
      EXPECT_FALSE(a.loopback || a.pointToPoint);
    } else if (a.name == "tun0") {
      sawTunnel = true;
      EXPECT_TRUE(a.pointToPoint);
      EXPECT_FALSE(a.up);
    }
  }
  EXPECT_TRUE(sawLoopback && sawVa && sawTunnel);
  // vb carries no IPv4 address, so of the LAN only va can take a broadcast.
  EXPECT_EQ(Names(net::BroadcastInterfaces()), std::vector<std::string>{"va 10.77.0.1"});
}

// A second link vx on the first segment's subnet, its far end vy with the first one's vb
// in one bridged namespace: one segment reached through two interfaces.
class BroadcastOutOfEachTest : public ::testing::Test {
 protected:
  // The vx and vy pair must exist before vy can be taken into the far end, and both far ends must
  // be there before they are bridged. A failed assertion here keeps the test body from running.
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    ASSERT_TRUE(
        lantest::Shell("ip link add vx type veth peer name vy && ip link set vx up && "
                       "ip addr add 10.77.0.9/24 dev vx"));
    ASSERT_TRUE(segment.Take("vb", ""));
    ASSERT_TRUE(segment.Take("vy", ""));
    ASSERT_TRUE(segment.Bridge({"vb", "vy"}, "10.77.0.2/24"));
    // If 9876 were taken, this would open a later port and still be Ok; the test that compares the
    // source port needs 9876 itself.
    tool = net::OpenFirstFreePort(9876);
    ASSERT_TRUE(tool.Ok());
  }

  lantest::FarEnd segment;
  net::OpenResult tool;
};

TEST_F(BroadcastOutOfEachTest, OneSegmentHearsOneDatagramFromTheFirstInterface) {
  // Opened before the broadcast so that the datagram cannot pass unseen. The bridge joins both far
  // ends, so a second copy sent through vx would show up here too.
  lantest::WireCapture wire(segment, "br0");
  ASSERT_TRUE(wire.IsOpen());
  const net::BroadcastReport report = net::BroadcastOutOfEveryInterface(
      tool.socket.Handle(), protocol::kProbe.data(), protocol::kProbe.size());
  ASSERT_EQ(report.attempts.size(), 1u);
  EXPECT_EQ(report.attempts[0].interfaceName, "va");
  EXPECT_TRUE(report.attempts[0].sent);
  EXPECT_TRUE(report.AnySent());
  const auto seen = wire.ReceiveAll(protocol::kDevicePort);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].source, "10.77.0.1");
  EXPECT_EQ(seen[0].sourcePort, 9876);
  // The limited broadcast address is used, not the subnet's own 10.77.0.255.
  EXPECT_EQ(seen[0].destination, "255.255.255.255");
  EXPECT_EQ(seen[0].payload, "hello gateway all");
}

TEST_F(BroadcastOutOfEachTest, AnInterfaceThatRefusesLeavesItToTheNextOneOnItsSubnet) {
  // The policy names va as its device, so it blocks output through va with EPERM and leaves vx
  // able to send.
  ASSERT_TRUE(lantest::Shell("ip xfrm policy add dst 255.255.255.255/32 dev va dir out action block"));
  lantest::WireCapture wire(segment, "br0");
  ASSERT_TRUE(wire.IsOpen());
  const net::BroadcastReport report = net::BroadcastOutOfEveryInterface(
      tool.socket.Handle(), protocol::kProbe.data(), protocol::kProbe.size());
  // The refused attempt stays in the report, followed by the one that took over, in the order they
  // were tried.
  ASSERT_EQ(report.attempts.size(), 2u);
  EXPECT_EQ(report.attempts[0].interfaceName, "va");
  EXPECT_FALSE(report.attempts[0].sent);
  EXPECT_EQ(report.attempts[0].error, EPERM);
  EXPECT_EQ(report.attempts[1].interfaceName, "vx");
  EXPECT_TRUE(report.attempts[1].sent);
  EXPECT_TRUE(report.AnySent());
  const auto seen = wire.ReceiveAll(protocol::kDevicePort);
  ASSERT_EQ(seen.size(), 1u);
  // The source is the address of vx, which shows on the wire that the datagram left through it and
  // not through va.
  EXPECT_EQ(seen[0].source, "10.77.0.9");
  EXPECT_EQ(seen[0].payload, "hello gateway all");
}

// An unplugged cable: va keeps its address but has no carrier, and a send through it
// succeeds all the same, so the subnet's interface with a carrier must go first.
TEST_F(BroadcastOutOfEachTest, AnInterfaceWithoutCarrierLeavesItToOneWithCarrierOnItsSubnet) {
  // The two ends of a veth pair share their link state: with vb down, va loses its carrier while
  // staying up with its address.
  ASSERT_TRUE(segment.Run({"ip", "link", "set", "vb", "down"}));
  lantest::WireCapture wire(segment, "br0");
  ASSERT_TRUE(wire.IsOpen());
  const net::BroadcastReport report = net::BroadcastOutOfEveryInterface(
      tool.socket.Handle(), protocol::kProbe.data(), protocol::kProbe.size());
  ASSERT_FALSE(report.attempts.empty());
  EXPECT_EQ(report.attempts[0].interfaceName, "vx");
  EXPECT_TRUE(report.attempts[0].sent);
  // The report alone could not show a lost datagram, since a send through va would also count as
  // sent. The capture proves that one reached the segment.
  const auto seen = wire.ReceiveAll(protocol::kDevicePort);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].source, "10.77.0.9");
  EXPECT_EQ(seen[0].payload, "hello gateway all");
}

TEST_F(BroadcastOutOfEachTest, NothingSentWhenEveryInterfaceRefuses) {
  // Without a device the policy matches output through va and vx alike.
  ASSERT_TRUE(lantest::Shell("ip xfrm policy add dst 255.255.255.255/32 dir out action block"));
  const net::BroadcastReport report = net::BroadcastOutOfEveryInterface(
      tool.socket.Handle(), protocol::kProbe.data(), protocol::kProbe.size());
  // Both interfaces of the subnet are tried and recorded. The exact count also keeps the loop
  // below from passing on an empty report, and shows that no extra attempt follows the refusals.
  ASSERT_EQ(report.attempts.size(), 2u);
  for (const net::SendAttempt& a : report.attempts) {
    EXPECT_FALSE(a.sent) << a.interfaceName;
    EXPECT_EQ(a.error, EPERM) << a.interfaceName;
  }
  EXPECT_FALSE(report.AnySent());
}

// Passes an empty interface list directly, so the outcome does not depend on which interfaces the
// system has.
TEST(BroadcastOutOfEach, WithoutAnInterfaceSendsOnceAsTheRoutingTableSays) {
  TOVRASK_REQUIRE_LAN();
  // Bound before the send, so the datagram has a receiver waiting on the device port.
  testutil::Peer device(protocol::kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  net::OpenResult tool = net::OpenFirstFreePort(9876);
  ASSERT_TRUE(tool.Ok());
  const net::BroadcastReport report =
      net::BroadcastOutOfEach(tool.socket.Handle(), protocol::kProbe.data(), protocol::kProbe.size(), {});
  ASSERT_EQ(report.attempts.size(), 1u);
  EXPECT_EQ(report.attempts[0].interfaceName, "");
  EXPECT_TRUE(report.attempts[0].sent);
  const auto got = device.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "hello gateway all");

  // And with no route for it the one send fails.
  ASSERT_TRUE(lantest::Shell("ip route del default"));
  const net::BroadcastReport unrouted =
      net::BroadcastOutOfEach(tool.socket.Handle(), protocol::kProbe.data(), protocol::kProbe.size(), {});
  ASSERT_EQ(unrouted.attempts.size(), 1u);
  EXPECT_FALSE(unrouted.attempts[0].sent);
  // The default route was what matched 255.255.255.255. Without it the system refuses the send
  // with ENETUNREACH, and the report carries that error in its one attempt.
  EXPECT_EQ(unrouted.attempts[0].error, ENETUNREACH);
  EXPECT_FALSE(unrouted.AnySent());
}

}  // namespace

// What a Windows program sees under tests/wine/run: the isolated LAN's adapters and no
// other, a route for every outside address that ends on the LAN's own veth, and Winsock
// broadcasts that reach a listener inside.

#include <gtest/gtest.h>

#include <iphlpapi.h>

#include <string>

#include "platform/winsock/win32/Adapters.h"
#include "tests/common/TestSupport.h"

namespace {

bool InsideLan(in_addr a) {
  const std::uint32_t host = ntohl(a.s_addr);
  return (host >> 24) == 127 || (host >> 16) == ((10u << 8) | 77u) || (host >> 16) == ((10u << 8) | 78u);
}

TEST(WineLan, AdaptersAreTheNamespacesOnly) {
  TOVRASK_REQUIRE_LAN();
  const auto adapters = winsock::win32::ListAdapterAddresses();
  ASSERT_FALSE(adapters.empty());
  bool sawLan = false;
  for (const auto& a : adapters) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.address, text, sizeof text);
    EXPECT_TRUE(InsideLan(a.address)) << a.name << " has " << text;
    sawLan = sawLan || std::string(text) == "10.77.0.1";
  }
  EXPECT_TRUE(sawLan);
}

TEST(WineLan, OutsideAddressesRouteToTheLansVeth) {
  TOVRASK_REQUIRE_LAN();
  // Asks the routing table only; nothing is sent.
  for (const char* outside : {"8.8.8.8", "192.168.1.1", "172.16.0.1", "10.1.2.3"}) {
    MIB_IPFORWARDROW route{};
    ASSERT_EQ(::GetBestRoute(::inet_addr(outside), 0, &route), static_cast<DWORD>(NO_ERROR)) << outside;
    in_addr hop{};
    hop.s_addr = route.dwForwardNextHop;
    EXPECT_TRUE(hop.s_addr == 0 || InsideLan(hop)) << outside;
    bool onLan = false;
    for (const auto& a : winsock::win32::ListAdapterAddresses()) {
      onLan = onLan || (a.index == route.dwForwardIfIndex && a.address.s_addr == ::inet_addr("10.77.0.1"));
    }
    EXPECT_TRUE(onLan) << outside << " leaves by interface " << route.dwForwardIfIndex;
  }
}

TEST(WineLan, BroadcastReachesListenerInside) {
  TOVRASK_REQUIRE_LAN();
  testutil::Peer listener(8181);
  ASSERT_TRUE(listener.IsOpen());
  testutil::Peer sender;
  ASSERT_TRUE(sender.IsOpen());
  ASSERT_TRUE(net::SendToBroadcast(sender.Handle(), "hello gateway all", 17, 8181));
  const auto got = listener.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "hello gateway all");
  EXPECT_EQ(ntohs(got->from.sin_port), sender.Port());
  EXPECT_TRUE(InsideLan(got->from.sin_addr));
}

}  // namespace

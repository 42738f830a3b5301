/*
 * Checks the network the LAN tests run in: which interfaces exist, that a broadcast reaches a
 * listener on the device port, and which address is listed first.
 */
#include <gtest/gtest.h>

#include <ifaddrs.h>

#include <set>
#include <string>

#include "tests/common/TestSupport.h"

namespace {

TEST(IsolatedLan, OnlyOwnInterfacesExist) {
  TOVRASK_REQUIRE_LAN();
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  std::set<std::string> names;
  for (const ifaddrs* e = list; e != nullptr; e = e->ifa_next) {
    // An interface has an entry per address, which the set merges into one name.
    names.insert(e->ifa_name);
  }
  ::freeifaddrs(list);
  names.erase("vc");  // the optional second segment
  names.erase("vd");
  EXPECT_EQ(names, (std::set<std::string>{"lo", "va", "vb"}));
}

TEST(IsolatedLan, BroadcastToDevicePortReachesListenerInside) {
  TOVRASK_REQUIRE_LAN();
  testutil::Peer listener(8181);
  ASSERT_TRUE(listener.IsOpen());
  testutil::Peer sender;
  ASSERT_TRUE(sender.IsOpen());
  // 17 is the length of the text without its terminator.
  ASSERT_TRUE(net::SendToBroadcast(sender.Handle(), "hello gateway all", 17, 8181));
  const auto got = listener.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "hello gateway all");
  // The source port shows that the datagram came from this sender.
  EXPECT_EQ(ntohs(got->from.sin_port), sender.Port());
}

TEST(IsolatedLan, OwnAddressIsTheVethAddress) {
  TOVRASK_REQUIRE_LAN();
  const auto addresses = winsock::InterfaceAddresses();
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.front(), "10.77.0.1");
}

}  // namespace

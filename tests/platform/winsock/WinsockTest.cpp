/*
 * Checks version start-up, socket closing and host lookup of the Winsock layer, with the machine's
 * own name and other names tested apart.
 */
#include <gtest/gtest.h>

#include "platform/winsock/Winsock.h"
#include "tests/common/TestSupport.h"

namespace {

TEST(Winsock, StartupSucceedsAndReportsVersion) {
  WSADATA data;
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(MAKEWORD(1, 2), 0x0201);
}

TEST(Winsock, CloseSocketReportsErrorForBadHandle) {
  EXPECT_EQ(closesocket(-1), SOCKET_ERROR);
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(closesocket(s), 0);
}

TEST(Winsock, OwnHostNameResolvesToInterfaceAddressInLan) {
  TOVRASK_REQUIRE_LAN();
  char name[500] = {};
  ASSERT_EQ(::gethostname(name, sizeof name), 0);
  const winsock::HostEntry* host = winsock::gethostbyname(name);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->h_addr_list[0], nullptr);
  // The list holds raw address bytes, so the entry is viewed as an in_addr before printing.
  EXPECT_STREQ(::inet_ntoa(*reinterpret_cast<in_addr*>(host->h_addr_list[0])), "10.77.0.1");
}

TEST(Winsock, OtherNamesGoToTheResolver) {
  const winsock::HostEntry* host = winsock::gethostbyname("localhost");
  ASSERT_NE(host, nullptr);
  EXPECT_STREQ(::inet_ntoa(*reinterpret_cast<in_addr*>(host->h_addr_list[0])), "127.0.0.1");
  EXPECT_EQ(winsock::gethostbyname(nullptr), nullptr);
}

}  // namespace

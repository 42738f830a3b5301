/*
 * Checks that core::InetAddr turns address text into a number, and that core::InetAddrThenNtoa
 * turns it on into dotted text. The first is compared with the platform's own inet_addr over a
 * table of well-formed, odd and broken texts, so that table holds no expected values. The second
 * has its expected texts written out.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif

#include <string>

#include "core/AddressText.h"

namespace {

// The settings dialog shows addresses the way the C library's inet_addr reads them, so
// the reading is checked against the C library itself, case by case.
const char* const kTexts[] = {
    "10.77.0.7",
    "0.0.0.0",
    "255.255.255.255",
    "010.0.0.7",
    "0x0A.0.0.7",
    "0XAB.0.0.1",
    "10.077.0.1",
    "1.2.3.09",
    "08",
    "0",
    "00",
    "0x",
    "0x0",
    "0xg",
    "1",
    "1.2",
    "1.2.3",
    "1.65535",
    "1.16777215",
    "1.16777216",
    "1.2.65535",
    "1.2.65536",
    "4294967295",
    "4294967296",
    "99999999999999999999",
    "0xffffffff",
    "0x100000000",
    "037777777777",
    "040000000000",
    "0x0000000000000000000001",
    "000000000000000000000000001",
    "1.2.3.256",
    "256.1.2.3",
    "1..2",
    ".1",
    "1.2.3.4.",
    "1.2.3.4.5",
    "1.2.3.0x",
    "",
    " 1.2.3.4",
    "1.2.3.4 ",
    "1.2.3.4\t",
    "1.2.3.4\n",
    "1.2.3.4 xyz",
    "1.2.3.4x",
    "1.2.3.4\xa0",
    "+1.2.3.4",
    "1.2.3.-4",
    "not an address",
    "0 1",
    "1 ",
    "1.2.3.4\r\n",
};

// inet_addr answers in network byte order and core::InetAddr in host order, hence the ntohl. A
// refused text gives all ones, which reads the same in either order, so refusals are compared too,
// but they look the same as 255.255.255.255.
TEST(InetAddr, ReadsEveryTextAsTheCLibraryDoes) {
  for (const char* text : kTexts) {
    EXPECT_EQ(core::InetAddr(text), ntohl(::inet_addr(text))) << "'" << text << "'";
  }
}

TEST(InetAddr, TextEndsAtItsFirstNul) {
  // The explicit length 16 (8 + 1 + 7) keeps the NUL and the tail in the string; without it the
  // literal would end at the NUL and test nothing.
  EXPECT_EQ(core::InetAddr(std::string("10.0.0.7\0garbage", 16)), 0x0A000007u);
}

struct ShownCase {
  const char* name;
  const char* text;
  const char* shown;
};

class InetAddrThenNtoa : public ::testing::TestWithParam<ShownCase> {};

TEST_P(InetAddrThenNtoa, NormalisesOrShowsAllOnes) {
  EXPECT_EQ(core::InetAddrThenNtoa(GetParam().text), GetParam().shown);
}

// The last part fills all the bytes left: 10.7 is 10 * 16777216 + 7, the same value as 167772167.
INSTANTIATE_TEST_SUITE_P(Texts, InetAddrThenNtoa,
                         ::testing::Values(ShownCase{"Plain", "10.0.0.7", "10.0.0.7"},
                                           ShownCase{"OctalPart", "010.0.0.7", "8.0.0.7"},
                                           ShownCase{"HexPart", "0x0a.0.0.7", "10.0.0.7"},
                                           ShownCase{"TwoParts", "10.7", "10.0.0.7"},
                                           ShownCase{"OneNumber", "167772167", "10.0.0.7"},
                                           ShownCase{"NoAddress", "gateway", "255.255.255.255"},
                                           ShownCase{"Empty", "", "255.255.255.255"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

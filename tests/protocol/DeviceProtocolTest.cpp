#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/DeviceProtocol.h"

namespace {

using protocol::DeviceRecord;
using protocol::FormatSetCommand;
using protocol::ParseReply;

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

struct ParseCase {
  const char* name;
  std::string text;
  bool accepted;
  const char* serial = "";
  const char* ip = "";
  const char* mask = "";
  const char* gateway = "";
  const char* dns = "";
};

// Padding that takes a text past the 61 characters the receiver asks for.
const std::string kTail = "AA-BB-CC-DD-EE-FF:TVK-100:firmware-2.4.1";

class ParseReplyTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseReplyTable, YieldsTheFieldsOrRejects) {
  const ParseCase& c = GetParam();
  const auto record = ParseReply(c.text);
  ASSERT_EQ(record.has_value(), c.accepted) << c.text;
  if (!c.accepted) {
    return;
  }
  EXPECT_STREQ(record->serial, c.serial);
  EXPECT_STREQ(record->ip, c.ip);
  EXPECT_STREQ(record->mask, c.mask);
  EXPECT_STREQ(record->gateway, c.gateway);
  EXPECT_STREQ(record->dns, c.dns);
  // The C-string entry point reads the same text the same way.
  EXPECT_EQ(ParseReply(c.text.c_str()), record);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ParseReplyTable,
    ::testing::Values(
        // serial : ip : mask : gateway : dns : further text (ignored)
        ParseCase{"Plain", "SN0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8:" + kTail, true, "SN0001",
                  "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
        ParseCase{"EmptyMask", "SN0001:10.0.0.7::10.0.0.1:8.8.8.8:" + kTail, true, "SN0001", "10.0.0.7", "",
                  "10.0.0.1", "8.8.8.8"},
        ParseCase{"EmptySerialAtStart", ":10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8:" + kTail, true, "",
                  "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
        ParseCase{"EmptyIp", "SN0001::255.255.255.0:10.0.0.1:8.8.8.8:" + kTail, true, "SN0001", "",
                  "255.255.255.0", "10.0.0.1", "8.8.8.8"},
        ParseCase{"AllEmpty", ":::::" + kTail, true, "", "", "", "", ""},
        ParseCase{"TextKeptAsSent", "ab c:not-an-ip:x:y:z:" + kTail, true, "ab c", "not-an-ip", "x", "y",
                  "z"},
        ParseCase{"FifthColonAtEndOfText", "SN0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8:", true, "SN0001",
                  "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
        ParseCase{"FieldsOf19Characters",
                  Repeat('s', 19) + ":" + Repeat('i', 19) + ":" + Repeat('m', 19) + ":" + Repeat('g', 19) +
                      ":" + Repeat('d', 19) + ":",
                  true, "sssssssssssssssssss", "iiiiiiiiiiiiiiiiiii", "mmmmmmmmmmmmmmmmmmm",
                  "ggggggggggggggggggg", "ddddddddddddddddddd"},
        ParseCase{"SerialOf20CharactersRejected",
                  Repeat('s', 20) + ":1.1.1.1:2.2.2.2:3.3.3.3:4.4.4.4:" + kTail, false},
        ParseCase{"DnsOf20CharactersRejected", "SN:1.1.1.1:2.2.2.2:3.3.3.3:" + Repeat('d', 20) + ":" + kTail,
                  false},
        ParseCase{"FourSeparatorsOnlyRejected",
                  "SN0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8" + Repeat('x', 20), false},
        ParseCase{"NoSeparatorRejected", Repeat('x', 80), false},
        ParseCase{"NulEndsTheText",
                  std::string("SN0001:10.0.0.7:255.255.255.0\0:10.0.0.1:8.8.8.8:", 49) + kTail, false},
        ParseCase{"BytesAfterNulIgnored",
                  std::string("SN0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8:\0SN9999:1.1.1.1:", 63), true,
                  "SN0001", "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
        ParseCase{"LongTextCutWithFieldsInside",
                  "SN0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8:" + Repeat('x', 200), true, "SN0001",
                  "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
        ParseCase{"GbkSerialBytesKept",
                  "\xC9\xE8\xB1\xB8\x30\x31:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8:" + kTail, true,
                  "\xC9\xE8\xB1\xB8\x30\x31", "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ParseReply, LongestFieldsInALongTextStayListable) {
  // Five fields of 19 characters end at index 99, well inside the 127 parsed, however
  // long the datagram's text is.
  const std::string fields = Repeat('a', 19) + ":" + Repeat('b', 19) + ":" + Repeat('c', 19) + ":" +
                             Repeat('d', 19) + ":" + Repeat('e', 19) + ":";
  const auto record = ParseReply(fields + Repeat('x', 150));
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->dns, Repeat('e', 19).c_str());
}

TEST(ParseReply, NullAndEmptyTextAreNoReply) {
  EXPECT_FALSE(ParseReply(static_cast<const char*>(nullptr)).has_value());
  EXPECT_FALSE(ParseReply(std::string_view()).has_value());
}

TEST(ParseReply, UnterminatedBufferIsNotReadPastThe127Parsed) {
  // A 127-byte buffer without NUL: the C-string entry point must stop at 127 (ASan
  // would report a read past the array).
  char raw[127];
  std::memset(raw, 'x', sizeof raw);
  std::memcpy(raw, "SN:1:2:3:4:", 11);
  const auto record = ParseReply(static_cast<const char*>(raw));
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->serial, "SN");
  EXPECT_STREQ(record->dns, "4");
}

struct FormatCase {
  const char* name;
  const char* serial;
  const char* ip;
  const char* mask;
  const char* gateway;
  const char* dns;
  std::string expected;
};

class FormatSetCommandTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatSetCommandTable, JoinsFiveFieldsWithFourColons) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatSetCommand(c.serial, c.ip, c.mask, c.gateway, c.dns), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FormatSetCommandTable,
    ::testing::Values(
        FormatCase{"Plain", "SN0001", "10.0.0.9", "255.255.255.0", "10.0.0.1", "8.8.8.8",
                   "SN0001:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8"},
        FormatCase{"EmptySerial", "", "1.2.3.4", "0.0.0.0", "0.0.0.0", "0.0.0.0",
                   ":1.2.3.4:0.0.0.0:0.0.0.0:0.0.0.0"},
        FormatCase{"Longest", "sssssssssssssssssss", "255.255.255.255", "255.255.255.255", "255.255.255.255",
                   "255.255.255.255",
                   "sssssssssssssssssss:255.255.255.255:255.255.255.255:255.255.255.255:255.255.255.255"},
        FormatCase{"GbkSerialByteForByte", "\xC9\xE8\xB1\xB8", "1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4",
                   "\xC9\xE8\xB1\xB8:1.1.1.1:2.2.2.2:3.3.3.3:4.4.4.4"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(FormatSetCommand, ExampleIs46BytesWithoutTrailingSeparator) {
  const std::string command = FormatSetCommand("SN0001", "10.0.0.9", "255.255.255.0", "10.0.0.1", "8.8.8.8");
  EXPECT_EQ(command.size(), 46u);
  EXPECT_NE(command.back(), ':');
}

TEST(FormatSetCommand, OverlongInputIsCutTo127Bytes) {
  const std::string huge(500, 'x');
  const std::string command = FormatSetCommand(huge.c_str(), "1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4");
  EXPECT_EQ(command, std::string(127, 'x'));
}

TEST(Probe, IsSeventeenBytesOfAscii) {
  EXPECT_EQ(protocol::kProbe.size(), 17u);
  EXPECT_EQ(std::string(protocol::kProbe), "hello gateway all");
}

TEST(FormatAddress, WritesPlainDecimalWithoutLeadingZeros) {
  EXPECT_EQ(protocol::FormatAddress({8, 0, 0, 7}), "8.0.0.7");
  EXPECT_EQ(protocol::FormatAddress({255, 255, 255, 255}), "255.255.255.255");
  EXPECT_EQ(protocol::FormatAddress({0, 0, 0, 0}), "0.0.0.0");
}

TEST(TextOf, StopsAtFirstNul) {
  const char bytes[] = {'a', 'b', '\0', 'c'};
  EXPECT_EQ(protocol::TextOf(bytes, sizeof bytes), "ab");
  EXPECT_EQ(protocol::TextOf("abc", 3), "abc");
}

}  // namespace

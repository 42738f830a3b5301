/*
 * Pins the text protocol between the tool and its devices, byte for byte. On the receiving side a
 * datagram first passes AcceptReplyDatagram, which applies the length rules, and ParseReply then
 * splits its text into a record, while ReplyExtraFields gives what follows the fifth separator. On
 * the sending side FormatSetCommand joins the fields and ParseSetCommand reads them back far more
 * strictly than a reply is read. Most functions are driven by tables of named cases, and single
 * tests cover buffer limits and whole results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/AddressText.h"
#include "protocol/DeviceProtocol.h"

namespace {

using namespace std::string_literals;
using protocol::DeviceRecord;
using protocol::FormatSetCommand;
using protocol::ParseReply;

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// One reply text and the record it should give. Rejected cases leave the five fields at their
// defaults, which are then not compared.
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

// The ASSERT comes before the record is used, because reading an empty optional is undefined. The
// std::string overload sees bytes after an embedded NUL and the c_str() one cannot, so equal
// results also show that both stop at the first NUL.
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

// A field holds at most 19 characters, and a colon must close the fifth one. FifthColonAtEndOfText
// is just 47 characters and still parses, so the minimum of 61 is not ParseReply's rule. The NUL
// cases pass explicit lengths, as the constructor would otherwise stop at the first NUL: in
// NulEndsTheText it sits at index 29, after two separators, so the reply is rejected. The digits
// of the GBK serial are written \x30\x31 because a plain 0 would be read as part of the escape
// before it.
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

// The cast sends the null pointer to the C-string overload and the default view goes to the other
// one, so both entry points are shown to give no record instead of a record of empty fields.
TEST(ParseReply, NullAndEmptyTextAreNoReply) {
  EXPECT_FALSE(ParseReply(static_cast<const char*>(nullptr)).has_value());
  EXPECT_FALSE(ParseReply(std::string_view()).has_value());
}

TEST(ParseReply, UnterminatedBufferIsNotReadPastThe127Parsed) {
  // A 127-byte buffer without NUL: the C-string entry point must stop at 127 (ASan
  // would report a read past the array).
  char raw[127];
  std::memset(raw, 'x', sizeof raw);
  // Copies the 11 visible characters without the literal's closing NUL; copying a twelfth byte
  // would terminate the buffer and defeat the test.
  std::memcpy(raw, "SN:1:2:3:4:", 11);
  // The array decays to a pointer here, so its size is lost and the parser's own limit is what
  // ends the read.
  const auto record = ParseReply(static_cast<const char*>(raw));
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->serial, "SN");
  EXPECT_STREQ(record->dns, "4");
}

// Five inputs for FormatSetCommand and the exact bytes they should give, compared as a
// std::string.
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

// Formatting does not validate: EmptySerial gives a command with a leading colon, which
// ParseSetCommand refuses. A caller has to check the fields before it formats them.
TEST_P(FormatSetCommandTable, JoinsFiveFieldsWithFourColons) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatSetCommand(c.serial, c.ip, c.mask, c.gateway, c.dns), c.expected);
}

// Longest is 19 characters of serial plus four times a colon and 15 characters, 83 bytes in all,
// so fields within their limits stay well clear of the cut at 127. The GBK serial passes through
// without conversion, because devices compare it as bytes.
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

// The count is 6 + 8 + 13 + 8 + 7 characters of fields plus 4 separators. A fifth separator at the
// end is part of a reply but makes a command invalid, as the TrailingSeparator case of
// ParseSetCommand shows.
TEST(FormatSetCommand, ExampleIs46BytesWithoutTrailingSeparator) {
  const std::string command = FormatSetCommand("SN0001", "10.0.0.9", "255.255.255.0", "10.0.0.1", "8.8.8.8");
  EXPECT_EQ(command.size(), 46u);
  EXPECT_NE(command.back(), ':');
}

// The cut applies to the joined command and not to each field: with a serial of 500 characters all
// 127 bytes come from it, and the separators and addresses are lost.
TEST(FormatSetCommand, OverlongInputIsCutTo127Bytes) {
  const std::string huge(500, 'x');
  const std::string command = FormatSetCommand(huge.c_str(), "1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4");
  EXPECT_EQ(command, std::string(127, 'x'));
}

// The size of 17 counts the visible characters alone, so a sender that uses size() puts no
// terminating NUL on the wire.
TEST(Probe, IsSeventeenBytesOfAscii) {
  EXPECT_EQ(protocol::kProbe.size(), 17u);
  EXPECT_EQ(std::string(protocol::kProbe), "hello gateway all");
}

// Takes the four parts in the order they are written; the address table below uses the form that
// takes one 32-bit number.
TEST(FormatAddress, WritesPlainDecimalWithoutLeadingZeros) {
  EXPECT_EQ(protocol::FormatAddress({8, 0, 0, 7}), "8.0.0.7");
  EXPECT_EQ(protocol::FormatAddress({255, 255, 255, 255}), "255.255.255.255");
  EXPECT_EQ(protocol::FormatAddress({0, 0, 0, 0}), "0.0.0.0");
}

// A raw datagram and, if it is accepted, the length of the text that comes back. Refused cases
// keep textLength at 0, which is not read.
struct AcceptCase {
  const char* name;
  std::string datagram;
  bool accepted;
  std::size_t textLength = 0;
};

class AcceptReplyDatagramTable : public ::testing::TestWithParam<AcceptCase> {};

// The size compared is that of the text up to the first NUL, which can be shorter than the
// datagram.
TEST_P(AcceptReplyDatagramTable, AppliesLengthRules) {
  const AcceptCase& c = GetParam();
  const auto text = protocol::AcceptReplyDatagram(c.datagram.data(), c.datagram.size());
  ASSERT_EQ(text.has_value(), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(text->size(), c.textLength);
  }
}

// Two limits apply to different lengths. The text before a NUL needs 61 characters, so
// NulWithinFirst61 fails with 30 although its datagram has 131 bytes. The whole datagram may have
// 256 bytes, and one of 257 is refused, not cut. NulAfter61 is 81 bytes long and yields a text of
// 70.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, AcceptReplyDatagramTable,
    ::testing::Values(AcceptCase{"Empty", "", false},
                      AcceptCase{"SixtyCharacters", std::string(60, 'x'), false},
                      AcceptCase{"SixtyOneCharacters", std::string(61, 'x'), true, 61},
                      AcceptCase{"NulWithinFirst61", std::string(30, 'x') + '\0' + std::string(100, 'y'),
                                 false},
                      AcceptCase{"NulAfter61", std::string(70, 'x') + '\0' + std::string(10, 'y'), true, 70},
                      AcceptCase{"Exactly256", std::string(256, 'x'), true, 256},
                      AcceptCase{"Over256", std::string(257, 'x'), false}),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

// A datagram as a device would get it and whether it counts as a command; what the fields turn
// into is checked in a test of its own.
struct CommandCase {
  const char* name;
  std::string bytes;
  bool valid;
};

class CommandParseTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandParseTest, TakesOnlyWellFormedCommands) {
  const auto command = protocol::ParseSetCommand(GetParam().bytes);
  EXPECT_EQ(command.has_value(), GetParam().valid);
}

// A command has exactly five fields: a serial of 1 to 19 bytes and four strict dotted addresses.
// The addresses are checked for form and not for sense, so all zeros and all ones pass. NulInside
// uses the s suffix to keep its last byte; here a NUL makes the text invalid, whereas a reply
// simply ends at it. The probe has no separator and so can't be taken for a command.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandParseTest,
    ::testing::Values(
        CommandCase{"AsTheToolSendsIt", "SN0001:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8", true},
        CommandCase{"AllZeroAndAllOnes", "SN0001:0.0.0.0:255.255.255.255:0.0.0.0:0.0.0.0", true},
        CommandCase{"GbkSerial", "\xC9\xE8\xB1\xB8:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8", true},
        CommandCase{"Serial19", "ABCDEFGHIJKLMNOPQRS:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8", true},
        CommandCase{"Serial20", "ABCDEFGHIJKLMNOPQRST:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8", false},
        CommandCase{"TrailingSeparator", "SN0001:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8:", false},
        CommandCase{"FourFields", "SN0001:10.0.0.9:255.255.255.0:10.0.0.1", false},
        CommandCase{"SixFields", "SN0001:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8:1.2.3.4", false},
        CommandCase{"EmptySerial", ":10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8", false},
        CommandCase{"EmptyAddress", "SN0001:10.0.0.9::10.0.0.1:8.8.8.8", false},
        CommandCase{"PartOver255", "SN0001:10.0.0.256:255.255.255.0:10.0.0.1:8.8.8.8", false},
        CommandCase{"LeadingZero", "SN0001:10.0.0.09:255.255.255.0:10.0.0.1:8.8.8.8", false},
        CommandCase{"ThreeParts", "SN0001:10.0.9:255.255.255.0:10.0.0.1:8.8.8.8", false},
        CommandCase{"Letters", "SN0001:10.0.0.x:255.255.255.0:10.0.0.1:8.8.8.8", false},
        CommandCase{"NulInside", "SN0001:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8\0"s, false},
        CommandCase{"Probe", "hello gateway all", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseSetCommand, SplitsIntoSerialAndFourAddresses) {
  const auto command = protocol::ParseSetCommand("SN0001:10.0.0.9:255.255.255.0:10.0.0.1:8.8.8.8");
  ASSERT_TRUE(command.has_value());
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside would split the macro's arguments.
  EXPECT_EQ(*command, (protocol::SetCommand{"SN0001", "10.0.0.9", "255.255.255.0", "10.0.0.1", "8.8.8.8"}));
}

// An address text and its number, or nullopt if the text must be refused.
struct DottedCase {
  const char* name;
  const char* text;
  std::optional<std::uint32_t> expected;
};

class StrictDotted : public ::testing::TestWithParam<DottedCase> {};

TEST_P(StrictDotted, ParsesOnlyFourPlainNumbers) {
  const DottedCase& c = GetParam();
  EXPECT_EQ(protocol::ParseAddress(c.text), c.expected) << "'" << c.text << "'";
  if (c.expected) {
    EXPECT_EQ(protocol::FormatAddress(*c.expected), c.text);
  }
}

// The first part lands in the highest byte: 10, 77, 0, 7 are 0A, 4D, 00, 07 and give 0x0A4D0007.
// Zeros expects a present value of 0, so callers must test for presence and not for the number.
// The shorthand, hex and leading-zero forms that inet_aton-style parsers take are refused here.
INSTANTIATE_TEST_SUITE_P(Addresses, StrictDotted,
                         ::testing::Values(DottedCase{"Plain", "10.77.0.7", 0x0A4D0007},
                                           DottedCase{"Zeros", "0.0.0.0", 0},
                                           DottedCase{"AllOnes", "255.255.255.255", 0xFFFFFFFF},
                                           DottedCase{"PartOver255", "10.0.0.256", std::nullopt},
                                           DottedCase{"LeadingZero", "10.0.0.07", std::nullopt},
                                           DottedCase{"ThreePartShorthand", "10.0.7", std::nullopt},
                                           DottedCase{"FiveParts", "1.2.3.4.5", std::nullopt},
                                           DottedCase{"TrailingDot", "1.2.3.4.", std::nullopt},
                                           DottedCase{"EmptyPart", "1..3.4", std::nullopt},
                                           DottedCase{"Space", "1.2.3.4 ", std::nullopt},
                                           DottedCase{"Sign", "+1.2.3.4", std::nullopt},
                                           DottedCase{"Hex", "0x0a.0.0.1", std::nullopt},
                                           DottedCase{"FourDigits", "1.2.3.0004", std::nullopt},
                                           DottedCase{"Empty", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fields and further text of the first reply take 45 characters, so 15 dots and the closing colon
// bring it to 61. The second reaches 79 without fill and gets none. The third passes its own
// minimum of 64 in place of the default. Parsing the second again shows that builder and parser
// agree.
TEST(BuildReply, FieldsFurtherTextAndFillBeforeTheClosingSeparator) {
  // serial, ip, mask, gateway, dns, each closed by ':'; further text; '.' up to 61; ':'.
  EXPECT_EQ(protocol::BuildReply({"SN1", "10.0.0.7", "255.0.0.0", "10.0.0.1", "8.8.8.8"}, "MAC:M"),
            "SN1:10.0.0.7:255.0.0.0:10.0.0.1:8.8.8.8:MAC:M...............:");  // 61 characters
  const std::string longer = protocol::BuildReply(
      {"SN0001", "10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"}, "02-54-56-00-00-01:TVK-SIM");
  EXPECT_EQ(longer, "SN0001:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1:02-54-56-00-00-01:TVK-SIM:");
  EXPECT_EQ(protocol::BuildReply({"S", "", "", "", ""}, "", 64).size(), 64u);
  const auto record = protocol::ParseReply(longer);
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->dns, "10.77.0.1");
}

// A reply text and the fields expected after its fifth separator, in order.
struct ExtraCase {
  const char* name;
  std::string text;
  std::vector<std::string> extra;
};

class ReplyExtraFieldsTable : public ::testing::TestWithParam<ExtraCase> {};

// The fields come back as views, so they are copied into strings to compare them with the expected
// list.
TEST_P(ReplyExtraFieldsTable, SplitsWhatFollowsTheFifthSeparator) {
  std::vector<std::string> extra;
  for (const std::string_view field : protocol::ReplyExtraFields(GetParam().text)) {
    extra.emplace_back(field);
  }
  EXPECT_EQ(extra, GetParam().extra);
}

// A colon closes a field and does not open another, so a text ending in one gives no empty field
// at its end, yet a last field without a colon still counts. Two colons in a row do give an empty
// field, so later fields keep their positions. With four separators the fifth field is still open
// and nothing follows it.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyExtraFieldsTable,
    ::testing::Values(
        // Five fields, then a MAC and a model, each closed by ':'.
        ExtraCase{"MacAndModel",
                  "SN0001:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1:02-54-56-00-00-01:TVK-SIM:",
                  {"02-54-56-00-00-01", "TVK-SIM"}},
        ExtraCase{
            "LastFieldUnclosed", "S:1:2:3:4:" + kTail, {"AA-BB-CC-DD-EE-FF", "TVK-100", "firmware-2.4.1"}},
        ExtraCase{"EmptyFieldsKept", "S:1:2:3:4:a::b:", {"a", "", "b"}},
        ExtraCase{"NothingAfterTheFifth", "S:1:2:3:4:", {}},
        ExtraCase{"FewerThanFiveFields", "S:1:2:3:4", {}},
        ExtraCase{"StopsAtNul", "S:1:2:3:4:mac:"s + '\0' + "hidden:", {"mac"}},
        // The fields count past the 127 characters that the record is parsed from.
        ExtraCase{
            "PastTheParsedLength", "S:1:2:3:4:" + Repeat('x', 150) + ":end:", {Repeat('x', 150), "end"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call has a NUL inside the given size and ends there; the second has none within its
// three bytes, so the size ends the text and the literal's terminator is not needed.
TEST(TextOf, StopsAtFirstNul) {
  const char bytes[] = {'a', 'b', '\0', 'c'};
  EXPECT_EQ(protocol::TextOf(bytes, sizeof bytes), "ab");
  EXPECT_EQ(protocol::TextOf("abc", 3), "abc");
}

}  // namespace

/*
 * Checks how raw device bytes become text: decoded to UTF-8, written as hex, and made fit to show
 * with unseen characters spelled out. Two table-driven suites compare each result with its
 * expected text and also require valid UTF-8. Plain tests then cover the hex round trip, that
 * different serials stay different on screen, and the treatment of tabs and printable characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/DeviceText.h"
#include "core/Hex.h"

namespace {

using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string utf8;
};

class DeviceText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DeviceText, BecomesValidUtf8) {
  const DecodeCase& c = GetParam();
  const std::string decoded = core::DecodeDeviceText(c.bytes);
  EXPECT_EQ(decoded, c.utf8);
  EXPECT_TRUE(core::IsValidUtf8(decoded));
}

// Bytes that are valid UTF-8 stay as they are; otherwise they are read as GBK, and what fits
// neither becomes U+FFFD. An encoded surrogate is not valid UTF-8, so ED A0 80 is read as the GBK
// pair ED A0 and a stray 80. The literal "A\xff" is split from "B" because the hex escape would
// take the B as another digit.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceText,
                         ::testing::Values(DecodeCase{"Ascii", "SN0001", "SN0001"},
                                           DecodeCase{"Utf8KeptAsIs", "\xe8\xae\xbe\xe5\xa4\x87", "设备"},
                                           DecodeCase{"GbkDecoded", "\xc9\xe8\xb1\xb8", "设备"},
                                           DecodeCase{"GbkAmongAscii", "A\xc9\xe8-1", "A设-1"},
                                           DecodeCase{"UndecodableByte",
                                                      "A\xff"
                                                      "B",
                                                      "A\xEF\xBF\xBD"
                                                      "B"},
                                           DecodeCase{"LeadByteCutAtEnd", "AB\xc9", "AB\xEF\xBF\xBD"},
                                           DecodeCase{"SurrogateIsNoUtf8", "\xed\xa0\x80", "頎\xEF\xBF\xBD"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hex, RoundTripsAnyBytesAndRefusesWhatIsNotHex) {
  // The length is given because the first byte is NUL, which would otherwise leave the string
  // empty.
  const std::string bytes("\x00\xc9\xe8\xff:", 5);
  EXPECT_EQ(core::HexOf(bytes), "00c9e8ff3a");
  EXPECT_EQ(core::BytesFromHex("00C9e8fF3a"), bytes);
  // Refused in turn: an odd number of digits, letters outside a to f, and a space between bytes.
  EXPECT_EQ(core::BytesFromHex("abc"), std::nullopt);
  EXPECT_EQ(core::BytesFromHex("zz"), std::nullopt);
  EXPECT_EQ(core::BytesFromHex("c9 e8"), std::nullopt);
}

// How device text is decoded and shown. The cases are the texts a device (or someone on
// the LAN posing as one) can send to be taken for another serial or address.
struct DisplayCase {
  const char* name;
  std::string bytes;
  std::string shown;
};

class DisplayTextTable : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTable, ShowsTheTextAsItIs) {
  const DisplayCase& c = GetParam();
  const std::string shown = core::DisplayText(c.bytes);
  EXPECT_EQ(shown, c.shown);
  EXPECT_TRUE(core::IsValidUtf8(shown));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayTextTable,
    ::testing::Values(
        DisplayCase{"Ascii", "SN0001", "SN0001"},
        DisplayCase{"ZeroWidthSpace", "SN\u200b0001", "SN\\u200B0001"},
        DisplayCase{"RightToLeftOverride", "SN\u202e1000", "SN\\u202E1000"},
        DisplayCase{"OverrideInAnAddress", "\u202e101.0.77.01", "\\u202E101.0.77.01"},
        DisplayCase{"CrLf", "A\r\nB", "A\\u000D\\u000AB"}, DisplayCase{"Tab", "A\tB", "A\\u0009B"},
        DisplayCase{"LineSeparator", "A\u2028B", "A\\u2028B"},
        DisplayCase{"Isolates", "\u2066A\u2069", "\\u2066A\\u2069"},
        DisplayCase{"ByteOrderMark", "\ufeffSN0001", "\\uFEFFSN0001"},
        DisplayCase{"SoftHyphen", "SN\u00ad0001", "SN\\u00AD0001"},
        DisplayCase{"ArabicLetterMark", "SN\u061c1", "SN\\u061C1"},
        DisplayCase{"MongolianVowelSeparator", "SN\u180e1", "SN\\u180E1"},
        DisplayCase{"WordJoiner", "SN\u20601", "SN\\u20601"},
        DisplayCase{"NoBreakSpace", "SN\u00a01", "SN\\u00A01"},
        DisplayCase{"C1Control", "SN\u00851", "SN\\u00851"}, DisplayCase{"Delete", "SN\x7f", "SN\\u007F"},
        DisplayCase{"Escape", "SN\x1b[2J", "SN\\u001B[2J"},
        DisplayCase{"TagCharacter", "SN\U000E0041", "SN\\U0E0041"},
        DisplayCase{"BackslashDoubled", "SN\\u200B0001", "SN\\\\u200B0001"},
        DisplayCase{"BlanksAtTheEnds", " SN 0001\t", "\\u0020SN 0001\\u0009"},
        DisplayCase{"OneSpace", " ", "\\u0020"},
        DisplayCase{"ChineseStaysChinese", "\xe8\xae\xbe\xe5\xa4\x87", "设备"},
        DisplayCase{"IdeographicSpaceStays", "设\u3000备", "设\u3000备"},
        // "设备设备设备A" is 19 bytes; cut at 17 the last character is two bytes of three.
        DisplayCase{"Utf8CutInsideACharacter",
                    "\xe8\xae\xbe\xe5\xa4\x87\xe8\xae\xbe\xe5\xa4\x87\xe8\xae\xbe\xe5\xa4",
                    "设备设备设\xEF\xBF\xBD"},
        DisplayCase{"Utf8CutAfterOneByte", "\xe8\xae\xbe\xe5", "设\xEF\xBF\xBD"},
        DisplayCase{"Gbk", "\xc9\xe8\xb1\xb8", "设备"},
        DisplayCase{"GbkSerial", "SN-\xc9\xe8\xb1\xb8-01", "SN-设备-01"},
        DisplayCase{"Latin1", "Caf\xe9", "Caf\xEF\xBF\xBD"},
        // Latin-1 cannot be told from GBK: a pair that reads as GBK is shown as GBK.
        DisplayCase{"Latin1Word", "M\xfcller", "M黮ler"},
        DisplayCase{"Utf8WithABadByteInside", "\xe8\xae\xbe\xff\xe5\xa4\x87", "设\xEF\xBF\xBD备"},
        DisplayCase{"GbkFourByte", "\x81\x30\x81\x30", "\\u0080"},
        DisplayCase{"GbkFourByteLetter", "\x81\x30\x89\x38", "\u00df"},
        DisplayCase{"GbkBeyondTheBmp", "\x95\x32\x82\x36", "\U00020000"}, DisplayCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayText, DifferentSerialsNeverLookAlike) {
  const std::string serials[] = {"SN0001",       "SN\u200b0001",  "SN\u202e1000",  "SN\u200d0001",
                                 "SN0001\u200e", "\ufeffSN0001",  "SN\u00ad0001",  "SN\u20600001",
                                 "SN0001\r",     "SN\\u200B0001", "SN\\u200b0001", "SN0001 ",
                                 " SN0001",      "SN0001\t",      "\tSN0001"};
  for (const std::string& a : serials) {
    for (const std::string& b : serials) {
      if (a != b) {
        // The failure message gives the bytes in hex, since the serials themselves could look
        // identical when printed.
        EXPECT_NE(core::DisplayText(a), core::DisplayText(b)) << core::HexOf(a) << " vs " << core::HexOf(b);
      }
    }
  }
}

TEST(DisplayText, TabsKeptInsideButNotAtTheEnds) {
  EXPECT_EQ(core::DisplayText("SN\t0001", core::Tabs::Keep), "SN\t0001");
  // Keeping tabs does not cover one at the end: it would be invisible there and make the serial
  // look like SN0001.
  EXPECT_EQ(core::DisplayText("SN0001\t", core::Tabs::Keep), "SN0001\\u0009");
  EXPECT_NE(core::DisplayText("SN0001\t", core::Tabs::Keep), core::DisplayText("SN0001", core::Tabs::Keep));
}

TEST(DisplayText, EscapesNothingPrintable) {
  // The plain space passes here although DisplayText escapes it at the ends of a text: that rule
  // depends on position, and this function sees just a code point. U+FFFD must pass as well, or
  // the mark for undecodable bytes would itself be shown as an escape.
  for (std::uint32_t cp : {0x20u, 0x41u, 0x7Eu, 0xE9u, 0x4E2Du, 0x3000u, 0xFFFDu, 0x1F600u}) {
    EXPECT_FALSE(core::IsEscapedForDisplay(cp)) << std::hex << cp;
  }
}

}  // namespace

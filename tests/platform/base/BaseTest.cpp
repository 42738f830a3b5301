// CString, CTime and the resource data, without windows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/base/CString.h"
#include "platform/base/CTime.h"
#include "platform/base/Resources.h"

namespace {

// Checks byte strings, printf-style formatting, lookups in registered resource data and local-time
// formatting. Formatting cases are table entries that one parameterised body runs and compares
// byte for byte. The resource tests share a fixture that registers a small set before each test
// body, so ids in the checks refer to that set. The time tests change the process-wide TZ
// variable, and their fixture saves it first and puts it back afterwards so that later tests see
// the old zone.
const char kGbkDevice[] = "\xC9\xE8\xB1\xB8";  // "设备" in GBK, four bytes

TEST(CString, HoldsBytesAndComparesThem) {
  CString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetLength(), 0);
  EXPECT_STREQ(static_cast<const char*>(empty), "");
  // The cast picks the C string constructor; a null pointer must give an empty string, not a
  // crash.
  EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());

  CString gbk(kGbkDevice);
  EXPECT_EQ(gbk.GetLength(), 4) << "length in bytes";
  EXPECT_EQ(gbk, kGbkDevice);
  EXPECT_NE(gbk, "设备") << "GBK and UTF-8 bytes differ";
  // Two characters of three UTF-8 bytes each make 6, against 4 for the same word in GBK.
  EXPECT_EQ(CString("设备").GetLength(), 6);

  CString a("abc");
  // Appending to the copy must leave the source alone, whether or not the two share a buffer until
  // then.
  CString b = a;
  b += "d";
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "abcd");
  EXPECT_TRUE(a < b);
  EXPECT_LT(a.Compare("abd"), 0);
  EXPECT_EQ(a + "x" + CString("y"), "abcxy");
  EXPECT_EQ(a.GetAt(1), 'b');
  // Index 3 equals the length of "abc" and reads as the terminating NUL.
  EXPECT_EQ(a.GetAt(3), 0);
  b.Empty();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(CString("ab\0cd", 5).GetLength(), 5) << "a length keeps embedded NULs";
}

struct FormatCase {
  const char* name;
  // A std::string rather than a literal, so that a case can build its expectation, as the
  // 1000-character one does.
  std::string expected;
  // A lambda without captures converts to this plain function pointer, which lets each case call
  // Format with its own argument types.
  CString (*format)();
};

class CStringFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CStringFormat, FormatsLikePrintf) {
  EXPECT_EQ(GetParam().format().Bytes(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, CStringFormat,
                         ::testing::Values(FormatCase{"RowNumber", "7",
                                                      [] {
                                                        CString s;
                                                        s.Format("%d", 7);
                                                        return s;
                                                      }},
                                           FormatCase{"Address", "10.77.0.255",
                                                      [] {
                                                        CString s;
                                                        s.Format("%u.%u.%u.%u", 10u, 77u, 0u, 255u);
                                                        return s;
                                                      }},
                                           FormatCase{"LongerThanAnyBuffer", std::string(1000, 'x') + "|end",
                                                      [] {
                                                        CString s;
                                                        // The result has 1000 + 4 = 1004 bytes, so a Format
                                                        // that cut its output at a smaller fixed buffer
                                                        // would lose the "|end" tail.
                                                        s.Format("%s|%s", std::string(1000, 'x').c_str(),
                                                                 "end");
                                                        return s;
                                                      }},
                                           FormatCase{"Bytes", std::string(kGbkDevice) + ":",
                                                      [] {
                                                        // Starts with old content to show that Format
                                                        // replaces the text and does not append to it.
                                                        CString s("old");
                                                        s.Format("%s:", kGbkDevice);
                                                        return s;
                                                      }}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // GoogleTest builds the test name from this, so case names must be
                           // unique and made of letters and digits.
                           return std::string(info.param.name);
                         });

class Resources : public ::testing::Test {
 protected:
  void SetUp() override { res::RegisterResources(m_set); }

  // The string 102 exists but is empty, which separates "found, empty" from "not found". The
  // icon's pixel text has a line break and a blank among its four pixel characters, to exercise
  // the skipping.
  res::ResourceSet m_set{
      .dialogs = {{.id = 100, .caption = "关于"}},
      .strings = {{101, "关于 Tovrask(&A)..."}, {102, ""}},
      .icons =
          {{128,
            {{.width = 2, .height = 2, .palette = {0x000000, 0xFF0000, 0x00FF00}, .pixels = "1.\n 2f"}}}},
  };
};

TEST_F(Resources, LoadStringReadsTheStringTable) {
  CString text("unchanged");
  EXPECT_TRUE(text.LoadString(101));
  EXPECT_EQ(text, "关于 Tovrask(&A)...");
  EXPECT_TRUE(text.LoadString(102));
  EXPECT_TRUE(text.IsEmpty());
  // A fresh value before the failing lookup shows that a missing id returns FALSE and leaves the
  // string as it was.
  text = "unchanged";
  EXPECT_FALSE(text.LoadString(999));
  EXPECT_EQ(text, "unchanged");
}

TEST_F(Resources, LookupsById) {
  ASSERT_NE(res::FindDialog(100), nullptr);
  EXPECT_STREQ(res::FindDialog(100)->caption, "关于");
  // 102 is taken, but by a string: dialogs and strings are looked up separately.
  EXPECT_EQ(res::FindDialog(102), nullptr);
  ASSERT_NE(res::FindIcon(128), nullptr);
  EXPECT_EQ(res::FindIcon(129), nullptr);
}

TEST_F(Resources, IconPixelsDecodeThroughThePalette) {
  const std::vector<std::uint32_t> pixels = res::DecodeIconImage(res::FindIcon(128)->images[0]);
  // Pixels are 0xAARRGGBB. The palette holds no alpha, so 0xFF0000 becomes 0xFFFF0000, while '.'
  // gives alpha 0. Entry 15 is not listed in the fixture's palette and is therefore zero, which
  // decodes to opaque black.
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0x00000000, 0xFF00FF00, 0xFF000000}))
      << "'1' red, '.' transparent, '2' green, 'f' palette entry 15 (black); blanks skipped";
}

// A 2 by 2 image needs exactly four pixels: three and five are refused, and so is 'g', which lies
// past the last hex digit. The final good image uses the same palette, so the refusals come from
// the pixel text alone.
TEST(IconImage, WrongPixelCountOrCharacterDecodesToNothing) {
  const std::array<std::uint32_t, 16> palette{};
  EXPECT_TRUE(res::DecodeIconImage({.width = 2, .height = 2, .palette = palette, .pixels = "111"}).empty());
  EXPECT_TRUE(res::DecodeIconImage({.width = 2, .height = 2, .palette = palette, .pixels = "11111"}).empty());
  EXPECT_TRUE(res::DecodeIconImage({.width = 2, .height = 2, .palette = palette, .pixels = "11g1"}).empty());
  EXPECT_EQ(res::DecodeIconImage({.width = 2, .height = 2, .palette = palette, .pixels = "1111"}).size(), 4u);
}

#if defined(_WIN32)
// The C runtime's spellings of the same calls.
int setenv(const char* name, const char* value, int /*overwrite*/) {
  return ::_putenv_s(name, value);
}
int unsetenv(const char* name) {
  return ::_putenv_s(name, "");
}
void tzset() {
  ::_tzset();
}
#endif

class CTimeFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_hadTz = tz != nullptr;
    if (m_hadTz) {
      // Copied, because the pointer from getenv may go stale once the variable is changed.
      m_oldTz = tz;
    }
  }
  void TearDown() override {
    if (m_hadTz) {
      setenv("TZ", m_oldTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C runtime caches the zone, so it has to read TZ again after the change.
    tzset();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool m_hadTz = false;
  std::string m_oldTz;
};

TEST_F(CTimeFormat, FormatsLocalTime) {
  const CTime t(1797589805);  // 2026-12-18 10:30:05 UTC
  UseZone("UTC0");
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2026-12-18 10:30:05");
  // POSIX zone strings count westward, hence the minus sign for the east: 10:30:05 UTC becomes
  // 18:30:05.
  UseZone("CST-8");  // eight hours east, as in the PRC
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2026-12-18 18:30:05");
  EXPECT_EQ(CTime(0).Format(""), "");
}

TEST_F(CTimeFormat, CurrentTimeIsNow) {
  // Two clock readings bracket the call, so the test holds even when the second changes in
  // between.
  const std::time_t before = std::time(nullptr);
  const CTime now = CTime::GetCurrentTime();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now.GetTime(), before);
  EXPECT_LE(now.GetTime(), after);
  EXPECT_EQ(now.Format("%Y").GetLength(), 4);
}

}  // namespace

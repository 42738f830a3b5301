/*
 * Pins how device bytes become display text and how typed text becomes bytes. The table runs
 * DecodeText with its default tab handling over ASCII, UTF-8, GBK, undecodable and
 * control-character input; two single tests cover the tab-keeping mode and the encoding direction.
 * Encoding yields UTF-8, so a GBK text that is decoded and encoded again does not return to its
 * first bytes.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/TextCodec.h"

namespace {

struct CodecCase {
  // Becomes the suffix of the test's name, so gtest needs it unique in the table and made of
  // letters and digits.
  const char* name;
  QByteArray bytes;
  QString shown;
};

class DecodeTextTable : public ::testing::TestWithParam<CodecCase> {};

TEST_P(DecodeTextTable, ShowsBytesAsText) {
  EXPECT_EQ(ui::DecodeText(GetParam().bytes), GetParam().shown);
}

// Some literals are split because a hex escape takes in every hex digit after it: "\xFF" directly
// followed by B would read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeTextTable,
    ::testing::Values(CodecCase{"Ascii", "SN0001", QStringLiteral("SN0001")},
                      CodecCase{"Utf8Chinese", "\xE8\xAE\xBE\xE5\xA4\x87", QString::fromUtf8("设备")},
                      CodecCase{"GbkChinese", "\xC9\xE8\xB1\xB8", QString::fromUtf8("设备")},
                      CodecCase{"GbkMixed", "SN-\xC9\xE8\xB1\xB8-01", QString::fromUtf8("SN-设备-01")},
                      CodecCase{"UndecodableByte",
                                "A\xFF"
                                "B",
                                QString::fromUtf8("A\xEF\xBF\xBD"
                                                  "B")},
                      CodecCase{"Empty", "", QString()},
                      // Device text that would be obeyed is shown as an escape (core::DisplayText),
                      // a tab too: in a list cell it would only push the rest out of sight.
                      CodecCase{"RightToLeftOverride",
                                "SN\xE2\x80\xAE"
                                "1000",
                                QStringLiteral("SN\\u202E1000")},
                      CodecCase{"LineBreak", "A\r\nB", QStringLiteral("A\\u000D\\u000AB")},
                      CodecCase{"Tab", "SN\t0001", QStringLiteral("SN\\u00090001")}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

TEST(DecodeText, MenuEntriesKeepTheTabBeforeTheirShortcut) {
  EXPECT_EQ(ui::DecodeText("Close\tAlt+F4", core::Tabs::Keep), QStringLiteral("Close\tAlt+F4"));
}

TEST(EncodeText, TypedTextBecomesUtf8) {
  EXPECT_EQ(ui::EncodeText(QString::fromUtf8("设备")), QByteArray("\xE8\xAE\xBE\xE5\xA4\x87"));
}

}  // namespace

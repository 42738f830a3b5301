/*
 * Feeds literal text to the command-line tool's checks and formatters and compares what comes
 * back: settings warnings, escaping, plan files and firewall rules. Most suites pair a case struct
 * with a fixture and one parameterized test. The struct's name field becomes the suffix of the
 * test's name, so it must be unique in its suite and hold only letters, digits or underscores.
 * Warnings and problem lists are compared whole and in order, so a reworded message changes the
 * cases too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Address.h"
#include "cli/Commands.h"
#include "cli/Plan.h"
#include "cli/Text.h"
#include "protocol/AddressText.h"

namespace {

struct WarningCase {
  const char* name;
  const char* ip;
  const char* mask;
  const char* gateway;
  std::vector<std::string> expected;
};

class SettingsWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(SettingsWarnings, NameWhatLooksWrong) {
  const WarningCase& c = GetParam();
  // The optionals are dereferenced unchecked, so each address in a case must be one that
  // ParseAddress accepts.
  const cli::Settings s{*protocol::ParseAddress(c.ip), *protocol::ParseAddress(c.mask),
                        *protocol::ParseAddress(c.gateway), *protocol::ParseAddress("8.8.8.8")};
  EXPECT_EQ(cli::SettingsWarnings(s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWarnings,
    ::testing::Values(WarningCase{"Sound", "10.77.0.50", "255.255.255.0", "10.77.0.1", {}},
                      WarningCase{"NoGatewayAtAll", "10.77.0.50", "255.255.255.0", "0.0.0.0", {}},
                      WarningCase{"NonContiguousMask",
                                  "10.77.0.50",
                                  "255.0.255.0",
                                  "10.77.0.1",
                                  {"mask 255.0.255.0 is not contiguous (its one bits do not form a prefix)"}},
                      WarningCase{"GatewayOutside",
                                  "10.77.0.50",
                                  "255.255.255.0",
                                  "10.78.0.1",
                                  {"gateway 10.78.0.1 is outside the subnet 10.77.0.0/255.255.255.0"}},
                      WarningCase{"NetworkAddress",
                                  "10.77.0.0",
                                  "255.255.255.0",
                                  "10.77.0.1",
                                  {"IP 10.77.0.0 is the network address of its subnet"}},
                      WarningCase{"BroadcastAddress",
                                  "10.77.0.255",
                                  "255.255.255.0",
                                  "10.77.0.1",
                                  {"IP 10.77.0.255 is the broadcast address of its subnet"}},
                      WarningCase{
                          "PointToPointHasNoNetworkAddress", "10.77.0.0", "255.255.255.254", "10.77.0.1", {}},
                      WarningCase{"BothProblems",
                                  "10.77.0.255",
                                  "255.255.255.0",
                                  "192.168.1.1",
                                  {"gateway 192.168.1.1 is outside the subnet 10.77.0.0/255.255.255.0",
                                   "IP 10.77.0.255 is the broadcast address of its subnet"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Escaping, JsonCsvAndTerminalEachGuardTheirReaders) {
  EXPECT_EQ(cli::JsonString("a\"b\\c\n\x01\x7f"), "\"a\\\"b\\\\c\\n\\u0001\\u007f\"");
  EXPECT_EQ(cli::CsvField("plain"), "plain");
  // A comma or quote makes the field quoted, and each inner quote is doubled.
  EXPECT_EQ(cli::CsvField("a,\"b\""), "\"a,\"\"b\"\"\"");
  // An escape sequence from a device must not reach the terminal.
  EXPECT_EQ(cli::TerminalSafe("SN\x1b[2J\xc2\x9b"
                              "1"),
            "SN\xEF\xBF\xBD[2J\xEF\xBF\xBD"
            "1");
  // Counts terminal columns, not bytes or characters: two wide characters of two columns and one
  // letter make 5, from 7 bytes.
  EXPECT_EQ(cli::DisplayLength("设备A"), 5u);
}

struct PlanCase {
  const char* name;
  const char* csv;
  std::size_t rows;
  std::vector<std::string> problems;
};

// The plain tests named PlanFile further down do not use this fixture: they run as PlanFile, the
// instantiated ones as Cases/PlanFile, so the names do not clash.
class PlanFile : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanFile, RowsAndProblems) {
  const PlanCase& c = GetParam();
  const cli::Plan plan = cli::ParsePlan(c.csv);
  EXPECT_EQ(plan.rows.size(), c.rows);
  EXPECT_EQ(plan.problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanFile,
    ::testing::Values(PlanCase{"HeaderCommentsBlankLines",
                               "serial,ip,mask,gateway,dns\r\n# the "
                               "lab\r\n\r\nSN1,10.77.0.5,255.255.255.0,10.77.0.1,8.8.8.8\r\n",
                               1,
                               {}},
                      PlanCase{"KeepCellsAndShortRows", "SN1,,255.255.0.0\nSN2\n", 2, {}},
                      PlanCase{"QuotedCells", "\"SN,1\",\"10.77.0.5\"\n", 1, {}},
                      PlanCase{"BadAddressNamesLineAndField",
                               "SN1,10.77.0.5\nSN2,10.77.0.300\n",
                               1,
                               {"line 2: ip '10.77.0.300' is not a dotted-decimal IPv4 address"}},
                      PlanCase{"TooManyCells",
                               "SN1,1.2.3.4,255.0.0.0,1.2.3.1,8.8.8.8,extra\n",
                               0,
                               {"line 1: more than five cells (serial, ip, mask, gateway, dns)"}},
                      PlanCase{"DuplicateSerial",
                               "SN1,1.2.3.4\nSN1,1.2.3.5\n",
                               1,
                               {"line 2: serial number 'SN1' appears twice"}},
                      PlanCase{"SerialWithSeparator",
                               "SN:1,1.2.3.4\n",
                               0,
                               {"line 1: the serial number holds ':', the field separator of the command"}},
                      PlanCase{"EmptySerial", ",1.2.3.4\n", 0, {"line 1: the serial number is empty"}},
                      PlanCase{"SerialTooLong",
                               "ABCDEFGHIJKLMNOPQRST,1.2.3.4\n",
                               0,
                               {"line 1: the serial number has 20 bytes, more than the 19 a device reports"}},
                      PlanCase{"HexHeader",
                               "serial_hex,ip\nc9e8b1b8,10.77.0.9\nxyz,10.77.0.8\n",
                               1,
                               {"line 3: serial_hex 'xyz' is not hex"}},
                      PlanCase{
                          "UnclosedQuote", "SN1,\"10.77.0.5\n", 0, {"line 1: a quoted cell is not closed"}},
                      PlanCase{"EveryBadRowReported",
                               "SN1,1.2.3\nSN2,,1.2\n",
                               0,
                               {"line 1: ip '1.2.3' is not a dotted-decimal IPv4 address",
                                "line 2: mask '1.2' is not a dotted-decimal IPv4 address"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanFile, HexSerialGivesTheExactBytesAndEmptyCellsKeep) {
  const cli::Plan plan = cli::ParsePlan("serial_hex,ip,mask,gateway,dns\nc9e8b1b8,,255.255.0.0,,\n");
  ASSERT_EQ(plan.rows.size(), 1u);
  EXPECT_EQ(plan.rows[0].serial, "\xc9\xe8\xb1\xb8");
  EXPECT_EQ(plan.rows[0].ip, std::nullopt);
  EXPECT_EQ(plan.rows[0].mask, protocol::ParseAddress("255.255.0.0"));
  EXPECT_TRUE(plan.rows[0].KeepsAny());
  EXPECT_EQ(plan.rows[0].line, 2);
}

}  // namespace

namespace {

struct RuleCase {
  const char* name;
  const char* rule;
  bool drops;
};

class FirewallRule : public ::testing::TestWithParam<RuleCase> {};

// 9876 is the lowest port that counts: the range 9870:9875 ends one below it and gives false,
// 9870:9876 touches it and gives true. The cases with 9877, 9880 and 9886 expect true as well, so
// ports above the one passed in also match.
TEST_P(FirewallRule, DropsRepliesOrNot) {
  EXPECT_EQ(cli::FirewallRuleDropsReplies(GetParam().rule, 9876), GetParam().drops) << GetParam().rule;
}

// A rule without a port, like the meta l4proto line, hits all UDP, and sport 8181 matches by the
// sender's port. An accept verdict or a TCP rule gives false even for port 9876. In the last case
// [9876:12345] holds packet and byte counters, so only 5353 may be taken as the port.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallRule,
    ::testing::Values(
        RuleCase{"NftExactPort", "\t\tudp dport 9877 drop", true},
        RuleCase{"NftRangeAroundOurs", "udp dport 9000-9999 counter packets 0 bytes 0 drop", true},
        RuleCase{"NftSet", "udp dport { 53, 9886 } reject", true},
        RuleCase{"NftOtherPort", "udp dport 53 drop", false},
        RuleCase{"NftAcceptOurs", "udp dport 9876 accept", false},
        RuleCase{"NftAllUdp", "meta l4proto udp drop", true},
        RuleCase{"NftFromDevicePort", "udp sport 8181 drop", true},
        RuleCase{"NftTcpOnly", "tcp dport 9876 drop", false},
        RuleCase{"IptablesPort", "-A INPUT -p udp -m udp --dport 9880 -j DROP", true},
        RuleCase{"IptablesRange", "-A INPUT -p udp -m multiport --dports 9870:9876 -j REJECT", true},
        RuleCase{"IptablesBelowOurs", "-A INPUT -p udp -m udp --dport 9870:9875 -j DROP", false},
        RuleCase{"IptablesCountersAreNoPorts", "[9876:12345] -A INPUT -p udp -m udp --dport 5353 -j DROP",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Plans that must be refused as a whole, each with the one problem it names.
struct MalformedPlanCase {
  const char* name;
  // An owned string, since HugeCellIsQuotedShort builds its text at run time and a pointer into
  // that temporary would dangle.
  std::string csv;
  std::string problem;
};

class MalformedPlan : public ::testing::TestWithParam<MalformedPlanCase> {};

TEST_P(MalformedPlan, IsRefusedWithOneClearProblem) {
  const cli::Plan plan = cli::ParsePlan(GetParam().csv);
  EXPECT_EQ(plan.problems, (std::vector<std::string>{GetParam().problem}));
  EXPECT_EQ(plan.unlisted, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPlan,
    ::testing::Values(
        MalformedPlanCase{
            "QuoteInsideAnUnquotedCell", "SN\"0001\",10.77.0.5\n",
            "line 1: a quote inside an unquoted cell (quote the whole cell and double the quotes in it)"},
        MalformedPlanCase{"TextAfterTheClosingQuote", "\"SN0001\"x,10.77.0.5\n",
                          "line 1: text after the closing quote of a cell (quote the whole cell)"},
        MalformedPlanCase{"UnclosedQuoteOnALaterLine", "SN1,10.77.0.5\r\"SN2,10.77.0.6\r",
                          "line 2: a quoted cell is not closed"},
        MalformedPlanCase{"DuplicateAfterQuoting", "SN1,10.77.0.5\n\"SN1\",10.77.0.6\n",
                          "line 2: serial number 'SN1' appears twice"},
        MalformedPlanCase{
            "HugeCellIsQuotedShort", "SN1," + std::string(10000, '9') + "\n",
            "line 1: ip '" + std::string(40, '9') + "...' is not a dotted-decimal IPv4 address"},
        MalformedPlanCase{"ControlInACellIsShownAsAnEscape", "serial_hex,ip\n\x1b[2J,10.77.0.5\n",
                          "line 2: serial_hex '\\u001B[2J' is not hex"}),
    [](const auto& info) { return std::string(info.param.name); });

struct GoodPlanCase {
  const char* name;
  std::string csv;
  std::vector<std::string> serials;
};

class StrictPlan : public ::testing::TestWithParam<GoodPlanCase> {};

TEST_P(StrictPlan, ReadsEveryLineEndAndQuotingRfc4180Allows) {
  const cli::Plan plan = cli::ParsePlan(GetParam().csv);
  // front() is evaluated only when the expectation fails, so it is not called on an empty list.
  EXPECT_TRUE(plan.problems.empty()) << plan.problems.front();
  std::vector<std::string> serials;
  for (const cli::PlanRow& row : plan.rows) {
    serials.push_back(row.serial);
  }
  EXPECT_EQ(serials, GetParam().serials);
}

// The byte order mark EF BB BF is dropped with or without a header; left in, it would become part
// of the first cell. The last line needs no line end, as CrOnly shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictPlan,
    ::testing::Values(
        GoodPlanCase{"ByteOrderMarkBeforeTheHeader", "\xEF\xBB\xBFserial,ip\nSN0001,10.77.0.5\n", {"SN0001"}},
        GoodPlanCase{"ByteOrderMarkBeforeARow", "\xEF\xBB\xBFSN0001,10.77.0.5\n", {"SN0001"}},
        GoodPlanCase{"CrOnly", "serial,ip\rSN1,10.77.0.5\rSN2,10.77.0.6", {"SN1", "SN2"}},
        GoodPlanCase{"CrLf", "SN1,10.77.0.5\r\nSN2,10.77.0.6\r\n", {"SN1", "SN2"}},
        GoodPlanCase{"DoubledQuotes", "\"SN\"\"1\",10.77.0.5\n", {"SN\"1"}},
        GoodPlanCase{"CommentWithQuotes", "# it's \"the lab\"\nSN1\n", {"SN1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanFile, ListsTwentyProblemsAndCountsTheRest) {
  std::string csv;
  for (int i = 0; i < 25; ++i) {
    csv += "SN" + std::to_string(i) + ",bad\n";
  }
  const cli::Plan plan = cli::ParsePlan(csv);
  ASSERT_EQ(plan.problems.size(), 20u);
  EXPECT_EQ(plan.unlisted, 5u);
  const std::string summary = cli::ProblemSummary(plan);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The 25 is
  // 20 listed plus 5 unlisted.
  EXPECT_EQ(summary.rfind("25 invalid rows: line 1: ip 'bad' is not", 0), 0u) << summary;
  EXPECT_NE(summary.find("line 20: ip 'bad'"), std::string::npos);
  EXPECT_EQ(summary.find("line 21:"), std::string::npos);
  EXPECT_EQ(summary.substr(summary.size() - 12), "; and 5 more") << summary;
}

// Cells of control characters grow sixfold when shown as escapes; twenty problems about
// them must still fit on a screen (80 columns by 25 lines).
TEST(PlanFile, ProblemsAboutHugeOrInvisibleCellsStayAScreenful) {
  std::string csv;
  for (int i = 0; i < 1000; ++i) {
    // Each pass adds two bad rows, 2000 in all, of which 20 are listed and 1980 only counted.
    // Shown in full, 100 bytes of 0x01 would take 600 characters and twenty such cells 12000, so
    // cells have to be cut to stay below 2000.
    csv += "SN" + std::to_string(i) + "," + std::string(100, '\x01') + "\n";
    csv += std::string(100, '\x7f') + ",10.77.0.5\n";
  }
  const std::string summary = cli::ProblemSummary(cli::ParsePlan(csv));
  EXPECT_LT(summary.size(), 80u * 25u) << summary;
  EXPECT_NE(summary.find("line 1: ip '\\u0001\\u0001"), std::string::npos) << summary;
  EXPECT_EQ(summary.substr(summary.size() - 15), "; and 1980 more") << summary;
}

struct FormulaCase {
  const char* name;
  const char* cell;
  const char* written;
};

class CsvFormula : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(CsvFormula, SpreadsheetFormulasBecomeText) {
  EXPECT_EQ(cli::NeutraliseFormula(GetParam().cell), GetParam().written);
}

// A leading =, +, -, @, tab or carriage return can make a spreadsheet read the cell as a formula,
// so a single quote goes in front and the rest stays unchanged. Only the first character decides,
// so SN=1 is left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvFormula,
    ::testing::Values(FormulaCase{"Equals", "=cmd|'/c calc'!A1", "'=cmd|'/c calc'!A1"},
                      FormulaCase{"Plus", "+1+1", "'+1+1"}, FormulaCase{"Minus", "-2", "'-2"},
                      FormulaCase{"At", "@SUM(A1)", "'@SUM(A1)"}, FormulaCase{"Tab", "\t=1", "'\t=1"},
                      FormulaCase{"CarriageReturn", "\r=1", "'\r=1"},
                      FormulaCase{"PlainSerial", "SN0001", "SN0001"},
                      FormulaCase{"FormulaLaterInTheCell", "SN=1", "SN=1"}, FormulaCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

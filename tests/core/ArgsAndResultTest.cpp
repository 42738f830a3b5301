/*
 * Covers the option parser, the number parsers and the Result type with its early-return macros.
 * Parser mistakes are checked by their exact message, so rewording one means changing it here too.
 * Half, Quarter and CheckQuarter exist to pass an error up through two levels of calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Args.h"
#include "core/Result.h"

namespace {

TEST(Options, ValuesFlagsRepeatsAndMistakes) {
  // The second field says the option takes a value, the third that it may be repeated.
  const std::vector<core::OptionRule> known = {
      {"--wait", true}, {"--verify", false}, {"--interface", true, true}};
  // A value may follow "=" or be the next word. After "--" even a word with dashes is positional,
  // so the undeclared --x is no error.
  const auto parsed = core::ParseArgs(
      {"SN1", "--wait=3", "--interface", "va", "--interface", "vc", "--verify", "--", "--x"}, known);
  ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
  const core::Args& args = *parsed;
  EXPECT_EQ(args.positional, (std::vector<std::string>{"SN1", "--x"}));
  EXPECT_EQ(args.Value("--wait"), "3");
  EXPECT_EQ(args.All("--interface"), (std::vector<std::string>{"va", "vc"}));
  EXPECT_TRUE(args.Has("--verify"));

  struct Bad {
    std::vector<std::string> words;
    std::string error;
  };
  const Bad bad[] = {{{"--bogus"}, "unknown option '--bogus'"},
                     {{"--wait"}, "--wait needs a value"},
                     {{"--wait", "1", "--wait", "2"}, "--wait is given twice"},
                     {{"--verify=yes"}, "--verify takes no value"}};
  for (const Bad& b : bad) {
    const auto a = core::ParseArgs(b.words, known);
    ASSERT_FALSE(a.Ok());
    EXPECT_EQ(a.GetError().message, b.error);
  }
}

TEST(Numbers, WholeTextInRangeOnly) {
  EXPECT_EQ(core::ParseInteger<int>("42", 1, 100), 42);
  EXPECT_EQ(core::ParseInteger<int>("0", 1, 100), std::nullopt);
  EXPECT_EQ(core::ParseInteger<int>("42x", 1, 100), std::nullopt);
  EXPECT_EQ(core::ParseInteger<int>("", 1, 100), std::nullopt);
  // A minus sign is refused for an unsigned type, not wrapped to a huge value.
  EXPECT_EQ(core::ParseInteger<unsigned>("-1", 0u, 9u), std::nullopt);
  EXPECT_EQ(core::ParseDecimal("0.5", 0, 1), 0.5);
  // Infinity is refused as text here; the range check alone would also stop it.
  EXPECT_EQ(core::ParseDecimal("inf", 0, 1e9), std::nullopt);
  EXPECT_EQ(core::ParseDecimal("2", 0, 1), std::nullopt);
}

core::Result<int> Half(int n) {
  if (n % 2 != 0) {
    return core::Fail(2, std::to_string(n) + " is odd");
  }
  return n / 2;
}

core::Result<int> Quarter(int n) {
  TOVRASK_TRY_ASSIGN(const int half, Half(n));
  TOVRASK_TRY_ASSIGN(const int quarter, Half(half));
  return quarter;
}

core::Result<> CheckQuarter(int n) {
  TOVRASK_TRY(Quarter(n));
  return {};
}

// Quarter(12) goes 12, 6, 3. Quarter(6) halves to 3 and the second Half fails, so the message
// names 3, not 6, and code 2 arrives unchanged.
TEST(Result, EarlyReturnCarriesTheFirstError) {
  EXPECT_EQ(Quarter(12).Value(), 3);
  const auto odd = Quarter(6);
  ASSERT_FALSE(odd.Ok());
  EXPECT_EQ(odd.GetError().message, "3 is odd");
  EXPECT_EQ(odd.GetError().code, 2);
  EXPECT_TRUE(CheckQuarter(8).Ok());
  EXPECT_EQ(CheckQuarter(2).GetError().message, "1 is odd");
}

}  // namespace

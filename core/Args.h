#pragma once

// The command-line parser of the three tools: options as "--name value" or
// "--name=value", flags without a value, positional arguments, "--" to end the options,
// "--help" and "-h" anywhere. Each tool keeps its own help text and value rules.

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Result.h"

namespace core {

struct OptionRule {
  const char* name;  // "--wait"
  bool takesValue;
  bool repeatable = false;  // else a second use is an error
};

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> values;  // option name to its values, in order
  bool help = false;

  [[nodiscard]] bool Has(const std::string& name) const { return values.count(name) != 0; }
  /// The last value given for the option, or nothing.
  [[nodiscard]] std::optional<std::string> Value(const std::string& name) const;
  [[nodiscard]] std::vector<std::string> All(const std::string& name) const;
};

/// Parses the words after the program (or command) name. Errors, one line each: "unknown
/// option '--x'", "--x is given twice", "--x takes no value", "--x needs a value".
[[nodiscard]] Result<Args> ParseArgs(const std::vector<std::string>& words,
                                     const std::vector<OptionRule>& known);

/// A whole number from low to high, all of the text, or nothing.
template <typename T>
[[nodiscard]] std::optional<T> ParseInteger(std::string_view text, T low, T high) {
  static_assert(std::is_integral_v<T>);
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

/// A finite decimal number from low to high, all of the text, or nothing.
[[nodiscard]] std::optional<double> ParseDecimal(std::string_view text, double low, double high);

}  // namespace core

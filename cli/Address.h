#pragma once

// IPv4 addresses as the user types them: strict dotted decimal only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// Four decimal numbers 0 to 255 separated by dots, nothing else: no leading zeros (which
/// some parsers read as octal), no spaces, no shorthand forms like "10.1". The address in
/// host order, or nothing.
[[nodiscard]] std::optional<std::uint32_t> ParseDotted(std::string_view text);

/// "a.b.c.d" written with "%u.%u.%u.%u".
[[nodiscard]] std::string FormatDotted(std::uint32_t address);

/// The four settings of a set-address command.
struct Settings {
  std::uint32_t ip = 0;
  std::uint32_t mask = 0;
  std::uint32_t gateway = 0;
  std::uint32_t dns = 0;
};

/// What looks wrong with the settings without being impossible: a mask whose one bits are
/// not contiguous, a gateway outside the subnet, the network or broadcast address as IP.
/// One sentence per problem.
[[nodiscard]] std::vector<std::string> SettingsWarnings(const Settings& settings);

}  // namespace cli

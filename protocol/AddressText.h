#pragma once

// IPv4 addresses as the program writes them and as commands carry them: "%u.%u.%u.%u",
// plain decimal without leading zeros. Addresses are host order (a.b.c.d is a << 24 | ...).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

/// Four decimal numbers 0 to 255 separated by dots, nothing else: no leading zeros (which
/// some parsers read as octal), no spaces, no shorthand forms like "10.1".
[[nodiscard]] std::optional<std::uint32_t> ParseAddress(std::string_view text);

/// Writes the address with "%u.%u.%u.%u", first byte first.
[[nodiscard]] std::string FormatAddress(std::uint32_t address);

/// The same for four address bytes, first byte first.
[[nodiscard]] std::string FormatAddress(const std::array<std::uint8_t, 4>& bytes);

}  // namespace protocol

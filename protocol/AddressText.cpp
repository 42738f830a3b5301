/*
 * Converts IPv4 addresses between dotted text and a host-order number. ParseAddress eats its view
 * from the front, one number per pass, and accepts a single spelling per address, so formatting a
 * parsed value gives back the same text.
 */
#include "protocol/AddressText.h"

#include <cstdio>

#include "protocol/DeviceProtocol.h"

namespace protocol {

std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') {
        return std::nullopt;
      }
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
      // Giving up at the fourth digit keeps value at 9999 or less, so a long run of digits cannot
      // overflow it.
      if (digits > 3) {
        return std::nullopt;
      }
    }
    if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0')) {
      return std::nullopt;
    }
    text.remove_prefix(digits);
    address = (address << 8) | value;
  }
  if (!text.empty()) {
    return std::nullopt;
  }
  return address;
}

std::string FormatAddress(std::uint32_t address) {
  char text[16] = {};
  (void)std::snprintf(text, sizeof text, kAddressFormat, (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                      (address >> 8) & 0xFFu, address & 0xFFu);
  return text;
}

std::string FormatAddress(const std::array<std::uint8_t, 4>& bytes) {
  return FormatAddress(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                       std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

}  // namespace protocol

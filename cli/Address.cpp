#include "cli/Address.h"

#include <cstdio>

namespace cli {

std::optional<std::uint32_t> ParseDotted(std::string_view text) {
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

std::string FormatDotted(std::uint32_t address) {
  char text[16] = {};
  (void)std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                      (address >> 8) & 0xFF, address & 0xFF);
  return text;
}

std::vector<std::string> SettingsWarnings(const Settings& s) {
  std::vector<std::string> warnings;
  const std::uint32_t inverted = ~s.mask;
  const bool contiguous = (inverted & (inverted + 1)) == 0;
  if (!contiguous) {
    warnings.push_back("mask " + FormatDotted(s.mask) +
                       " is not contiguous (its one bits do not form a prefix)");
    return warnings;  // subnet checks mean nothing without a prefix
  }
  if ((s.gateway & s.mask) != (s.ip & s.mask) && s.gateway != 0) {
    warnings.push_back("gateway " + FormatDotted(s.gateway) + " is outside the subnet " +
                       FormatDotted(s.ip & s.mask) + "/" + FormatDotted(s.mask));
  }
  // A /31 or /32 has no network or broadcast address of its own.
  if (inverted > 1) {
    if ((s.ip & inverted) == 0) {
      warnings.push_back("IP " + FormatDotted(s.ip) + " is the network address of its subnet");
    } else if ((s.ip & inverted) == inverted) {
      warnings.push_back("IP " + FormatDotted(s.ip) + " is the broadcast address of its subnet");
    }
  }
  return warnings;
}

}  // namespace cli

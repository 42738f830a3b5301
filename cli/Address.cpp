/*
 * Finds doubtful but usable IPv4 settings by bit arithmetic on 32-bit addresses and returns a
 * sentence for each; whether to go on is left to the caller.
 */
#include "cli/Address.h"

#include "protocol/AddressText.h"

namespace cli {

using protocol::FormatAddress;

std::vector<std::string> SettingsWarnings(const Settings& s) {
  std::vector<std::string> warnings;
  const std::uint32_t inverted = ~s.mask;
  const bool contiguous = (inverted & (inverted + 1)) == 0;
  if (!contiguous) {
    warnings.push_back("mask " + FormatAddress(s.mask) +
                       " is not contiguous (its one bits do not form a prefix)");
    return warnings;  // subnet checks mean nothing without a prefix
  }
  if ((s.gateway & s.mask) != (s.ip & s.mask) && s.gateway != 0) {
    warnings.push_back("gateway " + FormatAddress(s.gateway) + " is outside the subnet " +
                       FormatAddress(s.ip & s.mask) + "/" + FormatAddress(s.mask));
  }
  // A /31 or /32 has no network or broadcast address of its own.
  if (inverted > 1) {
    if ((s.ip & inverted) == 0) {
      warnings.push_back("IP " + FormatAddress(s.ip) + " is the network address of its subnet");
    } else if ((s.ip & inverted) == inverted) {
      warnings.push_back("IP " + FormatAddress(s.ip) + " is the broadcast address of its subnet");
    }
  }
  return warnings;
}

}  // namespace cli

#pragma once

// Checks of the settings a set-address command gives a device.

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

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

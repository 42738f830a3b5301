#pragma once

// The subcommands of tovrask-cli. Each returns nothing on success, or the error with its
// exit code, which Run prints as one line on stderr.

#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace cli {

core::Result<> RunScan(const std::vector<std::string>& words);
core::Result<> RunListen(const std::vector<std::string>& words);
core::Result<> RunSet(const std::vector<std::string>& words);
core::Result<> RunApply(const std::vector<std::string>& words);
core::Result<> RunDoctor(const std::vector<std::string>& words);

/// Whether a firewall rule (a line of `nft list ruleset` or `iptables-save`) drops or
/// rejects UDP replies: to a reply port from base to base + 10, from the device port 8181,
/// or UDP on every port.
[[nodiscard]] bool FirewallRuleDropsReplies(std::string_view rule, int base);

}  // namespace cli

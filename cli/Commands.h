#pragma once

// Pieces the subcommands share: the result every command returns, the option parser,
// and the options common to several commands.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "cli/Scanner.h"
#include "core/Args.h"

namespace cli {

/// What a command ends with: the exit code and, for every failure, the one line that
/// Run prints on stderr.
struct Outcome {
  int code = kExitOk;
  std::string error;
};

[[nodiscard]] inline Outcome Fail(int code, std::string message) {
  return {code, std::move(message)};
}

using core::Args;
using core::OptionRule;

/// Parses the words with core::ParseArgs; an error text for bad options.
[[nodiscard]] std::optional<std::string> ParseArgs(const std::vector<std::string>& words,
                                                   const std::vector<OptionRule>& known, Args& args);

/// --wait as seconds (a decimal number above 0, at most a day), or an error text.
[[nodiscard]] std::optional<std::string> ParseWait(const Args& args, double fallback, double& seconds);

/// --port as a base port from which eleven are tried.
[[nodiscard]] std::optional<std::string> ParseBasePort(const Args& args, int& port);

[[nodiscard]] Clock::time_point DeadlineAfter(double seconds);

/// Whether a firewall rule (a line of `nft list ruleset` or `iptables-save`) drops or
/// rejects UDP replies: to a reply port from base to base + 10, from the device port 8181,
/// or UDP on every port.
[[nodiscard]] bool FirewallRuleDropsReplies(std::string_view rule, int base);

Outcome RunDoctor(const std::vector<std::string>& words);
extern const char* const kDoctorHelp;
extern const char* const kExitCodesHelp;

}  // namespace cli

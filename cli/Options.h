#pragma once

// The options several commands share, each read from the parsed words into its value or
// a usage error (exit 2).

#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/Scanner.h"
#include "core/Args.h"
#include "core/Result.h"

namespace cli {

using core::Args;
using core::OptionRule;

/// --interface (repeatable), --all-interfaces and --default-route.
extern const std::vector<OptionRule> kTargetOptions;

[[nodiscard]] std::vector<OptionRule> With(std::vector<OptionRule> known,
                                           const std::vector<OptionRule>& more);

/// core::ParseArgs with a bad command line as a usage error.
[[nodiscard]] core::Result<Args> ParseOptions(const std::vector<std::string>& words,
                                              const std::vector<OptionRule>& known);

/// --wait as seconds (a decimal number above 0, at most a day), or the fallback.
[[nodiscard]] core::Result<double> ParseWait(const Args& args, double fallback);

/// --port as a base port from which eleven are tried (default 9876).
[[nodiscard]] core::Result<int> ParseBasePort(const Args& args);

/// --format; without it a table on a terminal, else JSON.
[[nodiscard]] core::Result<Format> ParseFormat(const Args& args);

/// Where probes and commands leave: out of every segment (the default, also named
/// --all-interfaces), out of each --interface, or as the routing table says with
/// --default-route; one of the three.
[[nodiscard]] core::Result<std::vector<Target>> ParseTargets(const Args& args);

/// listen's --interface names (any interface of the host); replies that came in on
/// another are not shown. None: every interface.
[[nodiscard]] core::Result<std::vector<std::string>> ParseListenInterfaces(const Args& args);

/// "2 s", "0.3 s".
[[nodiscard]] std::string WaitText(double seconds);

[[nodiscard]] Clock::time_point DeadlineAfter(double seconds);

}  // namespace cli

/*
 * Turns the options that several commands share into checked values. ParseOptions comes first and
 * splits the words by the command's rules; the other parsers then read from its Args. A bad value
 * comes back as a kExitUsage failure whose message names the option, so nothing is printed here.
 */
#include "cli/Options.h"

#include <sstream>

#include "cli/Cli.h"
#include "cli/System.h"

namespace cli {

// Filled at program start, so a global in another source file must not be built from it: the order
// between files is not fixed.
const std::vector<OptionRule> kTargetOptions = {
    {"--interface", true, true}, {"--all-interfaces", false}, {"--default-route", false}};

std::vector<OptionRule> With(std::vector<OptionRule> known, const std::vector<OptionRule>& more) {
  known.insert(known.end(), more.begin(), more.end());
  return known;
}

core::Result<Args> ParseOptions(const std::vector<std::string>& words, const std::vector<OptionRule>& known) {
  auto parsed = core::ParseArgs(words, known);
  if (!parsed) {
    return core::Fail(kExitUsage, parsed.GetError().message);
  }
  return parsed;
}

core::Result<double> ParseWait(const Args& args, double fallback) {
  const auto text = args.Value("--wait");
  if (!text) {
    return fallback;
  }
  // The range starts at 0, so the second test is what turns "0" away. It may read the value
  // because a failed parse is caught first.
  const auto value = core::ParseDecimal(*text, 0, 86400);
  if (!value || *value <= 0) {
    return core::Fail(kExitUsage,
                      "--wait: '" + *text + "' is not a number of seconds above 0 and at most 86400");
  }
  return *value;
}

core::Result<int> ParseBasePort(const Args& args) {
  const auto text = args.Value("--port");
  if (!text) {
    return 9876;
  }
  // With the highest base, 65525, the eleventh port is 65535, the last one there is.
  const auto value = core::ParseInteger<int>(*text, 1, 65535 - 10);
  if (!value) {
    return core::Fail(
        kExitUsage, "--port: '" + *text + "' is not a port from 1 to 65525 (eleven ports from it are tried)");
  }
  return *value;
}

core::Result<Format> ParseFormat(const Args& args) {
  const auto value = args.Value("--format");
  if (!value) {
    return StdoutIsTerminal() ? Format::Table : Format::Json;
  }
  if (*value == "table") {
    return Format::Table;
  }
  if (*value == "json") {
    return Format::Json;
  }
  if (*value == "csv") {
    return Format::Csv;
  }
  return core::Fail(kExitUsage, "--format: '" + *value + "' is not one of table, json, csv");
}

core::Result<std::vector<Target>> ParseTargets(const Args& args) {
  const char* const choices[] = {"--interface", "--all-interfaces", "--default-route"};
  std::vector<std::string> given;
  for (const char* choice : choices) {
    if (args.Has(choice)) {
      given.emplace_back(choice);
    }
  }
  // A repeated --interface counts once here. With all three options given, the message names the
  // first two in the order of choices.
  if (given.size() > 1) {
    return core::Fail(kExitUsage, given[0] + " and " + given[1] + " exclude each other");
  }
  // --all-interfaces is the default, said out loud.
  return ResolveTargets(args.All("--interface"), args.Has("--default-route"));
}

core::Result<std::vector<std::string>> ParseListenInterfaces(const Args& args) {
  std::vector<std::string> names = args.All("--interface");
  for (const std::string& name : names) {
    if (net::InterfaceIndex(name) == 0) {
      return core::Fail(kExitUsage, "no interface named " + name);
    }
  }
  return names;
}

std::string WaitText(double seconds) {
  std::ostringstream text;
  text << seconds << " s";
  return text.str();
}

Clock::time_point DeadlineAfter(double seconds) {
  // The cast is required because fractional seconds do not convert implicitly to whole clock
  // ticks; 0.3 s keeps its fraction down to one tick.
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace cli

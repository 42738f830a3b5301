/*
 * Picks the subcommand from the first argument, hands it the remaining words and turns its result
 * into the exit code. A subcommand prints its own output and returns a failure as message and
 * code. That message is written here, after stdout is flushed, so that it follows the output it
 * belongs to.
 */
#include "cli/Cli.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/Text.h"

namespace cli {

int Run(int argc, char** argv) {
  // The min keeps the start inside argv when no command is given; the list is then empty.
  const std::vector<std::string> words(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc >= 2 ? argv[1] : "";
  core::Result<> outcome;
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp(kMainHelp);
  } else if (command == "scan") {
    outcome = RunScan(words);
  } else if (command == "listen") {
    outcome = RunListen(words);
  } else if (command == "set") {
    outcome = RunSet(words);
  } else if (command == "apply") {
    outcome = RunApply(words);
  } else if (command == "doctor") {
    outcome = RunDoctor(words);
  } else if (command.empty()) {
    outcome = core::Fail(kExitUsage, "no command given; try 'tovrask-cli --help'");
  } else {
    outcome = core::Fail(kExitUsage, "unknown command '" + command + "'; try 'tovrask-cli --help'");
  }
  (void)std::fflush(stdout);
  // The one place where a failure becomes the line on stderr.
  if (!outcome) {
    (void)std::fprintf(stderr, "tovrask-cli: %s\n", TerminalSafe(outcome.GetError().message).c_str());
    return outcome.GetError().code;
  }
  return kExitOk;
}

}  // namespace cli

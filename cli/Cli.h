#pragma once

// tovrask-cli: scans and set-address commands from the shell.

namespace cli {

/// Exit codes, the same for every subcommand.
enum ExitCode : int {
  kExitOk = 0,        // devices answered; the command succeeded; Confirmed
  kExitNone = 1,      // no device answered
  kExitUsage = 2,     // bad command line, address or plan
  kExitSocket = 3,    // no free port, a send or another socket call failed
  kExitMismatch = 4,  // --verify: the device reports other settings than were sent
  kExitTimeout = 5,   // --verify: the device did not answer in time
};

/// Runs the command line; prints any error as one line on stderr and returns the exit code.
int Run(int argc, char** argv);

}  // namespace cli

#pragma once

// Running tovrask-cli and tovrask-sim as child processes, and reading the CLI's JSON and
// CSV output with Python's own parsers.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/Process.h"

namespace clitest {

using namespace std::chrono_literals;

struct CliResult {
  bool finished = false;  // false: it had to be killed after the timeout
  int code = -1;
  std::string out;
  std::vector<std::string> outLines;
  std::string err;
  std::vector<std::string> errLines;
};

[[nodiscard]] std::string CliPath();

/// Starts tovrask-cli with the arguments (the program name is added).
[[nodiscard]] testutil::Process StartCli(const std::vector<std::string>& args);

/// Waits for a started CLI to end and collects its output.
[[nodiscard]] CliResult Finish(testutil::Process& process, std::chrono::milliseconds timeout = 30s);

/// Runs tovrask-cli to its end.
[[nodiscard]] CliResult RunCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout = 30s);

using Record = std::map<std::string, std::string>;

/// Parses the text with python3's json module (as a strict UTF-8 array of flat objects) or
/// its csv module (a header row, then records). Every value becomes its text; numbers keep
/// their JSON form. Nothing when the parser refused the text; `error` says why.
[[nodiscard]] std::optional<std::vector<Record>> ParseJson(const std::string& text, std::string& error);
[[nodiscard]] std::optional<std::vector<Record>> ParseCsv(const std::string& text, std::string& error);

/// Waits until something is bound to the UDP port on all interfaces (the CLI is ready).
[[nodiscard]] bool WaitUntilPortTaken(int port, std::chrono::milliseconds timeout = 5s);

}  // namespace clitest

/*
 * Runs the command-line program as a child process, collects what it prints and turns its JSON or
 * CSV into records by way of Python. StartCli gives a test a running child to interact with,
 * Finish waits for it and drains its output, and RunCli does both in turn. Parsing takes a
 * temporary file and a second child, python3 from PATH, whose plain line format is rebuilt into
 * maps here.
 */
#include "tests/cli/CliHarness.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/common/TestSupport.h"

namespace clitest {
namespace {

// A newline at the end adds no empty last line, and a carriage return stays in its line:
// "a\r\nb\n" gives "a\r" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// Prints every record as "key<TAB>value" lines, records separated by an empty line; values
// have no newlines (the CLI writes none into fields), so this reads back unambiguously.
constexpr const char* kPythonReader = R"PY(
import csv, io, json, sys
kind, path = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8", errors="strict", newline="") as f:
    text = f.read()
if kind == "json":
    data = json.loads(text)
    if not isinstance(data, list):
        sys.exit("not a JSON array")
    records = []
    for item in data:
        if not isinstance(item, dict):
            sys.exit("an element is not an object")
        records.append({k: (v if isinstance(v, str) else json.dumps(v)) for k, v in item.items()})
else:
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if not rows:
        sys.exit("no header row")
    header = rows[0]
    records = []
    for row in rows[1:]:
        if len(row) != len(header):
            sys.exit("a row has %d cells, the header %d" % (len(row), len(header)))
        records.append(dict(zip(header, row)))
out = []
for r in records:
    for k, v in r.items():
        out.append("%s\t%s" % (k, v))
    out.append("")
sys.stdout.write("\n".join(out) + ("\n" if out else ""))
)PY";

std::optional<std::vector<Record>> ParseWithPython(const char* kind, const std::string& text,
                                                   std::string& error) {
  // mkstemp writes the final name over the X's, so this must be a writable array; afterwards it
  // holds the path given to Python.
  char path[] = "/tmp/tovrask-cli-output-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    error = "mkstemp failed";
    return std::nullopt;
  }
  (void)::write(fd, text.data(), text.size());
  ::close(fd);
  testutil::Process python({"python3", "-c", kPythonReader, kind, path});
  const auto status = python.Wait(20s);
  std::string out;
  while (auto line = python.ReadLine(0ms)) {
    out += *line + "\n";
  }
  ::unlink(path);
  // Checked only after the unlink above, so the temporary file is removed when the parser refuses
  // the text too.
  if (!status || !status->exited || status->code != 0) {
    error = "python3 " + std::string(kind) + " parser refused the output: " + python.Stderr();
    return std::nullopt;
  }
  std::vector<Record> records;
  Record current;
  for (const std::string& line : SplitLines(out)) {
    // An empty line closes a record: "a<TAB>1", "b<TAB>2" and an empty line give one map with two
    // keys. Fields with no empty line after them would be dropped.
    if (line.empty()) {
      records.push_back(current);
      current.clear();
      continue;
    }
    const std::size_t tab = line.find('\t');
    // Only the first tab separates, so a value may hold tabs itself.
    current[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
  }
  return records;
}

}  // namespace

std::string CliPath() {
  return testutil::BinaryPath("cli/tovrask-cli");
}

testutil::Process StartCli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {CliPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::Process(argv);
}

CliResult Finish(testutil::Process& process, std::chrono::milliseconds timeout) {
  CliResult result;
  const auto status = process.Wait(timeout);
  // True only for a normal exit. A timeout or death by signal leaves the code at -1, which no
  // expected exit status equals.
  result.finished = status.has_value() && status->exited;
  result.code = result.finished ? status->code : -1;
  while (auto line = process.ReadLine(0ms)) {
    result.out += *line + "\n";
    result.outLines.push_back(*line);
  }
  result.err = process.Stderr();
  result.errLines = SplitLines(result.err);
  return result;
}

CliResult RunCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  testutil::Process process = StartCli(args);
  return Finish(process, timeout);
}

std::optional<std::vector<Record>> ParseJson(const std::string& text, std::string& error) {
  return ParseWithPython("json", text, error);
}

std::optional<std::vector<Record>> ParseCsv(const std::string& text, std::string& error) {
  return ParseWithPython("csv", text, error);
}

bool WaitUntilPortTaken(int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The port counts as taken when binding it here fails. A socket that does open is a temporary
    // of this condition, so it is gone before the sleep and leaves the port to the child.
    if (!testutil::HoldPort(static_cast<std::uint16_t>(port)).IsOpen()) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace clitest

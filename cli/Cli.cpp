#include "cli/Cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/Address.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/Plan.h"
#include "cli/System.h"
#include "cli/Text.h"
#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace cli {

const char* const kExitCodesHelp =
    "Exit status:\n"
    "  0  success: devices answered, the command was sent, or --verify says Confirmed\n"
    "  1  no device answered (the device named by set or a plan row included)\n"
    "  2  usage error: unknown option, bad value or address, invalid plan row\n"
    "  3  socket error: no free port from the base, a send or another socket call failed\n"
    "  4  Mismatch: with --verify, the device reports other settings than were sent\n"
    "  5  Timeout: with --verify, the device did not answer before --wait ran out\n"
    "     (or before an interrupt)\n";

namespace {

constexpr const char* kMainHelp =
    "usage: tovrask-cli COMMAND [OPTIONS]\n"
    "\n"
    "Finds devices on the LAN by a broadcast probe and gives them IP settings.\n"
    "\n"
    "Commands:\n"
    "  scan     broadcast the probe and print the devices that answer\n"
    "  listen   print replies that arrive without a probe\n"
    "  set      send a set-address command to one device\n"
    "  apply    send set-address commands from a CSV plan\n"
    "  doctor   look for reasons why no device answers\n"
    "\n"
    "'tovrask-cli COMMAND --help' describes each command.\n";

constexpr const char* kScanHelp =
    "usage: tovrask-cli scan [--wait SECONDS] [--format table|json|csv] [--port BASE]\n"
    "                        [--interface NAME ... | --all-interfaces]\n"
    "\n"
    "Broadcasts \"hello gateway all\" to 255.255.255.255:8181 from the first free port of\n"
    "BASE to BASE+10 and prints every device that answers within the wait.\n"
    "\n"
    "  --wait SECONDS     how long to collect replies (default 2)\n"
    "  --format FORMAT    table (default on a terminal, printed as replies arrive),\n"
    "                     json (default otherwise) or csv\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "  --interface NAME   send the probe out of this interface; may be repeated\n"
    "  --all-interfaces   send the probe out of every up IPv4 interface\n"
    "\n"
    "Without --interface the probe leaves as the routing table says (the default route).\n"
    "Fields: serial, serial_hex (json: only for a serial that is not ASCII), ip, mask,\n"
    "gateway, dns, received (ISO 8601), source_address, source_port, interface.\n"
    "\n";

constexpr const char* kListenHelp =
    "usage: tovrask-cli listen [--wait SECONDS] [--format table|json|csv] [--port BASE]\n"
    "\n"
    "Opens the first free port from BASE and prints the replies that arrive, without\n"
    "sending a probe, until interrupted (Ctrl-C) or until --wait runs out.\n"
    "\n"
    "  --wait SECONDS     stop after this long (default: until interrupted)\n"
    "  --format FORMAT    table, json or csv, as for scan\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "\n";

constexpr const char* kSetHelp =
    "usage: tovrask-cli set SERIAL | --serial-hex HEX\n"
    "                       [--ip A] [--mask M] [--gateway G] [--dns D]\n"
    "                       [--verify] [--dry-run] [--wait SECONDS] [--port BASE]\n"
    "                       [--interface NAME ... | --all-interfaces]\n"
    "\n"
    "Broadcasts the set-address command SERIAL:IP:MASK:GATEWAY:DNS to 255.255.255.255:8181.\n"
    "Addresses are strict dotted decimal. A setting left out is taken from the device's\n"
    "current reply (a scan runs first; the device must answer). A non-contiguous mask, a\n"
    "gateway outside the subnet, or the network or broadcast address as IP give a warning.\n"
    "\n"
    "  --serial-hex HEX   the serial number as hex bytes (as scan --format json shows it)\n"
    "  --verify           probe until the device reports the new settings: prints\n"
    "                     Confirmed, Mismatch (field by field) or Timeout\n"
    "  --dry-run          print the command bytes (text, then hex) and send no command;\n"
    "                     a probe is still sent if settings must be taken from the device\n"
    "  --wait SECONDS     how long to wait for the device's reply, for the current\n"
    "                     settings and for --verify (default 5)\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "  --interface NAME   send out of this interface; may be repeated\n"
    "  --all-interfaces   send out of every up IPv4 interface\n"
    "\n";

constexpr const char* kApplyHelp =
    "usage: tovrask-cli apply PLAN.csv [--verify] [--wait SECONDS] [--port BASE]\n"
    "                         [--interface NAME ... | --all-interfaces]\n"
    "\n"
    "Sends one set-address command per row of PLAN.csv, in order. Columns: serial, ip,\n"
    "mask, gateway, dns; an empty cell keeps the device's current value. A first row\n"
    "starting with \"serial\" is a header; \"serial_hex\" there means the first column is\n"
    "hex. Blank lines and lines starting with # are skipped. Every row is checked before\n"
    "anything is sent: one invalid row and nothing is sent. A result line per row follows.\n"
    "\n"
    "  --verify           verify each row as set --verify does\n"
    "  --wait SECONDS     how long to wait for replies (default 5)\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "  --interface NAME   send out of this interface; may be repeated\n"
    "  --all-interfaces   send out of every up IPv4 interface\n"
    "\n"
    "When rows fail, the exit status is that of the first failing row.\n"
    "\n";

const std::vector<OptionRule> kTargetOptions = {{"--interface", true, true}, {"--all-interfaces", false}};

std::vector<OptionRule> With(std::vector<OptionRule> known, const std::vector<OptionRule>& more) {
  known.insert(known.end(), more.begin(), more.end());
  return known;
}

void PrintHelp(const char* text) {
  (void)std::fputs(text, stdout);
  (void)std::fputs(kExitCodesHelp, stdout);
}

std::optional<std::string> ParseTargets(const Args& args, std::vector<Target>& targets) {
  if (args.Has("--all-interfaces") && args.Has("--interface")) {
    return std::string("--interface and --all-interfaces exclude each other");
  }
  return ResolveTargets(args.All("--interface"), args.Has("--all-interfaces"), targets);
}

std::optional<std::string> ParseFormat(const Args& args, Format& format) {
  const auto value = args.Value("--format");
  if (!value) {
    format = StdoutIsTerminal() ? Format::Table : Format::Json;
    return std::nullopt;
  }
  if (*value == "table") {
    format = Format::Table;
  } else if (*value == "json") {
    format = Format::Json;
  } else if (*value == "csv") {
    format = Format::Csv;
  } else {
    return "--format: '" + *value + "' is not one of table, json, csv";
  }
  return std::nullopt;
}

std::string WaitText(double seconds) {
  std::ostringstream text;
  text << seconds << " s";
  return text.str();
}

// Replies can arrive more than once (a probe that reaches a device by two paths); the same
// text from the same sender on the same interface is one device.
class Seen {
 public:
  bool Insert(const Reply& r) {
    return m_keys
        .insert(r.text + '\n' + std::to_string(r.from.sin_addr.s_addr) + ':' +
                std::to_string(r.from.sin_port) + '\n' + r.interfaceName)
        .second;
  }

 private:
  std::set<std::string> m_keys;
};

// scan and listen: collect, print, exit 0 with devices and 1 without.
Outcome Collect(const std::vector<std::string>& words, bool probe) {
  std::vector<OptionRule> known = {{"--wait", true}, {"--format", true}, {"--port", true}};
  if (probe) {
    known = With(known, kTargetOptions);
  }
  Args args;
  if (auto e = ParseArgs(words, known, args)) {
    return Fail(kExitUsage, *e);
  }
  if (args.help) {
    PrintHelp(probe ? kScanHelp : kListenHelp);
    return {};
  }
  if (!args.positional.empty()) {
    return Fail(kExitUsage, "unexpected argument '" + args.positional.front() + "'");
  }
  double wait = 0;
  const bool forever = !probe && !args.Has("--wait");
  int port = 0;
  Format format{};
  std::vector<Target> targets;
  if (auto e = ParseWait(args, 2.0, wait)) return Fail(kExitUsage, *e);
  if (auto e = ParseBasePort(args, port)) return Fail(kExitUsage, *e);
  if (auto e = ParseFormat(args, format)) return Fail(kExitUsage, *e);
  if (probe) {
    if (auto e = ParseTargets(args, targets)) return Fail(kExitUsage, *e);
  }

  Scanner scanner;
  if (auto e = scanner.Open(port)) return Fail(kExitSocket, *e);
  InstallInterruptHandler();
  if (probe) {
    if (auto e = scanner.Broadcast(protocol::kProbe, targets)) return Fail(kExitSocket, *e);
  }
  ReplyPrinter printer(format, stdout);
  Seen seen;
  const auto deadline = forever ? Clock::time_point::max() : DeadlineAfter(wait);
  scanner.Collect(deadline, [&](const Reply& r) {
    if (seen.Insert(r)) {
      printer.Add(r);
    }
    return true;
  });
  printer.Finish();
  if (printer.Count() == 0) {
    const std::string how = forever ? "before the interrupt" : "within " + WaitText(wait);
    return Fail(kExitNone, std::string(probe ? "no device answered " : "no reply arrived ") + how +
                               " on port " + std::to_string(scanner.Port()) +
                               "; 'tovrask-cli doctor' may tell why");
  }
  return {};
}

// The four settings as wanted: given on the command line or taken from the device.
struct Wanted {
  std::optional<std::uint32_t> value[4];
};

constexpr const char* kFieldNames[4] = {"ip", "mask", "gateway", "dns"};

std::string FieldOf(const protocol::DeviceRecord& record, int field) {
  const char* fields[4] = {record.ip, record.mask, record.gateway, record.dns};
  return fields[field];
}

// Fills the settings left out from the device's reply, or says why it cannot.
std::optional<Outcome> FillFromDevice(const protocol::DeviceRecord& record, const std::string& shown,
                                      std::optional<std::uint32_t> (&value)[4], Settings& settings) {
  std::uint32_t* out[4] = {&settings.ip, &settings.mask, &settings.gateway, &settings.dns};
  for (int i = 0; i < 4; ++i) {
    if (value[i]) {
      *out[i] = *value[i];
      continue;
    }
    const auto current = protocol::ParseAddress(FieldOf(record, i));
    if (!current) {
      return Fail(kExitUsage, "device " + shown + " reports " + kFieldNames[i] + " '" +
                                  core::DecodeDeviceText(FieldOf(record, i)) +
                                  "', which is no address; give --" + kFieldNames[i]);
    }
    *out[i] = *current;
  }
  return std::nullopt;
}

// Scans until every serial in `wanted` answered or the deadline; returns the latest
// record of each.
std::map<std::string, protocol::DeviceRecord> FindDevices(Scanner& scanner,
                                                          const std::vector<Target>& targets,
                                                          const std::set<std::string>& wanted, double wait,
                                                          std::optional<std::string>& error) {
  std::map<std::string, protocol::DeviceRecord> found;
  if (wanted.empty()) {
    return found;
  }
  error = scanner.Broadcast(protocol::kProbe, targets);
  if (error) {
    return found;
  }
  scanner.Collect(DeadlineAfter(wait), [&](const Reply& r) {
    if (wanted.count(r.record.serial) != 0) {
      found[r.record.serial] = r.record;
    }
    return found.size() < wanted.size();
  });
  return found;
}

enum class Verdict { Confirmed, Mismatch, Timeout, Interrupted };

struct Verification {
  Verdict verdict = Verdict::Timeout;
  std::vector<std::string> differences;  // "mask: sent 255.255.0.0, device reports 255.255.255.0"
};

bool Reports(const protocol::DeviceRecord& record, int field, std::uint32_t wanted) {
  const auto reported = protocol::ParseAddress(FieldOf(record, field));
  return reported && *reported == wanted;
}

// Probes every half second until the device reports all four settings or the deadline.
Verification Verify(Scanner& scanner, const std::vector<Target>& targets, const std::string& serial,
                    const Settings& settings, double wait, std::optional<std::string>& error) {
  const std::uint32_t want[4] = {settings.ip, settings.mask, settings.gateway, settings.dns};
  const auto deadline = DeadlineAfter(wait);
  std::optional<protocol::DeviceRecord> last;
  bool confirmed = false;
  while (!confirmed && Clock::now() < deadline && !Interrupted()) {
    error = scanner.Broadcast(protocol::kProbe, targets);
    if (error) {
      return {};
    }
    const auto next = std::min(deadline, Clock::now() + std::chrono::milliseconds(500));
    scanner.Collect(next, [&](const Reply& r) {
      if (serial != r.record.serial) {
        return true;
      }
      last = r.record;
      confirmed = Reports(r.record, 0, want[0]) && Reports(r.record, 1, want[1]) &&
                  Reports(r.record, 2, want[2]) && Reports(r.record, 3, want[3]);
      return !confirmed;
    });
  }
  Verification v;
  if (confirmed) {
    v.verdict = Verdict::Confirmed;
  } else if (last) {
    v.verdict = Verdict::Mismatch;
    for (int i = 0; i < 4; ++i) {
      if (!Reports(*last, i, want[i])) {
        v.differences.push_back(std::string(kFieldNames[i]) + ": sent " + protocol::FormatAddress(want[i]) +
                                ", device reports " +
                                TerminalSafe(core::DecodeDeviceText(FieldOf(*last, i))));
      }
    }
  } else {
    v.verdict = Interrupted() ? Verdict::Interrupted : Verdict::Timeout;
  }
  return v;
}

std::string CommandFor(const std::string& serial, const Settings& s) {
  return protocol::FormatSetCommand(
      serial.c_str(), protocol::FormatAddress(s.ip).c_str(), protocol::FormatAddress(s.mask).c_str(),
      protocol::FormatAddress(s.gateway).c_str(), protocol::FormatAddress(s.dns).c_str());
}

void PrintWarnings(const std::string& shown, const Settings& settings) {
  for (const std::string& w : SettingsWarnings(settings)) {
    (void)std::fprintf(stderr, "tovrask-cli: warning: %s: %s\n", shown.c_str(), w.c_str());
  }
}

std::string Shown(const std::string& serial) {
  return TerminalSafe(core::DecodeDeviceText(serial));
}

// Sends the command and, when asked, verifies it; prints the result line(s) with `prefix`.
Outcome SendAndVerify(Scanner& scanner, const std::vector<Target>& targets, const std::string& serial,
                      const Settings& settings, bool verify, double wait, const std::string& prefix) {
  const std::string command = CommandFor(serial, settings);
  if (auto e = scanner.Broadcast(command, targets)) {
    return Fail(kExitSocket, *e);
  }
  const std::string shown = Shown(serial);
  if (!verify) {
    (void)std::printf("%sSent %zu bytes to 255.255.255.255:%u: %s\n", prefix.c_str(), command.size(),
                      protocol::kDevicePort, TerminalSafe(core::DecodeDeviceText(command)).c_str());
    return {};
  }
  std::optional<std::string> error;
  const Verification v = Verify(scanner, targets, serial, settings, wait, error);
  if (error) {
    return Fail(kExitSocket, *error);
  }
  switch (v.verdict) {
    case Verdict::Confirmed:
      (void)std::printf(
          "%sConfirmed: %s reports ip %s mask %s gateway %s dns %s\n", prefix.c_str(), shown.c_str(),
          protocol::FormatAddress(settings.ip).c_str(), protocol::FormatAddress(settings.mask).c_str(),
          protocol::FormatAddress(settings.gateway).c_str(), protocol::FormatAddress(settings.dns).c_str());
      return {};
    case Verdict::Mismatch: {
      std::string fields;
      (void)std::printf("%sMismatch: %s\n", prefix.c_str(), shown.c_str());
      for (const std::string& d : v.differences) {
        (void)std::printf("%s  %s\n", prefix.c_str(), d.c_str());
        fields += (fields.empty() ? "" : ", ") + d.substr(0, d.find(':'));
      }
      return Fail(kExitMismatch,
                  "Mismatch: " + shown + " reports other settings than were sent (" + fields + ")");
    }
    case Verdict::Timeout:
      (void)std::printf("%sTimeout: %s\n", prefix.c_str(), shown.c_str());
      return Fail(kExitTimeout,
                  "Timeout: " + shown + " did not answer within " + WaitText(wait) + " after the command");
    case Verdict::Interrupted:
      break;
  }
  return Fail(kExitTimeout, "interrupted before " + shown + " answered");
}

Outcome RunSet(const std::vector<std::string>& words) {
  const std::vector<OptionRule> known = With({{"--ip", true},
                                              {"--mask", true},
                                              {"--gateway", true},
                                              {"--dns", true},
                                              {"--serial-hex", true},
                                              {"--verify", false},
                                              {"--dry-run", false},
                                              {"--wait", true},
                                              {"--port", true}},
                                             kTargetOptions);
  Args args;
  if (auto e = ParseArgs(words, known, args)) return Fail(kExitUsage, *e);
  if (args.help) {
    PrintHelp(kSetHelp);
    return {};
  }
  std::string serial;
  if (args.Has("--serial-hex")) {
    if (!args.positional.empty()) {
      return Fail(kExitUsage, "give the serial number either as SERIAL or with --serial-hex, not both");
    }
    const auto bytes = core::BytesFromHex(*args.Value("--serial-hex"));
    if (!bytes) {
      return Fail(kExitUsage, "--serial-hex: '" + *args.Value("--serial-hex") +
                                  "' is not hex (two digits 0-9a-f per byte)");
    }
    serial = *bytes;
  } else if (args.positional.size() == 1) {
    serial = args.positional.front();
  } else {
    return Fail(kExitUsage, args.positional.empty() ? "set needs the SERIAL of the device (see set --help)"
                                                    : "unexpected argument '" + args.positional[1] + "'");
  }
  if (auto problem = SerialProblem(serial)) return Fail(kExitUsage, *problem);

  Wanted wanted;
  for (int i = 0; i < 4; ++i) {
    const std::string option = std::string("--") + kFieldNames[i];
    if (const auto text = args.Value(option)) {
      wanted.value[i] = protocol::ParseAddress(*text);
      if (!wanted.value[i]) {
        return Fail(kExitUsage,
                    option + ": '" + *text +
                        "' is not a dotted-decimal IPv4 address (four numbers 0-255, no leading zeros)");
      }
    }
  }
  double wait = 0;
  int port = 0;
  std::vector<Target> targets;
  if (auto e = ParseWait(args, 5.0, wait)) return Fail(kExitUsage, *e);
  if (auto e = ParseBasePort(args, port)) return Fail(kExitUsage, *e);
  if (auto e = ParseTargets(args, targets)) return Fail(kExitUsage, *e);
  const bool dryRun = args.Has("--dry-run");
  const std::string shown = Shown(serial);

  const bool complete = wanted.value[0] && wanted.value[1] && wanted.value[2] && wanted.value[3];
  Settings settings;
  Scanner scanner;
  const bool needSocket = !complete || !dryRun;
  if (needSocket) {
    if (auto e = scanner.Open(port)) return Fail(kExitSocket, *e);
    InstallInterruptHandler();
  }
  if (complete) {
    settings = {*wanted.value[0], *wanted.value[1], *wanted.value[2], *wanted.value[3]};
  } else {
    std::optional<std::string> error;
    const auto found = FindDevices(scanner, targets, {serial}, wait, error);
    if (error) return Fail(kExitSocket, *error);
    if (found.empty()) {
      return Fail(kExitNone,
                  "device " + shown + " did not answer within " + WaitText(wait) +
                      "; give all of --ip, --mask, --gateway and --dns, or see 'tovrask-cli doctor'");
    }
    if (auto failed = FillFromDevice(found.begin()->second, shown, wanted.value, settings)) return *failed;
  }
  PrintWarnings(shown, settings);
  if (dryRun) {
    const std::string command = CommandFor(serial, settings);
    (void)std::fwrite(command.data(), 1, command.size(), stdout);
    (void)std::printf("\n%s\n", core::HexOf(command).c_str());
    return {};
  }
  return SendAndVerify(scanner, targets, serial, settings, args.Has("--verify"), wait, "");
}

Outcome RunApply(const std::vector<std::string>& words) {
  const std::vector<OptionRule> known =
      With({{"--verify", false}, {"--wait", true}, {"--port", true}}, kTargetOptions);
  Args args;
  if (auto e = ParseArgs(words, known, args)) return Fail(kExitUsage, *e);
  if (args.help) {
    PrintHelp(kApplyHelp);
    return {};
  }
  if (args.positional.size() != 1) {
    return Fail(kExitUsage, args.positional.empty() ? "apply needs the PLAN.csv file (see apply --help)"
                                                    : "unexpected argument '" + args.positional[1] + "'");
  }
  double wait = 0;
  int port = 0;
  std::vector<Target> targets;
  if (auto e = ParseWait(args, 5.0, wait)) return Fail(kExitUsage, *e);
  if (auto e = ParseBasePort(args, port)) return Fail(kExitUsage, *e);
  if (auto e = ParseTargets(args, targets)) return Fail(kExitUsage, *e);

  const std::string& path = args.positional.front();
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return Fail(kExitUsage, "cannot read " + path + ": " + std::strerror(errno));
  }
  std::ostringstream content;
  content << file.rdbuf();
  const Plan plan = ParsePlan(content.str());
  if (!plan.problems.empty()) {
    std::string all;
    for (const std::string& p : plan.problems) {
      all += (all.empty() ? "" : "; ") + p;
    }
    return Fail(kExitUsage, path + ": nothing sent, " + std::to_string(plan.problems.size()) +
                                " invalid row" + (plan.problems.size() == 1 ? "" : "s") + ": " + all);
  }
  if (plan.rows.empty()) {
    return Fail(kExitUsage, path + ": the plan has no rows");
  }

  Scanner scanner;
  if (auto e = scanner.Open(port)) return Fail(kExitSocket, *e);
  InstallInterruptHandler();
  std::set<std::string> needed;
  for (const PlanRow& row : plan.rows) {
    if (row.KeepsAny()) {
      needed.insert(row.serial);
    }
  }
  std::optional<std::string> error;
  const auto found = FindDevices(scanner, targets, needed, wait, error);
  if (error) return Fail(kExitSocket, *error);

  Outcome first;
  int failed = 0;
  for (const PlanRow& row : plan.rows) {
    const std::string shown = Shown(row.serial);
    const std::string prefix = "line " + std::to_string(row.line) + " " + shown + ": ";
    Outcome outcome;
    Settings settings;
    std::optional<std::uint32_t> value[4] = {row.ip, row.mask, row.gateway, row.dns};
    const auto device = found.find(row.serial);
    if (row.KeepsAny() && device == found.end()) {
      (void)std::printf("%snot found: did not answer within %s, nothing sent\n", prefix.c_str(),
                        WaitText(wait).c_str());
      outcome = Fail(kExitNone, "device " + shown + " did not answer");
    } else if (auto problem = FillFromDevice(row.KeepsAny() ? device->second : protocol::DeviceRecord{},
                                             shown, value, settings)) {
      (void)std::printf("%s%s, nothing sent\n", prefix.c_str(), TerminalSafe(problem->error).c_str());
      outcome = *problem;
    } else {
      PrintWarnings(shown, settings);
      outcome = SendAndVerify(scanner, targets, row.serial, settings, args.Has("--verify"), wait, prefix);
      if (outcome.code == kExitSocket) {
        return outcome;  // the socket is gone; the other rows would fail the same way
      }
    }
    (void)std::fflush(stdout);
    if (outcome.code != kExitOk) {
      if (failed++ == 0) {
        first = outcome;
      }
    }
  }
  if (failed > 0) {
    return Fail(first.code, std::to_string(failed) + " of " + std::to_string(plan.rows.size()) +
                                " rows failed; first: " + first.error);
  }
  return {};
}

}  // namespace

std::optional<std::string> ParseArgs(const std::vector<std::string>& words,
                                     const std::vector<OptionRule>& known, Args& args) {
  auto parsed = core::ParseArgs(words, known);
  if (!parsed) {
    return parsed.GetError().message;
  }
  args = std::move(parsed).Value();
  return std::nullopt;
}

std::optional<std::string> ParseWait(const Args& args, double fallback, double& seconds) {
  seconds = fallback;
  const auto text = args.Value("--wait");
  if (!text) {
    return std::nullopt;
  }
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text->c_str(), &end);
  if (text->empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0 || value > 86400) {
    return "--wait: '" + *text + "' is not a number of seconds above 0 and at most 86400";
  }
  seconds = value;
  return std::nullopt;
}

std::optional<std::string> ParseBasePort(const Args& args, int& port) {
  port = 9876;
  const auto text = args.Value("--port");
  if (!text) {
    return std::nullopt;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || errno != 0 || value < 1 || value > 65535 - 10) {
    return "--port: '" + *text + "' is not a port from 1 to 65525 (eleven ports from it are tried)";
  }
  port = static_cast<int>(value);
  return std::nullopt;
}

Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int Run(int argc, char** argv) {
  std::vector<std::string> words(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc >= 2 ? argv[1] : "";
  Outcome outcome;
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp(kMainHelp);
  } else if (command == "scan") {
    outcome = Collect(words, true);
  } else if (command == "listen") {
    outcome = Collect(words, false);
  } else if (command == "set") {
    outcome = RunSet(words);
  } else if (command == "apply") {
    outcome = RunApply(words);
  } else if (command == "doctor") {
    outcome = RunDoctor(words);
  } else if (command.empty()) {
    outcome = Fail(kExitUsage, "no command given; try 'tovrask-cli --help'");
  } else {
    outcome = Fail(kExitUsage, "unknown command '" + command + "'; try 'tovrask-cli --help'");
  }
  (void)std::fflush(stdout);
  // The one place where a failure becomes the line on stderr.
  if (outcome.code != kExitOk) {
    (void)std::fprintf(stderr, "tovrask-cli: %s\n", TerminalSafe(outcome.error).c_str());
  }
  return outcome.code;
}

}  // namespace cli

// set and apply: set-address commands for one device or a plan of them, with the settings
// left out taken from the device's reply and, when asked, verified afterwards.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli/Address.h"
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/Options.h"
#include "cli/Plan.h"
#include "cli/Text.h"
#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace cli {
namespace {

// Replies that come after every wanted device answered, and may still disagree with it.
constexpr std::chrono::milliseconds kLaterReplies{300};

// Index i means the same setting here, in Wanted, in FieldOf and in the local arrays of
// FillFromDevice and Verify, so a change of order has to be made in all of them. RunSet also
// builds its option names from these, as "--" plus the name.
constexpr const char* kFieldNames[4] = {"ip", "mask", "gateway", "dns"};

using Wanted = std::optional<std::uint32_t>[4];

// `field` must be 0 to 3, in the order of kFieldNames. The result is a std::string so that callers
// compare the text and not the pointers.
std::string FieldOf(const protocol::DeviceRecord& record, int field) {
  const char* fields[4] = {record.ip, record.mask, record.gateway, record.dns};
  return fields[field];
}

// For messages only. Matching replies and building the command need the raw serial, which may hold
// bytes that do not print, for example when it was given with --serial-hex.
std::string Shown(const std::string& serial) {
  return core::DisplayText(serial);
}

// What the replies for one serial reported.
struct Found {
  // FillFromDevice reads the settings left out from this record and uses the others only to detect
  // a disagreement.
  protocol::DeviceRecord record;               // the latest
  std::vector<protocol::DeviceRecord> others;  // earlier ones that differ from it
};

// Where the settings come from: the command line of set, or a row of an apply plan (which
// says "nothing sent" itself).
enum class Source { CommandLine, PlanRow };

// How to give a setting explicitly.
std::string HowToGive(Source source, const char* field) {
  // The text goes straight into an error message, so it names the remedy the user has: an option
  // for set, a column for a plan row.
  return source == Source::CommandLine ? std::string("give --") + field
                                       : std::string("give the ") + field + " in the row";
}

// Fills the settings left out from the device's reply, or says why it cannot: a field
// that is no address, or replies for the serial that disagree on a field taken from them
// (two devices, or someone posing as one, answer for it).
core::Result<> FillFromDevice(const Found& found, const std::string& shown, const Wanted& value,
                              Settings& settings, Source source) {
  // Pointers into `settings`, in the order of kFieldNames, let one loop fill all four members.
  std::uint32_t* out[4] = {&settings.ip, &settings.mask, &settings.gateway, &settings.dns};
  for (int i = 0; i < 4; ++i) {
    // A given value wins before the replies are looked at, so a disagreement or an unreadable
    // address in that field does no harm.
    if (value[i]) {
      *out[i] = *value[i];
      continue;
    }
    const std::string reported = FieldOf(found.record, i);
    // Two replies that differ in the gateway alone stop the command when the gateway is left out,
    // but not when it is given and just the mask has to be filled in.
    for (const protocol::DeviceRecord& other : found.others) {
      if (FieldOf(other, i) != reported) {
        return core::Fail(kExitUsage, "replies for " + shown + " disagree on " + kFieldNames[i] + " (" +
                                          core::DisplayText(FieldOf(other, i)) + " and " +
                                          core::DisplayText(reported) + "); " +
                                          (source == Source::CommandLine ? "nothing sent; " : "") +
                                          HowToGive(source, kFieldNames[i]) + " to choose");
      }
    }
    // The reported field is text from the network; it becomes a setting only if it parses as an
    // address.
    const auto current = protocol::ParseAddress(reported);
    if (!current) {
      return core::Fail(kExitUsage, "device " + shown + " reports " + kFieldNames[i] + " '" +
                                        core::DisplayText(reported) + "', which is no address; " +
                                        HowToGive(source, kFieldNames[i]));
    }
    *out[i] = *current;
  }
  return {};
}

// Scans until every serial in `wanted` answered (and a little longer, for replies that
// disagree) or the deadline.
core::Result<std::map<std::string, Found>> FindDevices(Scanner& scanner, const std::vector<Target>& targets,
                                                       const std::set<std::string>& wanted, double wait) {
  std::map<std::string, Found> found;
  // Nothing to look up means no probe and no waiting, as for a plan whose rows give every setting.
  if (wanted.empty()) {
    return found;
  }
  TOVRASK_TRY(scanner.Broadcast(protocol::kProbe, targets));
  const auto deadline = DeadlineAfter(wait);
  bool complete = false;
  // Records a reply of a wanted serial and returns whether to go on collecting; replies of other
  // devices are passed over.
  const auto take = [&](const Reply& r) {
    if (wanted.count(r.record.serial) == 0) {
      return true;
    }
    // try_emplace leaves an existing entry alone, so `first` tells a new serial from a repeated
    // one, and an identical repeat changes nothing.
    const auto [it, first] = found.try_emplace(r.record.serial, Found{r.record, {}});
    if (!first && !(it->second.record == r.record)) {
      // The older record moves to `others` before it is replaced. Replies A, B, A leave A as the
      // record and A, B in `others`, so the disagreement stays visible although the last reply
      // equals the first.
      it->second.others.push_back(it->second.record);
      it->second.record = r.record;
    }
    // `found` holds wanted serials only, each once, so equal sizes mean that every one has
    // answered.
    complete = found.size() == wanted.size();
    return !complete;
  };
  scanner.Collect(deadline, take);
  if (complete) {
    // This round drops the result of `take`, which would end it at the first reply, and runs for
    // the full 300 ms. The deadline still caps it: if the last device answers 4.9 s into a 5 s
    // wait, 0.1 s is left.
    scanner.Collect(std::min(deadline, Clock::now() + kLaterReplies), [&](const Reply& r) {
      (void)take(r);
      return true;
    });
  }
  // After a timeout the map lacks the silent serials; that is no error here, and the callers check
  // for it.
  return found;
}

enum class Verdict { Confirmed, Mismatch, Timeout, Interrupted };

// `differences` is filled for a Mismatch only. SendAndVerify takes the field name from the text
// before the colon, so each entry has to start with the name and a colon.
struct Verification {
  Verdict verdict = Verdict::Timeout;
  std::vector<std::string> differences;  // "mask: sent 255.255.0.0, device reports 255.255.255.0"
};

// Compares numbers and not text; a field that does not parse counts as different.
bool Reports(const protocol::DeviceRecord& record, int field, std::uint32_t wanted) {
  const auto reported = protocol::ParseAddress(FieldOf(record, field));
  return reported && *reported == wanted;
}

// Probes every half second until the device reports all four settings or the deadline.
core::Result<Verification> Verify(Scanner& scanner, const std::vector<Target>& targets,
                                  const std::string& serial, const Settings& settings, double wait) {
  const std::uint32_t want[4] = {settings.ip, settings.mask, settings.gateway, settings.dns};
  const auto deadline = DeadlineAfter(wait);
  std::optional<protocol::DeviceRecord> last;
  bool confirmed = false;
  // Each round probes again, because a UDP probe or its reply can get lost and a device may still
  // report its old settings at first. A reply with other settings therefore does not end the loop.
  while (!confirmed && Clock::now() < deadline && !Interrupted()) {
    TOVRASK_TRY(scanner.Broadcast(protocol::kProbe, targets));
    // With a wait of 1.2 s the rounds last 0.5, 0.5 and 0.2 s, so the last one does not run past
    // the deadline.
    const auto next = std::min(deadline, Clock::now() + std::chrono::milliseconds(500));
    scanner.Collect(next, [&](const Reply& r) {
      if (serial != r.record.serial) {
        return true;
      }
      // Keeps the latest reply, so that a mismatch is judged by what the device said last and not
      // by its state just after the command.
      last = r.record;
      confirmed = Reports(r.record, 0, want[0]) && Reports(r.record, 1, want[1]) &&
                  Reports(r.record, 2, want[2]) && Reports(r.record, 3, want[3]);
      return !confirmed;
    });
  }
  Verification v;
  // The order matters: a confirmation counts even if an interrupt came at the same time, and any
  // reply from the device is reported as a mismatch before timeout or interrupt is considered.
  if (confirmed) {
    v.verdict = Verdict::Confirmed;
  } else if (last) {
    v.verdict = Verdict::Mismatch;
    for (int i = 0; i < 4; ++i) {
      if (!Reports(*last, i, want[i])) {
        v.differences.push_back(std::string(kFieldNames[i]) + ": sent " + protocol::FormatAddress(want[i]) +
                                ", device reports " + core::DisplayText(FieldOf(*last, i)));
      }
    }
  } else {
    v.verdict = Interrupted() ? Verdict::Interrupted : Verdict::Timeout;
  }
  return v;
}

std::string CommandFor(const std::string& serial, const Settings& s) {
  // The temporary strings behind these c_str() pointers live until the end of the full expression,
  // so they are valid during the call but must not be kept after it.
  return protocol::FormatSetCommand(
      serial.c_str(), protocol::FormatAddress(s.ip).c_str(), protocol::FormatAddress(s.mask).c_str(),
      protocol::FormatAddress(s.gateway).c_str(), protocol::FormatAddress(s.dns).c_str());
}

// Warnings go to stderr and do not stop the command; stdout keeps the result lines, or the exact
// command bytes of a dry run.
void PrintWarnings(const std::string& shown, const Settings& settings) {
  for (const std::string& w : SettingsWarnings(settings)) {
    (void)std::fprintf(stderr, "tovrask-cli: warning: %s: %s\n", shown.c_str(), w.c_str());
  }
}

// Sends the command and, when asked, verifies it; prints the result line(s) with `prefix`.
core::Result<> SendAndVerify(Scanner& scanner, const std::vector<Target>& targets, const std::string& serial,
                             const Settings& settings, bool verify, double wait, const std::string& prefix) {
  const std::string command = CommandFor(serial, settings);
  TOVRASK_TRY(scanner.Broadcast(command, targets));
  const std::string shown = Shown(serial);
  // Without --verify, success means that the command was sent, not that the device took it over.
  if (!verify) {
    (void)std::printf("%sSent %zu bytes to 255.255.255.255:%u: %s\n", prefix.c_str(), command.size(),
                      protocol::kDevicePort, core::DisplayText(command).c_str());
    return {};
  }
  TOVRASK_TRY_ASSIGN(const Verification v, Verify(scanner, targets, serial, settings, wait));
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
      // The details go to stdout line by line, while the error carries just the field names:
      // "mask: sent ..." is cut to "mask", and two entries give "mask, gateway".
      for (const std::string& d : v.differences) {
        (void)std::printf("%s  %s\n", prefix.c_str(), d.c_str());
        fields += (fields.empty() ? "" : ", ") + d.substr(0, d.find(':'));
      }
      return core::Fail(kExitMismatch,
                        "Mismatch: " + shown + " reports other settings than were sent (" + fields + ")");
    }
    case Verdict::Timeout:
      (void)std::printf("%sTimeout: %s\n", prefix.c_str(), shown.c_str());
      return core::Fail(kExitTimeout, "Timeout: " + shown + " did not answer within " + WaitText(wait) +
                                          " after the command");
    case Verdict::Interrupted:
      // Leaves the switch for the return below it; an interrupt shares the exit code of a timeout
      // but has its own message.
      break;
  }
  return core::Fail(kExitTimeout, "interrupted before " + shown + " answered");
}

// Returns the raw serial from exactly one of its two sources; both or neither is a usage error.
// RunSet checks its content afterwards with SerialProblem.
core::Result<std::string> SerialOf(const Args& args) {
  if (args.Has("--serial-hex")) {
    if (!args.positional.empty()) {
      return core::Fail(kExitUsage, "give the serial number either as SERIAL or with --serial-hex, not both");
    }
    const auto bytes = core::BytesFromHex(*args.Value("--serial-hex"));
    if (!bytes) {
      return core::Fail(kExitUsage, "--serial-hex: '" + *args.Value("--serial-hex") +
                                        "' is not hex (two digits 0-9a-f per byte)");
    }
    return *bytes;
  }
  if (args.positional.size() == 1) {
    return args.positional.front();
  }
  return core::Fail(kExitUsage, args.positional.empty()
                                    ? "set needs the SERIAL of the device (see set --help)"
                                    : "unexpected argument '" + args.positional[1] + "'");
}

}  // namespace

// Checks the whole command line before it opens a socket, so a usage error sends nothing. It then
// completes the settings, from the device if some are left out, warns about them, and prints or
// sends the command.
core::Result<> RunSet(const std::vector<std::string>& words) {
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
  TOVRASK_TRY_ASSIGN(const Args args, ParseOptions(words, known));
  if (args.help) {
    PrintHelp(kSetHelp);
    return {};
  }
  TOVRASK_TRY_ASSIGN(const std::string serial, SerialOf(args));
  if (auto problem = SerialProblem(serial)) {
    return core::Fail(kExitUsage, *problem);
  }

  Wanted wanted;
  for (int i = 0; i < 4; ++i) {
    const std::string option = std::string("--") + kFieldNames[i];
    if (const auto text = args.Value(option)) {
      // An empty entry in `wanted` stands for a setting left out, so a text that does not parse
      // must end in an error here; otherwise it would be filled from the device without notice.
      wanted[i] = protocol::ParseAddress(*text);
      if (!wanted[i]) {
        return core::Fail(kExitUsage,
                          option + ": '" + *text +
                              "' is not a dotted-decimal IPv4 address (four numbers 0-255, no leading "
                              "zeros)");
      }
    }
  }
  TOVRASK_TRY_ASSIGN(const double wait, ParseWait(args, 5.0));
  TOVRASK_TRY_ASSIGN(const int port, ParseBasePort(args));
  TOVRASK_TRY_ASSIGN(const std::vector<Target> targets, ParseTargets(args));
  const bool dryRun = args.Has("--dry-run");
  const std::string shown = Shown(serial);

  const bool complete = wanted[0] && wanted[1] && wanted[2] && wanted[3];
  Settings settings;
  Scanner scanner;
  // A dry run needs no socket when all four settings are given. With one missing it still sends a
  // probe to learn the current value, but not the command.
  if (!complete || !dryRun) {
    TOVRASK_TRY(scanner.Open(port));
    InstallInterruptHandler();
  }
  if (complete) {
    settings = {*wanted[0], *wanted[1], *wanted[2], *wanted[3]};
  } else {
    TOVRASK_TRY_ASSIGN(const auto found, FindDevices(scanner, targets, {serial}, wait));
    if (found.empty()) {
      return core::Fail(kExitNone,
                        "device " + shown + " did not answer within " + WaitText(wait) +
                            "; give all of --ip, --mask, --gateway and --dns, or see 'tovrask-cli doctor'");
    }
    // One serial was wanted, so the first entry of `found` is that device.
    TOVRASK_TRY(FillFromDevice(found.begin()->second, shown, wanted, settings, Source::CommandLine));
  }
  PrintWarnings(shown, settings);
  if (dryRun) {
    // fwrite with the size puts out the command byte for byte, whatever the serial contains; the
    // hex line below it shows the bytes that do not print.
    const std::string command = CommandFor(serial, settings);
    (void)std::fwrite(command.data(), 1, command.size(), stdout);
    (void)std::printf("\n%s\n", core::HexOf(command).c_str());
    return {};
  }
  return SendAndVerify(scanner, targets, serial, settings, args.Has("--verify"), wait, "");
}

// Works in two phases: one scan looks up all devices whose rows leave settings out, then the rows
// are sent one after the other in plan order. A failed row does not stop the next, except for a
// socket error. With --verify the wait applies to each row, so 20 silent devices at 5 s take about
// 100 s.
core::Result<> RunApply(const std::vector<std::string>& words) {
  const std::vector<OptionRule> known =
      With({{"--verify", false}, {"--wait", true}, {"--port", true}}, kTargetOptions);
  TOVRASK_TRY_ASSIGN(const Args args, ParseOptions(words, known));
  if (args.help) {
    PrintHelp(kApplyHelp);
    return {};
  }
  if (args.positional.size() != 1) {
    return core::Fail(kExitUsage, args.positional.empty()
                                      ? "apply needs the PLAN.csv file (see apply --help)"
                                      : "unexpected argument '" + args.positional[1] + "'");
  }
  TOVRASK_TRY_ASSIGN(const double wait, ParseWait(args, 5.0));
  TOVRASK_TRY_ASSIGN(const int port, ParseBasePort(args));
  TOVRASK_TRY_ASSIGN(const std::vector<Target> targets, ParseTargets(args));

  const std::string& path = args.positional.front();
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return core::Fail(kExitUsage, "cannot read " + path + ": " + std::strerror(errno));
  }
  std::ostringstream content;
  content << file.rdbuf();
  const Plan plan = ParsePlan(content.str());
  // One bad row rejects the whole plan while nothing has been sent, so a typing error cannot leave
  // the devices half configured.
  if (!plan.problems.empty()) {
    return core::Fail(kExitUsage, path + ": nothing sent, " + ProblemSummary(plan));
  }
  if (plan.rows.empty()) {
    return core::Fail(kExitUsage, path + ": the plan has no rows");
  }

  Scanner scanner;
  TOVRASK_TRY(scanner.Open(port));
  InstallInterruptHandler();
  // A set, because FindDevices compares its size with the number of distinct serials found.
  std::set<std::string> needed;
  for (const PlanRow& row : plan.rows) {
    if (row.KeepsAny()) {
      needed.insert(row.serial);
    }
  }
  TOVRASK_TRY_ASSIGN(const auto found, FindDevices(scanner, targets, needed, wait));

  core::Result<> first;
  int failed = 0;
  for (const PlanRow& row : plan.rows) {
    const std::string shown = Shown(row.serial);
    const std::string prefix = "line " + std::to_string(row.line) + " " + shown + ": ";
    core::Result<> outcome;
    Settings settings;
    const Wanted value = {row.ip, row.mask, row.gateway, row.dns};
    const auto device = found.find(row.serial);
    // This test has to come first: the next branch dereferences `device` for a row that keeps a
    // setting. A row that gives everything passes an empty Found, whose record is not read.
    if (row.KeepsAny() && device == found.end()) {
      (void)std::printf("%snot found: did not answer within %s, nothing sent\n", prefix.c_str(),
                        WaitText(wait).c_str());
      outcome = core::Fail(kExitNone, "device " + shown + " did not answer");
    } else if (auto filled = FillFromDevice(row.KeepsAny() ? device->second : Found{}, shown, value, settings,
                                            Source::PlanRow);
               !filled) {
      (void)std::printf("%s%s, nothing sent\n", prefix.c_str(),
                        TerminalSafe(filled.GetError().message).c_str());
      outcome = std::move(filled);
    } else {
      PrintWarnings(shown, settings);
      outcome = SendAndVerify(scanner, targets, row.serial, settings, args.Has("--verify"), wait, prefix);
      if (!outcome && outcome.GetError().code == kExitSocket) {
        return outcome;  // the socket is gone; the other rows would fail the same way
      }
    }
    (void)std::fflush(stdout);
    // Counts every failure but keeps the first one, whose code becomes the exit code: rows failing
    // with codes 1 and 4 exit with 1 and report 2 failed rows.
    if (!outcome && failed++ == 0) {
      first = std::move(outcome);
    }
  }
  if (failed > 0) {
    return core::Fail(first.GetError().code, std::to_string(failed) + " of " +
                                                 std::to_string(plan.rows.size()) +
                                                 " rows failed; first: " + first.GetError().message);
  }
  return {};
}

}  // namespace cli

// scan and listen: collect replies and print them as they arrive.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/Options.h"
#include "cli/Output.h"

namespace cli {
namespace {

// Replies can arrive more than once (a probe that reaches a device by two paths); the same
// text from the same sender on the same interface is one device. Only the latest keys are
// kept, and only as 64-bit hashes, so a flood cannot grow the set without bound (a few MB
// at most); a repeat older than that is printed again.
class Seen {
 public:
  static constexpr std::size_t kLimit = 1 << 16;

  bool Insert(const Reply& r) {
    const std::uint64_t key = Hash(r.text + '\n' + std::to_string(r.from.sin_addr.s_addr) + ':' +
                                   std::to_string(r.from.sin_port) + '\n' + r.interfaceName);
    if (!m_keys.insert(key).second) {
      return false;
    }
    m_order.push_back(key);
    if (m_order.size() > kLimit) {
      m_keys.erase(m_order.front());
      m_order.pop_front();
    }
    return true;
  }

 private:
  // FNV-1a: 64 bits on every target, where size_t may have 32.
  static std::uint64_t Hash(std::string_view bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : bytes) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    return hash;
  }

  std::unordered_set<std::uint64_t> m_keys;
  std::deque<std::uint64_t> m_order;
};

// Collects, prints and exits 0 with devices and 1 without.
core::Result<> Collect(const std::vector<std::string>& words, bool probe) {
  std::vector<OptionRule> known = {
      {"--wait", true}, {"--format", true}, {"--port", true}, {"--csv-formulas", false}};
  known = probe ? With(known, kTargetOptions) : With(known, {{"--interface", true, true}});
  TOVRASK_TRY_ASSIGN(const Args args, ParseOptions(words, known));
  if (args.help) {
    PrintHelp(probe ? kScanHelp : kListenHelp);
    return {};
  }
  if (!args.positional.empty()) {
    return core::Fail(kExitUsage, "unexpected argument '" + args.positional.front() + "'");
  }
  const bool forever = !probe && !args.Has("--wait");
  TOVRASK_TRY_ASSIGN(const double wait, ParseWait(args, 2.0));
  TOVRASK_TRY_ASSIGN(const int port, ParseBasePort(args));
  TOVRASK_TRY_ASSIGN(const Format format, ParseFormat(args));
  std::vector<Target> targets;
  std::vector<std::string> listenOn;
  if (probe) {
    TOVRASK_TRY_ASSIGN(targets, ParseTargets(args));
  } else {
    TOVRASK_TRY_ASSIGN(listenOn, ParseListenInterfaces(args));
  }

  Scanner scanner;
  TOVRASK_TRY(scanner.Open(port));
  InstallInterruptHandler();
  if (probe) {
    TOVRASK_TRY(scanner.Broadcast(protocol::kProbe, targets));
  }
  ReplyPrinter printer(format, stdout, args.Has("--csv-formulas") ? Formulas::Keep : Formulas::Neutralise);
  Seen seen;
  const auto deadline = forever ? Clock::time_point::max() : DeadlineAfter(wait);
  scanner.Collect(deadline, [&](const Reply& r) {
    const bool shown =
        listenOn.empty() || std::find(listenOn.begin(), listenOn.end(), r.interfaceName) != listenOn.end();
    if (shown && seen.Insert(r)) {
      printer.Add(r);
    }
    return true;
  });
  printer.Finish();
  if (printer.Count() == 0) {
    const std::string how = forever ? "before the interrupt" : "within " + WaitText(wait);
    return core::Fail(kExitNone, std::string(probe ? "no device answered " : "no reply arrived ") + how +
                                     " on port " + std::to_string(scanner.Port()) +
                                     "; 'tovrask-cli doctor' may tell why");
  }
  return {};
}

}  // namespace

core::Result<> RunScan(const std::vector<std::string>& words) {
  return Collect(words, true);
}

core::Result<> RunListen(const std::vector<std::string>& words) {
  return Collect(words, false);
}

}  // namespace cli

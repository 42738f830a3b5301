// tovrask-flood-bench: floods a receiver with device replies inside the isolated LAN and
// prints one table: the bare receive loop's drain rate and loss beside the program's.
//
//   tests/lan/run build/bench/tovrask-flood-bench [--count N] [--senders K] [--repeat R]
//                                                 [--address A] [--pin on|off]
//                                                 [--sustained-seconds S]

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BareLoop.h"
#include "bench/Flood.h"
#include "core/Args.h"
#include "protocol/AddressText.h"

namespace {

// The values that stand when an option is absent. ParseOptions overwrites those given, and main
// then replaces a senders value of 0 and may raise the number during its trial runs, so later code
// must read options.senders rather than what the user typed.
struct Options {
  // Replies in each flood of the trial and of the rounds. The bursts and the close measurement use
  // counts of their own.
  std::uint32_t count = 1'000'000;
  int senders = 0;  // 0: chosen from the number of processors
  // An odd number gives a true middle run, since the medians here take element size / 2 of the
  // sorted runs and never average two.
  int repeat = 9;
  std::string address = "127.0.0.1";
  bool pin = true;
  int sustainedSeconds = 60;  // 0 leaves the lasting flood out
};

// Only the exact value "1" counts. An unset variable or any other text makes main stop with status
// 2 before it sends anything.
bool InIsolatedLan() {
  const char* flag = std::getenv("TOVRASK_LAN");
  return flag != nullptr && std::strcmp(flag, "1") == 0;
}

// Rounds to a whole number and puts a comma before each group of three digits. For 1234567, k
// starts at 4 and gives "1234,567", then 1 gives "1,234,567", and -2 ends the loop. The test for
// '-' keeps -123456 from becoming "-,123,456".
std::string Grouped(double value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.0f", value);
  std::string text(digits);
  for (int k = static_cast<int>(text.size()) - 3; k > 0 && text[static_cast<std::size_t>(k) - 1] != '-';
       k -= 3) {
    // Working from the right keeps the smaller positions still to come valid, because an insertion
    // only shifts the text after it.
    text.insert(static_cast<std::size_t>(k), ",");
  }
  return text;
}

// Takes the first "model name" line, as each processor repeats it. Where /proc/cpuinfo has no such
// line the answer is "unknown".
std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      // The +2 steps over the colon and the space that follows it.
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown";
}

// One line of the table, with its cells already turned into text; an empty string prints as a
// blank cell. The members are filled by position and their order is not that of the printed
// columns, so check both when adding one.
struct Row {
  std::string measure;
  std::string bare;
  std::string program;
  std::string target;
  std::string batched;    // the bare recvmmsg loop's column
  // The default lets a row be written with five values when this column has nothing to show.
  std::string ring = {};  // the bare loop on the program's own receive
};

// Finds the widest cell of each column first, then prints, so it needs the complete set of rows.
// The indexes of w follow the members of Row: 2 is program and 4 is batched, although batched is
// printed before program.
void PrintTable(const std::vector<Row>& rows) {
  std::size_t w[6] = {7, 13, 11, 6, 11, 11};
  for (const Row& r : rows) {
    w[0] = std::max(w[0], r.measure.size());
    w[1] = std::max(w[1], r.bare.size());
    w[2] = std::max(w[2], r.program.size());
    w[3] = std::max(w[3], r.target.size());
    w[4] = std::max(w[4], r.batched.size());
    w[5] = std::max(w[5], r.ring.size());
  }
  // The parameters come in printed order: measure, bare, batched, ring, program, target. Each must
  // stay paired with its own index of w. The first and last columns are aligned left, the figures
  // right.
  auto line = [&](const std::string& a, const std::string& b, const std::string& e, const std::string& f,
                  const std::string& c, const std::string& d) {
    std::printf("| %-*s | %*s | %*s | %*s | %*s | %-*s |\n", static_cast<int>(w[0]), a.c_str(),
                static_cast<int>(w[1]), b.c_str(), static_cast<int>(w[4]), e.c_str(), static_cast<int>(w[5]),
                f.c_str(), static_cast<int>(w[2]), c.c_str(), static_cast<int>(w[3]), d.c_str());
  };
  line("Measure", "recvfrom (a)", "recvmmsg (c)", "io_uring (d)", "program (b)", "target");
  // The separator of a Markdown table, where a colon at the end of the dashes aligns that column
  // to the right.
  std::printf("|-%s-|-%s:|-%s:|-%s:|-%s:|-%s-|\n", std::string(w[0], '-').c_str(),
              std::string(w[1], '-').c_str(), std::string(w[4], '-').c_str(), std::string(w[5], '-').c_str(),
              std::string(w[2], '-').c_str(), std::string(w[3], '-').c_str());
  for (const Row& r : rows) {
    line(r.measure, r.bare, r.batched, r.ring, r.program, r.target);
  }
}

// A failed run shows its reason in place of a count, so that it can't be read as a loss of 0. The
// bracket appears only if either count is above zero: 1234 lost with 5 out of order gives "1,234
// (5 out of order, 0 twice)".
std::string LossText(const bench::RunResult& r) {
  if (!r.ok) {
    return "failed: " + r.failure;
  }
  std::string text = Grouped(static_cast<double>(r.lost));
  if (r.outOfOrder > 0 || r.duplicates > 0) {
    text += " (" + Grouped(static_cast<double>(r.outOfOrder)) + " out of order, " +
            Grouped(static_cast<double>(r.duplicates)) + " twice)";
  }
  return text;
}

// The window's side of the table comes from tovrask-window-bench, built beside this
// program when the desktop program is part of the build.
std::string WindowBenchPath() {
  char self[4096] = {};
  // readlink writes no terminating zero, so the string below is built from the returned length. A
  // result of 0 or less means there is no path to work from.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    return {};
  }
  std::string path(self, static_cast<std::size_t>(n));
  // Keeps everything up to and including the last slash and puts the other program's name after
  // it: "/b/bench/x" becomes "/b/bench/tovrask-window-bench".
  path = path.substr(0, path.rfind('/') + 1) + "tovrask-window-bench";
  // An empty path stands for a window bench that isn't there or can't be executed. main tests
  // window.empty() throughout to leave those measurements out.
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// Processor time the hypervisor gave to others while this machine's processors wanted
// it ("steal"), and all processor time, from /proc/stat, in clock ticks.
struct CpuTicks {
  long long steal = 0;
  long long total = 0;
};

// Reads the first line of /proc/stat, which sums all processors. The counters run from boot, so
// one reading means little; main takes one before the rounds and one after and uses the
// difference.
CpuTicks ReadCpuTicks() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  CpuTicks ticks;
  if (!(in >> cpu) || cpu != "cpu") {
    return ticks;
  }
  // user nice system idle iowait irq softirq steal
  for (int k = 0; k < 8; ++k) {
    long long value = 0;
    if (!(in >> value)) {
      // Drops the partial sum, so that a line with fewer than eight numbers gives zeros rather
      // than a total that is too small.
      return {};
    }
    // The sum stops after eight fields because the guest times that follow are already contained
    // in user and nice and would count twice.
    ticks.total += value;
    if (k == 7) {
      ticks.steal = value;
    }
  }
  return ticks;
}

using Figures = std::map<std::string, double>;

// Reads "key value" lines; "failure <text>" lines go to stderr.
void ReadFigures(std::FILE* in, Figures& figures, const char* stopKey = nullptr) {
  // Without stopKey this reads until the child closes its output. With it, the function returns
  // right after storing that key and leaves the stream open, so the caller can act on the figure
  // and call again for the lines that follow.
  char line[512];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    char key[128] = {};
    double value = 0;
    if (std::strncmp(line, "failure ", 8) == 0) {
      // The text still carries its own newline from fgets, so the format adds none.
      std::fprintf(stderr, "tovrask-window-bench: %s", line + 8);
      continue;
    }
    // The limit of 127 leaves room for the terminating zero in key. A line that isn't a word
    // followed by a number is passed over.
    if (std::sscanf(line, "%127s %lf", key, &value) == 2) {
      // A key that comes again replaces the earlier value.
      figures[key] = value;
      if (stopKey != nullptr && std::strcmp(key, stopKey) == 0) {
        return;
      }
    }
  }
}

// Runs the window bench under `prefix` (an X server wrapper, or nothing for offscreen).
Figures RunWindowBench(const std::string& path, const std::string& args, const std::string& prefix = "") {
  Figures figures;
  // The shell splits this command. The path is quoted because it may hold spaces; prefix and args
  // are pasted in as they are, so the prefix has to end in a space and args must be ready for the
  // shell.
  const std::string command = prefix + "'" + path + "' " + args;
  std::FILE* in = ::popen(command.c_str(), "r");
  if (in == nullptr) {
    // With an empty map, each lookup through Figure reads "failed", so callers need no separate
    // error path.
    return figures;
  }
  ReadFigures(in, figures);
  // pclose waits for the child to end, so one measurement is over before the next begins.
  figures["status"] = ::pclose(in);
  return figures;
}

// Starts the window, floods it, lets it close itself during the flood and times the
// process's exit from the moment of the close.
Figures RunWindowClose(const std::string& path, int senders, const char* address) {
  // The order matters: wait for "ready", whose value is the port to flood, start the senders, wait
  // for "close_ns", read the rest until the output closes, then wait for the process. The times
  // are worked out only if the child reported its moment of closing.
  Figures figures;
  const std::string command = "'" + path + "' --measure close";
  std::FILE* in = ::popen(command.c_str(), "r");
  if (in == nullptr) {
    return figures;
  }
  ReadFigures(in, figures, "ready");
  bench::Flood flood;
  // The count test comes first because figures["ready"] would otherwise create the key with 0 and
  // give port 0. If there is no port or Prepare fails, no flood is started and the rest of the
  // child's output is still read.
  if (figures.count("ready") != 0 &&
      flood.Prepare({address, static_cast<std::uint16_t>(figures["ready"]), 1'000'000, senders})) {
    flood.Go();
    ReadFigures(in, figures, "close_ns");
  }
  ReadFigures(in, figures);
  const int status = ::pclose(in);
  // Taken directly after pclose and before waiting for the senders, so that their own ending isn't
  // counted in the window's exit time.
  const std::int64_t exitNs = bench::NowNs();
  figures["status"] = status;
  if (figures.count("close_ns") != 0) {
    const auto closeNs = static_cast<std::int64_t>(figures["close_ns"]);
    // The subtraction holds only if the child takes close_ns from the same clock as bench::NowNs.
    // The division by 1e6 turns nanoseconds into milliseconds: 45,000,000 becomes 45.
    figures["exit_ms"] = static_cast<double>(exitNs - closeNs) / 1e6;
    if (figures.count("closed_ns") != 0) {
      figures["modal_ms"] =
          static_cast<double>(static_cast<std::int64_t>(figures["closed_ns"]) - closeNs) / 1e6;
    }
    if (figures.count("exit_instance_ns") != 0) {
      figures["destroyed_ms"] =
          static_cast<double>(static_cast<std::int64_t>(figures["exit_instance_ns"]) - closeNs) / 1e6;
    }
  }
  (void)flood.Wait();
  return figures;
}

// A missing key gives "failed", which sets a measurement that went wrong apart from a real 0. A
// format must hold exactly one conversion for a double; without one the value is rounded and
// grouped.
std::string Figure(const Figures& figures, const char* key, const char* format = nullptr) {
  const auto it = figures.find(key);
  if (it == figures.end()) {
    return "failed";
  }
  if (format != nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, format, it->second);
    return text;
  }
  return Grouped(it->second);
}

// Sorts its own copy by drain rate, so the caller's runs keep the order of the rounds. It returns
// a whole run, so the loss, offered rate and processor time shown belong to the same flood as the
// rate. The list must not be empty, which the lower limit of 1 for --repeat ensures. Of 9 runs it
// takes the fifth, of 4 the third.
bench::RunResult Median(std::vector<bench::RunResult> runs) {
  std::sort(runs.begin(), runs.end(), [](const auto& x, const auto& y) { return x.Rate() < y.Rate(); });
  return runs[runs.size() / 2];
}

// Gives either a complete set of options or an error message for main to print. Range checks are
// made here, so main can rely on count being at least 2 and repeat at least 1.
core::Result<Options> ParseOptions(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  TOVRASK_TRY_ASSIGN(const core::Args args, core::ParseArgs(words, {{"--count", true},
                                                                    {"--senders", true},
                                                                    {"--repeat", true},
                                                                    {"--address", true},
                                                                    {"--pin", true},
                                                                    {"--sustained-seconds", true}}));
  if (!args.positional.empty()) {
    return core::Error{"unknown option " + args.positional.front()};
  }
  Options options;
  // A whole number within its range, into its field, when the option is given.
  const auto integer = [&args](const char* name, auto low, auto high, auto& field,
                               const char* range) -> core::Result<> {
    if (const auto text = args.Value(name)) {
      // The target type is taken from the field itself, so low and high have to suit it; that is
      // why the limits of --count are written as std::uint32_t.
      const auto value = core::ParseInteger<std::remove_reference_t<decltype(field)>>(*text, low, high);
      if (!value) {
        return core::Error{std::string(name) + " must be " + range};
      }
      field = *value;
    }
    return {};
  };
  TOVRASK_TRY(integer("--count", std::uint32_t{2}, std::uint32_t{9'999'999}, options.count, "2 to 9999999"));
  TOVRASK_TRY(integer("--senders", 0, 1024, options.senders, "0 (as many as suit the processors) to 1024"));
  TOVRASK_TRY(integer("--repeat", 1, 1000, options.repeat, "1 to 1000"));
  TOVRASK_TRY(
      integer("--sustained-seconds", 0, 3600, options.sustainedSeconds, "0 (no lasting flood) to 3600"));
  if (const auto address = args.Value("--address")) {
    // The parsed address serves only as a check. The text is what is kept and handed to the
    // floods.
    if (!protocol::ParseAddress(*address)) {
      return core::Error{"--address must be a dotted decimal IPv4 address"};
    }
    options.address = *address;
  }
  if (const auto pin = args.Value("--pin")) {
    if (*pin != "on" && *pin != "off") {
      return core::Error{"--pin takes on or off"};
    }
    options.pin = *pin == "on";
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const core::Result<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "tovrask-flood-bench: %s\n", parsed.GetError().message.c_str());
    // Status 2 stands for a wrong call or the wrong place to run, 1 for a bare loop that failed,
    // and 0 for a finished table, even one marked as sender-bound.
    return 2;
  }
  Options options = *parsed;
  if (!InIsolatedLan()) {
    std::fprintf(stderr, "tovrask-flood-bench: run it inside the isolated LAN: tests/lan/run %s\n", argv[0]);
    return 2;
  }
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  // A quarter of the processors, held between 2 and 4: 4 processors give 2 senders, 12 give 3 and
  // 64 give 4. A number given by the user is the starting point as it stands.
  if (options.senders <= 0) {
    // Enough senders that the receiver is the bottleneck, and a processor left for it;
    // more are added below while they do not outpace the receivers.
    options.senders = static_cast<int>(std::clamp(cpus / 4, 2L, 4L));
  }

  // The receiving process (the bare loops here, the window in the process it starts) on
  // the first four processors it may use, the senders on as many from the middle of them
  // (with 8 or more, and room for every sender in the upper half), or on all from the
  // fifth on when there are more senders than that: the same places for every side,
  // whatever the machine's scheduler would choose.
  std::vector<int> usable;
  // This must be read before the process pins itself below, since afterwards the mask would hold
  // only the four receiving processors. With --pin off, or if the call fails, usable stays empty
  // and nothing is pinned.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (options.pin && ::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int p = 0; p < CPU_SETSIZE; ++p) {
      if (CPU_ISSET(p, &allowed)) {
        // Processor numbers may have gaps, so the code below picks by position in this list and
        // never takes a position for a processor number.
        usable.push_back(p);
      }
    }
  }
  std::vector<int> receiving;
  if (usable.size() >= 8) {
    receiving.assign(usable.begin(), usable.begin() + 4);
    // Child processes inherit this mask, which is how the window process lands on the same four.
    // An empty receiving list is from here on the sign that nothing is pinned, also when the call
    // fails.
    if (!bench::PinToProcessors(receiving)) {
      receiving.clear();
    }
  }
  // Pinned, the limit is what remains beside the four receiving processors: 16 usable allow 12
  // senders. Unpinned, it is one less than the processors online, between 1 and 16.
  const int maxSenders = static_cast<int>(receiving.empty() ? std::clamp(cpus - 1, 1L, 16L)
                                                            : static_cast<long>(usable.size()) - 4);
  std::vector<int> sending;
  // Has to run again after each change of the number of senders, because the choice of processors
  // depends on it. Unpinned, it leaves sending empty, and with that pinArgs further down.
  const auto placeSenders = [&](int senders) {
    sending.clear();
    if (receiving.empty()) {
      return;
    }
    const auto count = static_cast<std::size_t>(senders);
    const std::size_t half = usable.size() / 2;
    // With 16 usable, half is 8: 6 senders get positions 8 to 13, while 10 don't fit in the upper
    // 8 and share positions 4 to 15.
    if (usable.size() - half >= count) {
      sending.assign(usable.begin() + static_cast<std::ptrdiff_t>(half),
                     usable.begin() + static_cast<std::ptrdiff_t>(half + count));
    } else {
      sending.assign(usable.begin() + 4, usable.end());
    }
    bench::SetSenderProcessors(sending);
  };
  placeSenders(options.senders);

  utsname host{};
  ::uname(&host);
  const long rmemMax = bench::ReadRmemMax();
  const long charge = bench::ChargePerReply();
  std::printf("Machine: %ld processors, %s, Linux %s\n", cpus, CpuModel().c_str(), host.release);
  std::printf("net.core.rmem_max: %s bytes\n", Grouped(static_cast<double>(rmemMax)).c_str());

  // Senders that outpace every receiver: more of them until the offered rate is at least
  // kOutpace times what the fastest bare loop drains in every run, or no more fit. The
  // trial asks for a margin above that: on loopback the senders deliver into the
  // receiver's socket themselves, so a faster receiver slows them, and a shared machine's
  // load moves their pace from one run to the next.
  constexpr double kOutpace = 1.2;
  // The bursts come at a pace a receiver can keep up with for a while (a network of
  // devices answering a probe), so that their loss tells how much the buffer and the
  // receiver absorb, not how far the senders outrun every receiver.
  constexpr double kBurstRate = 1'000'000;
  constexpr double kTrialOutpace = 2.0;
  // For a drain of 1,000,000 replies/s the senders must offer at least 1,200,000.
  const auto outpaces = [&](double offered, double drained) { return offered >= kOutpace * drained; };
  for (int tries = 0; tries < 6; ++tries) {
    const bench::RunResult probe = bench::RunBareLoop(
        {options.count, options.senders, options.address.c_str(), 8 << 20, bench::Receive::Ring});
    std::printf("Senders: %d offer %s/s, a bare loop on the program's receive drains %s/s\n", options.senders,
                Grouped(probe.flood.OfferedRate()).c_str(), Grouped(probe.Rate()).c_str());
    // A failed probe ends the search as well and leaves the number of senders as it is. So does a
    // number from the user that is already at or above the limit, which is never lowered.
    if (!probe.ok || probe.flood.OfferedRate() >= kTrialOutpace * probe.Rate() ||
        options.senders >= maxSenders) {
      break;
    }
    // Two more at a time, without passing the limit. Growth follows each probe, including the
    // sixth, so the number used in the rounds may be one step above the last one printed.
    options.senders = std::min(maxSenders, options.senders + 2);
    placeSenders(options.senders);
  }

  std::vector<Row> rows;
  // Drain rate: a flood far larger than the buffer, so the receiver sets the pace. The
  // bare loops and the window take turns, so that a change in the machine's load touches
  // every side alike. The window's figures each come from a process of its own, so that
  // one measurement's memory and threads do not colour the next.
  const std::string window = WindowBenchPath();
  // Built only after the trial, when the number and places of the senders are settled, so that the
  // window is flooded from the same processors as the bare loops.
  const std::string pinArgs = sending.empty() ? "" : " --sender-processors " + bench::ProcessorsText(sending);
  const std::string floodArgs =
      " --count " + std::to_string(options.count) + " --senders " + std::to_string(options.senders) + pinArgs;
  std::vector<bench::RunResult> bareRuns;
  std::vector<bench::RunResult> batchedRuns;
  std::vector<bench::RunResult> ringRuns;
  std::vector<Figures> drains;
  // The real window on an X server of its own (Xvfb) with the accessibility layer active,
  // beside the offscreen one, where Xvfb is installed.
  // tests/e2e/xvfb takes a display number no other run holds (xvfb-run -a guesses one and
  // fails when a run starting at the same moment takes it first).
  const bool xvfb = !window.empty() && std::system("command -v Xvfb > /dev/null 2>&1") == 0;
  // The macro is a string literal and joins its neighbours inside the single quotes. The env part
  // makes Qt draw on the X server, and the space at the end keeps the prefix apart from the path
  // that RunWindowBench appends.
  const std::string xvfbPrefix =
      "'" TOVRASK_SOURCE_DIR
      "/tests/e2e/xvfb' -screen 0 1280x1024x24 -nolisten tcp -- env QT_QPA_PLATFORM=xcb ";
  std::vector<Figures> screenDrains;
  std::vector<double> screenRatios;
  // Each round runs the three sides one after the other, each round in another order, so
  // that a spell of load on the machine (on a virtual machine, the host taking processors
  // away) touches the sides of a ratio alike; the ratios shown are the medians of the
  // rounds' ratios.
  std::vector<double> ratios;
  std::vector<double> batchedRatios;
  std::vector<double> ringRatios;
  // Once set by any round it stays set, and the table and the closing message both report it.
  bool senderBound = false;
  std::string runLines;
  const CpuTicks ticksBefore = ReadCpuTicks();
  for (int k = 0; k < options.repeat; ++k) {
    // The fifth side, the window on Xvfb, takes part only where Xvfb was found, which also implies
    // that the window bench exists.
    const int sides = xvfb ? 5 : 4;
    for (int step = 0; step < sides; ++step) {
      // With four sides, round 0 runs 0, 1, 2, 3 and round 1 runs 1, 2, 3, 0. Each side comes up
      // exactly once per round, and the calls to back() below depend on that to find this round's
      // results.
      switch ((k + step) % sides) {
        case 0:
          bareRuns.push_back(bench::RunBareLoop({options.count, options.senders, options.address.c_str()}));
          break;
        case 1:
          batchedRuns.push_back(bench::RunBareLoop(
              {options.count, options.senders, options.address.c_str(), 8 << 20, bench::Receive::Recvmmsg}));
          break;
        case 3:
          ringRuns.push_back(bench::RunBareLoop(
              {options.count, options.senders, options.address.c_str(), 8 << 20, bench::Receive::Ring}));
          break;
        case 2:
          if (!window.empty()) {
            drains.push_back(RunWindowBench(window, "--measure drain" + floodArgs));
          }
          break;
        default:
          screenDrains.push_back(
              RunWindowBench(window, "--measure drain --accessibility on" + floodArgs, xvfbPrefix));
          break;
      }
    }
    // These references hold until the next round appends to the vectors, so they must not be kept
    // beyond this one.
    const bench::RunResult& a = bareRuns.back();
    const bench::RunResult& c = batchedRuns.back();
    const bench::RunResult& d = ringRuns.back();
    // The sides whose senders did not outpace them in this round.
    std::string short_;
    // Collects the names into one text, such as " (sender-bound: recvfrom, program". The closing
    // bracket is added after the last check.
    const auto check = [&](const char* side, double offered, double drained) {
      if (!outpaces(offered, drained)) {
        short_ += short_.empty() ? " (sender-bound: " : ", ";
        short_ += side;
      }
    };
    check("recvfrom", a.flood.OfferedRate(), a.Rate());
    check("recvmmsg", c.flood.OfferedRate(), c.Rate());
    check("io_uring", d.flood.OfferedRate(), d.Rate());
    if (window.empty()) {
      senderBound = senderBound || !short_.empty();
      // Without a window there is no ratio to form and no line to print for the round, so the open
      // bracket in short_ doesn't matter here.
      continue;
    }
    const Figures& drain = drains.back();
    // A window run that reported no rates is not judged as sender-bound; it shows up as a missing
    // ratio instead.
    if (drain.count("rate") != 0 && drain.count("offered") != 0) {
      check("program", drain.at("offered"), drain.at("rate"));
    }
    if (xvfb && screenDrains.back().count("rate") != 0 && screenDrains.back().count("offered") != 0) {
      check("Xvfb", screenDrains.back().at("offered"), screenDrains.back().at("rate"));
    }
    if (!short_.empty()) {
      short_ += ")";
      senderBound = true;
    }
    if (xvfb && screenDrains.back().count("rate") != 0 && c.ok && c.Rate() > 0) {
      screenRatios.push_back(screenDrains.back().at("rate") / c.Rate());
    }
    // The three ratios are added together or not at all, so the lists stay the same length and
    // entries at one position come from one round. The tests above zero also guard the divisions.
    // A round with a failed side leaves no ratio and no printed line.
    if (drain.count("rate") != 0 && a.ok && a.Rate() > 0 && c.ok && c.Rate() > 0 && d.ok && d.Rate() > 0) {
      ratios.push_back(drain.at("rate") / a.Rate());
      batchedRatios.push_back(drain.at("rate") / c.Rate());
      ringRatios.push_back(drain.at("rate") / d.Rate());
      char line[300];
      std::snprintf(
          line, sizeof line,
          "  round %d: recvfrom %s/s, recvmmsg %s/s, io_uring %s/s, program %s/s, program/recvfrom %.2f, "
          "program/recvmmsg %.2f, program/io_uring %.2f",
          k + 1, Grouped(a.Rate()).c_str(), Grouped(c.Rate()).c_str(), Grouped(d.Rate()).c_str(),
          Grouped(drain.at("rate")).c_str(), ratios.back(), batchedRatios.back(), ringRatios.back());
      runLines += line + short_ + "\n";
    }
  }
  const CpuTicks ticksAfter = ReadCpuTicks();
  // Taken before drains is sorted further down, though each works on its own list; the rounds'
  // ratios were already formed pair by pair and don't depend on these medians.
  const bench::RunResult bare = Median(bareRuns);
  const bench::RunResult batched = Median(batchedRuns);
  const bench::RunResult ringed = Median(ringRuns);
  // Looks at the median run of each loop, not at every run. Failures in other runs show as rounds
  // without a line.
  if (!bare.ok || !batched.ok || !ringed.ok) {
    std::fprintf(stderr, "tovrask-flood-bench: a bare loop failed: %s\n",
                 (!bare.ok      ? bare
                  : !batched.ok ? batched
                                : ringed)
                     .failure.c_str());
    return 1;
  }
  // Every round has to have used the ring. A single one that did not turns the cell to 0 and
  // brings up the message about io_uring.
  const bool ringUsed =
      std::all_of(ringRuns.begin(), ringRuns.end(), [](const bench::RunResult& r) { return r.usedRing; });
  std::printf("SO_RCVBUF asked 8 MiB, read back: %s bytes\n", Grouped(bare.bufferReported).c_str());
  if (charge > 0) {
    // For example, 16,777,216 bytes read back at a charge of 1,024 hold about 16,384 replies.
    std::printf("Charged per %zu-byte reply: %ld bytes, so the buffer holds about %s replies\n",
                bench::kFloodReplyLength, charge,
                Grouped(static_cast<double>(bare.bufferReported) / charge).c_str());
  }
  if (receiving.empty()) {
    std::printf("Processors: where the system puts them\n");
  } else {
    std::printf("Processors: receiving process on %s, senders on %s\n",
                bench::ProcessorsText(receiving).c_str(), bench::ProcessorsText(sending).c_str());
  }
  std::printf("Flood: %s replies from %d sender processes to %s, median of %d rounds\n%s\n",
              Grouped(options.count).c_str(), options.senders, options.address.c_str(), options.repeat,
              runLines.c_str());

  // The text for window cells when there is no window bench. When there is one this is empty, and
  // each cell is filled from figures or reads "failed".
  const std::string none = window.empty() ? "not built" : "";
  Figures bursts;
  Figures memory;
  Figures sustained;
  Figures close;
  if (!window.empty()) {
    // Runs without a rate count as 0 and sort to the front. The order of the rounds is lost here,
    // which is harmless only because the ratios were taken before.
    std::sort(drains.begin(), drains.end(), [](const Figures& x, const Figures& y) {
      const double rx = x.count("rate") != 0 ? x.at("rate") : 0.0;
      const double ry = y.count("rate") != 0 ? y.at("rate") : 0.0;
      return rx < ry;
    });
    bursts = RunWindowBench(window, "--measure bursts --senders " + std::to_string(options.senders) +
                                        pinArgs + " --burst-rate " + std::to_string(kBurstRate));
    memory = RunWindowBench(window, "--measure memory --rows 100000");
    if (options.sustainedSeconds > 0) {
      sustained =
          RunWindowBench(window, "--measure sustained --seconds " + std::to_string(options.sustainedSeconds) +
                                     " --senders " + std::to_string(options.senders) + pinArgs);
    }
    close = RunWindowClose(window, options.senders, options.address.c_str());
  }
  // One whole run again, so the window's rate, received count and thread loads in the table belong
  // together. The list is empty only without a window.
  const Figures drain = drains.empty() ? Figures{} : drains[drains.size() / 2];
  // Tells apart the three cases of a window cell: "not built", "failed" and a figure.
  auto program = [&](const Figures& figures, const char* key, const char* format = nullptr) {
    return window.empty() ? none : Figure(figures, key, format);
  };
  // Gives the middle value as its result and the range through spread. For 1.20, 1.05 and 1.12
  // that is "1.12" and "1.05 to 1.20". With no values both read "failed".
  auto median = [](std::vector<double> values, std::string& spread) {
    if (values.empty()) {
      spread = "failed";
      return std::string("failed");
    }
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f to %.2f", values.front(), values.back());
    spread = text;
    std::snprintf(text, sizeof text, "%.2f", values[values.size() / 2]);
    return std::string(text);
  };

  // Cells go in by position: measure, recvfrom, program, target, recvmmsg, io_uring.
  rows.push_back({"drain rate, replies/s, median of the runs", Grouped(bare.Rate()), program(drain, "rate"),
                  "", Grouped(batched.Rate()), Grouped(ringed.Rate())});
  rows.push_back({"offered rate, replies/s", Grouped(bare.flood.OfferedRate()), program(drain, "offered"),
                  ">= 1.2 x drain", Grouped(batched.flood.OfferedRate()),
                  Grouped(ringed.flood.OfferedRate())});
  rows.push_back({"received of the flood", Grouped(static_cast<double>(bare.unique)),
                  program(drain, "received"), "", Grouped(static_cast<double>(batched.unique)),
                  Grouped(static_cast<double>(ringed.unique))});
  // A window run that did not report "rings" counts as one without io_uring.
  const bool programRing = !drains.empty() && std::all_of(drains.begin(), drains.end(), [](const Figures& f) {
    return f.count("rings") != 0 && f.at("rings") >= 1;
  });
  rows.push_back({"receives went through io_uring (1 yes)", "",
                  window.empty() ? none : (programRing ? "1" : "0"), "", "", ringUsed ? "1" : "0"});
  if (!ringUsed || (!window.empty() && !programRing)) {
    std::printf("This system refused io_uring%s: %s received by recvmmsg.\n\n",
                ringUsed ? " to the program" : "", ringUsed ? "the program" : "loop (d) and the program");
  }
  std::string spread = none;
  std::string batchedSpread = none;
  std::string ringSpread = none;
  // median also writes its second argument, so these three calls must come before the rows that
  // show the spreads.
  const std::string ratio = window.empty() ? none : median(ratios, spread);
  const std::string batchedRatio = window.empty() ? none : median(batchedRatios, batchedSpread);
  const std::string ringRatio = window.empty() ? none : median(ringRatios, ringSpread);
  // The 1 stands in the column of the loop that is the divisor, here recvfrom and in the next
  // pairs recvmmsg and io_uring.
  rows.push_back({"ratio program/recvfrom, median of the rounds", "1", ratio, ">= 1.1", "", ""});
  rows.push_back({"  lowest to highest of the rounds", "", spread, "", "", ""});
  rows.push_back({"ratio program/recvmmsg, median of the rounds", "", batchedRatio, ">= 0.95", "1", ""});
  rows.push_back({"  lowest to highest of the rounds", "", batchedSpread, "", "", ""});
  rows.push_back({"ratio program/io_uring, median of the rounds", "", ringRatio, "", "", "1"});
  rows.push_back({"  lowest to highest of the rounds", "", ringSpread, "", "", ""});
  rows.push_back({"senders outpaced every side in every run", senderBound ? "no" : "yes", "", "yes", "", ""});
  // Also guards the division: two failed readings are both 0 and leave the row out. 50 stolen
  // ticks among 2,000 give 2.5.
  if (ticksAfter.total > ticksBefore.total) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  100.0 * static_cast<double>(ticksAfter.steal - ticksBefore.steal) /
                      static_cast<double>(ticksAfter.total - ticksBefore.total));
    rows.push_back({"processor time stolen by the host during the runs, %", text, "", "", ""});
  }
  rows.push_back(
      {"  user-interface thread busy in the drain, %", "", program(drain, "ui_busy", "%.0f"), "", ""});
  rows.push_back(
      {"  receiver thread busy in the drain, %", "", program(drain, "receiver_busy", "%.0f"), "", ""});
  rows.push_back({"  processor time of the receiving thread per reply, ns", Grouped(bare.cpuNsPerReply),
                  program(drain, "receiver_ns_per_reply"), "", Grouped(batched.cpuNsPerReply),
                  Grouped(ringed.cpuNsPerReply)});

  if (xvfb) {
    std::sort(screenDrains.begin(), screenDrains.end(), [](const Figures& x, const Figures& y) {
      const double rx = x.count("rate") != 0 ? x.at("rate") : 0.0;
      const double ry = y.count("rate") != 0 ? y.at("rate") : 0.0;
      return rx < ry;
    });
    // Never empty here, since with xvfb set each of the one or more rounds added a run.
    const Figures& screen = screenDrains[screenDrains.size() / 2];
    std::string screenSpread;
    const std::string screenRatio = median(screenRatios, screenSpread);
    // A copy, so that the derived figure can be looked up like the others. If a part is missing
    // the key isn't added and the cell reads "failed".
    Figures perRows = screen;
    if (screen.count("accessibility_events") != 0 && screen.count("received") != 0 &&
        screen.at("received") > 0) {
      // 200 notifications for 1,000,000 received replies give 0.20.
      perRows["events_per_1000"] = 1000.0 * screen.at("accessibility_events") / screen.at("received");
    }
    rows.push_back(
        {"window on Xvfb, accessibility on: drain rate, replies/s", "", Figure(screen, "rate"), "", ""});
    rows.push_back({"  ratio to recvmmsg, median of the rounds", "", screenRatio, "", ""});
    rows.push_back({"  lowest to highest of the rounds", "", screenSpread, "", ""});
    rows.push_back({"  accessibility active (1 yes)", "", Figure(screen, "accessibility_active"), "1", ""});
    rows.push_back({"  accessibility notifications per 1,000 rows", "",
                    Figure(perRows, "events_per_1000", "%.2f"), "per batch", ""});
    rows.push_back(
        {"  user-interface thread busy in the drain, %", "", Figure(screen, "ui_busy", "%.0f"), "", ""});
  } else if (!window.empty()) {
    rows.push_back({"window on Xvfb, accessibility on", "", "no Xvfb", "", ""});
  }

  // One burst size and buffer setting. A bufferBytes of 0 selects the default buffer, and a null
  // windowKey marks a case the window has no figure for, which leaves its cell blank.
  struct Burst {
    std::uint32_t count;
    int bufferBytes;
    const char* label;
    const char* windowKey;
    const char* target;
  };
  const Burst burstPlan[] = {
      {1'000, 8 << 20, "loss, burst of 1,000 at 1 M/s", "lost_1000", ""},
      {10'000, 8 << 20, "loss, burst of 10,000 at 1 M/s", "lost_10000", "0 where the bare loops lose none"},
      {50'000, 8 << 20, "loss, burst of 50,000 at 1 M/s", "lost_50000", "0 where the bare loops lose none"},
      {1'000, 0, "loss, burst of 1,000 at 1 M/s, default buffer", nullptr, ""},
      {10'000, 0, "loss, burst of 10,000 at 1 M/s, default buffer", nullptr, ""},
  };
  for (const Burst& burst : burstPlan) {
    // Each loop runs a burst once, without a median. The window's figures beside them come from
    // the single bursts run made earlier, at the same rate and with the same number of senders.
    const bench::RunResult r = bench::RunBareLoop({burst.count, options.senders, options.address.c_str(),
                                                   burst.bufferBytes, bench::Receive::Recvfrom, kBurstRate});
    const bench::RunResult rb = bench::RunBareLoop({burst.count, options.senders, options.address.c_str(),
                                                    burst.bufferBytes, bench::Receive::Recvmmsg, kBurstRate});
    const bench::RunResult rr = bench::RunBareLoop({burst.count, options.senders, options.address.c_str(),
                                                    burst.bufferBytes, bench::Receive::Ring, kBurstRate});
    rows.push_back({burst.label, LossText(r), burst.windowKey ? program(bursts, burst.windowKey) : "",
                    burst.target, LossText(rb), LossText(rr)});
  }
  rows.push_back({"memory per row at 100,000 rows, beyond the records, bytes", "",
                  program(memory, "bytes_per_row", "%.0f"), "<= 125", ""});
  if (options.sustainedSeconds > 0) {
    // Counts a megabyte as 1,000,000 bytes, so 125,000,000 shows as 125.0. A negative figure is
    // treated like a missing one. It holds sustained by reference and therefore sees the growth
    // added just below.
    const auto megabytes = [&](const char* key) {
      if (window.empty()) {
        return none;
      }
      if (sustained.count(key) == 0 || sustained.at(key) < 0) {
        return std::string("failed");
      }
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", sustained.at(key) / 1e6);
      return std::string(text);
    };
    if (sustained.count("rss_max_after_cap") != 0 && sustained.count("rss_cap") != 0 &&
        sustained.at("rss_max_after_cap") >= 0 && sustained.at("rss_cap") >= 0) {
      // Held at 0 because memory may shrink after the cap, and megabytes would turn a negative
      // difference into "failed".
      sustained["growth_after_cap"] =
          std::max(0.0, sustained.at("rss_max_after_cap") - sustained.at("rss_cap"));
    }
    const std::string seconds = std::to_string(options.sustainedSeconds);
    rows.push_back({"lasting flood of " + seconds + " s: offered, replies/s", "",
                    program(sustained, "offered"), "", ""});
    rows.push_back(
        {"  rows at the end (the cap is 1,000,000)", "", program(sustained, "rows"), "1,000,000", ""});
    rows.push_back({"  cap reached after, s", "", program(sustained, "cap_s", "%.1f"), "", ""});
    rows.push_back(
        {"  rows and records in step at the cap (1 yes)", "", program(sustained, "in_step"), "1", ""});
    rows.push_back({"  resident memory when the cap was reached, MB", "", megabytes("rss_cap"), "", ""});
    rows.push_back({"  resident growth from 2 s after the cap to the end, MB", "",
                    megabytes("growth_after_cap"), "flat", ""});
    rows.push_back({"  resident memory at the end of the flood, MB", "", megabytes("rss_end"), "", ""});
    rows.push_back({"  resident memory returned by a Scan, MB", "", megabytes("returned_by_scan"), "", ""});
    rows.push_back({"  resident memory after the Scan, MB", "", megabytes("rss_after_scan"), "", ""});
    rows.push_back({"  longest pause of the user-interface thread, ms", "",
                    program(sustained, "max_pause_ms", "%.1f"), "< 100", ""});
    rows.push_back(
        {"    rows in the list at that pause", "", program(sustained, "rows_at_max_pause"), "", ""});
  }
  // The exit time and the two rows under it all count from the same moment of closing, so they are
  // points on one line of time and don't add up to the first.
  rows.push_back(
      {"close during a flood to process exit, ms", "", program(close, "exit_ms", "%.1f"), "<= 100", ""});
  rows.push_back({"  of it: until DoModal returned (receiver joined), ms", "",
                  program(close, "modal_ms", "%.1f"), "", ""});
  rows.push_back(
      {"  of it: until the window object was gone, ms", "", program(close, "destroyed_ms", "%.1f"), "", ""});
  // Comes from the memory run, which fills the list with 100,000 rows, and not from a flood.
  rows.push_back({"AddDevice per row, inside one list batch, ns", "",
                  program(memory, "add_ns_per_row", "%.0f"), "", ""});
  if (drain.count("buffer") != 0) {
    std::printf("The window's socket read back SO_RCVBUF %s bytes\n\n", Grouped(drain.at("buffer")).c_str());
  }
  // Printed last because the column widths depend on every row.
  PrintTable(rows);
  if (senderBound) {
    std::printf(
        "\nThe run was sender-bound: in at least one run the senders offered less than %.1f times "
        "what a receiver drained, so the drain rates and ratios above measure the senders and do "
        "not count.\n",
        kOutpace);
  }
  return 0;
}

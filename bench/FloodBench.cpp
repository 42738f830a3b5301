// tovrask-flood-bench: floods a receiver with device replies inside the isolated LAN and
// prints one table: the bare receive loop's drain rate and loss beside the program's.
//
//   tests/lan/run build/bench/tovrask-flood-bench [--count N] [--senders K] [--repeat R]
//                                                 [--address A] [--pin on|off]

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

struct Options {
  std::uint32_t count = 200'000;
  int senders = 0;  // 0: chosen from the number of processors
  int repeat = 9;
  std::string address = "127.0.0.1";
  bool pin = true;
};

bool InIsolatedLan() {
  const char* flag = std::getenv("TOVRASK_LAN");
  return flag != nullptr && std::strcmp(flag, "1") == 0;
}

std::string Grouped(double value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.0f", value);
  std::string text(digits);
  for (int k = static_cast<int>(text.size()) - 3; k > 0 && text[static_cast<std::size_t>(k) - 1] != '-';
       k -= 3) {
    text.insert(static_cast<std::size_t>(k), ",");
  }
  return text;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown";
}

struct Row {
  std::string measure;
  std::string bare;
  std::string program;
  std::string target;
};

void PrintTable(const std::vector<Row>& rows) {
  std::size_t w[4] = {7, 13, 11, 6};
  for (const Row& r : rows) {
    w[0] = std::max(w[0], r.measure.size());
    w[1] = std::max(w[1], r.bare.size());
    w[2] = std::max(w[2], r.program.size());
    w[3] = std::max(w[3], r.target.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    std::printf("| %-*s | %*s | %*s | %-*s |\n", static_cast<int>(w[0]), a.c_str(), static_cast<int>(w[1]),
                b.c_str(), static_cast<int>(w[2]), c.c_str(), static_cast<int>(w[3]), d.c_str());
  };
  line("Measure", "bare loop (a)", "program (b)", "target");
  std::printf("|-%s-|-%s:|-%s:|-%s-|\n", std::string(w[0], '-').c_str(), std::string(w[1], '-').c_str(),
              std::string(w[2], '-').c_str(), std::string(w[3], '-').c_str());
  for (const Row& r : rows) {
    line(r.measure, r.bare, r.program, r.target);
  }
}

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
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    return {};
  }
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "tovrask-window-bench";
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// Processor time the hypervisor gave to others while this machine's processors wanted
// it ("steal"), and all processor time, from /proc/stat, in clock ticks.
struct CpuTicks {
  long long steal = 0;
  long long total = 0;
};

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
      return {};
    }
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
  char line[512];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    char key[128] = {};
    double value = 0;
    if (std::strncmp(line, "failure ", 8) == 0) {
      std::fprintf(stderr, "tovrask-window-bench: %s", line + 8);
      continue;
    }
    if (std::sscanf(line, "%127s %lf", key, &value) == 2) {
      figures[key] = value;
      if (stopKey != nullptr && std::strcmp(key, stopKey) == 0) {
        return;
      }
    }
  }
}

Figures RunWindowBench(const std::string& path, const std::string& args) {
  Figures figures;
  const std::string command = "'" + path + "' " + args;
  std::FILE* in = ::popen(command.c_str(), "r");
  if (in == nullptr) {
    return figures;
  }
  ReadFigures(in, figures);
  figures["status"] = ::pclose(in);
  return figures;
}

// Starts the window, floods it, lets it close itself during the flood and times the
// process's exit from the moment of the close.
Figures RunWindowClose(const std::string& path, int senders, const char* address) {
  Figures figures;
  const std::string command = "'" + path + "' --measure close";
  std::FILE* in = ::popen(command.c_str(), "r");
  if (in == nullptr) {
    return figures;
  }
  ReadFigures(in, figures, "ready");
  bench::Flood flood;
  if (figures.count("ready") != 0 &&
      flood.Prepare({address, static_cast<std::uint16_t>(figures["ready"]), 1'000'000, senders})) {
    flood.Go();
    ReadFigures(in, figures, "close_ns");
  }
  ReadFigures(in, figures);
  const int status = ::pclose(in);
  const std::int64_t exitNs = bench::NowNs();
  figures["status"] = status;
  if (figures.count("close_ns") != 0) {
    const auto closeNs = static_cast<std::int64_t>(figures["close_ns"]);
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

bench::RunResult Median(std::vector<bench::RunResult> runs) {
  std::sort(runs.begin(), runs.end(), [](const auto& x, const auto& y) { return x.Rate() < y.Rate(); });
  return runs[runs.size() / 2];
}

core::Result<Options> ParseOptions(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  TOVRASK_TRY_ASSIGN(const core::Args args, core::ParseArgs(words, {{"--count", true},
                                                                    {"--senders", true},
                                                                    {"--repeat", true},
                                                                    {"--address", true},
                                                                    {"--pin", true}}));
  if (!args.positional.empty()) {
    return core::Error{"unknown option " + args.positional.front()};
  }
  Options options;
  if (const auto count = args.Value("--count")) {
    const auto value = core::ParseInteger<std::uint32_t>(*count, 2, 9'999'999);
    if (!value) {
      return core::Error{"--count must be 2 to 9999999"};
    }
    options.count = *value;
  }
  if (const auto senders = args.Value("--senders")) {
    const auto value = core::ParseInteger<int>(*senders, 0, 1024);
    if (!value) {
      return core::Error{"--senders must be 0 (as many as suit the processors) to 1024"};
    }
    options.senders = *value;
  }
  if (const auto repeat = args.Value("--repeat")) {
    const auto value = core::ParseInteger<int>(*repeat, 1, 1000);
    if (!value) {
      return core::Error{"--repeat must be 1 to 1000"};
    }
    options.repeat = *value;
  }
  if (const auto address = args.Value("--address")) {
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
    return 2;
  }
  Options options = *parsed;
  if (!InIsolatedLan()) {
    std::fprintf(stderr, "tovrask-flood-bench: run it inside the isolated LAN: tests/lan/run %s\n", argv[0]);
    return 2;
  }
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (options.senders <= 0) {
    // Enough senders that the receiver is the bottleneck, and a processor left for it.
    options.senders = static_cast<int>(std::clamp(cpus / 4, 2L, 4L));
  }

  // The receiving process (the bare loop here, the window in the process it starts) on
  // the first four processors it may use, the senders on as many from the middle of them
  // (with 8 or more, and room for every sender in the upper half):
  // the same places for both sides, whatever the machine's scheduler would choose.
  std::vector<int> receiving;
  std::vector<int> sending;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (options.pin && ::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    std::vector<int> usable;
    for (int p = 0; p < CPU_SETSIZE; ++p) {
      if (CPU_ISSET(p, &allowed)) {
        usable.push_back(p);
      }
    }
    const auto senders = static_cast<std::size_t>(options.senders);
    const std::size_t half = usable.size() / 2;
    if (usable.size() >= 8 && usable.size() - half >= senders) {
      receiving.assign(usable.begin(), usable.begin() + 4);
      sending.assign(usable.begin() + static_cast<std::ptrdiff_t>(half),
                     usable.begin() + static_cast<std::ptrdiff_t>(half + senders));
    }
  }
  if (!receiving.empty() && bench::PinToProcessors(receiving)) {
    bench::SetSenderProcessors(sending);
  } else {
    receiving.clear();
    sending.clear();
  }

  utsname host{};
  ::uname(&host);
  const long rmemMax = bench::ReadRmemMax();
  const long charge = bench::ChargePerReply();
  std::printf("Machine: %ld processors, %s, Linux %s\n", cpus, CpuModel().c_str(), host.release);
  std::printf("net.core.rmem_max: %s bytes\n", Grouped(static_cast<double>(rmemMax)).c_str());

  std::vector<Row> rows;
  // Drain rate: a flood far larger than the buffer, so the receiver sets the pace. The
  // bare loop and the window take turns, so that a change in the machine's load touches
  // both sides alike. The window's figures each come from a process of its own, so that
  // one measurement's memory and threads do not colour the next.
  const std::string window = WindowBenchPath();
  const std::string pinArgs = sending.empty() ? "" : " --sender-processors " + bench::ProcessorsText(sending);
  const std::string floodArgs =
      " --count " + std::to_string(options.count) + " --senders " + std::to_string(options.senders) + pinArgs;
  std::vector<bench::RunResult> bareRuns;
  std::vector<Figures> drains;
  // Each program run is set against the bare run just before it, so that a spell of load
  // on the machine (on a virtual machine, the host taking processors away) touches both
  // sides of a ratio alike; the ratio shown is the median of these pairs.
  std::vector<double> ratios;
  std::string runLines;
  const CpuTicks ticksBefore = ReadCpuTicks();
  for (int k = 0; k < options.repeat; ++k) {
    // Each pair in the other order from the one before, so that whatever a run leaves
    // behind for the next one (freed buffers, exiting processes) falls on both sides.
    const bool programFirst = k % 2 == 1;
    if (programFirst && !window.empty()) {
      drains.push_back(RunWindowBench(window, "--measure drain" + floodArgs));
    }
    bareRuns.push_back(bench::RunBareLoop({options.count, options.senders, options.address.c_str()}));
    if (!window.empty()) {
      if (!programFirst) {
        drains.push_back(RunWindowBench(window, "--measure drain" + floodArgs));
      }
      const Figures& drain = drains.back();
      if (drain.count("rate") != 0 && bareRuns.back().ok && bareRuns.back().Rate() > 0) {
        ratios.push_back(drain.at("rate") / bareRuns.back().Rate());
        char line[160];
        std::snprintf(line, sizeof line, "  run %d (%s first): bare loop %s/s, program %s/s, ratio %.2f\n",
                      k + 1, programFirst ? "program" : "bare loop", Grouped(bareRuns.back().Rate()).c_str(),
                      Grouped(drain.at("rate")).c_str(), ratios.back());
        runLines += line;
      }
    }
  }
  const CpuTicks ticksAfter = ReadCpuTicks();
  const bench::RunResult bare = Median(bareRuns);
  if (!bare.ok) {
    std::fprintf(stderr, "tovrask-flood-bench: the bare loop failed: %s\n", bare.failure.c_str());
    return 1;
  }
  std::printf("SO_RCVBUF asked 8 MiB, read back: %s bytes\n", Grouped(bare.bufferReported).c_str());
  if (charge > 0) {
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
  std::printf("Flood: %s replies from %d sender processes to %s, median of %d runs\n%s\n",
              Grouped(options.count).c_str(), options.senders, options.address.c_str(), options.repeat,
              runLines.c_str());

  const std::string none = window.empty() ? "not built" : "";
  Figures bursts;
  Figures memory;
  Figures close;
  if (!window.empty()) {
    std::sort(drains.begin(), drains.end(), [](const Figures& x, const Figures& y) {
      const double rx = x.count("rate") != 0 ? x.at("rate") : 0.0;
      const double ry = y.count("rate") != 0 ? y.at("rate") : 0.0;
      return rx < ry;
    });
    bursts =
        RunWindowBench(window, "--measure bursts --senders " + std::to_string(options.senders) + pinArgs);
    memory = RunWindowBench(window, "--measure memory --rows 100000");
    close = RunWindowClose(window, options.senders, options.address.c_str());
  }
  const Figures drain = drains.empty() ? Figures{} : drains[drains.size() / 2];
  auto program = [&](const Figures& figures, const char* key, const char* format = nullptr) {
    return window.empty() ? none : Figure(figures, key, format);
  };

  rows.push_back(
      {"drain rate, replies/s, median of the runs", Grouped(bare.Rate()), program(drain, "rate"), ""});
  rows.push_back({"offered rate, replies/s", Grouped(bare.flood.OfferedRate()), program(drain, "offered"),
                  "above the drain rate"});
  rows.push_back(
      {"received of the flood", Grouped(static_cast<double>(bare.unique)), program(drain, "received"), ""});
  std::string ratio = none;
  std::string spread = none;
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", ratios[ratios.size() / 2]);
    ratio = text;
    std::snprintf(text, sizeof text, "%.2f to %.2f", ratios.front(), ratios.back());
    spread = text;
  } else if (!window.empty()) {
    ratio = "failed";
    spread = "failed";
  }
  rows.push_back({"ratio b/a, median of the runs in pairs", "1", ratio, ">= 0.9"});
  rows.push_back({"  lowest to highest of the pairs", "", spread, ""});
  if (ticksAfter.total > ticksBefore.total) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  100.0 * static_cast<double>(ticksAfter.steal - ticksBefore.steal) /
                      static_cast<double>(ticksAfter.total - ticksBefore.total));
    rows.push_back({"processor time stolen by the host during the runs, %", text, "", ""});
  }
  rows.push_back({"  user-interface thread busy in the drain, %", "", program(drain, "ui_busy", "%.0f"), ""});
  rows.push_back({"  receiver thread busy in the drain, %", "", program(drain, "receiver_busy", "%.0f"), ""});
  rows.push_back({"  processor time of the receiving thread per reply, ns", Grouped(bare.cpuNsPerReply),
                  program(drain, "receiver_ns_per_reply"), ""});

  struct Burst {
    std::uint32_t count;
    int bufferBytes;
    const char* label;
    const char* windowKey;
    const char* target;
  };
  const Burst burstPlan[] = {
      {1'000, 8 << 20, "loss, burst of 1,000", "lost_1000", ""},
      {10'000, 8 << 20, "loss, burst of 10,000", "lost_10000", "0 with 8 MiB"},
      {50'000, 8 << 20, "loss, burst of 50,000", "lost_50000", ""},
      {1'000, 0, "loss, burst of 1,000, default buffer", nullptr, ""},
      {10'000, 0, "loss, burst of 10,000, default buffer", nullptr, ""},
  };
  for (const Burst& burst : burstPlan) {
    const bench::RunResult r =
        bench::RunBareLoop({burst.count, options.senders, options.address.c_str(), burst.bufferBytes});
    rows.push_back(
        {burst.label, LossText(r), burst.windowKey ? program(bursts, burst.windowKey) : "", burst.target});
  }
  rows.push_back({"memory per row at 100,000 rows, beyond the records, bytes", "",
                  program(memory, "bytes_per_row", "%.0f"), "<= 200"});
  rows.push_back(
      {"close during a flood to process exit, ms", "", program(close, "exit_ms", "%.1f"), "<= 100"});
  rows.push_back(
      {"  of it: until DoModal returned (receiver joined), ms", "", program(close, "modal_ms", "%.1f"), ""});
  rows.push_back(
      {"  of it: until the window object was gone, ms", "", program(close, "destroyed_ms", "%.1f"), ""});
  rows.push_back(
      {"AddDevice per row, inside one list batch, ns", "", program(memory, "add_ns_per_row", "%.0f"), ""});
  if (drain.count("buffer") != 0) {
    std::printf("The window's socket read back SO_RCVBUF %s bytes\n\n", Grouped(drain.at("buffer")).c_str());
  }
  PrintTable(rows);
  return 0;
}

// tovrask-flood-bench: floods a receiver with device replies inside the isolated LAN and
// prints one table: the bare receive loop's drain rate and loss beside the program's.
//
//   tests/lan/run build/bench/tovrask-flood-bench [--count N] [--senders K] [--repeat R]
//                                                 [--address A]

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BareLoop.h"
#include "bench/Flood.h"

namespace {

struct Options {
  std::uint32_t count = 200'000;
  int senders = 0;  // 0: chosen from the number of processors
  int repeat = 3;
  const char* address = "127.0.0.1";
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

bench::RunResult Median(std::vector<bench::RunResult> runs) {
  std::sort(runs.begin(), runs.end(), [](const auto& x, const auto& y) { return x.Rate() < y.Rate(); });
  return runs[runs.size() / 2];
}

int ParseOptions(int argc, char** argv, Options& options) {
  for (int k = 1; k < argc; k += 2) {
    const std::string arg = argv[k];
    const char* value = k + 1 < argc ? argv[k + 1] : nullptr;
    if (value == nullptr) {
      std::fprintf(stderr, "tovrask-flood-bench: %s needs a value\n", arg.c_str());
      return 2;
    }
    if (arg == "--count") {
      options.count = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (arg == "--senders") {
      options.senders = std::atoi(value);
    } else if (arg == "--repeat") {
      options.repeat = std::max(1, std::atoi(value));
    } else if (arg == "--address") {
      options.address = value;
    } else {
      std::fprintf(stderr, "tovrask-flood-bench: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (options.count < 2 || options.count > 9'999'999) {
    std::fprintf(stderr, "tovrask-flood-bench: --count must be 2 to 9999999\n");
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseOptions(argc, argv, options); status != 0) {
    return status;
  }
  if (!InIsolatedLan()) {
    std::fprintf(stderr, "tovrask-flood-bench: run it inside the isolated LAN: tests/lan/run %s\n", argv[0]);
    return 2;
  }
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (options.senders <= 0) {
    // Enough senders that the receiver is the bottleneck, and a processor left for it.
    options.senders = static_cast<int>(std::clamp(cpus / 4, 2L, 4L));
  }

  utsname host{};
  ::uname(&host);
  const long rmemMax = bench::ReadRmemMax();
  const long charge = bench::ChargePerReply();
  std::printf("Machine: %ld processors, %s, Linux %s\n", cpus, CpuModel().c_str(), host.release);
  std::printf("net.core.rmem_max: %s bytes\n", Grouped(static_cast<double>(rmemMax)).c_str());

  std::vector<Row> rows;
  // Drain rate: a flood far larger than the buffer, so the receiver sets the pace.
  std::vector<bench::RunResult> bareRuns;
  for (int k = 0; k < options.repeat; ++k) {
    bareRuns.push_back(bench::RunBareLoop({options.count, options.senders, options.address}));
  }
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
  std::printf("Flood: %s replies from %d sender processes to %s, median of %d runs\n\n",
              Grouped(options.count).c_str(), options.senders, options.address, options.repeat);

  rows.push_back({"drain rate, replies/s", Grouped(bare.Rate()), "", ""});
  rows.push_back({"offered rate, replies/s", Grouped(bare.flood.OfferedRate()), "", "above the drain rate"});
  rows.push_back({"received of the flood", Grouped(static_cast<double>(bare.unique)), "", ""});
  rows.push_back({"ratio b/a", "1", "", ">= 0.9"});

  struct Burst {
    std::uint32_t count;
    int bufferBytes;
    const char* label;
  };
  const Burst bursts[] = {
      {1'000, 8 << 20, "loss, burst of 1,000"},
      {10'000, 8 << 20, "loss, burst of 10,000"},
      {50'000, 8 << 20, "loss, burst of 50,000"},
      {1'000, 0, "loss, burst of 1,000, default buffer"},
      {10'000, 0, "loss, burst of 10,000, default buffer"},
  };
  for (const Burst& burst : bursts) {
    const bench::RunResult r =
        bench::RunBareLoop({burst.count, options.senders, options.address, burst.bufferBytes});
    std::string target;
    if (burst.count == 10'000 && burst.bufferBytes != 0) {
      target = "0 with 8 MiB";
    }
    rows.push_back({burst.label, LossText(r), "", target});
  }
  rows.push_back({"memory per row at 100,000 rows, beyond the records", "", "", "<= 200 bytes"});
  rows.push_back({"close during a flood to process exit", "", "", "<= 100 ms"});
  PrintTable(rows);
  return 0;
}

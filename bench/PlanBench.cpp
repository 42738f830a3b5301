// tovrask-plan-bench: how long `tovrask-cli apply` takes to check a large plan before it
// sends anything: 200,000 valid rows, and the same with one bad row at the end (which must
// be found just as fast). The reported time per iteration is the time to check all rows;
// it stays far below a second because the duplicate check is linear.

#include <benchmark/benchmark.h>

#include <string>

#include "cli/Plan.h"

namespace {

constexpr int kRows = 200'000;

std::string Plan(bool badLastRow) {
  std::string csv = "serial,ip,mask,gateway,dns\r\n";
  for (int i = 0; i < kRows; ++i) {
    const int ip = 1 + i % 250;
    csv += "SN" + std::to_string(i) + ",10.77.0." + std::to_string(ip) +
           ",255.255.255.0,10.77.0.1,10.77.0.1\r\n";
  }
  if (badLastRow) {
    csv += "SN-LAST,10.77.0.300,,,\r\n";
  }
  return csv;
}

void CheckPlan(benchmark::State& state) {
  const std::string csv = Plan(state.range(0) != 0);
  for (auto _ : state) {
    cli::Plan plan = cli::ParsePlan(csv);
    benchmark::DoNotOptimize(plan);
    if (plan.rows.size() < kRows) {
      state.SkipWithError("rows lost");
    }
  }
  state.counters["rows"] = kRows;
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(CheckPlan)->Arg(0)->Arg(1)->ArgName("bad_last_row")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

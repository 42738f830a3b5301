// The work done for each reply outside the list itself: the receiver's accept rule and time
// stamp, the parse, and the append to the device table.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "net/UdpSocket.h"
#include "protocol/DeviceProtocol.h"

namespace {

const std::string kReply =
    "SN0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8:AA-BB-CC-DD-EE-FF:TVK-100:firmware-2.1";

void BM_ParseReply(benchmark::State& state) {
  for (auto _ : state) {
    auto record = protocol::ParseReply(kReply.c_str());
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_ParseReply);

void BM_AcceptAndParse(benchmark::State& state) {
  char buffer[265] = {};
  kReply.copy(buffer, kReply.size());
  for (auto _ : state) {
    const auto text = protocol::AcceptReplyDatagram(buffer, kReply.size());
    auto record = protocol::ParseReply(*text);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_AcceptAndParse);

// The receiver stamps every reply with the local time in this form.
void BM_TimeText(benchmark::State& state) {
  char text[32];
  for (auto _ : state) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    benchmark::DoNotOptimize(std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
  }
}
BENCHMARK(BM_TimeText);

// Appending records to a table that grows to the given size, as AddDevice does.
void BM_AppendRecords(benchmark::State& state) {
  const auto record = *protocol::ParseReply(kReply.c_str());
  for (auto _ : state) {
    std::vector<protocol::DeviceRecord> table;
    for (int k = 0; k < state.range(0); ++k) {
      table.push_back(record);
    }
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendRecords)->Arg(1'000)->Arg(100'000);

}  // namespace

BENCHMARK_MAIN();

// A "gv" curve transfer of 8000 value pairs from the simulator on a
// pseudo-terminal paced at 57600 baud. Ratio = whole transfer time / pure
// wire time of the bytes that crossed (10 bits per byte); the master's CPU
// time per transfer is reported beside it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_simulator.h"
#include "comm/link.h"
#include "comm/serial.h"
#include "platform/user_prompts.h"

namespace {

constexpr int kBaud = 57600;

std::string BusJson() {
  return R"({"bus": "rs232", "seed": 7, "pacing": true, "instruments": [{
      "family": 6148, "serial": "10001", "firmware": 200901, "hardware": 1,
      "calibrationDate": "2024-01-01",
      "interface": {"connection": 0, "baud": )" +
         std::to_string(kBaud) + R"(, "parity": "N", "address": 1, "blockCheck": true},
      "measurement": {"partsPerMinute": 600, "points": 8000, "yGain": 0.005}}]})";
}

void BM_CurveTransferGv8000(benchmark::State& state) {
  TBenchSimulator sim;
  if (!sim.Start(BusJson())) {
    state.SkipWithError("oktavis-sim did not publish its link");
    return;
  }
  TScriptedPrompts prompts;
  const std::string path = sim.link;
  TLink link([path] { return std::make_unique<TSerial>(4096, [path](int) { return path; }); },
             prompts);
  TByteCounter counter;
  link.SetRecorder(&counter);
  link.ConfigureLink({1, 0, kBaud, 'N', true, false});
  if (!link.OpenLink(3, 1)) {
    state.SkipWithError("cannot open the link");
    return;
  }
  // Wait for the first part so that a curve is there to fetch.
  for (int i = 0; i < 50 && !link.QueryCommand(1, "gv"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  while (link.ReceiveNextBlock() == 1) {
  }

  double wireSeconds = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long rows = 0;
  for (auto _ : state) {
    counter.bytes = 0;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = link.QueryCommand(1, "gv");
    int more = 0;
    long blocks = 0;
    while (ok && (more = link.ReceiveNextBlock()) == 1) {
      ++blocks;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok || more < 0) {
      state.SkipWithError("transfer failed");
      break;
    }
    state.SetIterationTime(wall);
    wallSeconds += wall;
    cpuSeconds += CpuSeconds() - cpu0;
    wireSeconds += counter.bytes * 10.0 / kBaud;
    rows += blocks;
  }
  link.CloseLink();
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && wireSeconds > 0) {
    state.counters["ratio"] = wallSeconds / wireSeconds;
    state.counters["wire_s"] = wireSeconds / n;
    state.counters["master_cpu_ms"] = 1000.0 * cpuSeconds / n;
    state.counters["rows"] = static_cast<double>(rows) / n;
  }
}
BENCHMARK(BM_CurveTransferGv8000)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

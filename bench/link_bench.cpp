// A "gv" curve transfer of 8000 value pairs from the simulator on a
// pseudo-terminal paced at 57600 baud. Ratio = whole transfer time / pure
// wire time of the bytes that crossed (10 bits per byte); the master's CPU
// time per transfer is reported beside it.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "comm/link.h"
#include "comm/serial.h"
#include "platform/user_prompts.h"

namespace {

constexpr int kBaud = 57600;

class TByteCounter : public ITrafficRecorder {
 public:
  // Kinds 1 and 4 are bytes sent and received; the rest are line states.
  void RecordEvent(int kind, uint8_t) override {
    if (kind == 1 || kind == 4) {
      ++bytes;
    }
  }
  long bytes = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TSimulator {
  std::filesystem::path folder;
  std::string link;
  pid_t pid = -1;

  bool Start() {
    folder =
        std::filesystem::temp_directory_path() / ("trivalon-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    link = (folder / "vcom").string();
    const std::string config = (folder / "bus.json").string();
    std::ofstream(config) << R"({"bus": "rs232", "seed": 7, "pacing": true, "instruments": [{
      "family": 6148, "serial": "10001", "firmware": 200901, "hardware": 1,
      "calibrationDate": "2024-01-01",
      "interface": {"connection": 0, "baud": )"
                          << kBaud << R"(, "parity": "N", "address": 1, "blockCheck": true},
      "measurement": {"partsPerMinute": 600, "points": 8000, "yGain": 0.005}}]})";
    pid = fork();
    if (pid == 0) {
      execl(TRIVALON_SIM_PROGRAM, TRIVALON_SIM_PROGRAM, "--config", config.c_str(), "--link",
            link.c_str(), "--no-control", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(link); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::filesystem::exists(link);
  }

  ~TSimulator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

void BM_CurveTransferGv8000(benchmark::State& state) {
  TSimulator sim;
  if (!sim.Start()) {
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

// WriteSettings of 32 programs with help texts (OKTAVIS, firmware level 4)
// to the simulator on a pseudo-terminal paced at 57600 baud. Ratio = whole
// sequence time / pure wire time of the bytes that crossed both ways (10
// bits per byte); time per command and the master's CPU time beside it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_simulator.h"
#include "comm/link.h"
#include "comm/protocol_batch.h"
#include "comm/serial.h"
#include "parameters/parameter_transfer.h"
#include "platform/user_prompts.h"

namespace {

constexpr int kBaud = 57600;

// Builds the simulator's bus description: one instrument with its RS-232 interface at kBaud, no
// parity, address 1 and block check, plus one program entry per slot.
std::string BusJson() {
  // Initialised programs: "ip" is acknowledged, so every run sends the same.
  std::string programs;
  // Each entry except the first is preceded by ", ". For two slots this gives {"slot": 0,
  // "initialised": true}, {"slot": 1, "initialised": true}.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    programs += (slot > 0 ? ", " : "") + std::string(R"({"slot": )") + std::to_string(slot) +
                R"(, "initialised": true})";
  }
  // The same kBaud is given to ConfigureLink in both benchmarks, so the simulator and the master
  // use one rate.
  return R"({"bus": "rs232", "seed": 7, "pacing": true, "instruments": [{
      "family": 6148, "serial": "10001", "firmware": 200901, "hardware": 1,
      "interface": {"connection": 0, "baud": )" +
         std::to_string(kBaud) + R"(, "parity": "N", "address": 1, "blockCheck": true},
      "programs": [)" +
         programs + R"(]}]})";
}

// 32 programs of function 0 with four windows and a help text each.
TParameterSet BenchSet() {
  TParameterSet set;
  set.Family = kFamilyOktavis;
  set.Level = 4;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    // Each slot is cleared before it is filled, so any field not set below starts from the cleared
    // state.
    ClearProgram(set, slot);
    TProgramSlot& entry = set.Slots[static_cast<std::size_t>(slot)];
    entry.Present = entry.Selected = true;
    TProgramRec& program = entry.Program;
    program.Name = "Welle_" + std::to_string(slot);
    for (int n = 0; n < 4; ++n) {
      TWindowDefinition& window = program.Windows[static_cast<std::size_t>(n)];
      // Kind cycles through 1, 2, 3, 1 for n = 0 to 3.
      window.Kind = 1 + n % 3;
      // For n = 2 the values are 4.0, 5.5, 1.0 and 5.0.
      window.Values = {2.0 * n, 2.0 * n + 1.5, 1.0, 5.0};
      window.Statistics = n % 2 == 0;
      // The help text has three parts separated by '|'. For n = 0 it reads
      // "Fenster_1|Teil_pruefen|Bei_NIO_aussortieren".
      window.Help = "Fenster_" + std::to_string(n + 1) + "|Teil_pruefen|Bei_NIO_aussortieren";
    }
  }
  // The language, display and menu groups are selected beside the 32 programs.
  set.SelectGroup(TGroup::Language);
  set.SelectGroup(TGroup::Display);
  set.SelectGroup(TGroup::Menu);
  return set;
}

// The simulator, link and batch are set up once. A dry run collects the planned commands without
// timing them. Each iteration then times one real WriteSettings, and that wall time alone becomes
// the manual iteration time.
void BM_WriteSettings32ProgramsWithHelp(benchmark::State& state) {
  TBenchSimulator sim;
  // Without the simulator's link path there is nothing to open, so the benchmark is skipped.
  if (!sim.Start(BusJson(), {"--pacing"})) {
    state.SkipWithError("oktavis-sim did not publish its link");
    return;
  }
  TScriptedPrompts prompts;
  const std::string path = sim.link;
  // The factory captures the path by value. The serial port's path callback ignores its int
  // argument and returns the simulator's link every time.
  TLink link([path] { return std::make_unique<TSerial>(4096, [path](int) { return path; }); },
             prompts);
  TByteCounter counter;
  // counter.bytes is the basis of the wire-time figure, and it is reset at the start of each
  // iteration.
  link.SetRecorder(&counter);
  link.ConfigureLink({1, 0, kBaud, 'N', true, false});
  // As the editor opens it: two retries, polling without pause.
  if (!link.OpenLink(2, 1)) {
    state.SkipWithError("cannot open the link");
    return;
  }
  TProtocolBatch batch(link, prompts);
  TDeviceContext device;
  device.Address = 1;
  device.Family = kFamilyOktavis;
  device.Level = 4;
  TTransferOptions options;
  options.HelpTexts = true;
  const TParameterSet set = BenchSet();

  // The dry run only fills planned. Its size is the "commands" counter and the divisor of
  // ms_per_command. The dry transfer is scoped so that it is gone before the timed loop.
  std::vector<std::string> planned;
  {
    TParameterTransfer dry(link, batch, device, options);
    dry.SetDryRun(&planned);
    dry.WriteSettings(set);
  }

  double wireSeconds = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    counter.bytes = 0;
    // A new transfer is made per iteration, and its construction happens before t0, so it is not
    // timed.
    TParameterTransfer transfer(link, batch, device, options);
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = transfer.WriteSettings(set);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Any batch warning counts as a partial refusal. The loop stops at the first such run.
    if (!ok || !batch.View().Warnings.isEmpty()) {
      state.SkipWithError("the write failed or was refused in part");
      break;
    }
    state.SetIterationTime(wall);
    wallSeconds += wall;
    cpuSeconds += CpuSeconds() - cpu0;
    // Ten bits per byte: 5760 counted bytes add 1 second of wire time.
    wireSeconds += counter.bytes * 10.0 / kBaud;
  }
  link.CloseLink();
  const double n = static_cast<double>(state.iterations());
  // Counters are set only if something ran and bytes were counted, which keeps every divisor
  // non-zero. For example, 14 s of wall time against 10 s of wire time gives a ratio of 1.4.
  if (n > 0 && wireSeconds > 0) {
    state.counters["ratio"] = wallSeconds / wireSeconds;  // target <= 1.4
    state.counters["wire_s"] = wireSeconds / n;
    state.counters["commands"] = static_cast<double>(planned.size());
    // Wall time per iteration is divided by the dry run's command count. For example, 12 s over
    // 600 commands gives 20 ms.
    state.counters["ms_per_command"] = 1000.0 * wallSeconds / n / planned.size();
    state.counters["master_cpu_s"] = cpuSeconds / n;
  }
}
// The floor under the sequence: the same link and simulator with one short
// set command after the other, no batch, no parameter code.
void BM_PlainSetCommands(benchmark::State& state) {
  TBenchSimulator sim;
  if (!sim.Start(BusJson(), {"--pacing"})) {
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
  if (!link.OpenLink(2, 1)) {
    state.SkipWithError("cannot open the link");
    return;
  }
  // Each iteration sends 1000 identical window commands.
  constexpr int kCommands = 1000;
  double wireSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    counter.bytes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCommands; ++i) {
      // Sending stops at the first command the link reports as failed.
      if (!link.SendCommand(1, "ww 1 1 0.000000 1.500000 1.000000 5.000000 0 1 0")) {
        state.SkipWithError("a command failed");
        break;
      }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(wall);
    wallSeconds += wall;
    wireSeconds += counter.bytes * 10.0 / kBaud;
  }
  link.CloseLink();
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && wireSeconds > 0) {
    // This ratio is the floor that the full sequence's ratio is compared with.
    state.counters["ratio"] = wallSeconds / wireSeconds;
    state.counters["ms_per_command"] = 1000.0 * wallSeconds / n / kCommands;
  }
}
// Each benchmark runs one iteration with manual time in seconds. The floor is registered first, so
// it runs before the full sequence.
BENCHMARK(BM_PlainSetCommands)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(BM_WriteSettings32ProgramsWithHelp)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

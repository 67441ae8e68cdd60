// A full backup (help texts on) of an OKTAVIS at firmware level 4 with
// PROFIBUS and 32 named programs with windows and help texts, and the
// restore of that file, against the simulator on a pseudo-terminal paced at
// 57600 baud. Ratio = wall time of the run / wire time of every byte that
// crossed both ways (10 bits a byte); target <= 1.20 each. Beside it: the
// transfers (requests and probes), the polls, the overhead each transfer
// adds to its wire time, where that overhead went, and the CPU time of
// master and simulator.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench_simulator.h"
#include "comm/link.h"
#include "comm/serial.h"
#include "devices/device_entry.h"
#include "parameters/backup_file.h"
#include "parameters/backup_job.h"
#include "platform/user_prompts.h"

namespace {

constexpr int kBaud = 57600;
constexpr int kSlots = 32;
constexpr int kWindows = 4;

std::string BusJson() {
  std::string programs;
  for (int slot = 0; slot < kSlots; ++slot) {
    std::string values =
        R"("name": "Welle )" + std::to_string(slot) + R"(", "units": "9 1", "zoom": "0 25 0 10")";
    std::string help;
    for (int n = 1; n <= kWindows; ++n) {
      const std::string number = std::to_string(n);
      values += R"(, "window0)" + number + R"(": ")" + std::to_string(1 + (n - 1) % 3) + " " +
                std::to_string(2 * n) + " " + std::to_string(2 * n + 1) + R"(.5 1 5 0 1 0")" +
                R"(, "statistics0)" + number + R"(": )" + (n % 2 == 1 ? "1" : "0");
      help += std::string(n > 1 ? ", " : "") + R"(")" + number + R"(": "Fenster )" + number +
              R"(|Teil pruefen|Bei NIO aussortieren")";
    }
    programs += std::string(slot > 0 ? ",\n" : "") + R"({"slot": )" + std::to_string(slot) +
                R"(, "initialised": true, "values": {)" + values + R"(}, "help": {)" + help + "}}";
  }
  return R"({"bus": "rs232", "seed": 7, "pacing": true, "instruments": [{
      "family": 6148, "serial": "58203", "firmware": 200901, "hardware": 17,
      "interface": {"connection": 0, "baud": )" +
         std::to_string(kBaud) + R"(, "parity": "N", "address": 1, "blockCheck": true},
      "common": {"units": "kNcm mm", "profibus": "12 1 2"},
      "programs": [)" +
         programs + "]}]}";
}

// Bytes both ways, and the frames among the master's: requests ("sr" STX),
// probes ("sr" ENQ) and polls ("po" ENQ); turns of the line's direction.
class TFrameCounter : public TByteCounter {
 public:
  void RecordEvent(int kind, uint8_t value) override {
    TByteCounter::RecordEvent(kind, value);
    if (kind != 1 && kind != 4) {
      return;
    }
    if (kind != lastKind_) {
      ++turns;
      lastKind_ = kind;
    }
    if (kind == 1) {
      if (tail_[0] == 's' && tail_[1] == 'r' && value == 0x02) {
        ++requests;
      } else if (tail_[0] == 's' && tail_[1] == 'r' && value == 0x05) {
        ++probes;
      } else if (tail_[0] == 'p' && tail_[1] == 'o' && value == 0x05) {
        ++polls;
      }
      tail_[0] = tail_[1];
      tail_[1] = static_cast<char>(value);
    }
  }
  void Reset() {
    bytes = requests = probes = polls = turns = 0;
    lastKind_ = 0;
  }
  long requests = 0;
  long probes = 0;
  long polls = 0;
  long turns = 0;

 private:
  int lastKind_ = 0;
  char tail_[2] = {0, 0};
};

// The serial port with a stop watch: every gap between two events on the
// line (a write, a byte read) is charged to whoever had the turn. After a
// byte read, the master has it until it writes (its purge, the job, the
// link); after a write, the simulator has it until the first answer byte
// comes (the wire time of those bytes and of the answer byte, plus its
// latency); between answer bytes, the pacing.
class TTimedPort : public ISerialPort {
 public:
  explicit TTimedPort(std::unique_ptr<ISerialPort> port) : port_(std::move(port)) {}

  void SetPort(int number) override { port_->SetPort(number); }
  int PortNumber() const override { return port_->PortNumber(); }
  void SetParams(int baud, int dataBits, char parity, int stopBits) override {
    port_->SetParams(baud, dataBits, parity, stopBits);
  }
  void SetActive(bool active) override { port_->SetActive(active); }
  bool Active() const override { return port_->Active(); }
  void SetRtsToggle(bool on) override { port_->SetRtsToggle(on); }
  int LastError() const override { return port_->LastError(); }
  void SetRecorder(ITrafficRecorder* recorder) override { port_->SetRecorder(recorder); }

  void Send(std::string_view bytes) override {
    const double now = Now();
    if (last_ != TEvent::None) {
      master += now - at_;
    }
    port_->Send(bytes);
    at_ = Now();
    master += at_ - now;
    last_ = TEvent::Sent;
    sentBytes_ = bytes.size();
  }
  bool ReceiveByte(uint8_t& byte) override { return Took(port_->ReceiveByte(byte)); }
  bool ReceiveBufferedByte(uint8_t& byte) override {
    return Took(port_->ReceiveBufferedByte(byte));
  }
  bool Took(bool took) {
    if (!took) {
      return false;
    }
    const double now = Now();
    if (last_ == TEvent::Sent) {
      simulator += now - at_;
      // The written bytes and the first answer byte take their line time.
      simulatorWire += static_cast<double>(sentBytes_ + 1) * kByteSeconds;
    } else if (last_ == TEvent::Received) {
      spacing += now - at_;
      spacingWire += kByteSeconds;
    }
    at_ = now;
    last_ = TEvent::Received;
    return true;
  }

  void Reset() {
    master = simulator = simulatorWire = spacing = spacingWire = 0;
    last_ = TEvent::None;
  }

  static constexpr double kByteSeconds = 10.0 / kBaud;
  double master = 0;         // from a byte read to the master's next write
  double simulator = 0;      // from a write to the first answer byte
  double simulatorWire = 0;  // of which wire time
  double spacing = 0;        // between answer bytes
  double spacingWire = 0;    // of which one byte time each

 private:
  enum class TEvent { None, Sent, Received };
  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::unique_ptr<ISerialPort> port_;
  TEvent last_ = TEvent::None;
  double at_ = 0;
  std::size_t sentBytes_ = 0;
};

class TQuietView : public IBackupView {
 public:
  void ShowDevice(const QString&) override {}
  void ShowStatus(const QString&, TStatusSymbol) override {}
  void ShowSection(const QString&) override {}
  void ShowCommand(const QString&) override {}
  void ShowMessage(const QString&, TVerdictColour) override {}
  void SetProgressMax(int) override {}
  void SetProgress(int) override {}
  void AddLogLine(const QString&, TLogStyle) override {}
  void Beep() override {}
  void Step() override {}
};

class TYesQuestions : public IBackupQuestions {
 public:
  bool ConfirmReplace() override { return true; }
  bool ConfirmProfibus() override { return true; }
  bool ConfirmInvalidSignature() override { return false; }
};

// User and system CPU seconds of another process of ours.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return 0;
  }
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  // Fields 3.. after the name; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) {
      utime = std::stod(field);
    } else if (index == 15) {
      stime = std::stod(field);
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The simulator, the link to it and a job, as the backup window has them.
struct TBench {
  TBenchSimulator sim;
  TScriptedPrompts prompts;
  TFrameCounter counter;
  TTimedPort* timed = nullptr;  // owned by the link
  std::unique_ptr<TLink> link;
  TQuietView view;
  TYesQuestions questions;
  std::unique_ptr<TBackupJob> job;
  std::filesystem::path file;

  bool Start(benchmark::State& state) {
    if (!sim.Start(BusJson(), {"--pacing"})) {
      state.SkipWithError("oktavis-sim did not publish its link");
      return false;
    }
    const std::string path = sim.link;
    link = std::make_unique<TLink>(
        [this, path] {
          auto port = std::make_unique<TTimedPort>(
              std::make_unique<TSerial>(4096, [path](int) { return path; }));
          timed = port.get();
          return port;
        },
        prompts);
    link->SetRecorder(&counter);
    link->ConfigureLink({1, 0, kBaud, 'N', true, false});
    // As the window opens it: two retries, polling without pause.
    if (!link->OpenLink(2, 1)) {
      state.SkipWithError("cannot open the link");
      return false;
    }
    TBackupOptions options;
    options.Noname = true;
    options.HelpTexts = true;
    options.ParameterFolder = sim.folder.string();
    job = std::make_unique<TBackupJob>(*link, view, questions, options);
    file = sim.folder / "58203.txt";
    return true;
  }

  ~TBench() {
    if (link) {
      link->SetRecorder(nullptr);
      link->CloseLink();
    }
  }
};

// One timed run of work; the figures go to the counters.
template <typename TWork>
void Measure(benchmark::State& state, TBench& bench, TWork work) {
  double wall = 0, wire = 0, cpu = 0, simCpu = 0, master = 0, simulator = 0, spacing = 0;
  long transfers = 0, polls = 0, turns = 0;
  for (auto _ : state) {
    bench.counter.Reset();
    bench.timed->Reset();
    const double cpu0 = CpuSeconds();
    const double sim0 = ProcessCpuSeconds(bench.sim.pid);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = work();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += CpuSeconds() - cpu0;
    simCpu += ProcessCpuSeconds(bench.sim.pid) - sim0;
    if (!ok) {
      const TBackupSummary& summary = bench.job->Summary();
      std::fprintf(stderr, "errors %d, warnings %d, verdict %d\n", summary.Errors, summary.Warnings,
                   summary.Verdict);
      for (const QString& line : bench.job->LogLines()) {
        std::fprintf(stderr, "  %s\n", line.toLocal8Bit().constData());
      }
      state.SkipWithError("the run did not succeed");
      return;
    }
    state.SetIterationTime(seconds);
    wall += seconds;
    wire += bench.counter.bytes * 10.0 / kBaud;
    transfers += bench.counter.requests + bench.counter.probes;
    polls += bench.counter.polls;
    turns += bench.counter.turns;
    const TTimedPort& timed = *bench.timed;
    master += timed.master;
    simulator += timed.simulator - timed.simulatorWire;
    spacing += timed.spacing - timed.spacingWire;
  }
  const double n = static_cast<double>(state.iterations());
  if (n <= 0 || wire <= 0 || transfers <= 0) {
    return;
  }
  state.counters["ratio"] = wall / wire;  // target <= 1.20
  state.counters["wall_s"] = wall / n;
  state.counters["wire_s"] = wire / n;
  state.counters["transfers"] = static_cast<double>(transfers) / n;
  state.counters["polls"] = static_cast<double>(polls) / n;
  state.counters["turns"] = static_cast<double>(turns) / n;
  state.counters["overhead_ms_per_transfer"] = 1000.0 * (wall - wire) / transfers;
  // Where the wall time went: the master's turns (purge included), the
  // simulator's answers beyond the wire time of the request and the first
  // answer byte, the pacing of further answer bytes beyond a byte time each.
  state.counters["master_turn_s"] = master / n;
  state.counters["sim_excess_s"] = simulator / n;
  state.counters["pacing_excess_s"] = spacing / n;
  state.counters["master_cpu_s"] = cpu / n;
  state.counters["sim_cpu_s"] = simCpu / n;
}

void BM_BackupDownload(benchmark::State& state) {
  TBench bench;
  if (!bench.Start(state)) {
    return;
  }
  const std::string path = bench.file.string();
  Measure(state, bench, [&] { return bench.job->Download(1, kFamilyOktavis, path); });
}

void BM_BackupRestore(benchmark::State& state) {
  TBench bench;
  if (!bench.Start(state)) {
    return;
  }
  // The file to restore: a backup of the same instrument, not timed.
  const std::string path = bench.file.string();
  if (!bench.job->Download(1, kFamilyOktavis, path)) {
    state.SkipWithError("the backup before the restore failed");
    return;
  }
  const TBackupCheck check = CheckBackupFile(path);
  if (!check.Usable() || check.Verdict != 1) {
    state.SkipWithError("the backup file does not pass its check");
    return;
  }
  Measure(state, bench, [&] { return bench.job->Restore(1, check, TBackupMode::Upload); });
}

BENCHMARK(BM_BackupDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BackupRestore)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

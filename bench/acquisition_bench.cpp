// Measurement operation: what it costs to wait, to run for long, and to
// take one big part.
//
// Idle: `trivalonctl acquire` on ten idle OKTAVIS (no part comes) behind
// the simulator on a pseudo-terminal paced at 9600 baud, for
// TRIVALON_BENCH_SECONDS (default 60). The tool's CPU time (wait4) over its
// wall time, start-up and "sr 0" included; beside it the same ratio from
// 5 s on (read from /proc), the tool's voluntary context switches and the
// polls the simulator saw. Target 0.02.
//
// Round trip: "GM" over the auxiliary channel (TCP on the loopback) while
// the same run polls the ten instruments; median and p99 of 400 asks.
//
// Memory: 10 000 measurements of two grouped instruments simulated in
// process on a fake clock, run by the session and its loop (PollCycle on
// this thread, so every hand-over runs inline). Every protocol is kept by
// the rule; the bench deletes the kept files after every 1 000. Resident
// size after the first 1 000 and after 10 000. Target: growth <= 1 MB.
//
// Part: one instrument with 8000 points per part behind the simulator
// paced at 57600 baud, the link over the pseudo-terminal, the loop's
// PollCycle on this thread. From the "ms" that reports the part to the
// last window call of ProcessData, against the wire time of the bytes that
// crossed meanwhile (10 bits a byte). Target ratio <= 1.05. Default
// acquisition bits (firmware 200901: delta transfer "ka"/"kx"/"ky"), and
// with bit 6 off ("gv").

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_simulator.h"
#include "comm/link.h"
#include "comm/link_machine.h"
#include "comm/serial.h"
#include "comm/ticks.h"
#include "devices/device_entry.h"
#include "devices/device_verify.h"
#include "measurement/action_list.h"
#include "measurement/loop.h"
#include "measurement/loop_host.h"
#include "measurement/sample_session.h"
#include "platform/snoopy_writer.h"
#include "platform/thread_handover.h"
#include "platform/user_prompts.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "support/sim_bus_port.h"

namespace {

namespace fs = std::filesystem;
namespace sim = trivalon::sim;
using TClock = std::chrono::steady_clock;

// Turns a steady-clock duration into seconds as a double, so 1500 ms gives 1.5.
double Seconds(TClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The loop and the session expect an application object, as in the tool.
void EnsureApplication() {
  // The counters and strings are static because QCoreApplication keeps references to argc and
  // argv, which must stay valid for as long as the application object lives.
  static int argc = 1;
  static char name[] = "acquisition_bench";
  static char* argv[] = {name, nullptr};
  // This static is set up on the first call only, and creates an application only when none exists
  // yet. Later calls and an existing instance leave it at that single object, which is never
  // deleted.
  static QCoreApplication* app =
      QCoreApplication::instance() != nullptr ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

// One rule with sequence 1 and storage 1. Both the memory bench and the part bench hand it to the
// action list.
TActionRec KeepRule() {
  TActionRec keep;
  keep.Active = true;
  keep.Sequence = 1;
  keep.Storage = 1;
  return keep;
}

// ---------------------------------------------------------------------------
// Idle

constexpr int kIdleInstruments = 10;

std::string IdleBusJson() {
  // The JSON is built by hand; entries after the first get a leading comma. Address 1 becomes
  // serial "61001", address 10 becomes "61010". Each instrument is set to 0 parts per minute.
  std::string json = R"({"bus": "rs485", "seed": 19, "instruments": [)";
  for (int address = 1; address <= kIdleInstruments; ++address) {
    json += std::string(address > 1 ? "," : "") + R"({"family": 6148, "serial": ")" +
            std::to_string(61000 + address) +
            R"(", "firmware": 200901, "hardware": 1, "calibrationDate": "2024-01-01",
        "interface": {"connection": 1, "baud": 9600, "parity": "N", "address": )" +
            std::to_string(address) + R"(, "blockCheck": true},
        "measurement": {"partsPerMinute": 0, "points": 800}})";
  }
  // Closes the instruments array and the outer object that the opening literal left open.
  return json + "]}";
}

// Writes the tool's device list, with one CRLF-separated section per instrument. Its bracketed
// serial and Address match IdleBusJson for the same address, for example "[61003]" with Address=3.
std::string IdleDeviceList() {
  std::string list;
  for (int address = 1; address <= kIdleInstruments; ++address) {
    list += "[" + std::to_string(61000 + address) +
            "]\r\nActive=1\r\nAddress=" + std::to_string(address) + "\r\nCaption=Presse " +
            std::to_string(address) + "\r\nVersion=200901\r\n\r\n";
  }
  // Ten sections, each ended by an empty CRLF line.
  return list;
}

// User and system time of a running process, from /proc; < 0 when gone.
double ProcessCpuSeconds(pid_t pid) {
  // The whole stat line is read at once. A process that is gone yields empty text, no ')' and -1.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The search runs back to the last ')' because the command name in parentheses may itself
  // contain ')' or spaces. Fields after it are space-separated.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return -1;
  }
  // After the name: state (field 3) ... utime (14), stime (15).
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // Fields 3 to 13 are read and dropped; only utime (14) and stime (15) are summed. A stream that
  // ends early stops the loop with a partial sum.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) {
      ticks += std::stod(field);
    }
  }
  // Converts clock ticks to seconds. For example, 250 ticks at 100 ticks per second give 2.5 s.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int CountLines(const fs::path& file, const std::string& part) {
  std::ifstream in(file);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    // An empty part matches every line, so CountLines(file, "") counts all lines of the file.
    if (part.empty() || line.find(part) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

int BenchSeconds() {
  const char* text = std::getenv("TRIVALON_BENCH_SECONDS");
  // atoi gives 0 for text that is not a number. Unset, zero, negative or non-numeric values all
  // fall back to 60 seconds.
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 60;
}

// trivalonctl acquire on the simulator's link at 9600 baud, its output into
// Out and Err.
pid_t StartAcquire(const std::string& link, const fs::path& settings, const fs::path& list,
                   const fs::path& data, int seconds, const fs::path& out, const fs::path& err) {
  // The executable's path is used both as argv[0] and as the program that execv starts.
  std::vector<std::string> args{TRIVALON_CTL_PROGRAM,
                                "--settings",
                                settings.string(),
                                "--port",
                                link,
                                "--baud",
                                "9600",
                                "--connection",
                                "1",
                                "acquire",
                                "--list",
                                list.string(),
                                "--data",
                                data.string(),
                                "--seconds",
                                std::to_string(seconds)};
  // The argv pointers point into the strings held by args. fork copies both into the child, so
  // they stay valid for execv there.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // In the child, stdin comes from /dev/null and stdout and stderr are truncated into the two
    // files, so each run starts with empty out and err.
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execv(TRIVALON_CTL_PROGRAM, argv.data());
    // This line is reached only when execv fails; the exit code 127 then shows up in the bench's
    // "exit" counter.
    _exit(127);
  }
  return child;
}

void BM_IdleCpu(benchmark::State& state) {
  const int seconds = BenchSeconds();
  TBenchSimulator sim;
  const fs::path transcript =
      fs::temp_directory_path() / ("trivalon-bench-idle-" + std::to_string(getpid()) + ".txt");
  // The transcript option makes the simulator log each frame it sees; the ready and poll counters
  // below count lines of that file.
  if (!sim.Start(IdleBusJson(), {"--pacing", "--transcript", transcript.string()})) {
    state.SkipWithError("oktavis-sim did not publish its link");
    return;
  }
  const fs::path settings = sim.folder / "Trivalon.ini";
  const fs::path list = sim.folder / "devices.inf";
  const fs::path data = sim.folder / "data";
  // Writes an empty settings file, so the tool runs on its defaults.
  std::ofstream(settings) << "";
  std::ofstream(list, std::ios::binary) << IdleDeviceList();
  const fs::path out = sim.folder / "out.txt";
  const fs::path err = sim.folder / "err.txt";

  for (auto _ : state) {
    const auto t0 = TClock::now();
    const pid_t child = StartAcquire(sim.link, settings, list, data, seconds, out, err);
    // Start-up (ten verifications at 9600 baud) is over well before 5 s.
    double cpuFrom = -1;
    double cpuLast = -1;
    TClock::time_point from;
    TClock::time_point last;
    int status = 0;
    rusage usage{};
    // With WNOHANG, wait4 returns 0 while the child still runs. After the child ends, it returns
    // the pid and fills status and usage with the child's total CPU time and context switches.
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const double cpu = ProcessCpuSeconds(child);
      const auto now = TClock::now();
      // A sample is skipped when /proc cannot be parsed. This happens when the child ended between
      // wait4 and the read.
      if (cpu < 0) {
        continue;
      }
      // The first sample taken at or after 5 s is the baseline. For example, a baseline of 0.30 s
      // CPU at 5.02 s and a last sample of 1.40 s CPU at 60.00 s give (1.40 - 0.30) / 54.98, about
      // 0.02.
      if (cpuFrom < 0 && now - t0 >= std::chrono::seconds(5)) {
        cpuFrom = cpu;
        from = now;
      }
      cpuLast = cpu;
      last = now;
    }
    // Wall time runs from before the fork to after the exit, so start-up and shut-down are
    // included in cpu_per_wall.
    const double wall = Seconds(TClock::now() - t0);
    auto secondsOf = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    const double cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    state.SetIterationTime(wall);
    state.counters["cpu_per_wall"] = cpu / wall;
    // Divides by the 0.02 target, so 0.6 s of CPU over 60 s gives 0.01, which reports as 0.5.
    state.counters["ratio_to_0.02"] = cpu / wall / 0.02;
    state.counters["user_s"] = secondsOf(usage.ru_utime);
    state.counters["sys_s"] = secondsOf(usage.ru_stime);
    // Each one is a wake-up of the tool: what idle waiting costs.
    state.counters["wakeups_per_s"] = static_cast<double>(usage.ru_nvcsw) / wall;
    state.counters["wall_s"] = wall;
    // The steady ratio is reported only when at least one sample was taken after the 5 s baseline.
    if (cpuFrom >= 0 && last > from) {
      state.counters["steady_cpu_per_wall"] = (cpuLast - cpuFrom) / Seconds(last - from);
    }
    // A child that ended by a signal reports -1.
    state.counters["exit"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    state.counters["ready"] = CountLines(transcript, ": \"sr 1\"");
    state.counters["polls_per_s"] = CountLines(transcript, ": \"ms\"") / wall;
    state.counters["protocols"] = CountLines(out, "");
    // On a failed run, the first line of the tool's stderr goes into the skip message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ifstream in(err);
      std::string first;
      std::getline(in, first);
      state.SkipWithError(("trivalonctl acquire failed: " + first).c_str());
    }
  }
  std::error_code ec;
  fs::remove(transcript, ec);
}
// Manual time reports the wall time set above. The single iteration runs the tool once, for
// BenchSeconds seconds.
BENCHMARK(BM_IdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// "GM" over the auxiliary channel (TCP on the loopback) while acquire polls
// the ten idle instruments: how long a host waits for the program's answer.
constexpr int kRoundTrips = 400;

int ConnectLoopback(uint16_t port) {
  // TCP_NODELAY is set on a successful connect, so each four-byte ask leaves at once instead of
  // waiting for the previous reply's acknowledgement. A refused connect returns -1, and the caller
  // retries.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Binding to port 0 on the loopback lets the kernel pick a free port. The socket is closed right
// away, so the tool can bind that port itself.
uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Sends "GM" and reads up to its reply ":" + digits (the channel ends
// nothing with a line end); false when the reply does not come within 2 s.
bool AskMode(int fd, std::string& reply) {
  // MSG_NOSIGNAL turns a closed peer into a short send, which returns false, instead of a SIGPIPE
  // that would end the bench.
  if (send(fd, "GM\r\n", 4, MSG_NOSIGNAL) != 4) {
    return false;
  }
  reply.clear();
  while (true) {
    pollfd p{fd, POLLIN, 0};
    // The 2 s limit applies to each byte separately, so a reply that trickles in can take longer
    // in total.
    if (poll(&p, 1, 2000) <= 0) {
      return false;
    }
    char c = 0;
    if (recv(fd, &c, 1, 0) != 1) {
      return false;
    }
    reply += c;
    // Reading ':' and then '1' gives ":1": two characters, starting with ':' and not ending in
    // '-', so the ask succeeds. A reply not starting with ':' is read until a 2 s gap, and then
    // the ask fails.
    if (reply.size() >= 2 && reply[0] == ':' && reply.back() != '-') {
      return true;
    }
  }
}

void BM_GmRoundTrip(benchmark::State& state) {
  TBenchSimulator sim;
  if (!sim.Start(IdleBusJson(), {"--pacing"})) {
    state.SkipWithError("oktavis-sim did not publish its link");
    return;
  }
  // The port is chosen before the settings are written, because the settings pass it to the tool
  // as Slot2.
  const uint16_t port = FreeLoopbackPort();
  const fs::path settings = sim.folder / "Trivalon.ini";
  const fs::path list = sim.folder / "devices.inf";
  std::ofstream(settings) << "[INTERFACE]\r\nRemote=1\r\nPort2=0\r\nSlot2=" << port
                          << "\r\nMessages=0\r\n";
  // The user file is written into the simulator's folder beside the settings, with the listen
  // address set to the loopback.
  std::ofstream(sim.folder / "user.ini") << "[Manual]\r\nListen=127.0.0.1\r\n";
  std::ofstream(list, std::ios::binary) << IdleDeviceList();
  for (auto _ : state) {
    // The tool is given 120 s; the bench ends it with SIGTERM once the asks are done.
    const pid_t child = StartAcquire(sim.link, settings, list, sim.folder / "data", 120,
                                     sim.folder / "out.txt", sim.folder / "err.txt");
    // The channel opens once the ten instruments are verified.
    int fd = -1;
    std::string reply;
    // Up to 300 attempts, 100 ms apart, allow about 30 s for verification. A connection is kept
    // only if its first GM answers exactly ":1".
    for (int attempt = 0; attempt < 300 && fd < 0; ++attempt) {
      fd = ConnectLoopback(port);
      if (fd >= 0 && (!AskMode(fd, reply) || reply != ":1")) {
        close(fd);
        fd = -1;
      }
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    std::vector<double> ms;
    int lost = 0;
    const auto t0 = TClock::now();
    // A failed ask is counted as lost and left out of the timings; the loop moves on to the next
    // of the 400.
    for (int i = 0; fd >= 0 && i < kRoundTrips; ++i) {
      const auto start = TClock::now();
      if (!AskMode(fd, reply)) {
        ++lost;
        continue;
      }
      ms.push_back(Seconds(TClock::now() - start) * 1000.0);
    }
    // The iteration time covers all the asks together, lost ones included.
    state.SetIterationTime(Seconds(TClock::now() - t0));
    if (fd >= 0) {
      close(fd);
    }
    // SIGTERM followed by waitpid ends and reaps the tool before the simulator goes out of scope.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (ms.empty()) {
      state.SkipWithError("the channel never answered");
      break;
    }
    std::sort(ms.begin(), ms.end());
    // With 400 answers, the median is ms[200] and the p99 is ms[396]. The min keeps the p99 index
    // inside the vector when there are few answers.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["round_trips"] = static_cast<double>(ms.size());
    state.counters["unanswered"] = lost;
  }
}
BENCHMARK(BM_GmRoundTrip)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Memory

constexpr int kMeasurements = 10000;
constexpr int kFirstMeasurements = 1000;

// The second field of statm is resident pages. Each page is converted to kB, so a 4096-byte page
// counts as 4 kB.
long ResidentKb() {
  std::ifstream in("/proc/self/statm");
  long size = 0;
  long resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::unique_ptr<sim::TSimInstrument> MemoryInstrument(int address) {
  sim::TInstrumentConfig config;
  config.Identity.Family = kFamilyOktavis;
  // Addresses 1 and 2 give serials 58201 and 58202; the device entries in the memory bench use the
  // same numbers.
  config.Identity.SerialNumber = std::to_string(58200 + address);
  config.Identity.FirmwareVersion = 200901;
  config.Interface.Connection = 1;
  config.Interface.Address = address;
  config.Programs = {{0,
                      true,
                      {{"name", "Lager 6204"},
                       {"units", "9 2"},
                       {"zoom", "0 22 0 10"},
                       {"window01", "1 8.0 12.0 0.0 6.0 0 1 0"},
                       {"statistics01", "1"}},
                      {}}};
  config.Measurement.PartsPerMinute = 0;
  // 300 points per curve keeps each simulated part small, so 10 000 measurements stay quick on the
  // fake clock.
  config.Measurement.Curve.Points = 300;
  auto instrument = std::make_unique<sim::TSimInstrument>(config);
  std::string error;
  instrument->ApplyParameters(config, error);
  return instrument;
}

// The window is never shown: the thread is not started, the bench cycles.
class TNoView : public ISampleView {
 public:
  void ShowWindow() override {}
  void CloseWindow() override {}
};

void BM_MemoryOver10000(benchmark::State& state) {
  EnsureApplication();
  for (auto _ : state) {
    // The pid in the folder name keeps parallel runs apart; the whole folder is removed after the
    // measurements.
    const fs::path folder =
        fs::temp_directory_path() / ("trivalon-bench-memory-" + std::to_string(getpid()));
    const fs::path data = folder / "data";
    fs::create_directories(data);

    sim::TSimBus bus;
    bus.Add(MemoryInstrument(1));
    bus.Add(MemoryInstrument(2));
    sim::TSimInstrument& first = *bus.AtAddress(1);
    sim::TSimInstrument& second = *bus.AtAddress(2);
    TFakeTickClock clock(1000);
    TScriptedPrompts prompts;
    // The port factory captures bus and clock by reference. Both are declared before the link, so
    // they outlive it.
    TLink link([&] { return std::make_unique<TSimBusPort>(bus, clock); }, prompts, clock);
    link.ConfigureLink({1, 1, 9600, 'N', true, false});

    // A deque keeps references to its elements valid across emplace_back, so the pointers that
    // Entries hands out stay good.
    std::deque<TDeviceEntry> entries;
    for (int address : {1, 2}) {
      TDeviceEntry& entry = entries.emplace_back(
          NewDeviceEntry(std::to_string(58200 + address), kFamilyOktavis, address));
      entry.FirmwareVersion = 200901;
      entry.Active = true;
      entry.StationName = "Station " + std::to_string(address);
      // Both entries name 58201 as their group master, so the two instruments form one group.
      entry.GroupMaster = "58201";
    }

    TSampleSettings settings;
    settings.Actions = {KeepRule()};
    settings.UserName = "Meier";
    settings.Loop.Protocol.DataFolder = data.string() + "/";
    settings.Loop.Protocol.Ticks = &clock;
    settings.Loop.Ticks = &clock;
    settings.Loop.CheckDisk = true;
    settings.Loop.CheckData = true;

    TSampleContext context;
    context.Link = &link;
    context.Prompts = &prompts;
    context.Entries = [&entries] {
      std::vector<TDeviceEntry*> list;
      for (TDeviceEntry& entry : entries) {
        list.push_back(&entry);
      }
      return list;
    };
    // Every entry passes verification as a match, without any exchange on the link.
    context.Verify = [](const TDeviceEntry&) { return static_cast<int>(kVerifyMatch); };
    // The lambda returns settings by value, so the session gets a copy on each call.
    context.Settings = [&settings] { return settings; };
    TNoView view;
    TSampleSession session(std::move(context));
    session.SetView(&view);
    int messages = 0;
    // Counts every message the session emits; the count is reported as "messages".
    QObject::connect(&session, &TSampleSession::MessageAdded,
                     [&messages](int, const QString&) { ++messages; });
    if (!session.StartSampling() || session.Loop() == nullptr) {
      state.SkipWithError("the session did not start");
      break;
    }

    const auto t0 = TClock::now();
    long firstKb = 0;
    long rssStart = ResidentKb();
    int refused = 0;
    int cycles = 0;
    int done = 0;
    // Ten rounds with targets 1000, 2000 and so on up to 10000. After each round, the kept files
    // are deleted.
    for (int target = kFirstMeasurements; target <= kMeasurements; target += kFirstMeasurements) {
      // Each cycle triggers both instruments and then runs one PollCycle. The cycle cap is 40 000
      // for all rounds together, because cycles is never reset.
      while (session.Run()->MeasurementCount < target && cycles < 4 * kMeasurements) {
        for (sim::TSimInstrument* instrument : {&first, &second}) {
          // A refused trigger is only counted; the cycle still polls.
          if (!instrument->Measuring().Trigger(instrument->ActiveProgram())) {
            ++refused;
          }
        }
        session.Loop()->PollCycle();
        ++cycles;
      }
      done = session.Run()->MeasurementCount;
      std::error_code ec;
      // Deletes everything inside the data folder but keeps the folder itself, so later protocols
      // still have a place to go.
      for (const auto& item : fs::directory_iterator(data, ec)) {
        fs::remove_all(item.path(), ec);
      }
      if (target == kFirstMeasurements) {
        // The 1000 reading is taken after the first round's files are deleted, so it serves as the
        // baseline for growth.
        firstKb = ResidentKb();
      }
    }
    const long lastKb = ResidentKb();
    const double wall = Seconds(TClock::now() - t0);
    // The session is closed before its data folder is removed.
    session.Close();
    std::error_code ec;
    fs::remove_all(folder, ec);

    state.SetIterationTime(wall);
    state.counters["measurements"] = done;
    state.counters["rss_start_kB"] = static_cast<double>(rssStart);
    state.counters["rss_1000_kB"] = static_cast<double>(firstKb);
    state.counters["rss_10000_kB"] = static_cast<double>(lastKb);
    state.counters["growth_kB"] = static_cast<double>(lastKb - firstKb);
    // For example, a growth of 512 kB gives 0.5; values above 1 miss the target.
    state.counters["ratio_to_1MB"] = (lastKb - firstKb) / 1024.0;
    // max keeps the division defined when no measurement was done.
    state.counters["ms_per_measurement"] = 1000.0 * wall / std::max(done, 1);
    state.counters["messages"] = messages;
    state.counters["refused_triggers"] = refused;
    if (done < kMeasurements) {
      state.SkipWithError("fewer measurements than asked for");
    }
  }
}
BENCHMARK(BM_MemoryOver10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Part

constexpr int kPartBaud = 57600;
constexpr int kPartPoints = 8000;
constexpr int kPartAddress = 1;

std::string PartBusJson() {
  // A single instrument with serial 10001 at kPartAddress, matching the device entry that
  // BM_Part8000At57600 builds.
  return R"({"bus": "rs232", "seed": 7, "instruments": [{
      "family": 6148, "serial": "10001", "firmware": 200901, "hardware": 1,
      "calibrationDate": "2024-01-01",
      "interface": {"connection": 0, "baud": )" +
         std::to_string(kPartBaud) + R"(, "parity": "N", "address": )" +
         std::to_string(kPartAddress) + R"(, "blockCheck": true},
      "measurement": {"partsPerMinute": 600, "points": )" +
         std::to_string(kPartPoints) + R"(, "yGain": 0.005}}]})";
}

// Counts the bytes on the line and notes when the latest "ms" request
// started and how many bytes had crossed before it. The port records on the
// thread that uses the link, which is the bench's.
class TLineWatch : public ITrafficRecorder {
 public:
  explicit TLineWatch(int address) {
    const std::string frame = RequestFrame(address, "ms");
    // Up to the ETX; the block check follows.
    msFrame_ = frame.substr(0, frame.size() - 1);
  }
  // Bytes sent by the master are appended to burst_ with their times. Any received byte clears
  // them, so the "ms" frame can only match within one run of master bytes.
  void RecordEvent(int kind, uint8_t value) override {
    if (kind == kSnoopySent || kind == kSnoopySentMarked) {
      const auto now = TClock::now();
      burst_.push_back(static_cast<char>(value));
      times_.push_back(now);
      // bytes counts both directions, because the wire time is charged for answers too.
      ++bytes;
      if (burst_.size() >= msFrame_.size() &&
          burst_.compare(burst_.size() - msFrame_.size(), msFrame_.size(), msFrame_) == 0) {
        const std::size_t at = burst_.size() - msFrame_.size();
        // The start is the time of the frame's first byte, not of the last byte that completed the
        // match.
        msStart = times_[at];
        // For example, if bytes is 1000 after the match and the frame takes 7 bytes, 993 bytes
        // crossed before the "ms" began.
        msBytesBefore = bytes - static_cast<long>(msFrame_.size());
      }
    } else if (kind == kSnoopyReceived || kind == kSnoopyReceivedMarked) {
      burst_.clear();
      times_.clear();
      ++bytes;
    }
  }

  // Public so that TTimingHost can read the running count and the latest "ms" start.
  long bytes = 0;
  TClock::time_point msStart;
  long msBytesBefore = 0;

 private:
  std::string msFrame_;
  std::string burst_;
  std::vector<TClock::time_point> times_;
};

// The window as the loop sees it: the row going to "reading" opens a part
// at the latest "ms"; every call made while reading moves its end; "read,
// waiting for release" closes it (that call comes after ProcessData).
class TTimingHost : public ILoopHost {
 public:
  explicit TTimingHost(TLineWatch& line) : line_(line) {}

  // Entering the reading state copies the latest "ms" start and byte count, and clears cellsShown
  // for the new part. The waiting state ends the part only if a reading was open.
  void ShowRowState(int, int state) override {
    if (state == kRowReading) {
      reading_ = true;
      start = line_.msStart;
      bytesBefore = line_.msBytesBefore;
      cellsShown = false;
    } else if (state == kRowWaiting && reading_) {
      reading_ = false;
      ++parts;
    }
  }
  // Each display call moves the part's end. The cells also give the part's point count and whether
  // error bits were set.
  void ShowRowCells(int, const TRowCells& cells) override {
    Mark();
    cellsShown = true;
    points = cells.CurveValues.toInt();
    errorBits = cells.ErrorCodeWarning;
  }
  void ShowCycleTime(int, const QString&) override {}
  void AddMessage(int, const QString& text) override {
    Mark();
    lastMessage = text;
  }
  void ShowStatus(int, const QString&) override { Mark(); }
  void RequestStop() override { Mark(); }
  // Every chart request returns 0.
  int ChartFor(const TDeviceEntry&) const override { return 0; }
  void ShowProtocol(const std::string&, int) override { Mark(); }
  void ResetCharts() override { Mark(); }
  void RefreshStatistics(const TDeviceEntry&) override { Mark(); }
  void ShowDataFile(const std::string&) override { Mark(); }
  bool PrintProtocol(const std::string&, int) override {
    Mark();
    return true;
  }
  void SendSpontaneous(int, const QString&) override { Mark(); }
  void SetBusy(bool) override {}

  // The bench reads these public fields after each counted part.
  int parts = 0;
  TClock::time_point start;
  TClock::time_point end;
  long bytesBefore = 0;
  long bytesAtEnd = 0;
  bool cellsShown = false;
  int points = 0;
  bool errorBits = false;
  QString lastMessage;

 private:
  // Marks only while a part is being read, so calls between parts leave the end and byte count
  // alone.
  void Mark() {
    if (reading_) {
      end = TClock::now();
      bytesAtEnd = line_.bytes;
    }
  }
  TLineWatch& line_;
  bool reading_ = false;
};

void BM_Part8000At57600(benchmark::State& state) {
  EnsureApplication();
  // Arg(1) keeps the default acquisition bits. Arg(0) clears bit 6 on the entry, and the label
  // names the variant.
  const bool compressed = state.range(0) != 0;
  state.SetLabel(compressed ? "default bits: ka/kx/ky" : "bit 6 off: gv");
  TBenchSimulator sim;
  if (!sim.Start(PartBusJson(), {"--pacing"})) {
    state.SkipWithError("oktavis-sim did not publish its link");
    return;
  }
  TScriptedPrompts prompts;
  const std::string path = sim.link;
  // The factory ignores the port number and always opens the simulator's published
  // pseudo-terminal.
  TLink link([path] { return std::make_unique<TSerial>(4096, [path](int) { return path; }); },
             prompts);
  TLineWatch line(kPartAddress);
  link.SetRecorder(&line);
  link.ConfigureLink({1, 0, kPartBaud, 'N', true, false});
  // As measurement operation opens it.
  if (!link.OpenLink(2, 0)) {
    state.SkipWithError("cannot open the link");
    return;
  }

  TDeviceEntry entry = NewDeviceEntry("10001", kFamilyOktavis, kPartAddress);
  entry.FirmwareVersion = 200901;
  entry.Hardware = 1;
  entry.Active = true;
  entry.StationName = "Presse 1";
  if (!compressed) {
    // Clears bit 6, the value 64, and leaves every other acquisition bit as it was.
    entry.AcquisitionFlags &= ~(1u << 6);
  }
  ResetRunTimeFields(entry);
  TRunState run;
  run.UserName = "Meier";
  // A group of one whose single member is still pending, as the loop expects before the first
  // part.
  TDeviceGroup& group = run.Groups.emplace_back();
  group.Name = entry.SerialNumber;
  group.Members = 1;
  group.Pending = 1;
  TProductionRow& row = run.Rows.emplace_back();
  row.Entry = &entry;
  row.Group = &group;
  // ReadyMode takes the result of sending "sr 1" to the instrument before the loop starts.
  row.ReadyMode = link.SendCommand(kPartAddress, "sr 1");

  const fs::path data = sim.folder / "data";
  TActionList actions;
  actions.Setup({KeepRule()}, std::string(), nullptr);
  TThreadHandOver handOver;
  TTimingHost host(line);
  TLoopOptions options;
  options.Protocol.DataFolder = data.string() + "/";
  options.Protocol.UserName = run.UserName;
  options.CheckDisk = true;
  options.CheckData = true;
  // The loop keeps references to the link, run, actions, host and hand-over. All of them are
  // declared earlier and outlive it.
  TLoop loop(link, run, actions, host, handOver, options);

  double partSeconds = 0;
  double wireSeconds = 0;
  double points = 0;
  int broken = 0;
  for (auto _ : state) {
    const int before = host.parts;
    const auto giveUp = TClock::now() + std::chrono::seconds(120);
    // Each iteration polls on this thread until the host counts one more part, or until 120 s have
    // passed.
    while (host.parts == before && TClock::now() < giveUp) {
      loop.PollCycle();
    }
    // A part that ended without ShowRowCells is treated like no part, because its end would still
    // be the last Mark before the cells.
    if (host.parts == before || !host.cellsShown) {
      state.SkipWithError(("no part processed: " + host.lastMessage.toStdString()).c_str());
      break;
    }
    const double seconds = Seconds(host.end - host.start);
    // Ten bits per byte at 57600 baud, so 46 080 bytes take 8 s of wire time.
    const double wire = (host.bytesAtEnd - host.bytesBefore) * 10.0 / kPartBaud;
    state.SetIterationTime(seconds);
    partSeconds += seconds;
    wireSeconds += wire;
    points += host.points;
    if (host.errorBits) {
      ++broken;
    }
  }
  // The loop is stopped first, then the instrument gets "sr 0" and the link closes. The recorder
  // is detached before line goes out of scope.
  loop.Stop();
  link.SendCommand(kPartAddress, "sr 0");
  link.CloseLink();
  link.SetRecorder(nullptr);
  // The averages cover all three iterations; the ratio divides the summed part time by the summed
  // wire time.
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && wireSeconds > 0) {
    state.counters["ratio"] = partSeconds / wireSeconds;
    state.counters["part_s"] = partSeconds / n;
    state.counters["wire_s"] = wireSeconds / n;
    state.counters["points"] = points / n;
    state.counters["broken"] = broken;
  }
}
// Runs the default bits first and then bit 6 off, with three timed parts each.
BENCHMARK(BM_Part8000At57600)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

}  // namespace

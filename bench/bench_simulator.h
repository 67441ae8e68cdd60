#pragma once

// The simulator on a pseudo-terminal, for the benchmarks that hold the link's
// time against the wire time of the bytes that crossed.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/serial_port.h"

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

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TBenchSimulator {
  std::filesystem::path folder;
  std::string link;
  pid_t pid = -1;

  // Writes the bus configuration, starts the simulator on it with the extra
  // arguments and waits for its link; false when the link never appeared.
  bool Start(const std::string& busJson, const std::vector<std::string>& extra = {}) {
    folder =
        std::filesystem::temp_directory_path() / ("trivalon-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    link = (folder / "vcom").string();
    const std::string config = (folder / "bus.json").string();
    std::ofstream(config) << busJson;
    std::vector<std::string> args{TRIVALON_SIM_PROGRAM, "--config", config, "--link", link,
                                  "--no-control"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      execv(TRIVALON_SIM_PROGRAM, argv.data());
      _exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(link); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::filesystem::exists(link);
  }

  ~TBenchSimulator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

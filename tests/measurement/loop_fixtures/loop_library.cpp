// Library plug-ins for the loop tests, one per LOOP_FIXTURE_* mode.
//   NIO:  sets "BASIC"/"Result" to 2, the plug-ins' NIO verdict.
//   HOLD: does not return until LoopFixtureRelease is set (or 20 s passed),
//         as a plug-in would that hangs the thread it runs on.

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/file_version.h"

TRIVALON_PLUGIN_SECTION(0x0005, 1, 0, 0, 1, 0);

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) std::atomic<int> LoopFixtureRelease{0};
__attribute__((visibility("default"))) std::atomic<int> LoopFixtureCalls{0};
}

namespace {

// The tests hand ASCII paths, the same in Windows-1252 and UTF-8.
[[maybe_unused]] void SetResult(const char* file, const char* value) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::string out;
  std::string line;
  bool basic = false;
  std::istringstream lines(text.str());
  while (std::getline(lines, line)) {
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') {
      bare.pop_back();
    }
    if (!bare.empty() && bare.front() == '[') {
      basic = bare == "[BASIC]";
    } else if (basic && bare.rfind("Result=", 0) == 0) {
      line = std::string("Result=") + value + "\r";
    }
    out += line + "\n";
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << out;
}

}  // namespace

FIXTURE_EXPORT void TrivalonExport(const char* file) {
  ++LoopFixtureCalls;
#if defined(LOOP_FIXTURE_NIO)
  SetResult(file, "2");
#elif defined(LOOP_FIXTURE_HOLD)
  (void)file;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LoopFixtureRelease.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
#endif
}

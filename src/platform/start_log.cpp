/*
 * Writes timestamped lines to a start log whose path TLog fixes once at construction. Write
 * reopens the file in append mode for each line under a mutex, so lines from several threads do
 * not interleave and each finished line is closed in the file.
 */
#include "platform/start_log.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kStartLogFolder = "Kestrova/Trivalon 6148";
constexpr const char* kStartLogName = "Startlog.txt";

}  // namespace

std::string StartLogLine(const TSystemTime& time, std::string_view text) {
  char stamp[32];
  // Example: 9:05:03 and 7 ms give "09:05:03.007  " followed by the text.
  std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u.%03u  ", unsigned{time.Hour},
                unsigned{time.Minute}, unsigned{time.Second}, unsigned{time.Milliseconds});
  std::string line(stamp);
  line += text;
  line += "\r\n";
  return line;
}

TLog::TLog(const std::string& localAppDataFolder, const std::string& appDataFolder,
           TLocalClock clock, TStartLogMode mode)
    : clock_(ClockOrDefault(std::move(clock))) {
  const std::string& base = localAppDataFolder.empty() ? appDataFolder : localAppDataFolder;
  if (base.empty()) {
    return;  // no folder known: every line is lost rather than landing in the working folder
  }
  const std::filesystem::path folder = std::filesystem::path(base) / kStartLogFolder;
  std::error_code error;
  // Errors are ignored: if the folder cannot be made, path_ is still set and each later Write
  // loses its line when fopen fails.
  std::filesystem::create_directories(folder, error);
  path_ = (folder / kStartLogName).string();
  if (mode == TStartLogMode::Recreate) {
    // A missing file is not an error here.
    std::filesystem::remove(path_, error);
  }
}

void TLog::Write(std::string_view text) {
  std::lock_guard guard(lock_);
  if (path_.empty()) {
    return;
  }
  const std::string line = StartLogLine(clock_(), text);
  if (std::FILE* file = std::fopen(path_.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

#pragma once

// The start log follows the program's first steps into a small text file
// that every start recreates, so that a start that hangs or dies can be
// traced afterwards.

#include <mutex>
#include <string>
#include <string_view>

#include "platform/log_clock.h"

// A second instance adds its lines to the running one's log instead of
// wiping the trace of the start that matters.
enum class TStartLogMode { Recreate, Append };

class TLog {
 public:
  // The file is "Kestrova/Trivalon 6148/Startlog.txt" below the local
  // application data folder, or below the application data folder when the
  // first is empty. The folder is created here, and an old file deleted
  // unless the mode appends.
  TLog(const std::string& localAppDataFolder, const std::string& appDataFolder,
       TLocalClock clock = {}, TStartLogMode mode = TStartLogMode::Recreate);

  // Appends "hh:mm:ss.zzz  Text" and CR LF; the line is lost when the file
  // cannot be opened.
  void Write(std::string_view text);

  const std::string& Path() const { return path_; }

 private:
  std::mutex lock_;
  std::string path_;
  TLocalClock clock_;
};

// "hh:mm:ss.zzz  Text" with CR LF.
std::string StartLogLine(const TSystemTime& time, std::string_view text);

#pragma once

// The system log takes severity messages and trace lines from both threads
// and writes them, when asked to, to a text file and as syslog datagrams.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log_clock.h"
#include "platform/log_message.h"

inline constexpr uint16_t kSyslogPort = 514;
// User-level messages.
inline constexpr int kSyslogFacility = 1;

// Texts of the levels 0..7 as the logging dialog lists them (UTF-8).
inline constexpr std::array<const char*, 8> kSysLogLevelTexts = {
    "0 - Nur Notfälle", "1 - Alarmierungen", "2 - Kritische Fehler",   "3 - Fehler",
    "4 - Warnungen",    "5 - Hinweise",      "6 - Alle Informationen", "7 - Debug-Informationen",
};

// Bits 0..Level set; 0 for a level outside 0..7.
uint8_t LevelMask(int level);

// The machine's name as the system reports it.
std::string LocalHostName();

// Numeric address of a host name; "LOCALHOST" in any case is "127.0.0.1".
// Empty when the name is empty or cannot be resolved.
std::string ResolveHostAddress(const std::string& name);

class TSysLog : public ILogTarget {
 public:
  // The tag of every message is the first eight characters of ProgramName.
  // Port is the syslog port of the host (514; tests use their own).
  TSysLog(std::string programName, std::string localHostName, TLocalClock clock = {},
          uint16_t port = kSyslogPort);
  ~TSysLog() override;
  TSysLog(const TSysLog&) = delete;
  TSysLog& operator=(const TSysLog&) = delete;

  // Empty stops the file output.
  void SetLogFile(const std::string& path);
  // Empty, or a name that cannot be resolved, stops the UDP output. The
  // socket is renewed only when the resolved address changes.
  void SetHost(const std::string& name);
  void SetFileLevel(int level);
  void SetHostLevel(int level);

  std::string LogFile() const;
  std::string Host() const;
  uint8_t FileMask() const;
  uint8_t HostMask() const;

  // An empty text produces nothing.
  void Write(int level, std::string_view text) override;
  bool Accepts(int level) const override;

  // "<ppp>Mmm DD hh:mm:ss host tag text", untransliterated.
  std::string Message(int level, std::string_view text, const TSystemTime& time) const;

  // Umlauts and sharp s become two ASCII letters, control characters "^" and
  // the letter 64 above, other codes from 128 on "#" and their decimal code.
  static std::string Transliterate(std::string_view text);

 private:
  void CloseSocket();
  bool ConnectSocket(const std::string& address);

  mutable std::mutex lock_;
  const std::string programTag_;
  const std::string localHostName_;
  const TLocalClock clock_;
  const uint16_t port_;
  std::string logFile_;
  uint8_t fileMask_ = 0;
  int socket_ = -1;
  std::string host_;
  uint8_t hostMask_ = 0;
};

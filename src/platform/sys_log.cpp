/*
 * Sends log lines to a syslog host over UDP and, independently, appends them to a log file; each
 * destination has its own level mask, and a line goes wherever its level's bit is set. One mutex
 * guards all settings and the socket, so setters and Write may run on different threads, and
 * SetHost resolves the name before taking it. A host is kept only once a socket to it is
 * connected. Datagrams carry the message reduced by Transliterate to bytes below 128, while the
 * file gets the message unchanged followed by CR LF.
 */
#include "platform/sys_log.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <utility>

#include "common/ansi.h"
#include "common/time_utils.h"

namespace {

constexpr std::size_t kTagLength = 8;
constexpr const char* kTimePattern = "%MMM %DD %hh:%mm:%ss";

// Levels outside 0..7 are never in any mask.
bool LevelInMask(int level, uint8_t mask) {
  return level >= 0 && level <= 7 && (mask & (1u << level)) != 0;
}

std::string MakeTag(const std::string& programName) {
  std::string tag = CutText(programName, kTagLength);
  // resize makes the tag exactly eight characters, padding short names with spaces so the fields
  // after it line up.
  tag.resize(kTagLength, ' ');
  return tag;
}

std::string Uppercase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

std::string NumericAddress(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw =
      address->sa_family == AF_INET
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  // Empty when the address cannot be converted.
  return inet_ntop(address->sa_family, raw, text, sizeof text) != nullptr ? std::string(text)
                                                                          : std::string();
}

// Prefers an IPv4 address, as syslog hosts are usually reached by one.
std::string Resolve(const std::string& name, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // Only the first result is used.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return {};
  }
  std::string address = NumericAddress(found->ai_addr);
  freeaddrinfo(found);
  return address;
}

}  // namespace

uint8_t LevelMask(int level) {
  if (level < 0 || level > 7) {
    return 0;
  }
  // Example: level 3 gives (1 << 4) - 1 = 0x0F, accepting levels 0 to 3; level 7 gives 0xFF; an
  // out-of-range level gives 0, which turns the destination off.
  return static_cast<uint8_t>((1u << (level + 1)) - 1);
}

std::string LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is kept back so the zeroed buffer stays terminated even when the name is truncated.
  if (gethostname(name, sizeof name - 1) != 0) {
    return {};
  }
  return name;
}

std::string ResolveHostAddress(const std::string& name) {
  if (name.empty()) {
    return {};
  }
  // Any spelling of localhost maps to the IPv4 loopback address without a lookup.
  if (Uppercase(name) == "LOCALHOST") {
    return "127.0.0.1";
  }
  std::string address = Resolve(name, AF_INET);
  // IPv4 is tried first; any family is tried only when no IPv4 address is found.
  return address.empty() ? Resolve(name, AF_UNSPEC) : address;
}

TSysLog::TSysLog(std::string programName, std::string localHostName, TLocalClock clock,
                 uint16_t port)
    : programTag_(MakeTag(programName)),
      localHostName_(std::move(localHostName)),
      clock_(ClockOrDefault(std::move(clock))),
      port_(port) {}

TSysLog::~TSysLog() {
  CloseSocket();
}

void TSysLog::SetLogFile(const std::string& path) {
  std::lock_guard guard(lock_);
  logFile_ = path;
}

void TSysLog::SetHost(const std::string& name) {
  // Resolving may wait for a name server; do it outside the lock so the
  // other thread can keep logging meanwhile.
  const std::string address = ResolveHostAddress(name);
  std::lock_guard guard(lock_);
  // The same address as before keeps the socket as it is; an empty name clears the host and closes
  // the socket.
  if (address == host_) {
    return;
  }
  CloseSocket();
  host_ = address;
  // A host that cannot be connected is dropped, so a stored host goes with an open socket.
  if (!host_.empty() && !ConnectSocket(host_)) {
    CloseSocket();
    host_.clear();
  }
}

void TSysLog::SetFileLevel(int level) {
  std::lock_guard guard(lock_);
  fileMask_ = LevelMask(level);
}

void TSysLog::SetHostLevel(int level) {
  std::lock_guard guard(lock_);
  hostMask_ = LevelMask(level);
}

std::string TSysLog::LogFile() const {
  std::lock_guard guard(lock_);
  return logFile_;
}

std::string TSysLog::Host() const {
  std::lock_guard guard(lock_);
  return host_;
}

uint8_t TSysLog::FileMask() const {
  std::lock_guard guard(lock_);
  return fileMask_;
}

uint8_t TSysLog::HostMask() const {
  std::lock_guard guard(lock_);
  return hostMask_;
}

bool TSysLog::Accepts(int level) const {
  std::lock_guard guard(lock_);
  // Tells whether any destination would take a line of this level.
  return (!host_.empty() && LevelInMask(level, hostMask_)) ||
         (!logFile_.empty() && LevelInMask(level, fileMask_));
}

std::string TSysLog::Message(int level, std::string_view text, const TSystemTime& time) const {
  char priority[16];
  // Priority is facility * 8 + level printed with three digits, so a value of 11 reads "<011>".
  std::snprintf(priority, sizeof priority, "<%03d>", kSyslogFacility * 8 + level);
  std::string message(priority);
  // Then time, local host name, the fixed-width tag and the text follow, separated by single
  // blanks.
  message += ExpandDatePattern(kTimePattern, time);
  message += ' ';
  message += localHostName_;
  message += ' ';
  message += programTag_;
  message += ' ';
  message += text;
  return message;
}

void TSysLog::Write(int level, std::string_view text) {
  if (text.empty()) {
    return;
  }
  std::lock_guard guard(lock_);
  // Destinations are decided under the lock, and the message is formatted only when at least one
  // takes it.
  const bool toHost = socket_ >= 0 && LevelInMask(level, hostMask_);
  const bool toFile = !logFile_.empty() && LevelInMask(level, fileMask_);
  if (!toHost && !toFile) {
    return;
  }
  const std::string message = Message(level, text, clock_());
  if (toHost) {
    const std::string datagram = Transliterate(message);
    // A lost datagram is as good as an unheard one; errors are not reported.
    (void)send(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL);
  }
  if (toFile) {
    // Opened per line; the line is lost when the file cannot be opened.
    if (std::FILE* file = std::fopen(logFile_.c_str(), "ab")) {
      std::fwrite(message.data(), 1, message.size(), file);
      std::fwrite("\r\n", 1, 2, file);
      std::fclose(file);
    }
  }
}

std::string TSysLog::Transliterate(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes are handled one at a time, so a multi-byte character comes out as one '#' code per byte.
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    switch (code) {
      case 0xC4:
        out += "AE";
        break;
      case 0xD6:
        out += "OE";
        break;
      case 0xDC:
        out += "UE";
        break;
      case 0xDF:
        out += "ss";
        break;
      case 0xE4:
        out += "ae";
        break;
      case 0xF6:
        out += "oe";
        break;
      case 0xFC:
        out += "ue";
        break;
      default:
        // Example: a line feed (10) becomes "^J" and a tab (9) "^I", a byte 233 becomes "#233";
        // printable ASCII and 127 pass unchanged.
        if (code < 32) {
          out += '^';
          out += static_cast<char>(code + 64);
        } else if (code >= 128) {
          out += '#';
          out += std::to_string(code);
        } else {
          out += c;
        }
    }
  }
  return out;
}

void TSysLog::CloseSocket() {
  // Does nothing when no socket is open, so it may be called repeatedly.
  if (socket_ >= 0) {
    close(socket_);
    socket_ = -1;
  }
}

bool TSysLog::ConnectSocket(const std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  // The numeric flags mean no name service is asked here; SetHost has resolved the name already.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(port_);
  if (getaddrinfo(address.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    return false;
  }
  // socket_ keeps the descriptor even when connect fails; SetHost closes it on a false result.
  socket_ = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Connecting a datagram socket fixes the peer, so Write can use send without an address.
  const bool connected = socket_ >= 0 && connect(socket_, found->ai_addr, found->ai_addrlen) == 0;
  freeaddrinfo(found);
  return connected;
}

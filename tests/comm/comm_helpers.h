#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "comm/serial_port.h"

// Bytes as "04 30 31", for readable failures.
std::string Hex(std::string_view bytes);
// STX, text, ETX and, when asked, the block check.
std::string ReplyBlock(std::string_view text, bool withBcc = true);
std::string Byte(uint8_t value);

struct TRecordedEvent {
  int kind;
  uint8_t value;
  friend bool operator==(const TRecordedEvent&, const TRecordedEvent&) = default;
};

class TEventRecorder : public ITrafficRecorder {
 public:
  void RecordEvent(int kind, uint8_t value) override { events.push_back({kind, value}); }
  std::vector<TRecordedEvent> events;
};

// An instrument on the master side of a pseudo-terminal: it answers the
// master's writes in the order of the script (write expected, answer) and
// stays silent to anything else. Runs on its own thread for at most a few
// seconds.
class TPtyInstrument {
 public:
  using TScript = std::vector<std::pair<std::string, std::string>>;

  explicit TPtyInstrument(TScript script);
  ~TPtyInstrument();
  TPtyInstrument(const TPtyInstrument&) = delete;
  TPtyInstrument& operator=(const TPtyInstrument&) = delete;

  // The device the master opens; empty when no pseudo-terminal was made.
  const std::string& Slave() const { return slave_; }
  // How many script lines were answered; read after the exchange.
  std::size_t Answered() const { return answered_.load(); }

 private:
  void Run();

  TScript script_;
  int master_ = -1;
  std::string slave_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> answered_{0};
};

#pragma once

// Serves a simulated bus on a pair of file descriptors: what the master
// writes is read from one, the instruments' answers are written to the
// other (both may be the same, as the master side of a pseudo-terminal).
// The line settings come from the descriptor when it is a terminal (a
// pseudo-terminal keeps what the master set on its slave), otherwise from
// a source the caller gives. The clock is injected so that pacing can be
// tested without waiting.

#include <cstddef>
#include <functional>
#include <string>

#include "sim/bus.h"
#include "sim/line_pacer.h"

namespace trivalon::sim {

class TFdLink {
 public:
  using TMicroClock = std::function<TMicros()>;
  using TLineSource = std::function<TLineSettings()>;

  // The descriptors stay the caller's; both are made non-blocking.
  TFdLink(int readFd, int writeFd);
  TFdLink(const TFdLink&) = delete;
  TFdLink& operator=(const TFdLink&) = delete;

  // Default: the terminal settings of the read descriptor, else 9600 baud, no parity.
  void SetLineSource(TLineSource source) { Source = std::move(source); }
  // Default: a steady clock that starts at 0 with the link.
  void SetClock(TMicroClock clock) { Clock = std::move(clock); }
  void SetPacing(bool on) { Pacing = on; }

  TLineSettings LineSettings() const;
  TMillis NowMs() const { return Clock() / 1000; }
  int ReadFd() const { return Input; }
  // The peer closed its end (a socket or pipe); nothing more is read.
  bool InputClosed() const { return Closed; }

  // Reads what the master wrote and feeds it to the bus.
  void ReadInto(TSimBus& bus);
  // Takes the bus's answers and writes as much as the line allows now.
  void WriteFrom(TSimBus& bus);
  // Answer bytes not written yet (held back by pacing or a full descriptor).
  std::size_t Pending() const { return Outgoing.size(); }
  // How long the caller may wait for the master before WriteFrom must run again.
  int WaitHintMs(int idleMs);
  // One round: waits up to idleMs for the master, reads, ticks, writes.
  void RunOnce(TSimBus& bus, int idleMs);

 private:
  int Input;
  int Output;
  bool Closed = false;
  bool Pacing = false;
  TLineSource Source;
  TMicroClock Clock;
  TLinePacer Pacer;
  std::string Outgoing;
};

// Terminal speed and parity of a descriptor; false when it is no terminal.
bool TerminalLineSettings(int fd, TLineSettings& line);

}  // namespace trivalon::sim

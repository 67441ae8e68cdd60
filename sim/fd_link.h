#pragma once

// Serves a simulated bus on a pair of file descriptors: what the master
// writes is read from one, the instruments' answers are written to the
// other (both may be the same, as the master side of a pseudo-terminal).
// The line settings come from the descriptor when it is a terminal (a
// pseudo-terminal keeps what the master set on its slave), otherwise from
// a source the caller gives. With pacing, both directions keep to the
// line's baud rate: each byte is handed over when its stop bit would have
// ended on a line. An answer byte reaches the master no sooner than that
// (the first of a burst one byte time after the instrument sent it), and the
// master's bytes, which a pseudo-terminal hands over a whole write at once,
// reach the bus one byte time after another. The clock is injected so that
// pacing can be tested without waiting.

#include <cstddef>
#include <ctime>
#include <deque>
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

  // Reads what the master wrote and feeds it to the bus; with pacing only
  // what has arrived by now (FeedDue), the rest waits.
  void ReadInto(TSimBus& bus);
  // With pacing: feeds the bus the master's bytes whose time has come.
  void FeedDue(TSimBus& bus);
  // Master's bytes read but not yet fed to the bus (held back by pacing).
  std::size_t PendingInput() const;
  // Takes the bus's answers and writes as much as the line allows now.
  void WriteFrom(TSimBus& bus);
  // Answer bytes not written yet (held back by pacing or a full descriptor).
  std::size_t Pending() const { return Outgoing.size(); }
  // How long the caller may wait for the master before FeedDue or WriteFrom
  // must run again, in microseconds: a millisecond poll would add up to a
  // millisecond to every turn of the line, more than five bytes at 57600 baud.
  TMicros WaitHint(TMicros idle);
  // One round: waits up to idleMs for the master, reads and feeds, ticks, writes.
  void RunOnce(TSimBus& bus, int idleMs);

 private:
  int Input;
  int Output;
  bool Closed = false;
  bool Pacing = false;
  TLineSource Source;
  TMicroClock Clock;
  // Written when they would have arrived: a pseudo-terminal hands a byte
  // over at once, so writing at its start bit would let the master have
  // every answer a byte time early, and a benchmark beat the line.
  TLinePacer Pacer{TPacingEdge::Arrive};
  std::string Outgoing;
  // The master's bytes by the line settings they were read with.
  struct TIncoming {
    std::string Bytes;
    TLineSettings Line;
  };
  TLinePacer ArrivalPacer{TPacingEdge::Arrive};
  std::deque<TIncoming> Incoming;
};

// A wait for ppoll.
timespec WaitTime(TMicros micros);

// Paced waits last a byte time or less (174 us at 57600 baud); the kernel's
// default timer slack of 50 us would let every one of them end late by up
// to that much, and the last byte of each request with it. Applies to the
// calling thread and the threads it starts afterwards.
void UseFineTimerSlack();

// Terminal speed and parity of a descriptor; false when it is no terminal.
bool TerminalLineSettings(int fd, TLineSettings& line);

}  // namespace trivalon::sim

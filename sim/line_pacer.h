#pragma once

// Baud pacing: a real line carries a byte in 10 bit times (start bit, eight
// data bits, stop bit), so at 9600 baud a byte takes 1041.67 microseconds.
// The pacer says how many bytes may leave at a given moment so that the
// simulator never writes faster than that, and, for the master's bytes, how
// many have arrived: a pseudo-terminal hands over a whole request at once,
// which a real line never does. The clock is the caller's, so tests step it
// by hand.

#include <cstddef>
#include <cstdint>

namespace trivalon::sim {

using TMicros = int64_t;

inline constexpr int kBitsPerByte = 10;

// Which end of a byte's 10 bit times counts: a byte sent may leave as its
// start bit begins; a byte received is there only once its stop bit ended.
enum class TPacingEdge : uint8_t { Leave = 0, Arrive = 1 };

class TLinePacer {
 public:
  explicit TLinePacer(TPacingEdge edge = TPacingEdge::Leave) : Edge(edge) {}

  // How many of `pending` (all bytes waiting) may go on the line at `now`.
  // While bytes wait, they follow one another at the exact byte time
  // however coarse the caller's clock ticks; a line that ran empty gives no
  // credit: the next burst starts with one byte and goes on a byte time
  // later. A new baud rate applies from the end of the bytes already sent.
  // Arriving bytes count from the moment they were first offered: a burst
  // offered at t has its first byte at t + one byte time.
  std::size_t Allowed(std::size_t pending, int baud, TMicros now);
  // The bytes actually written after Allowed.
  void Sent(std::size_t count) { Count += static_cast<int64_t>(count); }
  // Microseconds until the next byte may leave or has arrived (0: now).
  TMicros Wait(int baud, TMicros now);

  // When byte number `index` of the current run may leave (for tests and hints).
  TMicros ByteTime(int64_t index) const;

 private:
  void Align(int baud, TMicros now);
  // When byte `index` of the run is due at this pacer's edge.
  TMicros DueTime(int64_t index) const;

  TPacingEdge Edge;

  TMicros Start = 0;     // when the first byte of the current run began on the line
  int64_t Count = 0;     // bytes sent in the current run
  int Baud = 0;          // 0: nothing sent yet
  bool Backlog = false;  // bytes were left waiting at the last Allowed
};

}  // namespace trivalon::sim

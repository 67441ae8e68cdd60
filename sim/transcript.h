#pragma once

// The transcript: one line per frame with a time stamp, the bytes in
// hexadecimal and what they meant. The master's frames are split here, once
// for the whole bus, so that a probe of an empty address shows as well as a
// request that several instruments hear; each instrument adds the lines of
// what it sent (TLinkEngine).
//
//      12.345 rx 9600-N 04 30 31 73 72 02 69 64 03 8E  request to 01: "id"
//      12.345 [58203] tx 06  ACK "id", reply of 1 block(s) waits

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/link_engine.h"

namespace trivalon::sim {

// A frame that stops for this long is written out as it is.
inline constexpr TMillis kTranscriptFlushMs = 50;

class TMasterFrameLog {
 public:
  void SetSink(TTranscriptSink sink) { Sink = std::move(sink); }
  bool Enabled() const { return static_cast<bool>(Sink); }

  // One byte from the master at the line settings it used; `next` is the
  // byte that follows when it already arrived (-1 otherwise), so that a
  // request's line is written with its block check before any instrument
  // answers it.
  void Feed(uint8_t byte, int next, const TLineSettings& line, TMillis now);
  // Writes out a frame that stopped in the middle.
  void Tick(TMillis now);

 private:
  enum class TState { Idle, Header, Select, Text, AfterEtx };

  void Flush(TMillis now, const std::string& what);
  void FlushRequest(TMillis now);

  TTranscriptSink Sink;
  TState State = TState::Idle;
  std::string Frame;
  TLineSettings Line;
  TMillis LastByte = 0;
  int Skip = 0;
};

// Writes transcript lines with their time stamp (seconds.milliseconds).
class TTranscriptWriter {
 public:
  explicit TTranscriptWriter(std::ostream& out) : Out(out) {}
  void Write(TMillis now, std::string_view line);
  static std::string Stamp(TMillis now);

 private:
  std::ostream& Out;
};

}  // namespace trivalon::sim

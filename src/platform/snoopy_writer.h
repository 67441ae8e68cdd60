#pragma once

// The traffic recorder writes every byte sent to and received from the
// instrument bus, and every change of the control lines, into a compact
// record file (".spy"): a 0xFF byte, then per event the 16-byte event state
// stored as a difference to the state written before.
//
// Called only by the thread that owns the link at the moment; no lock.

#include <array>
#include <cstdint>
#include <string>

#include "platform/log_clock.h"

// Kinds of RecordEvent.
inline constexpr int kSnoopySent = 1;
inline constexpr int kSnoopyOutputLines = 2;  // value bit 0 RTS, bit 1 DTR, bit 3 RI
inline constexpr int kSnoopySentMarked = 3;
inline constexpr int kSnoopyReceived = 4;
inline constexpr int kSnoopyInputLines = 5;  // value bit 0 CTS, bit 1 DSR, bit 3 DCD
inline constexpr int kSnoopyReceivedMarked = 6;

// Line states in the state bytes 2..7.
inline constexpr uint8_t kLineLow = 1;
inline constexpr uint8_t kLineRising = 2;
inline constexpr uint8_t kLineHigh = 3;
inline constexpr uint8_t kLineFalling = 4;

class TSnoopyWriter {
 public:
  using TState = std::array<uint8_t, 16>;

  explicit TSnoopyWriter(TLocalClock clock = {});
  ~TSnoopyWriter();
  TSnoopyWriter(const TSnoopyWriter&) = delete;
  TSnoopyWriter& operator=(const TSnoopyWriter&) = delete;

  // Replaces the file. False when it cannot be created; nothing is recorded then.
  bool StartRecording(const std::string& path);
  void StopRecording();
  // Only while recording and for Kind >= 1; kinds above 6 write a record
  // that carries only the time.
  void RecordEvent(int kind, uint8_t value);

  bool Recording() const { return file_ >= 0; }
  const TState& State() const { return state_; }

  // 0 for no gap, else round-half-even(6.95 * ln(gap)) + 24.
  static uint8_t GapCode(int64_t gapMs);

 private:
  enum TLine { kDtr, kDsr, kRts, kCts, kRi, kDcd };

  void ClearState();
  void SettleLines();
  void ApplyLine(TLine line, bool high);
  void StampTime();
  void WriteDifference();

  TLocalClock clock_;
  int file_ = -1;
  int lastTime_ = 0;
  TState state_{};
  TState previous_{};
};

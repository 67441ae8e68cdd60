#pragma once

// The dynamic statistics memory: for every program and window the result
// and up to two raw values of the latest measurements, oldest first. What
// the two values are depends on the window's kind and sides; the readout
// ("dr") and the summary ("gx") interpret them the same way.

#include <array>
#include <cstdint>
#include <deque>

#include "sim/evaluation.h"
#include "sim/parameter_table.h"

namespace trivalon::sim {

struct TStatisticRecord {
  int Result = 0;  // 0 IO, 1 NIO
  int64_t Raw1 = 0;
  int64_t Raw2 = 0;
};

// What a raw value of a record stands for. A slope record carries the raw
// difference of Y in value 1 and of X in value 2.
enum class TStatisticValue { None, X, Y, Slope };

struct TStatisticLayout {
  TStatisticValue First = TStatisticValue::None;
  TStatisticValue Second = TStatisticValue::None;
};

TStatisticLayout StatisticLayoutOf(const TWindowDef& window);

// The record of one evaluated window; gains turn physical values into raw counts.
TStatisticRecord MakeStatisticRecord(const TWindowDef& window, const TWindowResult& result,
                                     double xGain, double yGain);

// Count, mean, sample standard deviation and range of one value.
struct TValueSummary {
  double Mean = 0, Deviation = 0, Min = 0, Max = 0;
};

struct TWindowSummary {
  int64_t Count = 0, Io = 0, Nio = 0;
  TValueSummary First, Second;
};

class TStatisticsMemory {
 public:
  explicit TStatisticsMemory(int capacity) : Limit(capacity < 1 ? 1 : capacity) {}

  int Capacity() const { return Limit; }
  // Adds a record; the oldest goes when the window's memory is full.
  void Add(int program, int window, const TStatisticRecord& record);
  void Clear(int program, int window);
  void ClearProgram(int program);
  // Records of a window, oldest first; empty for numbers out of range.
  const std::deque<TStatisticRecord>& Records(int program, int window) const;

  // The records of a window in physical values (gains of the statistics scale).
  TWindowSummary Summary(int program, int window, const TWindowDef& definition, double xGain,
                         double yGain) const;

 private:
  int Limit;
  std::array<std::array<std::deque<TStatisticRecord>, kWindowCount>, kProgramCount> Windows;
};

}  // namespace trivalon::sim

/*
 * Builds statistics records from evaluated windows and keeps them in a bounded memory for each
 * program and window. MakeStatisticRecord turns a window result into up to two raw integer counts,
 * chosen by StatisticLayoutOf from the window's kind and sides. Add stores the record and drops
 * the oldest beyond the capacity. Summary reads the records back and, with the same layout and
 * gains, turns them into physical values for mean, deviation and range, so recording and
 * summarising need the same gains to agree.
 */
#include "sim/statistics_memory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace trivalon::sim {

namespace {

int64_t ToRaw(double value, double gain) {
  return gain == 0 ? 0 : std::llround(value / gain);
}

// A crossing on the left or right side is recorded by its Y, one on the top or bottom by its X;
// any other side number records nothing.
TStatisticValue SideValue(int side) {
  if (side == kSideLeft || side == kSideRight) {
    return TStatisticValue::Y;
  }
  if (side == kSideTop || side == kSideBottom) {
    return TStatisticValue::X;
  }
  return TStatisticValue::None;
}

// Programs count from 0 and windows from 1, so window n lives in slot n-1 of its program.
bool InRange(int program, int window) {
  return program >= 0 && program < kProgramCount && window >= 1 && window <= kWindowCount;
}

// Mean over all values and the sample deviation with n-1 in the divisor; one value leaves
// Deviation at 0, and an empty list gives all zeros. Example: 1, 2, 3 give mean 2, squares 2,
// deviation sqrt(2/2) = 1, range 1..3.
TValueSummary Summarise(const std::vector<double>& values) {
  TValueSummary s;
  if (values.empty()) {
    return s;
  }
  double sum = 0;
  s.Min = s.Max = values.front();
  for (double v : values) {
    sum += v;
    s.Min = std::min(s.Min, v);
    s.Max = std::max(s.Max, v);
  }
  s.Mean = sum / static_cast<double>(values.size());
  if (values.size() > 1) {
    double squares = 0;
    for (double v : values) {
      squares += (v - s.Mean) * (v - s.Mean);
    }
    s.Deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
  }
  return s;
}

}  // namespace

// Kind 1 takes its layout from the entry and exit sides, kinds 2 to 5 have fixed layouts, and any
// other kind records no value.
TStatisticLayout StatisticLayoutOf(const TWindowDef& window) {
  using V = TStatisticValue;
  switch (window.Kind) {
    case 1:
      return {SideValue(window.Entry), SideValue(window.Exit)};
    case 2:
      return {V::Y, V::None};
    case 3:
      return {V::Slope, V::None};
    case 4:
      return {V::Y, V::Y};
    case 5:
      return {V::X, V::Y};
    default:
      return {};
  }
}

TStatisticRecord MakeStatisticRecord(const TWindowDef& window, const TWindowResult& r, double xGain,
                                     double yGain) {
  TStatisticRecord record;
  // A negative result is stored as 0, which Summary then counts as IO.
  record.Result = r.Result < 0 ? 0 : r.Result;
  // Only X and Y layouts are converted with a gain here; any other layout yields 0.
  auto raw = [&](TStatisticValue kind, double x, double y) -> int64_t {
    switch (kind) {
      case TStatisticValue::X:
        return ToRaw(x, xGain);
      case TStatisticValue::Y:
        return ToRaw(y, yGain);
      default:
        return 0;
    }
  };
  TStatisticLayout layout = StatisticLayoutOf(window);
  switch (window.Kind) {
    case 1:
      record.Raw1 = raw(layout.First, r.EntryX, r.EntryY);
      record.Raw2 = raw(layout.Second, r.ExitX, r.ExitY);
      break;
    case 2:
      // Kinds 2 and 3 store the raw differences unconverted; kind 3 keeps Dy in value 1 and Dx in
      // value 2 so that Summary can form the slope from both.
      record.Raw1 = r.RawDy;
      break;
    case 3:
      record.Raw1 = r.RawDy;
      record.Raw2 = r.RawDx;
      break;
    case 4:
      record.Raw1 = raw(layout.First, r.EntryX, r.EntryY);
      record.Raw2 = raw(layout.Second, r.ExitX, r.ExitY);
      break;
    case 5:
      // The block value is the force maximum's point.
      record.Raw1 = raw(layout.First, r.MaxX, r.MaxY);
      record.Raw2 = raw(layout.Second, r.MaxX, r.MaxY);
      break;
    default:
      break;
  }
  return record;
}

// Out-of-range numbers are ignored; trimming from the front keeps only the newest Limit records.
void TStatisticsMemory::Add(int program, int window, const TStatisticRecord& record) {
  if (!InRange(program, window)) {
    return;
  }
  auto& records = Windows[static_cast<std::size_t>(program)][static_cast<std::size_t>(window - 1)];
  records.push_back(record);
  while (static_cast<int>(records.size()) > Limit) {
    records.pop_front();
  }
}

void TStatisticsMemory::Clear(int program, int window) {
  if (InRange(program, window)) {
    Windows[static_cast<std::size_t>(program)][static_cast<std::size_t>(window - 1)].clear();
  }
}

void TStatisticsMemory::ClearProgram(int program) {
  for (int n = 1; n <= kWindowCount; ++n) {
    Clear(program, n);
  }
}

// Out-of-range numbers get a shared static empty deque, so the returned reference stays valid.
const std::deque<TStatisticRecord>& TStatisticsMemory::Records(int program, int window) const {
  static const std::deque<TStatisticRecord> kNone;
  if (!InRange(program, window)) {
    return kNone;
  }
  return Windows[static_cast<std::size_t>(program)][static_cast<std::size_t>(window - 1)];
}

TWindowSummary TStatisticsMemory::Summary(int program, int window, const TWindowDef& definition,
                                          double xGain, double yGain) const {
  const auto& records = Records(program, window);
  TStatisticLayout layout = StatisticLayoutOf(definition);
  // A slope is Dy·yGain / (Dx·xGain) from both raw values; a zero Dx or zero X gain gives 0.
  // Example: raw 50 and 20 with yGain 0.1 and xGain 0.5 give 5 / 10 = 0.5.
  auto scaled = [&](TStatisticValue kind, int64_t raw, int64_t other) -> double {
    switch (kind) {
      case TStatisticValue::X:
        return static_cast<double>(raw) * xGain;
      case TStatisticValue::Y:
        return static_cast<double>(raw) * yGain;
      case TStatisticValue::Slope:
        return other == 0 || xGain == 0
                   ? 0.0
                   : static_cast<double>(raw) * yGain / (static_cast<double>(other) * xGain);
      default:
        return 0.0;
    }
  };
  TWindowSummary summary;
  std::vector<double> first, second;
  for (const TStatisticRecord& r : records) {
    ++summary.Count;
    // Result 0 counts as IO, any other result as NIO.
    ++(r.Result == 0 ? summary.Io : summary.Nio);
    if (layout.First != TStatisticValue::None) {
      first.push_back(scaled(layout.First, r.Raw1, r.Raw2));
    }
    if (layout.Second != TStatisticValue::None) {
      // The second value is never a slope in any layout, so no partner value is passed.
      second.push_back(scaled(layout.Second, r.Raw2, 0));
    }
  }
  summary.First = Summarise(first);
  summary.Second = Summarise(second);
  return summary;
}

}  // namespace trivalon::sim

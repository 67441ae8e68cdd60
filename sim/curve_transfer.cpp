/*
 * Builds the header lines and row blocks that carry a curve to the master, for each transfer kind.
 * Every header repeats the full curve's scale and point count through HeaderTail, even when the
 * rows carry fewer points. TNormalisedTransfer keeps its encoded rows between calls, so Start,
 * Next and Repeat can hand them out one at a time.
 */
#include "sim/curve_transfer.h"

#include <algorithm>

#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

std::string Count(std::size_t value) {
  return Decimal(static_cast<int64_t>(value));
}

std::string HeaderTail(const TCurve& curve) {
  return ScaleText(curve.ScaleX, curve.ScaleY) + ' ' + Count(curve.Size());
}

}  // namespace

std::string ScaleText(const TRawScale& x, const TRawScale& y) {
  return Fixed6(x.Offset) + ' ' + Fixed6(y.Offset) + ' ' + Fixed6(x.Gain) + ' ' + Fixed6(y.Gain) +
         ' ' + Fixed6(x.Zero) + ' ' + Fixed6(y.Zero);
}

std::vector<std::string> GvBlocks(const TCurve& curve, std::string_view units) {
  std::vector<std::string> rows = EncodeRows(curve, 0);
  std::vector<std::string> blocks;
  blocks.push_back(Count(rows.size()) + ' ' + std::string(units) + ' ' + HeaderTail(curve));
  blocks.insert(blocks.end(), rows.begin(), rows.end());
  return blocks;
}

std::vector<std::string> QcBlocks(const TCurve& curve, std::string_view units, int64_t requested) {
  requested = std::clamp<int64_t>(requested, 1, kMaxCurvePoints);
  auto held = static_cast<int64_t>(curve.Size());
  // The step is rounded up so no more than requested pairs remain: 800 points and 300 requested
  // give a step of 3 and 267 pairs. An empty curve still gets a step of 1.
  int64_t step = std::max<int64_t>((held + requested - 1) / requested, 1);
  TCurve reduced = ReduceCurve(curve, static_cast<int>(step));
  int format = ChooseSextetFormat(reduced);
  std::vector<std::string> rows = EncodeRows(reduced, format);
  std::vector<std::string> blocks;
  blocks.push_back(Count(rows.size()) + ' ' + std::string(units) + ' ' + HeaderTail(curve) +
                   " B64 " + Decimal(step) + ' ' + Decimal(requested) + ' ' + Decimal(format));
  blocks.insert(blocks.end(), rows.begin(), rows.end());
  return blocks;
}

std::string KaHeader(const TCurve& curve, std::string_view units, int64_t factor) {
  factor = std::clamp<int64_t>(factor, 1, kMaxCurvePoints);
  TCurve reduced = ReduceCurve(curve, static_cast<int>(factor));
  return std::string(units) + ' ' + HeaderTail(curve) + " DLT " + Decimal(factor) + ' ' +
         Count(reduced.Size()) + " 0";
}

std::vector<std::string> DeltaBlocks(const TCurve& curve, int64_t factor, bool yAxis) {
  factor = std::clamp<int64_t>(factor, 1, kMaxCurvePoints);
  TCurve reduced = ReduceCurve(curve, static_cast<int>(factor));
  std::vector<std::string> blocks = EncodeDeltaRows(yAxis ? reduced.RawY : reduced.RawX);
  // A curve with no points still yields one block, an empty row.
  if (blocks.empty()) {
    blocks.emplace_back();
  }
  return blocks;
}

TCurve ResampleCurve(const TCurve& curve, std::size_t count) {
  if (count == 0 || count >= curve.Size()) {
    return curve;
  }
  TCurve resampled;
  resampled.ScaleX = curve.ScaleX;
  resampled.ScaleY = curve.ScaleY;
  std::size_t last = curve.Size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    // Rounded to the nearest point, so that first and last point always travel.
    std::size_t index = count == 1 ? 0 : (i * last * 2 + (count - 1)) / ((count - 1) * 2);
    resampled.RawX.push_back(curve.RawX[index]);
    resampled.RawY.push_back(curve.RawY[index]);
  }
  return resampled;
}

std::string TNormalisedTransfer::Start(const TCurve& curve, std::string_view units,
                                       int64_t requested) {
  requested = std::clamp<int64_t>(requested, 1, kMaxCurvePoints);
  TCurve resampled = ResampleCurve(curve, static_cast<std::size_t>(requested));
  int format = ChooseSextetFormat(resampled);
  // Calling Start again replaces the rows and restarts the count, even in the middle of a
  // transfer.
  Rows = EncodeRows(resampled, format);
  Given = 0;
  Started = true;
  return Count(Rows.size()) + ' ' + std::string(units) + ' ' + HeaderTail(curve) + " B64 " +
         Count(resampled.Size()) + ' ' + Decimal(requested) + ' ' + Decimal(format);
}

bool TNormalisedTransfer::Next(std::string& row) {
  if (!Started || Given >= Rows.size()) {
    return false;
  }
  // Given counts the rows handed out, so after this increment Repeat sends row Given with its
  // 1-based number.
  ++Given;
  return Repeat(row);
}

bool TNormalisedTransfer::Repeat(std::string& row) const {
  if (!Started || Given == 0) {
    return false;
  }
  row = Count(Given) + ' ' + Rows[Given - 1];
  return true;
}

}  // namespace trivalon::sim

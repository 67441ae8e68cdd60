#pragma once

// The replies that carry a measured curve: "gv" (format 0), "qc" (base64
// with reduction), "ka"/"kx"/"ky" (delta rows), and the normalised transfer
// "xs"/"xn"/"xl" that hands out one row per request. Every header carries
// the six scale floats and the number of points held, so that the master
// turns raw values into the program's units.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/curve.h"

namespace trivalon::sim {

// X offset, Y offset, X gain, Y gain, X zero, Y zero.
std::string ScaleText(const TRawScale& x, const TRawScale& y);

// Header first (rows, units, scale, points), then one block per row.
std::vector<std::string> GvBlocks(const TCurve& curve, std::string_view units);
// Every step-th point so that at most `requested` pairs travel; the header
// adds "B64", the step, the requested count and the row format.
std::vector<std::string> QcBlocks(const TCurve& curve, std::string_view units, int64_t requested);
// Units, scale, points held, "DLT", factor, points transferred, 0.
std::string KaHeader(const TCurve& curve, std::string_view units, int64_t factor);
// Delta rows of one axis of every factor-th point.
std::vector<std::string> DeltaBlocks(const TCurve& curve, int64_t factor, bool yAxis);

// The curve resampled to `count` points spread evenly from the first to the
// last point (all points when it holds fewer).
TCurve ResampleCurve(const TCurve& curve, std::size_t count);

// The normalised transfer: "xs" takes a snapshot of the curve resampled to
// the requested number of pairs, "xn" hands out the next row ("k row"),
// "xl" the last one again. A new measurement does not disturb a transfer
// in progress.
class TNormalisedTransfer {
 public:
  // The header: rows, units, scale, points held, "B64", pairs, requested, format.
  std::string Start(const TCurve& curve, std::string_view units, int64_t requested);
  // False when no transfer runs or every row was handed out.
  bool Next(std::string& row);
  // False before the first "xn" of a transfer.
  bool Repeat(std::string& row) const;

 private:
  std::vector<std::string> Rows;
  std::size_t Given = 0;
  bool Started = false;
};

}  // namespace trivalon::sim

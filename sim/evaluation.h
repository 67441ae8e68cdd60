#pragma once

// A simple, self-consistent evaluation of a curve against the windows of a
// program: each window gives IO/NIO and the nine values the master stores.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sim/curve.h"

namespace trivalon::sim {

// Sides of a window (entry/exit codes of kinds 1..7).
inline constexpr int kSideLeft = 0;
inline constexpr int kSideRight = 1;
inline constexpr int kSideTop = 2;
inline constexpr int kSideBottom = 3;
inline constexpr int kSideAny = 4;

struct TWindowDef {
  int Kind = 0;
  double X1 = 0, X2 = 1, Y1 = 0, Y2 = 1;
  int Entry = 0, Exit = 1, Direction = 0;
};

// Kind; four floats; entry; exit; direction. False when the text does not fit.
bool ParseWindowDef(std::string_view text, TWindowDef& window);

// A switching edge of a switch test: state 1 forward, 2 return.
struct TSlope {
  int State = 0;
  double X = 0, Y = 0;
};

struct TWindowResult {
  int Kind = 0;
  int Result = -1;  // 0 IO, 1 NIO, -1 not evaluated
  double EntryX = 0, EntryY = 0, ExitX = 0, ExitY = 0;
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  double Value = 0;  // hysteresis difference or gradient
  int EntrySide = -1, ExitSide = -1;
  // Raw differences of a gradient window (Y then X) for the statistics memory.
  int64_t RawDy = 0, RawDx = 0;
};

TWindowResult EvaluateWindow(const TWindowDef& window, const TCurve& curve,
                             const std::vector<TSlope>& slopes);

// Kind, result and the nine values: entry X/Y, exit X/Y, minimum X/Y,
// maximum X/Y, characteristic value.
std::string WindowResultText(const TWindowResult& result);

// Key points of a curve: last value, greatest X, smallest Y, greatest Y.
struct TCurvePoints {
  double LastX = 0, LastY = 0, MaxXX = 0, MaxXY = 0, MinYX = 0, MinYY = 0, MaxYX = 0, MaxYY = 0;
};
TCurvePoints FindCurvePoints(const TCurve& curve);

// Switching edges of a LEVANTIS switch test: where the force collapses on
// the way forward and where it recovers on the way back.
std::vector<TSlope> FindSlopes(const TCurve& curve);

// Classifier programs (measurement functions 4 "Klassier-X" and
// 5 "Klassier-Y") sort a part by one value of its curve instead of windows.
// The parameter picks the value: 0 the greatest, 1 the last, 2 the smallest
// value of the channel. The four limits, in any order, bound three classes:
// 1 from the lowest to the second, 2 up to the third, 3 up to the highest
// limit (inclusive); class 0 is outside and makes the part NIO.
struct TClassification {
  int Class = 0;
  double Value = 0;
};
inline constexpr int kFunctionClassifyX = 4;
inline constexpr int kFunctionClassifyY = 5;
TClassification Classify(const TCurve& curve, int function, int parameter,
                         const std::array<double, 4>& limits);

}  // namespace trivalon::sim

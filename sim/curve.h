#pragma once

// The measured curve of one part and the row forms in which the instrument
// transfers it. The instrument measures raw integers; a raw value r stands
// for (r + Offset) * Gain - Zero in the program's units.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace trivalon::sim {

struct TRawScale {
  double Offset = 0.0;
  double Gain = 1.0;
  double Zero = 0.0;
  double ToValue(int64_t raw) const { return (static_cast<double>(raw) + Offset) * Gain - Zero; }
};

struct TCurve {
  std::vector<int32_t> RawX;
  std::vector<int32_t> RawY;
  TRawScale ScaleX;
  TRawScale ScaleY;

  std::size_t Size() const { return RawX.size(); }
  double X(std::size_t i) const { return ScaleX.ToValue(RawX[i]); }
  double Y(std::size_t i) const { return ScaleY.ToValue(RawY[i]); }
};

// Shape of a press-fit: the ram travels to Stroke and back a little while
// the force rises progressively and, near the end, steeply against a stop.
struct TCurveSettings {
  int Points = 800;           // 2..8000
  double Stroke = 20.0;       // X at the reversal point, in X units
  double Force = 8.0;         // Y at the reversal point of a good part, in Y units
  double Noise = 0.005;       // standard deviation relative to Force
  double XGain = 0.001;       // X units per raw count
  double YGain = 0.005;       // Y units per raw count
  double ReturnShare = 0.1;   // share of the points spent on the way back
  double ReturnDepth = 0.08;  // share of the stroke travelled back
};

inline constexpr int kMaxCurvePoints = 8000;

// A faulty part presses harder in its second half.
TCurve GenerateCurve(const TCurveSettings& settings, bool faulty, std::mt19937_64& random);

// Every step-th point from the first on (step >= 1).
TCurve ReduceCurve(const TCurve& curve, int step);

// Raw value ranges of the transfer formats.
inline constexpr int32_t kRaw12Min = -2048;
inline constexpr int32_t kRaw12Max = 2047;

// Rows of at most 20 pairs. Format 0: hexadecimal tokens X (16 bits) and Y
// (12 bits, two's complement). Formats 2..4: base64 groups of 2+2, 3+2 and
// 3+3 characters.
std::vector<std::string> EncodeRows(const TCurve& curve, int format);
// The narrowest base64 format (2, 3 or 4) that holds every raw value.
int ChooseSextetFormat(const TCurve& curve);
// Delta rows for one axis: hexadecimal deltas from the previous value (the
// first from 0), runs of three or more equal deltas as "M" n "*" delta;
// every row stays within maxLength characters.
std::vector<std::string> EncodeDeltaRows(const std::vector<int32_t>& values,
                                         std::size_t maxLength = 200);

}  // namespace trivalon::sim

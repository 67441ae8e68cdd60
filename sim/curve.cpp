/*
 * Produces a simulated press-fit curve as raw instrument counts and packs it into the instrument's
 * row formats. GenerateCurve shapes the values in program units and divides them by the gains to
 * get counts. ReduceCurve thins the points, ChooseSextetFormat picks the narrowest base64 width
 * the counts allow, and EncodeRows or EncodeDeltaRows turn the points into row strings.
 */
#include "sim/curve.h"

#include <algorithm>
#include <cmath>

#include "common/text_utils.h"
#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

int32_t ClampRaw(double raw, int32_t low, int32_t high) {
  double rounded = std::nearbyint(raw);
  if (rounded < low) {
    return low;
  }
  if (rounded > high) {
    return high;
  }
  return static_cast<int32_t>(rounded);
}

// Progressive press-fit force with a stop near the end of the stroke.
double NominalForce(double share) {
  // At share 1 this is 0.05 + 0.75 + 2.0 * 0.1, about 1.0, so dividing by NominalForce(1.0) puts
  // the reversal point at Force.
  double force = 0.05 + 0.75 * std::pow(share, 1.6);
  if (share > 0.9) {
    force += 2.0 * (share - 0.9);
  }
  return force;
}

constexpr std::size_t kPairsPerRow = 20;

}  // namespace

TCurve GenerateCurve(const TCurveSettings& settings, bool faulty, std::mt19937_64& random) {
  TCurve curve;
  curve.ScaleX.Gain = settings.XGain > 0 ? settings.XGain : 0.001;
  curve.ScaleY.Gain = settings.YGain > 0 ? settings.YGain : 0.005;
  int points = std::clamp(settings.Points, 2, kMaxCurvePoints);
  // With the defaults, 800 points and a share of 0.1 give 80 points back and 720 forward; the
  // share is capped at 0.5, so forward holds at least one point.
  int back = static_cast<int>(std::lround(points * std::clamp(settings.ReturnShare, 0.0, 0.5)));
  int forward = points - back;
  std::normal_distribution<double> noise(0.0, settings.Noise * settings.Force);
  curve.RawX.reserve(static_cast<std::size_t>(points));
  curve.RawY.reserve(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    double x = 0;
    double y = 0;
    if (i < forward) {
      double share = forward > 1 ? static_cast<double>(i) / (forward - 1) : 1.0;
      x = settings.Stroke * share;
      y = settings.Force * NominalForce(share) / NominalForce(1.0);
      // The factor grows from 1 at mid-stroke to 1.25 at the reversal point, the same top the
      // return branch starts from.
      if (faulty && share > 0.5) {
        y *= 1.0 + 0.5 * (share - 0.5);
      }
    } else {
      // Springing back: the force falls while the ram retracts.
      double share = static_cast<double>(i - forward + 1) / back;
      x = settings.Stroke * (1.0 - std::clamp(settings.ReturnDepth, 0.0, 1.0) * share);
      double top = settings.Force * (faulty ? 1.25 : 1.0);
      y = top * (1.0 - 0.9 * share);
    }
    y += noise(random);
    // With the defaults, X at the reversal point is 20 / 0.001 = 20000 counts and Y is 8 / 0.005 =
    // 1600; counts are rounded and held to the 16-bit signed range.
    curve.RawX.push_back(ClampRaw(x / curve.ScaleX.Gain, -32768, 32767));
    curve.RawY.push_back(ClampRaw(y / curve.ScaleY.Gain, -32768, 32767));
  }
  return curve;
}

TCurve ReduceCurve(const TCurve& curve, int step) {
  if (step <= 1 || curve.Size() == 0) {
    return curve;
  }
  TCurve reduced;
  reduced.ScaleX = curve.ScaleX;
  reduced.ScaleY = curve.ScaleY;
  for (std::size_t i = 0; i < curve.Size(); i += static_cast<std::size_t>(step)) {
    reduced.RawX.push_back(curve.RawX[i]);
    reduced.RawY.push_back(curve.RawY[i]);
  }
  return reduced;
}

int ChooseSextetFormat(const TCurve& curve) {
  auto fits12 = [](const std::vector<int32_t>& values) {
    return std::all_of(values.begin(), values.end(),
                       [](int32_t v) { return v >= kRaw12Min && v <= kRaw12Max; });
  };
  bool x12 = fits12(curve.RawX);
  bool y12 = fits12(curve.RawY);
  if (x12 && y12) {
    return 2;
  }
  // Only Y has a narrow form, so X in 12 bits with a wide Y still needs format 4. The default
  // curve (X 20000, Y 1600) gets format 3.
  return y12 ? 3 : 4;
}

std::vector<std::string> EncodeRows(const TCurve& curve, int format) {
  std::vector<std::string> rows;
  std::string row;
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < curve.Size(); ++i) {
    int32_t x = curve.RawX[i];
    int32_t y = curve.RawY[i];
    switch (format) {
      case 0:
        if (!row.empty()) {
          row += ' ';
        }
        row += HexDigits(x, 4) + ' ' + HexDigits(std::clamp(y, kRaw12Min, kRaw12Max), 3);
        break;
      case 2:
        // Masking keeps the low 12 or 16 bits, so negative counts travel in two's complement; any
        // format other than 0, 2 and 3 uses the 16+16 layout.
        row += EncodeSextets(static_cast<uint32_t>(x) & 0xFFF, 12) +
               EncodeSextets(static_cast<uint32_t>(y) & 0xFFF, 12);
        break;
      case 3:
        row += EncodeSextets(static_cast<uint32_t>(x) & 0xFFFF, 16) +
               EncodeSextets(static_cast<uint32_t>(y) & 0xFFF, 12);
        break;
      default:
        row += EncodeSextets(static_cast<uint32_t>(x) & 0xFFFF, 16) +
               EncodeSextets(static_cast<uint32_t>(y) & 0xFFFF, 16);
        break;
    }
    if (++pairs == kPairsPerRow) {
      rows.push_back(std::move(row));
      row.clear();
      pairs = 0;
    }
  }
  if (pairs > 0) {
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> EncodeDeltaRows(const std::vector<int32_t>& values,
                                         std::size_t maxLength) {
  std::vector<std::string> tokens;
  int64_t previous = 0;
  std::size_t i = 0;
  while (i < values.size()) {
    // Differences are taken in 64 bits, since two int32 values can differ by more than int32
    // holds. Example: 5, 7, 9, 11, 12 gives the delta 5 (from 0), then "M3*2" for the run 7, 9,
    // 11, then 1, each in SignedHex form.
    int64_t delta = static_cast<int64_t>(values[i]) - previous;
    std::size_t run = 1;
    while (i + run < values.size() &&
           static_cast<int64_t>(values[i + run]) - values[i + run - 1] == delta) {
      ++run;
    }
    if (run >= 3) {
      tokens.push_back("M" + SignedHex(static_cast<int64_t>(run)) + "*" + SignedHex(delta));
    } else {
      for (std::size_t k = 0; k < run; ++k) {
        tokens.push_back(SignedHex(delta));
      }
    }
    i += run;
    previous = values[i - 1];
  }
  std::vector<std::string> rows;
  std::string row;
  for (const auto& token : tokens) {
    if (!row.empty() && row.size() + 1 + token.size() > maxLength) {
      rows.push_back(std::move(row));
      row.clear();
    }
    if (!row.empty()) {
      row += ' ';
    }
    row += token;
  }
  if (!row.empty()) {
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace trivalon::sim

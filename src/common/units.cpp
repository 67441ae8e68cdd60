/*
 * Maps unit codes to their stored texts and turns raw instrument integers into physical values.
 * Codes 0..40 index a fixed table, and the two custom codes take texts supplied by the caller.
 * Scaling applies offset, gain and zero in that order.
 */
#include "common/units.h"

#include <array>
#include <cmath>

#include "common/ansi.h"

namespace {

// 0xB5 is the micro sign and 0xB2 the superscript two of Windows-1252.
constexpr std::array<std::string_view, kUnitCustom1> kUnitTexts = {
    "mN",
    "N",
    "kN",
    "MN",
    "mNm",
    "Nm",
    "kNm",
    "MNm",
    "\xB5m",
    "mm",
    "dm",
    "m",
    "inch",
    "mil",
    "m/s",
    "m/s\xB2",
    "mbar",
    "bar",
    "kbar",
    "Pa",
    "hPa",
    "kPa",
    "MPa",
    "GPa",
    "PSI",
    "kPSI",
    "MPSI",
    "mmHg",
    "mWs",
    "grd",
    "rad",
    "gon",
    "\xB5V",
    "mV",
    "V",
    "kV",
    "\xB5"
    "A",
    "mA",
    "A",
    "kA",
    "mV/V",
};

}  // namespace

std::string UnitText(int code, std::string_view custom1, std::string_view custom2) {
  // The table holds exactly kUnitCustom1 entries. The micro-ampere entry is split into two
  // adjacent literals because "\xB5A" would be read as a single hex escape.
  if (code >= 0 && code < kUnitCustom1) {
    return std::string(kUnitTexts[static_cast<std::size_t>(code)]);
  }
  if (code == kUnitCustom1) {
    // Both custom texts are cut to kCustomUnitLength characters.
    return CutText(custom1, kCustomUnitLength);
  }
  if (code == kUnitCustom2) {
    return CutText(custom2, kCustomUnitLength);
  }
  return {};
}

double ScaleRaw(int32_t raw, const TRawScale& scale) {
  // Example: raw 100 with Offset 0, Gain 0.5 and Zero 10 gives 100 * 0.5 - 10 = 40.
  const double value = (static_cast<double>(raw) + scale.Offset) * scale.Gain - scale.Zero;
  // An overflowing or NaN result, for instance from a NaN Gain, gives 0.0.
  return std::isfinite(value) ? value : 0.0;
}

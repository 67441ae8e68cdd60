#pragma once

// Physical unit codes as stored in parameter files, and the conversion of
// raw instrument integers into physical values. Units only name what the
// instrument measured; nothing converts between them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kUnitCodeCount = 43;
// Codes whose text the parameter set defines itself.
inline constexpr int kUnitCustom1 = 41;
inline constexpr int kUnitCustom2 = 42;
inline constexpr std::size_t kCustomUnitLength = 4;

// Windows-1252 text of a unit code; custom texts are cut to four characters
// and an unknown code gives the empty text.
std::string UnitText(int code, std::string_view custom1, std::string_view custom2);

// A raw value r stands for (r + Offset) * Gain - Zero.
struct TRawScale {
  double Offset = 0.0;
  double Gain = 1.0;
  double Zero = 0.0;
};

// 0.0 when the result is not a finite number.
double ScaleRaw(int32_t raw, const TRawScale& scale);

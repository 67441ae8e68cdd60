/*
 * Checks UnitText, which turns a unit code into its Windows-1252 unit text (or, for the two custom
 * codes, into the caller's own text), and ScaleRaw, which turns a raw 32-bit reading into a double
 * through a TRawScale. Codes outside the table give an empty string, and a scale result that is
 * not finite gives 0.
 */
#include "common/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "common/ansi.h"

namespace {

TEST(UnitTextTest, NamesAcrossTheTable) {
  const struct {
    int Code;
    std::string_view Utf8;
  } cases[] = {
      {0, "mN"},    {1, "N"},   {7, "MNm"},  {8, "µm"},    {12, "inch"}, {13, "mil"},  {15, "m/s²"},
      {16, "mbar"}, {19, "Pa"}, {24, "PSI"}, {27, "mmHg"}, {28, "mWs"},  {29, "grd"},  {31, "gon"},
      {32, "µV"},   {35, "kV"}, {36, "µA"},  {38, "A"},    {39, "kA"},   {40, "mV/V"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // AnsiToUtf8 converts the Windows-1252 result so that the expected texts can be written as
    // UTF-8 in the source.
    EXPECT_EQ(AnsiToUtf8(UnitText(c.Code, "", "")), c.Utf8);
  }
  // Micro and superscript two are single Windows-1252 bytes.
  EXPECT_EQ(UnitText(8, "", ""), "\xB5m");
  EXPECT_EQ(UnitText(15, "", ""), "m/s\xB2");
}

TEST(UnitTextTest, EveryFixedCodeHasItsOwnText) {
  std::set<std::string> seen;
  // Each code below kUnitCustom1 must give a non-empty text that no other code gives; passing "x"
  // and "y" as custom texts makes any fixed code that returned them show up.
  for (int code = 0; code < kUnitCustom1; ++code) {
    const std::string text = UnitText(code, "x", "y");
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_TRUE(seen.insert(text).second) << code << " repeats " << text;
  }
}

TEST(UnitTextTest, CustomCodesAreCutAndOthersAreEmpty) {
  EXPECT_EQ(UnitText(kUnitCustom1, "Grad", "Hub"), "Grad");
  EXPECT_EQ(UnitText(kUnitCustom2, "Grad", "Hub"), "Hub");
  // Custom texts are cut to their first four bytes, so "Umdrehung" becomes "Umdr", and an empty
  // custom text stays empty.
  EXPECT_EQ(UnitText(kUnitCustom1, "Umdrehung", ""), "Umdr");
  EXPECT_EQ(UnitText(kUnitCustom2, "", "Sekunde"), "Seku");
  EXPECT_EQ(UnitText(kUnitCustom1, "", "x"), "");
  for (const int code : {-1, 43, 255, std::numeric_limits<int>::min()}) {
    EXPECT_EQ(UnitText(code, "a", "b"), "") << code;
  }
}

// The first scale field is added to the raw value, the sum is multiplied by the second, and the
// third is subtracted: 3 with {1.0, 2.0, 0.5} gives (3 + 1) * 2 - 0.5 = 7.5, and 100 with {10.0,
// 0.5, 5.0} gives 110 * 0.5 - 5 = 50.
TEST(ScaleRawTest, OffsetThenGainThenZero) {
  const struct {
    int32_t Raw;
    TRawScale Scale;
    double Expected;
  } cases[] = {
      {100, {0.0, 1.0, 0.0}, 100.0},
      {3, {1.0, 2.0, 0.5}, 7.5},
      {100, {10.0, 0.5, 5.0}, 50.0},
      {-32768, {32768.0, 0.001, 0.0}, 0.0},
      {std::numeric_limits<int32_t>::min(), {0.0, -1.0, 0.0}, 2147483648.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Raw);
    EXPECT_DOUBLE_EQ(ScaleRaw(c.Raw, c.Scale), c.Expected);
  }
}

// Each scale pushes the largest raw value to infinity or NaN: 1e308 times about 2.1e9 overflows, a
// NaN or infinite gain or offset carries through, subtracting -inf gives +inf, and inf minus inf
// gives NaN.
TEST(ScaleRawTest, NonFiniteResultsGiveZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const TRawScale scales[] = {
      {0.0, 1e308, 0.0}, {0.0, kNaN, 0.0},  {kInf, 1.0, 0.0},
      {0.0, 1.0, -kInf}, {kInf, 1.0, kInf}, {0.0, kInf, 0.0},
  };
  for (const auto& scale : scales) {
    EXPECT_EQ(ScaleRaw(std::numeric_limits<int32_t>::max(), scale), 0.0);
  }
}

}  // namespace

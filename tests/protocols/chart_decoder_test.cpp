/*
 * Unit tests for the chart curve decoding layer: fixed-width scaling of floats to raw integers and
 * back, parsing of the curve header text, decoding one row of coordinate pairs per transfer
 * format, and the row-by-row decoder that turns raw rows into scaled curve points. Most tests are
 * driven by tables of cases, and each case prints its inputs on failure. The decoder tests keep
 * the required call order: construct with a target series and scales, feed rows through DecodeRow,
 * then call Finish, which drops X points that never got a Y. Findings gathered along the way are
 * checked after the rows, with the first defect kept under its 1-based row number.
 */
#include "protocols/chart_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/units.h"

namespace {

// Quiet NaN input shows that ToRaw maps a value it cannot place to the out-of-range code, Steps.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- TScaledFloat

struct TToRawCase {
  int Bits;
  double Min, Max, Value;
  uint32_t Raw;
};

// Raw values are round((Value - Min) / (Max - Min) * Steps), with ties going to the even
// neighbour. Values outside Min..Max, below as well as above, and NaN give Steps itself, while an
// invalid width or an empty or inverted range gives 0. Worked: for -10..10 at 12 bits, 0.0 maps to
// 10 / 20 * 4095 = 2047.5, which rounds to the even 2048; at 1 bit, 0.5 maps to 0.5 and rounds to
// 0.
TEST(ScaledFloat, ToRawRoundsTiesToEvenAndMarksOutOfRange) {
  const TToRawCase cases[] = {
      {12, 0.0, 4095.0, 2047.5, 2048},  // tie, even above
      {12, 0.0, 4095.0, 2046.5, 2046},  // tie, even below
      {12, 0.0, 4095.0, 2046.6, 2047},
      {12, 0.0, 4095.0, -1.0, 4095},  // below Min reads as Steps too
      {12, 0.0, 4095.0, 5000.0, 4095},
      {12, 0.0, 4095.0, 0.0, 0},
      {12, 0.0, 4095.0, 4095.0, 4095},
      {12, 0.0, 4095.0, kNaN, 4095},
      {12, -10.0, 10.0, 0.0, 2048},  // 2047.5 steps: tie to even
      {1, 0.0, 1.0, 0.5, 0},
      {32, 0.0, 1.0, 1.0, 4294967295u},
      {0, 0.0, 4095.0, 100.0, 0},  // invalid widths and ranges give 0
      {33, 0.0, 4095.0, 100.0, 0},
      {12, 5.0, 5.0, 5.0, 0},
      {12, 6.0, 5.0, 5.5, 0},
  };
  for (const TToRawCase& c : cases) {
    const TScaledFloat scale = TScaledFloat::Create(c.Bits, c.Min, c.Max);
    EXPECT_EQ(scale.ToRaw(c.Value), c.Raw)
        << c.Bits << " bits " << c.Min << ".." << c.Max << " value " << c.Value;
  }
}

// Steps is 2^Bits - 1 for widths 1 to 32 and -1 for any other width; the 32-bit case needs a
// 64-bit result to hold 4294967295. Valid also fails when Min equals Max, and for a
// default-constructed scale.
TEST(ScaledFloat, StepsAndValidity) {
  EXPECT_EQ(TScaledFloat(12, 0, 1).Steps(), 4095);
  EXPECT_EQ(TScaledFloat(1, 0, 1).Steps(), 1);
  EXPECT_EQ(TScaledFloat(32, 0, 1).Steps(), 4294967295LL);
  EXPECT_EQ(TScaledFloat(0, 0, 1).Steps(), -1);
  EXPECT_EQ(TScaledFloat(-3, 0, 1).Steps(), -1);
  EXPECT_EQ(TScaledFloat(33, 0, 1).Steps(), -1);
  EXPECT_TRUE(TScaledFloat(12, 0, 1).Valid());
  EXPECT_FALSE(TScaledFloat(33, 0, 1).Valid());
  EXPECT_FALSE(TScaledFloat(12, 1, 1).Valid());
  EXPECT_FALSE(TScaledFloat().Valid());
}

// ToValue runs the other way, Min + Raw / Steps * (Max - Min), clamping raw values above Steps to
// Steps. For -2..2, raw 4095 gives 2.0 and raw 0 gives -2.0.
TEST(ScaledFloat, ToValueMapsBackAndClampsAboveSteps) {
  const TScaledFloat scale(12, 0.0, 4095.0);
  EXPECT_DOUBLE_EQ(scale.ToValue(4095), 4095.0);
  EXPECT_DOUBLE_EQ(scale.ToValue(0), 0.0);
  EXPECT_DOUBLE_EQ(scale.ToValue(1234), 1234.0);
  EXPECT_DOUBLE_EQ(scale.ToValue(5000), 4095.0);
  const TScaledFloat shifted(12, -2.0, 2.0);
  EXPECT_DOUBLE_EQ(shifted.ToValue(4095), 2.0);
  EXPECT_DOUBLE_EQ(shifted.ToValue(0), -2.0);
  // A width of 0 has no steps, so any raw value reads back as Min.
  EXPECT_DOUBLE_EQ(TScaledFloat(0, 3.0, 4.0).ToValue(10), 3.0);

  // Every value survives a round trip to within half a step.
  const TScaledFloat curve(12, -37.5, 812.25);
  // Half a step for 12 bits over -37.5..812.25 is 849.75 / 4095 / 2, about 0.104; the extra 1e-9
  // allows for floating-point rounding.
  const double half = (curve.Max() - curve.Min()) / 4095.0 / 2.0;
  // Stepping by 0.731 from Min samples values at many positions between the raw steps.
  for (double v = curve.Min(); v <= curve.Max(); v += 0.731) {
    EXPECT_NEAR(curve.ToValue(curve.ToRaw(v)), v, half + 1e-9) << v;
  }
}

// --------------------------------------------------------------- curve header

TEST(ChartDecoderHeader, ScalesAndCountsFromTheirPositions) {
  // Each token has a fixed position: offsets, then gains, then zeros, each with X before Y, and
  // the seventh token is the held count. With exactly seven tokens no text tag follows.
  const TCurveHeader h = ParseCurveHeader("1.5 2.5 3.5 4.5 5.5 6.5 1234");
  EXPECT_TRUE(h.Complete);
  EXPECT_DOUBLE_EQ(h.XScale.Offset, 1.5);
  EXPECT_DOUBLE_EQ(h.YScale.Offset, 2.5);
  EXPECT_DOUBLE_EQ(h.XScale.Gain, 3.5);
  EXPECT_DOUBLE_EQ(h.YScale.Gain, 4.5);
  EXPECT_DOUBLE_EQ(h.XScale.Zero, 5.5);
  EXPECT_DOUBLE_EQ(h.YScale.Zero, 6.5);
  EXPECT_EQ(h.Held, 1234);
  EXPECT_TRUE(h.Text.empty());
}

struct THeaderCase {
  const char* Tail;  // after the six scale floats
  bool Complete;
  const char* Text;
  int32_t Requested;
  int Format;
  bool Unknown;
};

TEST(ChartDecoderHeader, OptionalTokensAndFormat) {
  const THeaderCase cases[] = {
      {" 500", true, "", 8000, 0, false},  // seven tokens: format 0, 8000 requested
      {" 500 B64 2 400 2", true, "B64", 400, 2, false},
      {" 500 B64 2 400 3", true, "B64", 400, 3, false},
      {" 500 B64 2 400 4", true, "B64", 400, 4, false},
      {" 500 DLT 1 500 0", true, "DLT", 500, 0, false},
      {" 500 B64 2 400 1", true, "B64", 400, 0, true},  // 1 is only our curve files'
      {" 500 B64 2 400 7", true, "B64", 400, 0, true},
      {" 500 B64 2 400 x", true, "B64", 400, 0, true},
      {" 500 B64 2 400 2.5", true, "B64", 400, 0, true},
      {" 500 B64", true, "B64", 8000, 0, false},
      {" 500 B64 2", true, "B64", 8000, 0, false},
      {"", false, "", 8000, 0, false},
      {" many", false, "", 8000, 0, false},
  };
  for (const THeaderCase& c : cases) {
    // The six scale tokens stay fixed, so each case varies only the tail.
    const std::string param = std::string("0 0 1 1 0 0") + c.Tail;
    const TCurveHeader h = ParseCurveHeader(param);
    EXPECT_EQ(h.Complete, c.Complete) << param;
    EXPECT_EQ(h.Text, c.Text) << param;
    EXPECT_EQ(h.Requested, c.Requested) << param;
    EXPECT_EQ(h.Format, c.Format) << param;
    EXPECT_EQ(h.UnknownFormat, c.Unknown) << param;
  }
  // One non-numeric scale token, here the X gain, is enough to leave the header incomplete.
  EXPECT_FALSE(ParseCurveHeader("0 0 x 1 0 0 5").Complete);
  EXPECT_FALSE(ParseCurveHeader("").Complete);
}

// ---------------------------------------------------------------- DecodePairs

struct TPairsCase {
  int Format;
  std::string Text;
  std::vector<TRawPair> Pairs;
  TRowDefect Defect;
};

// Builds test rows by joining a piece the given number of times; a count of 0 or less gives an
// empty string.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) {
    out += piece;
  }
  return out;
}

// Format 0 rows are hexadecimal tokens read in X, Y order. X wraps modulo 65536 into a signed
// 16-bit value, and Y gets bits 12 to 15 set when bit 11 is set, so 0800 reads -2048 while 1000
// keeps 4096. A non-hex token marks BadToken without stopping the row, a trailing X with no Y
// marks OddCount, and only the first 20 pairs are kept. Formats 1 to 4 read packed text groups:
// format 1 gives unsigned 12-bit values where format 2 reads the same text as signed, and a cut
// final group marks ShortGroup.
TEST(ChartDecoder, DecodePairsPerFormat) {
  using D = TRowDefect;
  const std::vector<TRawPair> twenty(20, TRawPair{1, 2});
  const std::vector<TPairsCase> cases = {
      {0, "FFFF 0800", {{-1, -2048}}, D::None},
      {0, "7FFF 07FF 8000 0FFF", {{32767, 2047}, {-32768, -1}}, D::None},
      {0, "12345 1800", {{0x2345, -2048}}, D::None},  // modulo 65536; bit 11 sets 12..15
      {0, "1 1000", {{1, 4096}}, D::None},            // bit 11 clear: no extension
      {0, "  1   2  3", {{1, 2}}, D::OddCount},       // trailing X without Y dropped
      {0, "-1 -2", {{-1, -2}}, D::None},
      {0, "10 G1", {{16, 0}}, D::BadToken},
      {0, "1 2 $3 4", {{1, 2}, {3, 4}}, D::BadToken},
      {0, Repeat("1 2 ", 25), twenty, D::None},  // at most 20 pairs; rest ignored
      {0, Repeat("1 2 ", 20) + "5", twenty, D::None},
      {0, "", {}, D::None},
      {9, "FFFF 0800", {{-1, -2048}}, D::None},  // unknown format reads as 0
      {1, "////", {{4095, 4095}}, D::None},
      {2, "////", {{-1, -1}}, D::None},
      {1, "BAAAAgAg", {{1, 0}, {2048, 2048}}, D::None},
      {2, "BAAAAgAg", {{1, 0}, {-2048, -2048}}, D::None},
      {3, "/////", {{-1, -1}}, D::None},
      {3, "//AAg", {{4095, -2048}}, D::None},  // 16-bit X keeps 4095 positive
      {4, "A//A//", {{-64, -64}}, D::None},
      {4, "///AAI", {{-1, -32768}}, D::None},
      {2, "BAAAB", {{1, 0}, {1, 0}}, D::ShortGroup},  // a cut group decodes what is there
      {2, "BA", {{1, 0}}, D::ShortGroup},
      {4, "BAAB", {{1, 1}}, D::ShortGroup},
      {2, "BA A", {{1, 0}}, D::BadToken},
      {2, Repeat("BACA", 25), std::vector<TRawPair>(20, TRawPair{1, 2}), D::None},
  };
  for (const TPairsCase& c : cases) {
    TRowPairs pairs;
    // Starts from a defect DecodePairs would not report for these inputs, so each case shows that
    // the call writes the defect, None included.
    TRowDefect defect = TRowDefect::BadRepeat;  // must be overwritten
    // The returned count must match the number of pairs written; it is checked first, so a wrong
    // length stops the case before the content is compared.
    const int count = DecodePairs(c.Text, c.Format, pairs, &defect);
    ASSERT_EQ(count, static_cast<int>(c.Pairs.size())) << c.Format << " '" << c.Text << "'";
    EXPECT_EQ(std::vector<TRawPair>(pairs.begin(), pairs.end()), c.Pairs)
        << c.Format << " '" << c.Text << "'";
    EXPECT_EQ(defect, c.Defect) << c.Format << " '" << c.Text << "'";
  }
}

// ------------------------------------------------------------- TChartDecoder

const TRawScale kIdentity{0.0, 1.0, 0.0};

// Takes the X coordinates of points in order, so whole curves can be compared with one vector
// equality; Ys below does the same for Y.
std::vector<double> Xs(const std::vector<TCurvePoint>& points) {
  std::vector<double> out;
  for (const TCurvePoint& p : points) {
    out.push_back(p.X);
  }
  return out;
}

std::vector<double> Ys(const std::vector<TCurvePoint>& points) {
  std::vector<double> out;
  for (const TCurvePoint& p : points) {
    out.push_back(p.Y);
  }
  return out;
}

TEST(ChartDecoder, PairRowsUseEachAxisOwnScale) {
  std::vector<TCurvePoint> series;
  // (raw + Offset) * Gain - Zero; the scales come Y first, as the curve
  // files' callers pass them.
  const TRawScale x{1.0, 0.5, 0.25};
  const TRawScale y{-2.0, 3.0, 1.0};
  // Worked: X raw 3 gives (3 + 1) * 0.5 - 0.25 = 1.75, and raw FFFF, which is -1, gives -0.25. Y
  // raw 4 gives (4 - 2) * 3 - 1 = 5, and raw 0FFF, sign-extended to -1, gives -10.
  TChartDecoder decoder(series, 0, y, x);
  // An empty row decodes nothing, returns false and is not counted as a row.
  EXPECT_FALSE(decoder.DecodeRow(""));
  EXPECT_EQ(decoder.RowCount(), 0);
  ASSERT_TRUE(decoder.DecodeRow("0003 0004 FFFF 0FFF"));
  decoder.Finish();
  ASSERT_EQ(decoder.PointCount(), 2);
  EXPECT_DOUBLE_EQ(decoder.PointX(0), 1.75);
  EXPECT_DOUBLE_EQ(decoder.PointY(0), 5.0);
  EXPECT_DOUBLE_EQ(decoder.PointX(1), -0.25);
  EXPECT_DOUBLE_EQ(decoder.PointY(1), -10.0);
  EXPECT_EQ(decoder.XCount(), 1);

  // The header form of the constructor puts them in the same places.
  std::vector<TCurvePoint> again;
  // The header lists the offsets X then Y, then the gains, then the zeros, so 1 -2 0.5 3 0.25 1
  // gives the same two scales as above, and format 2 selects packed groups. The packed row must
  // decode to the same two points as the hex row.
  TChartDecoder fromHeader(again, ParseCurveHeader("1 -2 0.5 3 0.25 1 2 B64 1 2 2"));
  ASSERT_TRUE(fromHeader.DecodeRow("DAEA////"));
  EXPECT_EQ(again, series);
}

// Delta rows carry hexadecimal steps added to a running sum per axis, and Mn*d adds d n times,
// giving n points. Worked for X: 10 is 16, M3*2 gives 18, 20 and 22, and the next row's -1 carries
// on from 22 to 21. Y runs 5, 4, 3; then a (10) brings it to 13 and 1 to 14. Both axes end with
// five values, so every X is paired.
TEST(ChartDecoder, DeltaRowsRepeatAndRunOnAcrossRows) {
  std::vector<TCurvePoint> series;
  TChartDecoder decoder(series, 0, kIdentity, kIdentity);
  ASSERT_TRUE(decoder.DecodeRow("[X]10 M3*2"));
  ASSERT_TRUE(decoder.DecodeRow("[X]-1"));  // the sum runs on into the next row
  ASSERT_TRUE(decoder.DecodeRow("[Y]5 M2*-1"));
  ASSERT_TRUE(decoder.DecodeRow("[Y]a 1"));
  decoder.Finish();
  EXPECT_EQ(Xs(series), (std::vector<double>{16, 18, 20, 22, 21}));
  EXPECT_EQ(Ys(series), (std::vector<double>{5, 4, 3, 13, 14}));
  EXPECT_EQ(decoder.XCount(), 4);
  EXPECT_EQ(decoder.YCount(), 4);
  EXPECT_EQ(decoder.Findings().MissingY, 0);
  EXPECT_EQ(decoder.Findings().ExtraY, 0);
  EXPECT_EQ(decoder.Findings().Defect, TRowDefect::None);
}

// X gets three points. M5*2 offers five Y values, of which only the first three land on points (2,
// 4, 6); the two left over plus the single value of the next row make ExtraY 3.
TEST(ChartDecoder, YValuesBeyondTheLastPointAreCountedNotApplied) {
  std::vector<TCurvePoint> series;
  TChartDecoder decoder(series, 0, kIdentity, kIdentity);
  decoder.DecodeRow("[X]M3*1");
  decoder.DecodeRow("[Y]M5*2");
  decoder.DecodeRow("[Y]7FFFFFFF");
  decoder.Finish();
  EXPECT_EQ(Xs(series), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Ys(series), (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(decoder.Findings().ExtraY, 3);
}

// Finish drops every point with no Y and counts it in MissingY. In the first case four X values
// meet two Y values, so two points survive and two are counted. The last case, a pair row followed
// by an X row, ends with no points and MissingY 2.
TEST(ChartDecoder, XPointsWithoutYAreDroppedAtTheEnd) {
  // Their Y would otherwise be the point's index: a curve never measured.
  struct TCase {
    std::vector<std::string> Rows;
    std::vector<double> X;
    int MissingY;
  };
  const TCase cases[] = {
      {{"[X]M4*1", "[Y]1 1"}, {1, 2}, 2},
      {{"[X]M4*1"}, {}, 4},  // "ky" never came
      {{"[X]M4*1", "[Y]M4*1"}, {1, 2, 3, 4}, 0},
      {{"0001 0002", "[X]5"}, {}, 2},  // Y rows index from the first point
  };
  for (const TCase& c : cases) {
    std::vector<TCurvePoint> series;
    TChartDecoder decoder(series, 0, kIdentity, kIdentity);
    for (const std::string& row : c.Rows) {
      decoder.DecodeRow(row);
    }
    decoder.Finish();
    // Finish must be repeatable: a second call drops nothing more and leaves MissingY unchanged.
    decoder.Finish();  // a second call changes nothing
    EXPECT_EQ(Xs(series), c.X) << c.Rows.size() << " rows, first " << c.Rows[0];
    EXPECT_EQ(decoder.Findings().MissingY, c.MissingY) << c.Rows[0];
    EXPECT_EQ(decoder.PointCount(), static_cast<int>(c.X.size()));
  }
}

// Points already in the target series stay in front and new points are appended after them. Here
// Finish drops only the two new X points left without a Y, not the earlier point.
TEST(ChartDecoder, KeepsPointsTheSeriesHeldBefore) {
  std::vector<TCurvePoint> series{{100.0, 200.0}};
  TChartDecoder decoder(series, 0, kIdentity, kIdentity);
  decoder.DecodeRow("[X]1 1 1");
  decoder.DecodeRow("[Y]7");
  decoder.Finish();
  EXPECT_EQ(series, (std::vector<TCurvePoint>{{100.0, 200.0}, {1.0, 7.0}}));
}

// Only the first defect and its row number are recorded, and decoding goes on after a defect, so
// each case also lists the X values that still come out. A malformed repeat is skipped as a whole
// and the token after it still applies. That covers a missing count, a missing star, a zero,
// negative or non-hex count, and a bad step.
TEST(ChartDecoder, FirstDefectIsKeptWithItsRow) {
  struct TCase {
    std::vector<std::string> Rows;
    TRowDefect Defect;
    int Row;
    std::vector<double> X;  // what still decodes
  };
  using D = TRowDefect;
  const TCase cases[] = {
      {{"1 1", "2 2 3", "4 Z"}, D::OddCount, 2, {1, 2, 4}},
      {{"[X]1 Q 1"}, D::BadToken, 1, {1, 1, 2}},  // "Q" reads as 0, as the delta it claims
      {{"[X]1", "[X]M*1 1"}, D::BadRepeat, 2, {1, 2}},
      {{"[X]M3 1"}, D::BadRepeat, 1, {1}},
      {{"[X]M0*1 1"}, D::BadRepeat, 1, {1}},
      {{"[X]M-2*1 1"}, D::BadRepeat, 1, {1}},
      {{"[X]MZ*1 1"}, D::BadRepeat, 1, {1}},
      {{"[X]M3* 1"}, D::BadRepeat, 1, {1}},
      {{"[X]M2*Q 1"}, D::BadRepeat, 1, {1}},
  };
  for (const TCase& c : cases) {
    std::vector<TCurvePoint> series;
    TChartDecoder decoder(series, 0, kIdentity, kIdentity);
    for (const std::string& row : c.Rows) {
      decoder.DecodeRow(row);
    }
    // X rows without Y rows would all be dropped; look before finishing.
    EXPECT_EQ(Xs(series), c.X) << c.Rows.back();
    EXPECT_EQ(decoder.Findings().Defect, c.Defect) << c.Rows.back();
    EXPECT_EQ(decoder.Findings().DefectRow, c.Row) << c.Rows.back();
  }
}

// Bracketed rows other than [X] and [Y] are counted in UnknownRows and add no points; the match is
// case-sensitive, as [x] shows. [X] with nothing after it is a known kind that simply has no
// values.
TEST(ChartDecoder, OtherBracketRowsAreIgnoredAndCounted) {
  std::vector<TCurvePoint> series;
  // Format 2 matters only for the last row, which lacks the closing bracket and so is read as
  // packed pairs.
  TChartDecoder decoder(series, 2, kIdentity, kIdentity);
  EXPECT_TRUE(decoder.DecodeRow("[Z]1 2 3"));
  EXPECT_TRUE(decoder.DecodeRow("[x]1 2 3"));
  EXPECT_TRUE(decoder.DecodeRow("[X]"));  // an empty "kx" block: no points
  EXPECT_EQ(decoder.PointCount(), 0);
  EXPECT_EQ(decoder.Findings().UnknownRows, 2);
  // Two characters are too short for a kind: a pair row of format 2.
  EXPECT_TRUE(decoder.DecodeRow("[X"));
  EXPECT_EQ(decoder.PointCount(), 1);
}

// Both ways of reaching kMaxCurvePoints stop there and record TooManyPoints: a repeat count of
// 7FFFFFFF in one delta row, and many full pair rows.
TEST(ChartDecoder, HugeCurvesStopAtTheLimit) {
  {
    std::vector<TCurvePoint> series;
    TChartDecoder decoder(series, 0, kIdentity, kIdentity);
    // Row 1 already reaches the limit, so the defect row is 1. Both sums start at 0 and step by 1,
    // so the last point is (limit, limit) and no Y is missing.
    decoder.DecodeRow("[X]M7FFFFFFF*1 5");
    decoder.DecodeRow("[X]M7FFFFFFF*1");
    decoder.DecodeRow("[Y]M7FFFFFFF*1");
    decoder.Finish();
    ASSERT_EQ(decoder.PointCount(), kMaxCurvePoints);
    EXPECT_DOUBLE_EQ(decoder.PointX(kMaxCurvePoints - 1), kMaxCurvePoints);
    EXPECT_DOUBLE_EQ(decoder.PointY(kMaxCurvePoints - 1), kMaxCurvePoints);
    EXPECT_EQ(decoder.Findings().Defect, TRowDefect::TooManyPoints);
    EXPECT_EQ(decoder.Findings().DefectRow, 1);
    EXPECT_EQ(decoder.Findings().MissingY, 0);
  }
  {
    std::vector<TCurvePoint> series;
    TChartDecoder decoder(series, 0, kIdentity, kIdentity);
    const std::string row = Repeat("1 2 ", 20);
    // One row more than the limit divided by 20, so the final row is the one that runs over, and
    // DefectRow names it.
    const int rows = kMaxCurvePoints / 20 + 1;
    for (int k = 0; k < rows; ++k) {
      decoder.DecodeRow(row);
    }
    EXPECT_EQ(decoder.PointCount(), kMaxCurvePoints);
    EXPECT_EQ(decoder.Findings().Defect, TRowDefect::TooManyPoints);
    EXPECT_EQ(decoder.Findings().DefectRow, rows);
  }
}

}  // namespace

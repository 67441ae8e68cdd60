#pragma once

// Curve rows of a measurement protocol ("CHART"/"Row"n) and of the program's
// own curve files turned into points, the "Param" header that tells how, and
// the quantisation of the curve files.
//
// Decoding never fails: a bad row gives what it can. What was wrong is kept
// as findings, so that a loader can tell the operator instead of showing a
// wrong curve without a word.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/units.h"

struct TCurvePoint {
  double X = 0.0;
  double Y = 0.0;
  friend bool operator==(const TCurvePoint&, const TCurvePoint&) = default;
};

// Maps Min..Max linearly onto the integers 0..Steps (Steps = 2^Bits - 1).
class TScaledFloat {
 public:
  TScaledFloat() = default;
  // Bits outside 1..32 give Steps -1, which is never valid.
  TScaledFloat(int bits, double min, double max);
  static TScaledFloat Create(int bits, double min, double max) { return {bits, min, max}; }

  bool Valid() const;
  // 0 when not valid; Steps for a value outside Min..Max (or NaN); else the
  // nearest step, ties to even.
  uint32_t ToRaw(double value) const;
  // Min when not valid; Max for a raw value above Steps.
  double ToValue(int64_t raw) const;

  int Bits() const { return bits_; }
  int64_t Steps() const { return steps_; }
  double Min() const { return min_; }
  double Max() const { return max_; }

 private:
  int bits_ = 0;
  int64_t steps_ = -1;
  double min_ = 0.0;
  double max_ = 0.0;
};

// Requested values when the header does not say.
inline constexpr int32_t kDefaultRequestedValues = 8000;

// The "Param" text: six floats (X offset, Y offset, X gain, Y gain, X zero,
// Y zero), the values held, then optionally a text token, a skipped token,
// the values requested and the row format.
struct TCurveHeader {
  TRawScale XScale;
  TRawScale YScale;
  int32_t Held = 0;
  std::string Text;  // "B64", "DLT", ...; empty when absent
  int32_t Requested = kDefaultRequestedValues;
  int Format = 0;  // 0, 2, 3 or 4
  // A format token other than 0, 2, 3 or 4 (decoded as format 0 anyway).
  bool UnknownFormat = false;
  // The seven leading tokens are there and are numbers.
  bool Complete = false;
};
TCurveHeader ParseCurveHeader(std::string_view param);

// What was wrong with a row. The first one of a curve is kept.
enum class TRowDefect : int {
  None = 0,
  BadToken = 1,       // not a hexadecimal number, or not a base64 digit
  OddCount = 2,       // format 0: an X token without its Y
  ShortGroup = 3,     // formats 1..4: the row ends inside a group
  BadRepeat = 4,      // a delta token "M"n"*"v that does not read
  TooManyPoints = 5,  // more than kMaxCurvePoints; the rest was dropped
};

// No curve of an instrument comes near this; the bound keeps a damaged or
// forged row ("M7FFFFFFF*1") from eating the memory.
inline constexpr int kMaxCurvePoints = 65536;
inline constexpr int kMaxRowPairs = 20;

struct TRawPair {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TRawPair&, const TRawPair&) = default;
};

struct TRowPairs {
  std::array<TRawPair, kMaxRowPairs> Items{};
  int Count = 0;
  const TRawPair* begin() const { return Items.data(); }
  const TRawPair* end() const { return Items.data() + Count; }
};

// Up to 20 raw pairs of one row in format 0..4 (any other format reads as
// 0); gives their count. Defect, when given, gets the row's first defect
// among the pairs taken (None when there was none).
int DecodePairs(std::string_view text, int format, TRowPairs& pairs, TRowDefect* defect = nullptr);

// What a decoder met besides points.
struct TDecodeFindings {
  TRowDefect Defect = TRowDefect::None;
  int DefectRow = 0;  // 1-based number of the DecodeRow call with the first defect
  // "[X]" points that never got a Y; Finish dropped them.
  int MissingY = 0;
  // "[Y]" values beyond the last point (the X rows ended early).
  int ExtraY = 0;
  // Rows of a kind other than pairs, "[X]" or "[Y]"; they were ignored.
  int UnknownRows = 0;
};

// Fills a series that the caller owns (and keeps alive while decoding).
class TChartDecoder {
 public:
  // Mind the order: the Y scale comes first.
  TChartDecoder(std::vector<TCurvePoint>& series, int format, const TRawScale& yScale,
                const TRawScale& xScale);
  TChartDecoder(std::vector<TCurvePoint>& series, const TCurveHeader& header);

  // False, changing nothing, for an empty text: callers read "Row"1,
  // "Row"2, ... until the first missing row.
  bool DecodeRow(std::string_view text);
  // Ends the curve: points of "[X]" rows that have no Y are dropped
  // (counted in MissingY). Call once after the last row.
  void Finish();

  int PointCount() const { return static_cast<int>(series_.size()); }
  double PointX(int index) const { return series_[static_cast<std::size_t>(index)].X; }
  double PointY(int index) const { return series_[static_cast<std::size_t>(index)].Y; }

  int Format() const { return format_; }
  int XCount() const { return xCount_; }
  int YCount() const { return yCount_; }
  int RowCount() const { return rows_; }
  const TDecodeFindings& Findings() const { return findings_; }

 private:
  void DecodeXDeltas(std::string_view text);
  void DecodeYDeltas(std::string_view text);
  bool ReadDelta(std::string_view token, int32_t& count, int32_t& delta);
  void Note(TRowDefect defect);
  int Room() const;
  bool Append(double x, double y);

  std::vector<TCurvePoint>& series_;
  std::size_t base_ = 0;  // points the series held before
  TRawScale xScale_;
  TRawScale yScale_;
  int format_ = 0;
  int xCount_ = -1;
  int yCount_ = -1;
  uint32_t total_ = 0;  // wraps as the instruments' 32-bit sum does
  int rows_ = 0;
  bool xDeltas_ = false;
  TDecodeFindings findings_;
};

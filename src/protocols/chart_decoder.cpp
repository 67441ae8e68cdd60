/*
 * Turns curve rows into points, either as blank-separated hexadecimal pairs (format 0) or as
 * fixed-width groups of sextet digits (formats 1..4), plus "[X]"/"[Y]" delta rows that build the X
 * values first and later overwrite their provisional Y. ParseCurveHeader reads the "Param" text
 * that supplies the format and the two scales. TChartDecoder takes one row per DecodeRow call and
 * appends scaled points after those the caller's series already held. It keeps only the first
 * defect, with its row number. Finish has to follow the last row, so that "[X]" points that never
 * got a Y are dropped. TScaledFloat quantises values onto 2^bits - 1 steps for the curve files.
 */
#include "protocols/chart_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/reply_buffer.h"
#include "common/text_utils.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Takes the next blank-separated token off the front of Text; empty when
// none is left. A view into the row, so decoding allocates nothing per token.
std::string_view NextField(std::string_view& text) {
  // Leading blanks are skipped and everything from the token's end stays in text, so the next call
  // starts at the following blank; "  1A 2B" gives "1A" and leaves " 2B".
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) {
    ++start;
  }
  std::size_t end = start;
  while (end < text.size() && !IsBlank(text[end])) {
    ++end;
  }
  const std::string_view field = text.substr(start, end - start);
  text.remove_prefix(end);
  return field;
}

// Digit values by byte, -1 for anything else: rows hold thousands of
// tokens, and a call per character shows in the load time.
constexpr std::array<int8_t, 256> MakeDigitTable(bool sextets) {
  // Every byte is first marked -1, so any character not entered below reads as no digit.
  std::array<int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = -1;
  }
  if (sextets) {
    constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t k = 0; k < kDigits.size(); ++k) {
      table[static_cast<unsigned char>(kDigits[k])] = static_cast<int8_t>(k);
    }
  } else {
    // Upper and lower case letters get the same value, so "ff" and "FF" both read 15.
    for (int k = 0; k < 16; ++k) {
      table[static_cast<std::size_t>("0123456789ABCDEF"[k])] = static_cast<int8_t>(k);
      table[static_cast<std::size_t>("0123456789abcdef"[k])] = static_cast<int8_t>(k);
    }
  }
  return table;
}

constexpr std::array<int8_t, 256> kHexDigits = MakeDigitTable(false);
constexpr std::array<int8_t, 256> kSextetDigits = MakeDigitTable(true);

// An optional '-' and one or more hexadecimal digits; the value wraps to 32
// bits as HexTextToInt does. False (Value then HexTextToInt's lenient
// reading) for anything else.
bool ReadHex(std::string_view token, int32_t& value) {
  // A lone "-" leaves no digits and fails.
  const bool negative = !token.empty() && token.front() == '-';
  const std::string_view digits = negative ? token.substr(1) : token;
  uint32_t magnitude = 0;
  bool ok = !digits.empty();
  for (const char c : digits) {
    const int digit = kHexDigits[static_cast<unsigned char>(c)];
    if (digit < 0) {
      ok = false;
      break;
    }
    // The unsigned sum wraps silently past 32 bits: "100000001" (nine digits) gives 1.
    magnitude = magnitude * 16u + static_cast<uint32_t>(digit);
  }
  if (!ok) {
    value = HexTextToInt(token);
    return false;
  }
  // Negating the unsigned magnitude turns "-80000000" into the most negative int32 without signed
  // overflow.
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

bool AllSextetDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return kSextetDigits[static_cast<unsigned char>(c)] >= 0; });
}

// A decimal number as the instruments write floats and integers.
bool IsNumberText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    ++i;
  }
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
    digits = true;
  }
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      digits = true;
    }
  }
  // An exponent counts only after a mantissa digit and only when a digit follows the 'e';
  // otherwise i stays on the 'e' and the final test fails, so "1e+" is rejected while "1,5" and
  // ".5" pass.
  if (digits && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
      ++j;
    }
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      i = j;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
      }
    }
  }
  return digits && i == text.size();
}

// Format 0: X is a 16-bit, Y a 12-bit two's complement number.
int32_t Format0X(int32_t value) {
  // The low 16 bits are read as signed: 0xFFFF gives -1, 0x8000 gives -32768.
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

int32_t Format0Y(int32_t value) {
  auto y = static_cast<uint16_t>(value & 0xFFFF);
  // Bit 11 is the sign of the 12-bit Y; filling bits 12..15 lets the int16 cast carry it, so
  // 0x0800 gives -2048 and 0x07FF stays 2047.
  if ((y & 0x0800u) != 0) {
    y = static_cast<uint16_t>(y | 0xF000u);
  }
  return static_cast<int16_t>(y);
}

struct TGroupLayout {
  std::size_t XDigits;
  std::size_t YDigits;
  int XSignBit;  // -1: unsigned
  int YSignBit;
};

// Group widths in digits and the sign bit of each value, indexed by format - 1.
constexpr TGroupLayout kGroupLayouts[] = {
    {2, 2, -1, -1},  // format 1
    {2, 2, 11, 11},  // 2
    {3, 2, 15, 11},  // 3
    {3, 3, 15, 15},  // 4
};

int DecodeHexPairs(std::string_view text, TRowPairs& pairs, TRowDefect& defect) {
  // At kMaxRowPairs the loop stops and the rest of the row is ignored without a defect.
  while (pairs.Count < kMaxRowPairs) {
    const std::string_view x = NextField(text);
    if (x.empty()) {
      break;
    }
    const std::string_view y = NextField(text);
    if (y.empty()) {
      // The lone X is dropped; an earlier defect is kept, as the first one wins.
      defect = defect == TRowDefect::None ? TRowDefect::OddCount : defect;
      break;
    }
    int32_t xValue = 0;
    int32_t yValue = 0;
    // The bitwise & makes both tokens get read even when the first fails; the pair is then stored
    // with HexTextToInt's readings.
    const bool ok = ReadHex(x, xValue) & ReadHex(y, yValue);
    if (!ok && defect == TRowDefect::None) {
      defect = TRowDefect::BadToken;
    }
    pairs.Items[static_cast<std::size_t>(pairs.Count++)] = {Format0X(xValue), Format0Y(yValue)};
  }
  return pairs.Count;
}

int DecodeGroupPairs(std::string_view text, const TGroupLayout& layout, TRowPairs& pairs,
                     TRowDefect& defect) {
  auto take = [&text](std::size_t digits) {
    // At the end of the text a group comes out short; a short X leaves Y empty.
    const std::string_view part = text.substr(0, std::min(digits, text.size()));
    text.remove_prefix(part.size());
    return part;
  };
  auto value = [](std::string_view digits, int signBit) {
    const uint32_t raw = DecodeSextets(digits);
    return signBit < 0 ? static_cast<int32_t>(raw) : SignExtend(raw, signBit);
  };
  while (!text.empty() && pairs.Count < kMaxRowPairs) {
    const std::string_view x = take(layout.XDigits);
    const std::string_view y = take(layout.YDigits);
    if (defect == TRowDefect::None) {
      if (!AllSextetDigits(x) || !AllSextetDigits(y)) {
        defect = TRowDefect::BadToken;
      } else if (y.size() < layout.YDigits) {
        defect = TRowDefect::ShortGroup;
      }
    }
    pairs.Items[static_cast<std::size_t>(pairs.Count++)] = {value(x, layout.XSignBit),
                                                            value(y, layout.YSignBit)};
  }
  return pairs.Count;
}

// Round to nearest, ties to even, whatever the floating-point environment.
double RoundHalfEven(double value) {
  // Ties go by the parity of the floor: 2.5 gives 2, 3.5 gives 4, and -0.5 (floor -1, odd) gives
  // 0.
  const double low = std::floor(value);
  const double fraction = value - low;
  if (fraction > 0.5) {
    return low + 1.0;
  }
  if (fraction < 0.5) {
    return low;
  }
  return std::fmod(low, 2.0) == 0.0 ? low : low + 1.0;
}

}  // namespace

TScaledFloat::TScaledFloat(int bits, double min, double max) : bits_(bits), min_(min), max_(max) {
  // Bits 12 give 4095 steps; bits 32 give 4294967295, which still fits a uint32 raw value.
  steps_ = (bits >= 1 && bits <= 32) ? (int64_t{1} << bits) - 1 : -1;
}

bool TScaledFloat::Valid() const {
  // Steps -1 (bits out of range) would give negative raw values.
  return steps_ > 0 && max_ > min_;
}

uint32_t TScaledFloat::ToRaw(double value) const {
  if (!Valid()) {
    return 0;
  }
  // The negated test also catches NaN, which goes to Steps like any value outside Min..Max.
  if (!(value >= min_ && value <= max_)) {
    return static_cast<uint32_t>(steps_);
  }
  const double steps = static_cast<double>(steps_);
  // With bits 2, min 0 and max 100 there are 3 steps of 33.33; the value 50 is 1.5 steps and
  // rounds to 2.
  const double raw = RoundHalfEven((value - min_) / ((max_ - min_) / steps));
  // A range too wide for a double gives NaN or infinity here.
  if (!(raw >= 0.0)) {
    return 0;
  }
  // Capping at Steps keeps the result within 0..Steps.
  return static_cast<uint32_t>(std::min(raw, steps));
}

double TScaledFloat::ToValue(int64_t raw) const {
  if (!Valid()) {
    return min_;
  }
  if (raw > steps_) {
    return max_;
  }
  // With the same 3 steps over 0..100, raw 2 gives 66.67.
  return static_cast<double>(raw) / static_cast<double>(steps_) * (max_ - min_) + min_;
}

TCurveHeader ParseCurveHeader(std::string_view param) {
  TCurveHeader header;
  TReplyBuffer buffer;
  buffer.SetReply(param);
  bool numbers = true;
  // Once a token is not a number, numbers stays false; a missing token reads as empty, which also
  // fails IsNumberText.
  auto number = [&buffer, &numbers]() {
    const std::string token = buffer.NextToken();
    numbers = numbers && IsNumberText(token);
    return TextToFloat(token);
  };
  header.XScale.Offset = number();
  header.YScale.Offset = number();
  header.XScale.Gain = number();
  header.YScale.Gain = number();
  header.XScale.Zero = number();
  header.YScale.Zero = number();
  const std::string held = buffer.NextToken();
  header.Held = TextToInt(held);
  // Complete needs all seven leading tokens, Held included, to read as numbers.
  header.Complete = numbers && IsNumberText(held);
  header.Text = buffer.NextToken();
  // Without a text token nothing more is read, so Requested stays 8000 and Format stays 0.
  if (header.Text.empty()) {
    return header;
  }
  // The token after the text is read only to be skipped.
  buffer.NextToken();
  const std::string requested = buffer.NextToken();
  if (!requested.empty()) {
    header.Requested = TextToInt(requested);
  }
  const std::string format = buffer.NextToken();
  if (!format.empty()) {
    const int32_t value = TextToInt(format);
    // "3.0" or "3e0" is a number but not an integer, so it marks UnknownFormat instead of giving
    // format 3. Format 1 never comes from a header: "1" also marks UnknownFormat, and only "0"
    // clears it.
    const bool integer = IsNumberText(format) && format.find_first_of(".,eE") == std::string::npos;
    if (integer && value >= 2 && value <= 4) {
      header.Format = value;
    } else {
      header.UnknownFormat = !(integer && value == 0);
    }
  }
  return header;
}

int DecodePairs(std::string_view text, int format, TRowPairs& pairs, TRowDefect* defect) {
  // The decoders append from Count, so it is reset here and a TRowPairs can be reused for each
  // row.
  pairs.Count = 0;
  TRowDefect found = TRowDefect::None;
  // Any other format value, negative ones included, decodes as format 0.
  if (format >= 1 && format <= 4) {
    DecodeGroupPairs(text, kGroupLayouts[format - 1], pairs, found);
  } else {
    DecodeHexPairs(text, pairs, found);
  }
  if (defect != nullptr) {
    *defect = found;
  }
  return pairs.Count;
}

TChartDecoder::TChartDecoder(std::vector<TCurvePoint>& series, int format, const TRawScale& yScale,
                             const TRawScale& xScale)
    : series_(series), base_(series.size()), xScale_(xScale), yScale_(yScale), format_(format) {}

TChartDecoder::TChartDecoder(std::vector<TCurvePoint>& series, const TCurveHeader& header)
    : TChartDecoder(series, header.Format, header.YScale, header.XScale) {}

void TChartDecoder::Note(TRowDefect defect) {
  // Later defects are dropped, so DefectRow always points at the first one.
  if (findings_.Defect == TRowDefect::None && defect != TRowDefect::None) {
    findings_.Defect = defect;
    findings_.DefectRow = rows_;
  }
}

int TChartDecoder::Room() const {
  // The limit applies per curve, even when the series already held other curves.
  return kMaxCurvePoints - static_cast<int>(series_.size() - base_);
}

bool TChartDecoder::Append(double x, double y) {
  if (Room() <= 0) {
    Note(TRowDefect::TooManyPoints);
    return false;
  }
  series_.push_back({x, y});
  // xCount_ starts at -1, so it is the index, relative to base_, of the last point added.
  ++xCount_;
  return true;
}

bool TChartDecoder::DecodeRow(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  // rows_ grows before decoding, which makes DefectRow 1-based; an empty text is not counted.
  ++rows_;
  // A tag is '[', one ASCII letter, and ']' at the very start. Other letters are counted as
  // unknown and still return true, so the caller keeps reading rows.
  if (text.size() > 2 && text[0] == '[' && text[2] == ']' &&
      ((text[1] >= 'A' && text[1] <= 'Z') || (text[1] >= 'a' && text[1] <= 'z'))) {
    const char kind = text[1];
    text.remove_prefix(3);
    if (kind == 'X') {
      DecodeXDeltas(text);
    } else if (kind == 'Y') {
      DecodeYDeltas(text);
    } else {
      ++findings_.UnknownRows;
    }
    return true;
  }
  TRowPairs pairs;
  TRowDefect defect = TRowDefect::None;
  DecodePairs(text, format_, pairs, &defect);
  Note(defect);
  // Once the point limit is reached, the rest of this row's pairs are dropped.
  for (const TRawPair& pair : pairs) {
    if (!Append(ScaleRaw(pair.X, xScale_), ScaleRaw(pair.Y, yScale_))) {
      break;
    }
  }
  return true;
}

// A delta token: "M"n"*"v (n repetitions of v) or v alone. False for an
// "M" token that does not read; it then stands for nothing.
bool TChartDecoder::ReadDelta(std::string_view token, int32_t& count, int32_t& delta) {
  if (token.front() != 'M') {
    count = 1;
    // A plain token with a bad digit still counts once, with HexTextToInt's reading.
    if (!ReadHex(token, delta)) {
      Note(TRowDefect::BadToken);
    }
    return true;
  }
  // The count is hexadecimal: "M10*-2" repeats -2 sixteen times. A missing star, an unreadable
  // part or a count of 0 or less drops the token.
  const std::size_t star = token.find('*');
  if (star == std::string_view::npos || !ReadHex(token.substr(1, star - 1), count) ||
      !ReadHex(token.substr(star + 1), delta) || count <= 0) {
    Note(TRowDefect::BadRepeat);
    return false;
  }
  return true;
}

void TChartDecoder::DecodeXDeltas(std::string_view text) {
  xDeltas_ = true;
  // The sum restarts only before the first X point, so deltas carry on across "[X]" rows.
  if (xCount_ < 0) {
    total_ = 0;
  }
  for (std::string_view token = NextField(text); !token.empty(); token = NextField(text)) {
    int32_t count = 0;
    int32_t delta = 0;
    if (!ReadDelta(token, count, delta)) {
      continue;
    }
    const int room = Room();
    // Room is clipped at 0. With room 2, "M5*1" takes 2 points, notes TooManyPoints and ends the
    // row.
    const int taken = std::min(count, std::max(room, 0));
    for (int k = 0; k < taken; ++k) {
      // The 32-bit sum is read as signed when scaled.
      total_ += static_cast<uint32_t>(delta);
      // The provisional Y (the index) is replaced by the "[Y]" rows.
      Append(ScaleRaw(static_cast<int32_t>(total_), xScale_), static_cast<double>(xCount_ + 1));
    }
    if (taken < count) {
      Note(TRowDefect::TooManyPoints);
      return;
    }
  }
}

void TChartDecoder::DecodeYDeltas(std::string_view text) {
  // total_ also holds the X sum; it restarts at zero before the first Y value, so Y does not
  // continue from X.
  if (yCount_ < 0) {
    total_ = 0;
  }
  for (std::string_view token = NextField(text); !token.empty(); token = NextField(text)) {
    int32_t count = 0;
    int32_t delta = 0;
    if (!ReadDelta(token, count, delta)) {
      continue;
    }
    // Only points that already have an X take a Y. With xCount_ 4 (five points) and yCount_ 1,
    // "M5*2" fills 3 and counts 2 as ExtraY.
    const int taken = std::min(count, std::max(xCount_ - yCount_, 0));
    for (int k = 0; k < taken; ++k) {
      ++yCount_;
      total_ += static_cast<uint32_t>(delta);
      // This overwrites the provisional Y that DecodeXDeltas set to the point's index.
      series_[base_ + static_cast<std::size_t>(yCount_)].Y =
          ScaleRaw(static_cast<int32_t>(total_), yScale_);
    }
    // The sum is done in 64 bits and capped, so huge repeat counts cannot overflow the int.
    findings_.ExtraY = static_cast<int>(
        std::min<int64_t>(int64_t{findings_.ExtraY} + (count - taken), kMaxCurvePoints));
  }
}

void TChartDecoder::Finish() {
  // Pair rows never leave points without a Y, so only curves built from "[X]" rows are trimmed.
  if (!xDeltas_ || yCount_ >= xCount_) {
    return;
  }
  // Their Y is still the index: drawing them would show a curve that was
  // never measured.
  findings_.MissingY += xCount_ - yCount_;
  // With xCount_ 9 and yCount_ 6, MissingY grows by 3 and points 0..6 stay; with yCount_ -1, all
  // of this decoder's points go.
  series_.resize(base_ + static_cast<std::size_t>(yCount_ + 1));
  xCount_ = yCount_;
}

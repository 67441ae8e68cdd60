/*
 * Text and number conversions shared across the system. Parsing accepts what files and replies
 * carry: hex prefixes, ',' or '.' decimals, thousands separators and three exponent markers.
 * Output covers fixed-point floats, padded integers, hex and sextet encodings, bit helpers and the
 * token, trim and device-text forms. ParseInteger backs TextToInt and HexTextToInt, TextToFloat
 * reads its exponent through TextToInt, and the token helpers end in TrimText. Widths and decimal
 * counts are clamped, so odd input cannot ask for huge output.
 */
#include "common/text_utils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/ansi.h"

namespace {

// Widths and digit counts come from files and callers; a bound keeps a bad
// value from turning into a huge allocation.
constexpr int kMaxFieldWidth = 255;
// This bound also keeps FloatToFixed inside its 340-byte buffer: 309 digits, a point, 20 decimals
// and a sign make 331.
constexpr int kMaxDecimals = 20;

constexpr std::string_view kLowerHexDigits = "0123456789abcdef";
constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";
constexpr std::string_view kSextetDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32 || c == '_';
}

int Clamp(int value, int low, int high) {
  return std::min(std::max(value, low), high);
}

// Only ' ' is skipped at the front, then one sign, then '$', 'x', 'X' or "0x" marks hexadecimal;
// "0X" reads as decimal 0. Reading stops without error at the first byte that is no digit: "12abc"
// gives 12, and an empty text gives 0.
int32_t ParseInteger(std::string_view text, bool hexOnly) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = hexOnly;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && text[i + 1] == 'x') {
    hex = true;
    i += 2;
  }

  if (hex) {
    // Unsigned arithmetic wraps, which keeps the low 32 bits.
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) {
        break;
      }
      value = value * 16u + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
  }

  // Growth stops once the value passes 2^31, so long digit strings cannot overflow. "2147483648"
  // gives INT32_MAX and "-2147483648" gives INT32_MIN.
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  uint64_t value = 0;
  for (; i < text.size() && IsDecimalDigit(text[i]); ++i) {
    if (value <= kLimit) {
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
  }
  if (negative) {
    return value >= kLimit ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(value);
  }
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

std::string UnsignedToText(uint64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

struct TReplacementRange {
  unsigned char First;
  unsigned char Last;
  char Replacement;
};

// Windows-1252 letters the instrument cannot show, reduced to a plain look-alike.
constexpr TReplacementRange kDeviceTextReplacements[] = {
    {128, 128, 'E'}, {131, 131, 'f'}, {138, 138, 'S'}, {140, 140, 'O'}, {154, 154, 's'},
    {156, 156, 'o'}, {159, 159, 'Y'}, {161, 161, '!'}, {192, 198, 'A'}, {199, 199, 'C'},
    {200, 203, 'E'}, {204, 207, 'I'}, {208, 208, 'D'}, {209, 209, 'N'}, {210, 214, 'O'},
    {215, 215, 'x'}, {216, 216, 'O'}, {217, 220, 'U'}, {221, 221, 'Y'}, {222, 222, 'T'},
    {223, 223, 's'}, {224, 230, 'a'}, {231, 231, 'c'}, {232, 235, 'e'}, {236, 239, 'i'},
    {240, 240, 'd'}, {241, 241, 'n'}, {242, 246, 'o'}, {247, 247, ':'}, {248, 248, 'o'},
    {249, 252, 'u'}, {253, 253, 'y'}, {254, 254, 't'}, {255, 255, 'y'},
};

// Printable ASCII passes unchanged, and a byte inside a table range takes that range's
// replacement. Any other byte, 127 and control bytes included, becomes '*'.
char DeviceChar(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 32 && code <= 126) {
    return c;
  }
  for (const auto& range : kDeviceTextReplacements) {
    if (code >= range.First && code <= range.Last) {
      return range.Replacement;
    }
  }
  return '*';
}

constexpr std::size_t kDeviceTextLength = 13;

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// to_chars writes plain decimal with a leading '-' and no grouping, whatever the locale.
std::string IntToText(int64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

int32_t TextToInt(std::string_view text) {
  return ParseInteger(text, false);
}

// NaN and infinities get fixed words; decimals are clamped to 0..20, and to_chars always writes
// '.'.
std::string FloatToFixed(int decimals, double value) {
  if (std::isnan(value)) {
    return "NAN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-INF" : "INF";
  }
  // Largest double in fixed form: 309 digits, point, decimals, sign.
  std::array<char, 340> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, Clamp(decimals, 0, kMaxDecimals));
  std::string text(buffer.data(), result.ptr);
  // "-0.000000" would read as a sign change to anyone comparing texts.
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    // FloatToFixed(2, -0.001) rounds to "-0.00" and comes back as "0.00".
    text.erase(0, 1);
  }
  return text;
}

double TextToFloat(std::string_view text) {
  // The exponent marker is the first 'E', else the first 'e', else the first '^'; the exponent
  // after it is read by TextToInt.
  std::size_t mark = text.find('E');
  if (mark == std::string_view::npos) {
    mark = text.find('e');
  }
  if (mark == std::string_view::npos) {
    mark = text.find('^');
  }
  int32_t exponent = 0;
  std::string_view mantissa = text;
  if (mark != std::string_view::npos) {
    exponent = TextToInt(text.substr(mark + 1));
    mantissa = text.substr(0, mark);
  }

  // Without this a leading blank or '+' would become the decimal point
  // (" 5" read as 0.5) and a unit after a fraction would swallow it
  // ("1.5 kN" read as 15).
  while (!mantissa.empty() &&
         (static_cast<unsigned char>(mantissa.front()) <= 32 || mantissa.front() == '+')) {
    mantissa.remove_prefix(1);
  }
  while (!mantissa.empty() && !IsDecimalDigit(mantissa.back())) {
    mantissa.remove_suffix(1);
  }
  // A text with no digit, such as "E5", reads as 0.
  if (mantissa.empty()) {
    mantissa = "0.0";
  }

  // From the right: the rightmost separator is the decimal point, all others
  // are thousands separators.
  std::string number;
  number.reserve(mantissa.size());
  bool pointPlaced = false;
  // Every byte that is neither digit nor '-' counts as a separator: "1.234,5" gives "1234.5".
  for (auto it = mantissa.rbegin(); it != mantissa.rend(); ++it) {
    if (IsDecimalDigit(*it) || *it == '-') {
      number.push_back(*it);
    } else if (!pointPlaced) {
      number.push_back('.');
      pointPlaced = true;
    }
  }
  std::reverse(number.begin(), number.end());

  double value = 0.0;
  const char* begin = number.data();
  const auto read = std::from_chars(begin, begin + number.size(), value, std::chars_format::fixed);
  // Only a text that does not start as a number fails, "--5" say. Otherwise reading stops at the
  // first byte that does not fit, so "1-2" gives 1.
  if (read.ec != std::errc{}) {
    return 0.0;
  }
  if (exponent != 0) {
    // Reading "mantissa e exponent" in one go rounds once instead of twice.
    std::string scaled(begin, read.ptr);
    scaled += 'e';
    scaled += IntToText(exponent);
    const auto rescaled = std::from_chars(scaled.data(), scaled.data() + scaled.size(), value,
                                          std::chars_format::scientific);
    if (rescaled.ec != std::errc{}) {
      return 0.0;
    }
  }
  return std::isfinite(value) ? value : 0.0;
}

std::string ByteToHex(uint8_t value, int style) {
  const int high = value >> 4;
  const int low = value & 15;
  switch (style) {
    case kHexRaw:
      return {static_cast<char>(high), static_cast<char>(low)};
    case kHexOffsetZero:
      return {static_cast<char>('0' + high), static_cast<char>('0' + low)};
    case kHexLower:
      return {kLowerHexDigits[high], kLowerHexDigits[low]};
    case kHexUpper:
      return {kUpperHexDigits[high], kUpperHexDigits[low]};
    case kHexDecimal:
      return IntToText(value);
    default:
      return {};
  }
}

std::string IntToHexText(uint32_t value, int minDigits, int style) {
  std::string text;
  uint32_t rest = value;
  // Two digits are written per byte, from the low byte up, stopping after the highest nonzero
  // byte. Only one leading '0' is removed: 0x0A0B gives "0a0b", then "a0b" with kHexLower, then
  // "0a0b" again for minDigits 4.
  for (;;) {
    text.insert(0, ByteToHex(static_cast<uint8_t>(rest & 255u), style));
    if (rest < 256) {
      break;
    }
    rest >>= 8;
  }
  if (!text.empty() && text[0] == '0') {
    text.erase(0, 1);
  }
  const auto width = static_cast<std::size_t>(Clamp(minDigits, 0, kMaxFieldWidth));
  if (text.size() < width) {
    text.insert(0, width - text.size(), '0');
  }
  return text;
}

int32_t HexTextToInt(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  // A leading '-' negates with wraparound, and the rest reads as hexadecimal even without a
  // prefix: "-FF" gives -255.
  const bool negative = text[0] == '-';
  if (negative) {
    text.remove_prefix(1);
  }
  const auto value = static_cast<uint32_t>(ParseInteger(text, true));
  return static_cast<int32_t>(negative ? 0u - value : value);
}

std::string HexTextToBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  int high = -1;
  // Bytes below 16 are taken as nibble values themselves, others as hex digits; anything else is
  // skipped and an odd last nibble is dropped. "0A 1b" gives bytes 0x0A and 0x1B.
  for (const char c : text) {
    int nibble = static_cast<unsigned char>(c);
    if (nibble >= 16) {
      nibble = HexDigitValue(c);
      if (nibble < 0) {
        continue;
      }
    }
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(static_cast<char>((high << 4) | nibble));
      high = -1;
    }
  }
  return bytes;
}

std::string BytesToHexText(std::string_view bytes, std::string_view separator, int style) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The separator goes only between bytes: 0x0A and 0xFF with " " and kHexUpper give "0A FF".
    if (i > 0) {
      text += separator;
    }
    text += ByteToHex(static_cast<uint8_t>(bytes[i]), style);
  }
  return text;
}

std::string PadIntText(std::string_view digits, bool negative, int width, int flags) {
  std::string text(digits);
  // A '.' is put every three digits left of the first ',' (or of the end), at most six times:
  // "1234567" gives "1.234.567".
  if ((flags & kPadThousands) != 0) {
    std::size_t end = text.find(',');
    if (end == std::string::npos) {
      end = text.size();
    }
    // Inserting from the right keeps the positions further left valid.
    int separators = 0;
    for (std::size_t group = 3; separators < 6 && group < end; group += 3) {
      text.insert(end - group, 1, '.');
      ++separators;
    }
  }
  const auto fieldWidth = static_cast<std::size_t>(Clamp(width, 0, kMaxFieldWidth));
  // Zeros fill to the width before the sign is added, so negative "42" in width 4 gives "-0042",
  // which is five bytes. Without kPadZeros the sign comes first and blanks fill the rest, giving "
  // -42".
  if ((flags & kPadZeros) != 0) {
    if (text.size() < fieldWidth) {
      text.insert(0, fieldWidth - text.size(), '0');
    }
    if (negative) {
      text.insert(0, 1, '-');
    }
  } else {
    if (negative) {
      text.insert(0, 1, '-');
    }
    if (text.size() < fieldWidth) {
      text.insert(0, fieldWidth - text.size(), ' ');
    }
  }
  // kPadCut keeps the last width bytes, so a sign or leading digits may go: "12345" in width 3
  // gives "345".
  if ((flags & kPadCut) != 0 && text.size() > fieldWidth) {
    text.erase(0, text.size() - fieldWidth);
  }
  return text;
}

std::string Int64ToText(int width, int flags, int64_t value) {
  // Unsigned negation also covers INT64_MIN.
  const uint64_t magnitude =
      value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return PadIntText(UnsignedToText(magnitude), value < 0, width, flags);
}

std::string EncodeSextets(uint32_t value, int bits) {
  // One sextet is written per started six bits, from one to five: 12 bits give two and 13 give
  // three, so bits above 30 of value are never written. The low sextet comes first: 64 with 12
  // bits gives "AB".
  const int count = 1 + (bits > 6) + (bits > 12) + (bits > 18) + (bits > 24);
  std::string text;
  for (int k = 0; k < count; ++k) {
    text.push_back(kSextetDigits[(value >> (6 * k)) & 63u]);
  }
  return text;
}

namespace {

// Digit values by byte: curve rows decode a few hundred thousand of them per
// protocol, too many for a search in the digit string each. Bytes inside
// '+'..'z' that are no digit count 255, bytes outside it 0, as ever.
constexpr std::array<uint8_t, 256> MakeSextetValues() {
  std::array<uint8_t, 256> values{};
  for (int c = '+'; c <= 'z'; ++c) {
    values[static_cast<std::size_t>(c)] = 255;
  }
  for (std::size_t k = 0; k < kSextetDigits.size(); ++k) {
    values[static_cast<uint8_t>(kSextetDigits[k])] = static_cast<uint8_t>(k);
  }
  return values;
}
constexpr std::array<uint8_t, 256> kSextetValues = MakeSextetValues();

}  // namespace

uint32_t DecodeSextets(std::string_view text) {
  uint32_t value = 0;
  // At most five characters are read, lowest sextet first: "AB" gives 64, the inverse of
  // EncodeSextets.
  const std::size_t count = std::min<std::size_t>(text.size(), 5);
  for (std::size_t k = 0; k < count; ++k) {
    value += uint32_t{kSextetValues[static_cast<uint8_t>(text[k])]} << (6 * k);
  }
  return value;
}

int32_t SignExtend(uint32_t value, int bit) {
  // Bit is the sign bit; when it is set, all bits above it are set too, so SignExtend(0x800, 11)
  // gives -2048. A bit outside 0..31 returns the value unchanged.
  if (bit < 0 || bit > 31 || ((value >> bit) & 1u) == 0) {
    return static_cast<int32_t>(value);
  }
  return static_cast<int32_t>(value | (~0u << bit));
}

bool TestBit(uint32_t set, int bit) {
  // A bit outside 0..31 reads as clear.
  return bit >= 0 && bit <= 31 && ((set >> bit) & 1u) != 0;
}

uint32_t SetBit(uint32_t set, int bit, bool on) {
  // The range check also keeps shifts by 32 or more, which C++ leaves undefined, from happening.
  if (bit < 0 || bit > 31) {
    return set;
  }
  return on ? (set | (1u << bit)) : (set & ~(1u << bit));
}

uint32_t ClearBit(uint32_t set, int bit) {
  return SetBit(set, bit, false);
}

std::string ReverseText(std::string_view text) {
  return std::string(text.rbegin(), text.rend());
}

// 0x1234 gives 0x3412; the cast drops the bits shifted above 16.
uint16_t SwapBytes16(uint16_t value) {
  return static_cast<uint16_t>((value >> 8) | (value << 8));
}

// The first byte is the high one, so bytes 1 and 2 give 258; fewer than two bytes give 0.
uint16_t TextToWord16(std::string_view text) {
  if (text.size() < 2) {
    return 0;
  }
  return static_cast<uint16_t>(static_cast<unsigned char>(text[0]) * 256 +
                               static_cast<unsigned char>(text[1]));
}

uint8_t EncodePairCode(int a, int b) {
  // Only the low three bits of each value count. The equal pairs (0,0), (4,4) and (7,7) get codes
  // 0, 1 and 2. Any other pair sets 0x88, so it cannot meet those codes: (3,5) gives 0xBD.
  a &= 7;
  b &= 7;
  if (a == b) {
    if (a == 0) {
      return 0;
    }
    if (a == 4) {
      return 1;
    }
    if (a == 7) {
      return 2;
    }
  }
  return static_cast<uint8_t>(0x88 | (a << 4) | b);
}

std::pair<int, int> DecodePairCode(uint8_t code) {
  // Bits 3 and 7 are ignored, and codes 2 and 3 both give (7,7).
  switch (code) {
    case 0:
      return {0, 0};
    case 1:
      return {4, 4};
    case 2:
    case 3:
      return {7, 7};
    default:
      return {(code >> 4) & 7, code & 7};
  }
}

std::string TrimText(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsTrimmed(text[first])) {
    ++first;
  }
  while (last > first && IsTrimmed(text[last - 1])) {
    --last;
  }
  return std::string(text.substr(first, last - first));
}

std::string TrimToLength(std::string_view text, std::size_t length) {
  return TrimText(CutText(text, length));
}

std::string TextToToken(std::string_view text) {
  // The text is trimmed first, so outer blanks do not become '_': " a b " gives "a_b". A '_'
  // already in the text comes back from TokenToText as a blank.
  std::string token = TrimText(text);
  std::replace(token.begin(), token.end(), ' ', '_');
  return token;
}

std::string TokenToText(std::string_view text) {
  std::string plain(text);
  std::replace(plain.begin(), plain.end(), '_', ' ');
  return TrimText(plain);
}

std::string ToDeviceText(std::string_view text) {
  // Underscores become blanks, each byte is mapped by DeviceChar, and then TrimToLength is applied
  // with kDeviceTextLength.
  std::string device = TokenToText(text);
  std::transform(device.begin(), device.end(), device.begin(), DeviceChar);
  return TrimToLength(device, kDeviceTextLength);
}

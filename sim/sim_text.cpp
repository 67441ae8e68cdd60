/*
 * Text helpers for the simulator: canonical number forms, strict parsing that rejects partial or
 * non-finite input, splitting and joining blank-separated fields, trimming, lower-casing and
 * hexadecimal output. Parsing strips a leading plus sign before std::from_chars, which does not
 * accept one.
 */
#include "sim/sim_text.h"

#include <charconv>
#include <cmath>

#include "common/text_utils.h"

namespace trivalon::sim {

std::string Fixed6(double value) {
  // Instruments have no texts for NaN or infinity.
  return FloatToFixed(6, std::isfinite(value) ? value : 0.0);
}

std::string Decimal(int64_t value) {
  return std::to_string(value);
}

// The whole text must be consumed: "12x", "" and "+" fail, and out-of-range values fail through
// from_chars' error code.
bool ParseInteger(std::string_view text, int64_t& value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return false;
  }
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// For example, "+1,5^2" becomes "1.5e2" and parses to 150. Results of infinity or NaN are refused.
bool ParseFloat(std::string_view text, double& value) {
  std::string normal;
  normal.reserve(text.size());
  for (char c : text) {
    if (c == ',') {
      normal += '.';
    } else if (c == '^' || c == 'E') {
      normal += 'e';
    } else {
      normal += c;
    }
  }
  if (!normal.empty() && normal.front() == '+') {
    normal.erase(0, 1);
  }
  if (normal.empty()) {
    return false;
  }
  auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  return ec == std::errc() && ptr == normal.data() + normal.size() && std::isfinite(value);
}

// An index past the end fails instead of reading out of range; the bounds are inclusive.
bool IntegerArgument(const std::vector<std::string>& args, std::size_t index, int64_t low,
                     int64_t high, int64_t& value) {
  return index < args.size() && ParseInteger(args[index], value) && value >= low && value <= high;
}

// Pads only to two characters: 7 gives "07", 123 stays "123", and -5 gives "-5".
std::string TwoDigits(int64_t value) {
  std::string text = Decimal(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string HexBytes(std::string_view bytes) {
  return BytesToHexText(bytes, " ", kHexUpper);
}

// Only spaces separate fields, and a run of them counts as one separator: "  a  b " gives {"a",
// "b"}. A tab stays inside its field.
std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') {
      ++i;
    }
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ') {
      ++i;
    }
    if (i > start) {
      fields.emplace_back(text.substr(start, i - start));
    }
  }
  return fields;
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string text;
  for (const auto& field : fields) {
    if (!text.empty()) {
      text += ' ';
    }
    text += field;
  }
  return text;
}

std::string Trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Every byte up to and including the space counts as blank, control characters among them.
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

std::string ToToken(std::string_view text) {
  return TextToToken(text);
}

std::string HexDigits(int64_t value, int digits) {
  // Keeps the low 4 × digits bits, so value -1 with 4 digits keeps 0xFFFF.
  uint64_t mask = digits >= 16 ? ~uint64_t{0} : (uint64_t{1} << (4 * digits)) - 1;
  return IntToHexText(static_cast<uint32_t>(static_cast<uint64_t>(value) & mask), digits,
                      kHexUpper);
}

std::string SignedHex(int64_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool negative = value < 0;
  // Negating in unsigned arithmetic gives the magnitude of the most negative int64_t too. For
  // example, -26 gives "-1A", and the do-while gives "0" for zero.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[magnitude & 0xF]);
    magnitude >>= 4;
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

}  // namespace trivalon::sim

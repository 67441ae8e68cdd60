#pragma once

// Number and token texts in the instrument's own forms. Formatting goes
// through the common text helpers; parsing stays here because the
// instrument refuses what does not fit (the common readers are lenient on
// purpose), and a fault in the master's reading must not hide behind ours.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trivalon::sim {

// Six decimals, '.' as separator, independent of the process locale; a value
// that rounds to zero has no '-'.
std::string Fixed6(double value);
std::string Decimal(int64_t value);

// Whole-text parses: a sign, then digits (integers) or the general number
// text with '.' or ',' and the exponent markers 'E', 'e', '^' (floats).
bool ParseInteger(std::string_view text, int64_t& value);
bool ParseFloat(std::string_view text, double& value);

// A command argument that is an integer in low..high.
bool IntegerArgument(const std::vector<std::string>& args, std::size_t index, int64_t low,
                     int64_t high, int64_t& value);
// Two digits with a leading zero below 10 (dates, addresses).
std::string TwoDigits(int64_t value);
// Bytes as upper-case hexadecimal pairs separated by blanks ("04 30 31").
std::string HexBytes(std::string_view bytes);

// Blank-separated fields; several blanks count as one.
std::vector<std::string> SplitFields(std::string_view text);
std::string JoinFields(const std::vector<std::string>& fields);
std::string Trimmed(std::string_view text);
std::string LowerAscii(std::string_view text);

// Blanks inside a reply token travel as '_'.
std::string ToToken(std::string_view text);

// Upper-case hexadecimal of the low `digits` nibbles (two's complement for
// negative values).
std::string HexDigits(int64_t value, int digits);
// Hexadecimal with '-' for negative values and no leading zeros.
std::string SignedHex(int64_t value);

}  // namespace trivalon::sim

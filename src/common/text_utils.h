#pragma once

// Number and text conversions in the forms the instruments and the data
// files use. Every text is a Windows-1252 byte string; one byte is one
// character. None of these throws or misbehaves on bad input: unreadable
// numbers give what was read so far, or 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Decimal, '-' for negative values.
std::string IntToText(int64_t value);

// Skips leading blanks, takes an optional sign, then decimal digits or
// hexadecimal digits after '$', 'x', 'X' or "0x"; stops at the first
// character that does not fit. Decimal values beyond the 32-bit range are
// clamped to INT32_MIN/INT32_MAX; hexadecimal values keep their low 32 bits
// (so "$FFFFFFFF" is -1, as instruments write bit sets).
int32_t TextToInt(std::string_view text);

// Fixed point with exactly `decimals` digits after a '.', independent of
// the locale. Decimals are limited to 0..20. A value that rounds to zero
// has no '-'. Non-finite values give "NAN", "INF" or "-INF".
std::string FloatToFixed(int decimals, double value);

// Accepts ',' or '.' as decimal separator, thousands separators and the
// exponent markers 'E', 'e' and '^'. Results that are not finite give 0.0.
double TextToFloat(std::string_view text);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Styles of ByteToHex and everything built on it.
inline constexpr int kHexRaw = 0;         // nibble values 0..15 as characters
inline constexpr int kHexOffsetZero = 1;  // '0' + nibble, 10..15 become ':'..'?'
inline constexpr int kHexLower = 2;
inline constexpr int kHexUpper = 3;
inline constexpr int kHexDecimal = 4;  // the whole byte as decimal text

// Two characters, high nibble first; style 4 gives the decimal text and an
// unknown style the empty text.
std::string ByteToHex(uint8_t value, int style);
// MinDigits is limited to 255.
std::string IntToHexText(uint32_t value, int minDigits, int style);
// An optional leading '-' negates; the rest is read as hexadecimal by the
// rules of TextToInt (a '$', 'x' or "0x" prefix is accepted, not needed).
int32_t HexTextToInt(std::string_view text);
// Characters 0..15 are nibbles of their own value; hexadecimal digits are
// nibbles; everything else is skipped. An unpaired last nibble is dropped.
std::string HexTextToBytes(std::string_view text);
std::string BytesToHexText(std::string_view bytes, std::string_view separator, int style);

// Flags of PadIntText and Int64ToText.
inline constexpr int kPadZeros = 1;
inline constexpr int kPadThousands = 2;
inline constexpr int kPadCut = 4;

// Digits is the decimal text of an absolute value (it may hold a ',' before
// its fraction). Width is limited to 255.
std::string PadIntText(std::string_view digits, bool negative, int width, int flags);
std::string Int64ToText(int width, int flags, int64_t value);

// Standard base64 digits, least significant six bits first; one to five
// digits depending on Bits.
std::string EncodeSextets(uint32_t value, int bits);
uint32_t DecodeSextets(std::string_view text);

// Sets bits Bit..31 when bit Bit is set (Bit 11 reads a 12-bit two's
// complement number). A bit outside 0..31 leaves the value as it is.
int32_t SignExtend(uint32_t value, int bit);
// Bit sets of 32 bits; a bit outside 0..31 is never set and never changed.
bool TestBit(uint32_t set, int bit);
uint32_t SetBit(uint32_t set, int bit, bool on = true);
uint32_t ClearBit(uint32_t set, int bit);

std::string ReverseText(std::string_view text);
uint16_t SwapBytes16(uint16_t value);
// First character * 256 + second; 0 for a text shorter than two.
uint16_t TextToWord16(std::string_view text);

// A pair of 3-bit values in one byte; (0,0), (4,4) and (7,7) have the
// short codes 0, 1 and 2. Values are taken modulo 8.
uint8_t EncodePairCode(int a, int b);
std::pair<int, int> DecodePairCode(uint8_t code);

// Removes characters 0..32 and '_' from both ends.
std::string TrimText(std::string_view text);
std::string TrimToLength(std::string_view text, std::size_t length);
// Blanks inside a reply token are written as '_'.
std::string TextToToken(std::string_view text);
std::string TokenToText(std::string_view text);
// The text for an instrument's 13-character name field: plain ASCII, with
// accented letters reduced to their base letter and anything else as '*'.
std::string ToDeviceText(std::string_view text);

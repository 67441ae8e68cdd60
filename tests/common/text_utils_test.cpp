/*
 * Checks, case by case, the text and bit helpers declared in common/text_utils.h: integer and
 * float parsing and printing, hex and sextet codecs, bit and byte-order helpers, a three-bit pair
 * code and text cleaning. Most tests walk a table of inputs and expected results, and SCOPED_TRACE
 * names each row so a failure shows which input broke. Several tests also feed one helper's output
 * back into its inverse as a round trip. The tables act as the contract: changing an expectation
 * changes what every caller gets.
 */
#include "common/text_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();

struct TIntCase {
  std::string_view Text;
  int32_t Expected;
};

// The parser skips leading blanks, takes an optional sign, then "$", "x", "X" or "0x" for
// hexadecimal, and stops at the first character that is not a digit of that base. No digit at all
// gives 0, so "0x" and "- 5" both read as 0. Hexadecimal keeps its 32 bits as a signed value, so
// "$80000000" gives kMinInt and "$ffffffff" gives -1.
TEST(TextToIntTest, ReadsDecimalAndHexadecimalUpToTheFirstMisfit) {
  const TIntCase cases[] = {
      {"", 0},          {" 42", 42},       {"   -17", -17},
      {"+5", 5},        {"$1F", 31},       {"x1f", 31},
      {"X1F", 31},      {"0x1F", 31},      {"-$10", -16},
      {"  -0x10", -16}, {"12a", 12},       {"abc", 0},
      {"1 2", 1},       {"- 5", 0},        {"$", 0},
      {"0x", 0},        {"$1G", 1},        {"007", 7},
      {"-0", 0},        {"$ffffffff", -1}, {"$80000000", kMinInt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(TextToInt(c.Text), c.Expected);
  }
}

// Decimal input saturates at the int32 limits, while hexadecimal wraps. "$123456789" keeps its low
// 32 bits, 0x23456789. "-$FFFFFFFFF" keeps 0xFFFFFFFF, which is -1, and negating that gives 1.
TEST(TextToIntTest, DecimalOverflowClampsAndHexadecimalKeepsLow32Bits) {
  const TIntCase cases[] = {
      {"2147483647", kMaxInt},   {"2147483648", kMaxInt},
      {"99999999999", kMaxInt},  {"99999999999999999999999999999999999", kMaxInt},
      {"-2147483648", kMinInt},  {"-2147483649", kMinInt},
      {"-99999999999", kMinInt}, {"$123456789", 0x23456789},
      {"-$FFFFFFFFF", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(TextToInt(c.Text), c.Expected);
  }
}

// Unlike TextToInt, bare text such as "1f" is read as hexadecimal without a prefix, yet "$" and
// "0x" are still accepted.
TEST(HexTextToIntTest, ReadsHexadecimalWithOptionalMinus) {
  const TIntCase cases[] = {
      {"", 0},   {"-1F", -31}, {"1f", 31},       {"$ff", 255},          {"0x10", 16},
      {"1G", 1}, {"-", 0},     {"FFFFFFFF", -1}, {"7FFFFFFF", kMaxInt}, {"-80000000", kMinInt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(HexTextToInt(c.Text), c.Expected);
  }
}

TEST(IntToTextTest, WritesFullSigned64BitRange) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(IntToText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToText(std::numeric_limits<int64_t>::max()), "9223372036854775807");
  // Reading back the printed kMinInt checks that the minimum comes out digit for digit.
  for (const int32_t value : {0, 1, -1, 123456, kMaxInt, kMinInt}) {
    EXPECT_EQ(TextToInt(IntToText(value)), value);
  }
}

// The output always uses a point and has no thousands separators, and a result that rounds to zero
// loses its minus sign, so -0.0000001 with 6 decimals prints "0.000000". Decimals are clamped: -3
// acts as 0, and 50 acts as 20, as the twenty fractional digits of the 0.5 row show.
TEST(FloatToFixedTest, PointDecimalsNoSeparatorsNoNegativeZero) {
  const struct {
    int Decimals;
    double Value;
    std::string_view Expected;
  } cases[] = {
      {6, 1.5, "1.500000"},
      {3, 1234567.891, "1234567.891"},
      {6, -0.75, "-0.750000"},
      {0, 42.0, "42"},
      {2, 0.006, "0.01"},
      {6, -0.0000001, "0.000000"},
      {6, -0.0, "0.000000"},
      {2, 1e20, "100000000000000000000.00"},
      {-3, 7.4, "7"},
      {50, 0.5, "0.50000000000000000000"},
      {6, std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {6, std::numeric_limits<double>::infinity(), "INF"},
      {6, -std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Expected));
    EXPECT_EQ(FloatToFixed(c.Decimals, c.Value), c.Expected);
  }
  // The largest double has 309 integer digits, so with a point and 6 decimals the text is 316
  // characters long; no exponent form is used.
  EXPECT_EQ(FloatToFixed(6, std::numeric_limits<double>::max()).size(), 309u + 7u);
}

// Both ',' and '.' count as the decimal point. When both appear, the last separator is the point
// and the earlier ones are thousands separators, so "1.234.567,89" gives 1234567.89. The exponent
// may be written E, e or ^. Parsing stops at the first misfit, so "1-2" gives 1, and "E5" with no
// mantissa gives 0.
TEST(TextToFloatTest, AcceptsBothSeparatorsAndThreeExponentMarkers) {
  const struct {
    std::string_view Text;
    double Expected;
  } cases[] = {
      {"1,5", 1.5},
      {"1.5", 1.5},
      {"9.876,5", 9876.5},
      {"1.234.567,89", 1234567.89},
      {"1,234,567.89", 1234567.89},
      {"12 kN", 12.0},
      {"2,5E-3", 0.0025},
      {"2,5e-3", 0.0025},
      {"2,5^-3", 0.0025},
      {"-0,75", -0.75},
      {"", 0.0},
      {"3E2", 300.0},
      {"E5", 0.0},
      {".5", 0.5},
      {",5", 0.5},
      {"abc", 0.0},
      {"-", 0.0},
      {"1-2", 1.0},
      {"-12.000000", -12.0},
      {"0.1", 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_DOUBLE_EQ(TextToFloat(c.Text), c.Expected);
  }
}

// Leading blanks or a '+' would otherwise become the decimal point, and a
// unit after a fraction would swallow it.
TEST(TextToFloatTest, SurroundingTextDoesNotMoveTheDecimalPoint) {
  const struct {
    std::string_view Text;
    double Expected;
  } cases[] = {
      {" 5", 5.0},     {"+5", 5.0},        {"\t-3", -3.0}, {"1.5 kN", 1.5},
      {"1,5 mm", 1.5}, {"1.5 E3", 1500.0}, {"7 ", 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_DOUBLE_EQ(TextToFloat(c.Text), c.Expected);
  }
}

// Overflow and underflow both give 0 rather than infinity or a tiny value, and so does a 400-digit
// mantissa.
TEST(TextToFloatTest, OutOfRangeGivesZeroAndReadsBackFixedTexts) {
  EXPECT_EQ(TextToFloat("1E400"), 0.0);
  EXPECT_EQ(TextToFloat("1E-400"), 0.0);
  EXPECT_EQ(TextToFloat("1E99999999999"), 0.0);
  EXPECT_EQ(TextToFloat(std::string(400, '9')), 0.0);
  // Six decimals leave a rounding error of at most half of 1e-6, hence the 5e-7 tolerance.
  for (const double value : {0.0, -1.25, 123456.789012, 1e-6, -98765.4321}) {
    EXPECT_NEAR(TextToFloat(FloatToFixed(6, value)), value, 5e-7);
  }
}

// kHexRaw writes each nibble as a byte of value 0 to 15. kHexOffsetZero adds '0' to each nibble,
// so 0xA becomes ':' and 0xF becomes '?'. kHexDecimal writes the unpadded decimal value, and any
// other style number gives an empty string.
TEST(ByteToHexTest, AllStyles) {
  const struct {
    uint8_t Value;
    int Style;
    std::string_view Expected;
  } cases[] = {
      {0xA7, kHexRaw, "\x0A\x07"sv},
      {0x00, kHexRaw, "\0\0"sv},
      {0xA7, kHexOffsetZero, ":7"},
      {0xFF, kHexOffsetZero, "??"},
      {0xA7, kHexLower, "a7"},
      {0xA7, kHexUpper, "A7"},
      {0x05, kHexUpper, "05"},
      {0xA7, kHexDecimal, "167"},
      {0x05, kHexDecimal, "5"},
      {0xA7, 5, ""},
      {0xA7, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Style);
    EXPECT_EQ(ByteToHex(c.Value, c.Style), c.Expected);
  }
}

// The value is written byte by byte from the lowest byte up, each byte as two digits placed in
// front. Then one leading '0' is dropped and the text is padded to MinDigits. For 0x10000,
// "01"+"00"+"00" is "010000", dropping one zero gives "10000", and padding to 8 gives "00010000".
// With kHexDecimal, 0x105 yields "1" in front of "5", so "15".
TEST(IntToHexTextTest, BytesFromLowestUpOneLeadingZeroDroppedThenPadded) {
  const struct {
    uint32_t Value;
    int MinDigits;
    int Style;
    std::string_view Expected;
  } cases[] = {
      {0, 2, kHexLower, "00"},
      {0, 0, kHexLower, "0"},
      {0x0A, 2, kHexLower, "0a"},
      {0x0A, 0, kHexLower, "a"},
      {0x123, 0, kHexUpper, "123"},
      {0xDEADBEEF, 0, kHexUpper, "DEADBEEF"},
      {0x0ABCDEF0, 0, kHexUpper, "ABCDEF0"},
      {0x10000, 8, kHexUpper, "00010000"},
      {0x105, 0, kHexDecimal, "15"},
      {0x0A, -4, kHexLower, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Expected));
    EXPECT_EQ(IntToHexText(c.Value, c.MinDigits, c.Style), c.Expected);
  }
  // The padded width is capped: asking for a million digits yields 255 characters, 254 zeros and
  // the digit.
  EXPECT_EQ(IntToHexText(1, 1000000, kHexLower), std::string(254, '0') + "1");
}

// The characters 0-9, a-f and A-F and raw bytes 0 to 15 all count as nibbles, and every other byte
// is skipped. Nibbles pair up in order, and a lone trailing nibble is dropped. So "\x01\x02\x03"
// gives the single byte 0x12, and "A" gives nothing.
TEST(HexBytesTest, ParsesNibblesAndSkipsOtherCharacters) {
  const struct {
    std::string_view Text;
    std::string_view Expected;
  } cases[] = {
      {"", ""},
      {"A", ""},
      {"0A ff:1", "\x0A\xFF"},
      {"\x01\x02\x03"sv, "\x12"},
      {"\x0F"
       "F",
       "\xFF"},
      {"zz-yy", ""},
      {"0a0B", "\x0A\x0B"},
      {"00 00", "\0\0"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BytesToHexText(c.Text, " ", kHexUpper));
    EXPECT_EQ(HexTextToBytes(c.Text), c.Expected);
  }
}

TEST(HexBytesTest, BytesToHexTextJoinsAndRoundTrips) {
  EXPECT_EQ(BytesToHexText("\x01\xAB", " ", kHexUpper), "01 AB");
  EXPECT_EQ(BytesToHexText("", "-", kHexLower), "");
  EXPECT_EQ(BytesToHexText("\xFF\x07", ",", kHexDecimal), "255,7");
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  // Only the raw, lower and upper styles are round-tripped. Every byte value is checked, both with
  // and without a separator.
  for (const int style : {kHexRaw, kHexLower, kHexUpper}) {
    SCOPED_TRACE(style);
    EXPECT_EQ(HexTextToBytes(BytesToHexText(all, " ", style)), all);
    EXPECT_EQ(HexTextToBytes(BytesToHexText(all, "", style)), all);
  }
}

// Thousands grouping applies to the digits before a ',' and inserts at most six points, so 22
// digits keep four in the leading group. Width counts the whole formatted text, including
// separators and the sign, and pads with blanks on the left. With kPadZeros, zeros fill the digits
// up to Width and the sign is added in front on top, as "-007" shows. kPadCut keeps the rightmost
// Width characters, and a negative Width is ignored.
TEST(PadIntTextTest, SeparatorsZerosBlanksAndCut) {
  const struct {
    std::string_view Digits;
    bool Negative;
    int Width;
    int Flags;
    std::string_view Expected;
  } cases[] = {
      {"1234567", false, 0, kPadThousands, "1.234.567"},
      {"123", false, 0, kPadThousands, "123"},
      {"1234", false, 0, kPadThousands, "1.234"},
      {"123456", false, 0, kPadThousands, "123.456"},
      {"1234567,89", false, 0, kPadThousands, "1.234.567,89"},
      {"1234567890123456789012", false, 0, kPadThousands, "1234.567.890.123.456.789.012"},
      {"7", false, 2, kPadZeros, "07"},
      {"7", true, 3, kPadZeros, "-007"},
      {"7", true, 3, 0, " -7"},
      {"123", true, 2, 0, "-123"},
      {"12345", false, 3, kPadCut, "345"},
      {"1234", false, 8, kPadThousands, "   1.234"},
      {"12", false, -5, kPadZeros, "12"},
      {"", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Expected));
    EXPECT_EQ(PadIntText(c.Digits, c.Negative, c.Width, c.Flags), c.Expected);
  }
}

// The int64 minimum prints in full, and -3 with four zero-padded places gives "-0003", so the sign
// sits outside the padded digits.
TEST(PadIntTextTest, Int64ToTextUsesAbsoluteDigits) {
  const struct {
    int Width;
    int Flags;
    int64_t Value;
    std::string_view Expected;
  } cases[] = {
      {2, kPadZeros, 7, "07"},
      {3, kPadZeros, 5, "005"},
      {2, kPadZeros, 123, "123"},
      {0, 0, std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {0, kPadThousands, -1234567, "-1.234.567"},
      {5, 0, 42, "   42"},
      {4, kPadZeros, -3, "-0003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Expected));
    EXPECT_EQ(Int64ToText(c.Width, c.Flags, c.Value), c.Expected);
  }
}

// Each character carries six bits, lowest first, from the alphabet A-Z, a-z, 0-9, '+', '/'. The
// character count is Bits divided by six rounded up, with at least one and at most five
// characters. So 4095 with 12 bits is "//", 64 with 6 bits drops the high bit and gives "A", and
// 32 bits still give five characters.
TEST(SextetTest, EncodesLeastSignificantDigitFirst) {
  const struct {
    uint32_t Value;
    int Bits;
    std::string_view Expected;
  } cases[] = {
      {4095, 12, "//"},
      {0, 6, "A"},
      {1, 6, "B"},
      {26, 6, "a"},
      {52, 6, "0"},
      {62, 6, "+"},
      {63, 6, "/"},
      {64, 7, "AB"},
      {64, 6, "A"},
      {1, 13, "BAA"},
      {1, 19, "BAAA"},
      {1, 25, "BAAAA"},
      {0xFFFFFFFF, 30, "/////"},
      {0xFFFFFFFF, 32, "/////"},
      {5, 0, "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Expected));
    EXPECT_EQ(EncodeSextets(c.Value, c.Bits), c.Expected);
  }
}

// Only the first five characters are read, so "//////" gives 30 set bits and the sixth 'B' of
// "BAAAAB" is ignored. Characters such as '!' and '{' add 0.
TEST(SextetTest, DecodesFirstFiveCharacters) {
  const struct {
    std::string_view Text;
    uint32_t Expected;
  } cases[] = {
      {"//", 4095},  {"", 0},           {"BA", 1},
      {"AB", 64},    {"!", 0},          {"{", 0},
      {"[", 255},    {"A[", 255u << 6}, {"//////", 0x3FFFFFFF},
      {"BAAAAB", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(DecodeSextets(c.Text), c.Expected);
  }
  // 30 bits fit exactly into five characters, so any value up to 0x3FFFFFFF survives the round
  // trip.
  for (const uint32_t value : {0u, 1u, 63u, 64u, 4095u, 123456789u, 0x3FFFFFFFu}) {
    EXPECT_EQ(DecodeSextets(EncodeSextets(value, 30)), value);
  }
}

// Bit names the sign bit: 0x800 with bit 11 becomes -2048, and bit 0 turns 1 into -1. A bit number
// outside 0 to 31 leaves the value unchanged.
TEST(BitTest, SignExtendAndBitSets) {
  const struct {
    uint32_t Value;
    int Bit;
    int32_t Expected;
  } extendCases[] = {
      {4095, 11, -1}, {2047, 11, 2047}, {0x800, 11, -2048},
      {0xFF, 7, -1},  {0x7F, 7, 127},   {0x80000000, 31, kMinInt},
      {5, 32, 5},     {5, -1, 5},       {1, 0, -1},
  };
  for (const auto& c : extendCases) {
    SCOPED_TRACE(c.Bit);
    EXPECT_EQ(SignExtend(c.Value, c.Bit), c.Expected);
  }

  EXPECT_TRUE(TestBit(0x80000000u, 31));
  EXPECT_TRUE(TestBit(1u, 0));
  EXPECT_FALSE(TestBit(~1u, 0));
  EXPECT_FALSE(TestBit(~0u, 32));
  EXPECT_FALSE(TestBit(~0u, -1));
  EXPECT_EQ(SetBit(0u, 31, true), 0x80000000u);
  EXPECT_EQ(SetBit(0xFFu, 3, false), 0xF7u);
  EXPECT_EQ(SetBit(0x10u, 4, true), 0x10u);
  EXPECT_EQ(ClearBit(0xFFu, 0), 0xFEu);
  // Out-of-range bit numbers make TestBit false and leave the results of SetBit and ClearBit
  // untouched.
  EXPECT_EQ(SetBit(0u, 40, true), 0u);
  EXPECT_EQ(ClearBit(~0u, 32), ~0u);
}

TEST(ByteOrderTest, ReverseSwapAndWord) {
  EXPECT_EQ(ReverseText("abc"), "cba");
  EXPECT_EQ(ReverseText(""), "");
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  // TextToWord16 reads the first two bytes as a big-endian word, ignores any further bytes, and
  // gives 0 for shorter input.
  EXPECT_EQ(TextToWord16("\x12\x34"), 0x1234);
  EXPECT_EQ(TextToWord16("\xFF\xFE"), 0xFFFE);
  EXPECT_EQ(TextToWord16("ABC"), 0x4142);
  EXPECT_EQ(TextToWord16("A"), 0);
  EXPECT_EQ(TextToWord16(""), 0);
}

// The equal pairs (0,0), (4,4) and (7,7) get the short codes 0, 1 and 2. Other pairs set the top
// bit of each nibble, with A in the high nibble and B in the low one, so (1,2) becomes 0x9A.
TEST(PairCodeTest, ShortCodesAndRoundTrip) {
  const struct {
    int A;
    int B;
    uint8_t Code;
  } cases[] = {
      {0, 0, 0}, {4, 4, 1}, {7, 7, 2}, {1, 2, 0x9A}, {0, 7, 0x8F}, {7, 0, 0xF8}, {3, 3, 0xBB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(EncodePairCode(c.A, c.B), c.Code);
    EXPECT_EQ(DecodePairCode(c.Code), std::make_pair(c.A, c.B));
  }
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      EXPECT_EQ(DecodePairCode(EncodePairCode(a, b)), std::make_pair(a, b));
    }
  }
  // Decoding accepts codes that encoding never produces: 3 reads as (7,7) and 0x05 as (0,5).
  EXPECT_EQ(DecodePairCode(3), std::make_pair(7, 7));
  EXPECT_EQ(DecodePairCode(0x05), std::make_pair(0, 5));
  // Inputs keep only their low three bits, so 9 becomes 1 and -1 becomes 7.
  EXPECT_EQ(EncodePairCode(9, -1), EncodePairCode(1, 7));
}

struct TTextCase {
  std::string_view Text;
  std::string_view Expected;
};

// Blanks, underscores and characters below 32 are cut from both ends only; 0x7F and inner
// underscores stay.
TEST(TextCleaningTest, TrimRemovesControlsBlanksAndUnderscores) {
  const TTextCase cases[] = {
      {"  _abc_ \t", "abc"},
      {"a_b", "a_b"},
      {"", ""},
      {"___", ""},
      {"\0x\x7F"sv, "x\x7F"},
      // 0xA0 is a no-break space in the code page, not a control character.
      {"\xA0x\xA0", "\xA0x\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text));
    EXPECT_EQ(TrimText(c.Text), c.Expected);
  }
  // The text is cut to the length first and trimmed afterwards: "  abcdef" cut to 5 is "  abc",
  // which trims to "abc".
  EXPECT_EQ(TrimToLength("  abcdef", 5), "abc");
  EXPECT_EQ(TrimToLength("abc  x", 5), "abc");
  EXPECT_EQ(TrimToLength("ab", 5), "ab");
}

// TextToToken trims and turns blanks into underscores. TokenToText turns every underscore back
// into a blank and trims, so inner double blanks survive the round trip.
TEST(TextCleaningTest, TokensCarryBlanksAsUnderscores) {
  EXPECT_EQ(TextToToken(" a b c "), "a_b_c");
  EXPECT_EQ(TextToToken(""), "");
  EXPECT_EQ(TokenToText("_a_b_"), "a b");
  EXPECT_EQ(TokenToText("A__B"), "A  B");
  for (const std::string_view text : {"Station 7", "x", "a  b"}) {
    EXPECT_EQ(TokenToText(TextToToken(text)), text);
  }
}

// The result is printable ASCII of at most 13 characters, trimmed after the cut. Underscores are
// read as blanks, and a tab and some bytes are written as '*'. The 13-character cut of
// "abcdefghijkl mnop" ends in a blank, which the trim then removes.
TEST(TextCleaningTest, DeviceTextIsPlainAsciiOfThirteenCharacters) {
  const TTextCase cases[] = {
      {"\xD6lpumpe_Nr._15 links", "Olpumpe Nr. 1"},
      {"M\xFCller", "Muller"},
      {"Ma\xDF", "Mas"},
      {"Tab\there", "Tab*here"},
      {"\x80uro", "Euro"},
      {"\x81\x7F", "**"},
      {"\xFF\xD7\xF7\xA1", "yx:!"},
      {"\x8A\x8C\x9A\x9C\x9F\x83", "SOsoYf"},
      {"\xC0\xC6\xC7\xC8\xCB\xCC\xCF\xD0\xD1", "AACEEIIDN"},
      {"\xD2\xD6\xD8\xD9\xDC\xDD\xDE", "OOOUUYT"},
      {"\xE0\xE6\xE7\xE8\xEB\xEC\xEF\xF0\xF1", "aaceeiidn"},
      {"\xF2\xF6\xF8\xF9\xFC\xFD\xFE", "ooouuyt"},
      {"abcdefghijkl mnop", "abcdefghijkl"},
      {"___", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Expected));
    EXPECT_EQ(ToDeviceText(c.Text), c.Expected);
  }
  // Every byte from 1 to 255 must map to exactly one printable character, so no input byte can
  // shorten or lengthen the result or leave a control code in it.
  for (int b = 1; b < 256; ++b) {
    const std::string out = ToDeviceText(std::string("a") + static_cast<char>(b) + "b");
    ASSERT_EQ(out.size(), 3u) << b;
    const auto middle = static_cast<unsigned char>(out[1]);
    EXPECT_TRUE(middle >= 32 && middle <= 126) << b;
  }
}

}  // namespace

/*
 * Tests conversion between a single-byte code page and UTF-8 or QString. All 256 bytes survive
 * both round trips, code-page characters map to their code points, bytes without a character keep
 * their value as C1 controls, text that cannot be mapped or is malformed becomes '?', and CutText
 * shortens to a bound.
 */
#include "common/ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, EveryByteSurvivesTheRoundTripThroughUtf8AndQString) {
  std::string all;
  for (int c = 0; c < 256; ++c) {
    all.push_back(static_cast<char>(c));
  }
  // The round trip holds for every byte only because undefined bytes such as 0x81 map to the code
  // point of the same value.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(QStringToAnsi(AnsiToQString(all)), all);
  EXPECT_EQ(AnsiToQString(all).size(), 256);
}

TEST(Ansi, CodePageSpecificCharacters) {
  struct Case {
    unsigned char byte;
    char32_t codePoint;
  };
  const Case cases[] = {
      {0x80, 0x20AC},  // euro sign
      {0x8A, 0x0160},  // S caron
      {0x9F, 0x0178},  // Y diaeresis
      {0x81, 0x0081},  // undefined: kept as C1 control
      {0x9D, 0x009D},  // undefined
      {0xB5, 0x00B5},  // micro sign of the unit texts
      {0xDF, 0x00DF},  // sharp s
      {0x41, 0x0041},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToCodePoint(c.byte), c.codePoint) << int(c.byte);
    EXPECT_EQ(CodePointToAnsi(c.codePoint), c.byte) << int(c.byte);
  }
  // A character outside the code page gives -1 instead of a byte.
  EXPECT_EQ(CodePointToAnsi(0x4E2D), -1);
}

TEST(Ansi, UnmappableAndMalformedInputBecomesQuestionMarks) {
  // ü becomes 0xFC and the euro sign 0x80.
  EXPECT_EQ(Utf8ToAnsi("M\xC3\xBCller \xE2\x82\xAC"), "M\xFCller \x80");
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD!"), "?!");  // a CJK character
  EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");          // truncated sequence
  EXPECT_EQ(Utf8ToAnsi("\xFF"
                       "b"),
            "?b");                               // invalid lead byte
  EXPECT_EQ(Utf8ToAnsi("\xE2\x28\xA1"), "?(?");  // bad continuation
  // A four-byte character becomes a single '?', not one per byte.
  EXPECT_EQ(QStringToAnsi(QString::fromUtf8("Ma\xC3\x9F \xF0\x9F\x98\x80")), "Ma\xDF ?");
}

TEST(Ansi, CutTextKeepsAtMostTheBound) {
  // kShortTextLength keeps 13 characters here, "Station 12345", and kLongTextLength cuts 300
  // characters to 255.
  EXPECT_EQ(CutText("Station 123456789", kShortTextLength), "Station 12345");
  EXPECT_EQ(CutText("short", kShortTextLength), "short");
  EXPECT_EQ(CutText(std::string(300, 'x'), kLongTextLength).size(), 255u);
}

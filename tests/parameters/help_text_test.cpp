/*
 * Tests the conversion between the stored help text and what the user edits. The stored form holds
 * pieces joined by '|', with '_' for a space, and is read either as a fixed list of kHelpTextLines
 * lines or as a memo whose lines are joined by '\n'. Loading trims each piece, turns underscores
 * into spaces and pads or cuts to that fixed count. Saving turns spaces back into underscores,
 * drops trailing empty lines and writes '~' for characters the stored form cannot hold. The memo
 * filter refuses '|' and non-ASCII input and caps the length at kHelpTextMaxLength.
 */
#include "parameters/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qstring_print.h"

namespace {

// Pads the expected lines with empty strings up to kHelpTextLines, because HelpTextLines always
// returns that many when it gets no more pieces than that.
std::vector<std::string> Lines(std::vector<std::string> first) {
  first.resize(kHelpTextLines);
  return first;
}

}  // namespace

TEST(HelpTextTest, ThreePiecesOpenAsThreeLinesAndSevenEmpty) {
  const std::string stored =
      "Kraft_zu_hoch|Teil_pr\xfc"
      "fen|Weg_zu_kurz";
  EXPECT_EQ(HelpTextLines(stored), Lines({"Kraft zu hoch",
                                          "Teil pr\xfc"
                                          "fen",
                                          "Weg zu kurz"}));
  // The memo joins all ten lines with '\n', so three pieces are followed by seven more newlines:
  // one after the third piece and six between the seven empty lines.
  EXPECT_EQ(HelpTextToMemo(stored),
            QStringLiteral("Kraft zu hoch\nTeil prüfen\nWeg zu kurz\n\n\n\n\n\n\n"));
}

TEST(HelpTextTest, SavingUnchangedGivesBackTheStoredText) {
  const std::string texts[] = {
      "",
      "Kraft_zu_hoch|Teil_pruefen|Weg_zu_kurz",
      "eins||drei",
      "1|2|3|4|5|6|7|8|9|10",
  };
  // Both routes, through the line list and through the memo, must give back the stored text byte
  // for byte, including the empty text, an empty middle piece and a full ten pieces.
  for (const std::string& stored : texts) {
    EXPECT_EQ(HelpTextFromLines(HelpTextLines(stored)), stored) << stored;
    EXPECT_EQ(HelpTextFromMemo(HelpTextToMemo(stored)), stored) << stored;
  }
}

TEST(HelpTextTest, LoadingTrimsAndDropsPiecesBeyondTen) {
  // Underscores at either end of a piece and tabs or spaces are trimmed on loading, so "__a_b__"
  // reads as "a b". Pieces beyond the tenth are dropped, not joined onto the last line.
  EXPECT_EQ(HelpTextLines("__a_b__|\t c \t"), Lines({"a b", "c"}));
  EXPECT_EQ(HelpTextLines("1|2|3|4|5|6|7|8|9|10|11|12"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST(HelpTextTest, SavingEncodesEachLine) {
  struct TCase {
    std::vector<std::string> lines;
    std::string stored;
  };
  // On saving, trailing whitespace goes but leading spaces stay as underscores, '|' and non-ASCII
  // bytes become '~', trailing empty lines vanish, whitespace-only lines count as empty and an
  // eleventh line is cut off.
  const TCase cases[] = {
      {{"a b  ", "  c"}, "a_b|__c"},
      {{"x|y", "gr\xfc\xdf"}, "x~y|gr~~"},
      {{"", "", "z", "", ""}, "||z"},
      {{"   ", "\t"}, ""},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, "1|2|3|4|5|6|7|8|9|10"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(HelpTextFromLines(c.lines), c.stored) << c.stored;
  }
}

TEST(HelpTextTest, MemoRefusesBarAndNonAsciiAndKeepsTheLimit) {
  EXPECT_TRUE(HelpTextCharAllowed(QLatin1Char('a')));
  EXPECT_TRUE(HelpTextCharAllowed(QLatin1Char('\n')));
  EXPECT_TRUE(HelpTextCharAllowed(QLatin1Char('~')));
  EXPECT_FALSE(HelpTextCharAllowed(QLatin1Char('|')));
  EXPECT_FALSE(HelpTextCharAllowed(QChar(0xE4)));    // ä
  EXPECT_FALSE(HelpTextCharAllowed(QChar(0x20AC)));  // euro sign, byte 0x80
  // The bar, the umlaut and the euro sign are removed, while the newline stays.
  EXPECT_EQ(FilterHelpText(QStringLiteral("a|bä\nc€d")), QStringLiteral("ab\ncd"));
  // 500 characters of input are cut down to kHelpTextMaxLength.
  EXPECT_EQ(FilterHelpText(QString(500, QLatin1Char('x'))).size(), kHelpTextMaxLength);
}

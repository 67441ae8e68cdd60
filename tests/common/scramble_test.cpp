/*
 * Checks ScrambleText and UnscrambleText, which turn any bytes into text made only of the 64
 * characters of kScrambleAlphabet and back again. Unscrambling ignores characters outside the
 * alphabet and gives an empty text when the input does not check out, so the changed, cut and
 * foreign texts below all read as empty.
 */
#include "common/scramble.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

// All 256 byte values, once each and in order.
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  return all;
}

TEST(ScrambleTest, AlphabetIsSixtyFourDistinctHarmlessCharacters) {
  ASSERT_EQ(kScrambleAlphabet.size(), 64u);
  const std::set<char> distinct(kScrambleAlphabet.begin(), kScrambleAlphabet.end());
  EXPECT_EQ(distinct.size(), 64u);
  for (const char c : kScrambleAlphabet) {
    EXPECT_TRUE(c > ' ' && c < 127) << c;
    // None of blank, underscore, comma, quote, bar, "=", ";" or the brackets, which separate or
    // quote fields in the ini lines and replies of these files.
    EXPECT_EQ(std::string_view(" _,\"|=;[]").find(c), std::string_view::npos) << c;
  }
}

TEST(ScrambleTest, RoundTripsAndWritesOnlyAlphabetCharacters) {
  const std::vector<std::string> texts = {
      "",          "a",
      "Passwort",  "with blank, comma and \"quotes\"",
      "M\xFCller", "ends in NUL\0"s,
      AllBytes(),  std::string(1000, 'x'),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.size());
    const std::string scrambled = ScrambleText(text);
    // Four bytes more than the text, rounded up to groups of three, each written as four
    // characters: 0 to 2 bytes give 8 characters and 3 bytes give 12.
    EXPECT_EQ(scrambled.size(), (text.size() + 4 + 2) / 3 * 4);
    EXPECT_EQ(scrambled.find_first_not_of(kScrambleAlphabet), std::string::npos);
    EXPECT_EQ(UnscrambleText(scrambled), text);
  }
}

// A character equal to its position byte scrambles to NUL, which looks like
// padding at the end; every value of the last byte must still come back.
TEST(ScrambleTest, EveryLastByteSurvivesAtEveryLength) {
  // Lengths 1 to 7 cover every remainder of the length modulo three at least twice.
  for (std::size_t length = 1; length <= 7; ++length) {
    for (int last = 0; last < 256; ++last) {
      std::string text(length - 1, 'k');
      text.push_back(static_cast<char>(last));
      ASSERT_EQ(UnscrambleText(ScrambleText(text)), text) << length << " " << last;
    }
  }
}

TEST(ScrambleTest, SameCharacterScramblesDifferentlyByPosition) {
  // Without the position bytes, 30 equal characters would give ten equal
  // groups of four.
  const std::string scrambled = ScrambleText(std::string(30, 'a'));
  // 30 bytes give 48 characters, so there are 12 groups, all of which must differ.
  std::set<std::string> groups;
  for (std::size_t i = 0; i + 4 <= scrambled.size(); i += 4) {
    groups.insert(scrambled.substr(i, 4));
  }
  EXPECT_EQ(groups.size(), scrambled.size() / 4);
}

TEST(ScrambleTest, CharactersOutsideTheAlphabetAreSkipped) {
  const std::string scrambled = ScrambleText("Geheim 42");
  std::string spread;
  for (const char c : scrambled) {
    spread += c;
    // Blank, CR, LF and underscore all lie outside the alphabet.
    spread += " \r\n_";
  }
  EXPECT_EQ(UnscrambleText(spread), "Geheim 42");
}

TEST(ScrambleTest, AnyChangedCharacterReadsAsEmpty) {
  const std::string scrambled = ScrambleText("Geheim 42");
  for (std::size_t i = 0; i < scrambled.size(); ++i) {
    std::string changed = scrambled;
    const std::size_t index = kScrambleAlphabet.find(changed[i]);
    // Steps to the next alphabet character, wrapping at the end, so every change still uses a
    // valid character.
    changed[i] = kScrambleAlphabet[(index + 1) % kScrambleAlphabet.size()];
    EXPECT_EQ(UnscrambleText(changed), "") << i;
  }
  // Losing the last character or the whole first group also reads as empty.
  EXPECT_EQ(UnscrambleText(scrambled.substr(0, scrambled.size() - 1)), "");
  EXPECT_EQ(UnscrambleText(scrambled.substr(4)), "");
}

TEST(ScrambleTest, TextsNotMadeByScrambleReadAsEmpty) {
  const std::string_view texts[] = {
      "", "abc", "!!!!", "yyyy", "yyyyyyyy", "hello world", "Passwort", "\xFF\xFE\xFD",
  };
  for (const auto text : texts) {
    EXPECT_EQ(UnscrambleText(text), "") << text;
  }
}

}  // namespace

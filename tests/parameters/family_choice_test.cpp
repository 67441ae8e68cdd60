#include "parameters/family_choice.h"

#include <gtest/gtest.h>

#include "qstring_print.h"

TEST(FamilyChoiceTest, FiveVersionsWithLevantisFromTheFourth) {
  const QString captions[] = {"Ab Version 199906", "Ab Version 200202", "Ab Version 200301",
                              "Ab Version 200401", "Ab Version 200801"};
  ASSERT_EQ(FirmwareChoices().size(), 5u);
  for (int level = 0; level < 5; ++level) {
    EXPECT_EQ(FirmwareChoices()[level].Level, level);
    EXPECT_EQ(FirmwareChoices()[level].Caption(), captions[level]);
    EXPECT_EQ(LevantisAllowed(level), level >= 3) << level;
  }
  EXPECT_FALSE(LevantisAllowed(-1));
  EXPECT_FALSE(LevantisAllowed(5));
}

TEST(FamilyChoiceTest, StoredValueDecodesAndEncodes) {
  struct TCase {
    int stored;
    TFamilyChoice choice;
    int written;  // encoding the decoded choice again
  };
  const TCase cases[] = {
      {0, {0, false}, 0},
      {3, {3, false}, 3},
      {0x83, {3, true}, 0x83},
      {0x84, {4, true}, 0x84},
      // LEVANTIS does not exist below the fourth generation.
      {0x82, {2, false}, 2},
      {0x80, {0, false}, 0},
      // Unknown generations read as the newest.
      {0x7F, {4, false}, 4},
      {0xFF, {4, true}, 0x84},
      // Bits above bit 7 are no part of the value.
      {0x103, {3, false}, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.stored);
    const TFamilyChoice choice = DecodeFamilyChoice(c.stored);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(EncodeFamilyChoice(choice), c.written);
  }
  EXPECT_EQ(EncodeFamilyChoice({1, true}), 1);
}

/*
 * Checks the free functions of the parameter set: deriving a firmware level from a version number,
 * reading family and level from an identification text and writing one back, default programs per
 * family and level, clearing a slot, packing two filter settings into one code, and the name
 * tables for display values, window codes, sensors and other settings.
 */
#include "parameters/parameter_set.h"

#include <gtest/gtest.h>

#include "qstring_print.h"

TEST(ParameterSetTest, FirmwareLevelFollowsTheVersionLimits) {
  const struct {
    int32_t version;
    int level;
  } cases[] = {
      {0, 0},      {200200, 0}, {200201, 1}, {200300, 1}, {200301, 2},
      {200400, 2}, {200401, 3}, {200799, 3}, {200800, 4}, {210000, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirmwareLevelOf(c.version), c.level) << c.version;
  }
}

TEST(ParameterSetTest, FamilyAndLevelOfIdentificationTexts) {
  const struct {
    const char* info;
    TFamilyLevel expected;
  } cases[] = {
      {"", {kFamilyOktavis, 0}},
      {"   ", {kFamilyOktavis, 0}},
      // What older saves wrote: no version, so level 0 whatever the set was.
      {"OKTAVIS 6148", {kFamilyOktavis, 0}},
      {"LEVANTIS 2875", {kFamilyLevantis, 0}},
      {"OKTAVIS 6148 VERSION: 200901 SN: 58203 CAL.DAT.: 15.03.2024 HW: 0x0011",
       {kFamilyOktavis, 4}},
      {"LEVANTIS 2875 VERSION: 200350 SN: 7", {kFamilyLevantis, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FamilyLevelOfInfo(c.info), c.expected) << c.info;
  }
}

TEST(ParameterSetTest, SavedInfoReopensWithTheSameFamilyAndLevel) {
  for (const int family : {kFamilyOktavis, kFamilyLevantis}) {
    // Every family and level up to the newest survives a write and re-read.
    for (int level = 0; level <= kNewestFirmwareLevel; ++level) {
      const std::string info = InfoOfFamilyLevel({family, level});
      EXPECT_EQ(FamilyLevelOfInfo(info), (TFamilyLevel{family, level})) << info;
    }
  }
  // The version written lies inside the level's range: 199906 is at most 200200, so level 0;
  // 200801 is at least 200800, so level 4.
  EXPECT_EQ(InfoOfFamilyLevel({kFamilyOktavis, 0}), "OKTAVIS 6148 VERSION: 199906");
  EXPECT_EQ(InfoOfFamilyLevel({kFamilyLevantis, 4}), "LEVANTIS 2875 VERSION: 200801");
}

TEST(ParameterSetTest, LevelZeroProgramMarksTheMissingSettings) {
  // At level 0 the settings that level lacks are -1, including all three G values and the tenth N
  // value.
  const TProgramRec old = DefaultProgram(kFamilyOktavis, 0);
  EXPECT_EQ(old.IncrementalStartMode, -1);
  EXPECT_EQ(old.LinesPerPage, -1);
  EXPECT_EQ(old.MeasurementsPerPage, -1);
  EXPECT_EQ(old.ValuesG, (std::array<int32_t, 3>{-1, -1, -1}));
  EXPECT_EQ(old.ValuesN[9], -1);
  EXPECT_EQ(old.TransferLimit, -1);
  EXPECT_EQ(old.ReductionFactor, -1);
  EXPECT_EQ(old.Numeric4Page, -1);
  EXPECT_EQ(old.Numeric5Page, -1);

  const TProgramRec current = DefaultProgram(kFamilyLevantis, 1);
  EXPECT_EQ(current.IncrementalStartMode, 0);
  EXPECT_EQ(current.LinesPerPage, 80);
  EXPECT_EQ(current.MeasurementsPerPage, 2);
  EXPECT_EQ(current.TransferLimit, 8000);
  EXPECT_EQ(current.Numeric5Page, 0);
  EXPECT_EQ(current.Name, "-------------");
  // Numeric5Page depends on the family as well: at level 1 one family has 0 and the other -1.
  EXPECT_EQ(DefaultProgram(kFamilyOktavis, 1).Numeric5Page, -1);
}

TEST(ParameterSetTest, ClearProgramTakesTheSetsDefaultsAndDropsTheFlags) {
  TParameterSet set;
  set.Family = kFamilyLevantis;
  set.Level = 4;
  TProgramSlot& slot = set.Slots[7];
  slot.Program.Name = "Alt";
  slot.Program.Windows[3].Kind = 2;
  slot.Present = slot.Selected = slot.Calibrate = true;
  // Clearing resets the program to the defaults of the set's family and level and clears all three
  // slot flags.
  ClearProgram(set, 7);
  EXPECT_EQ(slot.Program, DefaultProgram(kFamilyLevantis, 4));
  EXPECT_FALSE(slot.Present);
  EXPECT_FALSE(slot.Selected);
  EXPECT_FALSE(slot.Calibrate);
  ClearProgram(set, kProgramSlots);  // out of range: nothing happens
}

TEST(ParameterSetTest, FiltersPackIntoOneCode) {
  const struct {
    int x, y, code;
  } cases[] = {{0, 0, 0}, {4, 4, 1}, {7, 7, 2}, {3, 5, 189}, {0, 7, 143}, {7, 0, 248}};
  for (const auto& c : cases) {
    EXPECT_EQ(PackFilters(c.x, c.y), c.code) << c.x << "," << c.y;
    // Both outputs start at 9 so the test sees that UnpackFilters writes each of them.
    uint8_t x = 9, y = 9;
    UnpackFilters(c.code, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  uint8_t x = 0, y = 0;
  // Code 3 is not produced for any pair here but unpacks to 7, 7, the same pair as code 2.
  UnpackFilters(3, x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 7);
}

TEST(ParameterSetTest, DisplayValueNames) {
  const struct {
    int code;
    const char16_t* name;
  } cases[] = {
      {0, u"Keine Anzeige"},
      {1, u"Y-Minimum (X)"},
      {8, u"Letzter Wert (Y)"},
      {9, u"F1 Eintritt (X)"},
      {16, u"F1 Maximum (Y)"},
      {17, u"F2 Eintritt (X)"},
      {88, u"F10 Maximum (Y)"},
      {89, u"1. Schaltvorgang (X)"},
      {90, u"1. Schaltvorgang (Y)"},
      {91, u"2. Schaltvorgang (X)"},
      {128, u"20. Schaltvorgang (Y)"},
      {129, u"Vorlaufweg"},
      {139, u"1. Schaltvorg. hinlaufende Kurve (X)"},
      {147, u"Differenzweg (elektrisch)"},
      {148, u""},
      {-1, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayValueName(c.code), QString::fromUtf16(c.name)) << c.code;
  }
}

TEST(ParameterSetTest, SwitchWindowsHaveTheirOwnCodeNames) {
  // Names depend on the window kind passed in; a code a table has no entry for gives an empty
  // string, as with kind 8 or entry 4 for kind 10.
  EXPECT_EQ(WindowKindName(2), QStringLiteral("Hysterese"));
  EXPECT_EQ(WindowKindName(11), QStringLiteral("S-Negativ"));
  EXPECT_EQ(WindowKindName(8), QString());
  EXPECT_EQ(WindowEntryLabel(1), QStringLiteral("Eintritt"));
  EXPECT_EQ(WindowEntryLabel(10), QStringLiteral("Nur 1. Schaltp."));
  EXPECT_EQ(WindowExitLabel(11), QStringLiteral("Rest löschen"));
  EXPECT_EQ(WindowDirectionLabel(10), QStringLiteral("Halbkurve"));
  EXPECT_EQ(WindowEntryName(3, 4), QStringLiteral("Egal"));
  EXPECT_EQ(WindowEntryName(10, 1), QStringLiteral("Ja"));
  EXPECT_EQ(WindowEntryName(10, 4), QString());
  EXPECT_EQ(WindowDirectionName(1, 1), QStringLiteral("Negativ"));
  EXPECT_EQ(WindowDirectionName(11, 1), QStringLiteral("Rücklaufend"));
  EXPECT_EQ(SensorXName(9), QStringLiteral("Inkremental Drehmoment"));
  EXPECT_EQ(SensorXName(1), QString());
  EXPECT_EQ(SensorYName(1), QStringLiteral("Piezo"));
  EXPECT_EQ(ShuntName(4), QStringLiteral("300 kOhm"));
  EXPECT_EQ(FunctionName(5), QStringLiteral("Klassier-Y"));
  EXPECT_EQ(FilterName(7), QStringLiteral("400 Hz"));
  EXPECT_EQ(OutputMediumName(3), QStringLiteral("Trivalon"));
}

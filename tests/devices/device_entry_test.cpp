/*
 * Checks how TDeviceEntry is filled, both by default construction and by NewDeviceEntry, and the
 * helpers that depend on it: CutEntryTexts bounds text lengths, FirmwareSupported and FamilyName
 * depend on the family, and EntryCaption and EntryTitle build display texts from the station name.
 */
#include "devices/device_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/translation.h"

namespace {

// Builds a default entry with only the family and firmware set, since the helpers tested with it
// read no other fields.
TDeviceEntry Entry(int family, int32_t firmware) {
  TDeviceEntry entry;
  entry.Family = static_cast<int16_t>(family);
  entry.FirmwareVersion = firmware;
  return entry;
}

}  // namespace

TEST(DeviceEntryTest, DefaultEntryIsZeroFilledApartFromTheFamilyDefaults) {
  const TDeviceEntry entry;
  EXPECT_EQ(entry.Family, kFamilyOktavis);
  // All ten acquisition bits except those only the LEVANTIS family knows.
  EXPECT_EQ(entry.AcquisitionFlags, 1023u - 32u - 256u - 512u);
  EXPECT_EQ(entry.IndexMode, 3);
  EXPECT_FALSE(entry.Active);
  EXPECT_FALSE(entry.Online);
  EXPECT_EQ(entry.Address, 0);
  EXPECT_EQ(entry.LastProgram, 0);
  EXPECT_EQ(entry.Group, nullptr);
  EXPECT_EQ(entry.DailyStatistics, TDailyStatistics{});
}

TEST(DeviceEntryTest, NewEntryTakesTheRegistrationDefaults) {
  // The serial number also becomes the group master and is put into the station name. A new entry
  // is online but not active.
  const TDeviceEntry oktavis = NewDeviceEntry("12345", kFamilyOktavis, 7);
  EXPECT_EQ(oktavis.SerialNumber, "12345");
  EXPECT_EQ(oktavis.GroupMaster, "12345");
  EXPECT_EQ(oktavis.StationName, "Station 12345");
  EXPECT_TRUE(oktavis.Online);
  EXPECT_FALSE(oktavis.Active);
  EXPECT_EQ(oktavis.Address, 7);
  EXPECT_EQ(oktavis.AcquisitionFlags, 1023u & ~kLevantisOnlyFlags);
  EXPECT_EQ(oktavis.IndexMode, 3);

  // An entry made with kFamilyLevantis keeps all ten acquisition bits, 1023.
  const TDeviceEntry levantis = NewDeviceEntry("L-1", kFamilyLevantis, 0);
  EXPECT_EQ(levantis.Family, kFamilyLevantis);
  EXPECT_EQ(levantis.AcquisitionFlags, 1023u);
}

// The 20-character serial is cut to 13 characters before the station name is built from it, so the
// name carries the cut serial.
TEST(DeviceEntryTest, NewEntryCutsALongSerialAndItsStationName) {
  const std::string serial(20, '9');
  const TDeviceEntry entry = NewDeviceEntry(serial, kFamilyOktavis, 1);
  EXPECT_EQ(entry.SerialNumber, std::string(13, '9'));
  EXPECT_EQ(entry.GroupMaster, entry.SerialNumber);
  EXPECT_EQ(entry.StationName, "Station " + std::string(13, '9'));
}

// Serial-like fields are cut to 13 characters, free texts to 63 and unit texts to 4.
TEST(DeviceEntryTest, CutEntryTextsBoundsEveryText) {
  TDeviceEntry entry;
  const std::string longText(300, 'x');
  entry.SerialNumber = entry.GroupMaster = entry.DuoPartner = longText;
  entry.StationName = entry.Remark = entry.Component = entry.Batch = entry.Index = longText;
  entry.Ident4List = entry.Ident5List = entry.ZoomText = entry.RemarkOverride = longText;
  entry.UnitXText = entry.UnitYText = longText;
  entry.WindowTexts[10] = longText;
  CutEntryTexts(entry);
  for (const std::string* text : {&entry.SerialNumber, &entry.GroupMaster, &entry.DuoPartner}) {
    EXPECT_EQ(text->size(), 13u);
  }
  for (const std::string* text : {&entry.StationName, &entry.Remark, &entry.Component, &entry.Batch,
                                  &entry.Index, &entry.Ident4List, &entry.Ident5List,
                                  &entry.ZoomText, &entry.RemarkOverride, &entry.WindowTexts[10]}) {
    EXPECT_EQ(text->size(), 63u);
  }
  EXPECT_EQ(entry.UnitXText.size(), 4u);
  EXPECT_EQ(entry.UnitYText.size(), 4u);
}

// The lowest supported firmware depends on the family: 200101 for kFamilyOktavis and 200500 for
// kFamilyLevantis. The unknown family 4711 is already supported at 200101.
TEST(DeviceEntryTest, FirmwareSupportDependsOnTheFamily) {
  struct TCase {
    int family;
    int32_t firmware;
    bool supported;
  };
  const TCase cases[] = {
      {kFamilyOktavis, 200100, false},  {kFamilyOktavis, 200101, true},  {kFamilyOktavis, 0, false},
      {kFamilyLevantis, 200499, false}, {kFamilyLevantis, 200500, true}, {4711, 200101, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FirmwareSupported(Entry(c.family, c.firmware)), c.supported)
        << c.family << " " << c.firmware;
  }
}

// Every family code other than kFamilyLevantis, including the unknown 1234, gets the
// kFamilyOktavis name.
TEST(DeviceEntryTest, FamilyNameIsOktavisForEveryFamilyButLevantis) {
  EXPECT_EQ(FamilyName(Entry(kFamilyLevantis, 0)), QStringLiteral("LEVANTIS 2875"));
  EXPECT_EQ(FamilyName(Entry(kFamilyOktavis, 0)), QStringLiteral("OKTAVIS 6148"));
  EXPECT_EQ(FamilyName(Entry(1234, 0)), QStringLiteral("OKTAVIS 6148"));
}

TEST(DeviceEntryTest, CaptionAndTitleNameTheStation) {
  TDeviceEntry entry = NewDeviceEntry("A1", kFamilyOktavis, 3);
  // The Windows-1252 byte must come out as the matching Unicode character, and "%2" must survive
  // as text rather than be filled in as a placeholder.
  entry.StationName = "Presse \xE4 %2";  // a Windows-1252 umlaut and a placeholder look-alike
  entry.FirmwareVersion = 200301;
  EXPECT_EQ(EntryCaption(&entry), QStringLiteral("Presse ä %2 (A1)"));
  EXPECT_EQ(EntryTitle(&entry), QStringLiteral("\"Presse ä %2\" (A1) - V200301"));
  // A null entry gives "***" for both texts instead of being dereferenced.
  EXPECT_EQ(EntryCaption(nullptr), QStringLiteral("***"));
  EXPECT_EQ(EntryTitle(nullptr), QStringLiteral("***"));
}

TEST(DeviceEntryTest, StationNameFollowsTheDictionary) {
  TTranslator translator;
  // The dictionary line holds tab-separated texts; with the English language set, "Station %1"
  // becomes "Machine %1".
  translator.LoadFromText("Station %1\tStation %1\tMachine %1\n");
  translator.SetLanguage(TTranslator::kEnglish);
  SetProgramTranslator(&translator);
  const TDeviceEntry entry = NewDeviceEntry("77", kFamilyOktavis, 1);
  // The translator is detached right away so that later tests see untranslated texts. The entry
  // keeps the name it got when it was made.
  SetProgramTranslator(nullptr);
  EXPECT_EQ(entry.StationName, "Machine 77");
}

/*
 * Checks the device list file, an INI text with one section per serial number that holds key lines
 * and comma lists for modes, texts and counters. LoadDeviceList reads the sections into entries
 * and fills in defaults for missing keys. A full SaveDeviceList rewrites every entry and reports
 * ClearModified. A partial save refreshes only the operation keys in the file and keeps every
 * other key and section, even those of entries no longer in the list. The shared
 * TDeviceListWarnings makes a failing file warn only once.
 */
#include "devices/device_list_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "settings/user_ini.h"
#include "support/temp_folder.h"

namespace {

// The golden file lies in the test data folder given at build time, and every test that compares
// bytes is pinned to it.
const std::string kGolden = std::string(TRIVALON_TEST_DATA) + "/devices.inf";

const std::array<int32_t, 24> kHourIo = {0,  0,  0,  0,  0,  0, 3, 12, 40, 38, 41, 39,
                                         22, 35, 44, 37, 30, 9, 0, 0,  0,  0,  0,  0};
const std::array<int32_t, 24> kHourNio = {0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3,
                                          1, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0};

// The golden file's entries as the program holds them.
std::vector<TDeviceEntry> GoldenEntries() {
  TDeviceEntry press;
  press.SerialNumber = "58203";
  press.GroupMaster = "61007";
  press.DuoPartner = "61007";
  press.Active = true;
  press.Online = true;
  press.Address = 5;
  press.StationName = "Presse \xD6lpumpe";
  press.Family = kFamilyOktavis;
  press.Hardware = 17;
  press.FirmwareVersion = 200901;
  press.CalibrationDate = 1394928000;
  // The top bit is set together with the low acquisition bits 223.
  press.AcquisitionFlags = 0x80000000u | 223u;
  press.Remark = "Linie 3";
  press.ComponentMode = 1;
  press.BatchMode = 2;
  press.IndexMode = 3;
  press.Component = "Welle, lang";
  press.Batch = "Charge \"A\"";
  press.Index = "17";
  press.DailyStatistics.Day = 16420;
  for (std::size_t h = 0; h < 24; ++h) {
    press.DailyStatistics.Counts[h] = {kHourIo[h], kHourNio[h]};
  }
  // Program counters start at index 24, so these are programs 0, 2 and 31.
  press.DailyStatistics.Counts[24 + 0] = {120, 4};
  press.DailyStatistics.Counts[24 + 2] = {88, 1};
  press.DailyStatistics.Counts[24 + 31] = {5, 1};

  TDeviceEntry tester;
  tester.SerialNumber = "61007";
  tester.GroupMaster = "61007";
  tester.Address = 12;
  tester.StationName = "Station 61007";
  tester.Family = kFamilyLevantis;
  tester.FirmwareVersion = 200501;
  tester.AcquisitionFlags = 1023;
  tester.IndexMode = 3;
  return {press, tester};
}

// Only the fields listed here are compared, so values outside this list may differ between the two
// entries.
void ExpectSamePersistentFields(const TDeviceEntry& a, const TDeviceEntry& b) {
  EXPECT_EQ(a.SerialNumber, b.SerialNumber);
  EXPECT_EQ(a.GroupMaster, b.GroupMaster);
  EXPECT_EQ(a.DuoPartner, b.DuoPartner);
  EXPECT_EQ(a.Active, b.Active);
  EXPECT_EQ(a.Online, b.Online);
  EXPECT_EQ(a.Address, b.Address);
  EXPECT_EQ(a.StationName, b.StationName);
  EXPECT_EQ(a.Family, b.Family);
  EXPECT_EQ(a.Hardware, b.Hardware);
  EXPECT_EQ(a.FirmwareVersion, b.FirmwareVersion);
  EXPECT_EQ(a.CalibrationDate, b.CalibrationDate);
  EXPECT_EQ(a.AcquisitionFlags, b.AcquisitionFlags);
  EXPECT_EQ(a.Remark, b.Remark);
  EXPECT_EQ(a.ComponentMode, b.ComponentMode);
  EXPECT_EQ(a.BatchMode, b.BatchMode);
  EXPECT_EQ(a.IndexMode, b.IndexMode);
  EXPECT_EQ(a.Component, b.Component);
  EXPECT_EQ(a.Batch, b.Batch);
  EXPECT_EQ(a.Index, b.Index);
  EXPECT_EQ(a.DailyStatistics, b.DailyStatistics);
}

class DeviceListFileTest : public ::testing::Test {
 protected:
  // Loads one section written as file text.
  TDeviceEntry LoadSection(const std::string& text) {
    EXPECT_TRUE(WriteFileBytes(file_, text));
    TDeviceListLoad load = LoadDeviceList(file_);
    EXPECT_EQ(load.Entries.size(), 1u);
    return load.Entries.empty() ? TDeviceEntry{} : load.Entries.front();
  }

  // folder_ is declared before file_, which is built from it. warnings_ lives through the whole
  // test, so a repeated warning is suppressed across saves.
  TTempFolder folder_;
  std::string file_ = folder_.File("devices.inf");
  TDeviceListWarnings warnings_;
};

}  // namespace

// Writing the expected entries must reproduce the golden file exactly, so key order, quoting,
// number format and line ends all have to match.
TEST_F(DeviceListFileTest, GoldenFileReadsIntoTheEntriesAndWritesBackByteForByte) {
  const TDeviceListLoad load = LoadDeviceList(kGolden);
  ASSERT_TRUE(load.FileRead);
  const std::vector<TDeviceEntry> expected = GoldenEntries();
  ASSERT_EQ(load.Entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].SerialNumber);
    ExpectSamePersistentFields(load.Entries[i], expected[i]);
  }

  const TDeviceListSave save = SaveDeviceList(expected, file_, true, warnings_);
  EXPECT_TRUE(save.Written);
  EXPECT_TRUE(save.ClearModified);
  EXPECT_TRUE(save.Warning.isEmpty());
  EXPECT_EQ(ReadFileBytes(file_), ReadFileBytes(kGolden));
}

// An empty section takes the serial from its name and uses it as group master, names the station
// "Noname" and sets all ten acquisition bits whatever the family.
TEST_F(DeviceListFileTest, MissingKeysTakeTheirReadDefaults) {
  const TDeviceEntry entry = LoadSection("[4711]\r\n");
  EXPECT_EQ(entry.SerialNumber, "4711");
  EXPECT_EQ(entry.GroupMaster, "4711");
  EXPECT_EQ(entry.DuoPartner, "");
  EXPECT_FALSE(entry.Active);
  EXPECT_FALSE(entry.Online);
  EXPECT_EQ(entry.Address, 0);
  EXPECT_EQ(entry.StationName, "Noname");
  EXPECT_EQ(entry.Family, kFamilyOktavis);
  EXPECT_EQ(entry.Hardware, 0);
  EXPECT_EQ(entry.FirmwareVersion, 0);
  EXPECT_EQ(entry.CalibrationDate, 0);
  EXPECT_EQ(entry.AcquisitionFlags, 1023u);
  EXPECT_EQ(entry.Remark, "");
  // The file's default "0,0,0", not the index mode of a fresh registration.
  EXPECT_EQ(entry.ComponentMode, 0);
  EXPECT_EQ(entry.BatchMode, 0);
  EXPECT_EQ(entry.IndexMode, 0);
  EXPECT_EQ(entry.Component, "");
  EXPECT_EQ(entry.Batch, "");
  EXPECT_EQ(entry.Index, "");
  EXPECT_EQ(entry.DailyStatistics, TDailyStatistics{});
}

// Selection fills the three modes, Component the three texts (Component, Batch, Index) and
// HourCount1 the IO count of each of the 24 hours. Missing items read as 0 or empty, and items
// past the expected count are dropped.
TEST_F(DeviceListFileTest, CommaListsToleratesMissingAndSurplusItems) {
  struct TCase {
    const char* name;
    std::string lines;
    int32_t modes[3];
    const char* texts[3];
    int32_t hour0;
    int32_t hour23;
  };
  // 9, then 22 ones, then 8 make exactly 24 counters, so 8 lands in hour 23 and 99 and 98 are
  // surplus.
  std::string ones22;
  for (int k = 0; k < 22; ++k) {
    ones22 += "1,";
  }
  const TCase cases[] = {
      {"missing items",
       "Selection=1,2\r\nComponent=A\r\nHourCount1=7\r\n",
       {1, 2, 0},
       {"A", "", ""},
       7,
       0},
      {"surplus items",
       "Selection=1,2,3,4\r\nComponent=a,b,c,d\r\nHourCount1=" + std::string(23 * 2, ',') + "\r\n",
       {1, 2, 3},
       {"a", "b", "c"},
       0,
       0},
      {"blanks separate outside quotes",
       "Selection=4 5 6\r\nComponent=\"a, b\",c d\r\n",
       {4, 5, 6},
       {"a, b", "c", "d"},
       0,
       0},
      {"doubled quotes", "Component=\"x \"\"y\"\"\",,z\r\n", {0, 0, 0}, {"x \"y\"", "", "z"}, 0, 0},
      {"empty items written as nothing", "Component=,,0017\r\n", {0, 0, 0}, {"", "", "0017"}, 0, 0},
      {"empty items in quotes, as older files have them",
       "Component=\"\",\"B\",\"\"\r\n",
       {0, 0, 0},
       {"", "B", ""},
       0,
       0},
      {"surplus counters ignored",
       "HourCount1=9," + ones22 + "8,99,98\r\n",
       {0, 0, 0},
       {"", "", ""},
       9,
       8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TDeviceEntry entry = LoadSection("[1]\r\n" + c.lines);
    EXPECT_EQ(entry.ComponentMode, c.modes[0]);
    EXPECT_EQ(entry.BatchMode, c.modes[1]);
    EXPECT_EQ(entry.IndexMode, c.modes[2]);
    EXPECT_EQ(entry.Component, c.texts[0]);
    EXPECT_EQ(entry.Batch, c.texts[1]);
    EXPECT_EQ(entry.Index, c.texts[2]);
    EXPECT_EQ(entry.DailyStatistics.Counts[0].Io, c.hour0);
    EXPECT_EQ(entry.DailyStatistics.Counts[23].Io, c.hour23);
    EXPECT_EQ(entry.DailyStatistics.Counts[24].Io, 0);  // never spills into the programs
  }
}

// Items are quoted only when they contain a blank, comma, quote, '|' or tab. Empty items are
// written as nothing, and non-ASCII bytes go out bare.
TEST_F(DeviceListFileTest, CommaListItemsAreQuotedOnlyWhenTheReaderWouldSplitThem) {
  struct TCase {
    std::array<std::string, 3> texts;
    const char* line;
  };
  const TCase cases[] = {
      {{"", "", ""}, "Component=,,"},
      {{"Welle", "", "0017"}, "Component=Welle,,0017"},
      {{"a b", "c,d", "e\"f"}, "Component=\"a b\",\"c,d\",\"e\"\"f\""},
      {{"x|y", "t\tu", "\xD6l"}, "Component=\"x|y\",\"t\tu\",\xD6l"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    TDeviceEntry entry = NewDeviceEntry("1", kFamilyOktavis, 1);
    entry.Component = c.texts[0];
    entry.Batch = c.texts[1];
    entry.Index = c.texts[2];
    ASSERT_TRUE(SaveDeviceList(std::vector<TDeviceEntry>{entry}, file_, false, warnings_).Written);
    const std::string text = ReadFileBytes(file_);
    // The line must appear whole between two CRLF line ends, so that a longer line containing it
    // does not count.
    EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << text;
    const TDeviceListLoad load = LoadDeviceList(file_);
    ASSERT_EQ(load.Entries.size(), 1u);
    EXPECT_EQ(load.Entries[0].Component, c.texts[0]);
    EXPECT_EQ(load.Entries[0].Batch, c.texts[1]);
    EXPECT_EQ(load.Entries[0].Index, c.texts[2]);
  }
}

// The 20-digit section name and the Group and Show2 values are cut to 13 characters; Caption,
// Remark and each Component item are cut to 63.
TEST_F(DeviceListFileTest, LongTextsAreCutToTheirFields) {
  const std::string longText(100, 'x');
  const TDeviceEntry entry =
      LoadSection("[" + std::string(20, '7') + "]\r\nGroup=" + longText + "\r\nShow2=" + longText +
                  "\r\nCaption=" + longText + "\r\nRemark=" + longText +
                  "\r\nComponent=" + longText + "," + longText + "," + longText + "\r\n");
  EXPECT_EQ(entry.SerialNumber, std::string(13, '7'));
  EXPECT_EQ(entry.GroupMaster.size(), 13u);
  EXPECT_EQ(entry.DuoPartner.size(), 13u);
  for (const std::string* text :
       {&entry.StationName, &entry.Remark, &entry.Component, &entry.Batch, &entry.Index}) {
    EXPECT_EQ(*text, std::string(63, 'x'));
  }
}

// The "[]" section yields no entry, and its Active key does not attach to the "[12]" section. A
// missing file reads as not read and gives an empty list rather than failing.
TEST_F(DeviceListFileTest, SectionsWithoutNameAreNotEntriesAndAMissingFileIsAnEmptyList) {
  ASSERT_TRUE(WriteFileBytes(file_, "[]\r\nActive=1\r\n\r\n[12]\r\nActive=1\r\n"));
  const TDeviceListLoad load = LoadDeviceList(file_);
  ASSERT_EQ(load.Entries.size(), 1u);
  EXPECT_EQ(load.Entries[0].SerialNumber, "12");

  const TDeviceListLoad missing = LoadDeviceList(folder_.File("none.inf"));
  EXPECT_FALSE(missing.FileRead);
  EXPECT_TRUE(missing.Entries.empty());
}

TEST_F(DeviceListFileTest, AFileWithLoneCrLineEndsReadsLikeTheGoldenFile) {
  std::string text = ReadFileBytes(kGolden);
  // Erasing the '\n' after each '\r' leaves lone CR line ends; the next search starts at the kept
  // '\r', which no longer begins a pair.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at + 1, 1);
  }
  ASSERT_TRUE(WriteFileBytes(file_, text));
  const TDeviceListLoad load = LoadDeviceList(file_);
  EXPECT_TRUE(load.FileRead);
  const std::vector<TDeviceEntry> expected = GoldenEntries();
  ASSERT_EQ(load.Entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ExpectSamePersistentFields(load.Entries[i], expected[i]);
  }
  // The save at the start of operation keeps every entry.
  const TDeviceListSave save = SaveDeviceList(load.Entries, file_, false, warnings_);
  EXPECT_TRUE(save.Written);
  EXPECT_TRUE(save.Notice.isEmpty());
  EXPECT_EQ(ReadFileBytes(file_), ReadFileBytes(kGolden));
}

// Runs once as a partial save and once as a full one. A file of NUL bytes is not read. The save
// then keeps the damaged bytes in a .bak file in the same folder, writes the new list and names
// both paths in the notice, while ClearModified still follows the full flag.
TEST_F(DeviceListFileTest, AnUnreadableFileIsKeptAsideAndTheNoticeNamesBothFiles) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full);
    TTempFolder folder;
    const std::string file = folder.File("devices.inf");
    const std::string damaged(300, '\0');
    ASSERT_TRUE(WriteFileBytes(file, damaged));
    const TDeviceListLoad load = LoadDeviceList(file);
    EXPECT_FALSE(load.FileRead);
    EXPECT_TRUE(load.Entries.empty());

    const std::vector<TDeviceEntry> entries = {NewDeviceEntry("4711", kFamilyOktavis, 3)};
    const TDeviceListSave save = SaveDeviceList(entries, file, full, warnings_);
    EXPECT_TRUE(save.Written);
    EXPECT_EQ(save.ClearModified, full);
    EXPECT_TRUE(save.Warning.isEmpty());
    std::string aside;
    // The kept copy is found by its extension because the test does not fix its exact name.
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
      if (e.path().extension() == ".bak") {
        aside = e.path().string();
      }
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadFileBytes(aside), damaged);
    EXPECT_EQ(save.Notice,
              QStringLiteral("Die Datei \"%1\" war unlesbar und wurde als \"%2\" aufbewahrt.")
                  .arg(QString::fromStdString(file), QString::fromStdString(aside)));
    ASSERT_EQ(LoadDeviceList(file).Entries.size(), 1u);

    // The file is readable now: the next save says nothing.
    EXPECT_TRUE(SaveDeviceList(entries, file, full, warnings_).Notice.isEmpty());
  }
}

// Both names are put into the notice without placeholder substitution, so their "%1" and "%0" stay
// literal.
TEST(SetAsideNoticeTest, PlaceholdersInTheNamesStayAsTheyAre) {
  EXPECT_EQ(SetAsideNotice(QStringLiteral("a%1:s"), QStringLiteral("b%0:s")),
            QStringLiteral("Die Datei \"a%1:s\" war unlesbar und wurde als \"b%0:s\" aufbewahrt."));
}

// The tester's section is missing from the list but stays in the file. In the press section only
// Active, Online, the Component list and the statistics are refreshed, while the station name,
// address, remark and index mode keep their file values. The full save that follows drops the
// tester and writes every field.
TEST_F(DeviceListFileTest, PartialSaveRefreshesOperationValuesAndKeepsTheRest) {
  ASSERT_TRUE(WriteFileBytes(file_, ReadFileBytes(kGolden)));
  // The tester was deleted from the list; the press changed in every field.
  std::vector<TDeviceEntry> entries = {GoldenEntries()[0]};
  TDeviceEntry& press = entries[0];
  press.StationName = "Umbenannt";
  press.Address = 9;
  press.Remark = "neu";
  press.IndexMode = 0;
  press.Active = false;
  press.Online = false;
  press.Component = "Neu";
  press.DailyStatistics.Day = 16421;
  press.DailyStatistics.Counts[5].Nio = 77;

  const TDeviceListSave partial = SaveDeviceList(entries, file_, false, warnings_);
  EXPECT_TRUE(partial.Written);
  EXPECT_FALSE(partial.ClearModified);
  TDeviceListLoad load = LoadDeviceList(file_);
  ASSERT_EQ(load.Entries.size(), 2u);
  EXPECT_EQ(load.Entries[1].SerialNumber, "61007");
  const TDeviceEntry& kept = load.Entries[0];
  EXPECT_EQ(kept.StationName, "Presse \xD6lpumpe");
  EXPECT_EQ(kept.Address, 5);
  EXPECT_EQ(kept.Remark, "Linie 3");
  EXPECT_EQ(kept.IndexMode, 3);
  EXPECT_FALSE(kept.Active);
  EXPECT_FALSE(kept.Online);
  EXPECT_EQ(kept.Component, "Neu");
  EXPECT_EQ(kept.DailyStatistics, press.DailyStatistics);

  const TDeviceListSave full = SaveDeviceList(entries, file_, true, warnings_);
  EXPECT_TRUE(full.ClearModified);
  load = LoadDeviceList(file_);
  ASSERT_EQ(load.Entries.size(), 1u);
  ExpectSamePersistentFields(load.Entries[0], press);
}

// A full save of no entries leaves the file in place with zero bytes instead of deleting it.
TEST_F(DeviceListFileTest, FullSaveOfAnEmptyListEmptiesTheFile) {
  ASSERT_TRUE(WriteFileBytes(file_, ReadFileBytes(kGolden)));
  const TDeviceListSave save = SaveDeviceList(std::vector<TDeviceEntry>{}, file_, true, warnings_);
  EXPECT_TRUE(save.Written);
  EXPECT_TRUE(save.ClearModified);
  EXPECT_TRUE(std::filesystem::exists(file_));
  EXPECT_EQ(ReadFileBytes(file_), "");
}

// The pointer overload writes the rows in vector order, tester first, whatever order the owning
// vector has.
TEST_F(DeviceListFileTest, SavesRowsOwnedElsewhereInListOrder) {
  std::vector<TDeviceEntry> golden = GoldenEntries();
  const std::vector<const TDeviceEntry*> rows = {&golden[1], &golden[0]};
  ASSERT_TRUE(SaveDeviceList(rows, file_, true, warnings_).Written);
  const TDeviceListLoad load = LoadDeviceList(file_);
  ASSERT_EQ(load.Entries.size(), 2u);
  ExpectSamePersistentFields(load.Entries[0], golden[1]);
  ExpectSamePersistentFields(load.Entries[1], golden[0]);
}

// The parent folder does not exist, so nothing is written. The first warning names the file and
// holds a line break. Later saves to the same file, full or partial, stay silent, but a different
// file warns again.
TEST_F(DeviceListFileTest, WriteFailureWarnsOncePerFileAndKeepsTheListModified) {
  const std::string blocked = folder_.File("missing-folder/devices.inf");
  const std::vector<TDeviceEntry> entries = GoldenEntries();

  const TDeviceListSave first = SaveDeviceList(entries, blocked, true, warnings_);
  EXPECT_FALSE(first.Written);
  EXPECT_FALSE(first.ClearModified);
  EXPECT_TRUE(first.Warning.contains(QString::fromStdString(blocked)));
  EXPECT_TRUE(first.Warning.contains(QStringLiteral("\n")));

  for (const bool full : {true, false}) {
    const TDeviceListSave later = SaveDeviceList(entries, blocked, full, warnings_);
    EXPECT_FALSE(later.Written);
    EXPECT_TRUE(later.Warning.isEmpty());
  }

  const std::string other = folder_.File("missing-folder/other.inf");
  EXPECT_FALSE(SaveDeviceList(entries, other, false, warnings_).Warning.isEmpty());
}

// With no section for the entry yet, a partial save creates one with only these operation keys, in
// this order, and leaves out keys such as Group and Caption.
TEST_F(DeviceListFileTest, PartialSaveOfANewFileWritesOnlyTheOperationKeys) {
  const std::vector<TDeviceEntry> entries = {GoldenEntries()[0]};
  ASSERT_TRUE(SaveDeviceList(entries, file_, false, warnings_).Written);
  TIniStore store;
  ASSERT_TRUE(store.LoadFromFile(file_));
  EXPECT_EQ(store.ReadSection("58203"),
            (std::vector<std::string>{"Active", "Online", "Family", "Hardware", "Version",
                                      "CalDate", "Component", "Date", "HourCount1", "HourCount2",
                                      "ProgCount1", "ProgCount2"}));
}

#include "protocols/protocol_naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "devices/device_entry.h"
#include "protocols/protocol_writer.h"
#include "scripted_queries.h"
#include "support/system_times.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Builds an entry with serial "58203" and address 1 and the given modes. Component, batch and
// index are cleared because index modes 2, 4 and 5 continue from the entry's previous names, and a
// test must not start with leftovers.
TDeviceEntry Station(int componentMode, int batchMode, int indexMode) {
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 1);
  entry.ComponentMode = componentMode;
  entry.BatchMode = batchMode;
  entry.IndexMode = indexMode;
  entry.Component.clear();
  entry.Batch.clear();
  entry.Index.clear();
  return entry;
}

// Program is always 3. With the default piece 7, index mode 0 gives "0007".
TResultReply Reply(std::string name, int piece = 7, int result = 0, std::string batch = "K12",
                   std::string serial = "S-991") {
  TResultReply reply;
  reply.Program = 3;
  reply.ProgramName = std::move(name);
  reply.Piece = piece;
  reply.Result = result;
  reply.Batch = std::move(batch);
  reply.Serial = std::move(serial);
  return reply;
}

}  // namespace

// Only the listed characters become "_"; "<", ">", "|", space and dot are kept as they are.
TEST(SanitizeName, ReplacesPathAndControlCharactersOnly) {
  EXPECT_EQ(SanitizeName("A/B:1"), "A_B_1");
  EXPECT_EQ(SanitizeName("\"#*/:?@\\~"), "_________");
  EXPECT_EQ(SanitizeName("a<b>c|d e.f"), "a<b>c|d e.f");
  // The seven characters hold a tab, CR, LF and 0x1F; each becomes one underscore, so
  // "x\ty\r\nz\x1f" gives "x_y__z_".
  EXPECT_EQ(SanitizeName(std::string("x\ty\r\nz\x1f", 7)), "x_y__z_");
  // Windows-1252 letters above 127 are names, not controls.
  EXPECT_EQ(SanitizeName("M\xFC"
                         "ller"),
            "M\xFC"
            "ller");
}

// Component mode 0 takes the reply's program name. Tracing the cut: "Lager        X" keeps its
// first 13 characters, "Lager" plus eight spaces, and trimming leaves "Lager".
TEST(WorkOutNames, ComponentFallsBackToUnknown) {
  struct TCase {
    const char* programName;
    const char* component;
  } const cases[] = {
      {"A/B:1", "A_B_1"},
      {"", "Unknown"},
      {"-------------", "Unknown"},
      // Would name the day folder or leave it.
      {".", "Unknown"},
      {"..", "Unknown"},
      {"...", "..."},
      // Cut to 13 characters, then trimmed.
      {"Lager 6204 Welle", "Lager 6204 We"},
      {"Lager        X", "Lager"},
  };
  for (const TCase& c : cases) {
    TDeviceEntry entry = Station(0, 3, 0);
    WorkOutNames(entry, Reply(c.programName), TestTime(10, 0, 0, 0), TNamingRules::Acquisition);
    EXPECT_EQ(entry.Component, c.component) << "'" << c.programName << "'";
  }
  // Mode 1 keeps the entry's own component and ignores the reply's name, but the same fallback
  // applies, so ".." still becomes "Unknown".
  TDeviceEntry manual = Station(1, 3, 0);
  manual.Component = "..";
  WorkOutNames(manual, Reply("Ignored"), TestTime(10, 0, 0, 0), TNamingRules::Acquisition);
  EXPECT_EQ(manual.Component, "Unknown");
}

// Mode 0 is the three-digit day of the year: 15 March 2023 is 31+28+15 = 74, and in 2024 February
// has 29 days, giving 75. Mode 1 is a two-digit week number. Mode 2 sanitizes the reply's batch,
// and an empty batch stays empty. Mode 3 sanitizes the entry's manual batch and ignores the reply.
TEST(WorkOutNames, BatchModes) {
  struct TCase {
    int mode;
    TSystemTime time;
    const char* replyBatch;
    const char* batch;
  } const cases[] = {
      {0, TestTime(10, 0, 0, 0, 15, 3, 2023), "", "074"},
      {0, TestTime(10, 0, 0, 0, 15, 3, 2024), "", "075"},  // leap year
      {0, TestTime(10, 0, 0, 0, 31, 12, 2024), "", "366"},
      {1, TestTime(10, 0, 0, 0, 4, 1, 2024), "", "01"},
      {1, TestTime(10, 0, 0, 0, 15, 3, 2024), "", "11"},
      {2, TestTime(10, 0, 0, 0), "K12", "K12"},
      {2, TestTime(10, 0, 0, 0), "C~1/2", "C_1_2"},
      {2, TestTime(10, 0, 0, 0), "", ""},
      {3, TestTime(10, 0, 0, 0), "K12", "Hand_1"},
  };
  for (const TCase& c : cases) {
    TDeviceEntry entry = Station(0, c.mode, 0);
    // Only mode 3 reads this preset; the other modes overwrite it, which shows they ignore the
    // manual batch.
    entry.Batch = "Hand#1";
    WorkOutNames(entry, Reply("P", 7, 0, c.replyBatch), c.time, TNamingRules::Acquisition);
    EXPECT_EQ(entry.Batch, c.batch) << "mode " << c.mode;
  }
}

// Mode 0 pads the piece number to four digits and never cuts a longer one. Modes 1 and 6 use the
// sanitized serial, or "0000" when there is none. Mode 2 adds one whatever the result and may pass
// 9999. Mode 4 adds one only for result 0 and keeps the index otherwise. Both modes restart at
// 0001 for a new component or an empty previous index.
TEST(WorkOutNames, IndexModesAndRunningNumbers) {
  struct TCase {
    int mode;
    TNamingRules rules;
    const char* previousComponent;
    const char* previousIndex;
    int result;
    const char* serial;
    int piece;
    const char* index;
  } const cases[] = {
      {0, TNamingRules::Acquisition, "P", "", 0, "", 7, "0007"},
      {0, TNamingRules::Acquisition, "P", "", 0, "", 12345, "12345"},
      {1, TNamingRules::Acquisition, "P", "", 0, "S/9", 7, "S_9"},
      {1, TNamingRules::Acquisition, "P", "", 0, "", 7, "0000"},
      {2, TNamingRules::Acquisition, "P", "0041", 1, "", 7, "0042"},
      {2, TNamingRules::Acquisition, "P", "9999", 0, "", 7, "10000"},
      {2, TNamingRules::Acquisition, "Other", "0041", 0, "", 7, "0001"},
      {2, TNamingRules::Acquisition, "P", "", 0, "", 7, "0001"},
      {4, TNamingRules::Acquisition, "P", "0041", 0, "", 7, "0042"},
      {4, TNamingRules::Acquisition, "P", "0041", 1, "", 7, "0041"},
      // A new component starts at 0001 even when its first part is NIO.
      {4, TNamingRules::Acquisition, "Other", "0041", 1, "", 7, "0001"},
      {6, TNamingRules::Acquisition, "P", "0041", 0, "S9", 7, "S9"},
      {6, TNamingRules::Acquisition, "P", "0041", 0, "", 7, "0000"},
      // The extraction takes modes 4 and 5 as mode 6.
      {4, TNamingRules::Extraction, "P", "0041", 0, "S9", 7, "S9"},
      {5, TNamingRules::Extraction, "P", "0041", 0, "", 7, "0000"},
  };
  for (const TCase& c : cases) {
    // Component mode 0 makes the component "P" from the reply. It is compared with the preset
    // previous component to decide whether the numbering restarts.
    TDeviceEntry entry = Station(0, 2, c.mode);
    entry.Component = c.previousComponent;
    entry.Index = c.previousIndex;
    WorkOutNames(entry, Reply("P", c.piece, c.result, "B", c.serial), TestTime(10, 0, 0, 0),
                 c.rules);
    EXPECT_EQ(entry.Index, c.index) << "mode " << c.mode << " previous " << c.previousIndex;
  }
  // Mode 5 restarts with the batch, not with the component.
  TDeviceEntry perBatch = Station(0, 2, 5);
  // The component changes from "Other" to "P", yet with the same batch "B" and result 1 the index
  // stays 0007. Changing only the batch to "C" restarts it at 0001.
  perBatch.Component = "Other";
  perBatch.Batch = "B";
  perBatch.Index = "0007";
  WorkOutNames(perBatch, Reply("P", 1, 1, "B"), TestTime(10, 0, 0, 0), TNamingRules::Acquisition);
  EXPECT_EQ(perBatch.Index, "0007");
  WorkOutNames(perBatch, Reply("P", 1, 1, "C"), TestTime(10, 0, 0, 0), TNamingRules::Acquisition);
  EXPECT_EQ(perBatch.Index, "0001");
}

// The data folder is a path inside a fresh temporary folder. Relative makes each expected name
// independent of where that folder lies.
class ProtocolPathTest : public ::testing::Test {
 protected:
  std::string Data() const { return temp.File("data"); }

  // Path relative to the data folder.
  std::string Relative(const TProtocolPath& path) const {
    return fs::relative(path.FileName(), Data()).string();
  }

  TTempFolder temp;
};

TEST_F(ProtocolPathTest, FolderChainAndStem) {
  TDeviceEntry entry = Station(0, 2, 0);
  TProtocolPath path;
  ASSERT_TRUE(MakeProtocolPath(Data(), entry, Reply("A/B:1", 7, 0, "K12"), TestTime(9, 5, 0, 0),
                               TNamingRules::Acquisition, path));
  EXPECT_EQ(Relative(path), "2024/0315/A_B_1/K12~0007@58203.txt");
  EXPECT_TRUE(fs::is_directory(path.Folder));
  // The names were stored back for the device list.
  EXPECT_EQ(entry.Component, "A_B_1");
  EXPECT_EQ(entry.Batch, "K12");
  EXPECT_EQ(entry.Index, "0007");

  // A trailing separator on the data folder adds no empty level. An empty batch drops the "batch~"
  // part, and an empty program name becomes "Unknown".
  ASSERT_TRUE(MakeProtocolPath(Data() + "/", entry, Reply("", 42, 0, ""),
                               TestTime(9, 5, 0, 0, 2, 1, 2025), TNamingRules::Acquisition, path));
  EXPECT_EQ(Relative(path), "2025/0102/Unknown/0042@58203.txt");
}

TEST_F(ProtocolPathTest, NamesOnDiskAreUtf8) {
  TDeviceEntry entry = Station(0, 3, 0);
  // The literal is split so that "1" does not join the hex escape: "\xC41" would be read as a
  // single escape sequence.
  entry.Batch =
      "\xC4"
      "1";
  TProtocolPath path;
  ASSERT_TRUE(MakeProtocolPath(Data(), entry,
                               Reply("M\xFC"
                                     "ller"),
                               TestTime(9, 5, 0, 0), TNamingRules::Acquisition, path));
  // The entry keeps one-byte Windows-1252 names, while the path on disk uses the UTF-8 form of the
  // same letters.
  EXPECT_EQ(Relative(path), "2024/0315/M\xC3\xBCller/\xC3\x84\x31~0007@58203.txt");
  EXPECT_EQ(entry.Component,
            "M\xFC"
            "ller");
}

TEST_F(ProtocolPathTest, SecondAndThirdMeasurementGetHashNumbers) {
  std::vector<std::string> names;
  TDeviceEntry entry = Station(0, 3, 0);
  for (int i = 0; i < 3; ++i) {
    TProtocolPath path;
    ASSERT_TRUE(MakeProtocolPath(Data(), entry, Reply("P", 42), TestTime(9, 5, 0, 0),
                                 TNamingRules::Acquisition, path));
    TIniStore store;
    store.WriteInteger("BASIC", "Result", i);
    ASSERT_EQ(PublishProtocol(store, path), TIniStore::TNewFileResult::Saved);
    // Folder ends with a separator, so cutting it off leaves the bare file name.
    names.push_back(path.FileName().substr(path.Folder.size()));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"0042@58203.txt", "0042#1@58203.txt", "0042#2@58203.txt"}));
}

TEST_F(ProtocolPathTest, NameTakenBeforePublishingMovesOnAndKeepsTheOtherFile) {
  TDeviceEntry entry = Station(0, 3, 0);
  TProtocolPath path;
  ASSERT_TRUE(MakeProtocolPath(Data(), entry, Reply("P", 42), TestTime(9, 5, 0, 0),
                               TNamingRules::Acquisition, path));
  // Copy counts the "#n" suffix in use; 0 means no suffix.
  ASSERT_EQ(path.Copy, 0);
  // Another writer takes the free name and the next one meanwhile.
  const std::string first = path.FileName();
  ASSERT_TRUE(WriteFileBytes(first, "[BASIC]\r\nResult=5\r\n\r\n"));
  ASSERT_TRUE(WriteFileBytes(path.Folder + "0042#1@58203.txt", "other"));

  TIniStore store;
  store.WriteInteger("BASIC", "Result", 0);
  ASSERT_EQ(PublishProtocol(store, path), TIniStore::TNewFileResult::Saved);
  EXPECT_EQ(path.FileName().substr(path.Folder.size()), "0042#2@58203.txt");
  EXPECT_EQ(ReadFileBytes(first), "[BASIC]\r\nResult=5\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(path.Folder + "0042#1@58203.txt"), "other");
  EXPECT_EQ(ReadFileBytes(path.FileName()), store.ToText());
}

// Index mode 4 starts the new run at 0001. The rejected part (result 1) keeps 0001, so its name is
// taken and it gets "#1". The next good part moves on to 0002.
TEST_F(ProtocolPathTest, IndexModeFourIoNioIo) {
  TDeviceEntry entry = Station(0, 3, 4);
  entry.Component = "P";
  std::vector<std::string> names;
  for (const int result : {0, 1, 0}) {
    TProtocolPath path;
    ASSERT_TRUE(MakeProtocolPath(Data(), entry, Reply("P", 1, result), TestTime(9, 5, 0, 0),
                                 TNamingRules::Acquisition, path));
    ASSERT_EQ(PublishProtocol(TIniStore(), path), TIniStore::TNewFileResult::Saved);
    names.push_back(path.FileName().substr(path.Folder.size()));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"0001@58203.txt", "0001#1@58203.txt", "0002@58203.txt"}));
}

// The data path is a plain file, so no folder can be created beneath it.
TEST_F(ProtocolPathTest, FolderThatCannotBeCreatedFails) {
  ASSERT_TRUE(WriteFileBytes(Data(), "a file, not a folder"));
  TDeviceEntry entry = Station(0, 3, 0);
  TProtocolPath path;
  EXPECT_FALSE(MakeProtocolPath(Data(), entry, Reply("P"), TestTime(9, 5, 0, 0),
                                TNamingRules::Acquisition, path));
  // The names are worked out and stored in the entry before the folders are created, so a failed
  // path still leaves the component set.
  EXPECT_EQ(entry.Component, "P");
}

// The clock is read once, after the result reply: a reading just before
// midnight must not give the file the next day's folder or batch.
TEST_F(ProtocolPathTest, ReadingAtMidnightUsesOneClockReading) {
  // The first reading is one millisecond before midnight. The clock hands out the readings in
  // order and then repeats the last one, and taken counts the calls.
  const std::vector<TSystemTime> readings = {TestTime(23, 59, 59, 999, 31, 12, 2024),
                                             TestTime(0, 0, 0, 0, 1, 1, 2025)};
  std::size_t taken = 0;
  TScriptedQueries queries;
  // Fields in reply order: program 3, name P, piece 7, result 0, batch K12, serial S1.
  queries.Script("br", {"3 P 7 0 K12 S1"});
  TDeviceEntry entry = Station(0, 0, 0);
  entry.FirmwareVersion = 200301;
  entry.AcquisitionFlags = 0;
  TProtocolContext context;
  context.DataFolder = Data();
  context.Clock = [&] { return readings[std::min(taken++, readings.size() - 1)]; };
  TProtocolWriter writer(queries, entry, context);
  ASSERT_TRUE(writer.ReadResult());
  ASSERT_EQ(writer.WriteProtocol(), TProtocolStatus::Written);
  // One call means the day folder, the batch from batch mode 0 (day 366 of 2024), the Time key and
  // MeasurementTime all come from the 23:59:59 reading.
  EXPECT_EQ(taken, 1u);
  EXPECT_EQ(fs::relative(writer.FileName(), Data()).string(), "2024/1231/P/366~0007@58203.txt");
  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(writer.FileName()));
  EXPECT_EQ(file.ReadInteger("BASIC", "Time", 0), DateToSeconds(readings[0]));
  EXPECT_EQ(entry.MeasurementTime, DateToSeconds(readings[0]));
}

/*
 * Tests the event file kept in a folder. Records are framed by STX, TAB-ended fields and ETX,
 * scrambled byte by byte on disk, appended by a writer and read back unscrambled. Trim keeps the
 * newest records and is checked at its size boundaries. It must replace the file in one step, so
 * an earlier reader still sees the old bytes. Where the folder refuses a new file, Trim must
 * either cut the file down in place or leave it whole and report a problem.
 */
#include "message/event_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "message_helpers.h"
#include "support/temp_folder.h"

namespace {

QString QPath(const TTempFolder& folder) {
  return QString::fromStdString(folder.Path().string());
}

// Concatenates the records from index from to the end; a from equal to the size gives an empty
// string.
std::string Join(const std::vector<std::string>& records, std::size_t from = 0) {
  return std::accumulate(records.begin() + static_cast<std::ptrdiff_t>(from), records.end(),
                         std::string());
}

}  // namespace

TEST(EventScrambleTest, EveryByteSurvivesTheRoundTripExceptZero) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  const std::string stored = ScrambleEvents(all);
  ASSERT_EQ(stored.size(), all.size());
  for (int b = 0; b < 256; ++b) {
    // The writing side subtracts the key; a reader that adds it must agree.
    EXPECT_EQ((static_cast<unsigned char>(stored[b]) + kEventScrambleKey) % 256, b) << b;
  }
  std::string expected = all;
  // Plain byte 0 is the one exception to the round trip: it reads back as a blank, so only that
  // position differs.
  expected[0] = ' ';
  EXPECT_EQ(UnscrambleEvents(stored), expected);
  EXPECT_NE(stored, all) << "the file must not hold plain text";
}

TEST(EventScrambleTest, AStoredByteThatBecomesZeroReadsAsBlank) {
  // 256 minus the key is the stored byte that, plus the key, wraps to 0 modulo 256. The reader
  // turns that 0 into a blank and keeps the length.
  const std::string stored = {'a', static_cast<char>(256 - kEventScrambleKey), 'b'};
  const std::string text = UnscrambleEvents(stored);
  EXPECT_EQ(text[1], ' ');
  EXPECT_EQ(text.size(), 3u);
}

TEST(EventRecordTest, FieldsEndInTabsAndCannotBreakTheRecord) {
  // TAB, ETX, STX, CR and LF inside a field each become one blank, so the third field gives 'd'
  // and three blanks. Every field then gets its own closing TAB.
  EXPECT_EQ(EventRecord({"a\tb", "c\x03", "d\x02\r\n"}),
            "\x02"
            "a b\tc \td   \t\x03");
  // With no fields a record is just STX followed by ETX.
  EXPECT_EQ(EventRecord({}), "\x02\x03");
  // Windows-1252 letters stay as they are.
  EXPECT_EQ(EventRecord({"\xDC"
                         "bertragung"}),
            "\x02\xDC"
            "bertragung\t\x03");
}

TEST(EventFileTest, WriterAppendsScrambledRecordsThatReadBack) {
  TTempFolder folder;
  const TEventFile file(QPath(folder));
  // Before any write, Exists is false and Read gives no value at all rather than an empty text.
  EXPECT_FALSE(file.Exists());
  EXPECT_FALSE(file.Read().has_value());

  const std::vector<TExportEvent> events = SampleExportEvents();
  ASSERT_TRUE(WriteExportEvents(QPath(folder), events));
  EXPECT_TRUE(file.Exists());

  std::string expected;
  for (const TExportEvent& event : events) {
    expected += EventRecord(ExportEventFields(event));
  }
  // On disk is the scrambled concatenation of the records in append order; Read gives back the
  // plain concatenation.
  EXPECT_EQ(ReadFileBytes(folder.File(kEventFileName)), ScrambleEvents(expected));
  ASSERT_TRUE(file.Read().has_value());
  EXPECT_EQ(*file.Read(), expected);
}

TEST(EventFileTest, AFolderInPlaceOfTheFileIsNoEventFile) {
  TTempFolder folder;
  // A directory carrying the event file's name counts as absent, for Exists and Read alike.
  std::filesystem::create_directory(folder.Path() / kEventFileName);
  const TEventFile file(QPath(folder));
  EXPECT_FALSE(file.Exists());
  EXPECT_FALSE(file.Read().has_value());
}

// One trim scenario: the sizes of the records written in order, the result Trim must report, and
// the index of the first record left in the file.
struct TTrimCase {
  const char* name;
  std::vector<std::size_t> recordSizes;
  TEventTrim result;
  std::size_t firstKept;  // index of the first record the file keeps
};

// Keeps test listings readable: the case's name instead of its bytes.
void PrintTo(const TTrimCase& c, std::ostream* out) {
  *out << c.name;
}

class EventTrimTest : public ::testing::TestWithParam<TTrimCase> {};

// Writes the records scrambled straight to disk, not through Append, then compares the whole file
// with the scrambled join of the kept records.
TEST_P(EventTrimTest, KeepsTheNewestRecords) {
  const TTrimCase& c = GetParam();
  std::vector<std::string> records;
  for (std::size_t i = 0; i < c.recordSizes.size(); ++i) {
    records.push_back(RecordOfSize(c.recordSizes[i], static_cast<int>(i)));
  }
  TTempFolder folder;
  const std::string original = ScrambleEvents(Join(records));
  ASSERT_TRUE(WriteFileBytes(folder.File(kEventFileName), original));

  const TEventFile file(QPath(folder));
  EXPECT_EQ(file.Trim(), c.result);
  EXPECT_EQ(ReadFileBytes(folder.File(kEventFileName)), ScrambleEvents(Join(records, c.firstKept)));
}

std::vector<std::size_t> Sizes(std::size_t count, std::size_t size) {
  return std::vector<std::size_t>(count, size);
}

std::vector<std::size_t> Concat(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The cases follow one rule: the cut point is the file size minus 20000, and the file keeps
// everything from the first record start at or after it. 250 records of 100 bytes give 25000, cut
// at 5000, where record 50 starts. One more 150-byte record gives 25150, cut at 5150 inside record
// 51, so record 52 is first kept. With {100, 25000} the cut at 100 lands on the big record, which
// stays whole. A lone 25000-byte record has no later start, so nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, EventTrimTest,
    ::testing::Values(
        TTrimCase{"Exactly20000BytesStay", Sizes(200, 100), TEventTrim::Untouched, 0},
        // 20001 bytes: the cut point is 1, so the records from position 1 stay.
        TTrimCase{"Of20001BytesTheFirstRecordGoes", Concat({101}, Sizes(199, 100)),
                  TEventTrim::Trimmed, 1},
        TTrimCase{"ACutOnAnStxKeepsThatRecord", Sizes(250, 100), TEventTrim::Trimmed, 50},
        TTrimCase{"ACutInsideARecordKeepsTheNextOne", Concat(Sizes(250, 100), {150}),
                  TEventTrim::Trimmed, 52},
        TTrimCase{"AnOversizedNewestRecordIsKeptWhole", {100, 25000}, TEventTrim::Trimmed, 1},
        TTrimCase{"ASingleOversizedRecordStays", {25000}, TEventTrim::Untouched, 0}),
    [](const ::testing::TestParamInfo<TTrimCase>& info) { return info.param.name; });

TEST(EventFileTest, TrimReplacesTheFileInOneStep) {
  TTempFolder folder;
  std::vector<std::string> records;
  // 300 records of 100 bytes make 30000 bytes, cut at 10000, so the records from index 100 remain.
  for (int i = 0; i < 300; ++i) {
    records.push_back(RecordOfSize(100, i));
  }
  const std::string original = ScrambleEvents(Join(records));
  const std::filesystem::path path = folder.Path() / kEventFileName;
  ASSERT_TRUE(WriteFileBytes(path, original));

  // A reader that opened the file before sees it whole afterwards: the old
  // file was never cut down in place, only replaced once the new one was
  // complete.
  std::ifstream before(path, std::ios::binary);
  ASSERT_TRUE(before.is_open());

  const TEventFile file(QPath(folder));
  ASSERT_EQ(file.Trim(), TEventTrim::Trimmed);

  const std::string seenBefore((std::istreambuf_iterator<char>(before)),
                               std::istreambuf_iterator<char>());
  EXPECT_EQ(seenBefore, original);
  EXPECT_EQ(ReadFileBytes(path), ScrambleEvents(Join(records, 100)));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // Only the event file remains in the folder, so any intermediate file Trim made is gone by the
  // time it returns.
  EXPECT_EQ(names, std::vector<std::string>{kEventFileName}) << "no temporary file left behind";
}

// Where the folder takes no new file, the file is cut down where it is.
class EventTrimFallbackTest : public ::testing::Test {
 protected:
  EventTrimFallbackTest() {
    for (int i = 0; i < 300; ++i) {
      records_.push_back(RecordOfSize(100, i));
    }
    WriteFileBytes(Path(), ScrambleEvents(Join(records_)));
  }
  ~EventTrimFallbackTest() override {
    // Gives the folder back its write access after tests set it to 0555, so the temporary folder
    // can be removed.
    std::filesystem::permissions(folder_.Path(), std::filesystem::perms(0755));
  }

  std::filesystem::path Path() const { return folder_.Path() / kEventFileName; }

  // Trims as an ordinary user in a folder that takes no new file.
  TEventTrim TrimInReadOnlyFolder(std::filesystem::perms file, QString& problem) {
    std::filesystem::permissions(Path(), file);
    // 0555 lets the folder be listed and entered but not changed, so no new file can be created
    // there. The file's own mode then decides whether it can still be rewritten.
    std::filesystem::permissions(folder_.Path(), std::filesystem::perms(0555));
    TAsOrdinaryUser user(folder_.Path());
    // When the helper cannot take effect, ready_ is cleared and Untouched returned; the tests then
    // skip instead of judging that result.
    if (!user.Ready()) {
      ready_ = false;
      return TEventTrim::Untouched;
    }
    return TEventFile(QPath(folder_)).Trim(&problem);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TTempFolder folder_;
  std::vector<std::string> records_;
  // Cleared only by TrimInReadOnlyFolder, and each test checks it right after that call.
  bool ready_ = true;
};

TEST_F(EventTrimFallbackTest, RewritesInPlaceWhenTheFolderIsReadOnly) {
  struct stat before {};
  ASSERT_EQ(::stat(Path().c_str(), &before), 0);
  QString problem;
  const TEventTrim result = TrimInReadOnlyFolder(std::filesystem::perms(0644), problem);
  if (!ready_) {
    GTEST_SKIP() << "cannot act as an ordinary user";
  }
  EXPECT_EQ(result, TEventTrim::TrimmedInPlace);
  // A successful in-place trim still comes with a non-empty problem text.
  EXPECT_FALSE(problem.isEmpty());
  EXPECT_EQ(ReadFileBytes(Path()), ScrambleEvents(Join(records_, 100)));
  struct stat after {};
  ASSERT_EQ(::stat(Path().c_str(), &after), 0);
  // An unchanged inode number shows that the same file was shortened, not replaced by a new one.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, cut down";
  EXPECT_EQ(Names(), std::vector<std::string>{kEventFileName});
}

TEST_F(EventTrimFallbackTest, AFileThatCannotBeWrittenStaysWhole) {
  const std::string original = ReadFileBytes(Path());
  QString problem;
  const TEventTrim result = TrimInReadOnlyFolder(std::filesystem::perms(0444), problem);
  if (!ready_) {
    GTEST_SKIP() << "cannot act as an ordinary user";
  }
  // When neither a new file nor a write to the old one is possible, Trim reports Failed, says why,
  // and the bytes stay as they were.
  EXPECT_EQ(result, TEventTrim::Failed);
  EXPECT_FALSE(problem.isEmpty());
  EXPECT_EQ(ReadFileBytes(Path()), original);
  EXPECT_EQ(Names(), std::vector<std::string>{kEventFileName});
}

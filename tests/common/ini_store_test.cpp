/*
 * Checks TIniStore, a section and key store that matches names without regard to case, reads typed
 * values with defaults and writes CRLF text in the order things were first written. Most tests
 * build content with GoldenContent or LoadFromText and compare ToText or the saved bytes with the
 * golden file. The file tests cover replacing a file through a temporary file, creating a file
 * only under a free name, and keeping file modes. They also cover an unreadable loaded file:
 * LoadedUnreadable stays set until a later SaveToFile on that same file moves it aside, and
 * SetAside then reports the backup's name.
 */
#include "common/ini_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

// Reference bytes that ToText of GoldenContent must match exactly and that SaveToFile must write.
const std::string kGolden = std::string(TRIVALON_TEST_DATA) + "/ini_golden.ini";

// Builds the content behind the golden file: one value of each type, a second write to General
// under another case that must land in the same section, and a section whose only value is empty.
TIniStore GoldenContent() {
  TIniStore ini;
  ini.WriteString("General", "Version", "V1.0.0.1");
  ini.WriteInteger("General", "Count", -42);
  ini.WriteString("Result", "Station", "Presse \xC4\x64");  // "Presse Äd" in Windows-1252
  ini.WriteFloat("Result", "Force", 12.5);
  ini.WriteBool("Result", "Ok", true);
  ini.WriteString("general", "DATE", "2024-03-05");  // same section, other case
  ini.WriteString("Empty", "Key", "");
  return ini;
}

}  // namespace

// Because "general" merges into General, the golden text has DATE as the third key of that section
// rather than a fourth section.
TEST(IniStore, WritesSectionsAndKeysInFirstWrittenOrderByteForByte) {
  TIniStore ini = GoldenContent();
  EXPECT_EQ(ini.ToText(), ReadFileBytes(kGolden));
  // Rewriting an existing key keeps its place and its first spelling.
  ini.WriteString("GENERAL", "version", "V2");
  const std::string text = ini.ToText();
  // Version stays first with Count right after it, so the rewrite did not move the key to the end
  // of the section.
  EXPECT_NE(text.find("[General]\r\nVersion=V2\r\nCount=-42\r\n"), std::string::npos) << text;
}

TEST(IniStore, ReadsWhatItWroteAndFindsNamesWithoutRegardToCase) {
  TIniStore ini;
  ini.LoadFromText(ReadFileBytes(kGolden));
  // Loading the golden bytes and writing them back gives the same bytes, so parsing and ToText
  // agree.
  EXPECT_EQ(ini.ToText(), ReadFileBytes(kGolden));
  EXPECT_EQ(ini.ReadString("GENERAL", "version", "?"), "V1.0.0.1");
  EXPECT_EQ(ini.ReadInteger("general", "COUNT", 0), -42);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("result", "force", 0), 12.5);
  EXPECT_TRUE(ini.ReadBool("Result", "Ok", false));
  // An empty stored value wins over the default; only a missing key or a missing section gives the
  // default.
  EXPECT_EQ(ini.ReadString("Empty", "Key", "default"), "");
  EXPECT_EQ(ini.ReadString("Empty", "Missing", "default"), "default");
  EXPECT_EQ(ini.ReadString("Missing", "Key", "default"), "default");
  // Section names come back in the spelling of their first write, with "general" folded into
  // General.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Result", "Empty"}));
  EXPECT_EQ(ini.ReadSection("general"), (std::vector<std::string>{"Version", "Count", "DATE"}));
  // ReadSectionValues gives whole key=value lines with the stored bytes unchanged.
  EXPECT_EQ(ini.ReadSectionValues("Result")[0], "Station=Presse \xC4\x64");
}

TEST(IniStore, TolerantReading) {
  TIniStore ini;
  // The text opens with a three-byte prefix and a line before any section; neither shows up as a
  // section or key.
  ini.LoadFromText(
      "\xEF\xBB\xBF"
      "stray=before any section\n"
      "[A]\n"
      "  Key = value with blanks  \n"
      "Key=second is ignored\n"
      "; a comment\n"
      "\n"
      "[ B ]\r\n"
      "x=1\r\n"
      "[a]\n"
      "Late=merged into A\n");
  // "[ B ]" is trimmed to B, and the later "[a]" adds to A instead of starting a third section.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
  // Blanks around key and value are trimmed, and of two lines with the same key the first one is
  // read.
  EXPECT_EQ(ini.ReadString("A", "key", ""), "value with blanks");
  EXPECT_EQ(ini.ReadString("A", "late", ""), "merged into A");
  EXPECT_FALSE(ini.ValueExists("A", "; a comment"));
  // Both Key lines are kept and listed, while the comment line is not a key.
  EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"Key", "Key", "Late"}));
  // The CRLF lines of B read like the LF lines of A. Written back, every line ends in CRLF, the
  // blank line inside A is dropped, Late follows the comment and each section ends with one empty
  // line.
  EXPECT_EQ(ini.ReadInteger("B", "x", 0), 1);
  // The comment stays where it was when the file is written back.
  EXPECT_EQ(ini.ToText(),
            "[A]\r\nKey=value with blanks\r\nKey=second is ignored\r\n; a comment\r\n"
            "Late=merged into A\r\n\r\n[B]\r\nx=1\r\n\r\n");
}

TEST(IniStore, NumbersAndBooleansFallBackToTheDefaultWhenUnreadable) {
  struct Case {
    const char* text;
    int32_t integer;
    double real;
    bool boolean;
  };
  // Each row gives the stored text and what the three reads return with defaults -1, -1.0 and
  // false. Integers take decimal, "$" or "0x" hex and wrap "$FFFFFFFF" to -1, but reject a
  // fraction, trailing letters or a value beyond 32 bits. Floats take a comma or a point but no
  // hex. With a false default only the true rows show a parsed value: any nonzero number, even one
  // too large for ReadInteger, and "true".
  const Case cases[] = {
      {"17", 17, 17.0, true},        {"-3", -3, -3.0, true},
      {"$1F", 31, -1.0, true},       {"0x10", 16, -1.0, true},
      {"$FFFFFFFF", -1, -1.0, true}, {"0", 0, 0.0, false},
      {"1,5", -1, 1.5, false},       {"2.25", -1, 2.25, false},
      {"abc", -1, -1.0, false},      {"", -1, -1.0, false},
      {"12a", -1, -1.0, false},      {"99999999999", -1, 99999999999.0, true},
      {"true", -1, -1.0, true},      {"FALSE", -1, -1.0, false},
  };
  for (const Case& c : cases) {
    // A fresh store per row, so no earlier row's value can answer a read.
    TIniStore ini;
    ini.WriteString("S", "K", c.text);
    EXPECT_EQ(ini.ReadInteger("S", "K", -1), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "K", -1.0), c.real) << c.text;
    EXPECT_EQ(ini.ReadBool("S", "K", false), c.boolean) << c.text;
  }
}

// DeleteKey and EraseSection match names without regard to case, like the reads.
TEST(IniStore, EraseAndDelete) {
  TIniStore ini = GoldenContent();
  ini.DeleteKey("general", "COUNT");
  EXPECT_FALSE(ini.ValueExists("General", "Count"));
  // The remaining keys keep their order.
  EXPECT_EQ(ini.ReadSection("General"), (std::vector<std::string>{"Version", "DATE"}));
  ini.EraseSection("RESULT");
  EXPECT_FALSE(ini.SectionExists("Result"));
  EXPECT_TRUE(ini.SectionExists("Empty"));
  // The index of later sections survives the erase.
  EXPECT_EQ(ini.ReadString("empty", "key", "x"), "");
  // A section written after the erase counts as new and goes to the end, not back to its old
  // place.
  ini.WriteString("Result", "New", "1");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Empty", "Result"}));
}

TEST(IniStore, SavesAtomicallyAndKeepsTheOldFileWhenWritingFails) {
  TTempFolder temp;
  const std::string file = temp.File("settings.ini");
  TIniStore ini = GoldenContent();
  // A save to a new path writes exactly the golden bytes.
  ASSERT_TRUE(ini.SaveToFile(file));
  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(kGolden));

  TIniStore loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.ReadString("General", "Version", ""), "V1.0.0.1");

  // A read-only file is not replaced (even for root) and nothing is left behind.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ini.WriteString("General", "Version", "changed");
  EXPECT_FALSE(ini.SaveToFile(file));
  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(kGolden));

  // A folder that does not exist cannot take the temporary file.
  EXPECT_FALSE(ini.SaveToFile(temp.File("missing/settings.ini")));

  // Only settings.ini may remain, so neither failed save left a temporary file in the folder.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp.Path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

// Two writers may find the same free name; the second must not replace the
// first one's file.
TEST(IniStore, ANewFileIsPublishedOnlyUnderAFreeName) {
  TTempFolder temp;
  const std::string file = temp.File("0042@58203.txt");
  TIniStore first = GoldenContent();
  // Saved is returned only when no file of that name existed.
  EXPECT_EQ(first.SaveToNewFile(file), TIniStore::TNewFileResult::Saved);
  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(kGolden));

  TIniStore second;
  second.WriteString("BASIC", "Result", "1");
  // Taken means the name exists, so the second store's content is not written and the first file
  // keeps the golden bytes.
  EXPECT_EQ(second.SaveToNewFile(file), TIniStore::TNewFileResult::Taken);
  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(kGolden));
  // Failed is kept apart from Taken: here the folder is missing, not the name taken.
  EXPECT_EQ(second.SaveToNewFile(temp.File("missing/x.txt")), TIniStore::TNewFileResult::Failed);

  // The folder holds just the first file, so neither refused save left anything behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(temp.Path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"0042@58203.txt"});
}

TEST(IniStore, LoadingAMissingFileGivesAnEmptyStore) {
  TIniStore ini = GoldenContent();
  // The store had content before, and a failed load still empties it, so nothing from before can
  // be read as if it came from the file.
  EXPECT_FALSE(ini.LoadFromFile("/nonexistent/folder/file.ini"));
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_EQ(ini.ToText(), "");
}

TEST(IniStore, NewFilesFollowTheUmaskAndExistingFilesKeepTheirMode) {
  TTempFolder temp;
  // umask returns the old mask, which is put back right after the save so that later tests are not
  // affected. With 027 the new file must come out as 0640: no write for the group and nothing for
  // others.
  const mode_t previous = umask(027);
  TIniStore ini = GoldenContent();
  ASSERT_TRUE(ini.SaveToFile(temp.File("new.ini")));
  umask(previous);
  struct stat info {};
  ASSERT_EQ(stat(temp.File("new.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // An existing file's own mode, here 0604, must survive the file being replaced.
  ASSERT_EQ(chmod(temp.File("new.ini").c_str(), 0604), 0);
  ASSERT_TRUE(ini.SaveToFile(temp.File("new.ini")));
  ASSERT_EQ(stat(temp.File("new.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
}

TEST(IniStore, ALoneCrEndsALineLikeLfAndCrLf) {
  // Lone CR, LF, CRLF without a final line end, and a mix in which LF then CR ends a line and then
  // an empty line. All load into the same two sections and write back in CRLF.
  const char* const texts[] = {
      "[A]\rKey=1\r\r[B]\rx=two\r",
      "[A]\nKey=1\n\n[B]\nx=two\n",
      "[A]\r\nKey=1\r\n\r\n[B]\r\nx=two",
      "[A]\r\nKey=1\n\r[B]\rx=two\r\n",
  };
  for (const char* text : texts) {
    TIniStore ini;
    ini.LoadFromText(text);
    EXPECT_EQ(ini.ToText(), "[A]\r\nKey=1\r\n\r\n[B]\r\nx=two\r\n\r\n") << text;
  }
}

TEST(IniStore, ACrOnlyFileOnDiskReadsAndIsSavedInPlace) {
  TTempFolder temp;
  const std::string file = temp.File("user.ini");
  // A file whose lines end in CR alone.
  ASSERT_TRUE(WriteFileBytes(file, "[General]\rDeviceList=/x/devices.inf\r"));
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(file));
  // The file has a section, so it is not recorded as unreadable; the save below writes in place
  // and SetAside stays empty.
  EXPECT_FALSE(ini.LoadedUnreadable());
  EXPECT_EQ(ini.ReadString("General", "DeviceList", ""), "/x/devices.inf");
  ASSERT_TRUE(ini.SaveToFile(file));
  EXPECT_EQ(ini.SetAside(), "");
  EXPECT_EQ(ReadFileBytes(file), "[General]\r\nDeviceList=/x/devices.inf\r\n\r\n");
}

namespace {

// Counts the entries of a folder, to show that a save left no temporary or extra backup file.
size_t FilesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
    ++count;
  }
  return count;
}

}  // namespace

TEST(IniStore, AFileWithContentButNoSectionIsMovedAsideBeforeTheNextSave) {
  // Each content is non-empty yet yields no section: text without brackets, 64 zero bytes, and
  // keys before any section.
  const std::string contents[] = {
      "garbage without brackets",
      std::string(64, '\0'),  // what a power failure can leave
      "Key=value\r\nbefore any section\r\n",
  };
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.size());
    TTempFolder temp;
    const std::string file = temp.File("devices.inf");
    ASSERT_TRUE(WriteFileBytes(file, content));
    TIniStore ini;
    // Loading still succeeds; the file is not rejected, only recorded as unreadable.
    EXPECT_TRUE(ini.LoadFromFile(file));
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_TRUE(ini.LoadedUnreadable());

    // Saving elsewhere neither touches the file nor ends the record.
    ASSERT_TRUE(ini.SaveToFile(temp.File("other.inf")));
    EXPECT_EQ(ini.SetAside(), "");
    EXPECT_EQ(ReadFileBytes(file), content);

    // Clearing the content keeps the record; another spelling of the path finds the file.
    ini.Clear();
    ini.WriteString("1", "Active", "1");
    // "./devices.inf" names the same file as devices.inf, so this save moves the old file aside
    // first.
    ASSERT_TRUE(ini.SaveToFile(temp.File("./devices.inf")));
    // The backup path is built from the path as spelled in the save, with an eight-digit and a
    // six-digit time stamp before ".bak".
    const std::string aside = ini.SetAside();
    EXPECT_TRUE(
        std::regex_match(aside, std::regex(".*/\\./devices\\.inf\\.[0-9]{8}-[0-9]{6}\\.bak")))
        << aside;
    EXPECT_EQ(ReadFileBytes(aside), content);
    // The new content went to the original name after the old bytes were moved away.
    EXPECT_EQ(ReadFileBytes(file), "[1]\r\nActive=1\r\n\r\n");
    EXPECT_FALSE(ini.LoadedUnreadable());

    // Told once: the next save writes in place.
    ASSERT_TRUE(ini.SaveToFile(file));
    EXPECT_EQ(ini.SetAside(), "");
    // Holds devices.inf, other.inf and the one backup; the in-place save made no second backup.
    EXPECT_EQ(FilesIn(temp.Path()), 3u);
  }
}

TEST(IniStore, EmptyAndBlankFilesAreNotSetAside) {
  // Contents with nothing but line ends, blanks, tabs or the three-byte prefix count as empty, not
  // unreadable.
  for (const char* content : {"", "\r\n\r\n", " \t\r", "\xEF\xBB\xBF\n"}) {
    TTempFolder temp;
    const std::string file = temp.File("user.ini");
    ASSERT_TRUE(WriteFileBytes(file, content));
    TIniStore ini;
    ASSERT_TRUE(ini.LoadFromFile(file));
    EXPECT_FALSE(ini.LoadedUnreadable()) << content;
    ini.WriteString("A", "b", "c");
    ASSERT_TRUE(ini.SaveToFile(file));
    EXPECT_EQ(ini.SetAside(), "");
    // Only user.ini is there, so nothing was moved aside.
    EXPECT_EQ(FilesIn(temp.Path()), 1u);
  }
}

TEST(IniStore, AFileReplacedSinceLoadingIsNotTakenForTheUnreadableOne) {
  TTempFolder temp;
  const std::string file = temp.File("user.ini");
  ASSERT_TRUE(WriteFileBytes(file, "damaged"));
  TIniStore ini;
  ini.LoadFromFile(file);
  ASSERT_TRUE(ini.LoadedUnreadable());
  // Another program writes a fresh file the way this store does.
  TIniStore other;
  other.WriteString("General", "RunMode", "1");
  // other replaces user.ini after ini loaded it, so the file on disk is no longer the one found
  // unreadable.
  ASSERT_TRUE(other.SaveToFile(file));

  ini.WriteString("General", "RunMode", "2");
  ASSERT_TRUE(ini.SaveToFile(file));
  // No backup is made; the other store's file is replaced in place by ini's content.
  EXPECT_EQ(ini.SetAside(), "");
  EXPECT_EQ(FilesIn(temp.Path()), 1u);
}

TEST(IniStore, WhenTheUnreadableFileCannotBeMovedAsideNothingIsWritten) {
  TTempFolder temp;
  // The name leaves no room for the time stamp: the rename fails, even for root.
  const std::string file = temp.File(std::string(240, 'u') + ".ini");
  ASSERT_TRUE(WriteFileBytes(file, "damaged"));
  TIniStore ini;
  ini.LoadFromFile(file);
  ini.WriteString("A", "b", "c");
  // The move aside fails, so the save gives up before writing: the file keeps its bytes, the
  // record stays for a later try, and no temporary file remains.
  EXPECT_FALSE(ini.SaveToFile(file));
  EXPECT_EQ(ini.SetAside(), "");
  EXPECT_TRUE(ini.LoadedUnreadable());
  EXPECT_EQ(ReadFileBytes(file), "damaged");
  EXPECT_EQ(FilesIn(temp.Path()), 1u);
}

TEST(IniStore, MoveFileAsideCountsOnPastTakenNamesAndReplacesNone) {
  TTempFolder temp;
  const std::string file = temp.File("devices.inf");
  // tm_year counts from 1900 and tm_mon from zero, so these fields give the stamp used in the
  // names below; the seconds stay zero.
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 16;
  when.tm_hour = 14;
  when.tm_min = 15;
  // The plain stamp and its "-2" variant are already taken.
  ASSERT_TRUE(WriteFileBytes(file + ".20261216-141500.bak", "first"));
  ASSERT_TRUE(WriteFileBytes(file + ".20261216-141500-2.bak", "second"));
  ASSERT_TRUE(WriteFileBytes(file, "third"));
  std::string aside;
  ASSERT_TRUE(MoveFileAside(file, when, aside));
  // The next free suffix is "-3", and neither taken backup is replaced.
  EXPECT_EQ(aside, file + ".20261216-141500-3.bak");
  EXPECT_EQ(ReadFileBytes(aside), "third");
  EXPECT_EQ(ReadFileBytes(file + ".20261216-141500.bak"), "first");
  EXPECT_EQ(ReadFileBytes(file + ".20261216-141500-2.bak"), "second");
  EXPECT_FALSE(std::filesystem::exists(file));

  // With the file gone the move fails and the out parameter is cleared.
  EXPECT_FALSE(MoveFileAside(file, when, aside));  // nothing left to move
  EXPECT_EQ(aside, "");
}

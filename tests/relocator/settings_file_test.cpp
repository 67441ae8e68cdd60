/*
 * Tests the settings-file helpers: SetIniValues edits INI text so that a reader sees the requested
 * values while the rest of the text stays as it was, WriteSettingsFile replaces a file on disk,
 * and ReadSettingsFile loads one. The first test compares what TIniStore reads from the result
 * with what it reads after making the same change itself. The second compares exact bytes,
 * including line ends and appended sections. The file tests work in a temporary folder and check
 * error text, permissions and what is left behind.
 */
#include "relocator/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/ini_store.h"
#include "relocator_helpers.h"

namespace fs = std::filesystem;
using relocator::SetIniValues;
using relocator::TIniChange;
using namespace relocator_test;

namespace {

// What a reader of the file sees: every section's "key=value" lines.
std::map<std::string, std::vector<std::string>> ReaderView(const std::string& text) {
  // Parsing both texts with TIniStore means spacing, case and layout differences that a reader
  // ignores do not count.
  TIniStore ini;
  ini.LoadFromText(text);
  std::map<std::string, std::vector<std::string>> view;
  for (const std::string& section : ini.ReadSections()) {
    view[section] = ini.ReadSectionValues(section);
  }
  return view;
}

// Files a reader may trip over; after the change a reader sees the new value
// and every other value as before.
TEST(SetIniValues, ReaderSeesTheNewValueAndNothingElseChanged) {
  struct TCase {
    const char* name;
    std::string text;
  };
  const TCase cases[] = {
      {"key in a repeated section",
       "[DATA]\r\nHistory=1\r\n\r\n[X]\r\na=1\r\n\r\n"
       "[data]\r\nDIRECTORY=old\r\ndirectory=older\r\n"},
      {"blanks around names", "[ DATA ]\r\n  Directory   =  old  \r\n"},
      {"byte order mark", "\xEF\xBB\xBF[DATA]\r\nDirectory=old\r\n"},
      {"key before the first section", "Directory=stray\r\n[DATA]\r\nHistory=2\r\n"},
      {"bare line named like the key", "[DATA]\r\nDirectory\r\nHistory=2\r\n"},
      {"section name inside a value", "[A]\r\nx=[DATA]\r\n[DATA]\r\nDirectory=old\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected text comes from TIniStore's own WriteString on the same input. The test
    // therefore does not fix which duplicate or spelling gets rewritten, only what a reader sees
    // afterwards.
    const std::string result = SetIniValues(c.text, {{"DATA", "Directory", "/new/Data/"}});
    TIniStore expected;
    expected.LoadFromText(c.text);
    expected.WriteString("DATA", "Directory", "/new/Data/");
    EXPECT_EQ(ReaderView(result), ReaderView(expected.ToText()));
  }
}

TEST(SetIniValues, KeepsLineEndsAndAppendsWhatIsMissing) {
  struct TCase {
    const char* name;
    std::string text;
    std::string expected;
  };
  const TCase cases[] = {
      {"LF file", "[DATA]\nHistory=3\n\n[PARAM]\nDirectory=/p/\n",
       "[DATA]\nHistory=3\nDirectory=/d/\n\n[PARAM]\nDirectory=/d/\n"},
      {"no line end at the end", "[PARAM]\r\nNoname=1",
       "[PARAM]\r\nNoname=1\r\nDirectory=/d/\r\n\r\n[DATA]\r\nDirectory=/d/\r\n\r\n"},
      {"new file", "", "[DATA]\r\nDirectory=/d/\r\n\r\n[PARAM]\r\nDirectory=/d/\r\n\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // In the LF case the new DATA key goes after History and PARAM's value is replaced, both with
    // LF. A text without a final line end first gets a CRLF; the existing PARAM section gets its
    // key, and the missing DATA section is appended with a blank line after it. Empty text gets
    // both sections in the order of the changes.
    EXPECT_EQ(SetIniValues(c.text, {{"DATA", "Directory", "/d/"}, {"PARAM", "Directory", "/d/"}}),
              c.expected);
  }
}

TEST(SettingsFileWrite, ReadOnlyFileIsRefusedAndKept) {
  TTempFolder temp;
  const std::string file = temp.File("Trivalon.ini");
  WriteFileBytes(file, "[DATA]\r\n");
  // With only read bits for owner and group, the write has to fail.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  std::string error;
  EXPECT_FALSE(relocator::WriteSettingsFile(file, "changed", error));
  // The error message has to name the file.
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(file), "[DATA]\r\n");
  EXPECT_EQ(fs::directory_iterator(temp.Path())->path(), fs::path(file));  // no temporary left
}

TEST(SettingsFileWrite, ReplacesTheFileAndKeepsItsMode) {
  TTempFolder temp;
  const std::string file = temp.File("Trivalon.ini");
  WriteFileBytes(file, "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(relocator::WriteSettingsFile(file, "new\r\n", error)) << error;
  EXPECT_EQ(ReadFileBytes(file), "new\r\n");
  // The mode set before the write has to survive the replacement.
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SettingsFileRead, MissingFileIsEmptyAndAFolderIsAnError) {
  TTempFolder temp;
  std::string bytes = "stale";
  std::string error;
  // A missing file counts as success, and the stale content of bytes is cleared.
  EXPECT_TRUE(relocator::ReadSettingsFile(temp.File("Trivalon.ini"), bytes, error));
  EXPECT_TRUE(bytes.empty());
  // A folder under the file's name cannot be read as a file, so reading reports an error with a
  // message.
  fs::create_directory(temp.Path() / "Trivalon.ini");
  EXPECT_FALSE(relocator::ReadSettingsFile(temp.File("Trivalon.ini"), bytes, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace

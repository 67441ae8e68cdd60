/*
 * Tests TXdgSpecialFolders and TFakeSpecialFolders. TXdgSpecialFolders answers each TSpecialFolder
 * from HOME, from the XDG base variables, from a user-dirs.dirs file and from trivalon/folders.ini
 * in the XDG_CONFIG_DIRS folders. SetUp points HOME at a fresh folder and clears the per-user XDG
 * variables, so each test starts from the home defaults and adds only what it checks.
 */
#include "platform/special_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "support/temp_folder.h"

namespace {

// HOME and every XDG variable point into a temporary folder.
class SpecialFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_.File("home");
    std::filesystem::create_directories(home_);
    env_.Set("HOME", home_ + "/");  // a trailing slash must not double up
    env_.Unset("XDG_CONFIG_HOME");
    env_.Unset("XDG_DATA_HOME");
    // XDG_CONFIG_DIRS names a folder that holds no folders.ini, so all-users lookups fail unless a
    // test writes one.
    env_.Set("XDG_CONFIG_DIRS", temp_.File("etc"));
  }

  std::string Lookup(TSpecialFolder kind) const {
    // The seed value shows whether Lookup wrote the folder. A failed lookup is reported as
    // <fails>, whatever it left in the variable.
    std::string folder = "unchanged";
    return folders_.Lookup(kind, folder) ? folder : std::string("<fails>");
  }

  void WriteSystemFile(const std::string& dir, const std::string& text) const {
    std::filesystem::create_directories(dir + "/trivalon");
    ASSERT_TRUE(WriteFileBytes(dir + "/trivalon/folders.ini", text));
  }

  TTempFolder temp_;
  TScopedEnv env_;
  std::string home_;
  TXdgSpecialFolders folders_;
};

// Only per-user kinds have home-based defaults. The three Common kinds need a system file and fail
// without one.
TEST_F(SpecialFoldersTest, PerUserDefaultsLieBelowHomeAndAllUsersFoldersFail) {
  const struct {
    TSpecialFolder kind;
    std::string expected;
  } cases[] = {
      {TSpecialFolder::AppData, home_ + "/.config/"},
      {TSpecialFolder::LocalAppData, home_ + "/.local/share/"},
      {TSpecialFolder::Documents, home_ + "/Documents/"},
      {TSpecialFolder::Desktop, home_ + "/Desktop/"},
      {TSpecialFolder::ProgramFiles, home_ + "/.local/lib/"},
      {TSpecialFolder::CommonAppData, "<fails>"},
      {TSpecialFolder::CommonDocuments, "<fails>"},
      {TSpecialFolder::CommonProgramFiles, "<fails>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lookup(c.kind), c.expected) << SpecialFolderName(c.kind);
  }
}

TEST_F(SpecialFoldersTest, XdgBaseVariablesWinUnlessRelative) {
  env_.Set("XDG_CONFIG_HOME", temp_.File("config"));
  env_.Set("XDG_DATA_HOME", temp_.File("data") + "/");
  EXPECT_EQ(Lookup(TSpecialFolder::AppData), temp_.File("config") + "/");
  EXPECT_EQ(Lookup(TSpecialFolder::LocalAppData), temp_.File("data") + "/");

  // A relative XDG_CONFIG_HOME and an empty XDG_DATA_HOME are both ignored, so lookups fall back
  // to the home defaults.
  env_.Set("XDG_CONFIG_HOME", "relative/config");
  env_.Set("XDG_DATA_HOME", "");
  EXPECT_EQ(Lookup(TSpecialFolder::AppData), home_ + "/.config/");
  EXPECT_EQ(Lookup(TSpecialFolder::LocalAppData), home_ + "/.local/share/");
}

TEST_F(SpecialFoldersTest, UserDirsComeFromTheConfigHomeFile) {
  const std::string config = temp_.File("config");
  env_.Set("XDG_CONFIG_HOME", config);
  std::filesystem::create_directories(config);
  // The later desktop entry overrides the earlier one and $HOME expands. The indented documents
  // entry has escaped quotes and a trailing note. The music entry is not checked.
  ASSERT_TRUE(WriteFileBytes(config + "/user-dirs.dirs",
                             "# written by xdg-user-dirs-update\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Old\"\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfl\xC3\xA4"
                             "che\"\n"
                             "  XDG_DOCUMENTS_DIR=\"/srv/my \\\"docs\\\"\"  # trailing note\n"
                             "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"));
  EXPECT_EQ(Lookup(TSpecialFolder::Desktop), home_ +
                                                 "/Arbeitsfl\xC3\xA4"
                                                 "che/");
  EXPECT_EQ(Lookup(TSpecialFolder::Documents), "/srv/my \"docs\"/");
}

TEST_F(SpecialFoldersTest, InvalidUserDirsFallBackToHomeFolders) {
  std::filesystem::create_directories(home_ + "/.config");
  // A relative path, an unquoted value and a misspelt key are each rejected, so both kinds keep
  // their home defaults.
  ASSERT_TRUE(WriteFileBytes(home_ + "/.config/user-dirs.dirs",
                             "XDG_DESKTOP_DIR=\"Desktop-relative\"\n"
                             "XDG_DOCUMENTS_DIR=$HOME/unquoted\n"
                             "XDG_DOCUMENTSX_DIR=\"/wrong/key\"\n"));
  EXPECT_EQ(Lookup(TSpecialFolder::Desktop), home_ + "/Desktop/");
  EXPECT_EQ(Lookup(TSpecialFolder::Documents), home_ + "/Documents/");
}

TEST_F(SpecialFoldersTest, AllUsersFoldersComeFromTheFirstSystemFile) {
  const std::string first = temp_.File("etc1");
  const std::string second = temp_.File("etc2");
  // The list starts with a relative entry and a missing folder. With only the second real folder
  // holding a file, its value is the answer.
  env_.Set("XDG_CONFIG_DIRS", "relative/etc:" + temp_.File("missing") + ":" + first + ":" + second);
  WriteSystemFile(second, "[Folders]\r\nCommonAppData=/second/appdata\r\n");
  EXPECT_EQ(Lookup(TSpecialFolder::CommonAppData), "/second/appdata/");

  // Once the first folder has a file, that file wins. Section and key names match regardless of
  // case, CRLF line ends are accepted, and a relative value fails.
  WriteSystemFile(first,
                  "[folders]\r\ncommonappdata=/first/appdata/\r\n"
                  "CommonDocuments=relative/docs\r\nCommonProgramFiles=/opt\r\n");
  EXPECT_EQ(Lookup(TSpecialFolder::CommonAppData), "/first/appdata/");
  EXPECT_EQ(Lookup(TSpecialFolder::CommonDocuments), "<fails>");
  EXPECT_EQ(Lookup(TSpecialFolder::CommonProgramFiles), "/opt/");
}

// A folder that was set comes back with a slash added. Kinds that are unset or removed fail.
TEST(FakeSpecialFoldersTest, AnswersWhatWasSetWithTrailingSlash) {
  TFakeSpecialFolders fake;
  fake.Set(TSpecialFolder::Documents, "/data/docs");
  std::string folder;
  ASSERT_TRUE(fake.Lookup(TSpecialFolder::Documents, folder));
  EXPECT_EQ(folder, "/data/docs/");
  EXPECT_FALSE(fake.Lookup(TSpecialFolder::CommonDocuments, folder));
  fake.Remove(TSpecialFolder::Documents);
  EXPECT_FALSE(fake.Lookup(TSpecialFolder::Documents, folder));
}

}  // namespace

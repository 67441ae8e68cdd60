/*
 * Tests how folder settings become absolute paths: ResolveFolderPath turns configured text into a
 * folder with a trailing "/", ResolveFolders builds the whole folder set from the program path and
 * the platform's special folders, and SameFolder compares two folders. The tests check the
 * installed layout, where the settings live in the user's application data, and the portable
 * layout, where a settings file beside the program keeps everything there. CreateFolders is
 * checked on the portable result, since its folders sit inside a temporary tree.
 */
#include "settings/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

TEST(Folders, ResolveFolderPathForms) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The base is "/opt/trivalon/bin/". "." and ".." count from that base, and "\" works as well as
  // "/". Each result ends in one "/". For example, "..\Data" drops "bin/" and gives
  // "/opt/trivalon/Data/". A relative text without a leading "." stays relative and is not joined
  // to the base. Empty text stays empty.
  const Case cases[] = {
      {"", ""},
      {"/srv/data", "/srv/data/"},
      {"/srv/data/", "/srv/data/"},
      {".\\Data\\", "/opt/trivalon/bin/Data/"},
      {"./Data", "/opt/trivalon/bin/Data/"},
      {"..\\Data", "/opt/trivalon/Data/"},
      {"../../Data/Sub/", "/opt/Data/Sub/"},
      {"..\\..\\..\\..\\..\\x", "/x/"},  // more "..\" than folders: the root stays
      {"relative\\folder", "relative/folder/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveFolderPath(c.text, "/opt/trivalon/bin/"), c.expected) << c.text;
  }
}

TEST(Folders, InstalledLayoutUsesAllUsersFoldersWithPerUserFallback) {
  TFakeSpecialFolders special;
  special.Set(TSpecialFolder::AppData, "/home/u/.config");
  special.Set(TSpecialFolder::Documents, "/home/u/Documents");
  // The plugin folder prefers the all-users program files folder. Until that is set, it falls back
  // to the per-user application data folder. Data and parameter folders take the all-users
  // documents folder.
  special.Set(TSpecialFolder::CommonDocuments, "/srv/docs");
  // No common application data, no common program files.
  TFolders f = ResolveFolders("/nonexistent/bin/Trivalon", special);
  EXPECT_FALSE(f.Portable);
  EXPECT_EQ(f.ProgramFolder, "/nonexistent/bin/");
  EXPECT_EQ(f.ProgramName, "Trivalon");
  EXPECT_EQ(f.ApplicationFolder, "/home/u/.config/Kestrova/Trivalon 6148/");
  EXPECT_EQ(f.SettingsFile, "/home/u/.config/Kestrova/Trivalon 6148/Trivalon.ini");
  EXPECT_EQ(f.DataFolder, "/srv/docs/Kestrova/Trivalon 6148/Data/");
  EXPECT_EQ(f.ParameterFolder, "/srv/docs/Kestrova/Trivalon 6148/Param/");
  EXPECT_EQ(f.PluginFolder, "/home/u/.config/Kestrova/Trivalon 6148/Plug-In/");

  special.Set(TSpecialFolder::CommonProgramFiles, "/opt");
  f = ResolveFolders("/nonexistent/bin/Trivalon", special);
  EXPECT_EQ(f.PluginFolder, "/opt/Kestrova/Trivalon 6148/Plug-In/");
}

TEST(Folders, PortableModeKeepsEverythingBesideTheProgram) {
  TTempFolder temp;
  const auto bin = temp.Path() / "bin";
  std::filesystem::create_directories(bin);
  // A settings file beside the program is what makes the layout portable. Its Directory values
  // resolve against the bin folder, so "..\Protokolle" lands in the temp folder's root.
  ASSERT_TRUE(WriteFileBytes(bin / "Trivalon.ini",
                             "[DATA]\r\nDirectory=..\\Protokolle\r\n\r\n"
                             "[PARAM]\r\nDirectory=.\\Param\\\r\n\r\n"));
  TFakeSpecialFolders special;
  special.Set(TSpecialFolder::AppData, "/home/u/.config");
  const TFolders f = ResolveFolders((bin / "Trivalon").string(), special);
  const std::string binFolder = bin.string() + "/";
  EXPECT_TRUE(f.Portable);
  EXPECT_EQ(f.ApplicationFolder, binFolder);
  EXPECT_EQ(f.SettingsFile, binFolder + "Trivalon.ini");
  EXPECT_EQ(f.DataFolder, temp.Path().string() + "/Protokolle/");
  EXPECT_EQ(f.ParameterFolder, binFolder + "Param/");
  EXPECT_EQ(f.PluginFolder, binFolder + "Plug-In/");

  // CreateFolders must create the resolved folders on disk. Only the data and plugin folders are
  // checked here.
  ASSERT_TRUE(CreateFolders(f));
  EXPECT_TRUE(std::filesystem::is_directory(f.DataFolder));
  EXPECT_TRUE(std::filesystem::is_directory(f.PluginFolder));
}

TEST(Folders, SameFolderIgnoresCaseAndTrailingSeparator) {
  EXPECT_TRUE(SameFolder("/Data/Sub", "/data/sub/"));
  // Backslashes and drive letters are compared the same way, so "C:\Data\" matches "c:/data".
  EXPECT_TRUE(SameFolder("C:\\Data\\", "c:/data"));
  EXPECT_FALSE(SameFolder("/data/sub", "/data/sub2"));
}

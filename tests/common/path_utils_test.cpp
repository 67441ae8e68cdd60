/*
 * Checks the path helpers. SplitPathRoot and SplitFileName cut drive, UNC and POSIX paths into a
 * normalised root, the folders and the name. ShortenPath replaces leading folders with "..." until
 * a measured width fits, and the padding helpers cut or fill text to a width. ShortenPath gets a
 * measuring function that records each text it is given, so the tests can also check what was
 * measured first. A fixture moves into a temporary working folder to show how a bare file name is
 * resolved.
 */
#include "common/path_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

TEST(PathUtils, SplitPathRoot) {
  // The root comes back with an upper-case drive letter and a trailing separator in the path's own
  // style, and the rest ends in a separator. A missing share separator, a doubled separator or a
  // bare drive are normalised. A relative path, or one starting with a single backslash, gives two
  // empty strings.
  struct Case {
    const char* Path;
    const char* Root;
    const char* Rest;
  } const cases[] = {
      {R"(\\srv\share\a\b\)", R"(\\srv\share\)", R"(a\b\)"},
      {R"(\\srv\share\a\b)", R"(\\srv\share\)", R"(a\b\)"},
      {R"(\\srv\share\)", R"(\\srv\share\)", ""},
      {R"(\\srv\share)", R"(\\srv\share\)", ""},
      {R"(\\srv)", R"(\\srv\)", ""},
      {"//srv/share/a", "//srv/share/", "a/"},
      {R"(c:\Daten\2024)", R"(C:\)", R"(Daten\2024\)"},
      {R"(C:\Daten\2024\)", R"(C:\)", R"(Daten\2024\)"},
      {R"(C:\)", R"(C:\)", ""},
      {"C:", R"(C:\)", ""},
      {"d:Daten", R"(D:\)", R"(Daten\)"},
      {R"(C:\\Daten)", R"(C:\)", R"(Daten\)"},
      {"C:/Daten/x", "C:/", "Daten/x/"},
      {"/home/anna/daten", "/", "home/anna/daten/"},
      {"/home/anna/daten/", "/", "home/anna/daten/"},
      {"/", "/", ""},
      {R"(Daten\x)", "", ""},
      {R"(.\Daten)", "", ""},
      {R"(\Daten)", "", ""},
      {"x", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Both outputs start as "old", so each row also shows they are overwritten, to empty where the
    // path has no root.
    std::string root = "old";
    std::string rest = "old";
    SplitPathRoot(c.Path, root, rest);
    EXPECT_EQ(root, c.Root) << c.Path;
    EXPECT_EQ(rest, c.Rest) << c.Path;
  }
}

TEST(PathUtils, SplitFileName) {
  // Unlike SplitPathRoot, a relative path keeps its folders, and a backslash counts as a separator
  // even inside a POSIX path.
  struct Case {
    const char* FileName;
    const char* Root;
    const char* Folders;
    const char* Name;
  } const cases[] = {
      {R"(C:\Daten\2024\x.txt)", R"(C:\)", R"(Daten\2024\)", "x.txt"},
      {R"(c:\x.txt)", R"(C:\)", "", "x.txt"},
      {"C:x.txt", R"(C:\)", "", "x.txt"},
      {R"(C:\Daten\)", R"(C:\)", R"(Daten\)", ""},
      {R"(\\srv\share\a\x.txt)", R"(\\srv\share\)", R"(a\)", "x.txt"},
      {"/home/anna/x.txt", "/", "home/anna/", "x.txt"},
      {"/x.txt", "/", "", "x.txt"},
      {"/home/anna/mixed\\x.txt", "/", "home/anna/mixed\\", "x.txt"},
      // Relative folders have no root but stay visible.
      {"Daten/x.txt", "", "Daten/", "x.txt"},
      {R"(..\Daten\x.txt)", "", R"(..\Daten\)", "x.txt"},
  };
  for (const Case& c : cases) {
    std::string root;
    std::string folders;
    std::string name;
    SplitFileName(c.FileName, root, folders, name);
    EXPECT_EQ(root, c.Root) << c.FileName;
    EXPECT_EQ(folders, c.Folders) << c.FileName;
    EXPECT_EQ(name, c.Name) << c.FileName;
  }
}

class PathUtilsInFolder : public ::testing::Test {
 protected:
  // The working folder lies two levels deep inside the temporary folder, so a bare name has
  // folders to shorten.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::create_directories(folder_.Path() / "work" / "sub");
    std::filesystem::current_path(folder_.Path() / "work" / "sub");
  }
  // Restores the working folder so later tests do not run inside the temporary one.
  void TearDown() override { std::filesystem::current_path(previous_); }

  TTempFolder folder_;
  std::filesystem::path previous_;
};

TEST_F(PathUtilsInFolder, BareNameLiesInTheWorkingFolder) {
  std::string root;
  std::string folders;
  std::string name;
  SplitFileName("x.txt", root, folders, name);
  const std::string current = std::filesystem::current_path().string();
  ASSERT_EQ(current.front(), '/');
  EXPECT_EQ(root, "/");
  EXPECT_EQ(folders, current.substr(1) + "/");
  EXPECT_EQ(name, "x.txt");
  // With no measuring function and a width of 0, every folder of the working folder is dropped.
  EXPECT_EQ(ShortenPath("x.txt", nullptr, 0), "/.../x.txt");
}

TEST(PathUtils, ShortenPath) {
  // 42 characters: "C:\" is 3, the four folders 6, 5, 5 and 6, and the name 17.
  const std::string example = R"(C:\Daten\2024\0315\Welle\0042@31415926.txt)";
  struct Case {
    std::string FileName;
    int MaxWidth;  // in characters of 7 pixels
    std::string Expected;
  } const cases[] = {
      {example, 42, example},
      {example, 41, R"(C:\...\2024\0315\Welle\0042@31415926.txt)"},
      {example, 39, R"(C:\...\0315\Welle\0042@31415926.txt)"},
      {example, 0, R"(C:\...\0042@31415926.txt)"},
      {R"(C:\0042@31415926.txt)", 0, R"(C:\0042@31415926.txt)"},  // no folder to drop
      {R"(\\srv\share\a\b\x.txt)", 0, R"(\\srv\share\...\x.txt)"},
      {R"(\\srv\share\alpha\beta\x.txt)", 27, R"(\\srv\share\...\beta\x.txt)"},
      {"/home/anna/daten/2024/x.txt", 100, "/home/anna/daten/2024/x.txt"},
      {"/home/anna/daten/2024/x.txt", 25, "/.../daten/2024/x.txt"},
      {"/home/anna/daten/2024/x.txt", 20, "/.../2024/x.txt"},
      {"/home/anna/daten/2024/x.txt", 0, "/.../x.txt"},
      {"C:/Daten/a/x.txt", 0, "C:/.../x.txt"},
      {R"(Daten\2024\x.txt)", 0, R"(...\x.txt)"},
  };
  // At 41 dropping Daten gives 40 characters; at 39 that is still too wide, so 2024 goes too and
  // 35 are left. At 0 every folder goes, but root, "..." and name stay. For the 27-character POSIX
  // path at 25, dropping home still leaves 26, so anna goes as well, giving 21.
  std::vector<std::string> measured;
  // Counts 7 pixels per character and records each text in the order measured.
  const TTextWidth width = [&measured](std::string_view text) {
    measured.emplace_back(text);
    return static_cast<int>(text.size()) * 7;
  };
  for (const Case& c : cases) {
    measured.clear();
    EXPECT_EQ(ShortenPath(c.FileName, width, c.MaxWidth * 7), c.Expected) << c.FileName;
    if (!measured.empty()) {  // nothing to measure without folders
      EXPECT_EQ(measured.front(), c.FileName) << "the whole path is tried first";
    }
  }
  // Without a measuring function, a limit of 39 gives the same path as 39 measured characters
  // above.
  EXPECT_EQ(ShortenPath(example, nullptr, 39), R"(C:\...\0315\Welle\0042@31415926.txt)");
}

TEST(PathUtils, PadTexts) {
  // Right padding keeps the first characters and fills at the end; left padding keeps the last
  // ones and fills in front. A width of zero or below gives empty text, and the last two rows show
  // any width capped at 255.
  struct Case {
    std::string Text;
    int Width;
    std::string Right;
    std::string Left;
  } const cases[] = {
      {"abc", 5, "abc  ", "  abc"},
      {"abc", 3, "abc", "abc"},
      {"abcdef", 3, "abc", "def"},
      {"", 2, "  ", "  "},
      {"abc", 0, "", ""},
      {"abc", -4, "", ""},
      {std::string(300, 'x'), 300, std::string(255, 'x'), std::string(255, 'x')},
      {"ab", 1000, "ab" + std::string(253, ' '), std::string(253, ' ') + "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadRightText(c.Text, c.Width), c.Right) << c.Text << "/" << c.Width;
    EXPECT_EQ(PadLeftText(c.Text, c.Width), c.Left) << c.Text << "/" << c.Width;
  }
}

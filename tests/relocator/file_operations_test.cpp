/*
 * Exercises the relocator's file operations on real temporary folders: shell-style name matching,
 * free copy names and stamped backup names, then copy, move and delete through a TFileOperations.
 * That object settles conflicts by asking scripted prompts and reports to a recording progress
 * window. Sources are given as folder text plus a mask, and results are checked as whole trees
 * mapping relative path to content. The rename step of a move can be replaced, which lets tests
 * force the cross-device fallback or a refusal, and an optional error list collects each item that
 * did not arrive with its system error code.
 */
#include "relocator/file_operations.h"

#include <gtest/gtest.h>

#include <chrono>

#include "relocator_helpers.h"

namespace fs = std::filesystem;
using relocator::TConflictAnswer;
using relocator::TFileOperations;
using namespace relocator_test;

namespace {

// Matching ignores case, "*.*" also takes names without a dot, "?" stands for exactly one
// character, and an empty pattern matches nothing. "*abd" on "abcabd" needs the star to retry
// after the first partial match.
TEST(FileOperationsNames, PatternsFollowTheShell) {
  struct TCase {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const TCase cases[] = {
      {"Trivalon.ini", "*.ini", true},
      {"TRIVALON.INI", "*.ini", true},
      {"devices.inf", "*.ini", false},
      {"user.ini.bak", "*.ini", false},
      {"README", "*.*", true},
      {".hidden", "*.*", true},
      {"a.b.c", "*.*", true},
      {"Demo", "Demo.*", true},
      {"p1.txt", "p?.txt", true},
      {"p10.txt", "p?.txt", false},
      {"x.ini", "", false},
      {"abcabd", "*abd", true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(relocator::MatchesPattern(c.name, c.pattern), c.matches)
        << c.name << " ~ " << c.pattern;
  }
}

// The copy suffix goes before the extension and is then numbered from (2) upward past taken names.
// A name without an extension, or one that only starts with a dot, gets the suffix at its end.
TEST(FileOperationsNames, FreeNameCountsUpLikeTheShell) {
  TTempFolder temp;
  const fs::path folder = temp.Path();
  EXPECT_EQ(relocator::FreeName(folder, "report.txt"), folder / "report - Kopie.txt");
  Put(folder / "report - Kopie.txt", "x");
  EXPECT_EQ(relocator::FreeName(folder, "report.txt"), folder / "report - Kopie (2).txt");
  Put(folder / "report - Kopie (2).txt", "x");
  EXPECT_EQ(relocator::FreeName(folder, "report.txt"), folder / "report - Kopie (3).txt");
  EXPECT_EQ(relocator::FreeName(folder, "README"), folder / "README - Kopie");
  EXPECT_EQ(relocator::FreeName(folder, ".profile"), folder / ".profile - Kopie");
}

// The backup name is the file name, the stamp down to the second and ".bak"; a taken name gets -2,
// -3 and so on. A file stamped one second later is no clash and stays untouched.
TEST(FileOperationsNames, BackupsAreStampedAndNeverTakeAUsedName) {
  TTempFolder temp;
  const fs::path file = temp.Path() / "Trivalon.ini";
  Put(file, "[DATA]\r\nHistory=5\r\n");
  // Pushed into the past, so the check below shows the backup keeps the original write time rather
  // than the time of copying.
  const auto before = fs::last_write_time(file) - std::chrono::hours(30);
  fs::last_write_time(file, before);
  const QDateTime stamp(QDate(2026, 12, 16), QTime(15, 30, 0));
  // Taken names are skipped, whatever is there; other times do not count.
  Put(temp.Path() / "Trivalon.ini.20261216-153001.bak", "a second later");
  const char* expected[] = {"Trivalon.ini.20261216-153000.bak",
                            "Trivalon.ini.20261216-153000-2.bak",
                            "Trivalon.ini.20261216-153000-3.bak"};
  for (const char* name : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(relocator::BackupName(file, stamp), temp.Path() / name);
    fs::path backup;
    std::error_code ec;
    ASSERT_TRUE(relocator::KeepBackup(file, stamp, backup, ec)) << ec.message();
    EXPECT_EQ(backup, temp.Path() / name);
    EXPECT_EQ(ReadFileBytes(backup), "[DATA]\r\nHistory=5\r\n");
    EXPECT_EQ(fs::last_write_time(backup), before);
  }
  // KeepBackup copies, so the original keeps its content after three backups.
  EXPECT_EQ(ReadFileBytes(file), "[DATA]\r\nHistory=5\r\n");
  EXPECT_EQ(ReadFileBytes(temp.Path() / "Trivalon.ini.20261216-153001.bak"), "a second later");

  fs::path backup;
  std::error_code ec;
  // A missing file returns false with the error set, and leaves no backup behind.
  EXPECT_FALSE(relocator::KeepBackup(temp.Path() / "missing.ini", stamp, backup, ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(fs::exists(backup));
}

class FileOperationsTest : public ::testing::Test {
 protected:
  fs::path Source() const { return temp_.Path() / "source"; }
  fs::path Target() const { return temp_.Path() / "target"; }
  // The source folder text followed by the mask; the default mask takes every item.
  QString SourcePattern(const char* mask = "*.*") const {
    return Folder(Source()) + QLatin1String(mask);
  }

  TTempFolder temp_;
  TScriptedPrompts prompts_;
  TRecordingProgress progress_;
  // Declared after prompts_ and progress_, so both exist when files_ is built with them.
  TFileOperations files_{prompts_, &progress_};
};

TEST_F(FileOperationsTest, CopyTakesWholeSubTreesAndKeepsFileTimes) {
  Put(Source() / "2023/0115/CompA/0001.dat", "one");
  Put(Source() / "2023/0116/CompB/0002.dat", "two");
  Put(Source() / "notes.txt", "three");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(Source() / "2023/0115/CompA/0001.dat", old);

  std::vector<fs::path> transferred;
  const fs::path deep = Target() / "not/yet/there";
  // The target folders do not exist yet and are created on the way.
  ASSERT_TRUE(files_.CopyFiles(SourcePattern(), Folder(deep), relocator::kProgressFull,
                               relocator::kConflictOverwrite, &transferred));

  EXPECT_EQ(Tree(deep), Tree(Source()));
  EXPECT_EQ(Tree(Source()).size(), 3u);
  EXPECT_EQ(fs::last_write_time(deep / "2023/0115/CompA/0001.dat"), old);
  // Only the top-level items that matched are reported, so a whole sub-tree counts as one entry.
  EXPECT_EQ(transferred, (std::vector<fs::path>{Source() / "2023", Source() / "notes.txt"}));
  EXPECT_TRUE(prompts_.asked.empty());
}

// A missing source folder fails both operations before anything is created at the target.
TEST_F(FileOperationsTest, MissingSourceFolderFailsWithoutCreatingTheTarget) {
  EXPECT_FALSE(files_.CopyFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull,
                                relocator::kConflictOverwrite));
  EXPECT_FALSE(files_.MoveFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull,
                                relocator::kConflictOverwrite));
  EXPECT_FALSE(fs::exists(Target()));
}

// A mask that matches nothing still succeeds and reports nothing transferred.
TEST_F(FileOperationsTest, NothingMatchingIsNoFailure) {
  Put(Source() / "devices.txt", "x");
  std::vector<fs::path> transferred;
  EXPECT_TRUE(files_.CopyFiles(SourcePattern("*.inf"), Folder(Target()), relocator::kProgressFull,
                               relocator::kConflictOverwrite, &transferred));
  EXPECT_TRUE(transferred.empty());
}

// The three conflict rules, for copy and move, on a target that already
// holds a.txt and sub/c.txt.
struct TConflictCase {
  const char* name;
  int conflict;
  // Answers queued for the prompts, used in order.
  std::vector<TConflictAnswer> answers;
  bool ok;
  // How many conflicts were put to the prompts.
  std::size_t asked;
  std::map<std::string, std::string> target;
  // What is left in the source after a move; items declined or never reached stay.
  std::map<std::string, std::string> sourceAfterMove;
};

class FileOperationsConflictTest : public FileOperationsTest,
                                   public ::testing::WithParamInterface<TConflictCase> {
 protected:
  // a.txt and sub/c.txt collide with the target, while b.txt does not; sub is merged rather than
  // replaced.
  void SetUp() override {
    Put(Source() / "a.txt", "new-a");
    Put(Source() / "b.txt", "new-b");
    Put(Source() / "sub/c.txt", "new-c");
    Put(Target() / "a.txt", "old-a");
    Put(Target() / "sub/c.txt", "old-c");
    for (TConflictAnswer answer : GetParam().answers) {
      prompts_.Answer(answer);
    }
  }
};

TEST_P(FileOperationsConflictTest, Copy) {
  const TConflictCase& c = GetParam();
  const auto source = Tree(Source());
  EXPECT_EQ(
      files_.CopyFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull, c.conflict),
      c.ok);
  EXPECT_EQ(Tree(Target()), c.target);
  // A copy never changes the source, whatever the answers.
  EXPECT_EQ(Tree(Source()), source);
  EXPECT_EQ(prompts_.asked.size(), c.asked);
}

TEST_P(FileOperationsConflictTest, Move) {
  const TConflictCase& c = GetParam();
  EXPECT_EQ(
      files_.MoveFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull, c.conflict),
      c.ok);
  EXPECT_EQ(Tree(Target()), c.target);
  EXPECT_EQ(Tree(Source()), c.sourceAfterMove);
  // A merged folder goes only when it is empty.
  EXPECT_EQ(fs::exists(Source() / "sub"), c.sourceAfterMove.count("sub/c.txt") == 1);
  // The first question concerns a.txt, naming the existing target first and the incoming source
  // second.
  if (c.asked > 0) {
    EXPECT_EQ(prompts_.asked.front().existing, QString::fromStdString((Target() / "a.txt")));
    EXPECT_EQ(prompts_.asked.front().incoming, QString::fromStdString((Source() / "a.txt")));
  }
}

// Rename keeps both files and names the newcomer with the copy suffix, also inside the merged
// sub-folder. With Yes then No, only c.txt stays behind, so sub survives the move. YesToAll
// answers every later conflict after one question. Cancel stops before b.txt and returns false,
// and an unknown rule value asks as Confirm does.
const TConflictCase kConflictCases[] = {
    {"Overwrite",
     relocator::kConflictOverwrite,
     {},
     true,
     0,
     {{"a.txt", "new-a"}, {"b.txt", "new-b"}, {"sub/c.txt", "new-c"}},
     {}},
    {"Rename",
     relocator::kConflictRename,
     {},
     true,
     0,
     {{"a.txt", "old-a"},
      {"a - Kopie.txt", "new-a"},
      {"b.txt", "new-b"},
      {"sub/c.txt", "old-c"},
      {"sub/c - Kopie.txt", "new-c"}},
     {}},
    {"ConfirmYesThenNo",
     relocator::kConflictConfirm,
     {TConflictAnswer::Yes, TConflictAnswer::No},
     true,
     2,
     {{"a.txt", "new-a"}, {"b.txt", "new-b"}, {"sub/c.txt", "old-c"}},
     {{"sub/c.txt", "new-c"}}},
    {"ConfirmYesToAll",
     relocator::kConflictConfirm,
     {TConflictAnswer::YesToAll},
     true,
     1,
     {{"a.txt", "new-a"}, {"b.txt", "new-b"}, {"sub/c.txt", "new-c"}},
     {}},
    {"ConfirmCancelStopsEverything",
     relocator::kConflictConfirm,
     {TConflictAnswer::Cancel},
     false,
     1,
     {{"a.txt", "old-a"}, {"sub/c.txt", "old-c"}},
     {{"a.txt", "new-a"}, {"b.txt", "new-b"}, {"sub/c.txt", "new-c"}}},
    {"AnyOtherRuleAsks",
     7,
     {TConflictAnswer::No, TConflictAnswer::No},
     true,
     2,
     {{"a.txt", "old-a"}, {"b.txt", "new-b"}, {"sub/c.txt", "old-c"}},
     {{"a.txt", "new-a"}, {"sub/c.txt", "new-c"}}},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Rules, FileOperationsConflictTest, ::testing::ValuesIn(kConflictCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOperationsTest, MoveAcrossFileSystemsCopiesThenDeletes) {
  // The rename always reports a cross-device link, which makes the move copy and then delete.
  files_.SetRenameFunction([](const fs::path&, const fs::path&, std::error_code& ec) {
    ec = std::make_error_code(std::errc::cross_device_link);
  });
  Put(Source() / "2023/0115/CompA/0001.dat", "one");
  Put(Source() / "2023/0115/CompA/0002.dat", "two");
  Put(Source() / "a.txt", "new-a");
  Put(Target() / "a.txt", "old-a");
  Put(Target() / "2023/0101/CompZ/0000.dat", "zero");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(Source() / "2023/0115/CompA/0002.dat", old);

  ASSERT_TRUE(files_.MoveFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull,
                               relocator::kConflictOverwrite));

  // The moved tree merges into the existing one: CompZ stays, and a.txt is overwritten.
  EXPECT_EQ(Tree(Target()), (std::map<std::string, std::string>{
                                {"2023/0101/CompZ/0000.dat", "zero"},
                                {"2023/0115/CompA/0001.dat", "one"},
                                {"2023/0115/CompA/0002.dat", "two"},
                                {"a.txt", "new-a"},
                            }));
  EXPECT_EQ(fs::last_write_time(Target() / "2023/0115/CompA/0002.dat"), old);
  EXPECT_TRUE(fs::is_empty(Source()));
  // The folder that could not be renamed, then each of its files; the count
  // of finished files never runs ahead.
  ASSERT_EQ(progress_.steps.size(), 4u);
  // Each later step reports as done only the files finished before it, so step i shows i-1.
  EXPECT_EQ(progress_.steps[0].from, QString::fromStdString((Source() / "2023/0115").string()));
  for (std::size_t i = 1; i < progress_.steps.size(); ++i) {
    EXPECT_EQ(progress_.steps[i].done, static_cast<int>(i) - 1);
  }
}

// A refused rename that is not cross-device has no fallback, so the move fails and the source
// keeps its file.
TEST_F(FileOperationsTest, MoveThatCannotRenameLeavesTheSource) {
  files_.SetRenameFunction([](const fs::path&, const fs::path&, std::error_code& ec) {
    ec = std::make_error_code(std::errc::permission_denied);
  });
  Put(Source() / "sub/c.txt", "c");
  EXPECT_FALSE(files_.MoveFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull,
                                relocator::kConflictOverwrite));
  EXPECT_EQ(Tree(Source()).size(), 1u);
}

TEST_F(FileOperationsTest, ProgressShowsNamesOnlyForTheFullWindow) {
  Put(Source() / "x/1.dat", "1");
  Put(Source() / "x/2.dat", "2");
  Put(Source() / "3.dat", "3");
  ASSERT_TRUE(files_.CopyFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull,
                               relocator::kConflictOverwrite));
  ASSERT_TRUE(files_.CopyFiles(SourcePattern(), Folder(Target()), relocator::kProgressSimple,
                               relocator::kConflictOverwrite));
  ASSERT_TRUE(files_.CopyFiles(SourcePattern(), Folder(Target()), relocator::kProgressNone,
                               relocator::kConflictOverwrite));
  // Only the full and simple windows open, so there are two entries; the third copy shows no
  // window. The totals count files, not the folder x.
  EXPECT_EQ(progress_.withNames, (std::vector<bool>{true, false}));
  EXPECT_EQ(progress_.totals, (std::vector<int>{3, 3}));
  EXPECT_EQ(progress_.ends, 2);
  ASSERT_EQ(progress_.steps.size(), 6u);
  // The steps start with the full window, naming each file and the folder it goes to; x/1.dat goes
  // to target/x.
  EXPECT_EQ(progress_.steps[0].from, QString::fromStdString((Source() / "3.dat").string()));
  EXPECT_EQ(progress_.steps[0].toFolder, QString::fromStdString(Target().string()));
  EXPECT_EQ(progress_.steps[1].from, QString::fromStdString((Source() / "x/1.dat").string()));
  EXPECT_EQ(progress_.steps[1].toFolder, QString::fromStdString((Target() / "x").string()));
}

TEST_F(FileOperationsTest, CancelInTheProgressWindowEndsTheOperation) {
  Put(Source() / "1.dat", "1");
  Put(Source() / "2.dat", "2");
  Put(Source() / "3.dat", "3");
  // With cancel at step 2 only the first file has moved; the move fails, and the window is still
  // closed exactly once.
  progress_.cancelAtStep = 2;
  EXPECT_FALSE(files_.MoveFiles(SourcePattern(), Folder(Target()), relocator::kProgressFull,
                                relocator::kConflictOverwrite));
  EXPECT_EQ(Tree(Target()), (std::map<std::string, std::string>{{"1.dat", "1"}}));
  EXPECT_EQ(Tree(Source()).size(), 2u);
  EXPECT_EQ(progress_.ends, 1);
}

TEST_F(FileOperationsTest, RefusesToCopyOntoItselfOrIntoItsOwnSubTree) {
  Put(Source() / "Trivalon.ini", "settings");
  Put(Source() / "Data/0001.dat", "one");
  // Same folder: overwriting a file with itself must not empty it.
  EXPECT_FALSE(files_.CopyFiles(SourcePattern("*.ini"), Folder(Source()), relocator::kProgressFull,
                                relocator::kConflictOverwrite));
  EXPECT_EQ(ReadFileBytes(Source() / "Trivalon.ini"), "settings");
  // A folder into its own sub-folder would never end.
  EXPECT_FALSE(files_.MoveFiles(SourcePattern(), Folder(Source() / "Data/New"),
                                relocator::kProgressFull, relocator::kConflictOverwrite));
  EXPECT_EQ(ReadFileBytes(Source() / "Data/0001.dat"), "one");
  // The refused folder does not stop the rest: Trivalon.ini still moves into the new sub-folder.
  EXPECT_EQ(ReadFileBytes(Source() / "Data/New/Trivalon.ini"), "settings");
}

// Each item that did not arrive, with the reason the system gives.
TEST_F(FileOperationsTest, EveryFailureNamesTheItemAndTheReason) {
  using relocator::TFileError;
  Put(Source() / "a.txt", "a");
  Put(Source() / "b.dat", "b");
  Put(Source() / "Data/0001.dat", "one");
  // A folder where a.txt should land makes the copy fail with is_a_directory.
  fs::create_directories(Target() / "a.txt");
  // With no answer queued, this conflict is recorded as canceled.
  Put(Target() / "b.dat", "old");
  // Each call appends to the same list, so the five failures arrive in call order.
  std::vector<TFileError> errors;
  const auto full = relocator::kProgressFull;

  // A folder where the file should go.
  EXPECT_FALSE(files_.CopyFiles(SourcePattern("*.txt"), Folder(Target()), full,
                                relocator::kConflictOverwrite, nullptr, &errors));
  // The user cancels at a conflict.
  EXPECT_FALSE(files_.CopyFiles(SourcePattern("*.dat"), Folder(Target()), full,
                                relocator::kConflictConfirm, nullptr, &errors));
  // Onto itself, and a folder into its own sub-tree.
  EXPECT_FALSE(files_.CopyFiles(SourcePattern("*.txt"), Folder(Source()), full,
                                relocator::kConflictOverwrite, nullptr, &errors));
  // A mask naming the folder itself, so the folder is sent into its own sub-tree.
  EXPECT_FALSE(files_.CopyFiles(SourcePattern("Data"), Folder(Source() / "Data/New"), full,
                                relocator::kConflictOverwrite, nullptr, &errors));
  // The file system refuses the move.
  files_.SetRenameFunction([](const fs::path&, const fs::path&, std::error_code& ec) {
    ec = std::make_error_code(std::errc::permission_denied);
  });
  EXPECT_FALSE(files_.MoveFiles(SourcePattern("*.dat"), Folder(Target() / "moved"), full,
                                relocator::kConflictOverwrite, nullptr, &errors));

  struct TExpected {
    fs::path source;
    fs::path target;
    std::errc code;
  };
  const TExpected expected[] = {
      {Source() / "a.txt", Target() / "a.txt", std::errc::is_a_directory},
      {Source() / "b.dat", Target() / "b.dat", std::errc::operation_canceled},
      {Source() / "a.txt", Source() / "a.txt", std::errc::file_exists},
      {Source() / "Data", Source() / "Data/New/Data", std::errc::invalid_argument},
      {Source() / "b.dat", Target() / "moved/b.dat", std::errc::permission_denied},
  };
  ASSERT_EQ(errors.size(), std::size(expected));
  for (std::size_t i = 0; i < errors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errors[i].source, expected[i].source);
    EXPECT_EQ(errors[i].target, expected[i].target);
    EXPECT_EQ(errors[i].code, std::make_error_code(expected[i].code));
  }
  // The reason text comes from the system's error category.
  EXPECT_EQ(errors[4].code.message(), "Permission denied");
  EXPECT_EQ(ReadFileBytes(Source() / "b.dat"), "b");
}

TEST_F(FileOperationsTest, DeleteTakesMatchingFilesAndWholeFolders) {
  Put(Source() / "Trivalon.ini", "a");
  Put(Source() / "USER.INI", "b");
  Put(Source() / "devices.inf", "c");
  Put(Source() / "Demo/2020/0101/x.dat", "d");
  Put(Source() / "Demo/readme.txt", "e");

  EXPECT_TRUE(files_.DeleteFiles(SourcePattern("*.ini"), relocator::kProgressNone, false));
  // Deleting with the mask empties Demo but keeps the folder, and ".ini" also takes USER.INI
  // because case is ignored. With no progress window, no caption is shown.
  EXPECT_TRUE(files_.DeleteFiles(Folder(Source() / "Demo") + QLatin1String("*.*"),
                                 relocator::kProgressNone, false));
  EXPECT_EQ(Tree(Source()), (std::map<std::string, std::string>{{"devices.inf", "c"}}));
  EXPECT_TRUE(fs::is_directory(Source() / "Demo"));
  EXPECT_TRUE(progress_.captions.empty());

  // DeleteItems takes explicit paths instead of a mask.
  EXPECT_TRUE(files_.DeleteItems({Source() / "devices.inf"}, relocator::kProgressNone, false));
  EXPECT_FALSE(fs::exists(Source() / "devices.inf"));
  // A missing folder makes the delete fail.
  EXPECT_FALSE(
      files_.DeleteFiles(Folder(Source() / "gone") + "*.*", relocator::kProgressNone, false));
}

TEST_F(FileOperationsTest, DeleteToRecycleBinKeepsTheFileInTheTrash) {
  // The home folder is redirected, so the trash lands under the temporary home in the usual
  // desktop trash location.
  TTempHome home;
  Put(Source() / "old.ini", "keep me");
  ASSERT_TRUE(files_.DeleteFiles(SourcePattern("*.ini"), relocator::kProgressNone, true));
  EXPECT_FALSE(fs::exists(Source() / "old.ini"));
  EXPECT_EQ(ReadFileBytes(fs::path(home.Home()) / ".local/share/Trash/files/old.ini"), "keep me");
}

}  // namespace

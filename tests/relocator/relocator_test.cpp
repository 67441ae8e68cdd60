/*
 * Tests TRelocator, which reads an old installation's folders from its settings file or from an
 * old registry file under the home folder. It then works out new per-user or all-users folders,
 * rewrites the settings file, and moves settings, demo files, protocols and parameter files,
 * logging each step. The RelocatorTest fixture puts an old installation and a temporary home under
 * one root. It gives the relocator scripted prompts, a recording progress and a fixed clock, and
 * wraps the call order the tests use: ReadOldFolders, MakeNewFolders, then RelocateAll.
 * Parameterized suites cover whole runs, conflict rules, replacing present settings and refused
 * folders.
 */
#include "relocator/relocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <algorithm>
#include <optional>

#include "common/ansi.h"
#include "common/ini_store.h"
#include "relocator/folder_paths.h"
#include "relocator_helpers.h"

namespace fs = std::filesystem;
using relocator::TConflictAnswer;
using relocator::TFileOperations;
using relocator::TRelocator;
using namespace relocator_test;

namespace {

// Native path as a QString without a trailing separator, unlike Folder() from the helpers, which
// appends '/'; several expected log lines depend on which of the two is used.
QString Q(const fs::path& path) {
  return QString::fromStdString(path.string());
}

// An old installation in a temporary folder, the user's home beside it.
class RelocatorTest : public ::testing::Test {
 protected:
  // Only the empty old folder exists at first; each test fills it as it needs.
  RelocatorTest() { fs::create_directories(Old()); }

  fs::path Old() const { return home_.Root() / "Programme/Trivalon"; }
  fs::path Home() const { return home_.Home(); }
  // Expected new folders when no all-users configuration is present, as MakeNewFolders derives
  // them from the temporary home.
  fs::path NewSettings() const { return Home() / ".config/Kestrova/Trivalon 6148"; }
  fs::path NewDocuments() const { return Home() / "Documents/Kestrova/Trivalon 6148"; }

  // Writes the all-users configuration into the system configuration folder that TTempHome points
  // the XDG variables at; the caller supplies the lines below the section header.
  void SystemFolders(const std::string& lines) {
    Put(fs::path(home_.SystemConfig()) / "trivalon/folders.ini", "[Folders]\r\n" + lines);
  }

  // Settings, device list, demo data, protocols in year/day/component
  // folders and parameter files, as the old version left them.
  void MakeOldInstallation(bool withDemo) {
    // DATA has no Directory key, so the default protocol folder applies; PARAM names a folder
    // relative to the old folder in backslash form.
    Put(Old() / "Trivalon.ini",
        "[GENERAL]\r\nPosition=1\r\n\r\n[DATA]\r\nHistory=3\r\n\r\n"
        "[PARAM]\r\nDirectory=.\\PARAM\r\nNoname=1\r\n\r\n");
    Put(Old() / "user.ini", "[General]\r\nAutostart=1\r\n\r\n");
    Put(Old() / "devices.inf", "[Devices]\r\nCount=2\r\n\r\n");
    // A program file that no step moves; the full runs check that it stays.
    Put(Old() / "Trivalon.exe", "program");
    if (withDemo) {
      Put(Old() / "Demo/2019/0101/Demo/0001.dat", "demo");
      Put(Old() / "Demo/Demo.txt", "demo parameters");
    }
    Put(Old() / "DATA/2023/0115/Press-12/0001.dat", "protocol 1");
    Put(Old() / "DATA/2023/0115/Press-12/0002.dat", "protocol 2");
    Put(Old() / "DATA/2023/0116/Press-14/0001.dat", "protocol 3");
    Put(Old() / "DATA/2024/0302/Press-12/0001.dat", "protocol 4");
    Put(Old() / "PARAM/Press12.txt", "parameters 12");
    Put(Old() / "PARAM/Press14.txt", "parameters 14");
    Put(Old() / "PARAM/Prog03.prg", "program 3");
  }

  // Calling this again re-reads both sets of folders and replaces the earlier ones, which the
  // case-difference test relies on to drop its notes.
  void Prepare(const QString& applicationFolder) {
    relocator_.ReadOldFolders(applicationFolder);
    relocator_.MakeNewFolders();
  }
  void PrepareOld() { Prepare(Folder(Old())); }

  // RelocateAll hands each log line to the callback; its boolean result is kept in lastResult_ for
  // tests that check whether every step succeeded.
  std::vector<QString> Run() {
    std::vector<QString> log;
    lastResult_ = relocator_.RelocateAll([&log](const QString& line) { log.push_back(line); });
    return log;
  }

  std::string NewIni(const char* section, const char* key) const {
    TIniStore ini;
    ini.LoadFromFile((NewSettings() / "Trivalon.ini").string());
    // "<missing>" as default makes an absent key show up plainly in a failed comparison.
    return ini.ReadString(section, key, "<missing>");
  }

  // Declared first, so the temporary home and the changed environment exist before the other
  // members are built and are restored only after they are gone.
  TTempHome home_;
  bool lastResult_ = false;
  TScriptedPrompts prompts_;
  TRecordingProgress progress_;
  // Holds prompts_ and progress_, which is why both are declared before it.
  TFileOperations files_{prompts_, &progress_};
  // A fixed clock, so the timestamp in backup file names is known in advance, as Backup() in
  // RelocatorReplaceTest expects.
  TRelocator relocator_{files_, prompts_,
                        [] { return QDateTime(QDate(2026, 12, 16), QTime(15, 30, 0)); }};
};

std::vector<QString> Lines(std::initializer_list<const char*> lines) {
  std::vector<QString> out;
  for (const char* line : lines) {
    out.push_back(QString::fromUtf8(line));
  }
  return out;
}

// The lines every run starts with when the settings steps have nothing extra to report; later
// steps' lines are appended with Join.
const std::vector<QString> kSettingsLines = Lines({
    "*** Start ***",
    "Adjusting \"Trivalon.ini\"",
    "Creating settings directory",
    "Moving setting files (*.ini)",
    "Moving setting files (*.inf)",
    "Deleting old setting files (*.ini)",
    "Deleting old setting files (*.inf)",
});

std::vector<QString> Join(std::vector<QString> a, const std::vector<QString>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ----- old folders -----

TEST_F(RelocatorTest, OldFoldersFromTheSettingsFile) {
  struct TCase {
    const char* name;
    std::optional<std::string> data;  // DATA/Directory; none: key absent
    QString expected;                 // "@" stands for the old folder
  };
  // Relative entries are resolved against the old folder and get '/' separators and a trailing
  // '/'; a leading ".." stays relative, absolute ones only gain the separator, and an empty value
  // stays empty.
  const TCase cases[] = {
      {"absent key gives the default", std::nullopt, "@DATA/"},
      {"dot backslash", ".\\Messdaten", "@Messdaten/"},
      {"dot slash", "./Messdaten/", "@Messdaten/"},
      {"dot backslash nested", ".\\Daten\\2023", "@Daten/2023/"},
      {"the folder itself", ".\\", "@"},
      {"dot dot stays relative", "..\\Archiv\\Daten", "../Archiv/Daten/"},
      {"absolute", "/mnt/Protokolle", "/mnt/Protokolle/"},
      {"absolute with separator", "/mnt/Protokolle/", "/mnt/Protokolle/"},
      {"Windows-1252 bytes",
       "/mnt/Pr\xFC"
       "fst\xE4nde",
       "/mnt/Prüfstände/"},
      {"empty stays empty", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // PARAM is fixed to an absolute folder so that only DATA varies between cases.
    std::string ini = "[PARAM]\r\nDirectory=/mnt/Param\r\n\r\n";
    if (c.data) {
      ini += "[DATA]\r\nDirectory=" + *c.data + "\r\n\r\n";
    }
    // Overwritten each round, since one fixture and one relocator serve every case.
    WriteFileBytes(Old() / "Trivalon.ini", ini);
    // Without a trailing separator, as a folder browser may hand it over.
    Prepare(Q(Old()));
    const QString old = Folder(Old());
    QString expected = c.expected;
    expected.replace(QLatin1Char('@'), old);
    EXPECT_EQ(relocator_.OldFolders.Data, expected);
    EXPECT_EQ(relocator_.OldFolders.Param, QStringLiteral("/mnt/Param/"));
    EXPECT_EQ(relocator_.OldFolders.Application, old);
    EXPECT_EQ(relocator_.OldFolders.Settings, old);
    // CanExecute follows the protocol folder, so it is false only in the empty case.
    EXPECT_EQ(relocator_.CanExecute(), !expected.isEmpty());
  }
}

// Without a settings file both folders fall back to DATA and PARAM below the old folder.
TEST_F(RelocatorTest, OldFoldersWithoutSettingsFileAreTheDefaults) {
  PrepareOld();
  EXPECT_EQ(relocator_.OldFolders.Data, Folder(Old() / "DATA"));
  EXPECT_EQ(relocator_.OldFolders.Param, Folder(Old() / "PARAM"));
  EXPECT_TRUE(relocator_.CanExecute());
}

TEST_F(RelocatorTest, OldFoldersFromTheOldRegistryKey) {
  const fs::path registry = Home() / ".config/trivalon/registry.ini";
  struct TCase {
    const char* name;
    std::string file;  // empty: no registry at all
    QString data;
    QString param;
    QString application;
  };
  // Only the Directories key counts, whatever the case of its path; sub-keys and other keys give
  // nothing. A relative Parameter entry is resolved against the Application entry, not the old
  // folder argument, which is empty here.
  const TCase cases[] = {
      {"no registry", "", "", "", ""},
      {"other keys only", "[\\Software\\Kestrova\\Trivalon 6148]\r\nSettings=/x/user.ini\r\n", "",
       "", ""},
      {"values",
       "[\\SOFTWARE\\Kestrova\\Trivalon\\Directories]\r\nDatafiles=/old/Daten\r\n"
       "Parameter=.\\Param\r\nApplication=/old/Trivalon\r\n",
       "/old/Daten/", "/old/Trivalon/Param/", "/old/Trivalon/"},
      {"empty values", "[\\Software\\Kestrova\\Trivalon\\Directories]\r\nDatafiles=\r\n", "", "",
       ""},
      {"only a sub-key", "[\\Software\\Kestrova\\Trivalon\\Directories\\Last]\r\nx=1\r\n", "", "",
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, so a registry file of the previous case cannot be read.
    fs::remove(registry);
    if (!c.file.empty()) {
      Put(registry, c.file);
    }
    // No application folder, so every value must come from the registry file.
    Prepare(QString());
    EXPECT_EQ(relocator_.OldFolders.Data, c.data);
    EXPECT_EQ(relocator_.OldFolders.Param, c.param);
    EXPECT_EQ(relocator_.OldFolders.Application, c.application);
    EXPECT_EQ(relocator_.OldFolders.Settings, c.application);
    EXPECT_EQ(relocator_.CanExecute(), !c.data.isEmpty());
  }
}

// Copied from Windows, where "DATA" and "Data" are one folder.
TEST_F(RelocatorTest, OldFoldersAreFoundWhenOnlyTheirCaseDiffers) {
  MakeOldInstallation(true);
  fs::rename(Old() / "DATA", Old() / "Data");
  fs::rename(Old() / "PARAM", Old() / "Param");
  fs::rename(Old() / "Demo", Old() / "DEMO");
  const auto data = Tree(Old() / "Data");
  const auto param = Tree(Old() / "Param");
  // The folder given in another case still leads to its settings file,
  // whose ".\PARAM" names "Param".
  Prepare(Q(home_.Root() / "PROGRAMME/trivalon"));
  EXPECT_EQ(relocator_.OldFolders.Application, Folder(Old()));
  EXPECT_EQ(relocator_.OldFolders.Data, Folder(Old() / "Data"));
  EXPECT_EQ(relocator_.OldFolders.Param, Folder(Old() / "Param"));
  EXPECT_TRUE(relocator_.LookupNotes.isEmpty());

  // Demo is moved although its folder is spelt "DEMO", and no step logs a problem.
  EXPECT_EQ(Run(), Join(kSettingsLines, Lines({"Moving demo files", "Moving measurement protocols",
                                               "Moving device settings", "*** Done ***"})));
  EXPECT_EQ(Tree(NewDocuments() / "Data"), data);
  EXPECT_EQ(Tree(NewDocuments() / "Param"), param);
  EXPECT_FALSE(fs::exists(Old() / "DEMO"));
  // Keys other than the folder keys survive the move of the settings file.
  EXPECT_EQ(NewIni("PARAM", "Noname"), "1");
}

TEST_F(RelocatorTest, FoldersThatDifferOnlyInCaseAreNotGuessedBetween) {
  Put(Old() / "Data/2023/0001.dat", "one");
  Put(Old() / "data/2023/0001.dat", "other");
  Put(Old() / "PARAM/Press12.txt", "parameters");
  PrepareOld();
  // The note names the folder as written, with its separator, then each candidate without one, as
  // MatchFolderCase reports them.
  const QString note = "Not found: \"" + Folder(Old() / "DATA") + "\"; \"" + Q(Old() / "Data") +
                       "\", \"" + Q(Old() / "data") +
                       "\" differ from it only in case, none was taken";
  // With two candidates neither is taken, so the data step later finds no folder.
  EXPECT_EQ(relocator_.OldFolders.Data, Folder(Old() / "DATA"));
  EXPECT_EQ(relocator_.LookupNotes, QStringList{note});

  const std::vector<QString> log = Run();
  ASSERT_GE(log.size(), 2u);
  // The note is logged right after the start line, before any step.
  EXPECT_EQ(log[1], note);
  // Only one not-found line, although the folder was also noted as ambiguous.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Folder for measurement protocols not found"), 1);
  EXPECT_EQ(ReadFileBytes(Old() / "Data/2023/0001.dat"), "one");
  EXPECT_EQ(ReadFileBytes(Old() / "data/2023/0001.dat"), "other");
  EXPECT_FALSE(fs::exists(NewDocuments() / "Data"));

  // A fresh look forgets the old notes.
  fs::remove_all(Old() / "data");
  // Re-preparing clears LookupNotes; with one candidate left, its spelling is taken.
  PrepareOld();
  EXPECT_EQ(relocator_.OldFolders.Data, Folder(Old() / "Data"));
  EXPECT_TRUE(relocator_.LookupNotes.isEmpty());
}

// Only the first argument after the program name counts. A relative one is resolved against the
// current folder, every result ends in '/', and no argument gives an empty string.
TEST(RelocatorArguments, FirstArgumentIsTheOldFolderMadeAbsolute) {
  EXPECT_EQ(relocator::ApplicationFolderFromArguments({"relocator"}), QString());
  EXPECT_EQ(relocator::ApplicationFolderFromArguments({"relocator", "/opt/Trivalon", "x"}),
            QStringLiteral("/opt/Trivalon/"));
  EXPECT_EQ(relocator::ApplicationFolderFromArguments({"relocator", "old/Trivalon/"}),
            QDir::currentPath() + QStringLiteral("/old/Trivalon/"));
}

// ----- new folders -----

TEST_F(RelocatorTest, NewFoldersFollowTheLookupChains) {
  struct TCase {
    const char* name;
    std::string systemFolders;  // lines of [Folders]; empty: no file
    std::string userDirs;       // user-dirs.dirs; empty: none
    const char* settings;       // "~" stands for the home folder
    const char* plugin;
    const char* documents;
  };
  // Per-user folders by default, and user-dirs.dirs may move the documents folder. Absolute
  // CommonAppData, CommonDocuments and CommonProgramFiles entries replace settings, documents and
  // plug-in folders. Plug-ins fall back to CommonAppData when CommonProgramFiles is absent, and
  // relative entries are ignored.
  const TCase cases[] = {
      {"per user", "", "", "~/.config", "~/.config", "~/Documents"},
      {"documents from user-dirs", "", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "~/.config",
       "~/.config", "~/Dokumente"},
      {"all users",
       "CommonAppData=/var/lib\r\nCommonDocuments=/srv/docs\r\n"
       "CommonProgramFiles=/opt\r\n",
       "", "/var/lib", "/opt", "/srv/docs"},
      {"plug-ins fall back to all users' data", "CommonAppData=/var/lib\r\n", "", "/var/lib",
       "/var/lib", "~/Documents"},
      {"relative entries do not count", "CommonAppData=var/lib\r\nCommonDocuments=srv\r\n", "",
       "~/.config", "~/.config", "~/Documents"},
  };
  const std::string home = home_.Home();
  // Expands "~" to the home folder and appends the program's fixed subfolder and the given tail,
  // e.g. "~/Documents" with "Data/" gives the home followed by "/Documents/", the subfolder and
  // "Data/".
  auto expand = [&home](const char* folder, const char* rest) {
    std::string text = folder;
    if (text.front() == '~') {
      text = home + text.substr(1);
    }
    return QString::fromStdString(text + "/Kestrova/Trivalon 6148/" + rest);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both configuration files are cleared each round, since all cases share one fixture.
    fs::remove_all(fs::path(home_.SystemConfig()) / "trivalon");
    fs::remove(Home() / ".config/user-dirs.dirs");
    if (!c.systemFolders.empty()) {
      SystemFolders(c.systemFolders);
    }
    if (!c.userDirs.empty()) {
      Put(Home() / ".config/user-dirs.dirs", c.userDirs);
    }
    relocator_.MakeNewFolders();
    EXPECT_EQ(relocator_.NewFolders.Settings, expand(c.settings, ""));
    EXPECT_EQ(relocator_.NewFolders.Plugin, expand(c.plugin, "Plug-In/"));
    EXPECT_EQ(relocator_.NewFolders.Data, expand(c.documents, "Data/"));
    EXPECT_EQ(relocator_.NewFolders.Param, expand(c.documents, "Param/"));
    // No new application folder is derived; it stays empty.
    EXPECT_TRUE(relocator_.NewFolders.Application.isEmpty());
  }
}

// ----- the settings file -----

TEST_F(RelocatorTest, SettingsFileChangesOnlyTheFourKeys) {
  // All-users folders, one with a space and non-ASCII bytes, so the written values differ from the
  // per-user defaults.
  SystemFolders(
      "CommonAppData=/var/lib/trivalon\r\nCommonDocuments=/srv/Dokumente f\xC3\xBCr alle\r\n"
      "CommonProgramFiles=/opt/trivalon\r\n");
  Put(Old() / "Trivalon.ini", ReadFileBytes(TRIVALON_TEST_DATA "/Trivalon_old.ini"));
  PrepareOld();
  QString error;
  // The file is rewritten in place; comparing whole files byte for byte also checks key order,
  // line ends and every key left alone.
  ASSERT_TRUE(relocator_.AdjustSettingsFile(error)) << error.toStdString();
  EXPECT_EQ(ReadFileBytes(Old() / "Trivalon.ini"),
            ReadFileBytes(TRIVALON_TEST_DATA "/Trivalon_adjusted.ini"));
}

TEST_F(RelocatorTest, SettingsFileKeepsOldFoldersThatAreNotCopied) {
  MakeOldInstallation(false);
  PrepareOld();
  // With CopyData off, DATA/Directory keeps pointing at the old protocol folder, now absolute,
  // while the other three folder keys point at the new folders.
  relocator_.Options.CopyData = false;
  QString error;
  ASSERT_TRUE(relocator_.AdjustSettingsFile(error));
  TIniStore ini;
  ini.LoadFromFile((Old() / "Trivalon.ini").string());
  EXPECT_EQ(ini.ReadString("DATA", "Directory", ""), (Old() / "DATA").string() + "/");
  EXPECT_EQ(ini.ReadString("PARAM", "Directory", ""), (NewDocuments() / "Param").string() + "/");
  EXPECT_EQ(ini.ReadString("PLUGIN", "Directory", ""), (NewSettings() / "Plug-In").string() + "/");
  EXPECT_EQ(ini.ReadString("GENERAL", "Directory", ""), NewSettings().string() + "/");
  // An unrelated key survives the rewrite.
  EXPECT_EQ(ini.ReadString("GENERAL", "Position", ""), "1");
}

// ----- whole runs -----

struct TFullRunCase {
  const char* name;
  // Sets Options.KeepOld for the run.
  bool keepOld;
  // Whether the old installation has a Demo folder.
  bool demo;
};

class RelocatorFullRunTest : public RelocatorTest,
                             public ::testing::WithParamInterface<TFullRunCase> {};

TEST_P(RelocatorFullRunTest, MovesEverythingToTheNewLayout) {
  const TFullRunCase& c = GetParam();
  MakeOldInstallation(c.demo);
  // Snapshots taken before the run, to compare the moved trees byte for byte afterwards.
  const auto data = Tree(Old() / "DATA");
  const auto param = Tree(Old() / "PARAM");
  PrepareOld();
  ASSERT_TRUE(relocator_.CanExecute());
  relocator_.Options.KeepOld = c.keepOld;

  std::vector<QString> expected = kSettingsLines;
  // The demo line appears only when a Demo folder exists.
  if (c.demo) {
    expected.push_back("Moving demo files");
  }
  expected = Join(
      expected, Lines({"Moving measurement protocols", "Moving device settings", "*** Done ***"}));
  EXPECT_EQ(Run(), expected);

  // Settings and device list in the new settings folder, nothing left behind.
  EXPECT_EQ(ReadFileBytes(NewSettings() / "user.ini"), "[General]\r\nAutostart=1\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(NewSettings() / "devices.inf"), "[Devices]\r\nCount=2\r\n\r\n");
  EXPECT_EQ(NewIni("DATA", "Directory"), (NewDocuments() / "Data").string() + "/");
  EXPECT_EQ(NewIni("PARAM", "Directory"), (NewDocuments() / "Param").string() + "/");
  EXPECT_EQ(NewIni("DATA", "History"), "3");
  for (const char* file : {"Trivalon.ini", "user.ini", "devices.inf"}) {
    EXPECT_FALSE(fs::exists(Old() / file)) << file;
  }
  EXPECT_TRUE(fs::exists(Old() / "Trivalon.exe"));
  // Demo is removed in every case; KeepOld only decides whether DATA and PARAM stay.
  EXPECT_FALSE(fs::exists(Old() / "Demo"));

  EXPECT_EQ(Tree(NewDocuments() / "Data"), data);
  EXPECT_EQ(Tree(NewDocuments() / "Param"), param);
  EXPECT_EQ(fs::exists(Old() / "DATA"), c.keepOld);
  EXPECT_EQ(fs::exists(Old() / "PARAM"), c.keepOld);
  if (c.keepOld) {
    EXPECT_EQ(Tree(Old() / "DATA"), data);
  }
  EXPECT_TRUE(prompts_.errors.empty());
  // A fresh settings folder holds nothing to replace, so AskReplaceSettingsFiles is never called.
  EXPECT_TRUE(prompts_.askedSettings.empty()) << "nothing to replace in a fresh folder";
  // Every progress window was begun with file names shown, and at least one was begun.
  EXPECT_FALSE(progress_.withNames.empty());
  for (bool withNames : progress_.withNames) {
    EXPECT_TRUE(withNames);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RelocatorFullRunTest,
                         ::testing::Values(TFullRunCase{"KeepWithDemo", true, true},
                                           TFullRunCase{"KeepNoDemo", true, false},
                                           TFullRunCase{"MoveWithDemo", false, true},
                                           TFullRunCase{"MoveNoDemo", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TRunConflictCase {
  const char* name;
  // Value for Options.Conflict.
  int conflict;
  // Scripted replies to AskReplace, in order; with none left the prompts cancel.
  std::vector<TConflictAnswer> answers;
  // Expected new Data tree: relative path to content.
  std::map<std::string, std::string> newData;
  // Whether the old conflicting protocol stays, which also makes removing the old folder fail.
  bool oldDataRemains;
};

class RelocatorConflictTest : public RelocatorTest,
                              public ::testing::WithParamInterface<TRunConflictCase> {};

// A protocol of the same name is already in the new folder; old files go.
TEST_P(RelocatorConflictTest, AppliesTheChosenRule) {
  const TRunConflictCase& c = GetParam();
  Put(Old() / "Trivalon.ini", "[DATA]\r\nHistory=3\r\n");
  Put(Old() / "devices.inf", "[Devices]\r\nCount=0\r\n");
  Put(Old() / "DATA/2023/0115/Press-12/0001.dat", "old protocol");
  Put(Old() / "DATA/2023/0115/Press-12/0002.dat", "other protocol");
  // Only 0001 conflicts; 0002 moves in every case.
  Put(NewDocuments() / "Data/2023/0115/Press-12/0001.dat", "new protocol");
  PrepareOld();
  // No PARAM folder exists, so only the protocol step runs.
  relocator_.Options.CopyParam = false;
  relocator_.Options.KeepOld = false;
  relocator_.Options.Conflict = c.conflict;
  for (TConflictAnswer answer : c.answers) {
    prompts_.Answer(answer);
  }

  std::vector<QString> expected = Join(kSettingsLines, Lines({"Moving measurement protocols"}));
  if (c.oldDataRemains) {
    expected.push_back("Old folder for measurement protocols could not be removed!");
  }
  expected.push_back("*** Done ***");
  EXPECT_EQ(Run(), expected);
  EXPECT_EQ(Tree(NewDocuments() / "Data"), c.newData);
  EXPECT_EQ(fs::exists(Old() / "DATA/2023/0115/Press-12/0001.dat"), c.oldDataRemains);
  // One question per scripted answer: Overwrite and Rename never ask, Confirm asks for the one
  // conflicting file only.
  EXPECT_EQ(prompts_.asked.size(), c.answers.size());
}

const std::string kProtocol = "2023/0115/Press-12/0001.dat";
const std::string kOther = "2023/0115/Press-12/0002.dat";

// Rename keeps the existing file and stores the incoming one with " - Kopie" before its extension.
// ConfirmNo leaves the old file in place, so its folder cannot be removed.
INSTANTIATE_TEST_SUITE_P(
    Rules, RelocatorConflictTest,
    ::testing::Values(TRunConflictCase{"Overwrite",
                                       relocator::kConflictOverwrite,
                                       {},
                                       {{kProtocol, "old protocol"}, {kOther, "other protocol"}},
                                       false},
                      TRunConflictCase{"Rename",
                                       relocator::kConflictRename,
                                       {},
                                       {{kProtocol, "new protocol"},
                                        {"2023/0115/Press-12/0001 - Kopie.dat", "old protocol"},
                                        {kOther, "other protocol"}},
                                       false},
                      TRunConflictCase{"ConfirmYes",
                                       relocator::kConflictConfirm,
                                       {TConflictAnswer::Yes},
                                       {{kProtocol, "old protocol"}, {kOther, "other protocol"}},
                                       false},
                      TRunConflictCase{"ConfirmNo",
                                       relocator::kConflictConfirm,
                                       {TConflictAnswer::No},
                                       {{kProtocol, "new protocol"}, {kOther, "other protocol"}},
                                       true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelocatorTest, EqualOldAndNewProtocolFolderTransfersNothing) {
  MakeOldInstallation(false);
  const auto data = Tree(Old() / "DATA");
  PrepareOld();
  relocator_.Options.CopyParam = false;
  relocator_.Options.KeepOld = false;
  // Once exactly as read and once upper-cased: both count as the same folder, so nothing moves and
  // the upper-case spelling is never created.
  for (const QString& same : {relocator_.OldFolders.Data, relocator_.OldFolders.Data.toUpper()}) {
    SCOPED_TRACE(same.toStdString());
    relocator_.NewFolders.Data = same;
    // Rebuilt each round because the previous round moved the settings files away.
    MakeOldInstallation(false);
    fs::remove_all(NewSettings());  // no settings of the first round to replace
    EXPECT_EQ(Run(), Join(kSettingsLines,
                          Lines({"Moving measurement protocols",
                                 "Old folder for measurement protocols could not be removed!",
                                 "*** Done ***"})));
    // The old tree is untouched although KeepOld is false; only the removal attempt is logged as
    // failed.
    EXPECT_EQ(Tree(Old() / "DATA"), data);
    EXPECT_FALSE(fs::exists(relocator::ToPath(relocator_.OldFolders.Data.toUpper())));
  }
}

TEST_F(RelocatorTest, UncheckedMeasurementFilesStayWhereTheyAre) {
  MakeOldInstallation(false);
  const auto data = Tree(Old() / "DATA");
  PrepareOld();
  relocator_.Options.CopyData = false;
  // With CopyData off there is no protocol line at all; the parameter step still runs.
  EXPECT_EQ(Run(), Join(kSettingsLines, Lines({"Moving device settings", "*** Done ***"})));
  EXPECT_EQ(Tree(Old() / "DATA"), data);
  EXPECT_FALSE(fs::exists(NewDocuments() / "Data"));
  // The rewritten settings keep the old protocol folder as an absolute path.
  EXPECT_EQ(NewIni("DATA", "Directory"), (Old() / "DATA").string() + "/");
}

TEST_F(RelocatorTest, MissingOldFoldersAreReportedAndSkipped) {
  // Only a settings file, naming a protocol folder that does not exist; there is no PARAM folder
  // and no .inf file.
  Put(Old() / "Trivalon.ini", "[DATA]\r\nDirectory=.\\Messdaten\r\n\r\n");
  PrepareOld();
  // Logged twice, once when moving and once when deleting .inf files; .ini files exist, so there
  // is no such line for them.
  const QString noInf = "Skipped: no \"*.inf\" file in \"" + Folder(Old()) + "\"";
  EXPECT_EQ(Run(), (std::vector<QString>{
                       "*** Start ***", "Adjusting \"Trivalon.ini\"", "Creating settings directory",
                       "Moving setting files (*.ini)", "Moving setting files (*.inf)", noInf,
                       "Deleting old setting files (*.ini)", "Deleting old setting files (*.inf)",
                       noInf, "Folder for measurement protocols not found",
                       "Folder for device settings not found", "*** Done ***"}));
  // No documents folder is created when nothing is moved there.
  EXPECT_FALSE(fs::exists(NewDocuments()));
  // Missing folders are reported but do not make the run fail.
  EXPECT_TRUE(lastResult_);
}

TEST_F(RelocatorTest, FailedCopyKeepsTheOldSettingsFile) {
  MakeOldInstallation(false);
  PrepareOld();
  relocator_.Options.CopyData = false;
  relocator_.Options.CopyParam = false;
  // A folder where the settings file should go: that copy fails, the others work.
  fs::create_directories(NewSettings() / "Trivalon.ini");

  // The copy error names both paths and the system's reason, followed by the step's summary; the
  // remaining steps still run.
  EXPECT_EQ(Run(), (std::vector<QString>{
                       "*** Start ***", "Adjusting \"Trivalon.ini\"", "Creating settings directory",
                       "Moving setting files (*.ini)",
                       "Could not copy \"" + Q(Old() / "Trivalon.ini") + "\" to \"" +
                           Q(NewSettings() / "Trivalon.ini") + "\": Is a directory",
                       "Application settings could not be copied!", "Moving setting files (*.inf)",
                       "Deleting old setting files (*.ini)", "Deleting old setting files (*.inf)",
                       "*** Done ***"}));
  EXPECT_FALSE(lastResult_);
  TIniStore old;
  ASSERT_TRUE(old.LoadFromFile((Old() / "Trivalon.ini").string()));
  // The old settings file survives because its copy failed, while the files that were copied were
  // deleted from the old folder.
  EXPECT_EQ(old.ReadString("DATA", "History", ""), "3");
  EXPECT_FALSE(fs::exists(Old() / "user.ini"));
  EXPECT_FALSE(fs::exists(Old() / "devices.inf"));
  EXPECT_TRUE(fs::exists(NewSettings() / "user.ini"));
}

TEST_F(RelocatorTest, UnwritableSettingsFileEndsTheRun) {
  MakeOldInstallation(true);
  const std::string before = ReadFileBytes(Old() / "Trivalon.ini");
  // Read-only, so AdjustSettingsFile cannot write the file.
  fs::permissions(Old() / "Trivalon.ini", fs::perms::owner_read | fs::perms::group_read);
  PrepareOld();

  const std::vector<QString> log = Run();
  // The run stops after the adjustment: start line, adjustment line and the error, which is also
  // passed to ShowError.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], QStringLiteral("Adjusting \"Trivalon.ini\""));
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_EQ(log[2], prompts_.errors[0]);
  EXPECT_TRUE(prompts_.errors[0].contains(Q(Old() / "Trivalon.ini")));
  EXPECT_EQ(ReadFileBytes(Old() / "Trivalon.ini"), before);
  // Nothing else was touched: no settings folder, demo and protocols in place.
  EXPECT_FALSE(fs::exists(NewSettings()));
  EXPECT_TRUE(fs::exists(Old() / "Demo"));
  EXPECT_TRUE(fs::exists(Old() / "DATA/2023/0115/Press-12/0001.dat"));
}

TEST_F(RelocatorTest, NothingRunsWithoutAllFolders) {
  MakeOldInstallation(false);
  // No application folder and no registry file, so no folders are known.
  Prepare(QString());  // no registry either
  EXPECT_FALSE(relocator_.CanExecute());
  // Without CanExecute, RelocateAll logs nothing and changes nothing.
  EXPECT_TRUE(Run().empty());
  EXPECT_TRUE(fs::exists(Old() / "Trivalon.ini"));
}

// ----- data safety -----

// The settings file that the main program would read after the move.
std::map<std::string, std::string> Entries(const fs::path& file) {
  // Flattens a settings file to "section/key" -> value; its size is the entry count the settings
  // question reports.
  TIniStore ini;
  ini.LoadFromFile(file.string());
  std::map<std::string, std::string> entries;
  for (const std::string& section : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(section)) {
      entries[section + "/" + key] = ini.ReadString(section, key, "");
    }
  }
  return entries;
}

TEST_F(RelocatorTest, SecondRunLeavesTheRelocatedSettingsAlone) {
  MakeOldInstallation(false);
  PrepareOld();
  Run();
  ASSERT_TRUE(lastResult_);
  const std::string relocated = ReadFileBytes(NewSettings() / "Trivalon.ini");
  ASSERT_EQ(NewIni("DATA", "History"), "3");

  // A second run over the now empty old folder: each settings step logs a skip, no question is
  // asked and the relocated file stays byte for byte the same.
  PrepareOld();
  const QString old = Folder(Old());
  EXPECT_EQ(
      Run(),
      (std::vector<QString>{
          "*** Start ***", "Adjusting \"Trivalon.ini\"",
          "Skipped: \"" + old + "Trivalon.ini\" not found", "Creating settings directory",
          "Moving setting files (*.ini)", "Skipped: no \"*.ini\" file in \"" + old + "\"",
          "Moving setting files (*.inf)", "Skipped: no \"*.inf\" file in \"" + old + "\"",
          "Deleting old setting files (*.ini)", "Skipped: no \"*.ini\" file in \"" + old + "\"",
          "Deleting old setting files (*.inf)", "Skipped: no \"*.inf\" file in \"" + old + "\"",
          "Moving measurement protocols", "Moving device settings", "*** Done ***"}));
  EXPECT_TRUE(lastResult_);
  EXPECT_EQ(ReadFileBytes(NewSettings() / "Trivalon.ini"), relocated);
  EXPECT_FALSE(fs::exists(Old() / "Trivalon.ini")) << "no stub left in the old folder";
  EXPECT_TRUE(prompts_.askedSettings.empty());
}

TEST_F(RelocatorTest, OldFolderWithoutSettingsFileWritesNoStub) {
  MakeOldInstallation(false);
  fs::remove(Old() / "Trivalon.ini");
  // The main program already ran with the new layout.
  Put(NewSettings() / "Trivalon.ini",
      "[GENERAL]\r\nLanguage=1\r\n\r\n[DATA]\r\nDirectory=/srv/Daten/\r\nHistory=5\r\n\r\n");
  const std::string present = ReadFileBytes(NewSettings() / "Trivalon.ini");
  PrepareOld();

  const std::vector<QString> log = Run();
  ASSERT_GE(log.size(), 3u);
  // The adjustment is skipped because the old settings file is gone, so no file is written in the
  // old folder.
  EXPECT_EQ(log[2], "Skipped: \"" + Q(Old() / "Trivalon.ini") + "\" not found");
  EXPECT_FALSE(fs::exists(Old() / "Trivalon.ini"));
  EXPECT_EQ(ReadFileBytes(NewSettings() / "Trivalon.ini"), present);
  // The other settings still move.
  EXPECT_EQ(ReadFileBytes(NewSettings() / "user.ini"), "[General]\r\nAutostart=1\r\n\r\n");
  EXPECT_FALSE(fs::exists(Old() / "user.ini"));
  EXPECT_EQ(log.back(), QStringLiteral("*** Done ***"));
}

// A present settings file with 9 entries against the 7 of the adjusted old file, so the counts in
// the question differ.
const std::string kFullSettings =
    "[GENERAL]\r\nLanguage=1\r\nPosition=1\r\nAutostart=0\r\n\r\n"
    "[DATA]\r\nDirectory=/srv/Daten/\r\nHistory=5\r\nFormat=2\r\n\r\n"
    "[PARAM]\r\nDirectory=/srv/Param/\r\nNoname=0\r\n\r\n[PLUGIN]\r\nDirectory=/opt/\r\n";
const std::string kNewDevices = "[Devices]\r\nCount=5\r\n\r\n";

// The new folder already holds settings: a fuller "Trivalon.ini", another
// device list and the same "user.ini" as the old folder.
class RelocatorReplaceTest : public RelocatorTest, public ::testing::WithParamInterface<bool> {
 protected:
  // user.ini in the new folder equals the old one, so it must not be part of the question.
  void SetUp() override {
    MakeOldInstallation(false);
    Put(NewSettings() / "Trivalon.ini", kFullSettings);
    Put(NewSettings() / "devices.inf", kNewDevices);
    Put(NewSettings() / "user.ini", ReadFileBytes(Old() / "user.ini"));
    PrepareOld();
    // Only the settings steps run in this suite.
    relocator_.Options.CopyData = false;
    relocator_.Options.CopyParam = false;
  }
  // Backup name: the file name, the fixed clock's timestamp and ".bak".
  QString Backup(const char* file) const {
    return Q(NewSettings() / (std::string(file) + ".20261216-153000.bak"));
  }
};

TEST_P(RelocatorReplaceTest, AsksOnceAndKeepsWhatItReplaces) {
  const bool replace = GetParam();
  const std::string user = ReadFileBytes(Old() / "user.ini");
  // Entry count of the present file, compared with what the question reports.
  const int present = static_cast<int>(Entries(NewSettings() / "Trivalon.ini").size());
  // One answer for the single question covering both files.
  prompts_.AnswerSettings(replace);

  const std::vector<QString> log = Run();
  EXPECT_TRUE(lastResult_);
  // One question for both kinds of files; an identical file is no replacement.
  ASSERT_EQ(prompts_.askedSettings.size(), 1u);
  const auto& asked = prompts_.askedSettings[0];
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].existingFile, Q(NewSettings() / "Trivalon.ini"));
  EXPECT_EQ(asked[0].existingEntries, present);
  EXPECT_EQ(asked[0].incomingFile, Q(Old() / "Trivalon.ini"));
  // Position, History, PARAM/Directory and Noname from the old file, plus GENERAL/Directory,
  // DATA/Directory and PLUGIN/Directory added by the adjustment: 7.
  EXPECT_EQ(asked[0].incomingEntries, 7);  // with its folder keys set
  EXPECT_EQ(asked[1].existingFile, Q(NewSettings() / "devices.inf"));
  EXPECT_EQ(asked[1].incomingFile, Q(Old() / "devices.inf"));

  const QString ini = Q(NewSettings() / "Trivalon.ini");
  const QString inf = Q(NewSettings() / "devices.inf");
  // Replacing renames each present file to its backup and logs the backup's name.
  if (replace) {
    EXPECT_EQ(log,
              (std::vector<QString>{"*** Start ***", "Adjusting \"Trivalon.ini\"",
                                    "Creating settings directory", "Moving setting files (*.ini)",
                                    "Previous file kept as \"" + Backup("Trivalon.ini") + "\"",
                                    "Moving setting files (*.inf)",
                                    "Previous file kept as \"" + Backup("devices.inf") + "\"",
                                    "Deleting old setting files (*.ini)",
                                    "Deleting old setting files (*.inf)", "*** Done ***"}));
    EXPECT_EQ(NewIni("DATA", "History"), "3");
    EXPECT_EQ(ReadFileBytes(NewSettings() / "devices.inf"), "[Devices]\r\nCount=2\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(relocator::ToPath(Backup("Trivalon.ini"))), kFullSettings);
    EXPECT_EQ(ReadFileBytes(relocator::ToPath(Backup("devices.inf"))), kNewDevices);
    for (const char* file : {"Trivalon.ini", "user.ini", "devices.inf"}) {
      EXPECT_FALSE(fs::exists(Old() / file)) << file;
    }
  } else {
    // Keeping leaves the present files alone, and their old counterparts are not deleted because
    // they were not copied.
    const QString old = Folder(Old());
    EXPECT_EQ(log, (std::vector<QString>{
                       "*** Start ***", "Adjusting \"Trivalon.ini\"", "Creating settings directory",
                       "Moving setting files (*.ini)", "Not replaced: \"" + ini + "\"",
                       "Moving setting files (*.inf)", "Not replaced: \"" + inf + "\"",
                       "Deleting old setting files (*.ini)",
                       "Not deleted: \"" + old + "Trivalon.ini\" was not copied",
                       "Deleting old setting files (*.inf)",
                       "Not deleted: \"" + old + "devices.inf\" was not copied", "*** Done ***"}));
    EXPECT_EQ(ReadFileBytes(NewSettings() / "Trivalon.ini"), kFullSettings);
    EXPECT_EQ(ReadFileBytes(NewSettings() / "devices.inf"), kNewDevices);
    // Not copied, so not deleted either; the copy that replaced nothing went.
    EXPECT_TRUE(fs::exists(Old() / "Trivalon.ini"));
    EXPECT_TRUE(fs::exists(Old() / "devices.inf"));
    EXPECT_FALSE(fs::exists(Old() / "user.ini"));
  }
  EXPECT_EQ(ReadFileBytes(NewSettings() / "user.ini"), user);
  // The new settings folder holds only the three files, plus two backups when replacing.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(NewSettings())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, replace ? (std::vector<std::string>{
                                 "Trivalon.ini", "Trivalon.ini.20261216-153000.bak", "devices.inf",
                                 "devices.inf.20261216-153000.bak", "user.ini"})
                           : (std::vector<std::string>{"Trivalon.ini", "devices.inf", "user.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Answers, RelocatorReplaceTest, ::testing::Values(true, false),
                         [](const auto& info) {
                           return std::string(info.param ? "Replace" : "Keep");
                         });

// A backup of the same timestamp already exists, so the new one gets "-2" before ".bak" and the
// earlier one keeps its content.
TEST_F(RelocatorTest, ACopyOfTheSameTimeIsNotOverwritten) {
  MakeOldInstallation(false);
  Put(NewSettings() / "Trivalon.ini", kFullSettings);
  const fs::path earlier = NewSettings() / "Trivalon.ini.20261216-153000.bak";
  Put(earlier, "earlier copy");
  PrepareOld();
  prompts_.AnswerSettings(true);

  const std::vector<QString> log = Run();
  const fs::path second = NewSettings() / "Trivalon.ini.20261216-153000-2.bak";
  EXPECT_EQ(std::count(log.begin(), log.end(), "Previous file kept as \"" + Q(second) + "\""), 1);
  EXPECT_EQ(ReadFileBytes(earlier), "earlier copy");
  EXPECT_EQ(ReadFileBytes(second), kFullSettings);
  EXPECT_EQ(NewIni("DATA", "History"), "3");
}

struct TRefusalCase {
  const char* name;
  bool data;           // the refused step: protocols, else parameter files
  const char* folder;  // below the temporary root; "~" is the home folder
  const char* reason;  // "@" is the refused folder, "~" the home folder
};

// Lets gtest show a case by its name in failure messages.
void PrintTo(const TRefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class RelocatorRefusalTest : public RelocatorTest,
                             public ::testing::WithParamInterface<TRefusalCase> {
 protected:
  // Replaces "~" with the home path, which has no trailing separator, so "~/x" becomes home +
  // "/x".
  QString Expand(const char* text) const {
    QString out = QString::fromUtf8(text);
    out.replace(QLatin1Char('~'), Q(Home()));
    return out;
  }
};

// Moving, so a fault would take the user's files along.
TEST_P(RelocatorRefusalTest, RefusesFoldersThatHoldMoreThanTheirOwnFiles) {
  const TRefusalCase& c = GetParam();
  MakeOldInstallation(false);
  // The refused folder as the settings file will name it, ending in '/'.
  const QString refused = Folder(relocator::ToPath(Expand(c.folder)));
  // The folder goes into DATA/Directory, or, when c.data is false, into a PARAM section started
  // after History.
  Put(Old() / "Trivalon.ini", std::string("[DATA]\r\nHistory=3\r\n") +
                                  (c.data ? "Directory=" : "[PARAM]\r\nDirectory=") +
                                  refused.toStdString() + "\r\n");
  // Files that a wrong move would take along.
  Put(Home() / ".ssh/id_ed25519", "key");
  Put(Home() / ".bashrc", "shell");
  Put(Home() / "Documents/letter.txt", "letter");
  const auto homeBefore = Tree(Home());
  // The folder of the other step, which must still be moved.
  const auto other = Tree(Old() / (c.data ? "PARAM" : "DATA"));
  PrepareOld();
  ASSERT_EQ(c.data ? relocator_.OldFolders.Data : relocator_.OldFolders.Param, refused);
  relocator_.Options.KeepOld = false;

  const std::vector<QString> log = Run();
  EXPECT_FALSE(lastResult_);
  QString reason = Expand(c.reason);
  reason.replace(QLatin1Char('@'), refused);
  const QString line = (c.data ? QStringLiteral("Folder for measurement protocols not moved: ")
                               : QStringLiteral("Folder for device settings not moved: ")) +
                       reason;
  // The refusal is logged once with its reason, and the refused step's own "Moving ..." line never
  // appears.
  EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line.toStdString();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       QString::fromLatin1(c.data ? "Moving measurement protocols"
                                                  : "Moving device settings")),
            0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), QStringLiteral("*** Done ***"));

  // The home folder lost nothing; the relocated settings are in place and
  // keep pointing at the folder that stayed.
  auto homeAfter = Tree(Home());
  // Each file the home held before the run is still there with its content; operator[] yields an
  // empty string for a missing file, which fails the comparison.
  for (const auto& [file, content] : homeBefore) {
    EXPECT_EQ(homeAfter[file], content) << file;
  }
  EXPECT_EQ(NewIni("DATA", "History"), "3");
  // The relocated settings keep the refused folder as the protocol or parameter folder.
  EXPECT_EQ(NewIni(c.data ? "DATA" : "PARAM", "Directory"), refused.toStdString());
  // The other step went on.
  EXPECT_EQ(Tree(NewDocuments() / (c.data ? "Param" : "Data")), other);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RelocatorRefusalTest,
    ::testing::Values(
        TRefusalCase{"DataIsHome", true, "~", "\"@\" is the home folder"},
        TRefusalCase{"ParamHoldsTheNewSettings", false, "~/.config",
                     "\"@\" contains the new folder \"~/.config/Kestrova/Trivalon 6148/\""},
        TRefusalCase{"DataHoldsTheNewDataFolder", true, "~/Documents",
                     "\"@\" contains the new folder \"~/Documents/Kestrova/Trivalon 6148/Data/\""},
        TRefusalCase{"ParamHoldsHome", false, "~/..", "\"@\" contains the home folder \"~/\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelocatorTest, TransferRefusalNamesTheReason) {
  PrepareOld();
  const QString home = Folder(Home());
  const QString settings = relocator_.NewFolders.Settings;
  const QString data = relocator_.NewFolders.Data;
  struct TCase {
    QString from;
    QString to;
    QString reason;
  };
  // An empty result means no refusal. The root, the home folder and the new folders are refused
  // when the source equals or contains them, with or without a trailing separator and with "./" or
  // "../" in it. Equal folders, other folders and an empty source pass, and the reason quotes the
  // source as given.
  const TCase cases[] = {
      {"/", data, "\"/\" is the root of the file system"},
      {"/./", data, "\"/./\" is the root of the file system"},
      {home, data, "\"" + home + "\" is the home folder"},
      {Q(Home()), data, "\"" + Q(Home()) + "\" is the home folder"},
      {home + "../", data, "\"" + home + "../\" contains the home folder \"" + home + "\""},
      {settings, data, "\"" + settings + "\" is the new folder \"" + settings + "\""},
      {data, relocator_.NewFolders.Param, "\"" + data + "\" is the new folder \"" + data + "\""},
      {home + ".config/", data,
       "\"" + home + ".config/\" contains the new folder \"" + settings + "\""},
      // Equal old and new folders transfer nothing; that is no refusal.
      {data, data, ""},
      {Folder(Old() / "DATA"), data, ""},
      {Folder(Home() / "Archiv"), data, ""},
      {"", data, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(relocator_.TransferRefusal(c.from, c.to), c.reason) << c.from.toStdString();
  }
}

// Sets the process umask for one test.
class TScopedUmask {
 public:
  // umask returns the previous mask, which the destructor restores so later tests see the usual
  // one.
  explicit TScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~TScopedUmask() { ::umask(saved_); }
  TScopedUmask(const TScopedUmask&) = delete;
  TScopedUmask& operator=(const TScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// Folders get 0555 or 0755 and files 0444 or 0644, entries first and the top folder last.
void MakeReadOnly(const fs::path& tree, bool readOnly) {
  const fs::perms folder = readOnly ? fs::perms(0555) : fs::perms(0755);
  const fs::perms file = readOnly ? fs::perms(0444) : fs::perms(0644);
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    fs::permissions(entry.path(), entry.is_directory() ? folder : file);
  }
  fs::permissions(tree, folder);
}

TEST_F(RelocatorTest, CopiedFoldersFollowTheUmaskNotTheSource) {
  const struct {
    mode_t umask;
    fs::perms folders;
  } cases[] = {{022, fs::perms(0755)}, {027, fs::perms(0750)}, {077, fs::perms(0700)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    fs::remove_all(NewDocuments());
    MakeOldInstallation(false);
    const auto data = Tree(Old() / "DATA");
    // Read-only source, so copying its modes would leave the new folders unwritable.
    MakeReadOnly(Old() / "DATA", true);
    PrepareOld();
    relocator_.Options.CopyParam = false;
    {
      // The umask applies only while the run lasts.
      TScopedUmask umask(c.umask);
      Run();
    }
    // Made writable again so the next round and the cleanup can change the old tree.
    MakeReadOnly(Old() / "DATA", false);
    EXPECT_TRUE(lastResult_);
    EXPECT_EQ(Tree(NewDocuments() / "Data"), data);
    int folders = 0;
    for (const auto& entry : fs::recursive_directory_iterator(NewDocuments() / "Data")) {
      if (entry.is_directory()) {
        ++folders;
        EXPECT_EQ(entry.status().permissions() & fs::perms::all, c.folders) << entry.path();
      }
    }
    // Years 2023 and 2024, days 0115, 0116 and 0302, and one component under each day: 2 + 3 + 3 =
    // 8.
    EXPECT_EQ(folders, 8);  // years, days and components
    // Writable: the next protocols of that day can go there.
    EXPECT_TRUE(WriteFileBytes(NewDocuments() / "Data/2023/0115/Press-12/0003.dat", "next"));
  }
}

TEST_F(RelocatorTest, FilesThatCannotMoveAreLoggedWithTheReason) {
  MakeOldInstallation(false);
  PrepareOld();
  relocator_.Options.KeepOld = false;
  relocator_.Options.CopyParam = false;
  const auto data = Tree(Old() / "DATA");
  // Nothing can leave a read-only folder.
  fs::permissions(Old() / "DATA", fs::perms(0555));
  std::vector<QString> log;
  {
    // The run happens inside this scope; when Ready() is false the test is skipped, as its message
    // says.
    TAsOrdinaryUser user(home_.Root());
    if (!user.Ready()) {
      GTEST_SKIP() << "cannot act as an ordinary user";
    }
    log = Run();
  }
  fs::permissions(Old() / "DATA", fs::perms(0755));

  // Expected line for one top-level item of DATA: each year folder fails as a whole with the
  // system's reason.
  auto failed = [&](const char* item) {
    return "Could not move \"" + Q(Old() / "DATA" / item) + "\" to \"" +
           Q(NewDocuments() / "Data" / item) + "\": Permission denied";
  };
  ASSERT_GE(log.size(), 5u);
  // The last five lines: the protocol step, one failure for each year folder, the failed removal
  // and the end.
  EXPECT_EQ(std::vector<QString>(log.end() - 5, log.end()),
            (std::vector<QString>{"Moving measurement protocols", failed("2023"), failed("2024"),
                                  "Old folder for measurement protocols could not be removed!",
                                  "*** Done ***"}));
  EXPECT_FALSE(lastResult_);
  // The old protocols are all still in place.
  EXPECT_EQ(Tree(Old() / "DATA"), data);
  // The settings, in folders the user may change, moved all the same.
  EXPECT_EQ(NewIni("DATA", "History"), "3");
}

}  // namespace

/*
 * Checks how backup parameter files are judged before a restore, and how their values become
 * instrument commands. CheckBackupFile reads a file from disk, and CheckBackupText judges bytes
 * already in memory. Both return a TBackupCheck: the tests read its Usable flag, defects, section
 * and value counts, verdict and instrument info, and its File member keeps the content that was
 * checked. Verdicts 1, 0 and -1 map to blue, grey and red texts. RestoreCommands turns one
 * section, key and value into the command strings to send, ProposedBackupName builds a default
 * file name, and ResolvePlcRestorePath finds the file that a PLC names.
 */
#include "parameters/backup_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scramble.h"
#include "parameters/parameter_file.h"
#include "platform/translation.h"
#include "support/temp_folder.h"

namespace {

// Two programs and a COMMON section, signed as a backup would sign it.
std::string SignedBackup() {
  // Values go into an in-memory store first, so that ComputeSignature signs exactly the values
  // that ToText later writes out.
  TIniStore file;
  file.WriteString("COMMON", "address", "1");
  file.WriteString("COMMON", "contrast", "45");
  file.WriteString("COMMON", "program", "3");
  file.WriteString("PROGRAM 03", "name", "Lager_6204");
  file.WriteString("PROGRAM 03", "shunt", "2");
  file.WriteString("PROGRAM 03", "window01", "1 2.000000 8.000000 1.000000 5.000000 0 1 0");
  file.WriteString("PROGRAM 17", "name", "Zwei");
  // The first test reads family Levantis, level 3 and serial 50007 back from this Info line.
  file.WriteString("SECURITY", "Info",
                   "LEVANTIS 2875 VERSION: 200601 SN: 50007 CAL.DAT.: 01.01.2024 HW: 0x0011");
  file.WriteString("SECURITY", "Date", "1400000000");
  // The signature is computed after every other value is written, so the store it signs already
  // holds Info and Date. Any value written after this line would make the file judge as -1.
  file.WriteInteger("SECURITY", "Signature", ComputeSignature(file));
  return file.ToText();
}

// Only the first occurrence is replaced. A missing pattern fails the calling test through
// EXPECT_NE, but the unchanged text is still returned so the test can go on.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class BackupFileTest : public ::testing::Test {
 protected:
  // With no translator set, the German texts below are compared exactly as the code produces them.
  BackupFileTest() { SetProgramTranslator(nullptr); }
  // Each test gets its own temporary folder for the files it writes.
  TTempFolder temp;
};

}  // namespace

TEST_F(BackupFileTest, ASignedFileIsCountedAndJudgedWithItsInstrument) {
  const std::string path = temp.File("a.txt");
  ASSERT_TRUE(WriteFileBytes(path, SignedBackup()));
  const TBackupCheck check = CheckBackupFile(path);
  EXPECT_TRUE(check.Usable());
  EXPECT_TRUE(check.Defects.empty());
  EXPECT_TRUE(check.HasCommon);
  // The program numbers are taken from the two PROGRAM section names.
  EXPECT_EQ(check.Programs, (std::vector<int>{3, 17}));
  // Seven is the number of values: three in COMMON, three in PROGRAM 03 and one in PROGRAM 17. The
  // SECURITY keys are not counted.
  EXPECT_EQ(check.ValueCount, 7);
  EXPECT_EQ(check.Verdict, 1);
  EXPECT_TRUE(check.HasInfo);
  EXPECT_EQ(check.FamilyLevel.Family, kFamilyLevantis);
  EXPECT_EQ(check.FamilyLevel.Level, 3);
  EXPECT_EQ(check.SerialNumber, "50007");
  // The content is kept: an edit on disk after the check changes nothing.
  ASSERT_TRUE(WriteFileBytes(path, "[COMMON]\r\ncontrast=99\r\n\r\n"));
  EXPECT_EQ(check.File.ReadString("COMMON", "contrast", {}), "45");
  const QString message = CheckMessage(check);
  // The message puts the file name and the verdict text on separate lines, joined by a carriage
  // return.
  EXPECT_TRUE(message.contains(QStringLiteral("a.txt\r")));
  EXPECT_TRUE(message.endsWith(
      QStringLiteral("\rSignatur OK. Die Datei wurde nach dem Backup nicht geändert.")));
}

TEST_F(BackupFileTest, AnEditedValueIsRedAMissingSecuritySectionGrey) {
  // One signed value is changed while Signature stays as it was, so the recomputed signature
  // disagrees and the verdict is -1. The file still parses, so it remains Usable.
  const std::string edited = Replaced(SignedBackup(), "shunt=2", "shunt=3");
  const TBackupCheck red = CheckBackupText(edited, "b.txt");
  EXPECT_TRUE(red.Usable());
  EXPECT_EQ(red.Verdict, -1);
  EXPECT_EQ(VerdictColour(red.Verdict), TVerdictColour::Red);
  EXPECT_EQ(
      VerdictText(red.Verdict),
      QStringLiteral("Signatur ungültig! Die Datei könnte nach dem Backup manipuliert sein."));

  std::string bytes = SignedBackup();
  // Erasing from the SECURITY header to the end removes Info, Date and Signature together. That
  // gives verdict 0, not -1.
  bytes.erase(bytes.find("[SECURITY]"));
  const TBackupCheck grey = CheckBackupText(bytes, "c.txt");
  EXPECT_TRUE(grey.Usable());
  EXPECT_EQ(grey.Verdict, 0);
  EXPECT_FALSE(grey.HasInfo);
  EXPECT_EQ(VerdictColour(grey.Verdict), TVerdictColour::Grey);
  EXPECT_EQ(VerdictText(grey.Verdict), QStringLiteral("Keine Signatur gefunden!"));
  // Together with the two checks above, this completes the mapping: 1 is blue, 0 is grey and -1 is
  // red.
  EXPECT_EQ(VerdictColour(1), TVerdictColour::Blue);
}

TEST_F(BackupFileTest, DefectsRefuseTheFileWithTheirPlace) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Defect;  // expected, after "NAME:"
  };
  using namespace std::string_literals;
  // The 250 ones plus the five characters of the prefix "ww 1 " (the editor-file restore test
  // shows window01 becoming "ww 1 ...") add up to the 255 named in the expected defect.
  const std::string longWindow = "window01=" + std::string(250, '1') + "\r\n";
  // The expected 250 comes from the 240 letters, the nine characters of "hs 5 1 0 " and the NUL
  // that ends each help command.
  const std::string longHelp = "help01=" + std::string(240, 'a') + "\r\n";
  // The nul case needs the s suffix, because a plain literal would end the std::string at the NUL.
  // The eot literal is split after \x04 so that the escape takes only that one byte and not the
  // digits after it. In the defects, line numbers count from 1 and 0 marks a defect of the whole
  // file. The [common] and NAME cases show that section and key names compare without regard to
  // case.
  const std::vector<TCase> cases = {
      {"nul", "[COMMON]\r\nlanguage=1\r\ncontrast=4\0\r\n"s, "3: NUL byte"},
      {"empty", "[SECURITY]\r\nDate=1\r\n\r\n", "0: no COMMON or program section"},
      {"unended", "[COMMON]\r\nlanguage=1\r\ncontrast=4",
       "3: COMMON/contrast: truncated: last line not ended by a line break"},
      {"bare", "[PROGRAM 02]\r\nname=A\r\nwindow01=1 2.0\r\n0 1 0\r\n\r\n",
       "4: PROGRAM 02: truncated: line without '='"},
      {"section twice", "[COMMON]\r\nlanguage=1\r\n[PROGRAM 01]\r\nname=A\r\n[common]\r\n",
       "5: common: duplicate section"},
      {"key twice", "[PROGRAM 01]\r\nname=A\r\nNAME=B\r\n\r\n",
       "3: PROGRAM 01/NAME: duplicate key"},
      {"eot",
       "[PROGRAM 01]\r\nname=A\x04"
       "01\r\n\r\n",
       "2: PROGRAM 01/name: unsafe value: byte 4"},
      {"tab", "[COMMON]\r\nunits=kN\tmm\r\n\r\n", "2: COMMON/units: unsafe value: byte 9"},
      {"long command", "[PROGRAM 05]\r\n" + longWindow + "\r\n",
       "2: PROGRAM 05/window01: unsafe value: command of 255 characters"},
      {"long help piece", "[PROGRAM 05]\r\n" + longHelp + "\r\n",
       "2: PROGRAM 05/help01: unsafe value: command of 250 characters"},
      {"program 32", "[COMMON]\r\nprogram=32\r\n\r\n", "2: COMMON/program: program not 0..31"},
      {"program text", "[COMMON]\r\nprogram=drei\r\n\r\n", "2: COMMON/program: program not 0..31"},
  };
  // Only the first defect of each case is compared, and it carries the name passed in ("F") as its
  // prefix.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBackupCheck check = CheckBackupText(c.Bytes, "F");
    EXPECT_FALSE(check.Usable());
    ASSERT_FALSE(check.Defects.empty());
    EXPECT_EQ(check.Defects.front(), "F:" + c.Defect);
  }
}

TEST_F(BackupFileTest, AFileThatCannotBeReadWholeIsRefused) {
  const TBackupCheck missing = CheckBackupFile(temp.File("missing.txt"));
  EXPECT_FALSE(missing.Readable);
  EXPECT_EQ(missing.Defects,
            (std::vector<std::string>{temp.File("missing.txt") + ":0: unreadable"}));

  const std::string big = temp.File("big.txt");
  // The bytes in front of the run of x's push the file past kMaxParameterFileSize, so the size
  // check refuses it as a whole.
  ASSERT_TRUE(WriteFileBytes(big, "[COMMON]\r\nx=" + std::string(kMaxParameterFileSize, 'x')));
  const TBackupCheck large = CheckBackupFile(big);
  EXPECT_FALSE(large.Usable());
  EXPECT_EQ(large.Defects, (std::vector<std::string>{big + ":0: larger than 4 MiB"}));

  // A helper file of the editor's without values is no backup either.
  const TBackupCheck none = CheckBackupText("[PROGRAM]\r\nname=A\r\n\r\n", "G");
  // A bare [PROGRAM] with no number is not a program section, so the file has no sections at all.
  EXPECT_FALSE(none.HasSections());
  EXPECT_FALSE(none.Usable());
}

TEST_F(BackupFileTest, RestoreCommandsAreBuiltAsTheInstrumentTakesThem) {
  struct TCase {
    const char* Section;
    int Slot;
    const char* Key;
    std::string Value;
    std::vector<std::string> Commands;
  };
  // Each expected help command ends in a NUL byte. The NUL is appended separately because a
  // literal passed to std::string would stop at it.
  std::string help0 = "hs 3 2 0 Teil einlegen";
  help0 += '\0';
  std::string help1 = "hs 3 2 1   eingerueckt";
  help1 += '\0';
  std::string helpEmpty = "hs 3 2 2 ";
  helpEmpty += '\0';
  // units keeps four characters of a single word and fills the missing second part with XXXX. name
  // turns spaces into underscores and is cut to 13 characters. statistics sends only entries that
  // are 0 or 1, numbered from 1, so '_', '-' and '?' are skipped. calibration sends only its first
  // field. address, unknown keys, numeric4 of -1 and an empty value send nothing. The file stores
  // passwords scrambled, and wk gets them in clear.
  const std::vector<TCase> cases = {
      {"COMMON", -1, "language", "2", {"sl 2"}},
      {"COMMON", -1, "address", "7", {}},
      {"COMMON", -1, "program", "5", {"sp 5"}},
      {"COMMON", -1, "units", "kNewton", {"du kNew XXXX"}},
      {"COMMON", -1, "units", "N mm", {"du N mm"}},
      {"COMMON", -1, "passwords", ScrambleText("1234 5678 9 1"), {"wk 1234 5678 9 1"}},
      {"COMMON", -1, "profibus", "17 0 2", {"ps 17 0 2"}},
      {"COMMON", -1, "unknown", "1", {}},
      {"PROGRAM 03", 3, "name", "Lager 6204 lang und breit", {"sp 3 Lager_6204_la"}},
      {"PROGRAM 03", 3, "tara-y", "-0.125000", {"vq 1 -0.125000"}},
      {"PROGRAM 03", 3, "input-x", "4 2 1", {"si 0 4 2 1"}},
      {"PROGRAM 03",
       3,
       "window10",
       "0 0.000000 1.000000 0.000000 1.000000 0 1 0",
       {"ww 10 0 0.000000 1.000000 0.000000 1.000000 0 1 0"}},
      {"PROGRAM 03", 3, "calibration", "6 12 3 2023", {"iw 6"}},
      {"PROGRAM 03", 3, "statistics", "1,0,_,-,?,1,_,_,_,_", {"dk 1 1", "dk 2 0", "dk 6 1"}},
      {"PROGRAM 03", 3, "values-g", "3,0,12", {"wg 1 3", "wg 2 0", "wg 3 12"}},
      {"PROGRAM 03", 3, "numeric4", "-1", {}},
      {"PROGRAM 03", 3, "numeric4", "1", {"wy 1"}},
      {"PROGRAM 03", 3, "limit2", "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
    EXPECT_EQ(RestoreCommands(c.Section, c.Slot, c.Key, c.Value), c.Commands);
  }
  // The help value is split at '|' and its underscores become spaces. Each piece becomes one hs
  // command that ends in NUL. Pieces the value does not have still go out empty, which makes ten
  // commands in all, as help[2] shows.
  const std::vector<std::string> help =
      RestoreCommands("PROGRAM 03", 3, "help02", "Teil_einlegen|__eingerueckt");
  ASSERT_EQ(help.size(), 10u);
  EXPECT_EQ(help[0], help0);
  EXPECT_EQ(help[1], help1);
  EXPECT_EQ(help[2], helpEmpty);

  // Passwords that cannot be unscrambled give no command but set the optional flag. This lets a
  // caller tell them apart from a key that simply has nothing to send.
  bool unreadable = false;
  EXPECT_TRUE(RestoreCommands("COMMON", -1, "passwords", "kaputt", &unreadable).empty());
  EXPECT_TRUE(unreadable);
}

// Station and serial combine as "station (serial)". A blank station leaves the serial on its own.
// Slash, tab and control bytes become underscores, while underscores already present stay as they
// are.
TEST_F(BackupFileTest, ProposedNamesAreSafeFileNames) {
  EXPECT_EQ(ProposedBackupName("Presse 1", "50001"), "Presse 1 (50001)");
  EXPECT_EQ(ProposedBackupName("", "50001"), "50001");
  EXPECT_EQ(ProposedBackupName("  ", "50001"), "50001");
  // The serial literal is split so that \x01 stays a single byte instead of taking the 7 with it.
  EXPECT_EQ(ProposedBackupName("Halle 3/Linie\t2",
                               "5\x01"
                               "7"),
            "Halle 3_Linie_2 (5_7)");
  EXPECT_EQ(ProposedBackupName("_Rand_", "1"), "_Rand_ (1)");
}

TEST_F(BackupFileTest, APlcNameIsTriedInTheParameterFolderWithTxt) {
  const std::string existing = temp.File("x.txt");
  ASSERT_TRUE(WriteFileBytes(existing, "[COMMON]\r\n"));
  // A path that exists is returned as given, whatever folder is passed.
  EXPECT_EQ(ResolvePlcRestorePath(existing, "/nowhere"), existing);
  // A bare name is looked up in the folder with .txt appended.
  EXPECT_EQ(ResolvePlcRestorePath("x", temp.Path().string()), existing);
  // A name with no file behind it still resolves to folder/name.txt, so the file does not have to
  // exist.
  EXPECT_EQ(ResolvePlcRestorePath("y", temp.Path().string()), temp.File("y.txt"));
}

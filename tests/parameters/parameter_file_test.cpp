/*
 * Exercises loading, saving, merging and signing of parameter files and single-program files,
 * using golden files under TRIVALON_TEST_DATA and hand-written files in a per-test temporary
 * folder. Each test starts from FreshSet and does one of two things: it loads into a TParameterSet
 * with LoadParameterFile or LoadProgramFile and inspects the TLoadReport (result, findings,
 * groups, password flag), or it writes with SaveParameterFile, SaveProgramFile or
 * StoreParameterSet and inspects the bytes or the TIniStore. Options pins the save clock to
 * kSavedAt so written Date keys match the golden bytes. Signature tests compare ComputeSignature
 * with a zlib CRC and check the 1/0/-1 results of verification. The bad-input tests check that
 * refused loads leave the set untouched.
 */
#include "parameters/parameter_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scramble.h"
#include "parameters/parameter_keys.h"
#include "qstring_print.h"
#include "support/temp_folder.h"

namespace {

// Returned by the clock in Options, so every save in these tests writes this value as
// SECURITY/Date and the byte comparisons with the golden files can hold.
constexpr int32_t kSavedAt = 1395000000;  // the Date of the golden files

std::string Golden(const std::string& name) {
  // Joins the data folder macro with a file name, e.g. Golden("program.prg") gives
  // TRIVALON_TEST_DATA followed by "/program.prg".
  return std::string(TRIVALON_TEST_DATA) + "/" + name;
}

TParameterFileOptions Options(bool helpTexts) {
  TParameterFileOptions options;
  options.HelpTexts = helpTexts;
  // Replaces the real clock so the Date written on save is fixed; HelpTexts decides whether help
  // keys are read and written, as HelpTextsOnlyWithTheSetting shows.
  options.Now = [] { return kSavedAt; };
  return options;
}

// What the editor holds after ResetEditor in file mode.
TParameterSet FreshSet() {
  TParameterSet set;
  // Every slot from 0 to kProgramSlots - 1 is cleared, so tests that compare whole sets start from
  // a known state.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    ClearProgram(set, slot);
  }
  return set;
}

// Everything that was loaded selected, as "Kopie sichern ..." does.
void SelectLoaded(TParameterSet& set, const TLoadReport& report) {
  // Copies the groups the load found and selects exactly the slots it marked present, so a
  // following save writes back what was read and nothing more.
  set.Groups = report.Groups;
  for (TProgramSlot& slot : set.Slots) {
    slot.Selected = slot.Present;
  }
}

// Splits on CRLF only; a trailing piece without CRLF still becomes a line, and a final CRLF adds
// no empty line, so "a\r\nb" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    // When no CRLF is left, find gives npos, the substr above takes the rest, and start jumps to
    // the end to stop the loop.
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

class ParameterFileTest : public ::testing::Test {
 protected:
  // Temporary folder that gives each test its own file paths through File and Path.
  TTempFolder temp_;
};

}  // namespace

// --- golden files ------------------------------------------------------------

TEST_F(ParameterFileTest, GoldenFilesLoadAndSaveByteForByte) {
  // Each golden file with the help setting it was written with and the family and level its load
  // must report.
  const struct {
    const char* file;
    bool helpTexts;
    int family;
    int level;
  } cases[] = {
      {"oktavis.txt", false, kFamilyOktavis, 4},
      {"oktavis-help.txt", true, kFamilyOktavis, 2},
      {"levantis.txt", true, kFamilyLevantis, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string golden = ReadFileBytes(Golden(c.file));
    ASSERT_FALSE(golden.empty());
    TParameterSet set = FreshSet();
    // Loads with the same help setting the file was saved with, so a help file keeps its help keys
    // through the round trip.
    const TLoadReport report = LoadParameterFile(Golden(c.file), set, Options(c.helpTexts));
    ASSERT_EQ(report.Result, TLoadResult::Loaded);
    EXPECT_EQ(report.Findings, std::vector<std::string>{});
    EXPECT_FALSE(report.PasswordsUnreadable);
    EXPECT_EQ(set.Family, c.family);
    EXPECT_EQ(set.Level, c.level);
    SelectLoaded(set, report);

    // Into a new file, and merged into a copy of itself.
    const std::string fresh = temp_.File(std::string("fresh-") + c.file);
    // The first save goes into a file that does not exist yet, so it must rebuild the golden bytes
    // from the set alone.
    ASSERT_TRUE(SaveParameterFile(fresh, set, Options(c.helpTexts)));
    EXPECT_EQ(ReadFileBytes(fresh), golden);
    const std::string copy = temp_.File(std::string("copy-") + c.file);
    ASSERT_TRUE(WriteFileBytes(copy, golden));
    // The second save merges into an existing identical file; to stay byte-equal, merging must
    // neither add, reorder nor drop anything.
    ASSERT_TRUE(SaveParameterFile(copy, set, Options(c.helpTexts)));
    EXPECT_EQ(ReadFileBytes(copy), golden);
  }
}

TEST_F(ParameterFileTest, ProgramFileLoadsAndSavesByteForByte) {
  const std::string golden = ReadFileBytes(Golden("program.prg"));
  TParameterSet set = FreshSet();
  // The third argument is the slot that receives the file's program.
  const TLoadReport report = LoadProgramFile(Golden("program.prg"), set, 3, Options(false));
  ASSERT_EQ(report.Result, TLoadResult::Loaded);
  EXPECT_TRUE(report.Findings.empty());
  EXPECT_TRUE(set.Slots[3].Present);
  EXPECT_FALSE(set.Slots[3].Selected);
  EXPECT_EQ(set.Slots[3].Program.Name, "Press_fit");

  // Whatever the target held goes.
  const std::string target = temp_.File("p.prg");
  ASSERT_TRUE(WriteFileBytes(target, "[PROGRAM 03]\r\nname=alt\r\n\r\n[SECURITY]\r\nInfo=x\r\n"));
  // Cleared first to show that saving marks the slot present again.
  set.Slots[3].Present = false;
  // The target's old PROGRAM 03 and SECURITY sections must not survive: the result has to equal
  // the golden bytes.
  ASSERT_TRUE(SaveProgramFile(target, set, 3, Options(false)));
  EXPECT_TRUE(set.Slots[3].Present);
  EXPECT_EQ(ReadFileBytes(target), golden);

  // A parameter file is no program file.
  EXPECT_EQ(LoadProgramFile(Golden("oktavis.txt"), set, 3, Options(false)).Result,
            TLoadResult::NoSection);
}

TEST_F(ParameterFileTest, GoldenValuesArriveInTheRecord) {
  TParameterSet set = FreshSet();
  ASSERT_EQ(LoadParameterFile(Golden("oktavis.txt"), set, Options(false)).Result,
            TLoadResult::Loaded);
  const TCommonSettings& common = set.Common;
  EXPECT_EQ(common.Address, "7");
  EXPECT_EQ(common.Unit1, "N m");
  EXPECT_EQ(common.Master, 1234);
  EXPECT_EQ(common.User1, 42);
  EXPECT_EQ(common.User2, 7);
  EXPECT_TRUE(common.PasswordsActive);
  EXPECT_EQ(common.ProfibusSource, 2);
  EXPECT_EQ(common.ActiveProgram, "3");
  const TProgramRec& p0 = set.Slots[0].Program;
  EXPECT_EQ(p0.Name, "Lager_6204");
  EXPECT_EQ(p0.FilterX, 3);
  EXPECT_EQ(p0.FilterY, 5);
  EXPECT_EQ(p0.Windows[1].Kind, 2);
  EXPECT_TRUE(p0.Windows[0].Statistics);
  // LEVANTIS keys are read from an OKTAVIS file too, and give their defaults.
  EXPECT_EQ(p0.Values5[0], -1);
  EXPECT_EQ(set.Slots[5].Program.Function, 4);
  EXPECT_TRUE(set.Slots[31].Program.CountNegative);
  EXPECT_FALSE(set.Slots[1].Present);
  // An absent slot opens with the defaults of the file's level.
  EXPECT_EQ(set.Slots[1].Program, DefaultProgram(kFamilyOktavis, 4));

  TParameterSet levantis = FreshSet();
  const TLoadReport report = LoadParameterFile(Golden("levantis.txt"), levantis, Options(true));
  ASSERT_EQ(report.Result, TLoadResult::Loaded);
  // The LEVANTIS file fills the display flags, which the OKTAVIS checks above leave out.
  EXPECT_EQ(levantis.Common.Display, (std::array<bool, kDisplayFlags>{
                                         true, false, true, false, true, true, false, true, true}));
  const TProgramRec& l0 = levantis.Slots[0].Program;
  // The file's first six values arrive in order; the remaining four are 0.
  EXPECT_EQ(l0.Values5, (std::array<int32_t, 10>{142, 143, 144, 145, 146, 147, 0, 0, 0, 0}));
  EXPECT_EQ(l0.Numeric4Page, 1);
  EXPECT_EQ(levantis.Slots[1].Program.Numeric5Page, 1);
  EXPECT_EQ(l0.TravelLimits[2], (TLimitCheck{true, 1.0, 2.0}));
  // Help texts are kept as stored, with '|' and '~' untouched.
  EXPECT_EQ(l0.Windows[2].Help, "Block|pr~fen");
  // Only group 3 is expected missing from this file's report; the streamed g makes a failure name
  // the group index.
  const bool expectedGroups[kGroupCount] = {true, true, true, false, true,
                                            true, true, true, true,  true};
  for (int g = 0; g < kGroupCount; ++g) {
    EXPECT_EQ(report.Groups[static_cast<std::size_t>(g)], expectedGroups[g]) << g;
  }
}

TEST_F(ParameterFileTest, HelpTextsOnlyWithTheSetting) {
  TParameterSet set = FreshSet();
  ASSERT_EQ(LoadParameterFile(Golden("oktavis-help.txt"), set, Options(false)).Result,
            TLoadResult::Loaded);
  EXPECT_EQ(set.Slots[2].Program.Windows[0].Help, "");
  // The same set is loaded a second time, so the filled help text comes from the setting and not
  // from leftover state of the first load.
  ASSERT_EQ(LoadParameterFile(Golden("oktavis-help.txt"), set, Options(true)).Result,
            TLoadResult::Loaded);
  EXPECT_EQ(set.Slots[2].Program.Windows[0].Help, "Kraft_zu_hoch|Teil_pr~fen|Weg_zu_kurz");
}

// --- edge cases of the file format -------------------------------------------

TEST_F(ParameterFileTest, OneProgramSectionWithOnlyAName) {
  const std::string path = temp_.File("slot5.txt");
  // A file with one program section and no COMMON or SECURITY section.
  ASSERT_TRUE(WriteFileBytes(path, "[PROGRAM 05]\r\nname=Nur_Name\r\n\r\n"));
  TParameterSet set = FreshSet();
  // Family, level and active program get other values first, so the checks below show what the
  // load changes and what it leaves.
  set.Family = kFamilyLevantis;
  set.Level = 3;
  set.Common.ActiveProgram = "1";
  const TCommonSettings before = set.Common;
  const TLoadReport report = LoadParameterFile(path, set, Options(false));
  ASSERT_EQ(report.Result, TLoadResult::Loaded);
  EXPECT_TRUE(report.Findings.empty());
  // Although the file names no family, the load sets OKTAVIS and level 0, replacing the LEVANTIS 3
  // set above.
  EXPECT_EQ(set.Family, kFamilyOktavis);
  EXPECT_EQ(set.Level, 0);
  // Without a COMMON section the common settings stay as they were, active program included.
  EXPECT_EQ(set.Common, before);
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    EXPECT_EQ(set.Slots[static_cast<std::size_t>(slot)].Present, slot == 5) << slot;
  }
  const TProgramRec& p = set.Slots[5].Program;
  EXPECT_EQ(p.Name, "Nur_Name");
  // Missing keys: empty ones give zeros, the others their read defaults.
  EXPECT_EQ(p.SensorX, 0);
  // A missing calibration interval reads as -1, unlike the empty one in the next test, which reads
  // as 0.
  EXPECT_EQ(p.CalibrationInterval, -1);
  EXPECT_EQ(p.Timeout, -1.0);
  EXPECT_EQ(p.IncrementalStartMode, -1);
  EXPECT_EQ(p.Numeric4Page, -1);
  EXPECT_EQ(p.TransferLimit, -1);
  EXPECT_EQ(p.ValuesG, (std::array<int32_t, 3>{-1, 0, 0}));
}

TEST_F(ParameterFileTest, EmptyCalibrationAndTimeoutReadAsZero) {
  TParameterSet set = FreshSet();
  // The chained assignment marks slot 4 both present and selected so StoreParameterSet writes it.
  set.Slots[4].Present = set.Slots[4].Selected = true;
  set.Slots[4].Program.CalibrationInterval = -1;
  set.Slots[4].Program.Timeout = -1.0;
  TIniStore file;
  // -1 is stored as an empty value, which the "missing" fallback tells apart from an absent key.
  StoreParameterSet(file, set, Options(false));
  EXPECT_EQ(file.ReadString("PROGRAM 04", "calibration", "missing"), "");
  EXPECT_EQ(file.ReadString("PROGRAM 04", "timeout", "missing"), "");

  TParameterSet back = FreshSet();
  // The second argument is the name used in findings; the store needs no file on disk.
  ASSERT_EQ(ReadParameterSet(file, "x", back, Options(false)).Result, TLoadResult::Loaded);
  // Empty values come back as 0, not -1, so this round trip does not restore the -1s;
  // CalibrationDate also reads 0.
  EXPECT_EQ(back.Slots[4].Program.CalibrationInterval, 0);
  EXPECT_EQ(back.Slots[4].Program.CalibrationDate, 0);
  EXPECT_EQ(back.Slots[4].Program.Timeout, 0.0);
}

TEST_F(ParameterFileTest, CommonKeysOnlyForSelectedGroups) {
  TParameterSet set = FreshSet();
  // Only these three groups are selected; all others must write nothing to COMMON.
  set.SelectGroup(TGroup::Units);
  set.SelectGroup(TGroup::Display);
  set.SelectGroup(TGroup::DateTime);  // a file holds no clock
  set.Common.Unit1 = "";
  TIniStore file;
  StoreParameterSet(file, set, Options(false));
  // contrast and inverse come with Display and units with Units; program is written because
  // ActiveProgram is non-empty, as the second store shows, and DateTime adds nothing.
  EXPECT_EQ(file.ReadSection("COMMON"),
            (std::vector<std::string>{"contrast", "inverse", "units", "program"}));
  // An empty Unit1 is written as this placeholder text.
  EXPECT_EQ(file.ReadString("COMMON", "units", ""), "XXXX XXXX");
  // SECURITY is written although no group asked for it, with the fresh set's info text and the
  // pinned Date.
  EXPECT_EQ(file.ReadString("SECURITY", "Info", ""), "OKTAVIS 6148 VERSION: 199906");
  EXPECT_EQ(file.ReadString("SECURITY", "Date", ""), "1395000000");

  set.Common.ActiveProgram = "";
  TIniStore second;
  StoreParameterSet(second, set, Options(false));
  EXPECT_FALSE(second.ValueExists("COMMON", "program"));
}

TEST_F(ParameterFileTest, SavingIntoABackupKeepsOtherKeysAndDropsStaleOnes) {
  const std::string path = temp_.File("backup.txt");
  ASSERT_TRUE(WriteFileBytes(path, ReadFileBytes(Golden("oktavis-help.txt"))));
  TIniStore signedFile;
  ASSERT_TRUE(signedFile.LoadFromFile(path));
  // Adds a key to PROGRAM 02 and a key in a section of its own, then signs the file so that the
  // removal of the signature can be checked.
  signedFile.WriteString("PROGRAM 02", "tara-x", "0.500000");
  signedFile.WriteString("INTERFACE", "Baud", "57600");
  signedFile.WriteInteger("SECURITY", "Signature", ComputeSignature(signedFile));
  // 1 means the stored signature matches the values.
  ASSERT_EQ(VerifySignature(signedFile), 1);
  ASSERT_TRUE(signedFile.SaveToFile(path));

  // The slot is now a classifier program and help texts are off: its
  // windows, statistics and help keys must not outlive it.
  TParameterSet set = FreshSet();
  set.Family = kFamilyOktavis;
  set.Level = 2;
  TProgramSlot& slot = set.Slots[2];
  slot.Present = slot.Selected = true;
  slot.Program.Function = 4;
  slot.Program.Name = "Neu";
  set.SelectGroup(TGroup::Reset);
  set.Common.Reset = 1;
  // Help texts are off, so slot 2's help keys must go as well.
  ASSERT_TRUE(SaveParameterFile(path, set, Options(false)));

  TIniStore merged;
  ASSERT_TRUE(merged.LoadFromFile(path));
  // Merging removes the Signature key, so verification reports 0, the result for an absent
  // signature.
  EXPECT_EQ(VerifySignature(merged), 0);
  EXPECT_FALSE(merged.ValueExists("SECURITY", "Signature"));
  // Keys the set does not cover survive the merge, both in another section and in the merged slot.
  EXPECT_EQ(merged.ReadString("INTERFACE", "Baud", ""), "57600");
  EXPECT_EQ(merged.ReadString("PROGRAM 02", "tara-x", ""), "0.500000");
  EXPECT_EQ(merged.ReadString("PROGRAM 02", "name", ""), "Neu");
  EXPECT_FALSE(merged.ValueExists("PROGRAM 02", "window01"));
  EXPECT_FALSE(merged.ValueExists("PROGRAM 02", "statistics"));
  EXPECT_FALSE(merged.ValueExists("PROGRAM 02", "help01"));
  // language keeps the old file's value because the Language group is not selected; reset is
  // written because its group is.
  EXPECT_EQ(merged.ReadString("COMMON", "language", ""), "0");
  EXPECT_EQ(merged.ReadString("COMMON", "reset", ""), "1");
  // The info text is rewritten from the set, replacing the one the file held.
  EXPECT_EQ(merged.ReadString("SECURITY", "Info", ""), "OKTAVIS 6148 VERSION: 200301");
}

TEST_F(ParameterFileTest, UnselectedOrAbsentSlotsAreNotWritten) {
  TParameterSet set = FreshSet();
  set.Slots[1].Present = true;   // present, not selected
  set.Slots[2].Selected = true;  // selected, not present
  set.Slots[3].Present = set.Slots[3].Selected = true;
  set.Common.ActiveProgram = "";
  TIniStore file;
  StoreParameterSet(file, set, Options(false));
  // Only slot 3 is both present and selected; with no group selected and an empty active program
  // no COMMON section appears, while SECURITY is still written.
  EXPECT_EQ(file.ReadSections(), (std::vector<std::string>{"PROGRAM 03", "SECURITY"}));
  // Section names use two-digit slot numbers.
  EXPECT_EQ(ProgramSectionName(0), "PROGRAM 00");
  EXPECT_EQ(ProgramSectionName(31), "PROGRAM 31");
}

TEST(ParameterFileQuestionTest, MergeQuestionNamesTheFileWithoutFolder) {
  // Only the last path component appears in the message, and its lines end with a lone "\r".
  EXPECT_EQ(MergeIntoExistingQuestion("/daten/param/Linie 3.txt"),
            QStringLiteral("Die Datei \"Linie 3.txt\" existiert bereits!\r\r"
                           "Änderungen werden ergänzt.\rDie Signatur wird entfernt.\r\r"
                           "Wollen Sie fortfahren?\r"));
}

// --- signature ---------------------------------------------------------------

TEST_F(ParameterFileTest, SignatureIsTheCrcOfTheValuesFromTheFixedStart) {
  TIniStore file;
  // Sections appear out of slot order, COMMON holds a duplicate key and a line without '=', and
  // OTHER is a section the signature leaves out.
  file.LoadFromText(
      "[SECURITY]\r\nDate=1395000000\r\nInfo=OKTAVIS 6148 VERSION: 200801\r\n"
      "[PROGRAM 10]\r\nname=zehn\r\n"
      "[COMMON]\r\nlanguage=1\r\nlanguage=2\r\ncomment line\r\nunits=N_m mm\r\n"
      "[OTHER]\r\nx=nicht dabei\r\n"
      "[PROGRAM 02]\r\nname=zwei\r\nmode=0 1\r\n");
  // COMMON in file order (duplicates too), programs by slot, Info, Date.
  const std::string covered =
      "12N_m mm"
      "zwei0 1"
      "zehn"
      "OKTAVIS 6148 VERSION: 200801"
      "1395000000";
  // The covered bytes are a plain concatenation with no separators: the COMMON values 1, 2 and N_m
  // mm, then PROGRAM 02 before PROGRAM 10, then Info and Date; the comment line adds nothing.
  const uLong zlib =
      crc32(0L, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size()));
  // zlib starts from 0xFFFFFFFF and inverts at the end; our register is not
  // inverted.
  EXPECT_EQ(static_cast<uint32_t>(ComputeSignature(file)), ~static_cast<uint32_t>(zlib));
}

TEST_F(ParameterFileTest, SignatureSeesOrderButNotOtherSections) {
  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(Golden("oktavis.txt")));
  const int32_t signature = ComputeSignature(file);
  // Stores the computed value, so the file verifies as 1.
  file.WriteInteger("SECURITY", "Signature", signature);
  EXPECT_EQ(VerifySignature(file), 1);

  TIniStore extra = file;
  // A section outside the covered ones changes neither the CRC nor the verification.
  extra.WriteString("TEACH", "Curve", "1 2 3");
  EXPECT_EQ(ComputeSignature(extra), signature);
  EXPECT_EQ(VerifySignature(extra), 1);

  // The same values with two COMMON keys swapped.
  std::string text = file.ToText();
  const std::string swapped = "language=1\r\naddress=7\r\n";
  // Both strings are 23 characters, so replacing swapped.size() characters at the found position
  // swaps exactly those two lines and leaves the rest of the text as it was.
  text.replace(text.find("address=7\r\nlanguage=1\r\n"), swapped.size(), swapped);
  TIniStore reordered;
  reordered.LoadFromText(text);
  // The same values in another order give another CRC, so order is part of what is signed.
  EXPECT_NE(ComputeSignature(reordered), signature);
  EXPECT_EQ(VerifySignature(reordered), -1);

  TIniStore edited = file;
  // A changed program value breaks the match.
  edited.WriteString("PROGRAM 05", "lines", "81");
  EXPECT_EQ(VerifySignature(edited), -1);

  // Non-numeric text, a trailing letter and a number too large for the 32-bit signature all count
  // as a mismatch (-1), not as absent.
  for (const char* bad : {"abc", "12x", "99999999999"}) {
    TIniStore garbled = file;
    garbled.WriteString("SECURITY", "Signature", bad);
    EXPECT_EQ(VerifySignature(garbled), -1) << bad;
  }
  // An empty value and a deleted key both count as no signature (0).
  file.WriteString("SECURITY", "Signature", "");
  EXPECT_EQ(VerifySignature(file), 0);
  file.DeleteKey("SECURITY", "Signature");
  EXPECT_EQ(VerifySignature(file), 0);
}

TEST_F(ParameterFileTest, SignatureOfAFileOnDisk) {
  const std::string path = temp_.File("signed.txt");
  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(Golden("levantis.txt")));
  file.WriteInteger("SECURITY", "Signature", ComputeSignature(file));
  ASSERT_TRUE(file.SaveToFile(path));
  // VerifySignatureFile gives 1 for a matching signature, 0 for a file without one and -1 for a
  // file that cannot be read.
  EXPECT_EQ(VerifySignatureFile(path), 1);
  EXPECT_EQ(VerifySignatureFile(Golden("levantis.txt")), 0);
  EXPECT_EQ(VerifySignatureFile(temp_.File("missing.txt")), -1);

  // One changed byte of a value.
  std::string bytes = ReadFileBytes(path);
  bytes[bytes.find("contrast=70")] = 'C';  // a key's case does not count
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  EXPECT_EQ(VerifySignatureFile(path), 1);
  // After the capital C the text reads "Contrast=70"; searching "ontrast=70" finds it again, and
  // offset 9 is the '0', so the value becomes 71 and verification fails.
  bytes[bytes.find("ontrast=70") + 9] = '1';
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  EXPECT_EQ(VerifySignatureFile(path), -1);
}

// --- bad input ---------------------------------------------------------------

TEST_F(ParameterFileTest, RefusedFilesLeaveTheSetAlone) {
  TParameterSet set = FreshSet();
  // A non-default contrast and a present slot 9 make any change to the set visible in the
  // comparisons below.
  set.Common.Contrast = 33;
  set.Slots[9].Present = true;
  const TParameterSet before = set;

  const std::string nul = temp_.File("nul.txt");
  // The explicit length keeps the embedded NUL, where the const char* constructor would stop.
  ASSERT_TRUE(WriteFileBytes(nul, std::string("[COMMON]\r\ncontrast=1\0\r\n", 24)));
  const std::string big = temp_.File("big.txt");
  ASSERT_TRUE(
      WriteFileBytes(big, "[COMMON]\r\ncontrast=1\r\n" + std::string(kMaxParameterFileSize, '\n')));
  const std::string none = temp_.File("none.txt");
  ASSERT_TRUE(
      WriteFileBytes(none, "[SECURITY]\r\nInfo=LEVANTIS 2875\r\n[PROGRAM 32]\r\nname=x\r\n"));
  const std::string empty = temp_.File("empty.txt");
  ASSERT_TRUE(WriteFileBytes(empty, ""));

  const struct {
    std::string path;
    TLoadResult result;
  } cases[] = {
      {temp_.File("missing.txt"), TLoadResult::Unreadable},
      {temp_.Path().string(), TLoadResult::Unreadable},
      {nul, TLoadResult::Unreadable},
      {big, TLoadResult::Unreadable},
      {none, TLoadResult::NoSection},
      {empty, TLoadResult::NoSection},
  };
  for (const auto& c : cases) {
    // Both loaders share the same refusals: each case is tried as a parameter file and as a
    // program file into slot 0, and neither may change the set or report findings.
    const TLoadReport report = LoadParameterFile(c.path, set, Options(false));
    EXPECT_EQ(report.Result, c.result) << c.path;
    EXPECT_TRUE(report.Findings.empty());
    EXPECT_EQ(set, before) << c.path;
    EXPECT_EQ(LoadProgramFile(c.path, set, 0, Options(false)).Result, c.result) << c.path;
    EXPECT_EQ(set, before) << c.path;
  }
}

TEST_F(ParameterFileTest, GarbledFieldsAreListedWithFileLineAndKey) {
  const std::string path = temp_.File("garbled.txt");
  ASSERT_TRUE(WriteFileBytes(path,
                             "[COMMON]\r\n"
                             "language=9\r\n"
                             "display=1 1 yes\r\n"
                             "passwords=not-scrambled\r\n"
                             "\r\n"
                             "[PROGRAM 07]\r\n"
                             "name=Gut\r\n"
                             "tara-x=whatever\r\n"
                             "input-x=3 1 1\r\n"
                             "zoom=0 nan 0 4e9\r\n"
                             "mode=0 1 0 0 0 0 0.5 0 1\r\n"
                             "window03=12 0 1 0 1 0 1 0\r\n"
                             "statistics=1,x\r\n"
                             "input-x=x x x\r\n"
                             "lines=8O"));
  TParameterSet set = FreshSet();
  const TLoadReport report = LoadParameterFile(path, set, Options(false));
  ASSERT_EQ(report.Result, TLoadResult::Loaded);
  EXPECT_EQ(report.Findings,
            (std::vector<std::string>{
                path + ":2: COMMON/language: field 1: 9 outside its table",
                path + ":3: COMMON/display: field 3: flag not 0/1",
                path + ":4: COMMON/passwords: passwords unreadable",
                path + ":10: PROGRAM 07/zoom: field 2: not finite; field 4: 1e9 or more",
                path + ":12: PROGRAM 07/window03: field 1: 12 outside its table",
                path + ":13: PROGRAM 07/statistics: item 2: flag not 0/1",
                path + ":15: PROGRAM 07/lines: field 1: not a number",
                path + ":15: PROGRAM 07/lines: last line not ended by a line break",
            }));
  // Unreadable passwords set the flag and drop the Passwords group from the report, while a
  // language outside its table still counts as loaded.
  EXPECT_TRUE(report.PasswordsUnreadable);
  EXPECT_FALSE(report.Groups[static_cast<std::size_t>(TGroup::Passwords)]);
  EXPECT_TRUE(report.Groups[static_cast<std::size_t>(TGroup::Language)]);
  // Lenient values were taken all the same; unreadable passwords are zeros.
  EXPECT_EQ(set.Common.Language, 9);
  EXPECT_EQ(set.Common.Master, 0);
  EXPECT_FALSE(set.Common.PasswordsActive);
  // The leading 8 of "8O" is taken although the field is reported as not a number.
  EXPECT_EQ(set.Slots[7].Program.LinesPerPage, 8);
  EXPECT_EQ(set.Slots[7].Program.SensorX, 3);  // the first of duplicate keys
}

TEST_F(ParameterFileTest, TruncatedFilesNeverHarm) {
  // Every golden file, the program file included, is cut after each line and in the middle of each
  // line, and each cut is loaded both ways.
  for (const char* name : {"oktavis.txt", "oktavis-help.txt", "levantis.txt", "program.prg"}) {
    const std::string golden = ReadFileBytes(Golden(name));
    const std::vector<std::string> lines = Lines(golden);
    const std::string path = temp_.File("cut.txt");
    std::string prefix;
    for (const std::string& line : lines) {
      // Cut at the end of the line, and in its middle.
      for (const std::string& cut : {prefix + line.substr(0, line.size() / 2), prefix + line}) {
        ASSERT_TRUE(WriteFileBytes(path, cut));
        TParameterSet set = FreshSet();
        set.Common.Contrast = 11;
        const TParameterSet before = set;
        const TLoadReport report = LoadParameterFile(path, set, Options(true));
        // A refused load must leave the set untouched; a loaded one may change it.
        if (report.Result != TLoadResult::Loaded) {
          EXPECT_EQ(set, before) << name << " cut to " << cut.size();
        }
        for (const std::string& finding : report.Findings) {
          // rfind starting at position 0 checks that the finding begins with the path and a colon.
          EXPECT_EQ(finding.rfind(path + ":", 0), 0u) << finding;
        }
        // Takes the text after the last '\n'; if there is none, rfind gives npos and npos + 1
        // wraps to 0, so the whole cut is taken.
        const std::string last = cut.substr(cut.rfind('\n') + 1);
        // A loaded cut that leaves an unfinished last line must end its findings with the
        // line-break complaint; a cut at an empty line leaves last empty and skips this check.
        if (report.Result == TLoadResult::Loaded && !last.empty()) {
          ASSERT_FALSE(report.Findings.empty()) << cut.size();
          EXPECT_NE(report.Findings.back().find(": last line not ended by a line break"),
                    std::string::npos)
              << report.Findings.back();
        }
        // Snapshot taken after the parameter load, so the program load is judged only on its own
        // changes.
        const TParameterSet loaded = set;
        if (LoadProgramFile(path, set, 0, Options(true)).Result != TLoadResult::Loaded) {
          EXPECT_EQ(set, loaded);
        }
      }
      // Adds the whole line back with its CRLF before moving on to the next line.
      prefix += line + "\r\n";
    }
  }
}

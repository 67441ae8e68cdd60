/*
 * Tests TBackupJob against simulated instruments on a simulated bus, both when it reads an
 * instrument's parameters into a signed backup file (Download) and when it sends a checked backup
 * back (Restore). Every command the job sends goes through a recording port into sent, so tests
 * compare command sequences. TFakeView records what the job would show, and TFakeQuestions answers
 * its confirmation questions. Fault rules on an instrument inject altered replies, refused
 * requests or silence to drive the error paths. Golden tests compare a download byte for byte with
 * hand-written files whose signature is computed here, and round-trip tests back up a restored
 * instrument and compare it with its source.
 */
#include "parameters/backup_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comm/link.h"
#include "common/ansi.h"
#include "common/scramble.h"
#include "devices/device_entry.h"
#include "parameters/parameter_file.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "recording_port.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "sim/instrument_config.h"
#include "support/sim_bus_port.h"
#include "support/temp_folder.h"

namespace sim = trivalon::sim;

namespace {

// Firmware versions for Oktavis level 4, Oktavis level 1 and Levantis level 3.
constexpr int kOktavisL4 = 200901;
constexpr int kOktavisL1 = 200250;
constexpr int kLevantisL3 = 200601;
// 1980-01-01 + 1 400 000 000 s: 12.05.2024 16:53:20.
constexpr int32_t kStartStamp = 1400000000;

// Keeps the last text of each label, every log line with its style, and counts of beeps and steps.
// onStep lets a test act at a chosen step, for example cancelling at step 100.
class TFakeView : public IBackupView {
 public:
  void ShowDevice(const QString& text) override { device = text; }
  void ShowStatus(const QString& text, TStatusSymbol) override { status = text; }
  void ShowSection(const QString& text) override { section = text; }
  void ShowCommand(const QString& text) override { command = text; }
  void ShowMessage(const QString& text, TVerdictColour c) override {
    message = text;
    colour = c;
  }
  void SetProgressMax(int maximum) override { progressMax = maximum; }
  void SetProgress(int value) override { progress = value; }
  void AddLogLine(const QString& line, TLogStyle style) override {
    log.push_back(line);
    styles.push_back(style);
  }
  void Beep() override { ++beeps; }
  void Step() override {
    ++steps;
    if (onStep) {
      onStep(steps);
    }
  }

  // True if any log line contains the text, so tests can match part of a line.
  bool Logged(const QString& text) const {
    return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.contains(text); });
  }

  QString device, status, section, command, message;
  TVerdictColour colour = TVerdictColour::Black;
  int progressMax = 0;
  int progress = 0;
  int steps = 0;
  int beeps = 0;
  std::vector<QString> log;
  std::vector<TLogStyle> styles;
  std::function<void(int)> onStep;
};

// Records each question in order and answers from its flags: yes to replace and profibus, no to an
// invalid signature, unless a test changes them.
class TFakeQuestions : public IBackupQuestions {
 public:
  bool ConfirmReplace() override {
    asked.push_back("replace");
    return replace;
  }
  bool ConfirmProfibus() override {
    asked.push_back("profibus");
    return profibus;
  }
  bool ConfirmInvalidSignature() override {
    asked.push_back("signature");
    return signature;
  }
  bool replace = true;
  bool profibus = true;
  bool signature = false;
  std::vector<std::string> asked;
};

}  // namespace

class BackupJobTest : public ::testing::Test {
 protected:
  BackupJobTest() {
    SetProgramTranslator(nullptr);
    link.ConfigureLink({1, 1, 9600, 'N', true, false});
    // By default unnamed programs are backed up too (the read-back test finds PROGRAM 01 with only
    // slot 0 configured), and help texts are left out.
    options.Noname = true;
    options.HelpTexts = false;
    // Both folders point at the temporary folder, so backup.log and the backup files land there.
    options.LogFolder = temp.Path().string();
    options.ParameterFolder = temp.Path().string();
    // Now reads the member at every call, so a test can move time forward by changing now.
    options.Now = [this] { return now; };
    job.SetOptions(options);
  }

  sim::TSimInstrument& Add(int address, int family, int firmware,
                           std::vector<sim::TProgramConfig> programs = {}, int activeProgram = 0,
                           int hardware = 0x01) {
    sim::TInstrumentConfig config;
    config.Identity.Family = family;
    // The serial is 50000 plus the address. The restore tests' Entry builds the same serial.
    config.Identity.SerialNumber = std::to_string(50000 + address);
    config.Identity.FirmwareVersion = firmware;
    config.Identity.Hardware = hardware;
    config.Interface.Connection = 1;
    config.Interface.Address = address;
    config.ActiveProgram = activeProgram;
    config.Programs = std::move(programs);
    auto instrument = std::make_unique<sim::TSimInstrument>(config);
    std::string error;
    // ApplyParameters loads the programs into the instrument, and a failure is reported with its
    // error text.
    EXPECT_TRUE(instrument->ApplyParameters(config, error)) << error;
    // 10.06.2024: "dc" writes this day.
    instrument->SetWallClock([] { return int64_t{1718000000}; });
    // The reference is taken before ownership moves to the bus. It points at the same instrument
    // afterwards.
    sim::TSimInstrument& ref = *instrument;
    EXPECT_TRUE(bus.Add(std::move(instrument), &error)) << error;
    return ref;
  }

  // An ASSERT inside a void helper leaves only the helper. The calling test goes on unless it
  // checks for a fatal failure.
  void Open() { ASSERT_TRUE(link.OpenLink(0, 1)); }

  // Keeps the fixture's copy in step with the job's, so later edits to a copy of options start
  // from what the job uses.
  void Use(const TBackupOptions& o) {
    options = o;
    job.SetOptions(options);
  }

  std::vector<std::string> Commands() const {
    std::vector<std::string> texts;
    for (const TSent& s : sent) {
      texts.push_back(s.Command);
    }
    return texts;
  }

  // job is declared last because its constructor takes link, view, questions and options. link's
  // factory captures bus, clock and sent, which are all declared before it.
  TTempFolder temp;
  sim::TSimBus bus;
  TFakeTickClock clock{1000};
  TScriptedPrompts prompts;
  std::vector<TSent> sent;
  // Each open of the link makes a recording port that appends every command it sends to sent.
  TLink link{[this] { return std::make_unique<TRecordingPort>(bus, clock, sent); }, prompts, clock};
  TFakeView view;
  TFakeQuestions questions;
  TBackupOptions options;
  int32_t now = kStartStamp;
  TBackupJob job{link, view, questions, options};
};

namespace {

// The test's own CRC-32 (reflected 0xEDB88320, no inversions), bit by bit.
uint32_t OwnCrc(uint32_t crc, std::string_view bytes) {
  // Each byte is XORed into the low bits and then shifted out one bit at a time, with no lookup
  // table.
  for (const char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return crc;
}

// TRIVALON_TEST_DATA names the folder that holds the golden files.
std::string DataFile(const std::string& name) {
  return std::string(TRIVALON_TEST_DATA) + "/" + name;
}

// A golden file holds everything but the signature; the signature is
// computed here over the values of COMMON and the program sections in file
// order, then Info and Date, and put after Date.
std::string WithSignature(std::string text) {
  // The CRC starts at all ones, and no final inversion follows.
  uint32_t crc = 0xFFFFFFFFu;
  std::string info, date, section;
  std::size_t pos = 0;
  std::size_t dateEnd = std::string::npos;
  // Every line, the last one included, must end with CRLF, because lines are cut at each CRLF.
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    // A line of more than two characters that opens with '[' is a section header, and the brackets
    // are stripped from its name.
    if (line.size() > 2 && line.front() == '[') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const std::size_t eq = line.find('=');
    // Blank lines and any other lines without '=' add nothing to the CRC.
    if (eq == std::string::npos) {
      continue;
    }
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    // SECURITY values are held back, so Info and then Date enter the CRC after all other values,
    // wherever they stand in the file.
    if (section == "SECURITY") {
      (key == "Info" ? info : date) = value;
      // dateEnd marks the position just after the Date line, where Signature is inserted, so a
      // golden file must contain a Date line.
      if (key == "Date") {
        dateEnd = pos;
      }
    } else {
      // Only the value bytes go into the CRC. Keys and section names do not affect the signature.
      crc = OwnCrc(crc, value);
    }
  }
  crc = OwnCrc(OwnCrc(crc, info), date);
  // The CRC is written as a signed 32-bit number, so values from 0x80000000 upwards print as
  // negative; 0xFFFFFFFF, for example, prints as -1.
  text.insert(dateEnd, "Signature=" + std::to_string(static_cast<int32_t>(crc)) + "\r\n");
  return text;
}

// Unlike the helper in the file tests, a missing pattern leaves the text unchanged without failing
// the test.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Fills one program with values for many keys: the Levantis-only keys for that family, and
// numeric4 otherwise. It also adds two help texts, the first with two lines separated by '|' and
// the second starting with spaces.
sim::TProgramConfig RichProgram(int slot, int family, const std::string& name) {
  sim::TProgramConfig program;
  program.Slot = slot;
  program.Values = {
      {"name", name},
      {"input-x", "4 2 1"},
      {"input-y", "0 4 0"},
      {"reference-x", "1.500000"},
      {"tolerance-y", "0.250000"},
      {"units", "9 3"},
      {"shunt", "2"},
      {"incremental", "1 2.500000"},
      {"tara-y", "-0.125"},
      {"calibration-x", "0.000000 20.000000 0.100000 19.900000"},
      {"calibration", "6 12 3 2023"},
      {"mode", "0 189 1 0 2 0.000000 0.250000 0.500000 2.000000"},
      {"sample", "1"},
      {"return", "1"},
      {"timeout", "3.500000"},
      {"zoom", "0.000000 25.000000 -1.000000 12.000000"},
      {"window01", "1 2.000000 8.000000 1.000000 5.000000 0 1 0"},
      {"window02", "2 10.000000 12.000000 0.500000 1.500000 2 3 1"},
      {"window04", "5 14.000000 18.000000 6.000000 9.000000 4 4 0"},
      {"statistics01", "1"},
      {"statistics04", "1"},
      {"switch", "1.000000 2.000000 3.000000 4.500000 1 0 1 0 1 1 0 0 0 1 0 1"},
      {"output", "2 3 2 5 40 1 0 1 0 1 0"},
      {"page", "1"},
      {"lines", "66"},
      {"values-g01", "3"},
      {"values-g03", "12"},
      {"values-n02", "9"},
      {"values-n10", "88"},
  };
  if (family == kFamilyLevantis) {
    program.Values.insert(
        program.Values.end(),
        {{"values-501", "129"},
         {"values-510", "147"},
         {"switch-window", "1 2 3 4"},
         {"switch-electric", "2 3"},
         {"switch-minmax", "0.500000 0.750000"},
         {"switch-test1",
          "1 0.100000 0.900000 0 0.000000 0.000000 1 1.000000 2.000000 "
          "0 0.000000 0.000000 0 0.000000 0.000000 1 0.200000 0.400000"},
         {"switch-test2", "1 1.000000 5.000000 0 0.000000 0.000000 1 2.000000 3.000000"},
         {"switch-test3", "1 0.000000 1 4.000000"},
         {"switch-test4", "0 0.000000 0.000000 1 10.000000 90.000000 0 0.000000 0.000000"}});
  } else {
    program.Values.push_back({"numeric4", "1"});
  }
  program.Help = {{1, "Teil einlegen|Taste druecken"}, {2, "  eingerueckt"}};
  return program;
}

// A second program with only a name and a mode. Several tests make it the active program.
sim::TProgramConfig Classifier(int slot) {
  sim::TProgramConfig program;
  program.Slot = slot;
  program.Values = {{"name", "Klasse"}, {"mode", "4 2 0 0 0 1.000000 2.000000 3.000000 4.000000"}};
  return program;
}

// The passwords in clear. The golden file holds ScrambleText of them in place of its placeholder.
constexpr std::string_view kPasswords = "1234 5678 9 1";

// Writes the COMMON values straight into the simulated instrument. display has more fields for
// Levantis than for Oktavis.
void SetCommon(sim::TSimInstrument& instrument, int family) {
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"language", "2"},
           {"reset", "1"},
           {"contrast", "45"},
           {"inverse", "3"},
           {"display", family == kFamilyLevantis ? "1 0 1 1 0 1 1 0" : "1 0 1 1 0 1"},
           {"units", "kN mm"},
           {"passwords", std::string(kPasswords)},
           {"access", "1 0 1 0 1 1 1 0 0 1 1 0 1 1 1 0 1 0 1 0 1 1"},
           {"profibus", "17 0 2"}}) {
    // On failure, this ASSERT ends only the helper, so the calling test goes on.
    ASSERT_TRUE(instrument.Parameters().Set(key, sim::kCommonSlot, value)) << key;
  }
}

// Sections and values of a backup file, SECURITY left out.
std::vector<std::string> ContentLines(const std::string& path,
                                      const std::vector<std::string>& dropped = {}) {
  // Compares two backups by content only. SECURITY, and with it the signature, is left out, and
  // keys listed in dropped as "SECTION/key" are skipped.
  TIniStore file;
  EXPECT_TRUE(file.LoadFromFile(path)) << path;
  std::vector<std::string> lines;
  for (const std::string& section : file.ReadSections()) {
    if (section == "SECURITY") {
      continue;
    }
    lines.push_back("[" + section + "]");
    for (const std::string& line : file.ReadSectionValues(section)) {
      // The key is the text before '=', joined to its section in the form that dropped uses.
      const std::string key = section + "/" + line.substr(0, line.find('='));
      if (std::find(dropped.begin(), dropped.end(), key) == dropped.end()) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------
// Download

struct TGoldenCase {
  const char* Name;
  int Family;
  int Firmware;
  int Address;
  const char* Golden;
  int Maximum;
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TGoldenCase& c, std::ostream* os) {
  *os << c.Name;
}

class BackupGoldenTest : public BackupJobTest, public ::testing::WithParamInterface<TGoldenCase> {};

TEST_P(BackupGoldenTest, NamedProgramsWithHelpGiveTheHandWrittenFileAndFillTheBar) {
  const TGoldenCase& c = GetParam();
  std::vector<sim::TProgramConfig> programs;
  int active = 0;
  // Levantis gets one named program in slot 31. Oktavis gets programs in slots 0 and 5 with 5
  // active, so the final sp must select 5 again.
  if (c.Family == kFamilyLevantis) {
    programs = {RichProgram(31, c.Family, "Schalter 7")};
    active = 31;
  } else {
    programs = {RichProgram(0, c.Family, "Lager 6204"), Classifier(5)};
    active = 5;
  }
  sim::TSimInstrument& instrument = Add(c.Address, c.Family, c.Firmware, programs, active, 0x11);
  SetCommon(instrument, c.Family);
  Open();
  TBackupOptions o = options;
  // Unnamed slots are skipped and help texts are read, as the golden files expect.
  o.Noname = false;
  o.HelpTexts = true;
  Use(o);
  const std::string path = temp.File("backup.txt");

  EXPECT_TRUE(job.Download(c.Address, c.Family, path)) << job.LogLines().join("\n").toStdString();

  // The golden file holds a placeholder where the scrambled passwords go.
  const std::string golden =
      Replaced(ReadFileBytes(DataFile(c.Golden)), "%PASSWORDS%", ScrambleText(kPasswords));
  ASSERT_FALSE(golden.empty());
  // Byte-for-byte equality also covers key order, the CRLF line ends and the signature line.
  EXPECT_EQ(ReadFileBytes(path), WithSignature(golden));
  // Unnamed programs were skipped, yet the bar reached its maximum.
  EXPECT_EQ(view.progressMax, c.Maximum);
  EXPECT_EQ(job.Progress(), c.Maximum);
  EXPECT_EQ(view.progress, c.Maximum);
  EXPECT_EQ(job.Summary().Verdict, 1);
  EXPECT_EQ(view.colour, TVerdictColour::Blue);
  // The instrument is left as found.
  EXPECT_EQ(instrument.ActiveProgram(), active);
  const std::vector<std::string> commands = Commands();
  // The job starts with "em 0" and ends by reselecting the active program, then "em 1", then "id".
  EXPECT_EQ(commands.front(), "em 0");
  EXPECT_EQ(commands[commands.size() - 3], "sp " + std::to_string(active));
  EXPECT_EQ(commands[commands.size() - 2], "em 1");
  EXPECT_EQ(commands.back(), "id");
}

// The maxima 1579 and 1835 equal the help-on rows of the next test.
INSTANTIATE_TEST_SUITE_P(Families, BackupGoldenTest,
                         ::testing::Values(TGoldenCase{"OktavisLevel4", kFamilyOktavis, kOktavisL4,
                                                       1, "backup-oktavis.txt", 1579},
                                           TGoldenCase{"LevantisLevel3", kFamilyLevantis,
                                                       kLevantisL3, 7, "backup-levantis.txt",
                                                       1835}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BackupJobTest, MaximaHoldForEveryFamilyAndSetting) {
  struct TCase {
    int Family;
    int Firmware;
    bool Help;
    bool Noname;
    int Maximum;
  };
  // Help texts add 320 to the maximum in both families (1579 against 1259, and 1835 against 1515),
  // while level and Noname leave it unchanged. This fits DownloadMaximum, which takes only family
  // and help.
  const TCase cases[] = {
      {kFamilyOktavis, kOktavisL4, false, true, 1259},
      {kFamilyOktavis, kOktavisL4, false, false, 1259},
      {kFamilyOktavis, kOktavisL1, true, true, 1579},
      {kFamilyLevantis, kLevantisL3, false, true, 1515},
      {kFamilyLevantis, kLevantisL3, true, false, 1835},
  };
  // Each case uses a new address, so the instruments already on the bus are not touched.
  int address = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(address);
    Add(address, c.Family, c.Firmware, {RichProgram(4, c.Family, "P4")});
    // The link is opened once and then reused for all cases.
    if (!link.LinkOpen()) {
      Open();
    }
    TBackupOptions o = options;
    o.HelpTexts = c.Help;
    o.Noname = c.Noname;
    Use(o);
    EXPECT_TRUE(job.Download(address, c.Family, temp.File(std::to_string(address) + ".txt")));
    EXPECT_EQ(job.ProgressMax(), c.Maximum);
    EXPECT_EQ(job.Progress(), c.Maximum);
    EXPECT_EQ(DownloadMaximum(c.Family, c.Help), c.Maximum);
    ++address;
  }
}

TEST_F(BackupJobTest, ControlBytesInRepliesAreBlankedBeforeStoringAndSigning) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, kOktavisL4);
  // CR LF would start a key of its own; EOT would select another instrument.
  sim::TFaultRule rule;
  rule.Kind = sim::TFaultKind::Reply;
  rule.Command = "gw";
  rule.Count = 1;
  // This reply replaces the instrument's answer to the first "gw", so it ends up in PROGRAM 00's
  // window01.
  rule.Text = "1 2.000000\r\ninjected=1\x04";
  instrument.Faults().Add(rule);
  Open();
  const std::string path = temp.File("b.txt");
  EXPECT_TRUE(job.Download(1, kFamilyOktavis, path));
  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(path));
  // CR and LF each became a space, which keeps the injected text inside the value, and nothing of
  // the EOT is left.
  EXPECT_EQ(file.ReadString("PROGRAM 00", "window01", {}), "1 2.000000  injected=1");
  EXPECT_FALSE(file.ValueExists("PROGRAM 00", "injected"));
  // The signature is computed over the stored, blanked value, so it still verifies.
  EXPECT_EQ(VerifySignature(file), 1);
}

TEST_F(BackupJobTest, AnExistingFileStaysUntilTheNewOneIsWrittenWhole) {
  Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(0, kFamilyOktavis, "P0")});
  Open();
  const std::string path = temp.File("old.txt");
  ASSERT_TRUE(WriteFileBytes(path, "[COMMON]\r\naddress=1\r\n\r\n"));
  // No write bits: the save fails even for root.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);

  // The job fails without touching the old file, and reports NotWritable together with a log line.
  EXPECT_FALSE(job.Download(1, kFamilyOktavis, path));
  EXPECT_EQ(ReadFileBytes(path), "[COMMON]\r\naddress=1\r\n\r\n");
  EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::NotWritable);
  EXPECT_TRUE(view.Logged(QStringLiteral("konnte nicht geschrieben werden")));

  // Writable again: the new content replaces the old whole.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  EXPECT_TRUE(job.Download(1, kFamilyOktavis, path));
  EXPECT_EQ(VerifySignatureFile(path), 1);
  // The new content includes the program section, which the old file did not have.
  EXPECT_FALSE(ReadFileBytes(path).find("PROGRAM 00") == std::string::npos);
}

TEST_F(BackupJobTest, CancelStillWritesASignedFileButIsNoSuccess) {
  sim::TSimInstrument& instrument =
      Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(0, kFamilyOktavis, "P0")}, 0);
  Open();
  // Cancel is called from the view's step callback, inside the running job, at its hundredth step.
  view.onStep = [this](int steps) {
    if (steps == 100) {
      job.Cancel();
    }
  };
  const std::string path = temp.File("c.txt");
  EXPECT_FALSE(job.Download(1, kFamilyOktavis, path));
  EXPECT_TRUE(job.Summary().Cancelled);
  EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::Cancelled);
  EXPECT_EQ(job.Summary().Errors, 0);
  // Progress stops at the step where cancel came.
  EXPECT_EQ(job.Progress(), 100);
  EXPECT_EQ(VerifySignatureFile(path), 1);
  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(path));
  EXPECT_TRUE(file.SectionExists("PROGRAM 00"));
  // With Noname set, empty slots would be read too, so a missing PROGRAM 03 shows that the walk
  // stopped early.
  EXPECT_FALSE(file.SectionExists("PROGRAM 03"));
  // "sp", "em 1" and SECURITY still follow the cancel.
  const std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 3], "sp 0");
  EXPECT_EQ(commands[commands.size() - 2], "em 1");
  EXPECT_EQ(commands.back(), "id");
  EXPECT_EQ(instrument.ActiveProgram(), 0);
  EXPECT_TRUE(job.Summary().FinalConfirmed);
}

TEST_F(BackupJobTest, AnUnacknowledgedProgramSelectionSkipsTheSlotWithAnError) {
  sim::TSimInstrument& instrument =
      Add(1, kFamilyOktavis, kOktavisL4,
          {RichProgram(0, kFamilyOktavis, "P0"), RichProgram(1, kFamilyOktavis, "P1"),
           RichProgram(2, kFamilyOktavis, "P2")});
  sim::TFaultRule rule;
  rule.Kind = sim::TFaultKind::NakRequest;
  rule.Command = "sp";
  rule.Count = 3;  // every try of the link for "sp 1"
  // The first "sp" passes, so only the selection of slot 1 is refused.
  rule.Skip = 1;
  instrument.Faults().Add(rule);
  Open();
  TBackupOptions o = options;
  o.Noname = false;
  Use(o);
  const std::string path = temp.File("d.txt");

  EXPECT_FALSE(job.Download(1, kFamilyOktavis, path));

  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(path));
  EXPECT_TRUE(file.SectionExists("PROGRAM 00"));
  // Not the program selected before, filed under the wrong number.
  EXPECT_FALSE(file.SectionExists("PROGRAM 01"));
  EXPECT_EQ(file.ReadString("PROGRAM 02", "name", {}), "P2");
  EXPECT_EQ(VerifySignature(file), 1);
  EXPECT_EQ(job.Summary().Errors, 1);
  EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::FailedPartWay);
  EXPECT_EQ(job.Summary().FirstFailure.Command, "sp 1");
  EXPECT_EQ(job.Summary().FirstFailure.Section, "PROGRAM 01");
  // Slot 1 is missing from ProgramsDone and from the file, while slots 0 and 2 are both saved.
  EXPECT_EQ(job.Summary().ProgramsDone, (std::vector<int>{0, 2}));
  EXPECT_TRUE(view.Logged(QStringLiteral("Fehler: 3 (")));
  EXPECT_TRUE(view.Logged(QStringLiteral("Bereich: [PROGRAM 01]")));
  EXPECT_TRUE(view.Logged(QStringLiteral("Das Messprogramm 1 wurde übersprungen.")));
  // The skipped slot's steps keep the bar's count.
  EXPECT_EQ(job.Progress(), job.ProgressMax());
}

TEST_F(BackupJobTest, AProgramReadBackUnderAnotherNumberIsSkipped) {
  sim::TSimInstrument& instrument =
      Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(0, kFamilyOktavis, "P0")});
  sim::TFaultRule rule;
  rule.Kind = sim::TFaultKind::Reply;
  rule.Command = "rp";
  rule.Count = 1;
  rule.Skip = 1;  // COMMON's "rp" passes; slot 0's names slot 7
  rule.Text = "7 Fremd";
  instrument.Faults().Add(rule);
  Open();
  const std::string path = temp.File("e.txt");
  EXPECT_FALSE(job.Download(1, kFamilyOktavis, path));
  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(path));
  // PROGRAM 00 is dropped instead of being filed under 7. PROGRAM 01 exists because the fixture
  // saves unnamed slots.
  EXPECT_FALSE(file.SectionExists("PROGRAM 00"));
  EXPECT_TRUE(file.SectionExists("PROGRAM 01"));
  EXPECT_EQ(job.Summary().Errors, 1);
  EXPECT_TRUE(view.Logged(QStringLiteral("meldet das Messprogramm 7 statt 0")));
}

// ---------------------------------------------------------------------------
// A dead line

struct TLossCase {
  const char* Name;
  bool AbortOnError;
  int ErrorLines;  // "Fehler:" lines before the abort
};
// Prints each loss case by its name in gtest output.
void PrintTo(const TLossCase& c, std::ostream* os) {
  *os << c.Name;
}

class BackupLossTest : public BackupJobTest, public ::testing::WithParamInterface<TLossCase> {};

TEST_P(BackupLossTest, ADeadLineStopsTheDownloadAndNamesTheStep) {
  const TLossCase& c = GetParam();
  sim::TSimInstrument& instrument =
      Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(0, kFamilyOktavis, "P0")});
  Open();
  // The line dies after 40 requests.
  sim::TFaultRule rule;
  rule.Kind = sim::TFaultKind::NoAck;
  rule.Count = -1;
  rule.Skip = 40;
  instrument.Faults().Add(rule);
  TBackupOptions o = options;
  // Without AbortOnError, three failed queries come before the abort and the link counts as lost.
  // With it, one failure ends the run.
  o.AbortOnError = c.AbortOnError;
  Use(o);
  // The recorder catches the system log for the final check on the error text.
  TLogRecorder recorder;
  TScopedLogTarget scope(&recorder);
  const std::string path = temp.File("f.txt");

  EXPECT_FALSE(job.Download(1, kFamilyOktavis, path));

  const TBackupSummary& s = job.Summary();
  EXPECT_EQ(s.Outcome, TBackupOutcome::FailedPartWay);
  EXPECT_EQ(s.LinkLost, !c.AbortOnError);
  EXPECT_TRUE(s.HasFailure);
  EXPECT_EQ(s.FirstFailure.Section, "PROGRAM 00");
  EXPECT_EQ(s.FirstFailure.Result, kLinkNoResponse);
  EXPECT_FALSE(s.FirstFailure.Command.empty());
  EXPECT_FALSE(s.FinalConfirmed);
  EXPECT_TRUE(view.Logged(QStringLiteral("Datensicherung abgebrochen ...")));
  EXPECT_EQ(view.Logged(QStringLiteral("Verbindung zum Gerät verloren")), !c.AbortOnError);
  EXPECT_GE(view.beeps, 1);
  // The failed queries, then "sp", "em 1" and "id" once each: no more.
  const std::vector<std::string> commands = Commands();
  // Commands from position 40 onward were sent after the line died. The set folds repeated sends
  // of each command into one entry.
  std::set<std::string> afterLoss(commands.begin() + 40, commands.end());
  // ErrorLines distinct failed queries, plus "sp 0", "em 1" and "id".
  EXPECT_EQ(afterLoss.size(), static_cast<std::size_t>(c.ErrorLines) + 3);
  EXPECT_TRUE(afterLoss.count("em 1") == 1 && afterLoss.count("sp 0") == 1);
  // Whatever arrived is filed, signed.
  EXPECT_EQ(VerifySignatureFile(path), 1);
  // The summary names the step; the system log has it too.
  const QString summary = job.SummaryLines().join('\n');
  EXPECT_TRUE(summary.contains(QString::fromStdString(s.FirstFailure.Command)))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("\"em 1\" wurde nicht bestätigt.")));
  const std::vector<std::string> errors = recorder.Texts(kLevelError);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("first failed step: [PROGRAM 00]"), std::string::npos)
      << errors.back();
}

INSTANTIATE_TEST_SUITE_P(Settings, BackupLossTest,
                         ::testing::Values(TLossCase{"ThreeInARow", false, 3},
                                           TLossCase{"AbortOnError", true, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Restore

class BackupRestoreTest : public BackupJobTest {
 protected:
  // A backup of a rich instrument at address 1.
  std::string SourceBackup(int family, int firmware, bool help, int address = 1) {
    // Programs 0, 5 and 31 with 5 active. The restore tests expect the target to end up on program
    // 5 too.
    sim::TSimInstrument& source =
        Add(address, family, firmware,
            {RichProgram(0, family, "Lager 6204"), Classifier(5), RichProgram(31, family, "X")}, 5,
            0x11);
    SetCommon(source, family);
    if (!link.LinkOpen()) {
      Open();
    }
    TBackupOptions o = options;
    o.Noname = false;
    o.HelpTexts = help;
    Use(o);
    const std::string path = temp.File("source" + std::to_string(address) + ".txt");
    EXPECT_TRUE(job.Download(address, family, path)) << job.LogLines().join("\n").toStdString();
    // Clearing sent leaves only the restore's commands for the test to check.
    sent.clear();
    return path;
  }

  // The serial matches the one that Add gives an instrument at that address.
  TDeviceEntry Entry(int address, int family, int firmware) {
    TDeviceEntry entry;
    entry.SerialNumber = std::to_string(50000 + address);
    entry.Family = static_cast<int16_t>(family);
    entry.FirmwareVersion = firmware;
    entry.Address = address;
    return entry;
  }
};

TEST_F(BackupRestoreTest, RestoredInstrumentBacksUpAsTheSourceDid) {
  struct TCase {
    int Family;
    int Firmware;
    int Address;
  };
  // Sources sit at addresses 1 and 3 and targets at 2 and 4, so the two families never share an
  // address.
  for (const TCase& c :
       {TCase{kFamilyOktavis, kOktavisL4, 1}, TCase{kFamilyLevantis, kLevantisL3, 3}}) {
    SCOPED_TRACE(c.Family);
    const int family = c.Family;
    const int firmware = c.Firmware;
    const std::string source = SourceBackup(family, firmware, true, c.Address);
    sim::TSimInstrument& target = Add(c.Address + 1, family, firmware, {}, 0, 0x11);
    const TBackupCheck check = CheckBackupFile(source);
    ASSERT_TRUE(check.Usable());
    const TDeviceEntry entry = Entry(c.Address + 1, family, firmware);

    EXPECT_TRUE(job.Restore(c.Address + 1, check, TBackupMode::Upload, &entry))
        << job.LogLines().join("\n").toStdString();
    // There is one progress step per value of the checked file.
    EXPECT_EQ(job.Progress(), check.ValueCount);
    EXPECT_EQ(view.progress, view.progressMax);
    EXPECT_EQ(view.progressMax, check.ValueCount);
    EXPECT_EQ(target.ActiveProgram(), 5);
    EXPECT_EQ(job.Summary().ProgramsDone, (std::vector<int>{0, 5, 31}));
    EXPECT_TRUE(job.Summary().FinalConfirmed);
    // The log names the serial of the instrument that the file came from.
    EXPECT_TRUE(
        view.Logged(QStringLiteral("Die Datei stammt vom Gerät %1").arg(50000 + c.Address)));

    const std::string copy = temp.File("copy.txt");
    EXPECT_TRUE(job.Download(c.Address + 1, family, copy));
    // The address is the bus's, and "dc" dated each calibration today.
    const std::vector<std::string> dropped = {"COMMON/address", "PROGRAM 00/calibration",
                                              "PROGRAM 05/calibration", "PROGRAM 31/calibration"};
    EXPECT_EQ(ContentLines(copy, dropped), ContentLines(source, dropped));
    TIniStore restored;
    ASSERT_TRUE(restored.LoadFromFile(copy));
    // The calibration keeps its first field, 6; only the rest of the value differs.
    EXPECT_EQ(restored.ReadString("PROGRAM 00", "calibration", {}).substr(0, 2), "6 ");
  }
}

TEST_F(BackupRestoreTest, EditorFileSendsThePresentKeysAndCalibratesEveryProgram) {
  sim::TProgramConfig four;
  four.Slot = 4;
  sim::TProgramConfig nine;
  nine.Slot = 9;
  // Slots 4 and 9 exist but hold no values.
  Add(2, kFamilyOktavis, kOktavisL4, {four, nine}, 0, 0x01);
  Open();
  const std::string path = temp.File("editor.txt");
  ASSERT_TRUE(WriteFileBytes(path,
                             "[COMMON]\r\nlanguage=1\r\nprogram=4\r\n\r\n"
                             "[PROGRAM 04]\r\nname=Neu\r\nshunt=1\r\ncalibration=12\r\n"
                             "window01=1 0.000000 2.000000 0.000000 3.000000 0 1 0\r\n"
                             "statistics=1,_,_,_,_,_,_,_,_,_\r\nnumeric4=-1\r\n\r\n"
                             "[PROGRAM 09]\r\nname=Zwei\r\n\r\n"
                             "[SECURITY]\r\nInfo=OKTAVIS 6148 VERSION: 200901\r\nDate=1\r\n\r\n"));
  const TBackupCheck check = CheckBackupFile(path);
  ASSERT_TRUE(check.Usable());
  // Info and Date without a Signature give verdict 0, and PlcRestore accepts that.
  EXPECT_EQ(check.Verdict, 0);
  // Nine values: language and program in COMMON, six in PROGRAM 04, and the name in PROGRAM 09.
  EXPECT_EQ(check.ValueCount, 9);
  // What goes out is what was checked, not what the disk holds by then.
  ASSERT_TRUE(WriteFileBytes(path, "[COMMON]\r\nlanguage=5\r\n\r\n"));

  EXPECT_TRUE(job.Restore(2, check, TBackupMode::PlcRestore))
      << job.LogLines().join("\n").toStdString();
  std::vector<std::string> commands = Commands();
  // "wu" of AdaptInterface belongs to the link's settings, not to the file.
  commands.erase(std::remove_if(commands.begin(), commands.end(),
                                [](const std::string& c) { return c.rfind("wu ", 0) == 0; }),
                 commands.end());
  // Each program is selected, initialised with "ip", and then its keys follow in file order.
  // numeric4=-1 sends nothing, and "dc" also goes to PROGRAM 09, which has no calibration value.
  // The run ends by selecting program 4 from COMMON and sending "em 1".
  const std::vector<std::string> expected = {
      "id",       "em 0", "sl 1",  "sp 4",      "ip",
      "sp 4 Neu", "ss 1", "iw 12", "dc",        "ww 1 1 0.000000 2.000000 0.000000 3.000000 0 1 0",
      "dk 1 1",   "sp 9", "ip",    "sp 9 Zwei", "dc",
      "sp 4",     "em 1"};
  EXPECT_EQ(commands, expected);
  EXPECT_EQ(job.Progress(), check.ValueCount);
}

TEST_F(BackupRestoreTest, ProfibusGoesOnlyByHandAndOnlyOnConsent) {
  const std::string source = SourceBackup(kFamilyOktavis, kOktavisL4, false);
  Add(2, kFamilyOktavis, kOktavisL4, {}, 0, 0x11);
  const TBackupCheck check = CheckBackupFile(source);
  const TDeviceEntry entry = Entry(2, kFamilyOktavis, kOktavisL4);
  // True if any sent command starts with "ps".
  auto sentProfibus = [this] {
    const std::vector<std::string> c = Commands();
    return std::any_of(c.begin(), c.end(),
                       [](const std::string& s) { return s.rfind("ps ", 0) == 0; });
  };

  questions.profibus = true;
  EXPECT_TRUE(job.Restore(2, check, TBackupMode::Upload, &entry));
  EXPECT_TRUE(sentProfibus());
  EXPECT_EQ(questions.asked, (std::vector<std::string>{"replace", "profibus"}));
  EXPECT_EQ(job.Progress(), check.ValueCount);

  // With consent refused, "ps" is left out, but its value still counts toward progress.
  sent.clear();
  questions.asked.clear();
  questions.profibus = false;
  EXPECT_TRUE(job.Restore(2, check, TBackupMode::Upload, &entry));
  EXPECT_FALSE(sentProfibus());
  EXPECT_EQ(job.Progress(), check.ValueCount);

  sent.clear();
  questions.asked.clear();
  questions.profibus = true;
  // A PLC restore neither asks nor sends "ps", and its first command is "id".
  EXPECT_TRUE(job.Restore(2, check, TBackupMode::PlcRestore));
  EXPECT_FALSE(sentProfibus());
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(Commands().front(), "id");
}

TEST_F(BackupRestoreTest, TheReplaceQuestionAnsweredNoSendsNothing) {
  const std::string source = SourceBackup(kFamilyOktavis, kOktavisL4, false);
  const TBackupCheck check = CheckBackupFile(source);
  const TDeviceEntry entry = Entry(1, kFamilyOktavis, kOktavisL4);
  questions.replace = false;
  EXPECT_FALSE(job.Restore(1, check, TBackupMode::Upload, &entry));
  // With the replace question refused, not even "id" goes out.
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::NotConfirmed);
}

TEST_F(BackupRestoreTest, AFileWithDefectsPutsNothingOnTheWire) {
  Add(1, kFamilyOktavis, kOktavisL4);
  Open();
  const std::string path = temp.File("bad.txt");
  // A duplicate key, and an EOT that would select another instrument.
  ASSERT_TRUE(WriteFileBytes(path,
                             "[COMMON]\r\nlanguage=1\r\nlanguage=2\r\n[PROGRAM 01]\r\nname=A\x04"
                             "07sp 1\r\n"));
  const TBackupCheck check = CheckBackupFile(path);
  ASSERT_FALSE(check.Defects.empty());
  // Both modes refuse the file before any exchange with the instrument.
  for (const TBackupMode mode : {TBackupMode::Upload, TBackupMode::PlcRestore}) {
    EXPECT_FALSE(job.Restore(1, check, mode));
    EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::FileRefused);
    EXPECT_TRUE(job.Summary().Refused);
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(questions.asked.empty());
  // Each defect is logged with path, line, section and key.
  EXPECT_TRUE(view.Logged(QString::fromStdString(path + ":3: COMMON/language: duplicate key")));
  EXPECT_TRUE(
      view.Logged(QString::fromStdString(path + ":5: PROGRAM 01/name: unsafe value: byte 4")));
}

TEST_F(BackupRestoreTest, ATamperedFileNeedsTheStrictConfirmationByHandAndNeverGoesByPlc) {
  const std::string source = SourceBackup(kFamilyOktavis, kOktavisL4, false);
  std::string bytes = ReadFileBytes(source);
  bytes = Replaced(bytes, "contrast=45", "contrast=46");
  ASSERT_TRUE(WriteFileBytes(source, bytes));
  const TBackupCheck check = CheckBackupFile(source);
  ASSERT_EQ(check.Verdict, -1);
  const TDeviceEntry entry = Entry(1, kFamilyOktavis, kOktavisL4);

  // A PLC restore refuses an invalid signature outright, without asking.
  EXPECT_FALSE(job.Restore(1, check, TBackupMode::PlcRestore));
  EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::SignatureInvalid);
  EXPECT_TRUE(questions.asked.empty());
  // TPlcRestore refuses the same file already at preparation.
  TPlcRestore plc(job, link);
  EXPECT_FALSE(plc.PrepareRestore(1, source));
  EXPECT_FALSE(plc.ExecuteRestore());

  questions.signature = false;
  EXPECT_FALSE(job.Restore(1, check, TBackupMode::Upload, &entry));
  EXPECT_EQ(questions.asked, (std::vector<std::string>{"signature"}));
  EXPECT_EQ(view.colour, TVerdictColour::Red);
  EXPECT_TRUE(sent.empty());

  questions.asked.clear();
  questions.signature = true;
  // Consent to the signature question leads on to the replace and profibus questions.
  EXPECT_TRUE(job.Restore(1, check, TBackupMode::Upload, &entry));
  EXPECT_EQ(questions.asked, (std::vector<std::string>{"signature", "replace", "profibus"}));
  EXPECT_FALSE(sent.empty());
}

TEST_F(BackupRestoreTest, AnotherFamilyIsRefusedAnotherLevelOnlyNoted) {
  const std::string source = SourceBackup(kFamilyOktavis, kOktavisL4, false);
  const TBackupCheck check = CheckBackupFile(source);
  Add(2, kFamilyLevantis, kLevantisL3, {}, 0, 0x11);
  Add(3, kFamilyOktavis, kOktavisL1, {}, 0, 0x11);

  // The family reported for "id" does not match, so nothing but "id" is sent.
  EXPECT_FALSE(job.Restore(2, check, TBackupMode::PlcRestore));
  EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::FamilyMismatch);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"id"}));

  sent.clear();
  // Level 1 refuses "xw" and "es": refused set commands are warnings.
  EXPECT_FALSE(job.Restore(3, check, TBackupMode::PlcRestore));
  EXPECT_EQ(job.Summary().Outcome, TBackupOutcome::Warnings);
  EXPECT_EQ(job.Summary().Errors, 0);
  EXPECT_GT(job.Summary().Warnings, 0);
  // The difference in level is only logged.
  EXPECT_TRUE(view.Logged(QStringLiteral("Firmwarestufe 4, das Gerät hat Stufe 1")));
  EXPECT_TRUE(view.Logged(QStringLiteral("Warnung: 3 (")));
  EXPECT_EQ(job.Progress(), check.ValueCount);
}

TEST_F(BackupRestoreTest, AnUnacknowledgedSelectionSkipsTheProgramAndItsInitialisation) {
  const std::string source = SourceBackup(kFamilyOktavis, kOktavisL4, false);
  const TBackupCheck check = CheckBackupFile(source);
  sim::TSimInstrument& target = Add(2, kFamilyOktavis, kOktavisL4, {}, 0, 0x11);
  sim::TFaultRule rule;
  rule.Kind = sim::TFaultKind::NakRequest;
  rule.Command = "sp";
  rule.Count = 3;
  rule.Skip = 2;  // "sp 0" and its name pass, "sp 5" is refused
  target.Faults().Add(rule);

  EXPECT_FALSE(job.Restore(2, check, TBackupMode::PlcRestore));
  const std::vector<std::string> commands = Commands();
  const auto at = std::find(commands.begin(), commands.end(), "sp 5");
  ASSERT_NE(at, commands.end());
  // Three tries, then the next program: no "ip", no value.
  EXPECT_EQ(*(at + 1), "sp 5");
  EXPECT_EQ(*(at + 2), "sp 5");
  EXPECT_EQ(*(at + 3), "sp 31");
  EXPECT_EQ(job.Summary().Errors, 1);
  // Program 5 is missing from ProgramsDone, yet its values still count toward progress.
  EXPECT_EQ(job.Summary().ProgramsDone, (std::vector<int>{0, 31}));
  EXPECT_EQ(job.Progress(), check.ValueCount);
}

TEST_F(BackupRestoreTest, ARefusedSetCommandIsAWarningWithItsThreeLines) {
  const std::string source = SourceBackup(kFamilyOktavis, kOktavisL4, false);
  const TBackupCheck check = CheckBackupFile(source);
  sim::TSimInstrument& target = Add(2, kFamilyOktavis, kOktavisL4, {}, 0, 0x11);
  sim::TFaultRule rule;
  rule.Kind = sim::TFaultKind::NakRequest;
  rule.Command = "wp";
  // The first three tries of "wp", all for PROGRAM 00's mode, are refused.
  rule.Count = 3;
  target.Faults().Add(rule);

  EXPECT_FALSE(job.Restore(2, check, TBackupMode::PlcRestore));
  EXPECT_EQ(job.Summary().Warnings, 1);
  EXPECT_EQ(job.Summary().FirstFailure.Key, "mode");
  // A program with a warning is not counted as done.
  EXPECT_EQ(job.Summary().ProgramsDone, (std::vector<int>{5, 31}));
  const auto& log = view.log;
  const auto at = std::find_if(log.begin(), log.end(),
                               [](const QString& l) { return l.startsWith("    - Warnung: 3 ("); });
  ASSERT_NE(at, log.end());
  EXPECT_TRUE((at + 1)->startsWith(QStringLiteral("        Befehl: \"")));
  EXPECT_EQ(*(at + 2), QStringLiteral("        Bereich: [PROGRAM 00]"));
}

TEST_F(BackupRestoreTest, UnreadablePasswordsAreAWarningNotASilentSkip) {
  Add(2, kFamilyOktavis, kOktavisL4);
  Open();
  const std::string path = temp.File("pw.txt");
  // The value is not scrambled, so it cannot be read back.
  ASSERT_TRUE(WriteFileBytes(path, "[COMMON]\r\npasswords=nicht-verschluesselt\r\n\r\n"));
  const TBackupCheck check = CheckBackupFile(path);
  ASSERT_TRUE(check.Usable());
  // The warning makes Restore return false even though the other values went out.
  EXPECT_FALSE(job.Restore(2, check, TBackupMode::PlcRestore));
  EXPECT_EQ(job.Summary().Warnings, 1);
  EXPECT_TRUE(view.Logged(QStringLiteral("Passwörter der Datei sind unlesbar")));
  const std::vector<std::string> commands = Commands();
  EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                           [](const std::string& c) { return c.rfind("wk", 0) == 0; }));
}

TEST_F(BackupRestoreTest, PlcRestoreOpensTheLinkItNeedsAndAnswersWithTheResult) {
  const std::string source = SourceBackup(kFamilyOktavis, kOktavisL4, false);
  Add(2, kFamilyOktavis, kOktavisL4, {}, 0, 0x11);
  // The link is closed first, to show that the PLC path opens it itself and closes it again
  // afterwards.
  link.CloseLink();
  TLogRecorder recorder;
  TScopedLogTarget scope(&recorder);
  TPlcRestore plc(job, link);
  EXPECT_TRUE(plc.PrepareRestore(2, source));
  EXPECT_TRUE(plc.ExecuteRestore());
  EXPECT_FALSE(link.LinkOpen());
  // Once prepared, once executed.
  EXPECT_FALSE(plc.ExecuteRestore());
  // Each call leaves a trace line that begins with its own name.
  const std::vector<std::string> traces = recorder.Texts(kTraceLevel);
  EXPECT_TRUE(std::any_of(traces.begin(), traces.end(), [](const std::string& t) {
    return t.rfind("TBackupForm.PrepareRestore", 0) == 0;
  }));
  EXPECT_TRUE(std::any_of(traces.begin(), traces.end(), [](const std::string& t) {
    return t.rfind("TBackupForm.ExecuteRestore", 0) == 0;
  }));
  const std::vector<std::string> notices = recorder.Texts(kLevelNotice);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().rfind("TBackupForm.Restore: ok; device 50002", 0), 0u) << notices.back();
}

// ---------------------------------------------------------------------------
// Log file and texts

TEST_F(BackupJobTest, EveryRunAppendsToBackupLogWhichRotatesAtOneMebibyte) {
  Add(1, kFamilyOktavis, kOktavisL4);
  Open();
  const std::filesystem::path log = temp.Path() / "backup.log";
  // A log already at kBackupLogLimit is moved unchanged to backup.log.1 before the run writes a
  // new one.
  ASSERT_TRUE(WriteFileBytes(log, std::string(kBackupLogLimit, 'x')));
  EXPECT_TRUE(job.Download(1, kFamilyOktavis, temp.File("g.txt")));
  EXPECT_EQ(std::filesystem::file_size(temp.Path() / "backup.log.1"),
            static_cast<std::uintmax_t>(kBackupLogLimit));
  // 3725 seconds is 1 h 2 min 5 s, which is the gap between the two logged start times.
  now += 3725;
  EXPECT_TRUE(job.Download(1, kFamilyOktavis, temp.File("g.txt")));
  const std::string text = ReadFileBytes(log);
  const std::size_t first = text.find("Datensicherung gestartet: 12.05.2024 16:53:20\r\n");
  const std::size_t second = text.find("Datensicherung gestartet: 12.05.2024 17:55:25\r\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // now does not move during a run, so the logged duration is zero.
  EXPECT_NE(text.find("Ben\xF6tigte Zeit: 00:00:00\r\n"), std::string::npos);
}

TEST(BackupTimes, TimesAndDurationsHaveFixedFields) {
  EXPECT_EQ(BackupTimeText(kStartStamp), QStringLiteral("12.05.2024 16:53:20"));
  EXPECT_EQ(BackupTimeText(0), QStringLiteral("01.01.1980 00:00:00"));
  // 3725 = 3600 + 120 + 5, printed as 01:02:05.
  EXPECT_EQ(BackupDurationText(3725), QStringLiteral("01:02:05"));
  EXPECT_EQ(BackupDurationText(0), QStringLiteral("00:00:00"));
  // The hours field is not limited to two digits.
  EXPECT_EQ(BackupDurationText(100 * 3600 + 59), QStringLiteral("100:00:59"));
}

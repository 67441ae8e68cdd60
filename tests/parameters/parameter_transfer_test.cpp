/*
 * Runs TParameterTransfer against simulated instruments on a TSimBus, reached through a TLink
 * whose TRecordingPort logs every command with its address. The fixture builds the instruments,
 * configures link, device context and transfer options, and offers helpers that read a whole set,
 * filter the logged commands and select groups. Parameterised suites check that a read, write,
 * read round trip gives back the same set apart from the calibration date, that the starting step
 * count matches WriteStepCount and that a dry run lists exactly what the real run sends, and that
 * garbled replies fail a read without touching the set. Single tests cover classifier programs,
 * refusals, link errors under abort, cancel, wire text formats, replacement values and writing to
 * all devices. Instruments are added before Open, and Use sets the device before each Transfer.
 */
#include "parameters/parameter_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "comm/command_catalogue.h"
#include "comm/link.h"
#include "comm/protocol_batch.h"
#include "common/reply_buffer.h"
#include "parameters/parameter_keys.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "recording_port.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "sim/instrument_config.h"
#include "support/sim_bus_port.h"

namespace sim = trivalon::sim;

namespace {

// Firmware versions passed to Add; each test pairs a constant with the level of the same suffix
// when it calls Use.
constexpr int kOktavisL4 = 200901;
constexpr int kOktavisL1 = 200250;
constexpr int kOktavisL0 = 200101;
constexpr int kLevantisL3 = 200601;

// A program worth carrying: windows with statistics and help, display
// values, calibration date, a name with a blank.
sim::TProgramConfig RichProgram(int slot, int family) {
  // The simulator takes each value as a key and its text in the simulator's own format; the round
  // trip expects every one of them to survive a write to a second instrument.
  sim::TProgramConfig program;
  program.Slot = slot;
  program.Values = {
      {"name", "Lager 6204"},
      {"input-x", "4 2 1"},
      {"input-y", "0 4 0"},
      {"reference-x", "1.500000"},
      {"tolerance-y", "0.250000"},
      {"units", "9 3"},
      {"shunt", "2"},
      {"incremental", "1 2.500000"},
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
  // LEVANTIS programs carry their own display values and switch windows and tests, while every
  // other family gets the "numeric4" page instead.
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
  // Help is keyed by window number, and key 1 turns up in Windows[0] of the read set; "|"
  // separates pieces, and blanks come back as underscores.
  program.Help = {{1, "Teil einlegen|Taste druecken"}, {2, "  eingerueckt"}};
  return program;
}

// Shared fixture: the members at the bottom are declared in dependency order, because the link
// captures bus, clock and sent, and the batch captures the link.
class ParameterTransferTest : public ::testing::Test {
 protected:
  ParameterTransferTest() {
    // Cleared so that command descriptions and reply texts come out untranslated, as the expected
    // warning strings assume.
    SetProgramTranslator(nullptr);
    // The last flag is set to true again by the tests that expect a link error to abort the
    // sequence.
    link.ConfigureLink({1, 1, 9600, 'N', true, false});
    // These options mirror the link settings, and they show up in the rewritten interface command,
    // e.g. "wu 1 9600 0 0 7 1".
    options.Interface.Interface = 1;
    options.Interface.Baud = "9600";
    options.Interface.Parity = 0;
  }

  // Adds one instrument to the bus and returns it so a test can inspect it or inject faults; the
  // serial number is derived from the address, e.g. address 4 gives "50004".
  sim::TSimInstrument& Add(int address, int family, int firmware,
                           std::vector<sim::TProgramConfig> programs = {}, int activeProgram = 0) {
    sim::TInstrumentConfig config;
    config.Identity.Family = family;
    config.Identity.SerialNumber = std::to_string(50000 + address);
    config.Identity.FirmwareVersion = firmware;
    config.Identity.Hardware = 0x11;
    config.Interface.Connection = 1;
    config.Interface.Address = address;
    config.ActiveProgram = activeProgram;
    config.Programs = std::move(programs);
    auto instrument = std::make_unique<sim::TSimInstrument>(config);
    std::string error;
    // Loads the program values into the simulated instrument; a failure is reported but the
    // instrument is still added.
    EXPECT_TRUE(instrument->ApplyParameters(config, error)) << error;
    // A fixed day, so that "dc" and the clock do not depend on the run.
    instrument->SetWallClock([] { return int64_t{1718000000}; });
    // The reference is taken before the move, because the unique_ptr is empty once the bus has
    // taken it.
    sim::TSimInstrument& ref = *instrument;
    EXPECT_TRUE(bus.Add(std::move(instrument), &error)) << error;
    return ref;
  }

  // Builds a fault that hits every command starting with the given two letters; Count -1 is the
  // default here, and the garbled-reply suite narrows it to 1 so that its retry succeeds.
  static sim::TFaultRule Fault(sim::TFaultKind kind, const std::string& command,
                               const std::string& text = {}) {
    sim::TFaultRule rule;
    rule.Kind = kind;
    rule.Command = command;
    rule.Count = -1;
    rule.Text = text;
    return rule;
  }

  void Open() { ASSERT_TRUE(link.OpenLink(0, 1)); }

  // Sets the device context that each TParameterTransfer built afterwards works on; WriteSettings
  // may change device.Address, as the address test shows.
  void Use(int address, int family, int level) {
    device.Address = address;
    device.Family = family;
    device.Level = level;
  }

  // Every transfer shares the fixture's link, batch, device and options, so batch.View()
  // afterwards shows the state of the latest run.
  TParameterTransfer Transfer() { return TParameterTransfer(link, batch, device, options); }

  // The editor's fresh set for the device context.
  TParameterSet FreshSet() const {
    TParameterSet set;
    set.Family = device.Family;
    set.Level = device.Level;
    // Every slot starts cleared, so only the slots a test marks Present or reads carry data.
    for (int slot = 0; slot < kProgramSlots; ++slot) {
      ClearProgram(set, slot);
    }
    // Curve family is offered only outside LEVANTIS and from level 1 up, e.g. OKTAVIS level 0
    // gives false.
    set.Common.CurveFamilyEnabled = !IsLevantis(device.Family) && device.Level >= 1;
    return set;
  }

  // Reads the common settings and then each listed slot into a fresh set; on failure the message
  // carries the transfer's list of unreadable replies.
  TParameterSet ReadAll(const std::vector<int>& numbers) {
    TParameterSet set = FreshSet();
    TParameterTransfer transfer = Transfer();
    EXPECT_TRUE(transfer.ReadCommonSettings(set)) << transfer.Unreadable().join("\n").toStdString();
    for (int slot : numbers) {
      EXPECT_TRUE(transfer.ReadProgram(set, slot))
          << slot << transfer.Unreadable().join("\n").toStdString();
    }
    return set;
  }

  // Returns the logged command texts in the order they were sent, limited to one bus address when
  // address is zero or more.
  std::vector<std::string> Commands(int address = -1) const {
    std::vector<std::string> texts;
    for (const TSent& s : sent) {
      if (address < 0 || s.Address == address) {
        texts.push_back(s.Command);
      }
    }
    return texts;
  }

  bool SentStartingWith(const std::string& prefix) const {
    // rfind with position 0 only matches at the start, so this is a prefix test over all logged
    // commands.
    return std::any_of(sent.begin(), sent.end(),
                       [&](const TSent& s) { return s.Command.rfind(prefix, 0) == 0; });
  }

  // Selects every group and then sets Address from the flag, so the device address is rewritten
  // only when a test asks for it.
  static void SelectAllGroups(TParameterSet& set, bool address = false) {
    for (int g = 0; g < kGroupCount; ++g) {
      set.Groups[static_cast<std::size_t>(g)] = true;
    }
    set.SelectGroup(TGroup::Address, address);
  }

  sim::TSimBus bus;
  // Fake clock handed to both the recording port and the link.
  TFakeTickClock clock{1000};
  TScriptedPrompts prompts;
  // Filled by the recording port; tests clear it before the run they want to inspect.
  std::vector<TSent> sent;
  // The factory builds a new recording port each time the link is opened, all of them writing to
  // the same bus and log.
  TLink link{[this] { return std::make_unique<TRecordingPort>(bus, clock, sent); }, prompts, clock};
  TProtocolBatch batch{link, prompts};
  TDeviceContext device;
  TTransferOptions options;
};

// ---------------------------------------------------------------------------
// Read, write, read

struct TRoundTripCase {
  // Name is used both as the test suffix and by PrintTo.
  const char* Name;
  int Family;
  int Firmware;
  int Level;
  bool HelpTexts;
};
// Lets gtest print the case by its name instead of as raw bytes.
void PrintTo(const TRoundTripCase& c, std::ostream* os) {
  *os << c.Name;
}

class ParameterRoundTripTest : public ParameterTransferTest,
                               public ::testing::WithParamInterface<TRoundTripCase> {};

TEST_P(ParameterRoundTripTest, WritingWhatWasReadGivesTheSameSetButTheCalibrationDate) {
  const TRoundTripCase& c = GetParam();
  // A function-4 program in slot 5: its mode value starts with 4, which the read reports as
  // Function 4.
  sim::TProgramConfig classifier;
  classifier.Slot = 5;
  classifier.Values = {{"name", "Klasse"},
                       {"mode", "4 2 0 0 0 1.000000 2.000000 3.000000 4.000000"}};
  // The source at address 1 holds slots 0, 5 and 31, with program 5 active.
  sim::TSimInstrument& source =
      Add(1, c.Family, c.Firmware,
          {RichProgram(0, c.Family), classifier, RichProgram(31, c.Family)}, 5);
  // Common settings with values other than the simulator's defaults, so the comparison after the
  // round trip means something; the length of "display" depends on the family.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"language", "2"},
           {"reset", "1"},
           {"contrast", "45"},
           {"inverse", "3"},
           {"display", c.Family == kFamilyLevantis ? "1 0 1 1 0 1 1 0" : "1 0 1 1 0 1"},
           {"curve-family", "1"},
           {"units", "kN mm"},
           {"passwords", "1234 5678 9 1"},
           {"access", "1 0 1 0 1 1 1 0 0 1 1 0 1 1 1 0 1 0 1 0 1 1"},
           {"profibus", "17 0 2"}}) {
    ASSERT_TRUE(source.Parameters().Set(key, sim::kCommonSlot, value)) << key;
  }
  // The target at address 2 starts with no programs, so the write has to initialise them.
  sim::TSimInstrument& target = Add(2, c.Family, c.Firmware);
  options.HelpTexts = c.HelpTexts;
  Open();

  Use(1, c.Family, c.Level);
  TParameterSet original = ReadAll({0, 5, 31});
  // The blank in "Lager 6204" reads back as an underscore.
  ASSERT_EQ(original.Slots[0].Program.Name, "Lager_6204");
  ASSERT_EQ(original.Slots[5].Program.Function, 4);
  ASSERT_EQ(original.Common.ActiveProgram, "5");
  if (c.HelpTexts) {
    ASSERT_EQ(original.Slots[0].Program.Windows[0].Help, "Teil_einlegen|Taste_druecken");
  }

  // Address stays unselected, so the target keeps address 2 and the checks below can rely on it.
  SelectAllGroups(original);
  for (int slot : {0, 5, 31}) {
    original.Slots[static_cast<std::size_t>(slot)].Selected = true;
  }
  // Switch the device context to the target before building the writer.
  Use(2, c.Family, c.Level);
  TParameterTransfer writer = Transfer();
  ASSERT_TRUE(writer.WriteSettings(original));
  EXPECT_TRUE(batch.View().Warnings.isEmpty()) << batch.View().Warnings.join("\n").toStdString();
  // The target's programs were uninitialised: "ip" was refused and the
  // default windows went out, yet the bar never passes its maximum.
  EXPECT_EQ(batch.View().ProgressMax,
            TParameterTransfer::WriteStepCount(original, device, options));
  EXPECT_EQ(batch.View().Progress, std::min(batch.Total(), batch.View().ProgressMax));
  EXPECT_EQ(target.ActiveProgram(), 5);

  // Reading the target back goes through the same path as the first read, so the two sets can be
  // compared field by field.
  TParameterSet copy = ReadAll({0, 5, 31});
  EXPECT_EQ(copy.Common.Address, "2");
  // Address and clock are expected to differ between the two instruments, so they are copied over
  // before the common settings are compared.
  copy.Common.Address = original.Common.Address;
  copy.Common.Clock = original.Common.Clock;
  EXPECT_EQ(copy.Common, original.Common);
  for (int slot : {0, 5, 31}) {
    TProgramRec read = copy.Slots[static_cast<std::size_t>(slot)].Program;
    TProgramRec written = original.Slots[static_cast<std::size_t>(slot)].Program;
    // "dc" gave the target today's date.
    EXPECT_NE(read.CalibrationDate, 0) << slot;
    read.CalibrationDate = written.CalibrationDate;
    EXPECT_EQ(read, written) << "slot " << slot;
  }
}

// Two cases carry help texts and one runs at OKTAVIS level 1 without them.
INSTANTIATE_TEST_SUITE_P(
    Families, ParameterRoundTripTest,
    ::testing::Values(TRoundTripCase{"OktavisLevel4Help", kFamilyOktavis, kOktavisL4, 4, true},
                      TRoundTripCase{"LevantisLevel3Help", kFamilyLevantis, kLevantisL3, 3, true},
                      TRoundTripCase{"OktavisLevel1", kFamilyOktavis, kOktavisL1, 1, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Edge cases of the sequences

TEST_F(ParameterTransferTest, ClassifierProgramSendsNoWindowStatisticsOrHelpCommands) {
  // A program whose function is 4 and which has no windows, statistics or help.
  sim::TProgramConfig classifier;
  classifier.Slot = 5;
  classifier.Values = {{"mode", "4 2 0 0 0 1.000000 2.000000 3.000000 4.000000"}};
  Add(1, kFamilyOktavis, kOktavisL4, {classifier});
  options.HelpTexts = true;
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.ReadProgram(set, 5));
  // Reading a function-4 program takes 32 steps, whatever the family.
  EXPECT_EQ(batch.View().ProgressMax, 32);
  // None of the window, statistics or help queries may go out for this program.
  for (const char* query : {"gw", "df", "hg"}) {
    EXPECT_FALSE(SentStartingWith(query)) << query;
  }

  // Cleared so that only the write's commands are checked.
  sent.clear();
  set.Slots[5].Selected = true;
  ASSERT_TRUE(transfer.WriteSettings(set));
  for (const char* command : {"ww", "dk", "hs"}) {
    EXPECT_FALSE(SentStartingWith(command)) << command;
  }
  EXPECT_EQ(batch.View().ProgressMax, TParameterTransfer::WriteStepCount(set, true));
  // The 3 steps every write takes, plus 33 for a function-4 slot.
  EXPECT_EQ(batch.View().ProgressMax, 3 + 33);
  EXPECT_EQ(batch.View().Progress, batch.View().ProgressMax);
  // Functions 0..3 take the known read counts (63 OKTAVIS, 74 LEVANTIS), plus the help pieces.
  EXPECT_EQ(TParameterTransfer::ReadProgramStepCount(kFamilyOktavis, 0, false), 63);
  EXPECT_EQ(TParameterTransfer::ReadProgramStepCount(kFamilyLevantis, 3, true), 174);
  // Function 5 takes the same 32 steps as function 4, even with help texts on.
  EXPECT_EQ(TParameterTransfer::ReadProgramStepCount(kFamilyLevantis, 5, true), 32);
}

TEST_F(ParameterTransferTest, CalibrationFollowsTheIntervalOnlyForSlotsReadFromTheInstrument) {
  // An instrument holding RichProgram, whose calibration values the read picks up.
  Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(0, kFamilyOktavis)});
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.ReadProgram(set, 0));
  // A slot read from the instrument asks for calibration.
  EXPECT_TRUE(set.Slots[0].Calibrate);
  set.Slots[0].Selected = true;

  // Returns the command sent right after "iw 6", or "-" when "iw 6" is missing or was the last
  // command.
  auto afterInterval = [&] {
    const std::vector<std::string> texts = Commands();
    auto it = std::find(texts.begin(), texts.end(), "iw 6");
    return it == texts.end() || it + 1 == texts.end() ? std::string("-") : *(it + 1);
  };
  sent.clear();
  ASSERT_TRUE(transfer.WriteSettings(set));
  // With Calibrate set, "dc" follows the interval write and gives the slot the instrument's date.
  EXPECT_EQ(afterInterval(), "dc");
  const int steps = batch.Total();

  // As a parameter file gives it: present, no calibration wanted.
  set.Slots[0].Calibrate = false;
  sent.clear();
  ASSERT_TRUE(transfer.WriteSettings(set));
  // Without calibration the sequence goes straight on to the "wp " command.
  EXPECT_EQ(afterInterval().substr(0, 3), "wp ");
  // Whether "dc" is sent does not change the total number of steps.
  EXPECT_EQ(batch.Total(), steps);
}

TEST_F(ParameterTransferTest, InverseDisplayIsNeitherSentNorCountedWithoutAReplyToDl) {
  // An OKTAVIS level 0 instrument, on which the read does not enable the inverse display.
  Add(1, kFamilyOktavis, kOktavisL0);
  Open();
  Use(1, kFamilyOktavis, 0);
  TParameterSet set = FreshSet();
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.ReadCommonSettings(set));
  // No reply to "dl" leaves NegativeEnabled false.
  EXPECT_FALSE(set.Common.NegativeEnabled);

  set.SelectGroup(TGroup::Display);
  set.Common.Contrast = 42;
  sent.clear();
  ASSERT_TRUE(transfer.WriteSettings(set));
  // Only contrast goes out between "em 0"/"sp 0" and "em 1"; no inverse display command is sent.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"em 0", "sp 0", "sc 42", "em 1"}));
  // The count agrees with the run: 4 steps, none of them for the inverse display.
  EXPECT_EQ(TParameterTransfer::WriteStepCount(set, false), 4);
  EXPECT_EQ(batch.Total(), 4);
}

TEST_F(ParameterTransferTest, AddressRewriteGoesLastAndEmOneReachesTheNewAddress) {
  // A single instrument at address 1, whose address the write moves to 7.
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, kOktavisL4);
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = ReadAll({});
  // Address is selected this time, so the write rewrites the interface settings.
  SelectAllGroups(set, true);
  set.Common.Address = "7";
  sent.clear();
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.WriteSettings(set));
  ASSERT_GE(sent.size(), 2u);
  // The interface write is the last command still sent to the old address 1.
  EXPECT_EQ(sent[sent.size() - 2].Command, "wu 1 9600 0 0 7 1");
  EXPECT_EQ(sent[sent.size() - 2].Address, 1);
  // The closing "em 1" already goes to the new address 7, and the device context follows it.
  EXPECT_EQ(sent.back().Command, "em 1");
  EXPECT_EQ(sent.back().Address, 7);
  EXPECT_EQ(device.Address, 7);
  EXPECT_EQ(instrument.Interface().Address, 7);
  EXPECT_TRUE(batch.View().Warnings.isEmpty());
}

TEST_F(ParameterTransferTest, OktavisLevelOneHasNoTransferLimits) {
  // An OKTAVIS level 1 instrument holding RichProgram in slot 0.
  Add(1, kFamilyOktavis, kOktavisL1, {RichProgram(0, kFamilyOktavis)});
  Open();
  Use(1, kFamilyOktavis, 1);
  TParameterSet set = FreshSet();
  // Nonzero values set before the read, to prove that the read overwrites them.
  set.Slots[0].Program.TransferLimit = 500;
  set.Slots[0].Program.ReductionFactor = 3;
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.ReadProgram(set, 0));
  // At level 1 the read sets both fields to -1 instead of querying them.
  EXPECT_EQ(set.Slots[0].Program.TransferLimit, -1);
  EXPECT_EQ(set.Slots[0].Program.ReductionFactor, -1);
  set.Slots[0].Selected = true;
  ASSERT_TRUE(transfer.WriteSettings(set));
  // No transfer-limit or reduction commands go out, neither queries nor writes.
  for (const char* command : {"xr", "mr", "xw", "es"}) {
    EXPECT_FALSE(SentStartingWith(command)) << command;
  }
  EXPECT_TRUE(batch.View().Warnings.isEmpty()) << batch.View().Warnings.join("\n").toStdString();
}

TEST_F(ParameterTransferTest, HelpTextOfThreePiecesGoesOutAsTenHsCommands) {
  // The help texts reach this instrument only through the write below.
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, kOktavisL4);
  options.HelpTexts = true;
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  // Slot 3 is written from the set alone; window 0 has kind 1 and a help text of three pieces.
  set.Slots[3].Present = set.Slots[3].Selected = true;
  set.Slots[3].Program.Windows[0].Kind = 1;
  set.Slots[3].Program.Windows[0].Help = "Teil_einlegen|~|Start_druecken";
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.WriteSettings(set));

  std::vector<std::string> help;
  // Keeps only the help commands for slot 3, window 1.
  for (const std::string& text : Commands()) {
    if (text.rfind("hs 3 1 ", 0) == 0) {
      help.push_back(text);
    }
  }
  // Underscores go out as blanks, "~" is sent as it stands, and each command ends with a NUL byte.
  std::vector<std::string> expected = {std::string("hs 3 1 0 Teil einlegen") + '\0',
                                       std::string("hs 3 1 1 ~") + '\0',
                                       std::string("hs 3 1 2 Start druecken") + '\0'};
  // Pieces 3 to 9 go out blank, so one help text always takes 10 "hs" commands.
  for (int piece = 3; piece < 10; ++piece) {
    expected.push_back("hs 3 1 " + std::to_string(piece) + ' ' + '\0');
  }
  EXPECT_EQ(help, expected);
  // The instrument stores the pieces with blanks, and the blank pieces as empty strings.
  EXPECT_EQ(instrument.Parameters().Program(3).Help[0][0], "Teil einlegen");
  EXPECT_EQ(instrument.Parameters().Program(3).Help[0][3], "");
}

// ---------------------------------------------------------------------------
// Step counts: the bar starts with the known figures and stops at its maximum

struct TStepCase {
  // Name is used both as the test suffix and by PrintTo.
  const char* Name;
  int Family;
  int Firmware;
  int Level;
  bool HelpTexts;
  // Groups to select in the set before counting.
  std::vector<TGroup> Groups;
  std::vector<std::pair<int, int>> Slots;  // slot, function
  bool NegativeEnabled;
  bool CurveFamilyEnabled;
  bool AllDevices;
  // Expected result of WriteStepCount for this case.
  int Expected;
};
void PrintTo(const TStepCase& c, std::ostream* os) {
  *os << c.Name;
}

class ParameterStepCountTest : public ParameterTransferTest,
                               public ::testing::WithParamInterface<TStepCase> {};

// Each case checks the step count formula, that both WriteStepCount overloads agree, and that a
// dry run and the real run send the same commands.
TEST_P(ParameterStepCountTest, StartCountFollowsTheFiguresAndTheDryRunMatchesTheRealRun) {
  const TStepCase& c = GetParam();
  std::vector<sim::TProgramConfig> initialised;
  for (const auto& [slot, function] : c.Slots) {
    // Each listed slot exists on the instrument with default values; its function is given only in
    // the set.
    sim::TProgramConfig program;
    program.Slot = slot;
    initialised.push_back(program);
  }
  Add(4, c.Family, c.Firmware, initialised);
  options.HelpTexts = c.HelpTexts;
  options.AllDevices = c.AllDevices;
  Use(4, c.Family, c.Level);
  TParameterSet set = FreshSet();
  for (TGroup group : c.Groups) {
    set.SelectGroup(group);
  }
  set.Common.NegativeEnabled = c.NegativeEnabled;
  set.Common.CurveFamilyEnabled = c.CurveFamilyEnabled;
  // A full date and time, so that the DateTime group has something to send when it is selected.
  set.Common.Clock = {true, 1, 2, 2025, true, 3, 4, 5};
  for (const auto& [slot, function] : c.Slots) {
    TProgramSlot& entry = set.Slots[static_cast<std::size_t>(slot)];
    entry.Present = entry.Selected = true;
    // Even slots ask for calibration, e.g. slots 0 and 6, while 9 and 31 do not.
    entry.Calibrate = slot % 2 == 0;
    entry.Program.Function = static_cast<uint8_t>(function);
    // A window of kind 2 with statistics in every slot, so their commands are part of the count.
    entry.Program.Windows[1].Kind = 2;
    entry.Program.Windows[1].Statistics = true;
    // Slots divisible by 3 (0, 3, 6, 9) carry -1 for timeout, calibration interval and incremental
    // start mode, to show that unset values do not change the count.
    if (slot % 3 == 0) {
      entry.Program.Timeout = -1.0;
      entry.Program.CalibrationInterval = -1;
      entry.Program.IncrementalStartMode = -1;
    }
  }
  const int count = TParameterTransfer::WriteStepCount(set, device, options);
  EXPECT_EQ(count, c.Expected);
  // The overload without device and options does not cover writing to all devices, so it is only
  // checked otherwise.
  if (!c.AllDevices) {
    EXPECT_EQ(TParameterTransfer::WriteStepCount(set, c.HelpTexts), count);
  }

  // A dry run sends nothing and lists what the real run sends.
  std::vector<std::string> planned;
  // The dry run happens before Open, and the empty log shows it sent nothing over the link.
  TParameterTransfer dry = Transfer();
  dry.SetDryRun(&planned);
  ASSERT_TRUE(dry.WriteSettings(set));
  EXPECT_TRUE(sent.empty());

  Open();
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.WriteSettings(set));
  EXPECT_EQ(batch.View().ProgressMax, count);
  // Progress never passes the starting maximum, even when the real run takes more steps.
  EXPECT_EQ(batch.View().Progress, std::min(batch.Total(), count));
  // The number of steps the dry run planned equals the number the real run took.
  EXPECT_EQ(dry.DryRunSteps(), batch.Total());
  EXPECT_TRUE(batch.View().Warnings.isEmpty()) << batch.View().Warnings.join("\n").toStdString();
  EXPECT_EQ(Commands(), planned);
}

using G = TGroup;
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterStepCountTest,
    ::testing::Values(
        TStepCase{"Nothing", kFamilyOktavis, kOktavisL4, 4, false, {}, {}, true, true, false, 3},
        // 11 with every group but the address, plus reset, display with
        // "dw" and PROFIBUS.
        TStepCase{"AllGroups",
                  kFamilyOktavis,
                  kOktavisL4,
                  4,
                  false,
                  {G::Language, G::Display, G::DateTime, G::Reset, G::Menu, G::Units, G::Passwords,
                   G::Access, G::Profibus},
                  {},
                  true,
                  true,
                  false,
                  14},
        TStepCase{"DisplayWithoutBoxes",
                  kFamilyOktavis,
                  kOktavisL4,
                  4,
                  false,
                  {G::Display, G::Menu},
                  {},
                  false,
                  false,
                  false,
                  5},
        // A program of functions 0..3: 64 (100 more with help); function 4: 33.
        TStepCase{"OktavisSlotsWithHelp",
                  kFamilyOktavis,
                  kOktavisL4,
                  4,
                  true,
                  {},
                  {{0, 0}, {6, 4}, {9, 3}},
                  true,
                  true,
                  false,
                  3 + 164 + 33 + 164},
        TStepCase{"OktavisLevel1Slot",
                  kFamilyOktavis,
                  kOktavisL1,
                  1,
                  false,
                  {G::Units},
                  {{3, 1}},
                  true,
                  true,
                  false,
                  4 + 64},
        TStepCase{"LevantisSlots",
                  kFamilyLevantis,
                  kLevantisL3,
                  3,
                  false,
                  {G::Language, G::Menu},
                  {{0, 2}, {31, 5}},
                  true,
                  false,
                  false,
                  5 + 75 + 33},
        TStepCase{"AllDevicesLevel0",
                  kFamilyOktavis,
                  kOktavisL0,
                  0,
                  false,
                  {G::Display, G::Menu},
                  {},
                  true,
                  true,
                  true,
                  6},
        TStepCase{"AllDevicesLevantis",
                  kFamilyLevantis,
                  kLevantisL3,
                  3,
                  false,
                  {G::Display, G::Menu, G::Access},
                  {},
                  true,
                  true,
                  true,
                  7}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Refusals, abort and cancel

TEST_F(ParameterTransferTest, RefusedSetCommandsAreListedWithTheirDescription) {
  // Both "sc" and "wu" are refused by the instrument on every attempt.
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, kOktavisL4);
  instrument.Faults().Add(Fault(sim::TFaultKind::NakRequest, "sc"));
  instrument.Faults().Add(Fault(sim::TFaultKind::NakRequest, "wu"));
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  set.SelectGroup(TGroup::Display);
  set.SelectGroup(TGroup::Units);
  set.SelectGroup(TGroup::Address);
  set.Common.Contrast = 55;
  set.Common.Address = "9";
  TParameterTransfer transfer = Transfer();
  // Refusals do not fail the sequence; the window stays with its list.
  EXPECT_TRUE(transfer.WriteSettings(set));
  // Each refusal is listed as the command description, a colon and the full command text.
  EXPECT_EQ(batch.View().Warnings, QStringList({CommandDescription("sc") + ": sc 55",
                                                CommandDescription("wu") + ": wu 1 9600 0 0 9 1"}));
  EXPECT_TRUE(batch.View().Showing);
  // The address stayed, and so did "em 1".
  EXPECT_EQ(device.Address, 1);
  // Because "wu" was refused, the closing "em 1" still goes to the old address 1, and the device
  // context does not change.
  EXPECT_EQ(sent.back().Command, "em 1");
  EXPECT_EQ(sent.back().Address, 1);
  EXPECT_EQ(instrument.Interface().Address, 1);
}

TEST_F(ParameterTransferTest, LinkErrorUnderAbortOnErrorFailsTheWriteAndSendsNothingMore) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, kOktavisL4);
  // "ss" never gets an acknowledgement, and the link is reconfigured below to abort on errors.
  instrument.Faults().Add(Fault(sim::TFaultKind::NoAck, "ss"));
  link.ConfigureLink({1, 1, 9600, 'N', true, true});
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  set.Slots[0].Present = set.Slots[0].Selected = true;
  set.Slots[1].Present = set.Slots[1].Selected = true;
  set.SelectGroup(TGroup::Language);
  TParameterTransfer transfer = Transfer();
  EXPECT_FALSE(transfer.WriteSettings(set));
  // The failing "ss 0" is the last command sent: slot 1 and the language group never go out.
  EXPECT_EQ(sent.back().Command, "ss 0");
  EXPECT_FALSE(SentStartingWith("sl"));
}

TEST_F(ParameterTransferTest, LinkErrorUnderAbortOnErrorFailsTheReadAndKeepsTheSlot) {
  sim::TSimInstrument& instrument =
      Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(2, kFamilyOktavis)});
  // "gs" gets no reply at all while reading slot 2 under abort on error.
  instrument.Faults().Add(Fault(sim::TFaultKind::NoReply, "gs"));
  link.ConfigureLink({1, 1, 9600, 'N', true, true});
  Open();
  Use(1, kFamilyOktavis, 4);
  const TParameterSet before = FreshSet();
  TParameterSet set = before;
  TParameterTransfer transfer = Transfer();
  EXPECT_FALSE(transfer.ReadProgram(set, 2));
  // A failed read leaves the whole set exactly as it was.
  EXPECT_EQ(set, before);
}

TEST_F(ParameterTransferTest, CancelFailsTheSequenceAndNothingIsSentAfterIt) {
  Add(1, kFamilyOktavis, kOktavisL4);
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  set.Slots[0].Present = set.Slots[0].Selected = true;
  set.SelectGroup(TGroup::Language);
  // The user presses the button right after "sp 0": not even "ip" may follow.
  batch.SetProcessEvents([this] {
    // Total reaches 2 once "em 0" and "sp 0" are done, and the click lands at that point.
    if (batch.Total() == 2) {
      batch.ButtonClick();
    }
  });
  TParameterTransfer transfer = Transfer();
  EXPECT_FALSE(transfer.WriteSettings(set));
  // Nothing follows the cancel, not even the closing "em 1".
  EXPECT_EQ(Commands(), (std::vector<std::string>{"em 0", "sp 0"}));

  // Reads fail the same way and leave the set alone.
  batch.SetProcessEvents([this] {
    // During the read the click lands after the third step.
    if (batch.Total() == 3) {
      batch.ButtonClick();
    }
  });
  const TParameterSet before = set;
  EXPECT_FALSE(transfer.ReadCommonSettings(set));
  EXPECT_EQ(set, before);
}

// ---------------------------------------------------------------------------
// Fixes

TEST_F(ParameterTransferTest, WireTextsArePlainPasswordsFourDigitYearsBlankHelpAndNoNegativeZero) {
  // Passwords, date and time and slot 0 are written with help texts on.
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, kOktavisL4);
  options.HelpTexts = true;
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  set.SelectGroup(TGroup::Passwords);
  set.SelectGroup(TGroup::DateTime);
  set.Common.Master = 12;
  set.Common.User1 = 7;
  set.Common.User2 = 0;
  set.Common.PasswordsActive = true;
  set.Common.Clock = {true, 5, 3, 2024, true, 8, 9, 10};
  TProgramSlot& slot = set.Slots[0];
  slot.Present = slot.Selected = true;
  // Window 0 has kind 1, two tiny negative limits, three integer fields, no statistics and a
  // one-piece help text.
  slot.Program.Windows[0] = {1, {-1e-9, 1.0, -0.0000001, 2.0}, 0, 1, 0, false, "Teil_einlegen"};
  slot.Program.ReferenceX = -0.0000004;
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.WriteSettings(set));
  EXPECT_TRUE(batch.View().Warnings.isEmpty()) << batch.View().Warnings.join("\n").toStdString();

  const std::vector<std::string> texts = Commands();
  auto has = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // Passwords go out as plain numbers and the year keeps all four digits.
  EXPECT_TRUE(has("wk 12 7 0 1"));
  EXPECT_TRUE(has("sd 5 3 2024"));
  EXPECT_TRUE(has("st 8 9 10"));
  EXPECT_TRUE(has(std::string("hs 0 1 0 Teil einlegen") + '\0'));
  // Tiny negative values are written as 0.000000, e.g. -1e-9 and -0.0000001 in the window limits
  // and -0.0000004 in the X reference.
  EXPECT_TRUE(has("ww 1 1 0.000000 1.000000 0.000000 2.000000 0 1 0"));
  EXPECT_TRUE(has("rz 0 0.000000"));
  // No logged command may contain a negative zero.
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("-0.000000"), std::string::npos) << text;
  }
  EXPECT_EQ(instrument.Parameters().Get("passwords", sim::kCommonSlot), "12 7 0 1");
}

TEST_F(ParameterTransferTest, FailedQueriesTakeTheReplacementValuesNotAnEarlierReply) {
  sim::TSimInstrument& instrument =
      Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(0, kFamilyOktavis)});
  // Each of these queries is refused, so the read has to fall back on replacement values.
  for (const char* code : {"ig", "ir", "tr", "ry", "pr", "lr", "rg", "rn", "mr", "xr", "df"}) {
    instrument.Faults().Add(Fault(sim::TFaultKind::NakRequest, code));
  }
  Open();
  Use(1, kFamilyOktavis, 4);
  TParameterSet set = FreshSet();
  // What an earlier reply might have left behind.
  SetReply("7 7 7 7 7 7 7 7 7 7 7");
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.ReadProgram(set, 0));
  const TProgramRec& p = set.Slots[0].Program;
  EXPECT_EQ(p.IncrementalStartMode, -1);
  EXPECT_EQ(p.IncrementalStartValue, 0.0);
  EXPECT_EQ(p.CalibrationInterval, -1);
  EXPECT_EQ(p.CalibrationDate, 0);
  EXPECT_EQ(p.Timeout, -1.0);
  EXPECT_EQ(p.Numeric4Page, -1);
  EXPECT_EQ(p.MeasurementsPerPage, 0);
  EXPECT_EQ(p.LinesPerPage, 0);
  EXPECT_EQ(p.TransferLimit, -1);
  EXPECT_EQ(p.ReductionFactor, -1);
  // Every display value query was refused, so each entry holds -1.
  EXPECT_EQ(p.ValuesG, (std::array<int32_t, 3>{-1, -1, -1}));
  EXPECT_EQ(p.ValuesN[0], -1);
  EXPECT_EQ(p.ValuesN[9], -1);
  // The windows themselves were read; their statistics items failed.
  EXPECT_EQ(p.Windows[0].Kind, 1);
  // Window queries were not refused, so the kinds were read, but the statistics flags were not.
  EXPECT_FALSE(p.Windows[0].Statistics);
}

TEST_F(ParameterTransferTest, ReadProgramRestoresTheActiveProgramRpReadNotTheEditedField) {
  // The instrument starts with program 3 active, but no common settings have been read yet.
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, kOktavisL4, {}, 3);
  Open();
  Use(1, kFamilyOktavis, 4);

  // Unknown active program: nothing is restored.
  TParameterSet set = FreshSet();
  TParameterTransfer transfer = Transfer();
  ASSERT_TRUE(transfer.ReadProgram(set, 5));
  std::vector<std::string> texts = Commands();
  ASSERT_GE(texts.size(), 2u);
  // The read ends with "xr" and "em 1" without any "sp", so the instrument is left on the program
  // that was read.
  EXPECT_EQ(texts[texts.size() - 2], "xr");
  EXPECT_EQ(texts.back(), "em 1");
  EXPECT_EQ(instrument.ActiveProgram(), 5);

  instrument.SelectProgram(3);
  // Reading the common settings records the active program in the device context.
  ASSERT_TRUE(transfer.ReadCommonSettings(set));
  EXPECT_EQ(device.ActiveProgram, 3);
  EXPECT_EQ(set.Common.ActiveProgram, "3");
  // Editing this field must not change what the read restores.
  set.Common.ActiveProgram = "9";
  sent.clear();
  ASSERT_TRUE(transfer.ReadProgram(set, 6));
  texts = Commands();
  ASSERT_GE(texts.size(), 2u);
  // The restore uses the value read from the instrument, 3, not the edited 9.
  EXPECT_EQ(texts[texts.size() - 2], "sp 3");
  EXPECT_EQ(texts.back(), "em 1");
  EXPECT_EQ(instrument.ActiveProgram(), 3);
}

TEST_F(ParameterTransferTest, AllDevicesWritesEachInstrumentInItsOwnFormAndKeepsItsProgram) {
  // Three instruments, OKTAVIS level 4, LEVANTIS level 3 and OKTAVIS level 0, all with program 4
  // active.
  sim::TSimInstrument& oktavis = Add(3, kFamilyOktavis, kOktavisL4, {}, 4);
  sim::TSimInstrument& levantis = Add(7, kFamilyLevantis, kLevantisL3, {}, 4);
  sim::TSimInstrument& old = Add(12, kFamilyOktavis, kOktavisL0, {}, 4);
  options.AllDevices = true;
  Open();
  // The editor assumes OKTAVIS level 0 and offers every box.
  Use(3, kFamilyOktavis, 0);
  TParameterSet set = FreshSet();
  set.SelectGroup(TGroup::Display);
  set.SelectGroup(TGroup::Menu);
  set.Common.NegativeEnabled = true;
  set.Common.Negative = true;
  set.Common.CurveFamilyEnabled = true;
  // Nine display flags; each family takes its own selection of them, in its own order.
  set.Common.Display = {true, false, true, false, true, false, true, true, false};
  ASSERT_EQ(set.Common.ActiveProgram, "1");

  const struct {
    int Address;
    int Family;
    int Level;
  } line[] = {{3, kFamilyOktavis, 4}, {7, kFamilyLevantis, 3}, {12, kFamilyOktavis, 0}};
  for (const auto& entry : line) {
    // Each instrument is written with its own family and level, and the expected maximum is
    // computed from that context.
    Use(entry.Address, entry.Family, entry.Level);
    TParameterTransfer transfer = Transfer();
    ASSERT_TRUE(transfer.WriteSettings(set)) << entry.Address;
    EXPECT_TRUE(batch.View().Warnings.isEmpty())
        << entry.Address << batch.View().Warnings.join("\n").toStdString();
    EXPECT_EQ(batch.View().ProgressMax, TParameterTransfer::WriteStepCount(set, device, options));
  }
  // Level 4 OKTAVIS gets "dw 3", six display flags and "ks 1"; the fresh set's contrast goes out
  // as "sc 60".
  EXPECT_EQ(Commands(3),
            (std::vector<std::string>{"em 0", "sc 60", "dw 3", "wd 1 0 1 0 1 0", "ks 1", "em 1"}));
  // LEVANTIS order: graphic, numeric 1..5, switch test, statistics.
  EXPECT_EQ(Commands(7),
            (std::vector<std::string>{"em 0", "sc 60", "dw 3", "wd 1 0 1 0 0 1 0 1", "em 1"}));
  // Level 0 gets neither "dw" nor "ks", only the six display flags.
  EXPECT_EQ(Commands(12), (std::vector<std::string>{"em 0", "sc 60", "wd 1 0 1 0 1 0", "em 1"}));
  // No "sp" is sent to any of them, so each keeps program 4 active.
  for (sim::TSimInstrument* instrument : {&oktavis, &levantis, &old}) {
    EXPECT_EQ(instrument->ActiveProgram(), 4);
  }
  // The LEVANTIS instrument stores its eight flags as they were sent.
  EXPECT_EQ(levantis.Parameters().Get("display", sim::kCommonSlot), "1 0 1 0 0 1 0 1");
}

// ---------------------------------------------------------------------------
// Replies that cannot be taken apart

struct TGarbledCase {
  const char* Name;
  // Only this command's first reply is replaced.
  const char* Command;  // two letters the fault answers
  const char* Reply;
  bool Common;         // ReadCommonSettings, else ReadProgram of slot 0
  const char* Listed;  // the command as listed
};

class ParameterGarbledReplyTest : public ParameterTransferTest,
                                  public ::testing::WithParamInterface<TGarbledCase> {};

TEST_P(ParameterGarbledReplyTest, FailsTheReadLeavesTheSetAndListsTheReply) {
  const TGarbledCase& c = GetParam();
  sim::TSimInstrument& instrument =
      Add(1, kFamilyOktavis, kOktavisL4, {RichProgram(0, kFamilyOktavis)});
  // A one-shot fault: only the first matching command gets the garbled reply.
  sim::TFaultRule rule = Fault(sim::TFaultKind::Reply, c.Command, c.Reply);
  rule.Count = 1;
  instrument.Faults().Add(rule);
  Open();
  Use(1, kFamilyOktavis, 4);
  const TParameterSet before = FreshSet();
  TParameterSet set = before;
  TParameterTransfer transfer = Transfer();
  const bool ok = c.Common ? transfer.ReadCommonSettings(set) : transfer.ReadProgram(set, 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(set, before);
  // The active program stays unknown after the failed read, even for the common settings.
  EXPECT_EQ(device.ActiveProgram, -1);
  // The listed line joins description, command, the "Antwort unlesbar" marker and the raw reply.
  const QString line =
      CommandDescription(c.Command) + ": " + c.Listed + ": Antwort unlesbar: " + c.Reply;
  EXPECT_EQ(transfer.Unreadable(), QStringList{line});
  EXPECT_TRUE(batch.View().Warnings.contains(line))
      << batch.View().Warnings.join("\n").toStdString();
  // The sequence still ended properly.
  EXPECT_EQ(sent.back().Command, "em 1");

  // The same read without the fault succeeds.
  EXPECT_TRUE(c.Common ? transfer.ReadCommonSettings(set) : transfer.ReadProgram(set, 0));
  EXPECT_TRUE(transfer.Unreadable().isEmpty());
}

// Five cases hit program queries while reading slot 0 and three hit the common settings, each with
// a reply that does not parse.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParameterGarbledReplyTest,
    ::testing::Values(TGarbledCase{"Window", "gw", "1 zwei 8.000000", false, "gw 1"},
                      TGarbledCase{"Mode", "gp", "0 1 0 0 0 x 0.5 0 1", false, "gp"},
                      TGarbledCase{"DisplayValue", "rg", "drei", false, "rg 1"},
                      TGarbledCase{"Statistics", "df", "ja", false, "df 1"},
                      TGarbledCase{"Limit", "xr", "8000x", false, "xr"},
                      TGarbledCase{"Contrast", "rc", "hell", true, "rc"},
                      TGarbledCase{"Passwords", "gk", "12 ab 3 1", true, "gk"},
                      TGarbledCase{"ActiveProgram", "rp", "drei Welle", true, "rp"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

/*
 * Tests the parameter editor, which edits common settings, groups and program slots for a new or
 * opened file, for one instrument, or for all listed instruments. Each Execute call gets a `user`
 * callback that acts where the window would, and the callback's return value decides whether the
 * editing ends with OK or with cancel. Setters select the group they change, and only selected
 * groups and slots go into a write or a saved file. The instrument, the program editor and the
 * small dialogs are replaced by recording classes, and prompts and file dialogs are scripted ahead
 * and logged. That lets the tests check both the questions asked, in their order, and what reached
 * the device or the file. A last fixture runs the same editor over a simulated bus through the
 * real transfer classes.
 */
#include "parameters/parameter_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/link.h"
#include "comm/protocol_batch.h"
#include "common/ini_store.h"
#include "devices/device_entry.h"
#include "parameters/access_control.h"
#include "parameters/family_choice.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_keys.h"
#include "platform/file_dialogs.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "qstring_print.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "sim/instrument_config.h"
#include "sim/parameter_store.h"
#include "support/sim_bus_port.h"
#include "support/temp_folder.h"

namespace {

// These firmware versions give the levels 4, 0 and 3 that the all-devices test expects in each
// write's device context.
constexpr int kOktavisL4 = 200901;
constexpr int kOktavisL0 = 200101;
constexpr int kLevantisL3 = 200601;

// The user at the small dialogs: repeats passwords and picks a family as
// the test says.
class TDialogs : public IAccessDialogs {
 public:
  // Every master password request is declined, and so is every help-text edit below; the tests
  // here reach passwords only through the repeat dialog.
  bool AskMasterPassword(const QString&, const TAccessControl&) override { return false; }
  // Records each new password value the editor asks to have repeated. repeatConfirmed decides
  // whether the change stands or the old value comes back.
  bool AskPasswordRepeat(int newValue) override {
    repeated.push_back(newValue);
    return repeatConfirmed;
  }
  // Records the encoded family value the dialog was opened with. A negative familyAnswer acts as a
  // cancelled dialog; otherwise the answer replaces the value.
  bool ChooseFamily(int& value) override {
    familyShown.push_back(value);
    if (familyAnswer < 0) {
      return false;
    }
    value = familyAnswer;
    return true;
  }
  bool EditHelpText(const QString&, QString&) override { return false; }

  bool repeatConfirmed = true;
  int familyAnswer = -1;
  std::vector<int> repeated;
  std::vector<int> familyShown;
};

// An instrument without a bus: answers reads from what the test put in,
// records what was written.
class TFakeDevice : public IParameterDevice {
 public:
  // One recorded write: copies of the set and the device context as they were passed, plus whether
  // the write was meant for all devices.
  struct TWrite {
    TParameterSet Set;
    TDeviceContext Device;
    bool AllDevices = false;
  };

  // Publishes commonUnreadable before checking commonOk, so a failed read still leaves its reply
  // problems for Unreadable(). On success the shown address is the device's own, and ActiveProgram
  // becomes 1.
  bool ReadCommonSettings(TParameterSet& set, TDeviceContext& device) override {
    ++commonReads;
    unreadable = commonUnreadable;
    if (!commonOk) {
      return false;
    }
    const std::string address = std::to_string(device.Address);
    set.Common = common;
    set.Common.Address = address;
    device.ActiveProgram = 1;
    return true;
  }
  // Each slot read gets the family default with name "Geraet_<slot>" and Zoom[1] = 100 + slot, so
  // copies can be traced. Slot 3, for example, reads with Zoom[1] 103, the value the compare test
  // expects. The slot is marked present and to be calibrated.
  bool ReadProgram(TParameterSet& set, int slot, TDeviceContext&) override {
    programReads.push_back(slot);
    unreadable = programUnreadable;
    if (!programOk) {
      return false;
    }
    TProgramSlot& s = set.Slots[static_cast<std::size_t>(slot)];
    s.Program = DefaultProgram(set.Family, set.Level);
    s.Program.Name = "Geraet_" + std::to_string(slot);
    s.Program.Zoom[1] = 100.0 + slot;
    s.Present = true;
    s.Calibrate = true;
    return true;
  }
  // Records every write and never fails. When the Address group is selected, the context moves to
  // the new address, so ExecuteEditOne can return it.
  bool WriteSettings(const TParameterSet& set, TDeviceContext& device, bool allDevices) override {
    writes.push_back({set, device, allDevices});
    if (set.GroupSelected(TGroup::Address)) {
      device.Address = std::stoi(set.Common.Address);
    }
    return true;
  }
  // Records each probe. An address answers only if it is listed in `answering`.
  bool ProbeAddress(int address) override {
    probed.push_back(address);
    return std::find(answering.begin(), answering.end(), address) != answering.end();
  }
  QStringList Unreadable() const override { return unreadable; }

  TCommonSettings common;
  bool commonOk = true;
  bool programOk = true;
  QStringList commonUnreadable;
  QStringList programUnreadable;
  QStringList unreadable;
  std::vector<int> answering;
  int commonReads = 0;
  std::vector<int> programReads;
  std::vector<int> probed;
  std::vector<TWrite> writes;
};

class TFakeProgramEditor : public IProgramEditor {
 public:
  // Records the context, applies the optional change to the program and returns the scripted
  // result code.
  int EditProgram(TProgramRec& program, const TProgramEditContext& context) override {
    contexts.push_back(context);
    if (change) {
      change(program);
    }
    return result;
  }
  int result = kProgramUnchanged;
  std::function<void(TProgramRec&)> change;
  std::vector<TProgramEditContext> contexts;
};

// The station name "Presse <address>" is what captions and messages quote, together with the
// serial in brackets.
TDeviceEntry Entry(const std::string& serial, int address, int family, int firmware,
                   int hardware = 1) {
  TDeviceEntry entry = NewDeviceEntry(serial, family, address);
  entry.FirmwareVersion = firmware;
  entry.Hardware = static_cast<uint16_t>(hardware);
  entry.StationName = "Presse " + std::to_string(address);
  return entry;
}

class ParameterEditorTest : public ::testing::Test {
 protected:
  ParameterEditorTest() {
    SetProgramTranslator(nullptr);
    // Files that the editor builds from settings_ land in the per-test temporary folder.
    settings_.ParameterFolder = QString::fromStdString(temp_.Path().string());
  }

  // The editor reads settings_ and familyChoice_ through callbacks at each use, so later changes
  // to them take effect. The compare callback keeps the rows it was shown and answers with
  // compareAnswer_.
  TParameterEditor& Editor() {
    if (!editor_) {
      editor_ = std::make_unique<TParameterEditor>(TParameterEditor::TContext{
          confirm_, prompts_, files_, &device_, &programs_, [this] { return settings_; },
          [this] { return familyChoice_; }, [this](int value) { familyChoice_ = value; },
          [this](const std::vector<TParameterDifference>& rows) {
            compared_ = rows;
            return compareAnswer_;
          }});
    }
    return *editor_;
  }

  // Questions asked with Yes/No, and plain messages, in order.
  std::vector<QString> Questions() const {
    // Keeps the prompts in the order they were asked and filters them by their buttons: Yes/No for
    // questions here, Ok for messages in Messages().
    std::vector<QString> texts;
    for (const auto& asked : prompts_.asked) {
      if (asked.buttons == TPromptButtons::YesNo) {
        texts.push_back(asked.text);
      }
    }
    return texts;
  }
  std::vector<QString> Messages() const {
    std::vector<QString> texts;
    for (const auto& asked : prompts_.asked) {
      if (asked.buttons == TPromptButtons::Ok) {
        texts.push_back(asked.text);
      }
    }
    return texts;
  }

  // A parameter file written the way the editor writes one.
  std::string WriteFile(const std::string& name, const std::function<void(TParameterSet&)>& fill,
                        int family = kFamilyOktavis, int level = 4) {
    // Every slot is cleared first, so only what `fill` sets is in the file. The file is written
    // with the same writer the editor uses, by default for an Oktavis set at level 4.
    TParameterSet set;
    set.Family = family;
    set.Level = level;
    for (int slot = 0; slot < kProgramSlots; ++slot) {
      ClearProgram(set, slot);
    }
    fill(set);
    const std::string path = temp_.File(name);
    EXPECT_TRUE(SaveParameterFile(path, set, {}));
    return path;
  }

  // Writes a signature computed over the file's current content, so VerifySignatureFile reports
  // the file as signed until something changes.
  static void Sign(const std::string& path) {
    TIniStore file;
    ASSERT_TRUE(file.LoadFromFile(path));
    file.WriteInteger(kSecuritySection, "Signature", ComputeSignature(file));
    ASSERT_TRUE(file.SaveToFile(path));
  }

  // Runs ExecuteEditOne on `entry` with `user` acting in the window.
  int EditOne(const TDeviceEntry& entry, const std::function<bool()>& user,
              std::vector<const TDeviceEntry*> list = {}) {
    // With no list given, the edited entry is the only known device, so address checks have no
    // other device to collide with.
    if (list.empty()) {
      list.push_back(&entry);
    }
    return Editor().ExecuteEditOne(entry, list, user);
  }

  TTempFolder temp_;
  TLogRecorder log_;
  // Members are built in declaration order. scopedLog_ needs log_ first, and confirm_ is built
  // from access_, prompts_ and dialogs_, so those come earlier.
  TScopedLogTarget scopedLog_{&log_};
  TAccessControl access_;
  TScriptedPrompts prompts_;
  TDialogs dialogs_;
  TConfirmations confirm_{access_, prompts_, dialogs_};
  TScriptedFileDialogs files_;
  TFakeDevice device_;
  TFakeProgramEditor programs_;
  TEditorSettings settings_;
  int familyChoice_ = 0;
  bool compareAnswer_ = false;
  std::optional<std::vector<TParameterDifference>> compared_;
  std::unique_ptr<TParameterEditor> editor_;
};

// ---------------------------------------------------------------------------
// Modes and defaults

TEST_F(ParameterEditorTest, EachEntryPointSetsItsModeCaptionAndTrace) {
  const TDeviceEntry withProfibus = Entry("58203", 4, kFamilyOktavis, kOktavisL4, 2);
  const TDeviceEntry plain = Entry("77001", 2, kFamilyOktavis, kOktavisL4, 1);
  TEditorView view;
  TParameterSet seen;
  // Records what the window would show and returns false, so every run ends as a cancel and writes
  // nothing.
  const auto look = [&] {
    view = Editor().View();
    seen = Editor().Set();
    return false;
  };

  // A level-3 Oktavis set, chosen through the family dialog that ExecuteEditNew opens first.
  dialogs_.familyAnswer = EncodeFamilyChoice({3, false});
  Editor().ExecuteEditNew("", look);
  EXPECT_EQ(Editor().Caption(), "Neue Geräteparameter");
  EXPECT_EQ(view.OkText, "Speichern");
  EXPECT_TRUE(view.AddressGroupEnabled);
  EXPECT_FALSE(view.DateTimeEnabled);
  EXPECT_FALSE(view.OptionsPageVisible);
  EXPECT_TRUE(view.ProgramsPageVisible);
  EXPECT_FALSE(view.DeviceButtonsVisible);

  // The entry with hardware 2 is the only one that shows the options page; both entries are read
  // from the device before the window opens.
  for (const TDeviceEntry* entry : {&withProfibus, &plain}) {
    device_.common.Contrast = 33;
    EXPECT_EQ(EditOne(*entry, look), -1);  // cancelled
    EXPECT_EQ(view.OkText, "OK");
    EXPECT_TRUE(view.AddressGroupEnabled);
    EXPECT_TRUE(view.DateTimeEnabled);
    EXPECT_EQ(view.OptionsPageVisible, entry == &withProfibus);
    EXPECT_TRUE(view.ProgramsPageVisible);
    EXPECT_TRUE(view.DeviceButtonsVisible);
    // What was read shows, nothing is selected.
    EXPECT_EQ(seen.Common.Contrast, 33);
    EXPECT_EQ(seen.Common.Address, std::to_string(entry->Address));
    EXPECT_EQ(seen.Groups, (std::array<bool, kGroupCount>{}));
  }
  // The caption comes from the last entry edited, plain at address 2.
  EXPECT_EQ(Editor().Caption(), "Parametrieren von Presse 2 (77001)");

  const TDeviceEntry a = Entry("1", 1, kFamilyOktavis, kOktavisL4);
  const TDeviceEntry b = Entry("2", 2, kFamilyLevantis, kLevantisL3);
  const TDeviceEntry c = Entry("3", 3, kFamilyOktavis, kOktavisL0);
  // The first argument holds one byte per address, here 1, 2 and 3, and the caption lists them in
  // that order.
  Editor().ExecuteEditAll(std::string{'\x01', '\x02', '\x03'}, {&a, &b, &c}, look);
  EXPECT_EQ(Editor().Caption(), "Geräte mit den Adressen: 1, 2, 3");
  EXPECT_EQ(view.OkText, "OK");
  EXPECT_FALSE(view.AddressGroupEnabled);
  EXPECT_FALSE(view.AddressFieldEnabled);
  EXPECT_TRUE(view.DateTimeEnabled);
  EXPECT_FALSE(view.OptionsPageVisible);
  EXPECT_FALSE(view.ProgramsPageVisible);
  // A cancelled all-devices session writes nothing, and neither do the earlier cancelled runs.
  EXPECT_TRUE(device_.writes.empty());

  // Each entry point writes a trace-level log line under its own name, found here anywhere among
  // the recorded traces.
  const std::vector<std::string> traces = log_.Texts(kTraceLevel);
  for (const char* trace : {"TParameterForm.ExecuteEditNew", "TParameterForm.ExecuteEditOne",
                            "TParameterForm.ExecuteEditAll"}) {
    EXPECT_NE(std::find(traces.begin(), traces.end(), trace), traces.end()) << trace;
  }
}

TEST_F(ParameterEditorTest, ResetDefaultsFollowFamilyLevelAndSettings) {
  struct Case {
    const char* name;
    TFamilyChoice choice;
    bool resetThird, negative, curveFamily, levantisViews;
  };
  // Level 0 disables the third reset option, the negative display and the curve family. Oktavis
  // from level 1 enables all three. Levantis enables the first two, disables the curve family and
  // adds the Numeric5 and switch-test views.
  const Case cases[] = {
      {"OKTAVIS 199906", {0, false}, false, false, false, false},
      {"OKTAVIS 200202", {1, false}, true, true, true, false},
      {"LEVANTIS 200401", {3, true}, true, true, false, true},
      {"LEVANTIS 200801", {4, true}, true, true, false, true},
  };
  settings_.Language = 1;
  settings_.DefaultPasswords = "1111 2222";  // the third keeps its default
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.familyAnswer = EncodeFamilyChoice(c.choice);
    TParameterSet set;
    TEditorView view;
    Editor().ExecuteEditNew("", [&] {
      set = Editor().Set();
      view = Editor().View();
      return false;
    });
    // The family chosen in the dialog is written back through the family-choice callback for the
    // next new set.
    EXPECT_EQ(familyChoice_, dialogs_.familyAnswer);
    EXPECT_EQ(set.Family, c.choice.Levantis ? kFamilyLevantis : kFamilyOktavis);
    EXPECT_EQ(set.Level, c.choice.Level);
    EXPECT_EQ(view.ResetThirdEnabled, c.resetThird);
    EXPECT_EQ(view.NegativeEnabled, c.negative);
    EXPECT_EQ(view.CurveFamilyEnabled, c.curveFamily);
    EXPECT_EQ(view.Numeric5Enabled, c.levantisViews);
    EXPECT_EQ(view.SwitchTestEnabled, c.levantisViews);
    const TCommonSettings& common = set.Common;
    // The first six display flags default to on and the seventh to off, while the last two follow
    // the Levantis views.
    EXPECT_EQ(common.Display,
              (std::array<bool, kDisplayFlags>{true, true, true, true, true, true, false,
                                               c.levantisViews, c.levantisViews}));
    EXPECT_EQ(common.Language, 1);
    EXPECT_EQ(common.Contrast, 60);
    EXPECT_FALSE(common.Negative);
    EXPECT_EQ(common.Reset, 0);
    EXPECT_EQ(common.Address, "");
    EXPECT_FALSE(common.Clock.DateSet || common.Clock.TimeSet);
    EXPECT_EQ(common.Unit1, "XXXX");
    EXPECT_EQ(common.Unit2, "XXXX");
    EXPECT_EQ(Editor().PasswordText(0), "1111");
    EXPECT_EQ(Editor().PasswordText(1), "2222");
    EXPECT_EQ(Editor().PasswordText(2), "6925");
    EXPECT_FALSE(common.PasswordsActive);
    EXPECT_EQ(common.ActiveProgram, "1");
    // Every access flag starts on.
    EXPECT_EQ(std::count(common.Access.begin(), common.Access.end(), true), kAccessFlags);
    for (const TProgramSlot& slot : set.Slots) {
      EXPECT_FALSE(slot.Present);
      EXPECT_EQ(slot.Program, DefaultProgram(set.Family, set.Level));
    }
    EXPECT_EQ(set.Groups, (std::array<bool, kGroupCount>{}));
  }
  // Cancelling the family dialog opens nothing.
  dialogs_.familyAnswer = -1;
  bool shown = false;
  // The assignment returns true; the test only checks whether the window ran at all.
  Editor().ExecuteEditNew("", [&] { return shown = true; });
  EXPECT_FALSE(shown);
}

// ---------------------------------------------------------------------------
// Selection and fields

TEST_F(ParameterEditorTest, EveryChangeSelectsItsGroupAndOnlyAChangeDoes) {
  struct Case {
    const char* name;
    std::function<void(TParameterEditor&)> change;
    std::optional<TGroup> selects;
  };
  // Each case starts with a fresh read and no group selected. A value equal to what was read
  // selects nothing: language 0, contrast 60 and the first password as read. So does a refused
  // input such as station address 128 or 30 February, and the active program belongs to no group.
  const Case cases[] = {
      {"address", [](auto& e) { e.SetAddressText(QStringLiteral("12")); }, TGroup::Address},
      {"language", [](auto& e) { e.SetLanguage(4); }, TGroup::Language},
      {"same language", [](auto& e) { e.SetLanguage(0); }, std::nullopt},
      {"contrast", [](auto& e) { e.SetContrast(75); }, TGroup::Display},
      {"same contrast", [](auto& e) { e.SetContrast(60); }, std::nullopt},
      {"Negativ", [](auto& e) { e.SetNegative(true); }, TGroup::Display},
      {"reset", [](auto& e) { e.SetReset(1); }, TGroup::Reset},
      {"menu box", [](auto& e) { e.SetDisplayFlag(kDisplayStatistics, false); }, TGroup::Menu},
      {"unit", [](auto& e) { e.SetUnit(2, QStringLiteral("kN")); }, TGroup::Units},
      {"password", [](auto& e) { e.PasswordLeft(1, QStringLiteral("1234")); }, TGroup::Passwords},
      {"same password", [](auto& e) { e.PasswordLeft(0, QStringLiteral("7403")); }, std::nullopt},
      {"Aktiviert", [](auto& e) { e.SetPasswordsActive(true); }, TGroup::Passwords},
      {"access box", [](auto& e) { e.SetAccess(13, false); }, TGroup::Access},
      {"monitoring", [](auto& e) { e.SetProfibusWatch(true); }, TGroup::Profibus},
      {"source", [](auto& e) { e.SetProfibusSource(2); }, TGroup::Profibus},
      {"station address", [](auto& e) { e.ProfibusAddressLeft(QStringLiteral("17")); },
       TGroup::Profibus},
      {"station address 128", [](auto& e) { e.ProfibusAddressLeft(QStringLiteral("128")); },
       std::nullopt},
      {"date", [](auto& e) { e.DateLeft(QStringLiteral("24.12.2024")); }, TGroup::DateTime},
      {"invalid date", [](auto& e) { e.DateLeft(QStringLiteral("30.02.2024")); }, std::nullopt},
      {"time", [](auto& e) { e.TimeLeft(QStringLiteral("6:30")); }, TGroup::DateTime},
      {"active program", [](auto& e) { e.SetActiveProgram(QStringLiteral("7")); }, std::nullopt},
  };
  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<bool, kGroupCount> groups{};
    EditOne(entry, [&] {
      c.change(Editor());
      groups = Editor().Set().Groups;
      return false;
    });
    std::array<bool, kGroupCount> expected{};
    if (c.selects) {
      // A TGroup value is the index of its flag in the Groups array.
      expected[static_cast<std::size_t>(*c.selects)] = true;
    }
    EXPECT_EQ(groups, expected);
  }
}

TEST_F(ParameterEditorTest, FieldRulesKeepValidValuesAndRestoreTheRest) {
  TParameterEditor& e = Editor();
  // The mode is set directly, without an Execute call, so only the field rules are exercised.
  e.SetEditorMode(TEditorMode::OneDevice);

  // Passwords: a number shown with four digits; a repeat that is not
  // confirmed keeps the previous one.
  EXPECT_EQ(e.PasswordLeft(0, QStringLiteral("42")), "0042");
  // The repeat dialog gets the parsed number, 42, not the shown text "0042".
  EXPECT_EQ(dialogs_.repeated, std::vector<int>{42});
  dialogs_.repeatConfirmed = false;
  // Groups are cleared so the check below sees that a refused repeat selects nothing.
  e.DeselectGroups();
  EXPECT_EQ(e.PasswordLeft(2, QStringLiteral("9999")), "6925");
  EXPECT_FALSE(e.Set().GroupSelected(TGroup::Passwords));

  // Units: an empty field is "XXXX" again.
  e.SetUnit(1, QString());
  EXPECT_EQ(e.UnitLeft(1), "XXXX");
  e.SetUnit(2, QStringLiteral("kNm"));
  EXPECT_EQ(e.UnitLeft(2), "kNm");

  // Date and time: a valid entry in the standard form, anything else gives
  // back the previous value.
  EXPECT_EQ(e.DateLeft(QStringLiteral("1.2.24")), "01.02.2024");
  // A two-digit year expands to 20xx. The 29th of February 2023 does not exist, and "morgen" is no
  // date, so both give back the previous date. The ISO form below is accepted and shown in the
  // standard form.
  EXPECT_EQ(e.DateLeft(QStringLiteral("29.2.2023")), "01.02.2024");
  EXPECT_EQ(e.DateLeft(QStringLiteral("morgen")), "01.02.2024");
  EXPECT_EQ(e.DateLeft(QStringLiteral("2024-12-31")), "31.12.2024");
  // 24:00:00 is refused, and with no earlier time the result is empty. 12:61 is refused the same
  // way and keeps 23:59:58.
  EXPECT_EQ(e.TimeLeft(QStringLiteral("24:00:00")), "");
  EXPECT_EQ(e.TimeLeft(QStringLiteral("23:59:58")), "23:59:58");
  EXPECT_EQ(e.TimeLeft(QStringLiteral("12:61")), "23:59:58");
  // Each tick adds one second, so two ticks from 23:59:58 cross midnight and move the date from
  // 31.12.2024 to 01.01.2025.
  e.ClockTick();
  EXPECT_EQ(e.TimeText(), "23:59:59");
  e.ClockTick();
  EXPECT_EQ(e.TimeText(), "00:00:00");
  EXPECT_EQ(e.DateText(), "01.01.2025");

  // PROFIBUS station address 0..127, integers only.
  for (const char* bad : {"128", "-1", "1a", ""}) {
    // Out of range, negative, not an integer and empty: each gives back "0", the previous value.
    EXPECT_EQ(e.ProfibusAddressLeft(QString::fromLatin1(bad)), "0") << bad;
  }
  EXPECT_EQ(e.ProfibusAddressLeft(QStringLiteral("127")), "127");
}

TEST_F(ParameterEditorTest, AnEmptyClockDoesNotTick) {
  TParameterEditor& e = Editor();
  // With neither date nor time set, a tick starts no clock and both stay empty.
  e.ClockTick();
  EXPECT_EQ(e.TimeText(), "");
  EXPECT_EQ(e.DateText(), "");
}

TEST_F(ParameterEditorTest, CancelAsksOnlyWhenSomethingWouldBeWritten) {
  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4);
  // Nothing selected means no write would happen, so cancel ends at once without asking.
  EditOne(entry, [&] {
    // Nothing selected: the step count stays below 4.
    EXPECT_LT(Editor().StepCount(), 4);
    EXPECT_TRUE(Editor().CancelClick());
    EXPECT_TRUE(Questions().empty());

    Editor().SetLanguage(2);
    // One change selects a group and raises the step count to 4, and from then on cancel asks
    // first.
    EXPECT_EQ(Editor().StepCount(), 4);
    prompts_.Answer(TPromptResult::No);
    // The scripted No keeps the window open. Only one No is scripted, so the second, identical
    // question lets the cancel through.
    EXPECT_FALSE(Editor().CancelClick());
    EXPECT_TRUE(Editor().CancelClick());
    return false;
  });
  EXPECT_EQ(Questions(),
            (std::vector<QString>(
                2, QStringLiteral("Möchten Sie die Einstellungen wirklich verwerfen?"))));
  EXPECT_TRUE(device_.writes.empty());
}

// ---------------------------------------------------------------------------
// Slots

TEST_F(ParameterEditorTest, DropAsksTargetThenSourceAndCopiesTheWholeProgram) {
  dialogs_.familyAnswer = EncodeFamilyChoice({4, false});
  Editor().ExecuteEditNew("", [&] {
    TParameterEditor& e = Editor();
    TProgramSlot& three = e.MutableSet().Slots[3];
    three.Present = true;
    three.Program.Name = "Lager_6204";
    three.Program.Zoom = {1.0, 2.0, 3.0, 4.0};
    three.Program.Windows[2].Kind = 5;

    // The first drop is declined, so slot 5 stays empty. The second one copies the whole program,
    // down to its windows, and marks the target present and selected.
    prompts_.Answer(TPromptResult::No);
    e.DropSlot(3, 5);
    EXPECT_FALSE(e.Set().Slots[5].Present);

    e.DropSlot(3, 5);
    const TProgramSlot& five = e.Set().Slots[5];
    EXPECT_EQ(five.Program, e.Set().Slots[3].Program);
    EXPECT_TRUE(five.Present);
    EXPECT_TRUE(five.Selected);
    // Present slots show "<slot>:<name>", and empty ones show only their number.
    EXPECT_EQ(e.SlotCaption(5), "5:Lager_6204");
    EXPECT_EQ(e.SlotCaption(6), "6");
    return false;
  });
  // The question names the target slot first and then the source.
  EXPECT_EQ(Questions(),
            (std::vector<QString>(
                2, QStringLiteral("Soll Programm 5 durch Programm 3 ersetzt werden?"))));
}

TEST_F(ParameterEditorTest, DeviceModeReadsAbsentSlotsBeforeUsingThem) {
  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4);
  programs_.result = kProgramChanged;
  programs_.change = [](TProgramRec& program) { program.Name = "Neu"; };
  EditOne(entry, [&] {
    TParameterEditor& e = Editor();
    // Dragging an unread slot reads it first; its own calibrate flag goes,
    // the copy's is set.
    e.DropSlot(2, 9);
    // In device mode a slot that was never read is read from the instrument before it can be
    // dragged, and only slot 2 is read.
    EXPECT_EQ(device_.programReads, std::vector<int>{2});
    EXPECT_TRUE(e.Set().Slots[2].Present);
    // The source loses its calibrate flag after the copy, and the copy gets it.
    EXPECT_FALSE(e.Set().Slots[2].Calibrate);
    EXPECT_EQ(e.Set().Slots[9].Program.Name, "Geraet_2");
    EXPECT_TRUE(e.Set().Slots[9].Calibrate);

    // Opening a slot reads it, hands it to the program editor and takes
    // the changed program.
    e.MutableSet().Common.Unit1.clear();
    e.OpenSlot(4);
    EXPECT_EQ(device_.programReads, (std::vector<int>{2, 4}));
    const TProgramSlot& four = e.Set().Slots[4];
    // A kProgramChanged result takes the edited program and marks the slot present, selected and
    // to be calibrated.
    EXPECT_TRUE(four.Present && four.Selected && four.Calibrate);
    EXPECT_EQ(four.Program.Name, "Neu");

    // A read that fails leaves the slot absent and the editor closed.
    device_.programOk = false;
    device_.programUnreadable = {QStringLiteral("Programm lesen: gm: Antwort unlesbar: x y")};
    // The failed read leaves slot 6 absent. The program editor is not called, and the reply
    // problem is shown as a message.
    e.OpenSlot(6);
    EXPECT_FALSE(e.Set().Slots[6].Present);
    return false;
  });
  ASSERT_EQ(programs_.contexts.size(), 1u);
  // For this Oktavis level-4 instrument at address 5, the context passes both above-level flags,
  // feature level 2 and the slot number.
  TProgramEditContext expected;
  expected.Address = 5;
  expected.AboveLevel1 = true;
  expected.AboveLevel2 = true;
  expected.FeatureLevel = 2;
  expected.Unit1 = "XXXX";
  expected.Unit2 = "XXXX";
  expected.Slot = 4;
  EXPECT_EQ(programs_.contexts[0], expected);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].contains(QStringLiteral("gm: Antwort unlesbar: x y")));
}

TEST_F(ParameterEditorTest, FileModeOpensAbsentSlotsWithDefaultsAndCalibrationCounts) {
  // In file mode, an absent slot opens with the family's default program and no device read. The
  // context has address -1 and feature level 1 for this Levantis level-3 set, and a
  // calibration-only change still marks the slot present, selected and to be calibrated.
  dialogs_.familyAnswer = EncodeFamilyChoice({3, true});
  programs_.result = kProgramCalibrationChanged;
  Editor().ExecuteEditNew("", [&] {
    Editor().OpenSlot(0);
    return false;
  });
  const TProgramSlot& slot = Editor().Set().Slots[0];
  EXPECT_TRUE(slot.Present && slot.Selected && slot.Calibrate);
  EXPECT_EQ(slot.Program, DefaultProgram(kFamilyLevantis, 3));
  ASSERT_EQ(programs_.contexts.size(), 1u);
  EXPECT_EQ(programs_.contexts[0].Address, -1);
  EXPECT_TRUE(programs_.contexts[0].Levantis);
  EXPECT_EQ(programs_.contexts[0].FeatureLevel, 1);
  EXPECT_TRUE(device_.programReads.empty());
}

TEST_F(ParameterEditorTest, ADeletedProgramIsWrittenAsTheDefault) {
  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4);
  EditOne(entry, [&] {
    // The first deletion is declined and keeps slot 7; the second empties it. OK then asks about
    // the transfer.
    prompts_.Answer(TPromptResult::No);
    Editor().DeleteSlot(7);
    EXPECT_FALSE(Editor().Set().Slots[7].Present);
    Editor().DeleteSlot(7);
    return Editor().OkClick();
  });
  EXPECT_EQ(Questions(),
            (std::vector<QString>{
                QStringLiteral("Soll Programm 7 gelöscht werden?"),
                QStringLiteral("Soll Programm 7 gelöscht werden?"),
                QStringLiteral("Möchten Sie die Einstellungen ins Gerät übertragen?")}));
  ASSERT_EQ(device_.writes.size(), 1u);
  // A deleted slot is sent as present and selected with the default program, so the instrument's
  // program is overwritten, and the write is for this device only.
  const TProgramSlot& written = device_.writes[0].Set.Slots[7];
  EXPECT_TRUE(written.Present && written.Selected);
  EXPECT_EQ(written.Program, DefaultProgram(kFamilyOktavis, 4));
  EXPECT_FALSE(device_.writes[0].AllDevices);
}

TEST_F(ParameterEditorTest, ProgramFilesCarryOneSlotToAnother) {
  dialogs_.familyAnswer = EncodeFamilyChoice({4, false});
  const std::string file = temp_.File("welle.prg");
  Editor().ExecuteEditNew("", [&] {
    TParameterEditor& e = Editor();
    TProgramSlot& two = e.MutableSet().Slots[2];
    two.Present = true;
    two.Program.Name = "Welle_\xD6l/2";
    two.Program.ReferenceX = 2.5;
    // Each file dialog takes the next scripted path: first to save slot 2, then to load it into
    // slot 9.
    files_.Answer(QString::fromStdString(file));
    e.SaveSlot(2);
    files_.Answer(QString::fromStdString(file));
    e.LoadSlot(9);
    return false;
  });
  ASSERT_EQ(files_.asked.size(), 2u);
  // The suggested file name comes from the program name, with underscores as spaces and '/' as
  // '_'. The loaded program keeps its name unchanged.
  EXPECT_EQ(files_.asked[0].FileName, "Welle Ol_2");
  EXPECT_EQ(files_.asked[0].Filter, "OKTAVIS Messprogramm (*.prg)|*.prg");
  EXPECT_EQ(files_.asked[1].Title, "Parameter-Datei auswählen");
  EXPECT_EQ(files_.asked[1].Filter, "OKTAVIS Messprogramm (*.prg)|*.prg|Alle Dateien (*.*)|*.*");
  // Loading into slot 9 asks before replacing it, and the question asked here lets the load go
  // through.
  EXPECT_EQ(Questions(), std::vector<QString>{QStringLiteral("Soll Programm 9 ersetzt werden?")});
  const TParameterSet& set = Editor().Set();
  // The same values as the file form shows them.
  EXPECT_EQ(ProgramKeyLines(set.Slots[9].Program, kFamilyOktavis),
            ProgramKeyLines(set.Slots[2].Program, kFamilyOktavis));
  EXPECT_EQ(set.Slots[9].Program.Name, "Welle_\xD6l/2");
  EXPECT_TRUE(set.Slots[9].Selected);
}

// ---------------------------------------------------------------------------
// Files

TEST_F(ParameterEditorTest, OpenedFileSavesIntoItselfWithoutQuestionAndLosesItsSignature) {
  // The file is written with the Language group selected and slot 4 present, then signed, so it
  // verifies before the editor opens it.
  const std::string path = WriteFile("linie.txt", [](TParameterSet& set) {
    set.SelectGroup(TGroup::Language);
    set.Common.Language = 3;
    set.Slots[4].Present = set.Slots[4].Selected = true;
    set.Slots[4].Program.Name = "Achse";
  });
  Sign(path);
  ASSERT_EQ(VerifySignatureFile(path), 1);

  TParameterSet opened;
  Editor().ExecuteEditNew(path, [&] {
    opened = Editor().Set();
    // OK on an opened file saves into that same file, with no file dialog and no question.
    return Editor().OkClick();
  });
  EXPECT_TRUE(files_.asked.empty());
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_EQ(opened.Common.Language, 3);
  EXPECT_TRUE(opened.Slots[4].Present);
  // Opening selects no group, even though the file held the language.
  EXPECT_EQ(opened.Groups, (std::array<bool, kGroupCount>{}));
  EXPECT_TRUE(Editor().Caption().endsWith(QStringLiteral("linie.txt")));

  TIniStore saved;
  ASSERT_TRUE(saved.LoadFromFile(path));
  // Saving drops the signature, so the file no longer verifies as signed.
  EXPECT_FALSE(saved.ValueExists(kSecuritySection, "Signature"));
  EXPECT_EQ(VerifySignatureFile(path), 0);
  EXPECT_EQ(saved.ReadString("PROGRAM 04", "name", ""), "Achse");
  EXPECT_EQ(saved.ReadString(kCommonSection, "language", ""), "3");
  // Reopened later, the set keeps its firmware level.
  EXPECT_EQ(saved.ReadString(kSecuritySection, "Info", ""), "OKTAVIS 6148 VERSION: 200801");
}

TEST_F(ParameterEditorTest, NewSetAsksForAFileAndMergesOnlyAfterConsent) {
  const std::string existing =
      WriteFile("alt.txt", [](TParameterSet& set) { set.SelectGroup(TGroup::Access); });
  dialogs_.familyAnswer = EncodeFamilyChoice({4, false});
  // The one scripted No declines the first merge. The second merge question is not declined, so
  // the existing file is updated.
  prompts_.Answer(TPromptResult::No);
  Editor().ExecuteEditNew("", [&] {
    Editor().SetContrast(20);
    files_.Answer(QString::fromStdString(existing));
    // A declined merge makes OK return false, so the window stays open.
    EXPECT_FALSE(Editor().OkClick());  // merge declined
    files_.Answer(QString::fromStdString(existing));
    return Editor().OkClick();
  });
  ASSERT_EQ(files_.asked.size(), 2u);
  EXPECT_EQ(files_.asked[0].Title, "Name für Parameter-Datei angeben");
  EXPECT_EQ(files_.asked[0].FileName, "Neue Geräteparameter");
  EXPECT_EQ(files_.asked[0].Filter, "OKTAVIS Parameter (*.txt)|*.txt");
  // Both questions name the existing file.
  EXPECT_EQ(Questions(), std::vector<QString>(2, MergeIntoExistingQuestion(existing)));
  TIniStore saved;
  ASSERT_TRUE(saved.LoadFromFile(existing));
  EXPECT_EQ(saved.ReadString(kCommonSection, "contrast", ""), "20");
  // The merge keeps the access group the file already had and adds the new contrast.
  EXPECT_TRUE(saved.ValueExists(kCommonSection, "access"));
}

TEST_F(ParameterEditorTest, ACopyOfAnOpenedFileHoldsWhatWasLoaded) {
  const std::string path = WriteFile("quelle.txt", [](TParameterSet& set) {
    set.SelectGroup(TGroup::Display);
    set.SelectGroup(TGroup::Units);
    set.Common.Contrast = 41;
    set.Common.Unit1 = "kN";
    set.Slots[3].Present = set.Slots[3].Selected = true;
    set.Slots[3].Program.Name = "Kopie";
  });
  const std::string copy = temp_.File("kopie.txt");
  // Opening the file and saving a copy at once must keep exactly what was loaded, group by group.
  Editor().ExecuteEditNew(path, [&] {
    files_.Answer(QString::fromStdString(copy));
    Editor().SaveCopy();
    return false;
  });
  ASSERT_EQ(files_.asked.size(), 1u);
  EXPECT_EQ(files_.asked[0].FileName, "Gesicherte Geräteparameter");
  TIniStore saved;
  ASSERT_TRUE(saved.LoadFromFile(copy));
  EXPECT_EQ(saved.ReadString(kCommonSection, "contrast", ""), "41");
  // Both units go on one line, Unit1 first, and the second unit keeps its default "XXXX".
  EXPECT_EQ(saved.ReadString(kCommonSection, "units", ""), "kN XXXX");
  EXPECT_EQ(saved.ReadString("PROGRAM 03", "name", ""), "Kopie");
  // Groups the file did not hold are not invented.
  EXPECT_FALSE(saved.ValueExists(kCommonSection, "access"));
  EXPECT_FALSE(saved.ValueExists(kCommonSection, "passwords"));
}

TEST_F(ParameterEditorTest, BadFilesAreListedAndOpenOnlyAfterConsent) {
  const std::string path = temp_.File("kaputt.txt");
  // contrast holds no number, and passwords holds a value that cannot be read as passwords;
  // language and the program section are readable.
  ASSERT_TRUE(WriteFileBytes(path,
                             "[COMMON]\r\ncontrast=hell\r\nlanguage=2\r\npasswords=xyz\r\n\r\n"
                             "[PROGRAM 01]\r\nname=Ok\r\n"));
  for (const bool consent : {false, true}) {
    SCOPED_TRACE(consent);
    prompts_.asked.clear();
    // The question lists each problem by section and key, plus the file name and the problem's
    // line, 2, since contrast follows the section header.
    prompts_.Answer(consent ? TPromptResult::Yes : TPromptResult::No);
    bool shown = false;
    TParameterSet set;
    Editor().ExecuteEditNew(path, [&] {
      shown = true;
      set = Editor().Set();
      files_.Answer(QString::fromStdString(temp_.File("kopie.txt")));
      Editor().SaveCopy();
      return false;
    });
    ASSERT_EQ(Questions().size(), 1u);
    const QString question = Questions()[0];
    EXPECT_TRUE(question.contains(QStringLiteral("COMMON/contrast"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("kaputt.txt:2:")));
    EXPECT_EQ(shown, consent);
    if (consent) {
      EXPECT_EQ(set.Common.Language, 2);
      EXPECT_TRUE(set.Slots[1].Present);
      // Unreadable passwords are the zero fallback and never saved.
      EXPECT_EQ(set.Common.Master, 0);
      TIniStore copy;
      ASSERT_TRUE(copy.LoadFromFile(temp_.File("kopie.txt")));
      // The copy leaves the fallback passwords out but keeps the readable language.
      EXPECT_FALSE(copy.ValueExists(kCommonSection, "passwords"));
      EXPECT_TRUE(copy.ValueExists(kCommonSection, "language"));
    }
  }

  // A refused file: a message, and the window stays closed.
  const std::string empty = temp_.File("leer.txt");
  // A file with no parameter section is refused: no question, a message naming the file, and no
  // window.
  ASSERT_TRUE(WriteFileBytes(empty, "[ANDERES]\r\nx=1\r\n"));
  prompts_.asked.clear();
  bool shown = false;
  Editor().ExecuteEditNew(empty, [&] { return shown = true; });
  EXPECT_FALSE(shown);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].contains(QStringLiteral("leer.txt")));
}

// ---------------------------------------------------------------------------
// One device

TEST_F(ParameterEditorTest, ANewAddressMustBeFreeAndInRange) {
  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4);
  const TDeviceEntry other = Entry("40404", 7, kFamilyOktavis, kOktavisL4);
  device_.answering = {9};
  // 150 is outside 0 to 99, 7 belongs to another listed device, and 9 answers a probe, so each of
  // these OKs is refused with a message.
  const int address = EditOne(entry,
                              [&] {
                                TParameterEditor& e = Editor();
                                for (const char* refused : {"150", "7", "9"}) {
                                  e.SetAddressText(QString::fromLatin1(refused));
                                  EXPECT_FALSE(e.OkClick()) << refused;
                                }
                                // Its own address needs no probe.
                                e.SetAddressText(QStringLiteral("5"));
                                EXPECT_TRUE(e.OkClick());
                                e.SetAddressText(QStringLiteral("12"));
                                return e.OkClick();
                              },
                              {&entry, &other});
  // Only 9 and 12 are probed: 150 fails the range check and 7 the list check before any probe.
  EXPECT_EQ(device_.probed, (std::vector<int>{9, 12}));
  const std::vector<QString> messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("0 bis 99")));
  EXPECT_TRUE(messages[1].contains(QStringLiteral("Presse 7 (40404)")));
  EXPECT_TRUE(messages[2].contains(QStringLiteral("antwortet")));
  EXPECT_EQ(address, 12);
  // Only one write reaches the device, and it carries the last address set, which ExecuteEditOne
  // also returns.
  ASSERT_EQ(device_.writes.size(), 1u);
  EXPECT_EQ(device_.writes[0].Set.Common.Address, "12");
}

TEST_F(ParameterEditorTest, AnUnreadableReplyKeepsTheEditorClosed) {
  // The failed common read keeps the window closed, shows the reply problem as a message and
  // returns -1.
  device_.commonOk = false;
  device_.commonUnreadable = {QStringLiteral("Kontrast lesen: rc: Antwort unlesbar: hell")};
  bool shown = false;
  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4);
  EXPECT_EQ(EditOne(entry, [&] { return shown = true; }), -1);
  EXPECT_FALSE(shown);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].contains(QStringLiteral("rc: Antwort unlesbar: hell")));
  EXPECT_TRUE(device_.writes.empty());
}

TEST_F(ParameterEditorTest, TakingAFileSelectsItsGroupsAndProgramsButNeverTheAddress) {
  const std::string good = WriteFile("gut.txt", [](TParameterSet& set) {
    for (const TGroup group :
         {TGroup::Address, TGroup::Language, TGroup::Units, TGroup::Profibus}) {
      set.SelectGroup(group);
    }
    set.Common.Address = "33";
    set.Common.Language = 5;
    set.Common.Unit2 = "bar";
    set.Slots[6].Present = set.Slots[6].Selected = true;
    set.Slots[6].Program.Name = "Aus_Datei";
  });
  // A Levantis file, which this Oktavis instrument refuses to take.
  const std::string levantis = WriteFile(
      "levantis.txt", [](TParameterSet& set) { set.SelectGroup(TGroup::Language); },
      kFamilyLevantis, 4);
  const std::string tampered = temp_.File("manipuliert.txt");
  {
    TIniStore file;
    ASSERT_TRUE(file.LoadFromFile(good));
    // The file is signed before the language changes, so its signature no longer matches.
    file.WriteInteger(kSecuritySection, "Signature", ComputeSignature(file));
    file.WriteString(kCommonSection, "language", "6");
    ASSERT_TRUE(file.SaveToFile(tampered));
  }

  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4, 1);
  EditOne(entry, [&] {
    TParameterEditor& e = Editor();
    const TParameterSet before = e.Set();

    files_.Answer(QString::fromStdString(levantis));
    e.TakeFile();
    // The Levantis file is refused with a message quoting its family, and the set stays as it was.
    EXPECT_EQ(e.Set(), before);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(!Messages().empty() && Messages()[0].contains(QStringLiteral("LEVANTIS 2875")));

    // The first take of the tampered file is declined: the verdict says invalid and the set is
    // unchanged. The second take is not declined.
    prompts_.Answer(TPromptResult::No);
    files_.Answer(QString::fromStdString(tampered));
    e.TakeFile();
    EXPECT_EQ(e.VerdictKind(), TVerdictKind::Invalid);
    EXPECT_EQ(e.Verdict(), "Signatur ungültig! Die Datei könnte nach dem Backup manipuliert sein.");
    EXPECT_EQ(e.Set(), before);

    files_.Answer(QString::fromStdString(tampered));
    e.TakeFile();  // confirmed this time
    return false;
  });
  EXPECT_EQ(Questions(),
            std::vector<QString>(2, QStringLiteral("Die Signatur der Datei ist ungültig. "
                                                   "Trotzdem übernehmen?")));
  const TParameterSet& set = Editor().Set();
  EXPECT_EQ(set.Common.Language, 6);
  EXPECT_EQ(set.Common.Unit2, "bar");
  // The address stays the device's own, 5, and the Address group is not selected, even though the
  // file held address 33.
  EXPECT_EQ(set.Common.Address, "5");
  EXPECT_TRUE(set.GroupSelected(TGroup::Language));
  EXPECT_TRUE(set.GroupSelected(TGroup::Units));
  EXPECT_FALSE(set.GroupSelected(TGroup::Address));
  // Groups and slots from the file are selected, but the address is not, and PROFIBUS is not
  // either, since this entry has hardware 1.
  EXPECT_FALSE(set.GroupSelected(TGroup::Profibus));  // the instrument has none
  EXPECT_FALSE(set.GroupSelected(TGroup::Access));
  const TProgramSlot& six = set.Slots[6];
  EXPECT_TRUE(six.Present && six.Selected);
  // A slot taken from a file is not marked for calibration.
  EXPECT_FALSE(six.Calibrate);
  EXPECT_EQ(six.Program.Name, "Aus_Datei");
  EXPECT_TRUE(device_.writes.empty());  // nothing goes out before OK
}

TEST_F(ParameterEditorTest, CompareReadsTheInstrumentNowAndTransferAsksTheOkQuestion) {
  device_.common.Contrast = 50;
  const TDeviceEntry entry = Entry("58203", 5, kFamilyOktavis, kOktavisL4);
  compareAnswer_ = true;
  // The edits are made after the open, and the instrument's contrast then changes, so only a fresh
  // read shows 55.
  const int address = EditOne(entry, [&] {
    TParameterEditor& e = Editor();
    e.SetContrast(70);
    e.OpenSlot(3);
    e.MutableSet().Slots[3].Program.Zoom[1] = 500.0;
    e.SetSlotSelected(3, true);
    device_.common.Contrast = 55;  // changed at the instrument meanwhile
    return e.CompareWithDevice();
  });
  EXPECT_EQ(address, 5);
  // Comparing reads the common settings again and slot 3 again, which makes two reads of each.
  EXPECT_EQ(device_.commonReads, 2);
  EXPECT_EQ(device_.programReads, (std::vector<int>{3, 3}));
  ASSERT_TRUE(compared_.has_value());
  std::vector<std::string> differing;
  for (const TParameterDifference& row : *compared_) {
    if (row.Differs) {
      differing.push_back(row.Section + "/" + row.Key + ": " + row.Left + " -> " + row.Right);
    }
  }
  // The left side is the instrument and the right the editor. The program's zoom shows the read
  // value 103 (100 + slot 3) against the edited 500.
  EXPECT_EQ(differing, (std::vector<std::string>{
                           "COMMON/contrast: 55 -> 70",
                           "PROGRAM 03/zoom: 0.000000 103.000000 0.000000 4095.000000 -> "
                           "0.000000 500.000000 0.000000 4095.000000"}));
  // A true answer from the compare dialog acts as OK: it asks the same transfer question and
  // writes once, and the editor returns the address.
  EXPECT_EQ(
      Questions(),
      std::vector<QString>{QStringLiteral("Möchten Sie die Einstellungen ins Gerät übertragen?")});
  ASSERT_EQ(device_.writes.size(), 1u);
}

// ---------------------------------------------------------------------------
// All devices

TEST_F(ParameterEditorTest, AllDevicesWriteCommonSettingsPerInstrument) {
  const TDeviceEntry a = Entry("1", 3, kFamilyOktavis, kOktavisL4);
  const TDeviceEntry b = Entry("2", 7, kFamilyLevantis, kLevantisL3);
  const TDeviceEntry c = Entry("3", 12, kFamilyOktavis, kOktavisL0);
  // The device list is in reverse order, yet the writes follow the address bytes 3, 7 and 12
  // ('\x0c').
  Editor().ExecuteEditAll(std::string{'\x03', '\x07', '\x0c'}, {&c, &b, &a}, [&] {
    TParameterEditor& e = Editor();
    EXPECT_TRUE(e.View().NegativeEnabled);
    EXPECT_TRUE(e.View().CurveFamilyEnabled);
    e.SetContrast(40);
    e.SetNegative(true);
    e.SetDisplayFlag(kDisplayCurveFamily, true);
    // The address field is disabled in this mode, so the text is ignored and no Address group is
    // selected.
    e.SetAddressText(QStringLiteral("50"));  // the field is disabled
    return e.OkClick();
  });
  EXPECT_EQ(Questions(), std::vector<QString>{QStringLiteral(
                             "Möchten Sie die Grundeinstellungen an alle Geräte übertragen?")});
  ASSERT_EQ(device_.writes.size(), 3u);
  const struct {
    int address, family, level;
    bool negative, curveFamily;
  } expected[] = {{3, kFamilyOktavis, 4, true, true},
                  {7, kFamilyLevantis, 3, true, false},
                  {12, kFamilyOktavis, 0, false, false}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TFakeDevice::TWrite& write = device_.writes[i];
    EXPECT_TRUE(write.AllDevices);
    EXPECT_EQ(write.Device.Address, expected[i].address);
    EXPECT_EQ(write.Device.Family, expected[i].family);
    EXPECT_EQ(write.Device.Level, expected[i].level);
    EXPECT_EQ(write.Set.Family, expected[i].family);
    EXPECT_EQ(write.Set.Common.NegativeEnabled, expected[i].negative);
    EXPECT_EQ(write.Set.Common.CurveFamilyEnabled, expected[i].curveFamily);
    EXPECT_EQ(write.Set.Common.Contrast, 40);
    EXPECT_TRUE(write.Set.GroupSelected(TGroup::Display));
    EXPECT_FALSE(write.Set.GroupSelected(TGroup::Address));
    // All-devices writes carry only common settings, never a program slot.
    for (const TProgramSlot& slot : write.Set.Slots) {
      EXPECT_FALSE(slot.Selected);
    }
  }
}

// ---------------------------------------------------------------------------
// On the simulated bus, through the program's transfer

class ParameterEditorBusTest : public ParameterEditorTest {
 protected:
  ParameterEditorBusTest() {
    // A link at 9600 baud, no parity, with one simulated Oktavis instrument at address 4, which
    // the edited entry below matches.
    link_.ConfigureLink({1, 1, 9600, 'N', true, false});
    trivalon::sim::TInstrumentConfig config;
    config.Identity.Family = kFamilyOktavis;
    config.Identity.SerialNumber = "58203";
    config.Identity.FirmwareVersion = kOktavisL4;
    config.Identity.Hardware = 1;
    config.Interface.Connection = 1;
    config.Interface.Address = 4;
    config.Interface.Baud = 9600;
    auto instrument = std::make_unique<trivalon::sim::TSimInstrument>(config);
    instrument_ = instrument.get();
    std::string error;
    EXPECT_TRUE(bus_.Add(std::move(instrument), &error)) << error;
  }

  TParameterEditor& BusEditor() {
    if (!busEditor_) {
      // This editor talks to the real transfer device. The family-choice and compare callbacks
      // stay empty, since only one-device editing runs here.
      busEditor_ = std::make_unique<TParameterEditor>(
          TParameterEditor::TContext{confirm_,
                                     prompts_,
                                     files_,
                                     &transfer_,
                                     &programs_,
                                     [this] { return settings_; },
                                     {},
                                     {},
                                     {}});
    }
    return *busEditor_;
  }

  trivalon::sim::TSimBus bus_;
  trivalon::sim::TSimInstrument* instrument_ = nullptr;
  TFakeTickClock clock_{1000};
  TScriptedPrompts linkPrompts_;
  // The link opens its port over the simulated bus and keeps time with the tick clock, which
  // starts at 1000. The link and the batch answer their questions from linkPrompts_, not from
  // prompts_.
  TLink link_{[this] { return std::make_unique<TSimBusPort>(bus_, clock_); }, linkPrompts_, clock_};
  // batch_ and transfer_ are built on link_, and link_ on bus_ and clock_, so the declaration
  // order must stay as it is.
  TProtocolBatch batch_{link_, linkPrompts_};
  TTransferDevice transfer_{link_, batch_, [] {
                              TTransferOptions options;
                              options.Interface.Interface = 1;
                              options.Interface.Baud = "9600";
                              return options;
                            }};
  std::unique_ptr<TParameterEditor> busEditor_;
};

TEST_F(ParameterEditorBusTest, EditedSettingsReachTheInstrument) {
  ASSERT_TRUE(link_.OpenLink(0, 1));
  const TDeviceEntry entry = Entry("58203", 4, kFamilyOktavis, kOktavisL4);
  // The instrument's contrast before editing, taken from its simulated common parameter slot.
  const std::string contrastBefore =
      instrument_->Parameters().Get("contrast", trivalon::sim::kCommonSlot);
  TParameterSet read;
  const int address = BusEditor().ExecuteEditOne(entry, {&entry}, [&] {
    read = BusEditor().Set();
    BusEditor().SetContrast(17);
    BusEditor().SetLanguage(1);
    return BusEditor().OkClick();
  });
  link_.CloseLink();
  EXPECT_EQ(address, 4);
  // The window showed what the instrument held, and after OK the instrument's stored contrast and
  // language hold the edited values.
  EXPECT_EQ(read.Common.Contrast, std::stoi(contrastBefore));
  EXPECT_EQ(instrument_->Parameters().Get("contrast", trivalon::sim::kCommonSlot), "17");
  EXPECT_EQ(instrument_->Parameters().Get("language", trivalon::sim::kCommonSlot), "1");
}

}  // namespace

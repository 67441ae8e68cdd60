/*
 * Drives the parameter dialog through its real widgets, with every collaborator replaced by a
 * stub. The fixture wires one TParameterForm to scripted prompts, scripted file dialogs, canned
 * access dialogs, a device stub that counts writes, and a help callback that records topics. Most
 * tests register checks with WhenShown before calling one of the Execute modes. Those checks run
 * while the modal dialog is open and must close it themselves, through Cancel, reject or done,
 * before Execute returns. Afterwards the test inspects what was recorded: the prompts asked, the
 * writes, the editor openings and the help topics.
 */
#include "parameters/parameter_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "devices/device_entry.h"
#include "form_test_helpers.h"
#include "parameters/access_control.h"
#include "parameters/family_choice.h"
#include "parameters/parameter_compare_form.h"
#include "platform/file_dialogs.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "qstring_print.h"

namespace {

// Sends each character as a real key press, so validators and change signals behave as they would
// for a user. Digits map to Key_0 plus the digit and letters to Key_A plus the offset of the
// upper-case letter, so '4' becomes Qt::Key_4 and 'n' becomes Qt::Key_N with the text "n". Only
// digits and the letters A to Z get a matching key.
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const auto key = c.isDigit() ? static_cast<Qt::Key>(Qt::Key_0 + c.digitValue())
                                 : static_cast<Qt::Key>(Qt::Key_A + (c.toUpper().unicode() - 'A'));
    Type(widget, key, QString(c));
  }
}

// Canned access dialogs: the master password is always refused, password repetition is always
// accepted, help-text editing is declined, and the family choice is answered from familyAnswer.
class TDialogs : public IAccessDialogs {
 public:
  bool AskMasterPassword(const QString&, const TAccessControl&) override { return false; }
  bool AskPasswordRepeat(int) override { return true; }
  bool ChooseFamily(int& value) override {
    value = familyAnswer;
    return true;
  }
  bool EditHelpText(const QString&, QString&) override { return false; }
  // The encoded answer handed back by ChooseFamily; a test that needs another family assigns this
  // before starting the form.
  int familyAnswer = EncodeFamilyChoice({4, false});
};

// Reads nothing but the defaults, writes nothing.
class TQuietDevice : public IParameterDevice {
 public:
  // Fills only the address, as the decimal text of the context's numeric address.
  bool ReadCommonSettings(TParameterSet& set, TDeviceContext& device) override {
    set.Common.Address = std::to_string(device.Address);
    return true;
  }
  // Any slot that is read comes back present under the fixed name "Lager_6204", which the drag
  // test expects in the slot captions.
  bool ReadProgram(TParameterSet& set, int slot, TDeviceContext&) override {
    set.Slots[static_cast<std::size_t>(slot)].Program.Name = "Lager_6204";
    set.Slots[static_cast<std::size_t>(slot)].Present = true;
    return true;
  }
  // Counts write attempts so that cancel paths can assert that nothing was sent.
  bool WriteSettings(const TParameterSet&, TDeviceContext&, bool) override {
    ++writes;
    return true;
  }
  // No address ever answers a probe, and no setting is reported as unreadable.
  bool ProbeAddress(int) override { return false; }
  QStringList Unreadable() const override { return {}; }
  int writes = 0;
};

// Records the slot of each opening and renames the program. It returns kProgramChanged so the form
// treats the slot as edited.
class TRecordingProgramEditor : public IProgramEditor {
 public:
  int EditProgram(TProgramRec& program, const TProgramEditContext& context) override {
    opened.push_back(context.Slot);
    program.Name = "Bearbeitet";
    return kProgramChanged;
  }
  std::vector<int> opened;
};

// Looks a child up by objectName. A missing widget records a non-fatal failure that names it and
// returns nullptr, so callers that go on to use the result guard it with if or ASSERT.
template <typename T>
T* Find(QWidget& parent, const char* name) {
  T* widget = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

class ParameterFormTest : public ::testing::Test {
 protected:
  // Clears the program translator so the captions compared below are the form's own texts with no
  // translation applied.
  ParameterFormTest() { SetProgramTranslator(nullptr); }

  // The text of every prompt asked, in the order asked.
  std::vector<QString> Questions() const {
    std::vector<QString> texts;
    for (const auto& asked : prompts_.asked) {
      texts.push_back(asked.text);
    }
    return texts;
  }

  TAccessControl access_;
  TScriptedPrompts prompts_;
  TDialogs dialogs_;
  // Members initialise in declaration order, so access_, prompts_ and dialogs_ already exist when
  // confirm_ binds references to them.
  TConfirmations confirm_{access_, prompts_, dialogs_};
  TScriptedFileDialogs files_;
  TQuietDevice device_;
  std::vector<int> topics_;
  // Declared last so every collaborator it references is already constructed. The arguments supply
  // default editor settings, a supplier that returns 0, a no-op int callback, and a help callback
  // that appends each requested topic to topics_.
  TParameterForm form_{{confirm_, prompts_, files_, &device_, [] { return TEditorSettings{}; },
                        [] { return 0; }, [](int) {},
                        [this](int topic) { topics_.push_back(topic); }}};
};

}  // namespace

TEST_F(ParameterFormTest, ControlsCarryTheirNamesAndCaptions) {
  const struct {
    const char* name;
    const char* caption;
  } boxes[] = {
      {"CheckAddress", "Geräteadresse"},    {"CheckLanguage", "Sprache"},
      {"CheckDisplay", "Anzeige"},          {"CheckDateTime", "Datum und Uhrzeit"},
      {"CheckReset", "Rücksetzen"},         {"CheckOutput", "Messmenüdarstellung"},
      {"CheckUnits", "Einheiten"},          {"CheckAccess", "Zugriffsberechtigung"},
      {"CheckPassword", "Passwortvergabe"}, {"CheckProfibus", "PROFIBUS-Einstellungen"},
      {"CheckInvert", "Negativ"},           {"CheckOutput1", "Graphisch"},
      {"CheckOutput5", "Statistik"},        {"CheckOutput7", "Kurvenschar"},
      {"CheckOutput9", "Schaltertest"},     {"CheckAccess101", "Grundeinstellung"},
      {"CheckAccess111", "Tarierung"},      {"CheckAccess209", "Rücksetzen"},
      {"CheckPassActive", "Aktiviert"},     {"CheckProfiWatch", "Interne Überwachung"},
  };
  // The if keeps a missing widget from crashing the loop; Find has already reported it by name.
  for (const auto& box : boxes) {
    if (auto* check = Find<QCheckBox>(form_, box.name)) {
      EXPECT_EQ(check->text(), QString::fromUtf8(box.caption)) << box.name;
    }
  }
  const struct {
    const char* name;
    const char* caption;
  } radios[] = {{"RadioPowerOn", "Power ON"},
                {"RadioManualAll", "Manuell (Alle Programme)"},
                {"RadioManualOne", "Manuell (Aktuelles Programm)"},
                {"RadioProfiSource0", "SPS-Parallel-Ports"},
                {"RadioProfiSource1", "PROFIBUS-Schnittstelle"}};
  for (const auto& radio : radios) {
    if (auto* button = Find<QRadioButton>(form_, radio.name)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(radio.caption)) << radio.name;
    }
  }
  for (const char* name :
       {"EditAddress", "EditDate", "EditTime", "EditUnit1", "EditUnit2", "EditMaster", "EditUser1",
        "EditUser2", "EditProfiAddress", "EditProgNr"}) {
    // Only existence is checked here; Find fails the test for any name it cannot resolve.
    Find<QLineEdit>(form_, name);
  }
  auto* language = Find<QComboBox>(form_, "SelectLanguage");
  ASSERT_NE(language, nullptr);
  // Seven languages, the last at index 6.
  EXPECT_EQ(language->count(), 7);
  EXPECT_EQ(language->itemText(6), "Tschechisch");
  auto* contrast = Find<QSlider>(form_, "TrackContrast");
  ASSERT_NE(contrast, nullptr);
  EXPECT_EQ(contrast->maximum(), 99);

  QTabWidget* pages = form_.Pages();
  ASSERT_EQ(pages->count(), 4);
  EXPECT_EQ(pages->tabText(0), "Grundeinstellung");
  EXPECT_EQ(pages->tabText(1), "Berechtigungen");
  EXPECT_EQ(pages->tabText(2), "Optionen");
  EXPECT_EQ(pages->tabText(3), "Programme");
  // Each program slot has a button named Button<n> whose "tag" property holds n, plus a checkbox
  // named CheckPrg<n>.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    EXPECT_EQ(Find<QPushButton>(form_, QStringLiteral("Button%1").arg(slot).toLatin1().data())
                  ->property("tag"),
              slot);
    Find<QCheckBox>(form_, QStringLiteral("CheckPrg%1").arg(slot).toLatin1().data());
  }
  EXPECT_EQ(form_.ButtonCopy()->text(), "Kopie sichern ...");
  EXPECT_EQ(form_.ButtonCancel()->text(), "Abbrechen");
  QStringList menu;
  // The slot context menu holds three actions in this order; the drag test triggers index 2 to
  // delete.
  for (QAction* action : form_.SlotMenu(0)->actions()) {
    menu << action->text();
  }
  EXPECT_EQ(menu, (QStringList{"Messprogramm speichern ...", "Messprogramm laden ...",
                               "Messprogramm löschen"}));
}

TEST_F(ParameterFormTest, FileModeShowsTheFileControlsAndANewLevantisSet) {
  // Set before ExecuteEditNew, because the family is chosen while the new set is being created.
  dialogs_.familyAnswer = EncodeFamilyChoice({4, true});
  bool checked = false;
  // checked proves afterwards that the callback ran while the dialog was open.
  WhenShown([&] {
    checked = true;
    EXPECT_EQ(form_.windowTitle(), "Neue Geräteparameter");
    EXPECT_EQ(form_.ButtonOK()->text(), "Speichern");
    // In file mode the "Optionen" tab (index 2) is hidden and "Programme" (index 3) is shown.
    EXPECT_FALSE(form_.Pages()->isTabVisible(2));
    EXPECT_TRUE(form_.Pages()->isTabVisible(3));
    EXPECT_FALSE(form_.GroupCheck(TGroup::DateTime)->isEnabled());
    EXPECT_FALSE(form_.ButtonCompare()->isVisible());
    for (const char* name : {"CheckOutput8", "CheckOutput9"}) {
      auto* box = Find<QCheckBox>(form_, name);
      EXPECT_TRUE(box->isEnabled() && box->isChecked()) << name;
    }
    EXPECT_FALSE(Find<QCheckBox>(form_, "CheckOutput7")->isEnabled());
    // These values are the defaults a fresh set starts with.
    EXPECT_EQ(Find<QLineEdit>(form_, "EditMaster")->text(), "7403");
    EXPECT_EQ(Find<QLineEdit>(form_, "EditUnit1")->text(), "XXXX");
    EXPECT_EQ(Find<QSlider>(form_, "TrackContrast")->value(), 60);
    // Nothing is ticked at this point, so Cancel closes the dialog with no question.
    form_.ButtonCancel()->click();
  });
  form_.ExecuteEditNew("");
  EXPECT_TRUE(checked);
  EXPECT_FALSE(form_.isVisible());
}

TEST_F(ParameterFormTest, AllDevicesModeHidesAddressOptionsAndPrograms) {
  TDeviceEntry a = NewDeviceEntry("1", kFamilyOktavis, 1);
  TDeviceEntry b = NewDeviceEntry("2", kFamilyOktavis, 2);
  TDeviceEntry c = NewDeviceEntry("3", kFamilyLevantis, 3);
  WhenShown([&] {
    EXPECT_EQ(form_.windowTitle(), "Geräte mit den Adressen: 1, 2, 3");
    EXPECT_EQ(form_.ButtonOK()->text(), "OK");
    EXPECT_FALSE(form_.GroupCheck(TGroup::Address)->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(form_, "EditAddress")->isEnabled());
    EXPECT_FALSE(form_.Pages()->isTabVisible(2));
    EXPECT_FALSE(form_.Pages()->isTabVisible(3));
    EXPECT_TRUE(form_.GroupCheck(TGroup::DateTime)->isEnabled());
    form_.ButtonCancel()->click();
  });
  // Opens the dialog for several devices at once; the title lists the addresses of the three
  // entries.
  form_.ExecuteEditAll(std::string{'\x01', '\x02', '\x03'}, {&a, &b, &c});
  // Cancelling the multi-device edit must not write anything.
  EXPECT_EQ(device_.writes, 0);
}

TEST_F(ParameterFormTest, ChangingAControlTicksItsGroup) {
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 4);
  entry.FirmwareVersion = 200901;
  entry.Hardware = 2;
  const struct {
    const char* name;
    std::function<void()> change;
    TGroup group;
  } cases[] = {
      {"contrast", [&] { Find<QSlider>(form_, "TrackContrast")->setValue(30); }, TGroup::Display},
      {"menu box", [&] { Find<QCheckBox>(form_, "CheckOutput5")->click(); }, TGroup::Menu},
      {"reset", [&] { Find<QRadioButton>(form_, "RadioManualOne")->click(); }, TGroup::Reset},
      {"access", [&] { Find<QCheckBox>(form_, "CheckAccess205")->click(); }, TGroup::Access},
      {"unit",
       [&] {
         QLineEdit* unit = Find<QLineEdit>(form_, "EditUnit2");
         unit->selectAll();
         TypeText(unit, QStringLiteral("n"));
         EXPECT_EQ(unit->text(), "n");
       },
       TGroup::Units},
      {"source", [&] { Find<QRadioButton>(form_, "RadioProfiSource1")->click(); },
       TGroup::Profibus},
  };
  // The dialog is opened afresh for every case, and SCOPED_TRACE tags any failure with the case
  // name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WhenShown([&] {
      // A freshly opened entry starts with the group unticked.
      EXPECT_FALSE(form_.GroupCheck(c.group)->isChecked());
      c.change();
      EXPECT_TRUE(form_.GroupCheck(c.group)->isChecked());
      // The tick is mirrored in the editor's parameter set, and that selection is what decides
      // which groups count as changed.
      EXPECT_TRUE(form_.Editor().Set().GroupSelected(c.group));
      // The box can be unticked again by hand.
      form_.GroupCheck(c.group)->click();
      // Unticking by hand clears the selection in the set as well.
      EXPECT_FALSE(form_.Editor().Set().GroupSelected(c.group));
      form_.ButtonCancel()->click();
    });
    form_.ExecuteEditOne(entry, {&entry});
  }
}

TEST_F(ParameterFormTest, PasswordFieldsTakeDigitsOnlyAndShowFour) {
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 4);
  WhenShown([&] {
    QLineEdit* user1 = Find<QLineEdit>(form_, "EditUser1");
    user1->setFocus();
    user1->clear();
    // The 'x' is rejected by the field, so only "42" remains.
    TypeText(user1, QStringLiteral("4x2"));
    EXPECT_EQ(user1->text(), "42");
    // Leaving the field pads the value to four digits, turning "42" into "0042", and ticks the
    // Passwords group.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(user1, &leave);
    EXPECT_EQ(user1->text(), "0042");
    EXPECT_TRUE(form_.GroupCheck(TGroup::Passwords)->isChecked());
    // Discarding selected changes asks first.
    prompts_.Answer(TPromptResult::No);
    form_.ButtonCancel()->click();
    EXPECT_TRUE(form_.isVisible());
    form_.ButtonCancel()->click();
  });
  // A cancelled run returns -1 and sends nothing to the device.
  EXPECT_EQ(form_.ExecuteEditOne(entry, {&entry}), -1);
  EXPECT_EQ(
      Questions(),
      std::vector<QString>(2, QStringLiteral("Möchten Sie die Einstellungen wirklich verwerfen?")));
  EXPECT_EQ(device_.writes, 0);
}

TEST_F(ParameterFormTest, DroppingOneSlotOnAnotherAsksAndCopies) {
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 4);
  WhenShown([&] {
    QPushButton* target = form_.SlotButton(5);
    QMimeData data;
    // The drag payload is the source slot number as text under the form's own MIME type.
    data.setData(QStringLiteral("application/x-trivalon-program-slot"), "3");
    const QPointF at = QRectF(target->rect()).center();
    // The enter event must be accepted for the drop to be delivered at all.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Dropping slot 3 onto slot 5 asks the replace question, copies the program, and ticks slot 5
    // only. The source slot keeps its program unticked, and the unread slot 4 keeps its bare
    // number with a disabled checkbox.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(target->text(), "5:Lager_6204");
    EXPECT_TRUE(form_.SlotCheck(5)->isEnabled());
    EXPECT_TRUE(form_.SlotCheck(5)->isChecked());
    EXPECT_EQ(form_.SlotButton(3)->text(), "3:Lager_6204");
    EXPECT_FALSE(form_.SlotCheck(3)->isChecked());
    EXPECT_EQ(form_.SlotButton(4)->text(), "4");
    EXPECT_FALSE(form_.SlotCheck(4)->isEnabled());

    // Deleting asks first, then shows the slot as dashes and ticks it so the deletion counts as a
    // change.
    form_.SlotMenu(4)->actions().at(2)->trigger();  // "Messprogramm löschen"
    EXPECT_EQ(form_.SlotButton(4)->text(), "4:-------------");
    EXPECT_TRUE(form_.SlotCheck(4)->isChecked());
    // Rejecting with changes ticked asks the discard question, which is the third one recorded.
    form_.reject();
  });
  form_.ExecuteEditOne(entry, {&entry});
  EXPECT_EQ(Questions(), (std::vector<QString>{
                             QStringLiteral("Soll Programm 5 durch Programm 3 ersetzt werden?"),
                             QStringLiteral("Soll Programm 4 gelöscht werden?"),
                             QStringLiteral("Möchten Sie die Einstellungen wirklich verwerfen?")}));
}

TEST_F(ParameterFormTest, SlotClickOpensTheProgramEditorOrTheKeyView) {
  TRecordingProgramEditor editor;
  // The editor must be installed before the dialog runs; a slot click opens it on that slot's
  // program.
  form_.SetProgramEditor(&editor);
  WhenShown([&] {
    form_.SlotButton(2)->click();
    // The caption becomes "<slot>:<new name>", and the slot is ticked because the editor reported
    // a change.
    EXPECT_EQ(form_.SlotButton(2)->text(), "2:Bearbeitet");
    EXPECT_TRUE(form_.SlotCheck(2)->isChecked());
    // The save dialog is cancelled: the window stays.
    files_.Answer(QString());
    form_.ButtonOK()->click();
    EXPECT_TRUE(form_.isVisible());
    form_.done(QDialog::Rejected);
  });
  form_.ExecuteEditNew("");
  // The editor was opened exactly once, for slot 2.
  EXPECT_EQ(editor.opened, std::vector<int>{2});

  // The read-only view lists the keys a file would hold.
  TProgramRec program = DefaultProgram(kFamilyOktavis, 4);
  program.Name = "Lager_6204";
  TProgramEditContext context;
  context.Slot = 0;
  // Prepare builds the title from the context's slot and the program name. It also fills Lines
  // with key=value texts in key-table order, which is why "name" comes first.
  form_.KeyView()->Prepare(program, context);
  EXPECT_EQ(form_.KeyView()->windowTitle(), "Programm 0 \"Lager_6204\"");
  const QStringList lines = form_.KeyView()->Lines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), "name=Lager_6204");
  EXPECT_TRUE(lines.contains(QStringLiteral("zoom=0.000000 4095.000000 0.000000 4095.000000")));
}

TEST_F(ParameterFormTest, ClockTicksUnlessTheTimeIsBeingTyped) {
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 4);
  WhenShown([&] {
    QLineEdit* time = Find<QLineEdit>(form_, "EditTime");
    time->setText(QStringLiteral("10:00:00"));
    // setText does not emit editingFinished, so it is emitted by hand to make the form take the
    // typed time and tick DateTime.
    emit time->editingFinished();
    EXPECT_TRUE(form_.GroupCheck(TGroup::DateTime)->isChecked());
    // One tick is simulated directly, advancing "10:00:00" to "10:00:01".
    form_.ClockTimerTimer();
    EXPECT_EQ(time->text(), "10:00:01");
    // Focusing the field stops the clock so that typing is not overwritten; losing focus restarts
    // it.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(time, &in);
    EXPECT_FALSE(form_.ClockTimer().isActive());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(time, &out);
    EXPECT_TRUE(form_.ClockTimer().isActive());
    // DateTime is ticked, so reject asks the discard question, and the queued Yes lets it close.
    prompts_.Answer(TPromptResult::Yes);
    form_.reject();
  });
  form_.ExecuteEditOne(entry, {&entry});
  // Closing the dialog stops the clock.
  EXPECT_FALSE(form_.ClockTimer().isActive());
}

TEST_F(ParameterFormTest, HelpFollowsThePage) {
  form_.Pages()->setCurrentIndex(3);
  form_.ButtonHelp()->click();
  form_.Pages()->setCurrentIndex(1);
  form_.ButtonHelp()->click();
  // The topic is kHelpParameter plus the current page index plus 1, so page 3 gives +4 and page 1
  // gives +2. No dialog needs to be shown for this.
  EXPECT_EQ(topics_, (std::vector<int>{kHelpParameter + 4, kHelpParameter + 2}));
}

/*
 * Exercises the settings dialog against a real settings file in a temporary folder. The fixture
 * loads the stored settings and applies them to recorded targets, then hands the dialog the setup,
 * the targets, scripted prompts, a port list, and callbacks for the master password check, help
 * and the action rule editor. The tests find controls by their texts, press OK through the
 * dialog's button box or call SaveInit and LoadInit, and then check the file, the targets and the
 * prompts. Tests that install a translator set it back to null.
 */
#include "app/setup_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "common/ini_store.h"
#include "platform/help_key_ui.h"
#include "platform/registry_store.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/program_setup.h"
#include "settings/setup_logic.h"
#include "settings/user_ini.h"
#include "support/recorded_setup_targets.h"
#include "support/temp_folder.h"
#include "support/test_folders.h"

namespace {

class SetupFormTest : public ::testing::Test {
 protected:
  // The registry store keeps its values in a file in the temporary folder, and the user ini is
  // opened at once so every test starts from the same settings.
  SetupFormTest() : registry_(temp_.File("registry.ini"), "") {
    folders_ = TestFolders(temp_);
    userIni_ = std::make_unique<TUserIni>(folders_, registry_, prompts_, TUserIni::TEnvironment{});
    userIni_->Open();
  }

  // As the program starts: the settings are read and applied, then the
  // dialog binds to them.
  std::unique_ptr<TSetupForm> MakeForm(ISetupTargets* targets = nullptr) {
    // Load and then Apply, so the targets have already received one link call before the dialog
    // exists.
    setup_ = std::make_unique<TProgramSetup>(
        TProgramSetup::TContext{folders_, userIni_.get(), userIni_->Manual(), 1031, "8073"});
    setup_->Load();
    setup_->Apply(targets != nullptr ? *targets : targets_);
    TSetupForm::TContext context;
    context.Setup = setup_.get();
    context.Targets = targets != nullptr ? targets : &targets_;
    context.Prompts = &prompts_;
    context.Ports = {{1, QStringLiteral("COM1")}, {11, QStringLiteral("Virtual COM-Port 1")}};
    // The password check answers with unlock_ at each call, so a test can refuse and then accept
    // by changing it between clicks.
    context.ConfirmStrict = [this](const QString&) { return unlock_; };
    context.Help = setupHelp_;
    // editAction_ is copied here, so tests assign it before calling MakeForm; leaving it empty
    // gives the dialog no rule editor.
    context.EditAction = editAction_;
    return std::make_unique<TSetupForm>(std::move(context));
  }

  // The remote channel's port list is told apart by its first entry, TCP/IP, and the instrument's
  // list by keine.
  QComboBox* AuxPortList(TSetupForm& form) {
    for (QComboBox* box : form.findChildren<QComboBox*>()) {
      if (box->count() > 0 && box->itemText(0) == QStringLiteral("TCP/IP")) {
        return box;
      }
    }
    return nullptr;
  }

  QComboBox* DevicePortList(TSetupForm& form) {
    for (QComboBox* box : form.findChildren<QComboBox*>()) {
      if (box->count() > 0 && box->itemText(0) == QStringLiteral("keine")) {
        return box;
      }
    }
    return nullptr;
  }

  // Returns the first widget of type T whose text matches exactly, or null.
  template <typename T>
  T* Find(TSetupForm& form, const QString& text) {
    for (T* w : form.findChildren<T*>()) {
      if (w->text() == text) {
        return w;
      }
    }
    return nullptr;
  }

  TTempFolder temp_;
  TFolders folders_;
  TRegistryStore registry_;
  TScriptedPrompts prompts_;
  TRecordedSetupTargets targets_;
  std::unique_ptr<TUserIni> userIni_;
  std::unique_ptr<TProgramSetup> setup_;
  bool unlock_ = false;
  THelpTopicOpener setupHelp_;
  std::function<bool(TActionRec&)> editAction_;
};

}  // namespace

TEST_F(SetupFormTest, CreationShowsTheSettingsInEffectWithoutApplyingAgain) {
  auto form = MakeForm();
  EXPECT_EQ(form->Pages()->count(), 6);
  // The one link call is the one from Apply in MakeForm, so building the dialog shows the settings
  // without applying them again.
  EXPECT_EQ(targets_.LinkCalls, 1);
  EXPECT_EQ(targets_.Link, (TLinkConfig{1, 0, 9600, 'N', true, false}));
  EXPECT_EQ(targets_.Channel, (TChannelSettings{false, 0, false, 6148}));
  EXPECT_EQ(setup_->MasterPassword(), "8073");
  EXPECT_EQ(setup_->Settings().DataDirectory, folders_.DataFolder);
}

TEST_F(SetupFormTest, SaveWritesTheControlsAndLoadDiscardsEdits) {
  auto form = MakeForm();
  // Picked by its negative minimum: this is the box whose range lets any entry through, to be
  // corrected on save.
  QSpinBox* spin = nullptr;  // "Anzahl Messkurven (0-9)" takes any entry
  for (QSpinBox* box : form->findChildren<QSpinBox*>()) {
    if (box->minimum() < 0) {
      spin = box;
    }
  }
  ASSERT_NE(spin, nullptr);
  spin->setValue(23);
  ASSERT_TRUE(form->SaveInit());
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(folders_.SettingsFile));
  // The entry of 23 is stored as 3, the same value LoadInit later puts back in the box.
  EXPECT_EQ(ini.ReadInteger("DATA", "History", -1), 3);
  EXPECT_EQ(ini.ReadInteger("INTERFACE", "Slot2", 0), 6148);
  EXPECT_TRUE(ini.SectionExists("ACTION0"));

  spin->setValue(5);
  // LoadInit rereads the file, which is what Cancel does, so the unsaved 5 is lost.
  form->LoadInit();  // Cancel
  EXPECT_EQ(spin->value(), 3);
}

TEST_F(SetupFormTest, SamePortForBothChannelsIsRefused) {
  auto form = MakeForm();
  QCheckBox* remote = Find<QCheckBox>(*form, QStringLiteral("Aktiv"));
  ASSERT_NE(remote, nullptr);
  remote->setChecked(true);
  QComboBox* port2 = AuxPortList(*form);
  ASSERT_NE(port2, nullptr);
  // setCurrentIndex does not emit activated, which Qt sends only when the user chooses, so the
  // test emits it to run the dialog's check.
  port2->setCurrentIndex(port2->findData(1));  // COM1, the instrument port
  emit port2->activated(port2->currentIndex());
  // The refused choice falls back to index 0, TCP/IP, with one beep.
  EXPECT_EQ(port2->currentIndex(), 0);
  EXPECT_EQ(prompts_.beeps, 1);
}

TEST_F(SetupFormTest, TickingActiveLaterOnTheInstrumentPortIsRefusedToo) {
  auto form = MakeForm();
  QComboBox* port2 = AuxPortList(*form);
  ASSERT_NE(port2, nullptr);
  port2->setCurrentIndex(port2->findData(1));
  emit port2->activated(port2->currentIndex());
  // While the remote channel is inactive the shared port is allowed, but the check runs again once
  // Aktiv is ticked.
  EXPECT_EQ(prompts_.beeps, 0);  // inactive channel: nothing shared yet

  Find<QCheckBox>(*form, QStringLiteral("Aktiv"))->setChecked(true);
  EXPECT_EQ(port2->currentIndex(), 0);
  EXPECT_EQ(prompts_.beeps, 1);
}

TEST_F(SetupFormTest, AnAbsentConfiguredPortKeepsItsNumber) {
  // Port 5 is not one of the two ports the fixture offers.
  WriteFileBytes(folders_.SettingsFile, "[INTERFACE]\r\nPort1=5\r\n\r\n");
  auto form = MakeForm();
  QComboBox* port1 = DevicePortList(*form);
  ASSERT_NE(port1, nullptr);
  // The absent port is listed with a note instead of being dropped, and it is still applied and
  // saved as 5.
  EXPECT_EQ(port1->currentText(), QStringLiteral("COM5 (nicht vorhanden)"));
  EXPECT_EQ(targets_.Link.Port, 5);  // using it fails with the port error

  ASSERT_TRUE(form->SaveInit());
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(folders_.SettingsFile));
  EXPECT_EQ(ini.ReadInteger("INTERFACE", "Port1", 0), 5);

  // Another choice replaces it; reading the file again shows no stale entry.
  port1->setCurrentIndex(port1->findData(11));
  ASSERT_TRUE(form->SaveInit());
  form->LoadInit();
  // Once another port is saved, the reloaded list no longer has the note entry.
  EXPECT_EQ(port1->findText(QStringLiteral("COM5 (nicht vorhanden)")), -1);
  EXPECT_EQ(port1->currentData().toInt(), 11);
}

TEST_F(SetupFormTest, UserPageUnlocksOnlyWithTheMasterPassword) {
  auto form = MakeForm();
  QLineEdit* password = nullptr;
  for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
    if (edit->echoMode() == QLineEdit::Password) {
      password = edit;
    }
  }
  ASSERT_NE(password, nullptr);
  // Every field of the page looks locked as well as being locked.
  QWidget* page = form->Pages()->widget(4);
  const auto lockedFields = [page] {
    std::vector<QLineEdit*> locked;
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
      if (edit->isReadOnly() || !edit->isEnabled()) {
        locked.push_back(edit);
      }
    }
    return locked;
  };
  const auto greyFields = [page] {
    std::size_t grey = 0;
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
      grey += edit->isEnabled() ? 0 : 1;
    }
    return grey;
  };
  const std::size_t fields = page->findChildren<QLineEdit*>().size();
  EXPECT_EQ(fields, 5u);  // name, company, password, logo, copyright
  EXPECT_TRUE(password->isReadOnly());
  EXPECT_EQ(greyFields(), fields);
  QPushButton* change = Find<QPushButton>(*form, QStringLiteral("Ändern ..."));
  ASSERT_NE(change, nullptr);
  unlock_ = false;
  change->click();
  // A refused master password leaves everything as before.
  EXPECT_TRUE(password->isReadOnly());
  EXPECT_EQ(greyFields(), fields);
  unlock_ = true;
  change->click();
  EXPECT_FALSE(password->isReadOnly());
  EXPECT_TRUE(lockedFields().empty());
  // After unlocking, the change button is disabled because nothing is left to unlock.
  EXPECT_FALSE(change->isEnabled());
  // Where the master password comes from while the record holds none.
  const QLabel* note = page->findChild<QLabel*>(QStringLiteral("PasswordNote"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().contains(QStringLiteral("installation.ini")));

  // The next opening starts locked again.
  QTimer::singleShot(0, form.get(), [&form] { form->reject(); });
  form->Execute();
  EXPECT_TRUE(password->isReadOnly());
  EXPECT_EQ(greyFields(), fields);
}

TEST_F(SetupFormTest, AnUnwritableSettingsFileWarnsAndKeepsTheDialogOpen) {
  WriteFileBytes(folders_.SettingsFile, "[DATA]\r\nHistory=2\r\n\r\n");
  chmod(folders_.SettingsFile.c_str(), 0444);
  auto form = MakeForm();
  form->show();
  // Link calls so far, kept to show that the failed OK applies nothing.
  const int applied = targets_.LinkCalls;
  emit form->findChildren<QDialogButtonBox*>().front()->accepted();
  ASSERT_EQ(prompts_.asked.size(), 1u);
  // The warning names the file that cannot be written.
  EXPECT_TRUE(prompts_.asked[0].text.startsWith(QStringLiteral("Die Datei \"")));
  EXPECT_TRUE(form->isVisible());
  EXPECT_NE(form->result(), QDialog::Accepted);
  EXPECT_EQ(targets_.LinkCalls, applied);  // nothing applied that is not stored

  // Once the file is writable again, the same OK saves and closes the dialog as accepted.
  chmod(folders_.SettingsFile.c_str(), 0644);
  emit form->findChildren<QDialogButtonBox*>().front()->accepted();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

namespace {

// Applies the language to a translator, as the program's target does.
class TTranslatingTargets : public TRecordedSetupTargets {
 public:
  explicit TTranslatingTargets(TTranslator& translator) : translator_(translator) {}
  // Passes the chosen language to the translator, so applying the settings switches the texts the
  // pages are built from.
  void SetLanguage(int languageIndex) override { translator_.SetLanguage(languageIndex); }

 private:
  TTranslator& translator_;
};

}  // namespace

TEST_F(SetupFormTest, PagesFollowTheLanguageOfTheSettings) {
  TTranslator translator;
  translator.LoadFromText("Ablage\tAblage\tStorage\nDeutsch\tDeutsch\tGerman\n");
  SetProgramTranslator(&translator);
  TTranslatingTargets targets(translator);
  // Language=1 selects the English forms, as the Storage tab shows.
  WriteFileBytes(folders_.SettingsFile, "[INTERNATIONAL]\r\nLanguage=1\r\n\r\n");

  auto made = MakeForm(&targets);
  TSetupForm& form = *made;
  EXPECT_EQ(form.Pages()->tabText(1), QStringLiteral("Storage"));

  // Choosing German and pressing OK rebuilds the pages in German.
  QComboBox* language = form.Pages()->widget(0)->findChildren<QComboBox*>().front();
  // Index 0 of the language list is German.
  language->setCurrentIndex(0);
  // On OK the new language is applied and the pages are rebuilt in it.
  form.findChildren<QDialogButtonBox*>().front()->accepted();
  EXPECT_EQ(form.Pages()->tabText(1), QStringLiteral("Ablage"));
  // Set back to null because the translator dies with this test.
  SetProgramTranslator(nullptr);
}

TEST_F(SetupFormTest, AFolderThatCannotBeOpenedIsReported) {
  WriteFileBytes(folders_.SettingsFile, "[DATA]\r\nDirectory=/nonexistent/trivalon/data/\r\n\r\n");
  auto form = MakeForm();
  std::vector<QPushButton*> buttons;
  for (QPushButton* button : form->Pages()->widget(1)->findChildren<QPushButton*>()) {
    if (button->toolTip() == QStringLiteral("Ordner öffnen")) {
      buttons.push_back(button);
    }
  }
  // Page 1 has four open-folder buttons, found by their tooltip; the second one is for measurement
  // protocols.
  ASSERT_EQ(buttons.size(), 4u);
  buttons[1]->click();  // "Messprotokolle"
  ASSERT_EQ(prompts_.asked.size(), 1u);
  // The warning quotes the folder path as configured, trailing slash included.
  EXPECT_EQ(
      prompts_.asked[0].text,
      QStringLiteral("Der Ordner \"/nonexistent/trivalon/data/\" kann nicht geöffnet werden."));
  EXPECT_EQ(prompts_.asked[0].icon, TPromptIcon::Warning);
}

TEST_F(SetupFormTest, HelpFollowsThePageOnShow) {
  std::vector<int> opened;
  // Records each help topic asked for instead of opening help.
  setupHelp_ = [&opened](int topic) { opened.push_back(topic); };
  auto form = MakeForm();
  form->Pages()->setCurrentIndex(3);  // "Schnittstellen"
  // Each page carries its own help topic, and the Hilfe button asks for the current page's topic.
  EXPECT_EQ(HelpTopicOf(form->Pages()->currentWidget()), kHelpSetupInterfaces);
  Find<QPushButton>(*form, QStringLiteral("Hilfe"))->click();
  EXPECT_EQ(opened, std::vector<int>{kHelpSetupInterfaces});
}

namespace {

QStringList RowTexts(const QTreeWidgetItem* item) {
  QStringList texts;
  for (int column = 0; column < item->columnCount(); ++column) {
    texts << item->text(column);
  }
  return texts;
}

}  // namespace

TEST_F(SetupFormTest, ActionRulesShowTextsAndNeedASelectionToEdit) {
  WriteFileBytes(folders_.SettingsFile,
                 "[ACTION0]\r\nActive=1\r\nSelection=1\r\nSequence=5\r\nPrinting=3\r\n"
                 "Storage=1\r\nExecute=a.sh,sub/b.so\r\n\r\n"
                 "[ACTION1]\r\nActive=0\r\nSelection=0\r\nSequence=1\r\nPrinting=0\r\n"
                 "Storage=2\r\nExecute=\r\n\r\n");
  std::vector<TActionRec> edited;
  editAction_ = [&edited](TActionRec& rule) {
    edited.push_back(rule);
    rule.Sequence = 9;
    return true;
  };
  auto form = MakeForm();
  auto* tree = form->Pages()->widget(5)->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(RowTexts(tree->headerItem()),
            (QStringList{QStringLiteral("Auswahl"), QStringLiteral("Sequenz"),
                         QStringLiteral("Online-Druck"), QStringLiteral("Protokolldatei"),
                         QStringLiteral("Plug-Ins")}));
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  // Selection 1 reads NIO and 0 reads IO + NIO. Printing 3 reads Schar and 0 reads Aus. Storage 1
  // reads Speichern and 2 reads Speichern + Öffnen. Execute is shown as written.
  EXPECT_EQ(RowTexts(tree->topLevelItem(0)),
            (QStringList{QStringLiteral("NIO"), QStringLiteral("5"), QStringLiteral("Schar"),
                         QStringLiteral("Speichern"), QStringLiteral("a.sh,sub/b.so")}));
  EXPECT_EQ(RowTexts(tree->topLevelItem(1)),
            (QStringList{QStringLiteral("IO + NIO"), QStringLiteral("1"), QStringLiteral("Aus"),
                         QStringLiteral("Speichern + Öffnen"), QString()}));
  // Active=0 shows as an unchecked first column.
  EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);

  QPushButton* properties = Find<QPushButton>(*form, QStringLiteral("Eigenschaften ..."));
  QPushButton* remove = Find<QPushButton>(*form, QStringLiteral("Löschen"));
  ASSERT_NE(properties, nullptr);
  ASSERT_NE(remove, nullptr);
  // No row is current yet, so both row buttons are off.
  EXPECT_FALSE(properties->isEnabled());
  EXPECT_FALSE(remove->isEnabled());

  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_TRUE(properties->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  properties->click();
  ASSERT_EQ(edited.size(), 1u);
  // The editor receives the ACTION1 values as read: 0, 0, 1, 0, 2 and an empty Execute.
  EXPECT_EQ(edited[0], (TActionRec{false, 0, 1, 0, 2, ""}));
  // The editor's change to Sequence shows at once, and the edited row stays current.
  EXPECT_EQ(tree->topLevelItem(1)->text(1), QStringLiteral("9"));
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));

  // A double click edits the rule clicked.
  tree->setCurrentItem(tree->topLevelItem(0));
  // The editor gets the clicked item's rule, here row 0 with its Execute text.
  emit tree->itemDoubleClicked(tree->topLevelItem(0), 2);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_EQ(edited[1].Execute, "a.sh,sub/b.so");

  // Row 0 is current, so it is deleted. The remaining rule, with Storage 2 and the edited Sequence
  // 9, is saved as ACTION0 and no ACTION1 is left, so sections are numbered from 0 on save.
  remove->click();
  EXPECT_EQ(tree->topLevelItemCount(), 1);
  // With no current row left, the properties button is off again.
  EXPECT_FALSE(properties->isEnabled());
  ASSERT_TRUE(form->SaveInit());
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(folders_.SettingsFile));
  EXPECT_EQ(ini.ReadInteger("ACTION0", "Storage", -1), 2);
  EXPECT_EQ(ini.ReadInteger("ACTION0", "Sequence", -1), 9);
  EXPECT_FALSE(ini.SectionExists("ACTION1"));
}

TEST_F(SetupFormTest, NewRuleKeepsNothingOpensTheEditorAndGoesOnCancel) {
  bool confirm = false;
  std::vector<TActionRec> edited;
  editAction_ = [&](TActionRec& rule) {
    edited.push_back(rule);
    rule.Printing = 2;
    return confirm;
  };
  auto form = MakeForm();
  auto* tree = form->Pages()->widget(5)->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  // With no ACTION section in the file, the settings hold one default rule.
  ASSERT_EQ(tree->topLevelItemCount(), 1);  // the default rule
  QPushButton* add = Find<QPushButton>(*form, QStringLiteral("Neu ..."));
  ASSERT_NE(add, nullptr);

  add->click();
  ASSERT_EQ(edited.size(), 1u);
  // A new rule starts active with Sequence 1 and everything else 0 or empty. An editor that
  // returns false keeps it out of the list.
  EXPECT_EQ(edited[0], (TActionRec{true, 0, 1, 0, 0, ""}));
  EXPECT_EQ(tree->topLevelItemCount(), 1);

  confirm = true;
  add->click();
  // Once confirmed, the rule is appended, made current and checked, and the editor's Printing 2
  // reads Seite.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
  EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(RowTexts(tree->topLevelItem(1)),
            (QStringList{QStringLiteral("IO + NIO"), QStringLiteral("1"), QStringLiteral("Seite"),
                         QStringLiteral("Aus"), QString()}));
  ASSERT_TRUE(form->SaveInit());
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(folders_.SettingsFile));
  // The new rule is saved as the second section, ACTION1.
  EXPECT_EQ(ini.ReadInteger("ACTION1", "Printing", -1), 2);
  EXPECT_EQ(ini.ReadInteger("ACTION1", "Storage", -1), 0);
}

TEST_F(SetupFormTest, WithoutAnEditorRulesCanOnlyBeAddedAndDeleted) {
  // editAction_ stays empty, so the dialog has no editor.
  auto form = MakeForm();
  auto* tree = form->Pages()->widget(5)->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  // Neu adds the default rule directly, shown with storage Aus.
  Find<QPushButton>(*form, QStringLiteral("Neu ..."))->click();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->text(3), QStringLiteral("Aus"));
  // Eigenschaften stays off even with the new row present, while Löschen works.
  EXPECT_FALSE(Find<QPushButton>(*form, QStringLiteral("Eigenschaften ..."))->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(*form, QStringLiteral("Löschen"))->isEnabled());
}

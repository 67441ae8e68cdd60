/*
 * Drives the action settings dialog TActionForm through its real widgets during a modal EditAction
 * call, and checks the row texts that ShowAction writes. The fixture makes a temporary plug-in
 * folder holding one script and, in a subfolder, one ELF file with a version record. It then
 * builds a form whose context carries scripted prompts, scripted file dialogs, that folder and a
 * help callback. Edit queues the test's checks on a zero-delay timer so they run inside the
 * dialog's event loop, then presses OK or Cancel to end it. Afterwards the rule passed in shows
 * what was written back.
 */
#include "measurement/action_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "action_test_files.h"
#include "platform/log_message.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"

namespace {

class ActionFormTest : public ::testing::Test {
 protected:
  ActionFormTest() : folder_((temp_.Path() / "plugins").string() + '/') {
    action_test::MakeScript(temp_.Path() / "plugins" / "csv.sh");
    action_test::MakeFile(temp_.Path() / "plugins" / "sub" / "setup_tool",
                          action_test::ElfWithRecord(3, 2, 1, 0, 7), 0755);
    // The help callback only appends the topic, so tests can later compare the topics that were
    // asked for.
    form_ = std::make_unique<TActionForm>(TActionForm::TContext{
        prompts_, files_, folder_, nullptr, [this](int topic) { help_.push_back(topic); }});
  }

  // Runs Work while the dialog is open, then presses OK or Cancel.
  bool Edit(TActionRec& rule, const std::function<void()>& work, bool ok) {
    // A zero delay with form_ as context makes the lambda run from the event loop that EditAction
    // enters. If form_ is destroyed first, Qt drops the call. Work is captured by value so it
    // outlives Edit's argument.
    QTimer::singleShot(0, form_.get(), [this, work, ok] {
      work();
      (ok ? form_->findChild<QPushButton*>(QStringLiteral("ButtonOK"))
          : form_->findChild<QPushButton*>(QStringLiteral("ButtonCancel")))
          ->click();
    });
    // EditAction blocks until the queued click closes the dialog. In these tests it returns true
    // after OK and false after Cancel.
    return form_->EditAction(rule);
  }

  TTempFolder temp_;
  std::string folder_;
  TScriptedPrompts prompts_;
  TScriptedFileDialogs files_;
  std::vector<int> help_;
  std::unique_ptr<TActionForm> form_;
};

}  // namespace

TEST_F(ActionFormTest, ControlsFollowTheRulesAndOkWritesBack) {
  TLogRecorder log;
  TScopedLogTarget scope(&log);
  TActionRec rule{true, 0, 1, 0, 0, "csv.sh"};
  // The scripted file dialog answers the Add button with this absolute path inside folder_, which
  // the list then shows relative to the folder.
  files_.Answer(QString::fromStdString(folder_ + "sub/setup_tool"));
  const bool accepted = Edit(
      rule,
      [this] {
        EXPECT_EQ(form_->windowTitle(), QStringLiteral("Einstellungen für Aktion"));
        EXPECT_EQ(form_->ListPlugins()->topLevelItemCount(), 1);
        EXPECT_FALSE(form_->ButtonSetup()->isEnabled());
        // "Schar" while the storage is "Aus".
        form_->ComboBoxPrinting()->setCurrentIndex(3);
        // Choosing printing index 3 while storage is off switches storage to "Speichern" and beeps
        // once.
        EXPECT_EQ(form_->ComboBoxStorage()->currentText(), QStringLiteral("Speichern"));
        EXPECT_EQ(prompts_.beeps, 1);
        form_->ComboBoxSelection()->setCurrentIndex(1);
        form_->EditSequence()->setText(QStringLiteral("3"));
        // Add takes the file from files_, appends it as a second row and makes that row current.
        form_->ButtonAdd()->click();
        QTreeWidget* list = form_->ListPlugins();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("sub/"));
        EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("2.1.0.7"));
        EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
        EXPECT_TRUE(form_->ButtonSetup()->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        EXPECT_FALSE(form_->ButtonSetup()->isEnabled());
        // Remove deletes the current row, csv.sh, so setup_tool becomes current and is the only
        // plug-in written back.
        form_->ButtonRemove()->click();
        EXPECT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("setup_tool"));
      },
      true);
  EXPECT_TRUE(accepted);
  // OK copies every control into the rule: selection 1, sequence 3 from the edit, printing 3,
  // storage 1 and the remaining plug-in path relative to folder_.
  EXPECT_EQ(rule, (TActionRec{true, 1, 3, 3, 1, "sub/setup_tool"}));
  // EditAction logs its name as its first trace entry.
  EXPECT_EQ(log.Texts(kTraceLevel).front(), "TActionForm.EditAction");
  // Closing the dialog empties the plug-in list.
  EXPECT_EQ(form_->ListPlugins()->topLevelItemCount(), 0);  // the plug-ins are freed
}

TEST_F(ActionFormTest, CancelLeavesTheRuleAndHelpOpensItsTopic) {
  TActionRec rule{true, 2, 4, 2, 2, "csv.sh"};
  const TActionRec before = rule;
  EXPECT_FALSE(Edit(
      rule,
      [this] {
        // The controls start from the rule's values: selection 2, sequence 4, printing 2 ("Seite")
        // and storage 2.
        EXPECT_EQ(form_->ComboBoxSelection()->currentIndex(), 2);
        EXPECT_EQ(form_->EditSequence()->text(), QStringLiteral("4"));
        EXPECT_EQ(form_->ComboBoxPrinting()->currentText(), QStringLiteral("Seite"));
        EXPECT_EQ(form_->ComboBoxStorage()->currentText(), QStringLiteral("Speichern + Öffnen"));
        // The storage change and the Help click happen before Cancel; neither may reach the rule,
        // and Help must pass kHelpAction to the callback once.
        form_->ComboBoxStorage()->setCurrentIndex(0);
        form_->findChild<QPushButton*>(QStringLiteral("ButtonHelp"))->click();
      },
      false));
  EXPECT_EQ(rule, before);
  EXPECT_EQ(help_, std::vector<int>{kHelpAction});
}

TEST_F(ActionFormTest, ShowActionWritesTheRowTexts) {
  TLogRecorder log;
  TScopedLogTarget scope(&log);
  QTreeWidget tree;
  tree.setColumnCount(5);
  auto* item = new QTreeWidgetItem(&tree);
  // ShowAction is static and fills five columns from the rule: the condition text for selection 1,
  // the sequence, the printing and storage names, then the execute text.
  TActionForm::ShowAction(TActionRec{true, 1, 2, 3, 1, "csv.sh"}, item);
  EXPECT_EQ(item->text(0), QStringLiteral("NIO"));
  EXPECT_EQ(item->text(1), QStringLiteral("2"));
  EXPECT_EQ(item->text(2), QStringLiteral("Schar"));
  EXPECT_EQ(item->text(3), QStringLiteral("Speichern"));
  EXPECT_EQ(item->text(4), QStringLiteral("csv.sh"));
  EXPECT_EQ(log.Texts(kTraceLevel), std::vector<std::string>{"TActionForm.ShowAction"});
}

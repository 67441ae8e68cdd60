/*
 * Drives the real Qt dialogs behind TAccessDialogs: TConfirmDlg for the master password,
 * TPasswordDlg for repeating a new numeric password, TFamilyForm for device family and version,
 * and THelptextForm for the help-text memo. Some tests prepare a dialog and poke its widgets
 * directly. Others pass actions to WhenShown; those actions drive the dialog that the following
 * TConfirmations call opens, and the call's return shows how the dialog closed. The fixture's help
 * callback records each topic requested, so tests can check which topic a button or F1 leads to.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "form_test_helpers.h"
#include "parameters/access_control.h"
#include "parameters/access_dialogs_ui.h"
#include "parameters/confirm_form.h"
#include "parameters/family_form.h"
#include "parameters/help_text.h"
#include "parameters/helptext_form.h"
#include "parameters/password_form.h"
#include "platform/help_key_ui.h"
#include "platform/log_message.h"
#include "platform/user_prompts.h"
#include "qstring_print.h"

namespace {

class AccessFormsTest : public ::testing::Test {
 protected:
  AccessFormsTest() { access_.SetMasterPassword("Kran8073"); }

  std::vector<int> topics_;
  TAccessControl access_;
  TScriptedPrompts prompts_;
  // The help callback only records topics, so Help buttons can be clicked without opening
  // anything.
  TAccessDialogs dialogs_{[this](int topic) { topics_.push_back(topic); }};
  TConfirmations confirm_{access_, prompts_, dialogs_};
};

}  // namespace

TEST_F(AccessFormsTest, ConfirmDlgEnablesYesOnlyForTheMasterPassword) {
  TConfirmDlg* dlg = dialogs_.ConfirmDlg();
  dlg->Prepare(QStringLiteral("Geräte suchen?"), access_);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Bestätigung"));
  EXPECT_EQ(dlg->ButtonYes()->text(), QStringLiteral("Ja"));
  EXPECT_EQ(dlg->ButtonNo()->text(), QStringLiteral("Nein"));
  EXPECT_EQ(dlg->LabelQuestion()->text(), QStringLiteral("Geräte suchen?"));
  EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("LabelText"))->text(),
            QStringLiteral("Geben Sie das gültige Master-Passwort ein, um die "
                           "Sicherheitsbeschränkung für diese Aktion aufzuheben."));
  EXPECT_EQ(dlg->EditPassword()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dlg->EditPassword()->text().isEmpty());

  const struct {
    const char* typed;
    bool enabled;
  } steps[] = {{"", false},        {"Kran", false},      {"Kran8073", true}, {"KRAN8073", true},
               {"kran8073", true}, {"kran80731", false}, {"kran807", false}, {"", false}};
  for (const auto& step : steps) {
    dlg->EditPassword()->setText(QString::fromLatin1(step.typed));
    EXPECT_EQ(dlg->ButtonYes()->isEnabled(), step.enabled) << step.typed;
  }
  EXPECT_TRUE(dlg->ButtonNo()->isEnabled());
}

TEST_F(AccessFormsTest, ConfirmDlgSaysYesOnlyWhenClosedWithJa) {
  access_.SetSecurityLevel(1);
  TConfirmDlg* dlg = dialogs_.ConfirmDlg();

  WhenShown([dlg] {
    dlg->EditPassword()->setText(QStringLiteral("kRAN8073"));
    dlg->ButtonYes()->click();
  });
  EXPECT_TRUE(confirm_.ConfirmUser(QStringLiteral("Parameter schreiben?")));
  // The dialog is reused, so a cleared field means the next showing starts blank.
  EXPECT_TRUE(dlg->EditPassword()->text().isEmpty()) << "the typed password stays behind";

  // A wrong password: neither the disabled "Ja" nor Enter closes the dialog.
  bool stillOpen = false;
  WhenShown([dlg, &stillOpen] {
    dlg->EditPassword()->setText(QStringLiteral("8073"));
    dlg->ButtonYes()->click();
    Type(dlg->EditPassword(), Qt::Key_Return, QStringLiteral("\r"));
    // Checked before "Nein" is clicked, which then closes the dialog so that the call returns
    // false.
    stillOpen = dlg->isVisible();
    dlg->ButtonNo()->click();
  });
  EXPECT_FALSE(confirm_.ConfirmStrict(QStringLiteral("Ändern?")));
  EXPECT_TRUE(stillOpen);

  // The right password, then "Nein".
  WhenShown([dlg] {
    dlg->EditPassword()->setText(QStringLiteral("Kran8073"));
    dlg->ButtonNo()->click();
  });
  EXPECT_FALSE(confirm_.ConfirmStrict(QStringLiteral("Ändern?")));

  // Enter with the right password means "Ja".
  WhenShown([dlg] {
    dlg->EditPassword()->setText(QStringLiteral("Kran8073"));
    // Enter with the right password closes the dialog as "Ja".
    Type(dlg->EditPassword(), Qt::Key_Return, QStringLiteral("\r"));
  });
  EXPECT_TRUE(confirm_.ConfirmStrict(QStringLiteral("Ändern?")));
}

TEST_F(AccessFormsTest, PasswordDlgEnablesOkForTheRepeatedNumber) {
  TPasswordDlg* dlg = dialogs_.PasswordDlg();
  dlg->Prepare(42);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Bestätigung"));
  EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("LabelPassword"))->text(),
            QStringLiteral("Passwort wiederholen:"));
  EXPECT_EQ(dlg->ButtonOK()->text(), QStringLiteral("OK"));
  EXPECT_EQ(dlg->ButtonCancel()->text(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(dlg->EditPassword()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dlg->ButtonOK()->isEnabled());

  const struct {
    const char* typed;
    bool enabled;
  } steps[] = {{"4", false}, {"42", true}, {"0042", true}, {"43", false}, {"", false}};
  for (const auto& step : steps) {
    dlg->EditPassword()->setText(QString::fromLatin1(step.typed));
    EXPECT_EQ(dlg->ButtonOK()->isEnabled(), step.enabled) << step.typed;
  }

  // Only digits, at most four of them.
  for (const QString& key :
       {QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("-"), QStringLiteral("2"),
        QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}) {
    // Starting from the empty field left by the last step, the letter and the minus are dropped
    // and the fifth digit is refused, which leaves "1234".
    Type(dlg->EditPassword(), Qt::Key_unknown, key);
  }
  EXPECT_EQ(dlg->EditPassword()->text(), QStringLiteral("1234"));
}

TEST_F(AccessFormsTest, CancelledPasswordRepeatKeepsTheOldValue) {
  TPasswordDlg* dlg = dialogs_.PasswordDlg();
  // Starts true so the later check passes only if the actions really ran and found OK disabled.
  bool okWhileWrong = true;
  WhenShown([dlg, &okWhileWrong] {
    dlg->EditPassword()->setText(QStringLiteral("5679"));
    okWhileWrong = dlg->ButtonOK()->isEnabled();
    dlg->ButtonCancel()->click();
  });
  EXPECT_EQ(confirm_.ConfirmPasswordChange(1234, QStringLiteral("5678")), 1234);
  EXPECT_FALSE(okWhileWrong);

  WhenShown([dlg] {
    dlg->EditPassword()->setText(QStringLiteral("5678"));
    dlg->ButtonOK()->click();
  });
  EXPECT_EQ(confirm_.ConfirmPasswordChange(1234, QStringLiteral("5678")), 5678);
}

TEST_F(AccessFormsTest, FamilyFormAllowsLevantisFromVersion200401) {
  TFamilyForm* form = dialogs_.FamilyForm();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Gerätefamilie"));
  EXPECT_EQ(form->ButtonOktavis()->text(), QStringLiteral("OKTAVIS 6148"));
  EXPECT_EQ(form->ButtonLevantis()->text(), QStringLiteral("LEVANTIS 2875"));
  EXPECT_EQ(form->VersionButton(0)->text(), QStringLiteral("Ab Version 199906"));

  // This value opens with version button 4 checked, and the second family both checked and
  // enabled.
  form->Prepare(0x84);
  EXPECT_TRUE(form->VersionButton(4)->isChecked());
  EXPECT_TRUE(form->ButtonLevantis()->isChecked());
  EXPECT_TRUE(form->ButtonLevantis()->isEnabled());

  // Picking the oldest version disables the second family and falls back to the first, and
  // Choice() reports {0, false}.
  form->VersionButton(0)->click();
  EXPECT_FALSE(form->ButtonLevantis()->isEnabled());
  EXPECT_TRUE(form->ButtonOktavis()->isChecked());
  EXPECT_EQ(form->Choice(), (TFamilyChoice{0, false}));

  // Version 3 enables the second family again and version 2 disables it, so it needs version index
  // 3 or higher.
  form->VersionButton(3)->click();
  EXPECT_TRUE(form->ButtonLevantis()->isEnabled());
  EXPECT_TRUE(form->ButtonOktavis()->isChecked());
  form->VersionButton(2)->click();
  EXPECT_FALSE(form->ButtonLevantis()->isEnabled());

  // A stored LEVANTIS choice with an old generation opens as OKTAVIS.
  form->Prepare(0x81);
  EXPECT_TRUE(form->VersionButton(1)->isChecked());
  EXPECT_TRUE(form->ButtonOktavis()->isChecked());
  EXPECT_FALSE(form->ButtonLevantis()->isEnabled());
}

TEST_F(AccessFormsTest, FamilyFormRewritesTheValueOnOkOnly) {
  TLogRecorder log;
  TScopedLogTarget scoped(&log);
  TFamilyForm* form = dialogs_.FamilyForm();
  int value = 3;
  WhenShown([form] {
    form->VersionButton(4)->click();
    form->ButtonLevantis()->click();
    form->ButtonOK()->click();
  });
  EXPECT_TRUE(confirm_.SelectFamily(value));
  // Version 4 plus the second family, confirmed with OK, rewrite 3 as 0x84, the same value
  // Prepare(0x84) opens with.
  EXPECT_EQ(value, 0x84);

  WhenShown([form] {
    form->VersionButton(0)->click();
    form->reject();
  });
  // Rejecting returns false and leaves the value as it was. Each of the two showings traces
  // "TFamilyForm.FormShow" once.
  EXPECT_FALSE(confirm_.SelectFamily(value));
  EXPECT_EQ(value, 0x84);
  EXPECT_EQ(log.Texts(kTraceLevel), std::vector<std::string>(2, "TFamilyForm.FormShow"));
}

TEST_F(AccessFormsTest, HelptextMemoRefusesBarAndForeignCharacters) {
  THelptextForm* form = dialogs_.HelptextForm();
  form->Prepare(QStringLiteral("Hilfstext für Bewertungsfenster 1"),
                HelpTextToMemo("Kraft_zu_hoch|Teil_pruefen|Weg_zu_kurz"));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Hilfstext für Bewertungsfenster 1"));
  QPlainTextEdit* memo = form->Memo();
  EXPECT_EQ(memo->blockCount(), kHelpTextLines);
  // HelpTextToMemo turns '_' into spaces and '|' into line breaks, padding to kHelpTextLines
  // blocks, so block 2 holds the third stored line.
  EXPECT_EQ(memo->document()->findBlockByNumber(2).text(), QStringLiteral("Weg zu kurz"));

  memo->moveCursor(QTextCursor::End);
  // '|' and 'ä' are swallowed and only 'x' reaches the last block. The same filter applies to
  // pasted text, so "a|b€c" arrives as "abc".
  Type(memo, Qt::Key_Bar, QStringLiteral("|"));
  Type(memo, Qt::Key_Adiaeresis, QStringLiteral("ä"));
  Type(memo, Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(memo->document()->lastBlock().text(), QStringLiteral("x"));

  QApplication::clipboard()->setText(QStringLiteral("a|b€c"));
  memo->paste();
  EXPECT_EQ(memo->document()->lastBlock().text(), QStringLiteral("xabc"));
  EXPECT_FALSE(memo->toPlainText().contains(QLatin1Char('|')));
}

TEST_F(AccessFormsTest, HelptextMemoStopsAtItsLimit) {
  THelptextForm* form = dialogs_.HelptextForm();
  // Starting one character short of kHelpTextMaxLength, "b" still fits and "c" is refused, which
  // leaves exactly the maximum length ending in "ab".
  form->Prepare(QString(), QString(kHelpTextMaxLength - 1, QLatin1Char('a')));
  QPlainTextEdit* memo = form->Memo();
  memo->moveCursor(QTextCursor::End);
  Type(memo, Qt::Key_B, QStringLiteral("b"));
  Type(memo, Qt::Key_C, QStringLiteral("c"));
  EXPECT_EQ(memo->toPlainText().size(), kHelpTextMaxLength);
  EXPECT_TRUE(memo->toPlainText().endsWith(QLatin1String("ab")));
}

TEST_F(AccessFormsTest, HelptextUnchangedKeepsTheStoredText) {
  THelptextForm* form = dialogs_.HelptextForm();
  std::string text = "Kraft_zu_hoch|Teil_pruefen|Weg_zu_kurz";
  // OK without an edit returns true and writes back the same stored text.
  WhenShown([form] { form->ButtonOK()->click(); });
  EXPECT_TRUE(confirm_.EditHelpText(7, text));
  EXPECT_EQ(text, "Kraft_zu_hoch|Teil_pruefen|Weg_zu_kurz");

  WhenShown([form] {
    form->Memo()->setPlainText(QStringLiteral("neu"));
    // An edit followed by a reject returns false and keeps the stored text.
    form->reject();
  });
  EXPECT_FALSE(confirm_.EditHelpText(7, text));
  EXPECT_EQ(text, "Kraft_zu_hoch|Teil_pruefen|Weg_zu_kurz");
}

TEST_F(AccessFormsTest, HelpButtonsOpenTheirTopics) {
  const std::vector<QWidget*> dialogs = {dialogs_.ConfirmDlg(), dialogs_.PasswordDlg(),
                                         dialogs_.FamilyForm(), dialogs_.HelptextForm()};
  for (QWidget* dialog : dialogs) {
    QPushButton* help = dialog->findChild<QPushButton*>(QStringLiteral("ButtonHelp"));
    ASSERT_NE(help, nullptr) << dialog->objectName().toStdString();
    EXPECT_EQ(help->text(), QStringLiteral("Hilfe"));
    help->click();
  }
  // Each dialog's Help button reports its own topic, in the order the dialogs were clicked.
  EXPECT_EQ(topics_, (std::vector<int>{kHelpConfirm, kHelpPassword, kHelpFamily, kHelpHelpText}));
  // F1 opens the same topics.
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    // HelpTopicOf must give, for each button, the topic its click recorded above.
    EXPECT_EQ(HelpTopicOf(dialogs[i]->findChild<QPushButton*>(QStringLiteral("ButtonHelp"))),
              topics_[i]);
  }
}

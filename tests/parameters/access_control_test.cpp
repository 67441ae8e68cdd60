/*
 * Tests TConfirmations, which decides whether an action may proceed. It reads the security level
 * and master password from TAccessControl, and asks the user through the prompts (beeps and boxes)
 * and through IAccessDialogs (password, repeat, family and help-text dialogs). TScriptedDialogs
 * replays prepared answers and records what each dialog was shown. The fixture's log recorder
 * captures trace lines, so tests can check which entry point ran and that no password text reaches
 * the log. The free functions for password matching and repeat parsing are tested on their own.
 */
#include "parameters/access_control.h"

#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "qstring_print.h"

namespace {

const QString kRefusal =
    QStringLiteral("Die eingestellte Sicherheitsstufe lässt diese Aktion nicht zu.");

// Stands in for the user at the dialogs: types what the test scripted and
// presses the confirming button, which counts only where the real dialog
// would have enabled it.
class TScriptedDialogs : public IAccessDialogs {
 public:
  // Confirms only when the typed text is accepted by the access control as the master password.
  // This matches the condition under which the real dialog's "Ja" would be enabled.
  bool AskMasterPassword(const QString& question, const TAccessControl& access) override {
    passwordQuestions.push_back(question);
    return access.MasterPasswordMatches(typedPassword);
  }
  bool AskPasswordRepeat(int newValue) override {
    repeatedValues.push_back(newValue);
    // cancelRepeat wins over a correct repeat and stands for pressing "Abbrechen".
    return !cancelRepeat && PasswordRepeatMatches(typedRepeat, newValue);
  }
  bool ChooseFamily(int& value) override {
    familyShown.push_back(value);
    // A negative scripted answer stands for a cancelled family dialog, and the value passed in is
    // left unchanged.
    if (familyAnswer < 0) {
      return false;
    }
    value = familyAnswer;
    return true;
  }
  bool EditHelpText(const QString& caption, QString& text) override {
    helpCaption = caption;
    helpShown = text;
    // Without a scripted edit the dialog counts as cancelled, and the text stays as it was shown.
    if (!helpEdited) {
      return false;
    }
    text = *helpEdited;
    return true;
  }

  QString typedPassword;
  QString typedRepeat;
  bool cancelRepeat = false;
  int familyAnswer = -1;
  std::optional<QString> helpEdited;

  std::vector<QString> passwordQuestions;
  std::vector<int> repeatedValues;
  std::vector<int> familyShown;
  QString helpCaption;
  QString helpShown;
};

class ConfirmationsTest : public ::testing::Test {
 protected:
  ConfirmationsTest() { access_.SetMasterPassword("Kran8073"); }

  std::vector<std::string> Traces() const { return log_.Texts(kTraceLevel); }

  // scopedLog_ is declared after log_, so it is built with an already constructed recorder and
  // destroyed before it.
  TLogRecorder log_;
  TScopedLogTarget scopedLog_{&log_};
  TAccessControl access_;
  TScriptedPrompts prompts_;
  TScriptedDialogs dialogs_;
  TConfirmations confirm_{access_, prompts_, dialogs_};
  const QString question_ = QStringLiteral("Möchten Sie wirklich die Geräteeinstellung ersetzen?");
};

struct TUserCase {
  const char* name;
  int level;
  TPromptResult boxAnswer;
  const char* typed;  // into the password dialog
  bool expected;
  int beeps;
  bool refusalBox;
  bool yesNoBox;
  bool passwordDialog;
};

// Each row gives the security level, the scripted box answer and the typed password, then the
// expected result, the beep count, and which of the refusal box, yes/no box and password dialog
// should appear. In these rows, level 0 refuses, 1 asks for the master password in any letter
// case, 2 asks yes/no, and 3 grants without a word.
const TUserCase kUserCases[] = {
    {"level 0 refuses", 0, TPromptResult::Yes, "Kran8073", false, 1, true, false, false},
    {"level 1 with password", 1, TPromptResult::Yes, "kran8073", true, 1, false, false, true},
    {"level 1 wrong password", 1, TPromptResult::Yes, "8073", false, 1, false, false, true},
    {"level 2 yes", 2, TPromptResult::Yes, "", true, 1, false, true, false},
    {"level 2 no", 2, TPromptResult::No, "Kran8073", false, 1, false, true, false},
    {"level 3 grants", 3, TPromptResult::No, "", true, 0, false, false, false},
    // The slider cannot show other values; they act as the nearest one.
    {"below 0 refuses", -4, TPromptResult::Yes, "Kran8073", false, 1, true, false, false},
    {"above 3 grants", 9, TPromptResult::No, "", true, 0, false, false, false},
};

}  // namespace

TEST_F(ConfirmationsTest, ConfirmUserFollowsTheSecurityLevel) {
  for (const TUserCase& c : kUserCases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own log, prompts, dialogs and access control, so all counts start at
    // zero.
    TLogRecorder log;
    TScopedLogTarget scoped(&log);
    TScriptedPrompts prompts;
    prompts.Answer(c.boxAnswer);
    TScriptedDialogs dialogs;
    dialogs.typedPassword = QString::fromLatin1(c.typed);
    TAccessControl access;
    access.SetMasterPassword("Kran8073");
    access.SetSecurityLevel(c.level);
    TConfirmations confirm(access, prompts, dialogs);

    EXPECT_EQ(confirm.ConfirmUser(question_), c.expected);

    EXPECT_EQ(log.Texts(kTraceLevel), std::vector<std::string>{"ConfirmUser"});
    EXPECT_EQ(prompts.beeps, c.beeps);
    // There is exactly one box when a refusal or a yes/no question is expected. The password path
    // beeps without a box, and level 3 shows nothing.
    ASSERT_EQ(prompts.asked.size(), (c.refusalBox || c.yesNoBox) ? 1u : 0u);
    if (c.refusalBox) {
      EXPECT_EQ(prompts.beepKinds, std::vector<TBeep>{TBeep::Warning});
      EXPECT_EQ(prompts.asked[0].text, kRefusal);
      EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Information);
      EXPECT_EQ(prompts.asked[0].buttons, TPromptButtons::Ok);
    }
    if (c.yesNoBox) {
      EXPECT_EQ(prompts.beepKinds, std::vector<TBeep>{TBeep::Warning});
      EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Warning);
      EXPECT_EQ(prompts.asked[0].text, question_);
      EXPECT_EQ(prompts.asked[0].buttons, TPromptButtons::YesNo);
    }
    EXPECT_EQ(dialogs.passwordQuestions,
              c.passwordDialog ? std::vector<QString>{question_} : std::vector<QString>{});
  }
}

TEST_F(ConfirmationsTest, ConfirmSimpleAsksYesNoAtEveryLevel) {
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE(level);
    access_.SetSecurityLevel(level);
    for (TPromptResult answer : {TPromptResult::Yes, TPromptResult::No}) {
      TScriptedPrompts prompts;
      prompts.Answer(answer);
      TConfirmations confirm(access_, prompts, dialogs_);
      EXPECT_EQ(confirm.ConfirmSimple(question_), answer == TPromptResult::Yes);
      EXPECT_EQ(prompts.beepKinds, std::vector<TBeep>{TBeep::Warning});
      ASSERT_EQ(prompts.asked.size(), 1u);
      EXPECT_EQ(prompts.asked[0].text, question_);
      EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Warning);
      EXPECT_EQ(prompts.asked[0].buttons, TPromptButtons::YesNo);
    }
  }
  EXPECT_TRUE(dialogs_.passwordQuestions.empty());
  // 4 levels × 2 answers give 8 calls, each leaving one "ConfirmSimple" trace.
  EXPECT_EQ(Traces(), std::vector<std::string>(8, "ConfirmSimple"));
}

TEST_F(ConfirmationsTest, ConfirmStrictAsksForThePasswordAtEveryLevel) {
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE(level);
    access_.SetSecurityLevel(level);
    dialogs_.typedPassword = QStringLiteral("wrong");
    // Even at level 3, where ConfirmUser grants silently, ConfirmStrict demands the master
    // password. A wrong text fails, and the upper-case form passes.
    EXPECT_FALSE(confirm_.ConfirmStrict(question_));
    dialogs_.typedPassword = QStringLiteral("KRAN8073");
    EXPECT_TRUE(confirm_.ConfirmStrict(question_));
  }
  EXPECT_EQ(dialogs_.passwordQuestions.size(), 8u);
  // 4 levels × 2 attempts give 8 password dialogs and 8 beeps, without a single message box.
  EXPECT_EQ(prompts_.beeps, 8);
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_EQ(Traces(), std::vector<std::string>(8, "ConfirmStrict"));
}

TEST_F(ConfirmationsTest, MasterPasswordNeverReachesTheLog) {
  access_.SetSecurityLevel(1);
  dialogs_.typedPassword = QStringLiteral("kran8073");
  EXPECT_TRUE(confirm_.ConfirmUser(question_));
  EXPECT_TRUE(confirm_.ConfirmStrict(question_));
  // The scripted repeat is empty and so does not match 2222, which means the old value 1111 is
  // kept. The log is then searched for the password digits and the new number.
  EXPECT_EQ(confirm_.ConfirmPasswordChange(1111, QStringLiteral("2222")), 1111);
  for (const TLogRecorder::TEntry& entry : log_.Entries()) {
    EXPECT_EQ(entry.text.find("8073"), std::string::npos) << entry.text;
    EXPECT_EQ(entry.text.find("2222"), std::string::npos) << entry.text;
  }
}

TEST(AccessControlTest, MasterPasswordIgnoresCase) {
  TAccessControl access;
  access.SetMasterPassword(std::string("M\xe4rz-Pass", 9));  // "März-Pass" in Windows-1252
  for (const char* typed : {"März-Pass", "märz-pass", "MÄRZ-PASS", "mÄrZ-pAsS"}) {
    EXPECT_TRUE(access.MasterPasswordMatches(QString::fromUtf8(typed))) << typed;
  }
  // A missing letter, a trailing space or a plain letter in place of the umlaut all fail. Matching
  // folds letter case and nothing else.
  for (const char* typed : {"", "März-Pas", "März-Pass ", "Marz-Pass"}) {
    EXPECT_FALSE(access.MasterPasswordMatches(QString::fromUtf8(typed))) << typed;
  }
}

TEST(AccessControlTest, UnsetMasterPasswordUnlocksNothing) {
  TAccessControl access;
  EXPECT_EQ(access.SecurityLevel(), kDefaultSecurityLevel);
  // Before a master password is set, not even an empty typed text matches.
  EXPECT_FALSE(access.MasterPasswordMatches(QString()));
  access.SetMasterPassword("8073");
  EXPECT_TRUE(access.MasterPasswordMatches(QStringLiteral("8073")));
}

TEST_F(ConfirmationsTest, PasswordChangeNeedsTheRepeat) {
  // Unchanged value: no dialog.
  EXPECT_EQ(confirm_.ConfirmPasswordChange(1234, QStringLiteral("1234")), 1234);
  EXPECT_TRUE(dialogs_.repeatedValues.empty());
  EXPECT_TRUE(Traces().empty());

  // Repeated correctly: the new value.
  dialogs_.typedRepeat = QStringLiteral("0042");
  // The repeat is compared as a number, so "0042" matches the new value 42 taken from "42".
  EXPECT_EQ(confirm_.ConfirmPasswordChange(1234, QStringLiteral("42")), 42);
  // Repeated wrongly or cancelled: the previous value stays.
  dialogs_.typedRepeat = QStringLiteral("43");
  EXPECT_EQ(confirm_.ConfirmPasswordChange(1234, QStringLiteral("42")), 1234);
  dialogs_.typedRepeat = QStringLiteral("42");
  dialogs_.cancelRepeat = true;
  EXPECT_EQ(confirm_.ConfirmPasswordChange(1234, QStringLiteral("42")), 1234);

  EXPECT_EQ(dialogs_.repeatedValues, (std::vector<int>{42, 42, 42}));
  // Only the three calls that opened the repeat dialog trace "TPasswordDlg.Execute"; the unchanged
  // case logs nothing.
  EXPECT_EQ(Traces(), std::vector<std::string>(3, "TPasswordDlg.Execute"));
}

TEST(PasswordRepeatTest, MatchesTheNumberNotTheText) {
  EXPECT_TRUE(PasswordRepeatMatches(QStringLiteral("7"), 7));
  EXPECT_TRUE(PasswordRepeatMatches(QStringLiteral("007"), 7));
  // "70" is read as 70, not as a 7 followed by text, so it does not match.
  EXPECT_FALSE(PasswordRepeatMatches(QStringLiteral("70"), 7));
  // An empty field is not the number 0: "OK" stays disabled until typed.
  EXPECT_FALSE(PasswordRepeatMatches(QString(), 0));
  EXPECT_TRUE(PasswordRepeatMatches(QStringLiteral("0"), 0));
  EXPECT_EQ(PasswordFieldValue(QString()), 0);
  // Only leading digits are read: "12ab" gives 12, and empty gives 0.
  EXPECT_EQ(PasswordFieldValue(QStringLiteral("12ab")), 12);
}

TEST_F(ConfirmationsTest, SelectFamilyHandsTheStoredValueThrough) {
  // The stored value is shown to the dialog as it is and overwritten only on a confirmed choice.
  // The second call therefore shows 2, the value the first call left.
  int value = 0x83;
  dialogs_.familyAnswer = 2;
  EXPECT_TRUE(confirm_.SelectFamily(value));
  EXPECT_EQ(value, 2);
  dialogs_.familyAnswer = -1;
  EXPECT_FALSE(confirm_.SelectFamily(value));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(dialogs_.familyShown, (std::vector<int>{0x83, 2}));
}

TEST_F(ConfirmationsTest, EditHelpTextShowsLinesAndStoresTheEdit) {
  // The stored form uses '|' between lines and '_' for spaces, in a single-byte encoding whose
  // 0xFC byte is shown as ü.
  std::string text =
      "Presskraft_zu_hoch|Werkzeug_pr\xfc"
      "fen";
  dialogs_.helpEdited = QStringLiteral("Presskraft zu hoch\nWerkzeug tauschen\n\nLinie 3  ");
  EXPECT_TRUE(confirm_.EditHelpText(4, text));
  EXPECT_EQ(dialogs_.helpCaption, QStringLiteral("Hilfstext für Bewertungsfenster 4"));
  EXPECT_EQ(dialogs_.helpShown,
            QStringLiteral("Presskraft zu hoch\nWerkzeug prüfen\n\n\n\n\n\n\n\n"));
  // On saving, spaces become '_' and lines are joined with '|'. The empty third line stays as an
  // empty field, while trailing spaces and trailing empty lines are dropped, so "Linie 3  "
  // becomes "Linie_3".
  EXPECT_EQ(text, "Presskraft_zu_hoch|Werkzeug_tauschen||Linie_3");

  dialogs_.helpEdited.reset();
  EXPECT_FALSE(confirm_.EditHelpText(4, text));
  EXPECT_EQ(text, "Presskraft_zu_hoch|Werkzeug_tauschen||Linie_3");
}

/*
 * Decides, by the security level and master password in TAccessControl, whether a change may go
 * ahead, and runs the matching question. TConfirmations asks through IUserPrompts for beeps and
 * message boxes and through IAccessDialogs for the modal dialogs. It only reads the TAccessControl
 * it holds, so a changed level or password applies from the next question on.
 */
#include "parameters/access_control.h"

#include <algorithm>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "parameters/help_text.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

void TAccessControl::SetSecurityLevel(int level) {
  // Out-of-range levels are pulled to the nearest end: 7 becomes 3 and -1 becomes 0. ConfirmUser
  // therefore only meets levels 0 to 3.
  securityLevel_ = std::clamp(level, kLowestSecurityLevel, kHighestSecurityLevel);
}

bool TAccessControl::MasterPasswordMatches(const QString& typed) const {
  // The stored Windows-1252 bytes are converted before comparing, so non-ASCII letters compare as
  // Qt characters.
  return !masterPassword_.empty() &&
         AnsiToQString(masterPassword_).compare(typed, Qt::CaseInsensitive) == 0;
}

bool TConfirmations::ConfirmUser(const QString& question) {
  LogTrace("ConfirmUser");
  switch (access_.SecurityLevel()) {
    // Level 0 refuses outright; it still beeps and tells the user why, so the refusal is not
    // silent.
    case 0:
      prompts_.Beep(TBeep::Warning);
      prompts_.MessageBox(DisplayName(),
                          Translate(QStringLiteral(
                              "Die eingestellte Sicherheitsstufe lässt diese Aktion nicht zu.")),
                          TPromptIcon::Information, TPromptButtons::Ok);
      return false;
    case 1:
      prompts_.Beep();
      return dialogs_.AskMasterPassword(question, access_);
    case 2:
      return AskYesNo(question);
    // Only level 3 reaches this branch, because SetSecurityLevel clamps.
    default:
      return true;
  }
}

bool TConfirmations::ConfirmSimple(const QString& question) {
  LogTrace("ConfirmSimple");
  return AskYesNo(question);
}

bool TConfirmations::ConfirmStrict(const QString& question) {
  LogTrace("ConfirmStrict");
  prompts_.Beep();
  return dialogs_.AskMasterPassword(question, access_);
}

bool TConfirmations::AskYesNo(const QString& question) {
  prompts_.Beep(TBeep::Warning);
  return prompts_.MessageBox(DisplayName(), question, TPromptIcon::Warning,
                             TPromptButtons::YesNo) == TPromptResult::Yes;
}

int TConfirmations::ConfirmPasswordChange(int previousValue, const QString& fieldText) {
  // For example, previous 1234 and field "1234 " parse to the same value, so no dialog opens; "99"
  // asks for a repeat, and cancelling it keeps 1234.
  const int value = PasswordFieldValue(fieldText);
  if (value == previousValue) {
    return previousValue;
  }
  // The values themselves stay out of the log: they are instrument passwords.
  LogTrace("TPasswordDlg.Execute");
  return dialogs_.AskPasswordRepeat(value) ? value : previousValue;
}

bool TConfirmations::SelectFamily(int& value) {
  return dialogs_.ChooseFamily(value);
}

bool TConfirmations::EditHelpText(int window, std::string& text) {
  QString memo = HelpTextToMemo(text);
  const QString caption =
      Translate(QStringLiteral("Hilfstext für Bewertungsfenster %1")).arg(window);
  // On cancel `text` is left as it was stored; only an accepted memo is converted back.
  if (!dialogs_.EditHelpText(caption, memo)) {
    return false;
  }
  text = HelpTextFromMemo(memo);
  return true;
}

int PasswordFieldValue(const QString& text) {
  return TextToInt(QStringToAnsi(text.trimmed()));
}

bool PasswordRepeatMatches(const QString& typed, int newValue) {
  return !typed.isEmpty() && PasswordFieldValue(typed) == newValue;
}

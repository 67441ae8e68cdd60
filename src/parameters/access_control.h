#pragma once

// The questions that guard changes to instruments and local data, and the
// security level and master password that decide how strict they are.

#include <QString>
#include <functional>
#include <string>

#include "platform/help_topics.h"

class IUserPrompts;

inline constexpr int kLowestSecurityLevel = 0;   // no change of device parameters
inline constexpr int kDefaultSecurityLevel = 2;  // change after confirmation
inline constexpr int kHighestSecurityLevel = 3;  // no questions

// What the settings dialog decided; created once by the program and handed
// to whoever asks or checks.
class TAccessControl {
 public:
  // Values outside 0..3 are clamped like the settings slider shows them.
  void SetSecurityLevel(int level);
  int SecurityLevel() const { return securityLevel_; }

  // Windows-1252, as the settings keep it.
  void SetMasterPassword(const std::string& password) { masterPassword_ = password; }

  // Compared without regard to case. An empty master password matches
  // nothing, so an unset password can never unlock by an empty field.
  bool MasterPasswordMatches(const QString& typed) const;

 private:
  int securityLevel_ = kDefaultSecurityLevel;
  std::string masterPassword_;
};

// The modal dialogs behind the confirmations; tests answer them without
// windows.
class IAccessDialogs {
 public:
  virtual ~IAccessDialogs() = default;

  // "Bestätigung" with the master password field: true only when the user
  // typed the master password and closed the dialog with "Ja".
  virtual bool AskMasterPassword(const QString& question, const TAccessControl& access) = 0;
  // The repeat of a changed instrument password: true when the user typed
  // newValue again and pressed "OK".
  virtual bool AskPasswordRepeat(int newValue) = 0;
  // "Gerätefamilie": value is the stored family choice (see family_choice.h),
  // rewritten on "OK".
  virtual bool ChooseFamily(int& value) = 0;
  // The help text memo: text holds the lines joined by '\n', replaced on "OK".
  virtual bool EditHelpText(const QString& caption, QString& text) = 0;
};

class TConfirmations {
 public:
  TConfirmations(const TAccessControl& access, IUserPrompts& prompts, IAccessDialogs& dialogs)
      : access_(access), prompts_(prompts), dialogs_(dialogs) {}

  // Before changing an instrument: refused, asked with the master password,
  // asked yes/no or granted, by the security level.
  bool ConfirmUser(const QString& question);
  // Yes/no about local data, whatever the security level.
  bool ConfirmSimple(const QString& question);
  // The master password, whatever the security level.
  bool ConfirmStrict(const QString& question);

  // A password field of the parameter editor was left holding fieldText:
  // the value to keep. An unchanged value needs no repeat; a repeat that was
  // cancelled keeps the previous value.
  int ConfirmPasswordChange(int previousValue, const QString& fieldText);

  // The family choice for a new parameter set; value is rewritten on OK.
  bool SelectFamily(int& value);

  // Edits the stored help text (Windows-1252) of evaluation window `window`.
  bool EditHelpText(int window, std::string& text);

 private:
  bool AskYesNo(const QString& question);

  const TAccessControl& access_;
  IUserPrompts& prompts_;
  IAccessDialogs& dialogs_;
};

// The number a password field holds: its leading digits, 0 when none.
int PasswordFieldValue(const QString& text);
// Whether the repeat typed so far confirms newValue; an empty field never
// does, so "OK" starts disabled even for the value 0.
bool PasswordRepeatMatches(const QString& typed, int newValue);

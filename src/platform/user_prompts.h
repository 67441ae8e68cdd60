#pragma once

// Every question, message box, beep and sound goes through this interface so
// that tests can answer prompts and check what the user would have seen.

#include <QString>
#include <deque>
#include <vector>

enum class TPromptIcon { None, Information, Warning, Error, Question };

enum class TPromptButtons {
  Ok,
  OkCancel,
  YesNo,
  YesNoCancel,
  RetryCancel,
  AbortRetryIgnore,
  YesYesToAllNoCancel,
};

// The system sound of a beep: a plain one, or the one of a warning or an
// information box.
enum class TBeep { Default, Warning, Information };

enum class TPromptResult { Ok, Cancel, Yes, No, YesToAll, Retry, Abort, Ignore };

class IUserPrompts {
 public:
  virtual ~IUserPrompts() = default;

  // Shows a modal message and returns the button the user chose. Closing the
  // box without a choice gives the "negative" button (Cancel, No, Ok).
  virtual TPromptResult MessageBox(const QString& caption, const QString& text, TPromptIcon icon,
                                   TPromptButtons buttons) = 0;
  virtual void Beep(TBeep kind) = 0;
  void Beep() { Beep(TBeep::Default); }
  // Plays a sound from the program's resources by name ("Found", "Delete",
  // "Missing"); silence when there is no sound device or no such sound.
  virtual void PlaySound(const QString& name) = 0;
};

// A prompt that tests answer in advance; it records what was asked.
class TScriptedPrompts : public IUserPrompts {
 public:
  struct TAsked {
    QString caption;
    QString text;
    TPromptIcon icon;
    TPromptButtons buttons;
  };

  // Answers are used in order; when none is left the first button's
  // positive answer (Ok or Yes) is given.
  void Answer(TPromptResult result) { answers_.push_back(result); }

  TPromptResult MessageBox(const QString& caption, const QString& text, TPromptIcon icon,
                           TPromptButtons buttons) override;
  using IUserPrompts::Beep;
  void Beep(TBeep kind) override {
    ++beeps;
    beepKinds.push_back(kind);
  }
  void PlaySound(const QString& name) override { sounds.push_back(name); }

  std::vector<TAsked> asked;
  std::vector<QString> sounds;
  int beeps = 0;
  std::vector<TBeep> beepKinds;

 private:
  std::deque<TPromptResult> answers_;
};

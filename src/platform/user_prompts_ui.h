#pragma once

#include <QHash>

#include "platform/thread_handover.h"
#include "platform/user_prompts.h"

class QSoundEffect;
class QWidget;

// Message boxes, beeps and resource sounds on the desktop.
//
// Create it on the UI thread. Called from another thread (the acquisition
// thread, through the link), each prompt is handed over to the UI thread
// and the caller waits for the answer; so the UI thread must keep handling
// events meanwhile and never wait for that caller without doing so.
class TWidgetPrompts : public IUserPrompts {
 public:
  explicit TWidgetPrompts(QWidget* parent = nullptr) : parent_(parent) {}
  ~TWidgetPrompts() override;

  TPromptResult MessageBox(const QString& caption, const QString& text, TPromptIcon icon,
                           TPromptButtons buttons) override;
  using IUserPrompts::Beep;
  void Beep(TBeep kind) override;
  void PlaySound(const QString& name) override;

 protected:
  // What touches the desktop; always called on the UI thread.
  virtual TPromptResult ShowBox(const QString& caption, const QString& text, TPromptIcon icon,
                                TPromptButtons buttons);
  virtual void Ring();
  virtual void Play(const QString& name);

 private:
  QWidget* parent_;
  TThreadHandOver uiThread_;
  QHash<QString, QSoundEffect*> sounds_;
};

#pragma once

#include <QHash>

#include "platform/user_prompts.h"

class QSoundEffect;
class QWidget;

// Message boxes, beeps and resource sounds on the desktop.
class TWidgetPrompts : public IUserPrompts {
 public:
  explicit TWidgetPrompts(QWidget* parent = nullptr) : parent_(parent) {}
  ~TWidgetPrompts() override;

  TPromptResult MessageBox(const QString& caption, const QString& text, TPromptIcon icon,
                           TPromptButtons buttons) override;
  void Beep() override;
  void PlaySound(const QString& name) override;

 private:
  QWidget* parent_;
  QHash<QString, QSoundEffect*> sounds_;
};

#pragma once

#include "message/message_prompts.h"

class QWidget;

// Message boxes, beeps and the help viewer on the desktop.
class TWidgetMessagePrompts : public IMessagePrompts {
 public:
  explicit TWidgetMessagePrompts(QWidget* parent = nullptr) : parent_(parent) {}

  void Beep() override;
  void MessageBox(const QString& caption, const QString& text) override;
  bool OpenPage(const QString& file) override;
  // To the program's standard error, where the desktop session keeps it.
  void LogFailure(const QString& text) override;

 private:
  QWidget* parent_;
};

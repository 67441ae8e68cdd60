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

 private:
  QWidget* parent_;
};

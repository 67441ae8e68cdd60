#pragma once

#include "parameters/access_control.h"
#include "platform/dialog_base_form.h"

class QPlainTextEdit;
class QPushButton;

// The help text of one evaluation window: a memo of up to ten lines.
class THelptextForm : public TDialogBase {
  Q_OBJECT

 public:
  explicit THelptextForm(THelpTopicOpener help, QWidget* parent = nullptr);

  // Modal; text holds the lines joined by '\n' and is replaced on "OK".
  bool Execute(const QString& caption, QString& text);
  // Shows caption and text; Execute does this before showing.
  void Prepare(const QString& caption, const QString& text);

  QPlainTextEdit* Memo() const { return Memo_; }
  QPushButton* ButtonOK() const { return ButtonOK_; }

 private:
  QPlainTextEdit* Memo_;
};

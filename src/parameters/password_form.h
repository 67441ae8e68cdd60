#pragma once

#include "parameters/access_control.h"
#include "platform/dialog_base_form.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Bestätigung" of a changed instrument password: the user types the new
// password once more.
class TPasswordDlg : public TDialogBase {
  Q_OBJECT

 public:
  explicit TPasswordDlg(THelpTopicOpener help, QWidget* parent = nullptr);

  // Modal; true when closed with "OK", which needs newValue typed again.
  bool Execute(int newValue);
  // Empties the field and disables "OK"; Execute does this before showing.
  void Prepare(int newValue);

  QLineEdit* EditPassword() const { return EditPassword_; }
  QPushButton* ButtonOK() const { return ButtonOK_; }
  QPushButton* ButtonCancel() const { return ButtonCancel_; }

 private:
  void EditPasswordChange();

  int newValue_ = 0;

  QLabel* LabelPassword_;
  QLineEdit* EditPassword_;
};

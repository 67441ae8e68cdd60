#pragma once

#include <QDialog>

#include "parameters/access_control.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Bestätigung" of a changed instrument password: the user types the new
// password once more.
class TPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TPasswordDlg(THelpOpener help, QWidget* parent = nullptr);

  // Modal; true when closed with "OK", which needs newValue typed again.
  bool Execute(int newValue);
  // Empties the field and disables "OK"; Execute does this before showing.
  void Prepare(int newValue);

  QLineEdit* EditPassword() const { return EditPassword_; }
  QPushButton* ButtonOK() const { return ButtonOK_; }
  QPushButton* ButtonCancel() const { return ButtonCancel_; }

 private:
  void EditPasswordChange();

  THelpOpener help_;
  int newValue_ = 0;

  QLabel* LabelPassword_;
  QLineEdit* EditPassword_;
  QPushButton* ButtonOK_;
  QPushButton* ButtonCancel_;
  QPushButton* ButtonHelp_;
};

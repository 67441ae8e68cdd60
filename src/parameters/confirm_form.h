#pragma once

#include <QDialog>

#include "parameters/access_control.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Bestätigung": lifts the security restriction of one action for whoever
// knows the master password.
class TConfirmDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TConfirmDlg(THelpTopicOpener help, QWidget* parent = nullptr);

  // Modal; true only when closed with "Ja".
  bool Execute(const QString& question, const TAccessControl& access);
  // Clears the field and disables "Ja"; Execute does this before showing.
  void Prepare(const QString& question, const TAccessControl& access);

  QLineEdit* EditPassword() const { return EditPassword_; }
  QPushButton* ButtonYes() const { return ButtonYes_; }
  QPushButton* ButtonNo() const { return ButtonNo_; }
  QLabel* LabelQuestion() const { return LabelQuestion_; }

 private:
  void EditPasswordChange();

  THelpTopicOpener help_;
  const TAccessControl* access_ = nullptr;

  QLabel* Image_;
  QLabel* LabelText_;
  QLabel* LabelQuestion_;
  QLineEdit* EditPassword_;
  QPushButton* ButtonYes_;
  QPushButton* ButtonNo_;
  QPushButton* ButtonHelp_;
};

#pragma once

#include <QPointer>

#include "parameters/access_control.h"
#include "parameters/confirm_form.h"
#include "parameters/family_form.h"
#include "parameters/helptext_form.h"
#include "parameters/password_form.h"

class QWidget;

// The confirmation, password, family and help text dialogs on the desktop;
// each is created once and reused.
class TAccessDialogs : public IAccessDialogs {
 public:
  explicit TAccessDialogs(const THelpTopicOpener& help, QWidget* parent = nullptr);
  ~TAccessDialogs() override;
  TAccessDialogs(const TAccessDialogs&) = delete;
  TAccessDialogs& operator=(const TAccessDialogs&) = delete;

  bool AskMasterPassword(const QString& question, const TAccessControl& access) override;
  bool AskPasswordRepeat(int newValue) override;
  bool ChooseFamily(int& value) override;
  bool EditHelpText(const QString& caption, QString& text) override;

  TConfirmDlg* ConfirmDlg() const { return confirm_; }
  TPasswordDlg* PasswordDlg() const { return password_; }
  TFamilyForm* FamilyForm() const { return family_; }
  THelptextForm* HelptextForm() const { return helptext_; }

 private:
  // The parent may take the dialogs down before us.
  QPointer<TConfirmDlg> confirm_;
  QPointer<TPasswordDlg> password_;
  QPointer<TFamilyForm> family_;
  QPointer<THelptextForm> helptext_;
};

/*
 * Adapts IAccessDialogs to four desktop dialogs built once with a shared parent. Because the
 * fields are QPointers, a dialog its parent has already destroyed reads as null.
 */
#include "parameters/access_dialogs_ui.h"

TAccessDialogs::TAccessDialogs(const THelpTopicOpener& help, QWidget* parent)
    : confirm_(new TConfirmDlg(help, parent)),
      password_(new TPasswordDlg(help, parent)),
      family_(new TFamilyForm(help, parent)),
      helptext_(new THelptextForm(help, parent)) {}

TAccessDialogs::~TAccessDialogs() {
  // Deleting a null QPointer does nothing, so dialogs the parent has already taken down are
  // skipped.
  delete confirm_;
  delete password_;
  delete family_;
  delete helptext_;
}

bool TAccessDialogs::AskMasterPassword(const QString& question, const TAccessControl& access) {
  // A dialog that is gone answers false, so the guarded change is refused rather than granted.
  return confirm_ && confirm_->Execute(question, access);
}

bool TAccessDialogs::AskPasswordRepeat(int newValue) {
  return password_ && password_->Execute(newValue);
}

bool TAccessDialogs::ChooseFamily(int& value) {
  return family_ && family_->Execute(value);
}

bool TAccessDialogs::EditHelpText(const QString& caption, QString& text) {
  return helptext_ && helptext_->Execute(caption, text);
}

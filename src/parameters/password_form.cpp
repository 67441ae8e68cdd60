/*
 * Asks the user to type a changed instrument password a second time and enables "OK" only while
 * the field matches the new value. Prepare stores the value to compare against, empties the field
 * and re-evaluates the button, and each edit re-evaluates it again through EditPasswordChange.
 * Execute runs that preparation, shows the dialog modally and empties the field afterwards.
 */
#include "parameters/password_form.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <utility>

#include "parameters/dialog_parts_form.h"
#include "platform/translation.h"

namespace {

// Instrument passwords are numbers of up to four digits.
constexpr int kPasswordDigits = 4;

}  // namespace

TPasswordDlg::TPasswordDlg(THelpTopicOpener help, QWidget* parent)
    : TDialogBase(std::move(help), kHelpPassword, parent) {
  setObjectName(QStringLiteral("PasswordDlg"));
  setWindowTitle(Translate(QStringLiteral("Bestätigung")));

  EditPassword_ = new QLineEdit(this);
  EditPassword_->setObjectName(QStringLiteral("EditPassword"));
  // The length limit and the validator's regular expression both come from kPasswordDigits, so
  // only digits can be typed, at most four of them.
  EditPassword_->setMaxLength(kPasswordDigits);
  EditPassword_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kPasswordDigits)), EditPassword_));
  ShowAsStars(EditPassword_);
  // Leaves room for four characters more than the digit count, plus 12 pixels; with a '0' that is
  // 7 px wide this gives 7 * 8 + 12 = 68 px.
  EditPassword_->setMaximumWidth(EditPassword_->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                     (kPasswordDigits + 4) +
                                 12);

  LabelPassword_ = new QLabel(Translate(QStringLiteral("Passwort wiederholen:")), this);
  LabelPassword_->setObjectName(QStringLiteral("LabelPassword"));
  LabelPassword_->setBuddy(EditPassword_);

  QDialogButtonBox* buttons = CreateButtonRow();
  connect(EditPassword_, &QLineEdit::textChanged, this, &TPasswordDlg::EditPasswordChange);

  auto* field = new QHBoxLayout;
  field->addWidget(LabelPassword_);
  field->addWidget(EditPassword_);
  field->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(field);
  layout->addWidget(buttons);
}

void TPasswordDlg::Prepare(int newValue) {
  newValue_ = newValue;
  EditPassword_->clear();
  // Re-evaluates the button for the empty field, because clear() on a field that is already empty
  // emits no textChanged.
  EditPasswordChange();
  EditPassword_->setFocus();
}

bool TPasswordDlg::Execute(int newValue) {
  Prepare(newValue);
  const bool ok = exec() == QDialog::Accepted;
  // Clears the field after the dialog closes, so the typed password does not stay in the widget
  // until the next Prepare.
  EditPassword_->clear();
  return ok;
}

void TPasswordDlg::EditPasswordChange() {
  ButtonOK_->setEnabled(PasswordRepeatMatches(EditPassword_->text(), newValue_));
}

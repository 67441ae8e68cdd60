/*
 * A modal dialog that lets an action go ahead only for someone who types the master password.
 * Execute first calls Prepare, which stores the access control, sets the question and clears the
 * field. It then runs the dialog and clears the field and the stored access control again before
 * returning. "Ja" is enabled only while EditPasswordChange finds a stored access control and that
 * access control accepts the typed text. It checks again on every edit, so Prepare must come
 * before the dialog is shown.
 */
#include "parameters/confirm_form.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "parameters/dialog_parts_form.h"
#include "platform/translation.h"

TConfirmDlg::TConfirmDlg(THelpTopicOpener help, QWidget* parent)
    : QDialog(parent), help_(std::move(help)) {
  setObjectName(QStringLiteral("ConfirmDlg"));
  setWindowTitle(Translate(QStringLiteral("Bestätigung")));

  Image_ = new QLabel(this);
  Image_->setObjectName(QStringLiteral("Image"));
  // The warning icon takes the style's message-box icon size, so it scales with the style rather
  // than with a fixed pixel count.
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  Image_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
  Image_->setAlignment(Qt::AlignTop);

  LabelText_ =
      new QLabel(Translate(QStringLiteral("Geben Sie das gültige Master-Passwort ein, um die "
                                          "Sicherheitsbeschränkung für diese Aktion aufzuheben.")),
                 this);
  LabelText_->setObjectName(QStringLiteral("LabelText"));
  LabelText_->setWordWrap(true);

  LabelQuestion_ = new QLabel(this);
  LabelQuestion_->setObjectName(QStringLiteral("LabelQuestion"));
  LabelQuestion_->setWordWrap(true);
  QFont bold = LabelQuestion_->font();
  bold.setBold(true);
  LabelQuestion_->setFont(bold);

  EditPassword_ = new QLineEdit(this);
  EditPassword_->setObjectName(QStringLiteral("EditPassword"));
  // The password field echoes masked characters only.
  ShowAsStars(EditPassword_);

  auto* buttons = new QDialogButtonBox(this);
  ButtonYes_ = buttons->addButton(Translate(QStringLiteral("Ja")), QDialogButtonBox::YesRole);
  ButtonYes_->setObjectName(QStringLiteral("ButtonYes"));
  ButtonNo_ = buttons->addButton(Translate(QStringLiteral("Nein")), QDialogButtonBox::NoRole);
  ButtonNo_->setObjectName(QStringLiteral("ButtonNo"));
  ButtonHelp_ = AddHelpButton(buttons, help_, kHelpConfirm);
  setProperty(kHelpTopicProperty, kHelpConfirm);
  // Enter always means "Ja", which does nothing while it is disabled; it
  // must never fall through to "Nein".
  MakeOnlyDefault(ButtonYes_, {ButtonNo_, ButtonHelp_});

  // Only "Ja" accepts. Closing any other way, including Escape, rejects, so Execute then returns
  // false.
  connect(ButtonYes_, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonNo_, &QPushButton::clicked, this, &QDialog::reject);
  connect(EditPassword_, &QLineEdit::textChanged, this, &TConfirmDlg::EditPasswordChange);

  auto* text = new QVBoxLayout;
  text->addWidget(LabelText_);
  text->addSpacing(6);
  text->addWidget(LabelQuestion_);
  text->addSpacing(6);
  text->addWidget(EditPassword_);
  auto* top = new QHBoxLayout;
  top->addWidget(Image_);
  top->addSpacing(8);
  top->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

// The access control is held by pointer only, so it must stay alive while the dialog can call
// EditPasswordChange. Execute drops the pointer afterwards.
void TConfirmDlg::Prepare(const QString& question, const TAccessControl& access) {
  access_ = &access;
  LabelQuestion_->setText(question);
  EditPassword_->clear();
  // clear() emits textChanged only when the field held text. This direct call therefore still sets
  // "Ja" for the new access control when the field was already empty.
  EditPasswordChange();
  EditPassword_->setFocus();
}

bool TConfirmDlg::Execute(const QString& question, const TAccessControl& access) {
  Prepare(question, access);
  const bool yes = exec() == QDialog::Accepted;
  // The typed password does not stay in the window once it is closed.
  EditPassword_->clear();
  // Without an access control, any later text change leaves "Ja" disabled.
  access_ = nullptr;
  return yes;
}

// With no access control stored, the result is always disabled; otherwise "Ja" follows
// MasterPasswordMatches for the current text.
void TConfirmDlg::EditPasswordChange() {
  const bool match = access_ != nullptr && access_->MasterPasswordMatches(EditPassword_->text());
  ButtonYes_->setEnabled(match);
}

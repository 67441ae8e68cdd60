/*
 * Gives the small dialogs a help topic, stored as a Qt property and opened through the injected
 * opener. It also builds the OK / Cancel / Help row, with OK as the only default button.
 */
#include "platform/dialog_base_form.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/translation.h"

TDialogBase::TDialogBase(THelpTopicOpener help, int helpTopic, QWidget* parent)
    : QDialog(parent), help_(std::move(help)) {
  SetHelpTopic(helpTopic);
}

int TDialogBase::HelpTopic() const {
  // Stored as a dynamic property rather than a member, so code holding the dialog only as a
  // QObject can read it under kHelpTopicProperty.
  return property(kHelpTopicProperty).toInt();
}

void TDialogBase::SetHelpTopic(int topic) {
  setProperty(kHelpTopicProperty, topic);
}

void TDialogBase::ButtonHelpClick() {
  if (help_) {
    help_(HelpTopic());
  }
}

QDialogButtonBox* TDialogBase::CreateButtonRow(const QString& okText, bool connectOk) {
  auto* buttons = new QDialogButtonBox(this);
  // An empty OkText gives the translated "OK".
  ButtonOK_ = buttons->addButton(okText.isEmpty() ? Translate(QStringLiteral("OK")) : okText,
                                 QDialogButtonBox::AcceptRole);
  ButtonOK_->setObjectName(QStringLiteral("ButtonOK"));
  ButtonCancel_ =
      buttons->addButton(Translate(QStringLiteral("Abbrechen")), QDialogButtonBox::RejectRole);
  ButtonCancel_->setObjectName(QStringLiteral("ButtonCancel"));
  if (help_) {
    ButtonHelp_ =
        buttons->addButton(Translate(QStringLiteral("Hilfe")), QDialogButtonBox::HelpRole);
    ButtonHelp_->setObjectName(QStringLiteral("ButtonHelp"));
    connect(ButtonHelp_, &QPushButton::clicked, this, &TDialogBase::ButtonHelpClick);
  }
  // OK is made default against each other button; the second call adds Help, which exists only
  // with a help opener.
  MakeOnlyDefault(ButtonOK_, {ButtonCancel_});
  if (ButtonHelp_ != nullptr) {
    MakeOnlyDefault(ButtonOK_, {ButtonHelp_});
  }
  if (connectOk) {
    // With ConnectOk false the dialog connects OK itself and decides when to accept.
    connect(ButtonOK_, &QPushButton::clicked, this, &QDialog::accept);
  }
  connect(ButtonCancel_, &QPushButton::clicked, this, &QDialog::reject);
  return buttons;
}

void MakeOnlyDefault(QPushButton* main, std::initializer_list<QPushButton*> others) {
  for (QPushButton* button : others) {
    // Auto-default is switched off as well, so a focused Cancel or Help never becomes the default
    // for Enter.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  main->setAutoDefault(true);
  main->setDefault(true);
}

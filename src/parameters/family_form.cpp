/*
 * A dialog for choosing a firmware generation and an instrument family for a new parameter set.
 * Five version radio buttons come from FirmwareChoices, with each button's id set to its level,
 * and two family buttons sit beside them. Execute decodes the stored integer into the controls,
 * runs the dialog modally and, on "OK", encodes the controls back. Whenever a version is checked,
 * VersionClick enables LEVANTIS only for levels that allow it, and otherwise falls back to
 * OKTAVIS.
 */
#include "parameters/family_form.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "parameters/dialog_parts_form.h"
#include "platform/log_message.h"
#include "platform/translation.h"

TFamilyForm::TFamilyForm(THelpTopicOpener help, QWidget* parent)
    : TDialogBase(std::move(help), kHelpFamily, parent) {
  setObjectName(QStringLiteral("FamilyForm"));
  setWindowTitle(Translate(QStringLiteral("Gerätefamilie")));

  LabelText_ =
      new QLabel(Translate(QStringLiteral("Bitte wählen Sie eine Gerätefamilie aus:")), this);
  LabelText_->setObjectName(QStringLiteral("LabelText"));

  GroupVersion_ = new QGroupBox(Translate(QStringLiteral("Firmware-Version")), this);
  GroupVersion_->setObjectName(QStringLiteral("GroupVersion"));
  versionGroup_ = new QButtonGroup(this);
  auto* versionLayout = new QVBoxLayout(GroupVersion_);
  for (const TFirmwareChoice& choice : FirmwareChoices()) {
    auto* button = new QRadioButton(choice.Caption(), GroupVersion_);
    button->setObjectName(QStringLiteral("Version%1").arg(choice.Level));
    // The button id is the level, so checkedId reads the level directly. versions_ is filled in
    // table order, so index and level agree.
    versionGroup_->addButton(button, choice.Level);
    versionLayout->addWidget(button);
    versions_.push_back(button);
  }
  versionLayout->addStretch(1);

  GroupFamily_ = new QGroupBox(Translate(QStringLiteral("Gerätefamilie")), this);
  GroupFamily_->setObjectName(QStringLiteral("GroupFamily"));
  ButtonOktavis_ = new QRadioButton(Translate(QStringLiteral("OKTAVIS 6148")), GroupFamily_);
  ButtonOktavis_->setObjectName(QStringLiteral("ButtonOktavis"));
  ButtonLevantis_ = new QRadioButton(Translate(QStringLiteral("LEVANTIS 2875")), GroupFamily_);
  ButtonLevantis_->setObjectName(QStringLiteral("ButtonLevantis"));
  auto* familyLayout = new QVBoxLayout(GroupFamily_);
  familyLayout->addWidget(ButtonOktavis_);
  familyLayout->addWidget(ButtonLevantis_);
  familyLayout->addStretch(1);

  QDialogButtonBox* buttons = CreateButtonRow();

  // idToggled fires for both the button losing the check and the one gaining it. Reacting only to
  // the checked one runs VersionClick once per change.
  connect(versionGroup_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) {
      VersionClick();
    }
  });

  auto* groups = new QHBoxLayout;
  groups->addWidget(GroupVersion_, 1);
  groups->addWidget(GroupFamily_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelText_);
  layout->addLayout(groups);
  layout->addWidget(buttons);
}

void TFamilyForm::Prepare(int value) {
  const TFamilyChoice choice = DecodeFamilyChoice(value);
  // DecodeFamilyChoice clamps the level to 0..4, so at() stays in range.
  versions_.at(choice.Level)->setChecked(true);
  // Checking a button that is already checked emits no toggle, so the LEVANTIS enable state is set
  // here directly.
  VersionClick();
  (choice.Levantis ? ButtonLevantis_ : ButtonOktavis_)->setChecked(true);
}

bool TFamilyForm::Execute(int& value) {
  Prepare(value);
  if (exec() != QDialog::Accepted) {
    return false;
  }
  // On cancel, value keeps what the caller passed.
  value = EncodeFamilyChoice(Choice());
  return true;
}

TFamilyChoice TFamilyForm::Choice() const {
  TFamilyChoice choice;
  // Prepare always checks one version. If none were checked, the -1 would be clamped to 0 when
  // encoded.
  choice.Level = versionGroup_->checkedId();
  // A checked but disabled LEVANTIS counts as OKTAVIS.
  choice.Levantis = ButtonLevantis_->isChecked() && ButtonLevantis_->isEnabled();
  return choice;
}

void TFamilyForm::showEvent(QShowEvent* event) {
  // Records the dialog being shown in the trace log before normal show handling.
  LogTrace("TFamilyForm.FormShow");
  QDialog::showEvent(event);
}

void TFamilyForm::VersionClick() {
  const bool allowed = LevantisAllowed(versionGroup_->checkedId());
  ButtonLevantis_->setEnabled(allowed);
  if (!allowed) {
    // Keeps the family group from being left with a disabled selection.
    ButtonOktavis_->setChecked(true);
  }
}

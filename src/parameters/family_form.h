#pragma once

#include <vector>

#include "parameters/access_control.h"
#include "parameters/family_choice.h"
#include "platform/dialog_base_form.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// "Gerätefamilie": the instrument family and firmware generation of a new
// parameter set.
class TFamilyForm : public TDialogBase {
  Q_OBJECT

 public:
  explicit TFamilyForm(THelpTopicOpener help, QWidget* parent = nullptr);

  // Modal; value is the stored family choice, rewritten on "OK".
  bool Execute(int& value);
  // Shows the stored choice; Execute does this before showing.
  void Prepare(int value);
  // The choice the controls hold.
  TFamilyChoice Choice() const;

  QRadioButton* VersionButton(int level) const { return versions_.at(level); }
  QRadioButton* ButtonOktavis() const { return ButtonOktavis_; }
  QRadioButton* ButtonLevantis() const { return ButtonLevantis_; }
  QPushButton* ButtonOK() const { return ButtonOK_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void VersionClick();

  QLabel* LabelText_;
  QGroupBox* GroupVersion_;
  QButtonGroup* versionGroup_;
  std::vector<QRadioButton*> versions_;
  QGroupBox* GroupFamily_;
  QRadioButton* ButtonOktavis_;
  QRadioButton* ButtonLevantis_;
};

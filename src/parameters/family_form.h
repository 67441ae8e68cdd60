#pragma once

#include <QDialog>
#include <vector>

#include "parameters/access_control.h"
#include "parameters/family_choice.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// "Gerätefamilie": the instrument family and firmware generation of a new
// parameter set.
class TFamilyForm : public QDialog {
  Q_OBJECT

 public:
  explicit TFamilyForm(THelpOpener help, QWidget* parent = nullptr);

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

  THelpOpener help_;

  QLabel* LabelText_;
  QGroupBox* GroupVersion_;
  QButtonGroup* versionGroup_;
  std::vector<QRadioButton*> versions_;
  QGroupBox* GroupFamily_;
  QRadioButton* ButtonOktavis_;
  QRadioButton* ButtonLevantis_;
  QPushButton* ButtonOK_;
  QPushButton* ButtonCancel_;
  QPushButton* ButtonHelp_;
};

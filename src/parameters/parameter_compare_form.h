#pragma once

#include <vector>

#include "parameters/parameter_diff.h"
#include "platform/dialog_base_form.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

// "Mit Gerät vergleichen": the instrument's values beside the editor's, key
// by key, before they are written. A row's Left is the instrument's value,
// Right the editor's.
class TParameterCompareForm : public TDialogBase {
  Q_OBJECT

 public:
  explicit TParameterCompareForm(THelpTopicOpener help, QWidget* parent = nullptr);

  // Modal; true when "Übertragen" closed it.
  bool Execute(const std::vector<TParameterDifference>& rows);
  // Fills the table; Execute does this before showing. "Nur Unterschiede"
  // keeps its state from the last time.
  void Prepare(const std::vector<TParameterDifference>& rows);

  QTableWidget* Grid() const { return Grid_; }
  QCheckBox* CheckDifferencesOnly() const { return CheckDifferencesOnly_; }
  QPushButton* ButtonTransfer() const { return ButtonOK_; }
  QPushButton* ButtonCancel() const { return ButtonCancel_; }

 private:
  void CheckDifferencesOnlyClick();

  QTableWidget* Grid_;
  QCheckBox* CheckDifferencesOnly_;
  std::vector<bool> differs_;  // per table row
};

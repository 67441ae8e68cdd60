#pragma once

// The small stay-on-top window of a command batch: progress while it runs,
// and afterwards the error or the list of commands that were not executed.
// Everything it shows comes from TProtocolBatch.

#include <QDialog>
#include <string_view>

#include "comm/protocol_batch.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TProtocolForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kCompactHeight = 91;
  static constexpr int kFullHeight = 227;

  TProtocolForm(TProtocolBatch& batch, QWidget* parent = nullptr);
  ~TProtocolForm() override;

  void Start(int stepCount) { batch_.Start(stepCount); }
  void Step(int delta) { batch_.Step(delta); }
  bool Execute(int address, std::string_view command) { return batch_.Execute(address, command); }
  void ShowError() { batch_.ShowError(); }
  int Finish() { return batch_.Finish(); }

  void ButtonCancelClick();

 protected:
  void reject() override;

 private:
  void UpdateView();

  TProtocolBatch& batch_;
  QProgressBar* ProgressBar;
  QLabel* LabelError;
  QPlainTextEdit* MemoWarnings;
  QPushButton* ButtonCancel;
};

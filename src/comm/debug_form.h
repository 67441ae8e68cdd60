#pragma once

// "Kommandozeile": an expert sends one command to an instrument and sees
// the reply. The link is open while the dialog shows.

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TLink;

class TDebugForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDebugForm(TLink& link, QWidget* parent = nullptr);

  void ButtonExecuteClick();

  QSpinBox* EditAddress;
  QLineEdit* EditCommand;
  QPlainTextEdit* MemoReply;
  QLineEdit* EditStatus;
  QPushButton* ButtonExecute;
  QPushButton* ButtonDone;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  TLink& link_;
};

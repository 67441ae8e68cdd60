#pragma once

// What the small dialogs share: the OK / Cancel / Help row with OK as the
// only default button, and a help topic that both the help button and F1
// open.

#include <QDialog>
#include <QString>

#include "platform/help_key_ui.h"

class QDialogButtonBox;
class QPushButton;

class TDialogBase : public QDialog {
  Q_OBJECT

 public:
  TDialogBase(THelpTopicOpener help, int helpTopic, QWidget* parent = nullptr);

  int HelpTopic() const;
  void SetHelpTopic(int topic);
  // Opens the dialog's help topic.
  void ButtonHelpClick();

 protected:
  // The row "OK" (or OkText), "Abbrechen" and, with a help opener, "Hilfe".
  // OK accepts and Cancel rejects unless the dialog connects them itself.
  QDialogButtonBox* CreateButtonRow(const QString& okText = QString(), bool connectOk = true);

  QPushButton* ButtonOK_ = nullptr;
  QPushButton* ButtonCancel_ = nullptr;
  QPushButton* ButtonHelp_ = nullptr;  // nullptr without a help opener

 private:
  THelpTopicOpener help_;
};

// Enter presses only Main; the others are never chosen as default.
void MakeOnlyDefault(QPushButton* main, std::initializer_list<QPushButton*> others);

#pragma once

// "Protokollieren": starts the system log, the traffic record and the crash
// reports together; the main menu's entry stops them.

#include <QDialog>
#include <functional>

#include "app/program_windows.h"
#include "platform/logging_session.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TMemoryForm : public QDialog, public ILoggingDialog {
  Q_OBJECT

 public:
  // The clock gives the preset name at every show.
  TMemoryForm(TLoggingSession& session, std::function<TSystemTime()> clock,
              QWidget* parent = nullptr);

  bool Execute() override;
  void StopLogging() override { session_.Stop(); }

  // Presets the fields as every show does.
  void Preset();
  // What the fields ask for.
  TLoggingRequest Request() const;
  // Closes the dialog with OK only once the recordings run.
  void ButtonOKClick();

  QLineEdit* EditName;
  QCheckBox* CheckSysLog;
  QComboBox* ComboLevel;
  QLineEdit* EditHost;
  QCheckBox* CheckSnoopy;
  QCheckBox* CheckCrash;
  QCheckBox* CheckMail;
  QLineEdit* EditMail;
  QCheckBox* CheckReportNow;

 private:
  void RefreshEnabling();

  TLoggingSession& session_;
  std::function<TSystemTime()> clock_;
};

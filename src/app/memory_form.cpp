/*
 * Builds the logging dialog: a name field and three groups for the system log (switch, level,
 * host), the traffic record (switch) and crash reports (switch, mail switch, address,
 * always-report switch). Execute presets the name from the injected clock and the level, then runs
 * the dialog modally. OK does not close the dialog directly. ButtonOKClick turns the fields into a
 * TLoggingRequest through Request and hands it to the session, and only a true result from Start
 * accepts the dialog. RefreshEnabling keeps the dependent fields enabled according to their
 * switches and runs on each toggle of the three deciding boxes.
 */
#include "app/memory_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ansi.h"
#include "platform/translation.h"

// The session is held by reference, so it must outlive the dialog. The clock is kept and called
// anew by every Preset, not once here.
TMemoryForm::TMemoryForm(TLoggingSession& session, std::function<TSystemTime()> clock,
                         QWidget* parent)
    : QDialog(parent), session_(session), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("MemoryForm"));
  setWindowTitle(Translate(QStringLiteral("Protokollieren")));
  setMinimumWidth(440);
  EditName = new QLineEdit(this);

  auto* sysLog = new QGroupBox(Translate(QStringLiteral("SYSLOG Protokoll")), this);
  auto* sysLogForm = new QFormLayout(sysLog);
  CheckSysLog = new QCheckBox(Translate(QStringLiteral("Aufzeichnung aktiv")), sysLog);
  ComboLevel = new QComboBox(sysLog);
  // Request stores the combo's index as the level, so the order of these texts is the level
  // numbering.
  ComboLevel->addItems(LogLevelTexts());
  EditHost = new QLineEdit(sysLog);
  sysLogForm->addRow(CheckSysLog);
  sysLogForm->addRow(Translate(QStringLiteral("Protokollieren")), ComboLevel);
  sysLogForm->addRow(Translate(QStringLiteral("Syslog Host")), EditHost);

  auto* snoopy = new QGroupBox(Translate(QStringLiteral("Schnittstellenprotokoll (SNOOPY)")), this);
  auto* snoopyLayout = new QVBoxLayout(snoopy);
  CheckSnoopy = new QCheckBox(Translate(QStringLiteral("Aufzeichnung aktiv")), snoopy);
  snoopyLayout->addWidget(CheckSnoopy);

  auto* crash = new QGroupBox(Translate(QStringLiteral("Laufzeitfehler")), this);
  auto* crashForm = new QFormLayout(crash);
  CheckCrash = new QCheckBox(Translate(QStringLiteral("Aufzeichnung aktiv")), crash);
  CheckMail = new QCheckBox(Translate(QStringLiteral("Bericht als E-Mail versenden")), crash);
  EditMail = new QLineEdit(crash);
  CheckReportNow = new QCheckBox(Translate(QStringLiteral("Bericht immer erzeugen")), crash);
  crashForm->addRow(CheckCrash);
  crashForm->addRow(CheckMail);
  crashForm->addRow(Translate(QStringLiteral("E-Mail Adresse")), EditMail);
  crashForm->addRow(CheckReportNow);

  // The defaults of the first show; later shows keep what the user chose,
  // except the name and the level, which every show presets.
  const TLoggingRequest defaults;
  // The host field takes nothing from the defaults and starts empty.
  CheckSysLog->setChecked(defaults.sysLog);
  CheckSnoopy->setChecked(defaults.snoopy);
  CheckCrash->setChecked(defaults.crashReports);
  CheckMail->setChecked(defaults.sendMail);
  EditMail->setText(AnsiToQString(defaults.mailAddress));
  CheckReportNow->setChecked(defaults.reportNow);
  // The traffic and always-report switches are left out because no other field depends on them.
  for (QCheckBox* box : {CheckSysLog, CheckCrash, CheckMail}) {
    connect(box, &QCheckBox::toggled, this, &TMemoryForm::RefreshEnabling);
  }

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
  buttons->addButton(Translate(QStringLiteral("Abbrechen")), QDialogButtonBox::RejectRole);
  // Accepted goes to ButtonOKClick rather than to accept(), so OK alone never closes the dialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &TMemoryForm::ButtonOKClick);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  auto* nameForm = new QFormLayout();
  nameForm->addRow(Translate(QStringLiteral("Name des Protokolls")), EditName);
  layout->addLayout(nameForm);
  layout->addWidget(sysLog);
  layout->addWidget(snoopy);
  layout->addWidget(crash);
  layout->addWidget(buttons);
  // The checks above were set before the toggled connections existed, so no refresh ran yet; this
  // call gives the first show the right enabled states.
  RefreshEnabling();
}

// Runs before every show and overwrites the user's last name and level. Example: a new show always
// puts the combo back to index 7, whatever was chosen before.
void TMemoryForm::Preset() {
  EditName->setText(AnsiToQString(DefaultLogName(clock_())));
  ComboLevel->setCurrentIndex(7);
}

// True only when accept() ran, which only ButtonOKClick does after a successful start; a cancel or
// a closed window gives false.
bool TMemoryForm::Execute() {
  Preset();
  return exec() == QDialog::Accepted;
}

// Reads every widget as it stands, disabled ones included. Example: a name typed as " a/b "
// becomes "a_b", and the host is read even while the system log is off.
TLoggingRequest TMemoryForm::Request() const {
  TLoggingRequest request;
  // The name becomes file names on the desktop; a folder part is no name.
  request.name =
      QStringToAnsi(EditName->text().trimmed().replace(QLatin1Char('/'), QLatin1Char('_')));
  request.sysLog = CheckSysLog->isChecked();
  // QComboBox gives -1 when it has no current item, for example when the list of level texts is
  // empty.
  request.level = ComboLevel->currentIndex();
  request.host = QStringToAnsi(EditHost->text().trimmed());
  request.snoopy = CheckSnoopy->isChecked();
  request.crashReports = CheckCrash->isChecked();
  request.sendMail = CheckMail->isChecked();
  request.mailAddress = QStringToAnsi(EditMail->text().trimmed());
  request.reportNow = CheckReportNow->isChecked();
  return request;
}

// The request is built at the moment of the click, so it reflects the fields exactly as the user
// left them.
void TMemoryForm::ButtonOKClick() {
  // A refused start has told the operator why; the dialog stays for another
  // name or a cancel, so the main window never marks logging that is not on.
  if (session_.Start(Request())) {
    accept();
  }
}

// Disabling a box does not clear its check. Example: with crash reports off and mail checked, both
// the mail box and its address are disabled, but Request still reports sendMail as true.
void TMemoryForm::RefreshEnabling() {
  ComboLevel->setEnabled(CheckSysLog->isChecked());
  EditHost->setEnabled(CheckSysLog->isChecked());
  CheckMail->setEnabled(CheckCrash->isChecked());
  // The address needs both switches. Example: crash on and mail off leaves the address disabled.
  EditMail->setEnabled(CheckCrash->isChecked() && CheckMail->isChecked());
  CheckReportNow->setEnabled(CheckCrash->isChecked());
}

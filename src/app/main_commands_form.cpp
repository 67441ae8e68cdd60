// The commands of the main window.

#include <QItemSelectionModel>
#include <QTreeView>
#include <stdexcept>
#include <utility>

#include "app/about_form.h"
#include "app/main_form.h"
#include "platform/file_dialogs.h"
#include "platform/log_message.h"
#include "platform/process.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/program_settings.h"
#include "settings/user_ini.h"

// Single entry point for menus, buttons, sidebar items and keys. A disabled control does nothing,
// so a shortcut cannot start a command that state_ currently locks. When a reporter is set, an
// exception from the command is passed to it and control states are still reapplied afterwards;
// without one, the exception leaves this method.
void TMainForm::RunCommand(TMainControl control) {
  if (!ControlEnabled(control)) {
    return;
  }
  const TControlInfo& info = ControlInfo(control);
  // A button stays disabled while its own command runs; the search button
  // cancels its search instead.
  QWidget* button = info.Kind == TControlKind::Button && control != TMainControl::ButtonSearch
                        ? ControlWidget(control)
                        : nullptr;
  // The keys of the button's mouse-down count for this click only.
  const Qt::KeyboardModifiers modifiers = std::exchange(pressModifiers_, Qt::NoModifier);
  // Disabled before the command runs, so a click that arrives while the command processes events
  // cannot start it again; ApplyControlStates below sets it back from state_.
  if (button != nullptr) {
    button->setEnabled(false);
  }
  try {
    ExecuteCommand(info.Command, modifiers);
  } catch (...) {
    if (!context_.ReportException) {
      throw;
    }
    context_.ReportException(std::current_exception());
  }
  // Recomputes every control from state_ and command availability, which also re-enables the
  // button disabled above.
  ApplyControlStates();
}

// Sidebar clicks carry no keys: the stored press modifiers are cleared so keys from an earlier
// button press cannot change the command's variant.
void TMainForm::SidebarItemClick(const QString& caption) {
  const TSidebarItem* item = SidebarItemByCaption(caption);
  // Only while the twin is enabled, so that nothing that uses the link
  // starts during measurement operation.
  if (item != nullptr && ControlEnabled(item->Twin)) {
    pressModifiers_ = Qt::NoModifier;
    RunCommand(item->Twin);
  }
}

// Modifiers matter only for Search (Alt thorough, Ctrl clear first) and Parametrise (Alt for all
// active devices).
void TMainForm::ExecuteCommand(TCommand command, Qt::KeyboardModifiers modifiers) {
  switch (command) {
    case TCommand::ReloadList:
      ReloadListClick();
      break;
    case TCommand::SaveList:
      SaveDeviceList(true);
      break;
    case TCommand::OpenOtherList:
      OpenOtherListClick();
      break;
    case TCommand::SaveListAs:
      SaveListAsClick();
      break;
    case TCommand::Search:
      SearchClick(modifiers);
      break;
    case TCommand::Properties:
      EditStationProperties();
      break;
    case TCommand::NewAddress:
      NewAddressClick();
      break;
    case TCommand::Parametrise:
      ParametriseClick(modifiers);
      break;
    case TCommand::NewParameters:
      NewParametersClick();
      break;
    case TCommand::OpenParameters:
      OpenParametersClick();
      break;
    case TCommand::Download:
      DownloadClick();
      break;
    case TCommand::Upload:
      UploadClick();
      break;
    case TCommand::PrintParameters:
      PrintParametersClick();
      break;
    case TCommand::OpenProtocols:
      OpenProtocolsClick();
      break;
    case TCommand::Quit:
      close();
      break;
    case TCommand::Delete:
      DeleteClick();
      break;
    case TCommand::Setup:
      SetupClick();
      break;
    case TCommand::StopMeasuring:
      StopMeasuringClick();
      break;
    case TCommand::StartMeasuring:
      StartMeasuringClick();
      break;
    case TCommand::StartMerivo:
      StartMerivoClick();
      break;
    case TCommand::Logging:
      LoggingClick();
      break;
    case TCommand::RaiseError:
      // Deliberate throw, so the exception path in RunCommand can be exercised from the menu.
      throw std::runtime_error("Run-time error raised on purpose from the main menu");
    case TCommand::About:
      AboutClick();
      break;
    case TCommand::CommandLine:
      CommandLineClick();
      break;
    case TCommand::Help:
      context_.Windows.Help(kHelpContents);
      break;
    // Commands without a handler here show a notice only when CommandPending reports them;
    // otherwise the click does nothing.
    default:
      if (CommandPending(command)) {
        ShowPending(command);
      }
      break;
  }
}

// Until the protocol file selection arrives, the protocols are picked in a
// file dialog.
void TMainForm::OpenProtocolsClick() {
  // Filters are "description|pattern" pairs joined by '|'. The dialog starts in the data folder,
  // allows several files and accepts only existing ones; a cancel leaves the browser untouched.
  TFileDialogRequest request;
  request.Title = Translate(QStringLiteral("Messprotokolle öffnen"));
  request.Filter = Translate(QStringLiteral("Messprotokolle (*.txt)|*.txt")) + QLatin1Char('|') +
                   Translate(QStringLiteral("Alle Dateien (*.*)|*.*"));
  request.DefaultExtension = QStringLiteral("txt");
  request.Folder = QString::fromStdString(context_.UserIni.Folders().DataFolder);
  request.MustExist = true;
  QStringList chosen;
  if (!context_.Windows.FileDialogs->OpenFiles(request, chosen)) {
    return;
  }
  std::vector<std::string> files;
  for (const QString& file : chosen) {
    files.push_back(file.toStdString());
  }
  context_.Windows.Browser->ShowDataFiles(files);
}

// Deletes the first selected row; the model frees its entry, and the list is marked modified in
// every case.
void TMainForm::DeleteClick() {
  if (SelectedEntry() == nullptr) {
    return;
  }
  // SelectedEntry was non-null, so the selection has at least one row here.
  const int row = DeviceViewControl->selectionModel()->selectedRows().first().row();
  PlaySound(TSound::Delete);
  model_.Remove(row);
  SetListModified(true);
  UpdateStatusBar();
}

// A missing measurement window counts as not running.
bool TMainForm::MeasurementRunning() const {
  const IMeasurementWindow* measurement = context_.Windows.Measurement;
  return measurement != nullptr && measurement->Running();
}

bool TMainForm::MeasurementShowing() const {
  const IMeasurementWindow* measurement = context_.Windows.Measurement;
  return measurement != nullptr && measurement->Showing();
}

// A running measurement is asked to close its window; otherwise only measuring mode is left, which
// also saves the list with full = false.
void TMainForm::StopMeasuringClick() {
  if (MeasurementRunning()) {
    context_.Windows.Measurement->CloseWindow();
  } else {
    SetMeasuringMode(false);
  }
}

// Running: bring it forward. Not showing and devices defined: without a window show the pending
// notice, else start and switch to measuring mode only if the start succeeds.
void TMainForm::StartMeasuringClick() {
  IMeasurementWindow* measurement = context_.Windows.Measurement;
  if (MeasurementRunning()) {
    measurement->BringToFront();
  } else if (!MeasurementShowing() && CheckDevicesDefined()) {
    if (measurement == nullptr) {
      ShowPending(TCommand::StartMeasuring);
    } else if (measurement->StartMeasuring()) {
      // Protocols of the new run are shown even after the browser was closed.
      if (IBrowserWindow* browser = context_.Windows.Browser) {
        browser->ClearShowStatus();
      }
      measurement->BringToFront();
      SetMeasuringMode(true);
    }
  }
  // Covers every path where no window ended up showing (no devices, refused or failed start,
  // missing window), so measuring mode never stays on without a window.
  if (!MeasurementShowing()) {
    SetMeasuringMode(false);
  }
}

void TMainForm::CommandLineClick() {
  const QString question = Translate(QStringLiteral(
      "Wollen Sie den Kommandodialog aufrufen? Dies ist nur für erfahrene Anwender empfohlen!"));
  if (context_.Windows.ConfirmUser(question)) {
    const TDeviceEntry* selected = SelectedEntry();
    // Passes the selected device's address, or -1 when no row is selected.
    context_.Windows.CommandLine->Execute(selected != nullptr ? selected->Address : -1);
  }
}

// A cancelled setup changes nothing. The settings' language value is passed to the translator
// offset by one, then texts, status bar and title (which retranslates the model) are redone.
void TMainForm::SetupClick() {
  if (!context_.Windows.Setup->Execute()) {
    return;
  }
  if (const TProgramSettings* settings = context_.Windows.Settings) {
    context_.Translator.SetLanguage(settings->Language + 1);
  }
  Retranslate();
  UpdateStatusBar();
  ApplyTitle();
}

// Stopping always clears the logging state; starting sets it only when the logging dialog returns
// true. ApplyControlStates comes first because the status bar reads the checked logging action.
void TMainForm::LoggingClick() {
  if (state_.Logging()) {
    context_.Windows.Logging->StopLogging();
    state_.SetLogging(false);
  } else if (context_.Windows.Logging->Execute()) {
    state_.SetLogging(true);
  }
  ApplyControlStates();
  UpdateStatusBar();
}

void TMainForm::AboutClick() {
  context_.Windows.About->Execute();
}

// An empty list plays the "missing" sound and points to the search; callers stop when this returns
// false.
bool TMainForm::CheckDevicesDefined() {
  if (model_.Count() > 0) {
    return true;
  }
  PlaySound(TSound::Missing);
  context_.Prompts.MessageBox(
      DisplayName(),
      Translate(QStringLiteral(
          "Es sind noch keine Geräte definiert. Klicken Sie auf \"Geräte suchen ...\"")),
      TPromptIcon::Information, TPromptButtons::Ok);
  return false;
}

void TMainForm::PlaySound(TSound kind) {
  switch (kind) {
    case TSound::Found:
      context_.Prompts.PlaySound(QStringLiteral("Found"));
      break;
    case TSound::Delete:
      context_.Prompts.PlaySound(QStringLiteral("Delete"));
      break;
    case TSound::Missing:
      context_.Prompts.PlaySound(QStringLiteral("Missing"));
      break;
  }
}

// Informs that a command is not available yet, using the notice text PendingNotice gives for it.
void TMainForm::ShowPending(TCommand command) {
  context_.Prompts.MessageBox(DisplayName(), PendingNotice(command), TPromptIcon::Information,
                              TPromptButtons::Ok);
}

// Starts the external program without waiting for it to exit. On failure the search path is listed
// with ':' turned into ", ", e.g. "/usr/bin:/bin" becomes "/usr/bin, /bin".
void TMainForm::StartMerivoClick() {
  if (StartProgram(QStringLiteral("Merivo"), true, false)) {
    return;
  }
  LogMessage(kLevelWarning, "TMainForm.StartProgram: Merivo could not be started");
  const QString path =
      QString::fromLocal8Bit(qgetenv("PATH")).replace(QLatin1Char(':'), QStringLiteral(", "));
  context_.Prompts.MessageBox(
      DisplayName(),
      Translate(QStringLiteral("Merivo konnte nicht gestartet werden. Das Programm \"Merivo\" "
                               "wurde in diesen Ordnern gesucht: %1"))
          .arg(path),
      TPromptIcon::Warning, TPromptButtons::Ok);
}

// Traces the command line, then leaves the start and both waits to the context's starter.
bool TMainForm::StartProgram(const QString& commandLine, bool waitIdle, bool waitExit) {
  LogTrace("TMainForm.StartProgram", commandLine);
  return context_.Starter.StartProgram(commandLine, waitIdle, waitExit);
}

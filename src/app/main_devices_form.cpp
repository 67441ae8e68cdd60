// The main window's device list commands: the list file, the search, the
// station properties, the address change and the verification before
// parametrising.

#include <QApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <vector>

#include "app/main_form.h"
#include "comm/link.h"
#include "devices/address_change.h"
#include "devices/device_list_file.h"
#include "devices/device_search.h"
#include "devices/device_verify.h"
#include "platform/file_dialogs.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/user_ini.h"

// Keeps the window alive while the search runs.
class TMainForm::TSearchHost : public IDeviceSearchHost {
 public:
  // Adapts the form to the search: the search runs synchronously in SearchClick, and through this
  // host it keeps the event loop turning, so clicks on the cancel button and close requests are
  // handled meanwhile.
  explicit TSearchHost(TMainForm& form) : form_(form) {}
  void ProcessEvents() override { QCoreApplication::processEvents(); }
  void SetProgress(int value) override { form_.SearchProgress->setValue(value); }
  // A nested event loop ends after ms milliseconds; other events, including a cancel click, are
  // processed during the wait.
  void Wait(int ms) override {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  TMainForm& form_;
};

namespace {

using C = TMainControl;

// Non-owning pointers; rows hold their entries by unique_ptr, so the pointers stay valid until a
// row is removed or the model cleared.
std::vector<const TDeviceEntry*> AllEntries(TDeviceListModel& model) {
  std::vector<const TDeviceEntry*> entries;
  entries.reserve(static_cast<std::size_t>(model.Count()));
  for (int row = 0; row < model.Count(); ++row) {
    entries.push_back(&model.Entry(row));
  }
  return entries;
}

// Both list file dialogs start in the application folder on "*.inf".
TFileDialogRequest DeviceListRequest(const QString& title, const TUserIni& userIni) {
  // Title and filter are the only differences between the open and save dialogs; callers add
  // MustExist or the overwrite prompt.
  TFileDialogRequest request;
  request.Title = title;
  request.Filter = Translate(QStringLiteral("Gerätelisten (*.inf)|*.inf"));
  request.DefaultExtension = QStringLiteral("inf");
  request.Folder = QString::fromStdString(userIni.Folders().ApplicationFolder);
  return request;
}

}  // namespace

// AddDeviceItem refreshes each new row, and a first Refresh reports a visible change, marking the
// list modified; the flag is reset at the end so a freshly loaded list counts as unchanged.
void TMainForm::LoadDeviceList() {
  const std::string& fileName = context_.UserIni.DeviceList();
  LogTrace("TMainForm.LoadDeviceList", fileName);
  model_.Clear();
  TDeviceListLoad load = ::LoadDeviceList(fileName);
  for (TDeviceEntry& entry : load.Entries) {
    AddDeviceItem(std::make_unique<TDeviceEntry>(std::move(entry)));
  }
  SetListModified(false);
}

// full is passed through to the list file code together with listWarnings_, which lives across
// saves. A warning is shown plainly, a notice with a beep; only ClearModified resets the flag.
void TMainForm::SaveDeviceList(bool full) {
  const std::string& fileName = context_.UserIni.DeviceList();
  LogTrace("TMainForm.SaveDeviceList", full);
  const TDeviceListSave result =
      ::SaveDeviceList(AllEntries(model_), fileName, full, listWarnings_);
  if (!result.Warning.isEmpty()) {
    context_.Prompts.MessageBox(DisplayName(), result.Warning, TPromptIcon::Warning,
                                TPromptButtons::Ok);
  }
  if (!result.Notice.isEmpty()) {
    context_.Prompts.Beep();
    context_.Prompts.MessageBox(DisplayName(), result.Notice, TPromptIcon::Warning,
                                TPromptButtons::Ok);
  }
  if (result.ClearModified) {
    SetListModified(false);
  }
  UpdateStatusBar();
}

// A missing confirmation callback counts as a refusal.
bool TMainForm::ConfirmSimple(const QString& question) {
  return context_.Windows.ConfirmSimple && context_.Windows.ConfirmSimple(question);
}

// Asks only when the list has unsaved changes; an unchanged list reloads at once.
void TMainForm::ReloadListClick() {
  // The rows of measurement operation point into the list; its menu is
  // locked then, but the shortcut still reaches here.
  if (MeasurementRunning()) {
    return;
  }
  const QString fileName = QString::fromStdString(context_.UserIni.DeviceList());
  if (model_.Modified() &&
      !ConfirmSimple(Translate(QStringLiteral("Wollen Sie die Geräteliste \"%1\" durch die "
                                              "gespeicherte Version ersetzen? Änderungen werden "
                                              "verlorengehen."))
                         .arg(fileName))) {
    return;
  }
  LoadDeviceList();
}

// The file is chosen before the question, and the stored list name changes only after
// confirmation, so a refusal keeps the current list and its name.
void TMainForm::OpenOtherListClick() {
  if (MeasurementRunning()) {
    return;
  }
  TFileDialogRequest request =
      DeviceListRequest(Translate(QStringLiteral("Geräteliste öffnen")), context_.UserIni);
  request.MustExist = true;
  QString chosen;
  if (!context_.Windows.FileDialogs->OpenFile(request, chosen)) {
    return;
  }
  const QString current = QString::fromStdString(context_.UserIni.DeviceList());
  if (model_.Modified() &&
      !ConfirmSimple(Translate(QStringLiteral("Wollen Sie die Geräteliste \"%1\" durch die "
                                              "Geräteliste \"%2\" ersetzen? Änderungen werden "
                                              "verlorengehen."))
                         .arg(current, chosen))) {
    return;
  }
  context_.UserIni.SetDeviceList(chosen.toStdString());
  LoadDeviceList();
}

// Defaults to the name "Devices" and asks before overwriting; the new name is stored before the
// full save so the save writes to it.
void TMainForm::SaveListAsClick() {
  TFileDialogRequest request =
      DeviceListRequest(Translate(QStringLiteral("Geräteliste speichern")), context_.UserIni);
  request.FileName = QStringLiteral("Devices");
  request.AskOverwrite = true;
  QString chosen;
  if (!context_.Windows.FileDialogs->SaveFile(request, chosen)) {
    return;
  }
  context_.UserIni.SetDeviceList(chosen.toStdString());
  SaveDeviceList(true);
}

bool TMainForm::Searching() const {
  return search_ != nullptr && search_->Running();
}

void TMainForm::CancelSearch() {
  if (search_ != nullptr) {
    search_->Cancel();
  }
}

// The search button is not disabled by RunCommand, so a click during a search reaches here and
// cancels it.
void TMainForm::SearchClick(Qt::KeyboardModifiers modifiers) {
  if (Searching()) {
    LogTrace("TMainForm.SearchCancel");
    search_->Cancel();
    return;
  }
  const QString question = Translate(QStringLiteral(
      "Wollen Sie wirklich nach neuen Geräten suchen? Beachten Sie, dass die "
      "Schnittstelleneinstellungen der Geräte mit den Voreinstellungen von Trivalon abgeglichen "
      "werden!"));
  if (!context_.Windows.ConfirmUser(question)) {
    return;
  }
  const bool thorough = modifiers.testFlag(Qt::AltModifier);
  const bool clearFirst = modifiers.testFlag(Qt::ControlModifier);

  // Set before the search runs, whatever it finds or however it ends.
  SetListModified(true);
  TSearchHost host(*this);
  TDeviceSearch search(*context_.Windows.Link, model_);
  // search_ points at this local only while Run executes, so Searching and CancelSearch called
  // from nested events reach it; it is reset before the local ends.
  search_ = &search;
  SetSearchControls(true);
  DeviceViewControl->clearSelection();
  // Synchronous: returns once the search finishes or is cancelled, with events processed through
  // host meanwhile.
  const bool ran = search.Run(thorough, clearFirst, host);
  search_ = nullptr;
  SetSearchControls(false);
  // A port that fails to open has been reported by the link; no port at all
  // would otherwise end the search without a word.
  if (!ran && context_.Windows.Link->Config().Port <= 0) {
    context_.Prompts.MessageBox(
        DisplayName(),
        Translate(QStringLiteral("Es ist keine Schnittstelle eingestellt. Bitte wählen Sie unter "
                                 "\"Voreinstellungen ...\" die Schnittstelle der Geräte aus.")),
        TPromptIcon::Warning, TPromptButtons::Ok);
  }
  // Logged for every run, including cancelled and failed ones.
  LogMessage(kLevelInfo, std::to_string(search.Found()) + " device(s) found");
}

// Locks the four listed top-level menus while a search or a backup runs; menus not listed stay
// usable.
void TMainForm::ApplyMenuLocks() {
  const bool locked = state_.Searching() || state_.BackupRunning();
  for (const TMainMenu menu :
       {TMainMenu::File, TMainMenu::Edit, TMainMenu::Measuring, TMainMenu::Special}) {
    menus_[static_cast<std::size_t>(menu)]->menuAction()->setEnabled(!locked);
  }
}

// The search button turns into a cancel button and the parametrise, backup and property buttons
// hide; the progress bar restarts at 0 and shows only during the search.
void TMainForm::SetSearchControls(bool searching) {
  state_.SetSearching(searching);
  ApplyMenuLocks();
  auto* button = static_cast<QPushButton*>(ControlWidget(C::ButtonSearch));
  button->setText(searching ? Translate(QStringLiteral("Abbrechen"))
                            : ControlCaption(C::ButtonSearch));
  for (const C control : {C::ButtonParam, C::ButtonBackup, C::ButtonProperty}) {
    ControlWidget(control)->setVisible(!searching);
  }
  SearchProgress->setValue(0);
  SearchProgress->setVisible(searching);
  ApplyControlStates();
  UpdateStatusBar();
}

// An accepted edit marks the list modified even when Refresh finds no visible change.
void TMainForm::EditStationProperties() {
  TDeviceEntry* entry = SelectedEntry();
  if (entry == nullptr) {
    return;
  }
  const int row = DeviceViewControl->selectionModel()->selectedRows().first().row();
  if (context_.Windows.EditStation(*entry, AllEntries(model_))) {
    RefreshDeviceItem(row);
    SetListModified(true);
  }
}

// No dialog result, or the unchanged address, ends here without touching the link.
void TMainForm::NewAddressClick() {
  TDeviceEntry* entry = SelectedEntry();
  if (entry == nullptr) {
    return;
  }
  int target = -1;
  if (!context_.Windows.SelectAddress(entry->Address, target) || target == entry->Address) {
    return;
  }
  // The change runs synchronously; the cursor is restored before the result is reported.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TAddressChangeOutcome outcome =
      ChangeAddress(*context_.Windows.Link, model_, *entry, target);
  QApplication::restoreOverrideCursor();
  if (outcome.Changed) {
    // value(0) yields an invalid index with row -1 when the selection is empty, which the check
    // below skips.
    const int row = DeviceViewControl->selectionModel()->selectedRows().value(0).row();
    if (row >= 0) {
      RefreshDeviceItem(row);
    }
  }
  ReportAddressChange(outcome, context_.Prompts, DisplayName());
  UpdateStatusBar();
}

// A fresh verifier per call, working over the context's link and query window.
int TMainForm::VerifyDevice(const TDeviceEntry* entry) {
  TDeviceVerifier verifier(*context_.Windows.Link, context_.Prompts);
  return verifier.Verify(entry, *context_.Windows.Query);
}

void TMainForm::ParametriseClick(Qt::KeyboardModifiers modifiers) {
  if (modifiers.testFlag(Qt::AltModifier)) {
    ParametriseActive();
  } else {
    ParametriseSelected();
  }
}

// The link is opened for the verification and the editor and closed on every path after opening.
// The editor returns a negative value, or a new address that is written to the entry and shown.
void TMainForm::ParametriseSelected() {
  TDeviceEntry* entry = SelectedEntry();
  if (entry == nullptr) {
    return;
  }
  TLink& link = *context_.Windows.Link;
  link.OpenLink(2, 1);
  if (VerifyDevice(entry) == kVerifyMatch) {
    const int address =
        context_.Windows.ParameterEditor->ExecuteEditOne(*entry, AllEntries(model_));
    if (address >= 0 && address != entry->Address) {
      entry->Address = address;
      RefreshDeviceItem(DeviceViewControl->selectionModel()->selectedRows().first().row());
    }
  }
  link.CloseLink();
}

// Collects every active device that verifies, one char per address: active rows at 3 and 7 that
// both match give a two-char string holding 3 and 7. Mismatches are skipped; a cancel stops the
// loop and no editor opens.
void TMainForm::ParametriseActive() {
  TLink& link = *context_.Windows.Link;
  link.OpenLink(2, 1);
  std::string addresses;
  bool cancelled = false;
  for (int row = 0; row < model_.Count() && !cancelled; ++row) {
    const TDeviceEntry& entry = model_.Entry(row);
    if (!entry.Active) {
      continue;
    }
    switch (VerifyDevice(&entry)) {
      case kVerifyMatch:
        addresses += static_cast<char>(entry.Address);
        break;
      case kVerifyCancelled:
        cancelled = true;
        break;
      default:
        break;
    }
  }
  if (!addresses.empty() && !cancelled) {
    context_.Windows.ParameterEditor->ExecuteEditAll(addresses, AllEntries(model_));
  }
  link.CloseLink();
}

void TMainForm::NewParametersClick() {
  context_.Windows.ParameterEditor->ExecuteEditNew({});
}

// Shared by opening, uploading and printing; starts in the parameter folder and accepts only
// existing files.
bool TMainForm::ChooseParameterFile(QString& chosen) {
  TFileDialogRequest request;
  request.Title = Translate(QStringLiteral("Geräteparameter öffnen"));
  request.Filter = Translate(QStringLiteral("OKTAVIS Parameter (*.txt)|*.txt")) + QLatin1Char('|') +
                   Translate(QStringLiteral("Alle Dateien (*.*)|*.*"));
  request.DefaultExtension = QStringLiteral("txt");
  request.Folder = QString::fromStdString(context_.UserIni.Folders().ParameterFolder);
  request.MustExist = true;
  return context_.Windows.FileDialogs->OpenFile(request, chosen);
}

void TMainForm::OpenParametersClick() {
  QString chosen;
  if (ChooseParameterFile(chosen)) {
    context_.Windows.ParameterEditor->ExecuteEditNew(chosen.toStdString());
  }
}

void TMainForm::DownloadClick() {
  if (TDeviceEntry* entry = SelectedEntry()) {
    context_.Windows.Backup->ExecuteDownload(*entry);
  }
}

// The file dialog opens only when a row is selected.
void TMainForm::UploadClick() {
  TDeviceEntry* entry = SelectedEntry();
  QString chosen;
  if (entry != nullptr && ChooseParameterFile(chosen)) {
    context_.Windows.Backup->ExecuteUpload(*entry, chosen.toStdString());
  }
}

void TMainForm::PrintParametersClick() {
  QString chosen;
  if (ChooseParameterFile(chosen)) {
    context_.Windows.Report->ExecuteReport(chosen.toStdString());
  }
}

// Reached through the backup window's run observer, so a backup started elsewhere locks the menus
// as one started here does.
void TMainForm::SetBackupControls(bool running) {
  state_.SetBackupRunning(running);
  ApplyMenuLocks();
  ApplyControlStates();
}

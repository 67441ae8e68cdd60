/*
 * Builds the main window, shows the device list and keeps every menu action, button and sidebar
 * item in step with one shared state object. Construction assembles the widgets and restores the
 * saved placement; the first real show loads the language, the device list and the command-line
 * markers, and may queue the measurement start. Commands change state_ or the model and then call
 * ApplyControlStates, which enables each control only when state_ allows it and the windows its
 * command needs exist. UpdateStatusBar reads the checked actions, so it has to follow
 * ApplyControlStates. Closing goes through a save query and stops a running measurement before the
 * list is cleared.
 */
#include "app/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QTreeView>

#include "app/application_ui.h"
#include "app/program_cursors_ui.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/program_settings.h"
#include "settings/user_ini.h"
#include "settings/window_placement.h"

namespace {

constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 600;
// Period of the timer that polls the auxiliary channel and carries out the deferred minimise.
constexpr int kAuxTimerMs = 100;
constexpr const char* kPlacementSection = "Position.Main";

}  // namespace

// UI parts are built before RestorePlacement and Retranslate, which act on them. creationPhase_
// stays set until FormShow, so changeEvent can tell a start as icon from a later minimise.
TMainForm::TMainForm(TContext context, QWidget* parent)
    : QMainWindow(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("MainForm"));
  setProperty(kHelpTopicProperty, kHelpMainWindow);
  InitAppResources();
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateSidebar();
  CreateCentralArea();
  CreateStatusBar();

  RestorePlacement();
  LoadProgramCursors();
  context_.Translator.LoadFromFile(context_.DictionaryFile);
  creationPhase_ = true;
  autoStartOverride_ = 0;

  Retranslate();
  setWindowTitle(DisplayName());
  ApplyControlStates();
  connect(&AuxTimer, &QTimer::timeout, this, &TMainForm::AuxTimerTimer);
  AuxTimer.start(kAuxTimerMs);
}

// The event filters are removed before FormDestroy, so events during teardown no longer reach
// eventFilter.
TMainForm::~TMainForm() {
  DeviceViewControl->removeEventFilter(this);
  DeviceViewControl->viewport()->removeEventFilter(this);
  for (const TMainControl control : {TMainControl::ButtonSearch, TMainControl::ButtonParam}) {
    ControlWidget(control)->removeEventFilter(this);
  }
  FormDestroy();
}

// A saved placement is used as stored; otherwise the minimum size is centred on the primary
// screen, e.g. an available 1920x1080 area gives centre (960,540) and top-left (560,240).
void TMainForm::RestorePlacement() {
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  TWindowPlacement placement;
  placement.Width = kMinimumWidth;
  placement.Height = kMinimumHeight;
  if (LoadWindowPlacement(context_.UserIni, kPlacementSection, placement)) {
    resize(placement.Width, placement.Height);
    move(placement.Left, placement.Top);
    if (placement.State == TWindowState::Maximised) {
      setWindowState(Qt::WindowMaximized);
    } else if (placement.State == TWindowState::Minimised) {
      setWindowState(Qt::WindowMinimized);
    }
    return;
  }
  resize(kMinimumWidth, kMinimumHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kMinimumWidth / 2, kMinimumHeight / 2));
  }
}

// Minimised or maximised windows store their normal geometry, so the next start restores the
// unmaximised size and position.
void TMainForm::FormDestroy() {
  TWindowPlacement placement;
  placement.State = isMinimized()   ? TWindowState::Minimised
                    : isMaximized() ? TWindowState::Maximised
                                    : TWindowState::Normal;
  const QRect normal = placement.State == TWindowState::Normal ? geometry() : normalGeometry();
  placement.Left = pos().x();
  placement.Top = pos().y();
  if (placement.State != TWindowState::Normal) {
    placement.Left = normal.left();
    placement.Top = normal.top();
  }
  placement.Width = normal.width();
  placement.Height = normal.height();
  SaveWindowPlacement(context_.UserIni, kPlacementSection, placement);
}

// Only the first non-spontaneous show runs FormShow; later restores from minimised do not.
void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
    FormShow();
  }
}

void TMainForm::FormShow() {
  creationPhase_ = false;
  // Every window exists by now; a PLC's restore locks the link commands
  // as one started here does.
  if (IBackupWindow* backup = context_.Windows.Backup) {
    backup->SetRunObserver([this](bool running) { SetBackupControls(running); });
  }
  // The command line may override the stored autostart and ask for a minimised start, which the
  // timer carries out.
  const TCommandLineMarkers markers = ParseCommandLineMarkers(context_.Arguments);
  autoStartOverride_ = markers.AutoStart;
  if (markers.Minimise) {
    minimise_.Request();
  }
  if (const TProgramSettings* settings = context_.Windows.Settings) {
    context_.Translator.SetLanguage(settings->Language + 1);
  }
  Retranslate();

  // Loading ends with the list unmodified; SetMeasuringMode(false) then saves it with full = false
  // and updates the status bar.
  LoadDeviceList();
  state_.SetRowSelected(false);
  SetMeasuringMode(false);
  ApplyTitle();

  if (IAuxChannel* aux = context_.Windows.Aux) {
    aux->SendSpontaneous(0, DisplayName() + QStringLiteral(" started."));
  }
  if (StartsMeasuringAfterStart(autoStartOverride_, context_.UserIni.Autostart())) {
    // Queued, so that the window is on the screen before the start asks anything.
    QMetaObject::invokeMethod(
        this, [this] { RunCommand(TMainControl::MenuStart); }, Qt::QueuedConnection);
  }
}

// Only during creation: afterwards minimising is handled normally.
void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && creationPhase_ && isMinimized()) {
    // Minimised before the first show (a start as icon): show the window
    // first and minimise it from the timer.
    creationPhase_ = false;
    minimise_.Request();
    showNormal();
  }
}

// Fits the sidebar on each resize until sidebarPlaced_ is set.
void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!sidebarPlaced_) {
    FitSidebar();
  }
}

// Status tips go to the hint line only while the window is active, and are consumed either way so
// QMainWindow does not show them itself.
bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    if (isActiveWindow()) {
      HintLine->setText(static_cast<QStatusTipEvent*>(event)->tip());
    }
    return true;
  }
  return QMainWindow::event(event);
}

// Closing is retried every 100 ms until the cancelled search has returned. Closed is emitted only
// for an accepted close.
void TMainForm::closeEvent(QCloseEvent* event) {
  // The search owns the list while it runs: stop it, then close again.
  if (Searching()) {
    CancelSearch();
    event->ignore();
    QTimer::singleShot(100, this, &QWidget::close);
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  emit Closed();
}

// Marks the close as one nobody answers, so FormCloseQuery saves without asking.
void TMainForm::EndOnRequest() {
  endRequested_ = true;
  close();
}

// A hidden window closes without any save. Modified list: Cancel refuses the close, Yes saves
// fully, No closes unsaved; an unmodified list gets a save with full = false.
bool TMainForm::FormCloseQuery() {
  if (!isVisible()) {
    return true;
  }
  // Nobody is there to answer, and a refused close would leave the program
  // running until it is killed.
  if (endRequested_) {
    if (model_.Modified()) {
      LogMessage(kLevelNotice,
                 "TMainForm.FormCloseQuery: changed device list saved on end request");
    }
    // Passing the flag makes a full save only when something changed.
    SaveDeviceList(model_.Modified());
    return true;
  }
  if (model_.Modified()) {
    context_.Prompts.Beep();
    const TPromptResult answer = context_.Prompts.MessageBox(
        DisplayName(), Translate(QStringLiteral("Wollen Sie die geänderte Geräteliste speichern?")),
        TPromptIcon::Warning, TPromptButtons::YesNoCancel);
    if (answer == TPromptResult::Cancel) {
      return false;
    }
    if (answer == TPromptResult::Yes) {
      SaveDeviceList(true);
    }
    return true;
  }
  SaveDeviceList(false);
  return true;
}

// The measurement is stopped and events processed in 50 ms slices until it has ended, so the model
// is not cleared while the measurement still uses its rows.
void TMainForm::FormClose() {
  const bool running = MeasurementRunning();
  // Measurement operation resumes at the next start when it ran at the end.
  context_.UserIni.SetAutostart(running);
  if (running) {
    StopMeasuringClick();
    while (MeasurementRunning()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
  model_.Clear();
}

// Stopped while it runs, so a nested event loop (e.g. the close query) cannot fire it again;
// restarted only at the end.
void TMainForm::AuxTimerTimer() {
  AuxTimer.stop();
  if (IAuxChannel* aux = context_.Windows.Aux; aux != nullptr && aux->PollChannel()) {
    close();
  }
  if (minimise_.Tick()) {
    showMinimized();
  }
  AuxTimer.start(kAuxTimerMs);
}

// A command counts as available only when the windows and callbacks it calls exist in the context.
bool TMainForm::Available(TCommand command) const {
  switch (command) {
    case TCommand::Setup:
      return context_.Windows.Setup != nullptr;
    case TCommand::Logging:
      return context_.Windows.Logging != nullptr;
    case TCommand::About:
      return context_.Windows.About != nullptr;
    case TCommand::Help:
      return context_.Windows.Help != nullptr;
    case TCommand::CommandLine:
      return context_.Windows.CommandLine != nullptr && context_.Windows.ConfirmUser != nullptr;
    case TCommand::ReloadList:
      return context_.Windows.ConfirmSimple != nullptr;
    case TCommand::OpenOtherList:
      return context_.Windows.FileDialogs != nullptr && context_.Windows.ConfirmSimple != nullptr;
    case TCommand::SaveListAs:
      return context_.Windows.FileDialogs != nullptr;
    case TCommand::Search:
      return context_.Windows.Link != nullptr && context_.Windows.ConfirmUser != nullptr;
    case TCommand::Properties:
      return context_.Windows.EditStation != nullptr;
    case TCommand::NewAddress:
      return context_.Windows.Link != nullptr && context_.Windows.SelectAddress != nullptr;
    case TCommand::Parametrise:
      return context_.Windows.Link != nullptr && context_.Windows.Query != nullptr &&
             context_.Windows.ParameterEditor != nullptr;
    case TCommand::NewParameters:
      return context_.Windows.ParameterEditor != nullptr;
    case TCommand::OpenParameters:
      return context_.Windows.ParameterEditor != nullptr && context_.Windows.FileDialogs != nullptr;
    case TCommand::Download:
      return context_.Windows.Backup != nullptr;
    case TCommand::Upload:
      return context_.Windows.Backup != nullptr && context_.Windows.FileDialogs != nullptr;
    case TCommand::PrintParameters:
      return context_.Windows.Report != nullptr && context_.Windows.FileDialogs != nullptr;
    case TCommand::OpenProtocols:
      return context_.Windows.Browser != nullptr && context_.Windows.FileDialogs != nullptr;
    default:
      // Commands whose window is not there yet stay enabled and say so.
      return true;
  }
}

// A control with an action gets enabled and checked state through the action; one without uses its
// widget.
void TMainForm::ApplyControlStates() {
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<TMainControl>(i);
    const bool enabled = state_.Enabled(control) && Available(ControlInfo(control).Command);
    if (QAction* action = actions_[static_cast<std::size_t>(i)]) {
      action->setEnabled(enabled);
      if (action->isCheckable()) {
        action->setChecked(state_.Checked(control));
      }
    } else if (QWidget* widget = widgets_[static_cast<std::size_t>(i)]) {
      widget->setEnabled(enabled);
    }
  }
  // Sidebar items look as live as the control whose command they run.
  for (const auto& [entry, item] : sidebarItems_) {
    const Qt::ItemFlags flags = entry->flags();
    entry->setFlags(ControlEnabled(item->Twin) ? flags | Qt::ItemIsEnabled
                                               : flags & ~Qt::ItemIsEnabled);
  }
}

// Indexed by control; null for a control that is a widget rather than an action.
QAction* TMainForm::Action(TMainControl control) const {
  return actions_[static_cast<std::size_t>(control)];
}

QWidget* TMainForm::ControlWidget(TMainControl control) const {
  return widgets_[static_cast<std::size_t>(control)];
}

// An action decides when present; with neither an action nor a widget the control counts as
// disabled.
bool TMainForm::ControlEnabled(TMainControl control) const {
  if (const QAction* action = Action(control)) {
    return action->isEnabled();
  }
  const QWidget* widget = ControlWidget(control);
  return widget != nullptr && widget->isEnabled();
}

bool TMainForm::ControlChecked(TMainControl control) const {
  const QAction* action = Action(control);
  return action != nullptr && action->isChecked();
}

// at() throws for a panel index outside the panel list.
QString TMainForm::StatusText(int panel) const {
  return statusPanels_.at(static_cast<std::size_t>(panel))->text();
}

QString TMainForm::HintText() const {
  return HintLine->text();
}

// Leaving measuring mode always saves the list with full = false.
void TMainForm::SetMeasuringMode(bool on) {
  state_.SetMeasuring(on);
  ApplyControlStates();
  if (!on) {
    SaveDeviceList(false);
  }
  UpdateStatusBar();
}

// The stop and logging panels read checked actions, so ApplyControlStates must have run first.
void TMainForm::UpdateStatusBar() {
  const std::array<QString, 4> texts = StatusBarTexts(
      context_.UserIni.DeviceList(), model_.Modified(), model_.Count(),
      ControlChecked(TMainControl::MenuStop), ControlChecked(TMainControl::MenuLogging));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    statusPanels_[i]->setText(texts[i]);
  }
}

void TMainForm::ApplyTitle() {
  // Also refreshes the model's translated texts.
  setWindowTitle(Translate(QStringLiteral("%1 für OKTAVIS 6148")).arg(DisplayName()));
  model_.Retranslate();
}

void TMainForm::AddDeviceItem(std::unique_ptr<TDeviceEntry> entry) {
  // Append shows nothing; the Refresh that follows shows the row and marks the list modified.
  RefreshDeviceItem(model_.Append(std::move(entry)));
  UpdateStatusBar();
}

void TMainForm::RefreshDeviceItem(int row) {
  if (model_.Refresh(row)) {
    SetListModified(true);
  }
}

void TMainForm::SetListModified(bool modified) {
  model_.SetModified(modified);
  UpdateStatusBar();
}

// First selected row only; null when nothing is selected.
TDeviceEntry* TMainForm::SelectedEntry() {
  const QModelIndexList rows = DeviceViewControl->selectionModel()->selectedRows();
  return rows.isEmpty() ? nullptr : &model_.Entry(rows.first().row());
}

void TMainForm::DeviceViewSelectionChanged() {
  state_.SetRowSelected(DeviceViewControl->selectionModel()->hasSelection());
  ApplyControlStates();
}

// Press modifiers of the search and parametrise buttons are recorded but not consumed, so the
// click still happens; RunCommand takes and clears them.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The keys held at the mouse-down choose the kind of search and
  // parametrising.
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == ControlWidget(TMainControl::ButtonSearch) ||
       watched == ControlWidget(TMainControl::ButtonParam))) {
    pressModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    return false;
  }
  // The event type first: widgets report their end while half destroyed.
  if (event->type() == QEvent::MouseButtonPress && watched == DeviceViewControl->viewport() &&
      DeviceViewMouseDown(static_cast<QMouseEvent*>(event))) {
    return true;
  }
  if (watched == DeviceViewControl && event->type() == QEvent::KeyPress &&
      DeviceViewKeyDown(static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Left clicks in the tick box toggle the row and are consumed, so the selection does not change.
// With the status cell's left edge at 0, x = 10 lies in 4..16 and toggles; x = 20 falls through to
// the view.
bool TMainForm::DeviceViewMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return false;
  }
  const QPoint position = event->position().toPoint();
  const QModelIndex index = DeviceViewControl->indexAt(position);
  if (!index.isValid()) {
    return false;
  }
  const int rowLeft = DeviceViewControl->visualRect(index.siblingAtColumn(kColumnStatus)).left();
  if (!InCheckArea(position.x() - rowLeft)) {
    return false;
  }
  ToggleActive(index.row());
  return true;
}

bool TMainForm::DeviceViewKeyDown(QKeyEvent* event) {
  // Only unmodified keys; the keypad modifier is ignored so keypad Enter works like Return.
  if ((event->modifiers() & ~Qt::KeypadModifier).toInt() != 0) {
    return false;
  }
  const QModelIndexList rows = DeviceViewControl->selectionModel()->selectedRows();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // As a double click does.
      RunCommand(TMainControl::PopupProperties);
      return true;
    // Consumed even without a selection, so the view does not act on it either.
    case Qt::Key_Space:
      // As a click on the tick box does.
      if (!rows.isEmpty()) {
        ToggleActive(rows.first().row());
      }
      return true;
    default:
      return false;
  }
}

// Only the state image is redrawn; toggling does not mark the list modified.
void TMainForm::ToggleActive(int row) {
  TDeviceEntry& entry = model_.Entry(row);
  entry.Active = !entry.Active;
  model_.RefreshStateImage(row);
}

// The clicked row is selected before the popup so its commands act on it; clicks on empty space
// open no menu.
void TMainForm::DeviceViewContextMenu(const QPoint& position) {
  const QModelIndex index = DeviceViewControl->indexAt(position);
  if (!index.isValid()) {
    return;
  }
  DeviceViewControl->selectionModel()->select(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  PopupMenu->popup(DeviceViewControl->viewport()->mapToGlobal(position));
}

/*
 * Drives a backup dialog with three modes: download of an instrument's settings into a file,
 * upload of a checked file by hand, and restore on a PLC's command. Each entry point sets mode_,
 * entry_, address_ and check_ and then shows the window. The show event runs FormShow, which opens
 * the link, checks the device and enables the execute button; the hide event closes the link
 * again. A click on execute runs TBackupJob synchronously through RunWork, and the job reports
 * back through the IBackupView methods. Step pumps events during the run, so a second click on the
 * same button reaches ButtonExecuteClick while working_ is set and cancels the job.
 */
#include "parameters/backup_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "comm/link.h"
#include "common/ansi.h"
#include "devices/device_entry.h"
#include "devices/device_verify.h"
#include "platform/file_dialogs.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

// Size of the status symbol's label, which is fixed to this square.
constexpr int kSymbolSize = 16;
// Size of the log icons; it matches the list's icon size, so plain lines get a blank icon of the
// same size.
constexpr int kLogSymbolSize = 12;
// Item data role that holds a TLogStyle as an int, written by AddLogLine and read back by
// LineStyle.
constexpr int kStyleRole = Qt::UserRole;

// Black, and any value outside the enum, fall through to black after the switch.
QColor MessageColour(TVerdictColour colour) {
  switch (colour) {
    case TVerdictColour::Red:
      return {200, 0, 0};
    case TVerdictColour::Grey:
      return {128, 128, 128};
    case TVerdictColour::Blue:
      return {0, 0, 200};
    case TVerdictColour::Black:
      break;
  }
  return {0, 0, 0};
}

// Plain text format keeps a path or a defect text from being read as markup. The ignored
// horizontal policy together with the minimum width of 1 lets the layout shrink the label below
// its text width.
QLabel* TextLine(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Long texts must not widen the window.
  label->setMinimumWidth(1);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

QString DeviceText(const TDeviceEntry& entry) {
  const QString serial = AnsiToQString(entry.SerialNumber);
  const QString station = AnsiToQString(entry.StationName).trimmed();
  const QString name = station.isEmpty() ? serial : QStringLiteral("%1 (%2)").arg(station, serial);
  return name + QStringLiteral(", ") +
         Translate(QStringLiteral("Geräteadresse %1")).arg(entry.Address);
}

}  // namespace

// Draws a filled circle, green for Ok and red for any other symbol but None, with a white check or
// cross on it. The pen is size/8 wide but at least 1.5: 2 px at 16, 1.5 px at 12. The half-pixel
// inset keeps the antialiased edge inside the pixmap, and all points are fractions of the size, so
// the mark scales.
QPixmap BackupSymbol(TStatusSymbol symbol, int size) {
  if (symbol == TStatusSymbol::None) {
    return {};
  }
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool ok = symbol == TStatusSymbol::Ok;
  painter.setPen(Qt::NoPen);
  painter.setBrush(ok ? QColor(0, 150, 60) : QColor(205, 30, 30));
  const qreal s = size;
  painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
  QPen pen(Qt::white, std::max<qreal>(1.5, s / 8));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (ok) {
    QPainterPath check;
    check.moveTo(s * 0.27, s * 0.52);
    check.lineTo(s * 0.44, s * 0.69);
    check.lineTo(s * 0.74, s * 0.33);
    painter.drawPath(check);
  } else {
    painter.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
    painter.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
  }
  return pixmap;
}

// questions_ and job_ read context_ here, which is valid only because the header declares context_
// before them. The job gets the options once here; RunWork reads them again before every run.
TBackupForm::TBackupForm(TContext context, QWidget* parent)
    : TDialogBase(context.Help, kHelpBackup, parent),
      context_(std::move(context)),
      questions_(context_.Confirmations),
      job_(context_.Link, *this, questions_,
           context_.Options ? context_.Options() : TBackupOptions{}) {
  setObjectName(QStringLiteral("BackupForm"));
  setWindowTitle(Translate(QStringLiteral("Sicherung von Geräteparametern")));

  auto* lines = new QFormLayout;
  lines->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  LabelDevice_ = TextLine("LabelDevice", this);
  QFont bold = LabelDevice_->font();
  bold.setBold(true);
  LabelDevice_->setFont(bold);
  StatusSymbol_ = new QLabel(this);
  StatusSymbol_->setObjectName(QStringLiteral("StatusSymbol"));
  StatusSymbol_->setFixedSize(kSymbolSize, kSymbolSize);
  LabelStatus_ = TextLine("LabelStatus", this);
  auto* status = new QHBoxLayout;
  status->setSpacing(6);
  status->addWidget(StatusSymbol_);
  status->addWidget(LabelStatus_, 1);
  LabelSection_ = TextLine("LabelSection", this);
  LabelCommand_ = TextLine("LabelCommand", this);
  lines->addRow(Translate(QStringLiteral("Gerät")), LabelDevice_);
  lines->addRow(Translate(QStringLiteral("Status")), status);
  lines->addRow(Translate(QStringLiteral("Bereich")), LabelSection_);
  lines->addRow(Translate(QStringLiteral("Befehl")), LabelCommand_);

  LabelMessage_ = TextLine("LabelMessage", this);
  LabelMessage_->setWordWrap(true);
  LabelMessage_->setFrameShape(QFrame::StyledPanel);
  LabelMessage_->setMargin(6);
  // Room for a path and a verdict without the window jumping.
  LabelMessage_->setMinimumHeight(3 * LabelMessage_->fontMetrics().lineSpacing() + 12);
  LabelMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Progress_ = new QProgressBar(this);
  Progress_->setObjectName(QStringLiteral("ProgressBar"));
  Progress_->setRange(0, 100);
  Progress_->setValue(0);

  Log_ = new QListWidget(this);
  Log_->setObjectName(QStringLiteral("LogView"));
  Log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Log_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Log_->setUniformItemSizes(true);
  Log_->setIconSize(QSize(kLogSymbolSize, kLogSymbolSize));
  Log_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(Translate(QStringLiteral("Kopieren")), Log_);
  copy->setObjectName(QStringLiteral("ActionCopyLog"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, &TBackupForm::CopyLog);
  Log_->addAction(copy);

  auto* buttons = new QDialogButtonBox(this);
  // mode_ is still Download at this point; ResetWindow sets the right caption each time the window
  // is shown.
  ButtonExecute_ = buttons->addButton(ExecuteCaption(), QDialogButtonBox::ActionRole);
  ButtonExecute_->setObjectName(QStringLiteral("ButtonExecute"));
  // "Download", "Upload", "Restore" and "Abbrechen" in one width.
  ButtonExecute_->setMinimumWidth(110);
  ButtonClose_ =
      buttons->addButton(Translate(QStringLiteral("Schließen")), QDialogButtonBox::RejectRole);
  ButtonClose_->setObjectName(QStringLiteral("ButtonClose"));
  ButtonHelp_ = buttons->addButton(Translate(QStringLiteral("Hilfe")), QDialogButtonBox::HelpRole);
  ButtonHelp_->setObjectName(QStringLiteral("ButtonHelp"));
  MakeOnlyDefault(ButtonExecute_, {ButtonClose_, ButtonHelp_});
  connect(ButtonExecute_, &QPushButton::clicked, this, &TBackupForm::ButtonExecuteClick);
  connect(ButtonClose_, &QPushButton::clicked, this, &TBackupForm::ButtonCloseClick);
  connect(ButtonHelp_, &QPushButton::clicked, this, &TDialogBase::ButtonHelpClick);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lines);
  layout->addWidget(LabelMessage_);
  layout->addWidget(Progress_);
  layout->addWidget(Log_, 1);
  layout->addWidget(buttons);
  resize(680, 560);
}

// A cancel sets the application-wide wait cursor. If the form is destroyed before RunWork restores
// it, the cursor would stay a wait cursor.
TBackupForm::~TBackupForm() {
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
  }
}

// --- the view ---------------------------------------------------------------

void TBackupForm::ShowDevice(const QString& text) {
  LabelDevice_->setText(text);
}

void TBackupForm::ShowStatus(const QString& text, TStatusSymbol symbol) {
  LabelStatus_->setText(text);
  StatusSymbol_->setPixmap(BackupSymbol(symbol, kSymbolSize));
  shownSymbol_ = symbol;
}

void TBackupForm::ShowSection(const QString& text) {
  LabelSection_->setText(text);
}

void TBackupForm::ShowCommand(const QString& text) {
  LabelCommand_->setText(text);
}

// "\r\n" is replaced first so that the pair gives one line break, not two. The colour is also kept
// in shownColour_ for ShownColour.
void TBackupForm::ShowMessage(const QString& text, TVerdictColour colour) {
  // The check parts path and verdict with a carriage return.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  LabelMessage_->setText(shown);
  QPalette palette = LabelMessage_->palette();
  palette.setColor(QPalette::WindowText, MessageColour(colour));
  LabelMessage_->setPalette(palette);
  shownColour_ = colour;
}

void TBackupForm::SetProgressMax(int maximum) {
  // A range of 0..0 would turn QProgressBar into a busy indicator, so the maximum is at least 1.
  Progress_->setRange(0, std::max(maximum, 1));
}

void TBackupForm::SetProgress(int value) {
  // QProgressBar ignores values outside its range. The clamp makes an overshoot show as full
  // instead of leaving the bar where it was.
  Progress_->setValue(std::clamp(value, Progress_->minimum(), Progress_->maximum()));
}

// The style is stored in the item so that LineStyle can read it back; the scroll keeps the newest
// line in view.
void TBackupForm::AddLogLine(const QString& line, TLogStyle style) {
  auto* item = new QListWidgetItem(line);
  item->setData(kStyleRole, static_cast<int>(style));
  switch (style) {
    case TLogStyle::Ok:
      item->setIcon(BackupSymbol(TStatusSymbol::Ok, kLogSymbolSize));
      item->setForeground(QColor(0, 110, 40));
      break;
    case TLogStyle::Critical:
      item->setIcon(BackupSymbol(TStatusSymbol::Error, kLogSymbolSize));
      item->setForeground(QColor(190, 0, 0));
      break;
    case TLogStyle::Plain: {
      // An empty symbol keeps the plain lines in column with the others.
      QPixmap blank(kLogSymbolSize, kLogSymbolSize);
      blank.fill(Qt::transparent);
      item->setIcon(blank);
      break;
    }
  }
  Log_->addItem(item);
  Log_->scrollToBottom();
}

// A row outside the list gives Plain.
TLogStyle TBackupForm::LineStyle(const QListWidget& log, int row) {
  const QListWidgetItem* item = log.item(row);
  return item == nullptr ? TLogStyle::Plain
                         : static_cast<TLogStyle>(item->data(kStyleRole).toInt());
}

void TBackupForm::Beep() {
  context_.Prompts.Beep(TBeep::Warning);
}

// Besides the cancel click, this also lets the labels and the progress bar repaint during a
// synchronous run.
void TBackupForm::Step() {
  // "Abbrechen" is pressed in here.
  QCoreApplication::processEvents();
}

// selectedItems comes in selection order, so the lines are sorted by row. With nothing selected,
// every line is copied.
void TBackupForm::CopyLog() {
  QList<QListWidgetItem*> items = Log_->selectedItems();
  if (items.isEmpty()) {
    for (int row = 0; row < Log_->count(); ++row) {
      items << Log_->item(row);
    }
  }
  std::sort(items.begin(), items.end(),
            [this](QListWidgetItem* a, QListWidgetItem* b) { return Log_->row(a) < Log_->row(b); });
  QStringList lines;
  for (const QListWidgetItem* item : items) {
    lines << item->text();
  }
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// --- entry points -------------------------------------------------------------

bool TBackupForm::ShowModal() {
  // exec returns after done or reject. Only ButtonCloseClick sets closedWithButton_, so closing
  // with Esc or the title bar gives false.
  exec();
  return closedWithButton_;
}

// check_ is cleared, but the Download mode ignores it in every enable condition. entry_ is reset
// after the modal run so that no pointer to the caller's entry outlives the call.
bool TBackupForm::ExecuteDownload(TDeviceEntry& entry) {
  LogTrace("TBackupForm.ExecuteDownload", entry.SerialNumber);
  mode_ = TBackupMode::Download;
  entry_ = &entry;
  address_ = entry.Address;
  check_ = {};
  prepared_ = false;
  ShowMessage(Translate(QStringLiteral("Für das Geräte-Backup wird eine digitale Signatur "
                                       "erzeugt, mit der die Echtheit der Datei überprüfbar ist.")),
              TVerdictColour::Black);
  const bool closed = ShowModal();
  entry_ = nullptr;
  return closed;
}

// The file is checked before the window opens, and only a file without any section is refused
// here. Files with other defects open the window, list their defects in the log (FormShow) and
// leave execute disabled.
bool TBackupForm::ExecuteUpload(TDeviceEntry& entry, const std::string& path) {
  LogTrace("TBackupForm.ExecuteUpload", path);
  mode_ = TBackupMode::Upload;
  entry_ = &entry;
  address_ = entry.Address;
  prepared_ = false;
  check_ = CheckBackupFile(path);
  if (!check_.HasSections()) {
    entry_ = nullptr;
    context_.Prompts.Beep(TBeep::Warning);
    context_.Prompts.MessageBox(DisplayName(),
                                Translate(QStringLiteral("Das Dateiformat ist ungültig!")),
                                TPromptIcon::Information, TPromptButtons::Ok);
    return false;
  }
  ShowMessage(CheckMessage(check_), VerdictColour(check_.Verdict));
  const bool closed = ShowModal();
  entry_ = nullptr;
  return closed;
}

// A missing signature (Verdict 0) is accepted; an invalid one (-1) is not. For example, a usable
// file with Verdict -1 leaves prepared_ false and logs "; signature invalid".
bool TBackupForm::PrepareRestore(int address, const std::string& path) {
  LogTrace("TBackupForm.PrepareRestore", address, path);
  // A window that is open for the person keeps its file and instrument.
  if (isVisible()) {
    LogMessage(kLevelWarning, "TBackupForm.PrepareRestore: the window is in use");
    return false;
  }
  mode_ = TBackupMode::PlcRestore;
  entry_ = nullptr;
  address_ = address;
  check_ = CheckBackupFile(path);
  ShowMessage(CheckMessage(check_), VerdictColour(check_.Verdict));
  // Nobody looks at the window: a file that may have been altered is not sent.
  prepared_ = check_.Usable() && check_.Verdict >= 0;
  if (!prepared_) {
    LogMessage(kLevelError, "TBackupForm.PrepareRestore: refused " + Utf8ToAnsi(path) +
                                (check_.Usable() ? "; signature invalid" : "; file refused"));
  }
  return prepared_;
}

// show() delivers the show event synchronously, so FormShow has already set the execute button
// when it is tested. prepared_ is cleared first, so every restore needs its own PrepareRestore.
// hasResult_ is set before done() so that the closing window is not pulled back by FormDeactivate;
// done() hides the window, which closes the link.
bool TBackupForm::ExecuteRestore() {
  LogTrace("TBackupForm.ExecuteRestore", address_);
  if (!prepared_ || mode_ != TBackupMode::PlcRestore || isVisible()) {
    return false;
  }
  prepared_ = false;
  show();
  raise();
  bool result = false;
  if (ButtonExecute_->isEnabled()) {
    RunRestore();
    result = job_.Result();
  }
  hasResult_ = true;
  done(QDialog::Accepted);
  return result;
}

// --- showing -----------------------------------------------------------------

QString TBackupForm::ExecuteCaption() const {
  switch (mode_) {
    case TBackupMode::Upload:
      return Translate(QStringLiteral("Upload"));
    case TBackupMode::PlcRestore:
      return Translate(QStringLiteral("Restore"));
    case TBackupMode::Download:
      break;
  }
  return Translate(QStringLiteral("Download"));
}

// Clears the log of an earlier run and sets the caption for the current mode.
void TBackupForm::ResetWindow() {
  job_.ResetView();
  Log_->clear();
  ButtonClose_->setEnabled(true);
  ButtonExecute_->setEnabled(true);
  ButtonExecute_->setText(ExecuteCaption());
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Skipping them means FormShow, which opens the link and queries the device, runs once
// per opening.
void TBackupForm::showEvent(QShowEvent* event) {
  TDialogBase::showEvent(event);
  if (!event->spontaneous()) {
    FormShow();
  }
}

// Ends the deactivation watch and closes the link that FormShow opened.
void TBackupForm::hideEvent(QHideEvent* event) {
  TDialogBase::hideEvent(event);
  if (!event->spontaneous()) {
    hasResult_ = true;
    context_.Link.CloseLink();
  }
}

// hasResult_ false starts the watch that pulls the window back when it loses focus. Without an
// entry (PLC restore) no device check runs and the device counts as found.
void TBackupForm::FormShow() {
  ResetWindow();
  hasResult_ = false;
  closedWithButton_ = false;
  context_.Link.OpenLink(2, 1);
  if (entry_ != nullptr) {
    ShowDevice(DeviceText(*entry_));
    CheckDevice();
  } else {
    ShowDevice(Translate(QStringLiteral("Geräteadresse %1")).arg(address_));
    ShowStatus(Translate(QStringLiteral("Wiederherstellung durch SPS-Befehl ...")),
               TStatusSymbol::None);
    deviceFound_ = true;
  }
  if (mode_ != TBackupMode::Download && !check_.Usable()) {
    ShowDefects();
  }
  // Download needs only the device; upload and restore also need a usable file. RunWork repeats
  // this condition after each run.
  ButtonExecute_->setEnabled(deviceFound_ && (mode_ == TBackupMode::Download || check_.Usable()));
  if (ButtonExecute_->isEnabled()) {
    ButtonExecute_->setFocus();
  } else {
    ButtonClose_->setFocus();
  }
}

void TBackupForm::CheckDevice() {
  // An unset QueryWindow, or one that returns null, gives kVerifyNoEntry, and only kVerifyMatch
  // counts as found.
  IVerifyWindow* window = context_.QueryWindow ? context_.QueryWindow() : nullptr;
  TDeviceVerifier verifier(context_.Link, context_.Prompts);
  const int result = window != nullptr ? verifier.Verify(entry_, *window) : kVerifyNoEntry;
  deviceFound_ = result == kVerifyMatch;
  if (deviceFound_) {
    ShowStatus(AnsiToQString(verifier.IdentText()).trimmed(), TStatusSymbol::Ok);
  } else {
    ShowStatus(Translate(QStringLiteral("Kein Gerät gefunden ...")), TStatusSymbol::Error);
  }
}

void TBackupForm::ShowDefects() {
  AddLogLine(Translate(QStringLiteral("Die Datei ist fehlerhaft und wird nicht übertragen:")),
             TLogStyle::Critical);
  for (const std::string& defect : check_.Defects) {
    AddLogLine(QStringLiteral("    ") + AnsiToQString(defect), TLogStyle::Critical);
  }
}

// --- leaving and closing -----------------------------------------------------

bool TBackupForm::event(QEvent* event) {
  // Only a window that is open and still waiting for its result is watched.
  if (event->type() == QEvent::WindowDeactivate && isVisible() && !hasResult_) {
    // Which window took over is known only once the switch is done.
    QTimer::singleShot(0, this, &TBackupForm::FormDeactivate);
  }
  return TDialogBase::event(event);
}

void TBackupForm::FormDeactivate() {
  // Tested again because the window may have closed or been activated again before the timer
  // fired.
  if (!isVisible() || hasResult_ || isActiveWindow()) {
    return;
  }
  // A question, a file dialog or the help asked from here sits on top.
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != this) {
    return;
  }
  // Plain beep, unlike the view's Beep, which asks for a warning beep.
  context_.Prompts.Beep();
  raise();
  activateWindow();
}

// Esc does nothing while the close button is disabled, that is, during a run; closeEvent applies
// the same rule to the title-bar close.
void TBackupForm::reject() {
  if (!ButtonClose_->isEnabled()) {
    return;
  }
  hasResult_ = true;
  TDialogBase::reject();
}

void TBackupForm::closeEvent(QCloseEvent* event) {
  if (!ButtonClose_->isEnabled()) {
    event->ignore();
    return;
  }
  hasResult_ = true;
  TDialogBase::closeEvent(event);
}

// Accepted with closedWithButton_ set, so ShowModal returns true only on this path.
void TBackupForm::ButtonCloseClick() {
  if (!ButtonClose_->isEnabled()) {
    return;
  }
  closedWithButton_ = true;
  hasResult_ = true;
  done(QDialog::Accepted);
}

// --- the work ----------------------------------------------------------------

void TBackupForm::ButtonExecuteClick() {
  // The button reads "Abbrechen" during a run, so this click cancels. Disabling the button
  // prevents repeated cancels, and the wait cursor stays until RunWork returns.
  if (working_) {
    LogTrace("TBackupForm.Cancel");
    job_.Cancel();
    ButtonExecute_->setEnabled(false);
    if (!waitCursor_) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      waitCursor_ = true;
    }
    return;
  }
  if (mode_ == TBackupMode::Download) {
    RunDownload();
  } else {
    RunRestore();
  }
}

// Runs synchronously: work() returns only when the job ends, and Step pumps events in between. The
// close button is locked for the whole call.
void TBackupForm::RunWork(const std::function<void()>& work) {
  working_ = true;
  ButtonClose_->setEnabled(false);
  ButtonExecute_->setText(Translate(QStringLiteral("Abbrechen")));
  ButtonExecute_->setEnabled(true);
  if (runObserver_) {
    runObserver_(true);
  }
  if (context_.Options) {
    job_.SetOptions(context_.Options());
  }
  work();
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  working_ = false;
  ButtonClose_->setEnabled(true);
  ButtonExecute_->setText(ExecuteCaption());
  ButtonExecute_->setEnabled(deviceFound_ && (mode_ == TBackupMode::Download || check_.Usable()));
  if (runObserver_) {
    runObserver_(false);
  }
}

void TBackupForm::RunDownload() {
  // A PLC restore has no entry; a download needs one for the name and the family.
  if (entry_ == nullptr) {
    return;
  }
  const TBackupOptions options = context_.Options ? context_.Options() : TBackupOptions{};
  TFileDialogRequest request;
  request.Title = Translate(QStringLiteral("Name für Backup-Datei angeben"));
  request.Filter = Translate(QStringLiteral("OKTAVIS Parameter (*.txt)|*.txt"));
  request.DefaultExtension = QStringLiteral("txt");
  request.Folder = QString::fromStdString(options.ParameterFolder);
  request.FileName = AnsiToQString(ProposedBackupName(entry_->StationName, entry_->SerialNumber));
  request.AskOverwrite = true;
  QString chosen;
  // A cancelled save dialog starts nothing.
  if (!context_.FileDialogs.SaveFile(request, chosen)) {
    return;
  }
  const std::string path = chosen.toStdString();
  const int family = entry_->Family;
  // The path and family are locals captured by reference, which is valid because RunWork finishes
  // before they go out of scope.
  RunWork([&] { job_.Download(address_, family, path); });
}

void TBackupForm::RunRestore() {
  RunWork([&] { job_.Restore(address_, check_, mode_, entry_); });
}

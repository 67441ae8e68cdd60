/*
 * Builds the tool's single dialog and connects it to the relocator. On creation the old folders
 * are read from the program arguments and the new ones are made, the path groups are filled from
 * the relocator's OldFolders and NewFolders, and the browse buttons change the new folders.
 * Execute copies the checkboxes and conflict choice into the relocator's Options and runs
 * RelocateAll, writing each reported line to the result box. The prompts object finds its parent
 * window through the progress form, so questions asked during a file operation sit over the
 * progress dialog.
 */
#include "relocator/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "relocator/folder_paths.h"
#include "relocator/progress_form.h"
#include "relocator/prompts_ui.h"

namespace relocator {

// A folder shown in a label of fixed width: long paths lose their middle,
// the whole path is in the tool tip.
class TPathLabel : public QLabel {
 public:
  // Ignored horizontally: the layout sets the width and a long text never widens the form; the
  // text is elided to fit instead.
  explicit TPathLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  void SetPath(const QString& path) {
    path_ = path;
    setToolTip(path);
    Refresh();
  }
  const QString& Path() const { return path_; }

 protected:
  // Each new width re-elides the stored path, so the shown text follows the label's size.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Refresh();
  }

 private:
  // Elides from the full path_ each time, never from the already shortened text.
  void Refresh() { setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, width())); }
  QString path_;
};

namespace {

// The form's fixed width; its height comes from the layout's size hint.
constexpr int kFormWidth = 640;

QLabel* Caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  return label;
}

void SetBold(QWidget* widget) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
}

// Cursor at 0 keeps the start of a long path in view, not its end.
void ShowPath(QLineEdit* edit, const QString& path) {
  edit->setText(path);
  edit->setToolTip(path);
  edit->setCursorPosition(0);
}

QPushButton* BrowseButton(QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setFixedWidth(32);
  // Not auto-default, so Return in the dialog does not open a folder browser.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// Members are built in the order declared in the header: prompts_ comes before progress_, but its
// lambda only runs when a box opens, by which time progress_ exists; files_ and relocator_ take
// references to the objects built before them.
TMainForm::TMainForm(QWidget* parent)
    : QDialog(parent),
      prompts_(std::make_unique<TWidgetRelocatorPrompts>([this]() -> QWidget* {
        // Raise shows the progress dialog at once, even before its minimum duration, so a box
        // opened early in an operation still has it as parent.
        QWidget* progress = progress_->Raise();
        return progress != nullptr ? progress : this;
      })),
      progress_(std::make_unique<TProgressForm>(this)),
      files_(std::make_unique<TFileOperations>(*prompts_, progress_.get())),
      relocator_(std::make_unique<TRelocator>(*files_, *prompts_)) {
  setWindowTitle(
      QStringLiteral("Trivalon 6148 - Adapt saving structure for user data and protocol files"));

  // "Program settings"
  auto* groupSettings = new QGroupBox(QStringLiteral("Program settings"), this);
  EditSource = new QLineEdit(groupSettings);
  EditSource->setObjectName(QStringLiteral("EditSource"));
  EditSource->setReadOnly(true);
  ButtonSelect = BrowseButton(groupSettings);
  ButtonSelect->setObjectName(QStringLiteral("ButtonSelect"));
  auto* labelUserData = new QLabel(QStringLiteral("User data"), groupSettings);
  QFont underlined = labelUserData->font();
  underlined.setUnderline(true);
  labelUserData->setFont(underlined);
  LabelSetup1 = new TPathLabel(groupSettings);
  LabelSetup1->setObjectName(QStringLiteral("LabelSetup1"));
  LabelSetup2 = new TPathLabel(groupSettings);
  LabelSetup2->setObjectName(QStringLiteral("LabelSetup2"));
  // The new settings folder is bold, as are the old data and parameter folders below.
  SetBold(LabelSetup2);

  auto* settingsLayout = new QGridLayout(groupSettings);
  settingsLayout->addWidget(
      new QLabel(QStringLiteral("Old Trivalon Application Directory"), groupSettings), 0, 0, 1, 3);
  settingsLayout->addWidget(EditSource, 1, 0, 1, 2);
  settingsLayout->addWidget(ButtonSelect, 1, 2);
  settingsLayout->addWidget(labelUserData, 2, 0, 1, 3);
  settingsLayout->addWidget(Caption(QStringLiteral("Old:"), groupSettings), 3, 0);
  settingsLayout->addWidget(LabelSetup1, 3, 1, 1, 2);
  settingsLayout->addWidget(Caption(QStringLiteral("New:"), groupSettings), 4, 0);
  settingsLayout->addWidget(LabelSetup2, 4, 1, 1, 2);
  // Column 1 takes the extra width; captions and browse buttons keep theirs.
  settingsLayout->setColumnStretch(1, 1);

  // "Copy existing files and parameters"
  auto* groupCopy = new QGroupBox(QStringLiteral("Copy existing files and parameters"), this);
  CheckData = new QCheckBox(QStringLiteral("Copy measurement files"), groupCopy);
  CheckData->setObjectName(QStringLiteral("CheckData"));
  LabelData2 = Caption(QStringLiteral("Old:"), groupCopy);
  LabelData2->setObjectName(QStringLiteral("LabelData2"));
  LabelData1 = new TPathLabel(groupCopy);
  LabelData1->setObjectName(QStringLiteral("LabelData1"));
  SetBold(LabelData1);
  LabelData3 = Caption(QStringLiteral("New:"), groupCopy);
  LabelData3->setObjectName(QStringLiteral("LabelData3"));
  EditData2 = new QLineEdit(groupCopy);
  EditData2->setObjectName(QStringLiteral("EditData2"));
  EditData2->setReadOnly(true);
  ButtonData = BrowseButton(groupCopy);
  ButtonData->setObjectName(QStringLiteral("ButtonData"));

  CheckParam = new QCheckBox(QStringLiteral("Copy device parameters"), groupCopy);
  CheckParam->setObjectName(QStringLiteral("CheckParam"));
  LabelParam2 = Caption(QStringLiteral("Old:"), groupCopy);
  LabelParam2->setObjectName(QStringLiteral("LabelParam2"));
  LabelParam1 = new TPathLabel(groupCopy);
  LabelParam1->setObjectName(QStringLiteral("LabelParam1"));
  SetBold(LabelParam1);
  LabelParam3 = Caption(QStringLiteral("New:"), groupCopy);
  LabelParam3->setObjectName(QStringLiteral("LabelParam3"));
  EditParam2 = new QLineEdit(groupCopy);
  EditParam2->setObjectName(QStringLiteral("EditParam2"));
  EditParam2->setReadOnly(true);
  ButtonParam = BrowseButton(groupCopy);
  ButtonParam->setObjectName(QStringLiteral("ButtonParam"));

  ComboBoxConflict = new QComboBox(groupCopy);
  ComboBoxConflict->setObjectName(QStringLiteral("ComboBoxConflict"));
  // Indices are the conflict rules of the file operations.
  ComboBoxConflict->addItems(
      {QStringLiteral("Overwrite"), QStringLiteral("Rename"), QStringLiteral("Confirm")});
  CheckBoxKeep = new QCheckBox(QStringLiteral("Keep old files"), groupCopy);
  CheckBoxKeep->setObjectName(QStringLiteral("CheckBoxKeep"));

  auto* copyLayout = new QGridLayout(groupCopy);
  int row = 0;
  copyLayout->addWidget(CheckData, row++, 0, 1, 3);
  copyLayout->addWidget(LabelData2, row, 0);
  copyLayout->addWidget(LabelData1, row++, 1, 1, 2);
  copyLayout->addWidget(LabelData3, row, 0);
  copyLayout->addWidget(EditData2, row, 1);
  copyLayout->addWidget(ButtonData, row++, 2);
  // An empty row of 6 pixels separates the data part from the parameter part.
  copyLayout->setRowMinimumHeight(row++, 6);
  copyLayout->addWidget(CheckParam, row++, 0, 1, 3);
  copyLayout->addWidget(LabelParam2, row, 0);
  copyLayout->addWidget(LabelParam1, row++, 1, 1, 2);
  copyLayout->addWidget(LabelParam3, row, 0);
  copyLayout->addWidget(EditParam2, row, 1);
  copyLayout->addWidget(ButtonParam, row++, 2);
  copyLayout->setRowMinimumHeight(row++, 6);
  auto* conflictRow = new QHBoxLayout;
  conflictRow->addWidget(new QLabel(QStringLiteral("Conflicts with existing files"), groupCopy));
  conflictRow->addWidget(ComboBoxConflict);
  conflictRow->addSpacing(24);
  conflictRow->addWidget(CheckBoxKeep);
  conflictRow->addStretch(1);
  copyLayout->addLayout(conflictRow, row++, 0, 1, 3);
  copyLayout->setColumnStretch(1, 1);

  // "Result"
  auto* groupResult = new QGroupBox(QStringLiteral("Result"), this);
  Memo1 = new QPlainTextEdit(groupResult);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tall enough for nine lines before it scrolls.
  Memo1->setMinimumHeight(Memo1->fontMetrics().lineSpacing() * 9);
  auto* resultLayout = new QVBoxLayout(groupResult);
  resultLayout->addWidget(Memo1);

  ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
  ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
  ButtonHelp->setToolTip(QStringLiteral("Hilfe für dieses Fenster"));
  ButtonMove = new QPushButton(QStringLiteral("Execute"), this);
  ButtonMove->setObjectName(QStringLiteral("ButtonMove"));
  SetBold(ButtonMove);
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  // Return must not start a relocation by accident.
  for (QPushButton* button : {ButtonHelp, ButtonMove, ButtonCancel}) {
    button->setAutoDefault(false);
    button->setMinimumWidth(90);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonHelp);
  buttons->addStretch(1);
  buttons->addWidget(ButtonMove);
  buttons->addWidget(ButtonCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupSettings);
  layout->addWidget(groupCopy);
  layout->addWidget(groupResult, 1);
  layout->addLayout(buttons);

  connect(ButtonSelect, &QPushButton::clicked, this, &TMainForm::ButtonSelectClick);
  connect(ButtonData, &QPushButton::clicked, this, &TMainForm::ButtonDataClick);
  connect(ButtonParam, &QPushButton::clicked, this, &TMainForm::ButtonParamClick);
  connect(CheckData, &QCheckBox::toggled, this, &TMainForm::CheckDataClick);
  connect(CheckParam, &QCheckBox::toggled, this, &TMainForm::CheckParamClick);
  connect(ButtonMove, &QPushButton::clicked, this, &TMainForm::ButtonMoveClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TMainForm::ButtonCancelClick);
  connect(ButtonHelp, &QPushButton::clicked, this, &TMainForm::ButtonHelpClick);

  // The boxes start unchecked, so checking them fires toggled and runs CheckDataClick and
  // CheckParamClick, which enable their rows.
  CheckData->setChecked(true);
  CheckParam->setChecked(true);
  // The height comes from the size hint once all groups are laid out, and the user cannot resize
  // the form afterwards.
  setFixedSize(kFormWidth, sizeHint().height());
  // Reads and shows the folders before the first show, so FormShow can choose focus by the state
  // of Execute.
  FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
  ShowFolders(ApplicationFolderFromArguments(QCoreApplication::arguments()));
}

void TMainForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    // screen() can be null; the window then stays where it is.
    if (const QScreen* screen = this->screen()) {
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  // Restoring a minimised window is no new start.
  if (!event->spontaneous()) {
    FormShow();
  }
}

void TMainForm::reject() {
  // Closing in the middle of a run would leave it half done.
  if (!running_) {
    QDialog::reject();
  }
}

void TMainForm::FormShow() {
  // Every non-spontaneous show resets the conflict rule to overwrite and turns Keep old files on.
  ComboBoxConflict->setCurrentIndex(kConflictOverwrite);
  CheckBoxKeep->setChecked(true);
  // Not the read-only source field: a focus frame there looks like an input.
  (ButtonMove->isEnabled() ? ButtonMove : ButtonSelect)->setFocus();
  raise();
  activateWindow();
}

void TMainForm::ShowFolders(const QString& applicationFolder) {
  // The old folders are read before the new ones are made.
  relocator_->ReadOldFolders(applicationFolder);
  relocator_->MakeNewFolders();
  const FolderSet& oldFolders = relocator_->OldFolders;
  const FolderSet& newFolders = relocator_->NewFolders;
  ShowPath(EditSource, oldFolders.Application);
  LabelSetup1->SetPath(oldFolders.Settings);
  LabelData1->SetPath(oldFolders.Data);
  LabelParam1->SetPath(oldFolders.Param);
  LabelSetup2->SetPath(newFolders.Settings);
  ShowPath(EditData2, newFolders.Data);
  ShowPath(EditParam2, newFolders.Param);
  // Execute is usable only when the relocator reports it can run with these folders.
  ButtonMove->setEnabled(relocator_->CanExecute());
  // Why a folder shows as written although it looks present in another case.
  for (const QString& note : relocator_->LookupNotes) {
    Memo1->appendPlainText(note);
  }
}

void TMainForm::ButtonSelectClick() {
  // The chosen folder gets a trailing '/' to match the folder texts; a cancelled browser yields an
  // empty text.
  const QString folder =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Select Trivalon Application folder"),
                                        QString(), QFileDialog::ShowDirsOnly);
  // A cancelled browser falls back to the registry, as the tool always did.
  ShowFolders(folder.isEmpty() ? QString() : WithSeparator(folder));
}

void TMainForm::ButtonDataClick() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Select Measurement Protocol folder"),
                                        QString(), QFileDialog::ShowDirsOnly);
  if (!folder.isEmpty()) {
    // Only the new data folder changes; the old folders and the Execute state stay as ShowFolders
    // left them.
    relocator_->NewFolders.Data = WithSeparator(folder);
    ShowPath(EditData2, relocator_->NewFolders.Data);
  }
}

void TMainForm::ButtonParamClick() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("Select Device Parameter folder"), QString(), QFileDialog::ShowDirsOnly);
  if (!folder.isEmpty()) {
    // As with the data folder, only NewFolders.Param changes.
    relocator_->NewFolders.Param = WithSeparator(folder);
    ShowPath(EditParam2, relocator_->NewFolders.Param);
  }
}

void TMainForm::CheckDataClick() {
  const bool on = CheckData->isChecked();
  // The label, captions, field and button of the row follow the checkbox; the checkbox itself
  // stays usable.
  for (QWidget* widget : {static_cast<QWidget*>(LabelData1), static_cast<QWidget*>(LabelData2),
                          static_cast<QWidget*>(LabelData3), static_cast<QWidget*>(EditData2),
                          static_cast<QWidget*>(ButtonData)}) {
    widget->setEnabled(on);
  }
}

void TMainForm::CheckParamClick() {
  const bool on = CheckParam->isChecked();
  for (QWidget* widget : {static_cast<QWidget*>(LabelParam1), static_cast<QWidget*>(LabelParam2),
                          static_cast<QWidget*>(LabelParam3), static_cast<QWidget*>(EditParam2),
                          static_cast<QWidget*>(ButtonParam)}) {
    widget->setEnabled(on);
  }
}

void TMainForm::ButtonMoveClick() {
  // Execute stays off and running_ stays set for the whole run: reject ignores Escape and the
  // close button meanwhile, and events handled during the run cannot start a second one.
  ButtonMove->setEnabled(false);
  running_ = true;
  RelocateAll(Memo1);
  running_ = false;
  ButtonMove->setEnabled(true);
}

void TMainForm::RelocateAll(QPlainTextEdit* log) {
  TRelocationOptions& options = relocator_->Options;
  // Options are read from the widgets at run time, so changes made after FormShow count.
  options.CopyData = CheckData->isChecked();
  options.CopyParam = CheckParam->isChecked();
  options.Conflict = ComboBoxConflict->currentIndex();
  options.KeepOld = CheckBoxKeep->isChecked();
  // Clearing also drops the lookup notes that ShowFolders wrote.
  log->clear();
  // The wait cursor stays for the whole run; each prompt switches to the arrow for as long as its
  // box is open.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  relocator_->RelocateAll([log](const QString& line) {
    log->appendPlainText(line);
    // Show each step as it starts; the user cannot click meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  // Restored once, after RelocateAll returns, pairing the single override above.
  QApplication::restoreOverrideCursor();
}

void TMainForm::ButtonCancelClick() {
  // close ends in reject, which refuses while a run is going.
  close();
}

void TMainForm::ButtonHelpClick() {
  // Opens the read-me file that ReadMeFile names for the executable's folder with the desktop's
  // default application.
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(ReadMeFile(QCoreApplication::applicationDirPath())));
}

}  // namespace relocator

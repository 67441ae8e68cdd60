/*
 * Qt dialog that edits a parameter set on four tabs built by MakeBasicPage, MakeAccessPage,
 * MakeOptionsPage and MakeProgramsPage, with all state kept in editor_ and the widgets only
 * mirroring it. Each user action goes through Changed, which calls one editor method and then
 * ShowEditor, which rewrites every widget from the editor with signals held back so the redraw
 * does not feed into the editor again. Slot buttons are TSlotButtons that start a drag carrying
 * their slot number and pass source and target of a drop to the editor; one shared context menu
 * acts on the slot recorded by SlotMenu. A one-second timer advances the clock fields while the
 * dialog runs, paused while the time field has focus. TProgramKeyViewForm is the program editor
 * used until another is installed and only lists a program's keys.
 */
#include "parameters/parameter_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "common/ansi.h"
#include "parameters/parameter_compare_form.h"
#include "platform/translation.h"

namespace {

// MIME type of a slot drag; buttons accept only drags that carry it, so drags from elsewhere are
// refused.
constexpr char kSlotMime[] = "application/x-trivalon-program-slot";
// Columns of the slot grid; the row count is kProgramSlots / kSlotColumns.
constexpr int kSlotColumns = 4;
constexpr int kSlotButtonWidth = 150;
constexpr int kClockMs = 1000;

// Captions of the measurement-menu boxes, in the editor's order.
QString DisplayCaption(int flag) {
  // Captions follow the kDisplay flags; any flag without its own case, kDisplaySwitchTest
  // included, gets the last caption.
  switch (flag) {
    case kDisplayGraphic:
      return Translate(QStringLiteral("Graphisch"));
    case kDisplayNumeric1:
      return Translate(QStringLiteral("Numerisch 1"));
    case kDisplayNumeric2:
      return Translate(QStringLiteral("Numerisch 2"));
    case kDisplayNumeric3:
      return Translate(QStringLiteral("Numerisch 3"));
    case kDisplayStatistics:
      return Translate(QStringLiteral("Statistik"));
    case kDisplayNumeric4:
      return Translate(QStringLiteral("Numerisch 4"));
    case kDisplayCurveFamily:
      return Translate(QStringLiteral("Kurvenschar"));
    case kDisplayNumeric5:
      return Translate(QStringLiteral("Numerisch 5"));
    default:
      return Translate(QStringLiteral("Schaltertest"));
  }
}

// The access areas, for user 1 and user 2 alike.
QString AccessCaption(int area) {
  // Areas 0 to 9 have their own caption, area 10 and anything beyond take the default; the same
  // area numbers serve both users, see MakeAccessPage.
  switch (area) {
    case 0:
      return Translate(QStringLiteral("Grundeinstellung"));
    case 1:
      return Translate(QStringLiteral("Kanaleinstellung"));
    case 2:
      return Translate(QStringLiteral("Kalibrieren"));
    case 3:
      return Translate(QStringLiteral("Messverfahren"));
    case 4:
      return Translate(QStringLiteral("Bewertungsgrenzen"));
    case 5:
      return Translate(QStringLiteral("Schaltpunkte"));
    case 6:
      return Translate(QStringLiteral("Einrichtbetrieb"));
    case 7:
      return Translate(QStringLiteral("Datenausgabe"));
    case 8:
      return Translate(QStringLiteral("Rücksetzen"));
    case 9:
      return Translate(QStringLiteral("Programmkopie"));
    default:
      return Translate(QStringLiteral("Tarierung"));
  }
}

// Field for up to Digits decimal digits: the validator and the maximum length both enforce it, so
// with 3 digits "123" is accepted while "1234" and "12a" cannot be typed. An empty field passes;
// the validator is a child of the edit.
QLineEdit* DigitsEdit(const char* name, int digits, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(digits);
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
  edit->setMaximumWidth(80);
  return edit;
}

// Sets the box without emitting toggled, so ShowEditor's redraw reaches no handler.
void SetCheck(QCheckBox* box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// Writes only changed text, so a field being typed into keeps its cursor; the blocker holds back
// textChanged.
void SetText(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) {
    const QSignalBlocker block(edit);
    edit->setText(text);
  }
}

}  // namespace

// A slot button that can be dragged onto another one.
class TSlotButton : public QPushButton {
 public:
  // Dropped receives (source slot, target slot) when a slot drag lands on this button.
  TSlotButton(int slot, std::function<void(int, int)> dropped, QWidget* parent)
      : QPushButton(parent), slot_(slot), dropped_(std::move(dropped)) {
    setAcceptDrops(true);
  }

 protected:
  // The press point is kept as the origin of a possible drag.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      pressAt_ = event->position().toPoint();
    }
    QPushButton::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Without the left button held, or before the pointer has moved the platform's drag distance,
    // the move stays an ordinary button move.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressAt_).manhattanLength() <
            QApplication::startDragDistance()) {
      QPushButton::mouseMoveEvent(event);
      return;
    }
    // Released before dragging so that the press does not end as a click that opens the slot.
    setDown(false);
    auto* data = new QMimeData;
    // The payload is the slot number as decimal text, e.g. "7" for slot 7.
    data->setData(QString::fromLatin1(kSlotMime), QByteArray::number(slot_));
    // The drag is a child of this button and owns the mime data; exec blocks until the drop ends.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->exec(Qt::CopyAction);
  }
  // Only slot drags are accepted; others stay ignored, so no drop is offered.
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kSlotMime))) {
      event->acceptProposedAction();
    }
  }
  void dropEvent(QDropEvent* event) override {
    bool ok = false;
    // A payload that is not an integer is dropped silently; a button dropped on itself still
    // reaches Dropped with equal numbers.
    const int source = event->mimeData()->data(QString::fromLatin1(kSlotMime)).toInt(&ok);
    if (!ok) {
      return;
    }
    event->acceptProposedAction();
    dropped_(source, slot_);
  }

 private:
  int slot_;
  std::function<void(int, int)> dropped_;
  // Origin of the last left press, in widget coordinates.
  QPoint pressAt_;
};

// --- TProgramKeyViewForm ---------------------------------------------------

TProgramKeyViewForm::TProgramKeyViewForm(QWidget* parent) : QDialog(parent) {
  // View-only dialog: a key column and a value column, whole-row selection, no edit triggers, and
  // Close as its only action.
  setObjectName(QStringLiteral("ProgramKeyViewForm"));
  auto* note = new QLabel(
      Translate(QStringLiteral("Die Werte des Messprogramms werden nur angezeigt.")), this);
  note->setObjectName(QStringLiteral("LabelNote"));
  Grid_ = new QTableWidget(0, 2, this);
  Grid_->setObjectName(QStringLiteral("Grid"));
  Grid_->setHorizontalHeaderLabels(
      {Translate(QStringLiteral("Schlüssel")), Translate(QStringLiteral("Wert"))});
  Grid_->verticalHeader()->hide();
  // Row height follows the font: its height plus 6 pixels.
  Grid_->verticalHeader()->setDefaultSectionSize(Grid_->fontMetrics().height() + 6);
  Grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid_->horizontalHeader()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close =
      buttons->addButton(Translate(QStringLiteral("Schließen")), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("ButtonClose"));
  // Close rejects; the dialog never accepts.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(Grid_, 1);
  layout->addWidget(buttons);
  resize(560, 520);
}

void TProgramKeyViewForm::Prepare(const TProgramRec& program, const TProgramEditContext& context) {
  // Title shows the slot number from Context and the program name with blanks trimmed.
  setWindowTitle(Translate(QStringLiteral("Programm %1 \"%2\""))
                     .arg(context.Slot)
                     .arg(AnsiToQString(program.Name).trimmed()));
  // Levantis in the context selects that family's key lines, otherwise the Oktavis lines are
  // shown.
  const auto lines = ProgramKeyLines(program, context.Levantis ? kFamilyLevantis : kFamilyOktavis);
  // All rows are replaced; each cell gets a new item owned by the table.
  Grid_->setRowCount(static_cast<int>(lines.size()));
  int row = 0;
  for (const auto& [key, value] : lines) {
    Grid_->setItem(row, 0, new QTableWidgetItem(AnsiToQString(key)));
    Grid_->setItem(row, 1, new QTableWidgetItem(AnsiToQString(value)));
    ++row;
  }
  Grid_->resizeColumnToContents(0);
}

// Rebuilds "key=value" per row; Prepare must have filled every cell, since each item is used
// without a null check.
QStringList TProgramKeyViewForm::Lines() const {
  QStringList lines;
  for (int row = 0; row < Grid_->rowCount(); ++row) {
    lines << Grid_->item(row, 0)->text() + QLatin1Char('=') + Grid_->item(row, 1)->text();
  }
  return lines;
}

// Only shows the values and waits for Close, so it always reports kProgramUnchanged.
int TProgramKeyViewForm::EditProgram(TProgramRec& program, const TProgramEditContext& context) {
  Prepare(program, context);
  exec();
  return kProgramUnchanged;
}

// --- TParameterForm --------------------------------------------------------

TParameterForm::TParameterForm(TContext context, QWidget* parent)
    : TDialogBase(context.Help, kParameterFormHelpContext + 1, parent),
      context_(std::move(context)),
      editor_({context_.Confirmations,
               context_.Prompts,
               context_.FileDialogs,
               context_.Device,
               nullptr,
               context_.Settings,
               context_.FamilyChoice,
               context_.SetFamilyChoice,
               {}}) {
  // editor_ is built from context_'s members, so context_ must be declared before editor_ in the
  // class; the base starts with help topic kParameterFormHelpContext + 1, the topic PagesChange
  // gives page 0.
  setObjectName(QStringLiteral("ParameterForm"));
  keyView_ = new TProgramKeyViewForm(this);
  compare_ = new TParameterCompareForm(context_.Help, this);
  // The key view serves as program editor until SetProgramEditor installs another.
  editor_.SetProgramEditor(keyView_);
  // Comparison rows are shown by compare_, and its Execute result goes back to the editor.
  editor_.SetCompare(
      [this](const std::vector<TParameterDifference>& rows) { return compare_->Execute(rows); });

  Pages_ = new QTabWidget(this);
  Pages_->setObjectName(QStringLiteral("Pages"));
  // The order of these tabs fixes the indexes ShowView hides (2 options, 3 programs) and the help
  // topics PagesChange derives.
  Pages_->addTab(MakeBasicPage(), Translate(QStringLiteral("Grundeinstellung")));
  Pages_->addTab(MakeAccessPage(), Translate(QStringLiteral("Berechtigungen")));
  Pages_->addTab(MakeOptionsPage(), Translate(QStringLiteral("Optionen")));
  Pages_->addTab(MakeProgramsPage(), Translate(QStringLiteral("Programme")));
  connect(Pages_, &QTabWidget::currentChanged, this, &TParameterForm::PagesChange);

  QDialogButtonBox* buttons = CreateButtonRow(QString(), false);
  ButtonCopy_ = buttons->addButton(Translate(QStringLiteral("Kopie sichern ...")),
                                   QDialogButtonBox::ActionRole);
  ButtonCopy_->setObjectName(QStringLiteral("ButtonCopy"));
  ButtonCompare_ = buttons->addButton(Translate(QStringLiteral("Mit Gerät vergleichen ...")),
                                      QDialogButtonBox::ActionRole);
  ButtonCompare_->setObjectName(QStringLiteral("ButtonCompare"));
  ButtonTakeFile_ = buttons->addButton(Translate(QStringLiteral("Datei übernehmen ...")),
                                       QDialogButtonBox::ActionRole);
  ButtonTakeFile_->setObjectName(QStringLiteral("ButtonTakeFile"));
  MakeOnlyDefault(ButtonOK_, {ButtonCopy_, ButtonCompare_, ButtonTakeFile_});
  connect(ButtonOK_, &QPushButton::clicked, this, &TParameterForm::ButtonOKClick);
  // Saving a copy is not followed by a redraw.
  connect(ButtonCopy_, &QPushButton::clicked, this, [this] { editor_.SaveCopy(); });
  connect(ButtonCompare_, &QPushButton::clicked, this, &TParameterForm::ButtonCompareClick);
  connect(ButtonTakeFile_, &QPushButton::clicked, this, &TParameterForm::ButtonTakeFileClick);

  // Shows the signature verdict; ShowView sets its text, colour and visibility.
  LabelVerdict_ = new QLabel(this);
  LabelVerdict_->setObjectName(QStringLiteral("LabelVerdict"));
  LabelVerdict_->setWordWrap(true);

  ClockTimer_.setObjectName(QStringLiteral("ClockTimer"));
  // The timer runs only between start and stop in ShowModal, and pauses while the time field has
  // focus.
  ClockTimer_.setInterval(kClockMs);
  connect(&ClockTimer_, &QTimer::timeout, this, &TParameterForm::ClockTimerTimer);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages_, 1);
  layout->addWidget(LabelVerdict_);
  layout->addWidget(buttons);
  // Fills every widget from the editor before the dialog is first shown.
  ShowEditor();
}

TParameterForm::~TParameterForm() = default;

QCheckBox* TParameterForm::MakeGroupCheck(TGroup group, const char* name, const QString& caption,
                                          QWidget* parent) {
  // Group checks are bold and stored by group index; ShowGroups reads every index below
  // kGroupCount, so each group needs its check made here.
  auto* check = new QCheckBox(caption, parent);
  check->setObjectName(QString::fromLatin1(name));
  QFont bold = check->font();
  bold.setBold(true);
  check->setFont(bold);
  groupChecks_[static_cast<std::size_t>(group)] = check;
  // clicked comes only from the user, so redraws never re-enter it; Changed runs the change at
  // once, so capturing the arguments by reference stays valid.
  connect(check, &QCheckBox::clicked, this,
          [this, group](bool on) { Changed([&] { editor_.SetGroupSelected(group, on); }); });
  return check;
}

QWidget* TParameterForm::MakeBasicPage() {
  auto* page = new QWidget;

  auto* address = new QGroupBox(page);
  QCheckBox* checkAddress = MakeGroupCheck(TGroup::Address, "CheckAddress",
                                           Translate(QStringLiteral("Geräteadresse")), address);
  EditAddress_ = DigitsEdit("EditAddress", 3, address);
  // Each keystroke goes to the editor, and the redraw after it writes AddressText back only when
  // it differs.
  connect(EditAddress_, &QLineEdit::textEdited, this,
          [this](const QString& text) { Changed([&] { editor_.SetAddressText(text); }); });
  auto* addressLayout = new QVBoxLayout(address);
  addressLayout->addWidget(checkAddress);
  addressLayout->addWidget(EditAddress_);

  auto* language = new QGroupBox(page);
  QCheckBox* checkLanguage = MakeGroupCheck(TGroup::Language, "CheckLanguage",
                                            Translate(QStringLiteral("Sprache")), language);
  SelectLanguage_ = new QComboBox(language);
  SelectLanguage_->setObjectName(QStringLiteral("SelectLanguage"));
  SelectLanguage_->addItems(
      {Translate(QStringLiteral("Deutsch")), Translate(QStringLiteral("Englisch")),
       Translate(QStringLiteral("Französisch")), Translate(QStringLiteral("Spanisch")),
       Translate(QStringLiteral("Italienisch")), Translate(QStringLiteral("Portugiesisch")),
       Translate(QStringLiteral("Tschechisch"))});
  // activated fires only on a user choice; the index is the position in the list above.
  connect(SelectLanguage_, &QComboBox::activated, this,
          [this](int index) { Changed([&] { editor_.SetLanguage(index); }); });
  auto* languageLayout = new QVBoxLayout(language);
  languageLayout->addWidget(checkLanguage);
  languageLayout->addWidget(SelectLanguage_);

  auto* display = new QGroupBox(page);
  QCheckBox* checkDisplay = MakeGroupCheck(TGroup::Display, "CheckDisplay",
                                           Translate(QStringLiteral("Anzeige")), display);
  TrackContrast_ = new QSlider(Qt::Horizontal, display);
  TrackContrast_->setObjectName(QStringLiteral("TrackContrast"));
  // Range 0 to 99 with a tick every 10; the labels below mark 0, 50 and 100 %.
  TrackContrast_->setRange(0, 99);
  TrackContrast_->setTickPosition(QSlider::TicksBelow);
  TrackContrast_->setTickInterval(10);
  // valueChanged also fires for setValue, which is why ShowEditor blocks the slider's signals
  // while setting it.
  connect(TrackContrast_, &QSlider::valueChanged, this,
          [this](int value) { Changed([&] { editor_.SetContrast(value); }); });
  auto* marks = new QHBoxLayout;
  marks->addWidget(new QLabel(Translate(QStringLiteral("0 %")), display));
  marks->addStretch(1);
  marks->addWidget(new QLabel(Translate(QStringLiteral("50 %")), display));
  marks->addStretch(1);
  marks->addWidget(new QLabel(Translate(QStringLiteral("100 %")), display));
  CheckInvert_ = new QCheckBox(Translate(QStringLiteral("Negativ")), display);
  CheckInvert_->setObjectName(QStringLiteral("CheckInvert"));
  connect(CheckInvert_, &QCheckBox::clicked, this,
          [this](bool on) { Changed([&] { editor_.SetNegative(on); }); });
  auto* displayLayout = new QVBoxLayout(display);
  displayLayout->addWidget(checkDisplay);
  displayLayout->addWidget(new QLabel(Translate(QStringLiteral("LCD-Kontrast")), display));
  displayLayout->addWidget(TrackContrast_);
  displayLayout->addLayout(marks);
  displayLayout->addWidget(CheckInvert_);

  auto* clock = new QGroupBox(page);
  QCheckBox* checkDateTime = MakeGroupCheck(TGroup::DateTime, "CheckDateTime",
                                            Translate(QStringLiteral("Datum und Uhrzeit")), clock);
  EditDate_ = new QLineEdit(clock);
  EditDate_->setObjectName(QStringLiteral("EditDate"));
  EditDate_->setMaximumWidth(110);
  EditTime_ = new QLineEdit(clock);
  EditTime_->setObjectName(QStringLiteral("EditTime"));
  EditTime_->setMaximumWidth(110);
  // The filter pauses the clock while the time is edited, see eventFilter.
  EditTime_->installEventFilter(this);
  // On leaving the field, DateLeft takes the typed text and returns what the field shows
  // afterwards; SetText writes it only when it differs.
  connect(EditDate_, &QLineEdit::editingFinished, this,
          [this] { Changed([&] { SetText(EditDate_, editor_.DateLeft(EditDate_->text())); }); });
  connect(EditTime_, &QLineEdit::editingFinished, this,
          [this] { Changed([&] { SetText(EditTime_, editor_.TimeLeft(EditTime_->text())); }); });
  auto* clockFields = new QFormLayout;
  clockFields->addRow(Translate(QStringLiteral("Neues Datum")), EditDate_);
  clockFields->addRow(Translate(QStringLiteral("Neue Uhrzeit")), EditTime_);
  auto* clockLayout = new QVBoxLayout(clock);
  clockLayout->addWidget(checkDateTime);
  clockLayout->addLayout(clockFields);

  auto* reset = new QGroupBox(page);
  QCheckBox* checkReset =
      MakeGroupCheck(TGroup::Reset, "CheckReset", Translate(QStringLiteral("Rücksetzen")), reset);
  RadioPowerOn_ = new QRadioButton(Translate(QStringLiteral("Power ON")), reset);
  RadioPowerOn_->setObjectName(QStringLiteral("RadioPowerOn"));
  RadioManualAll_ = new QRadioButton(Translate(QStringLiteral("Manuell (Alle Programme)")), reset);
  RadioManualAll_->setObjectName(QStringLiteral("RadioManualAll"));
  RadioManualOne_ =
      new QRadioButton(Translate(QStringLiteral("Manuell (Aktuelles Programm)")), reset);
  RadioManualOne_->setObjectName(QStringLiteral("RadioManualOne"));
  auto* resetLayout = new QVBoxLayout(reset);
  resetLayout->addWidget(checkReset);
  int mode = 0;
  // Modes 0, 1 and 2 follow the radio order and are copied into each handler; ShowEditor checks
  // the radio whose position equals Reset.
  for (QRadioButton* radio : {RadioPowerOn_, RadioManualAll_, RadioManualOne_}) {
    resetLayout->addWidget(radio);
    connect(radio, &QRadioButton::clicked, this,
            [this, mode] { Changed([&] { editor_.SetReset(mode); }); });
    ++mode;
  }

  auto* menu = new QGroupBox(page);
  QCheckBox* checkOutput = MakeGroupCheck(TGroup::Menu, "CheckOutput",
                                          Translate(QStringLiteral("Messmenüdarstellung")), menu);
  auto* menuLayout = new QVBoxLayout(menu);
  menuLayout->addWidget(checkOutput);
  auto* menuBoxes = new QGridLayout;
  // Five boxes per column: flag 7 sits in row 2, column 1.
  for (int flag = 0; flag < kDisplayFlags; ++flag) {
    QCheckBox* box = new QCheckBox(DisplayCaption(flag), menu);
    // Object names count from 1, so flag 0 is CheckOutput1.
    box->setObjectName(QStringLiteral("CheckOutput%1").arg(flag + 1));
    CheckOutputs_[static_cast<std::size_t>(flag)] = box;
    connect(box, &QCheckBox::clicked, this,
            [this, flag](bool on) { Changed([&] { editor_.SetDisplayFlag(flag, on); }); });
    menuBoxes->addWidget(box, flag % 5, flag / 5);
  }
  menuLayout->addLayout(menuBoxes);

  auto* units = new QGroupBox(page);
  QCheckBox* checkUnits =
      MakeGroupCheck(TGroup::Units, "CheckUnits", Translate(QStringLiteral("Einheiten")), units);
  EditUnit1_ = new QLineEdit(units);
  EditUnit1_->setObjectName(QStringLiteral("EditUnit1"));
  EditUnit2_ = new QLineEdit(units);
  EditUnit2_->setObjectName(QStringLiteral("EditUnit2"));
  auto* unitFields = new QFormLayout;
  int which = 1;
  for (QLineEdit* edit : {EditUnit1_, EditUnit2_}) {
    edit->setMaxLength(static_cast<int>(kUnitTextLength));
    edit->setMaximumWidth(80);
    // Typing updates the unit at once; leaving the field only rewrites it with UnitLeft, without
    // the full redraw of Changed.
    connect(edit, &QLineEdit::textEdited, this,
            [this, which](const QString& text) { Changed([&] { editor_.SetUnit(which, text); }); });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit, which] { SetText(edit, editor_.UnitLeft(which)); });
    unitFields->addRow(which == 1 ? Translate(QStringLiteral("Einheit 1"))
                                  : Translate(QStringLiteral("Einheit 2")),
                       edit);
    ++which;
  }
  auto* unitsLayout = new QVBoxLayout(units);
  unitsLayout->addWidget(checkUnits);
  unitsLayout->addLayout(unitFields);

  auto* left = new QVBoxLayout;
  left->addWidget(address);
  left->addWidget(language);
  left->addWidget(display);
  left->addWidget(clock);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(reset);
  right->addWidget(menu);
  right->addWidget(units);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);
  return page;
}

QWidget* TParameterForm::MakeAccessPage() {
  auto* page = new QWidget;

  auto* access = new QGroupBox(page);
  QCheckBox* checkAccess = MakeGroupCheck(
      TGroup::Access, "CheckAccess", Translate(QStringLiteral("Zugriffsberechtigung")), access);
  auto* grid = new QGridLayout;
  for (int user = 0; user < 2; ++user) {
    auto* heading = new QLabel(
        user == 0 ? Translate(QStringLiteral("User 1")) : Translate(QStringLiteral("User 2")),
        access);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 0, user);
    // Each user has kAccessFlags / 2 areas and user 1's boxes come first in the flag array, so
    // index = user * (kAccessFlags / 2) + area.
    for (int area = 0; area < kAccessFlags / 2; ++area) {
      const int index = user * (kAccessFlags / 2) + area;
      auto* box = new QCheckBox(AccessCaption(area), access);
      // Name holds user and area counted from 1, the area in two digits: user 0, area 4 gives
      // CheckAccess105.
      box->setObjectName(
          QStringLiteral("CheckAccess%1%2").arg(user + 1).arg(area + 1, 2, 10, QLatin1Char('0')));
      CheckAccesses_[static_cast<std::size_t>(index)] = box;
      connect(box, &QCheckBox::clicked, this,
              [this, index](bool on) { Changed([&] { editor_.SetAccess(index, on); }); });
      grid->addWidget(box, area + 1, user);
    }
  }
  auto* accessLayout = new QVBoxLayout(access);
  accessLayout->addWidget(checkAccess);
  accessLayout->addLayout(grid);
  accessLayout->addStretch(1);

  auto* passwords = new QGroupBox(page);
  QCheckBox* checkPassword = MakeGroupCheck(
      TGroup::Passwords, "CheckPassword", Translate(QStringLiteral("Passwortvergabe")), passwords);
  auto* fields = new QFormLayout;
  const char* names[3] = {"EditMaster", "EditUser1", "EditUser2"};
  const QString captions[3] = {Translate(QStringLiteral("Master")),
                               Translate(QStringLiteral("User 1")),
                               Translate(QStringLiteral("User 2"))};
  // Four-digit fields; on leaving, PasswordLeft(which, text) returns what the field shows
  // afterwards.
  for (int which = 0; which < 3; ++which) {
    QLineEdit* edit = DigitsEdit(names[which], 4, passwords);
    EditPasswords_[static_cast<std::size_t>(which)] = edit;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, which] {
      Changed([&] { SetText(edit, editor_.PasswordLeft(which, edit->text())); });
    });
    fields->addRow(captions[which], edit);
  }
  CheckPassActive_ = new QCheckBox(Translate(QStringLiteral("Aktiviert")), passwords);
  CheckPassActive_->setObjectName(QStringLiteral("CheckPassActive"));
  connect(CheckPassActive_, &QCheckBox::clicked, this,
          [this](bool on) { Changed([&] { editor_.SetPasswordsActive(on); }); });
  auto* passwordLayout = new QVBoxLayout(passwords);
  passwordLayout->addWidget(checkPassword);
  passwordLayout->addLayout(fields);
  passwordLayout->addWidget(CheckPassActive_);
  passwordLayout->addStretch(1);

  auto* layout = new QHBoxLayout(page);
  layout->addWidget(access, 3, Qt::AlignTop);
  layout->addWidget(passwords, 2, Qt::AlignTop);
  return page;
}

QWidget* TParameterForm::MakeOptionsPage() {
  auto* page = new QWidget;
  auto* profibus = new QGroupBox(page);
  QCheckBox* checkProfibus =
      MakeGroupCheck(TGroup::Profibus, "CheckProfibus",
                     Translate(QStringLiteral("PROFIBUS-Einstellungen")), profibus);
  EditProfiAddress_ = DigitsEdit("EditProfiAddress", 3, profibus);
  // Like the date, the station address goes to the editor only when the field is left.
  connect(EditProfiAddress_, &QLineEdit::editingFinished, this, [this] {
    Changed([&] {
      SetText(EditProfiAddress_, editor_.ProfibusAddressLeft(EditProfiAddress_->text()));
    });
  });
  CheckProfiWatch_ = new QCheckBox(Translate(QStringLiteral("Interne Überwachung")), profibus);
  CheckProfiWatch_->setObjectName(QStringLiteral("CheckProfiWatch"));
  connect(CheckProfiWatch_, &QCheckBox::clicked, this,
          [this](bool on) { Changed([&] { editor_.SetProfibusWatch(on); }); });
  auto* source = new QGroupBox(Translate(QStringLiteral("Quelle der SPS-Information")), profibus);
  RadioProfiSource0_ = new QRadioButton(Translate(QStringLiteral("SPS-Parallel-Ports")), source);
  RadioProfiSource0_->setObjectName(QStringLiteral("RadioProfiSource0"));
  RadioProfiSource1_ =
      new QRadioButton(Translate(QStringLiteral("PROFIBUS-Schnittstelle")), source);
  RadioProfiSource1_->setObjectName(QStringLiteral("RadioProfiSource1"));
  // The first radio stores source 1, the second source 2; ShowEditor checks the second only for 2,
  // so any other value shows the first.
  connect(RadioProfiSource0_, &QRadioButton::clicked, this,
          [this] { Changed([&] { editor_.SetProfibusSource(1); }); });
  connect(RadioProfiSource1_, &QRadioButton::clicked, this,
          [this] { Changed([&] { editor_.SetProfibusSource(2); }); });
  auto* sourceLayout = new QVBoxLayout(source);
  sourceLayout->addWidget(RadioProfiSource0_);
  sourceLayout->addWidget(RadioProfiSource1_);
  auto* fields = new QFormLayout;
  fields->addRow(Translate(QStringLiteral("Stationsadresse")), EditProfiAddress_);
  auto* profibusLayout = new QVBoxLayout(profibus);
  profibusLayout->addWidget(checkProfibus);
  profibusLayout->addLayout(fields);
  profibusLayout->addWidget(CheckProfiWatch_);
  profibusLayout->addWidget(source);

  auto* layout = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  row->addWidget(profibus);
  row->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);
  return page;
}

QWidget* TParameterForm::MakeProgramsPage() {
  auto* page = new QWidget;

  auto* active = new QGroupBox(Translate(QStringLiteral("Aktives Programm")), page);
  EditProgNr_ = DigitsEdit("EditProgNr", 2, active);
  // Handed to the editor on each keystroke without a redraw, so the field is not rewritten while
  // it is typed into.
  connect(EditProgNr_, &QLineEdit::textEdited, this,
          [this](const QString& text) { editor_.SetActiveProgram(text); });
  auto* activeLayout = new QHBoxLayout(active);
  activeLayout->addWidget(new QLabel(Translate(QStringLiteral("Nummer")), active));
  activeLayout->addWidget(EditProgNr_);
  activeLayout->addStretch(1);

  // One menu serves every slot button; SlotMenu records the slot before the menu opens, and the
  // actions read menuSlot_.
  slotMenu_ = new QMenu(this);
  slotMenu_->setObjectName(QStringLiteral("SlotMenu"));
  QAction* save = slotMenu_->addAction(Translate(QStringLiteral("Messprogramm speichern ...")));
  save->setObjectName(QStringLiteral("MenuSaveProgram"));
  QAction* load = slotMenu_->addAction(Translate(QStringLiteral("Messprogramm laden ...")));
  load->setObjectName(QStringLiteral("MenuLoadProgram"));
  QAction* erase = slotMenu_->addAction(Translate(QStringLiteral("Messprogramm löschen")));
  erase->setObjectName(QStringLiteral("MenuDeleteProgram"));
  connect(save, &QAction::triggered, this,
          [this] { Changed([&] { editor_.SaveSlot(menuSlot_); }); });
  connect(load, &QAction::triggered, this,
          [this] { Changed([&] { editor_.LoadSlot(menuSlot_); }); });
  connect(erase, &QAction::triggered, this,
          [this] { Changed([&] { editor_.DeleteSlot(menuSlot_); }); });

  auto* programs = new QGroupBox(Translate(QStringLiteral("Messprogramme")), page);
  auto* grid = new QGridLayout(programs);
  grid->setHorizontalSpacing(12);
  // Slots run down the columns: with 32 slots and 4 columns there are 8 rows, and slot 9 sits in
  // row 1, column 1.
  const int rows = kProgramSlots / kSlotColumns;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    auto* check = new QCheckBox(programs);
    check->setObjectName(QStringLiteral("CheckPrg%1").arg(slot));
    connect(check, &QCheckBox::clicked, this,
            [this, slot](bool on) { Changed([&] { editor_.SetSlotSelected(slot, on); }); });
    auto* button = new TSlotButton(
        slot, [this](int source, int target) { SlotDropped(source, target); }, programs);
    button->setObjectName(QStringLiteral("Button%1").arg(slot));
    button->setProperty("tag", slot);
    button->setMinimumWidth(kSlotButtonWidth);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QPushButton::clicked, this, [this, slot] { SlotClick(slot); });
    // The menu opens at the click point mapped to the screen; exec blocks until an action is
    // chosen or the menu closes.
    connect(button, &QWidget::customContextMenuRequested, this,
            [this, slot, button](QPoint at) { SlotMenu(slot)->exec(button->mapToGlobal(at)); });
    slotChecks_[static_cast<std::size_t>(slot)] = check;
    slotButtons_[static_cast<std::size_t>(slot)] = button;
    auto* cell = new QHBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(check);
    cell->addWidget(button, 1);
    grid->addLayout(cell, slot % rows, slot / rows);
  }
  auto* hint = new QLabel(
      Translate(QStringLiteral("Klicken Sie auf ein Programm, um es zu bearbeiten. Ziehen Sie "
                               "ein Programm auf ein anderes, um es zu kopieren. Die rechte "
                               "Maustaste öffnet weitere Befehle.")),
      page);
  hint->setWordWrap(true);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(active);
  layout->addWidget(programs);
  layout->addWidget(hint);
  layout->addStretch(1);
  return page;
}

// --- showing ---------------------------------------------------------------

void TParameterForm::ShowGroups() {
  for (int group = 0; group < kGroupCount; ++group) {
    SetCheck(groupChecks_[static_cast<std::size_t>(group)],
             editor_.Set().GroupSelected(static_cast<TGroup>(group)));
  }
}

void TParameterForm::ShowSlots() {
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    // A slot's check is enabled only for a present slot and shows its Selected flag; the button
    // caption comes from the editor.
    const TProgramSlot& s = editor_.Set().Slots[static_cast<std::size_t>(slot)];
    slotButtons_[static_cast<std::size_t>(slot)]->setText(editor_.SlotCaption(slot));
    QCheckBox* check = slotChecks_[static_cast<std::size_t>(slot)];
    check->setEnabled(s.Present);
    SetCheck(check, s.Selected);
  }
}

void TParameterForm::ShowView() {
  // Enablement and visibility follow the editor's view, recomputed on every redraw.
  const TEditorView view = editor_.View();
  setWindowTitle(editor_.Caption());
  ButtonOK_->setText(view.OkText);
  GroupCheck(TGroup::Address)->setEnabled(view.AddressGroupEnabled);
  EditAddress_->setEnabled(view.AddressFieldEnabled);
  GroupCheck(TGroup::DateTime)->setEnabled(view.DateTimeEnabled);
  EditDate_->setEnabled(view.DateTimeEnabled);
  EditTime_->setEnabled(view.DateTimeEnabled);
  RadioManualOne_->setEnabled(view.ResetThirdEnabled);
  CheckInvert_->setEnabled(view.NegativeEnabled);
  CheckOutputs_[kDisplayCurveFamily]->setEnabled(view.CurveFamilyEnabled);
  CheckOutputs_[kDisplayNumeric5]->setEnabled(view.Numeric5Enabled);
  CheckOutputs_[kDisplaySwitchTest]->setEnabled(view.SwitchTestEnabled);
  // Indexes 2 and 3 are the options and programs pages in the order the constructor adds them.
  Pages_->setTabVisible(2, view.OptionsPageVisible);
  Pages_->setTabVisible(3, view.ProgramsPageVisible);
  ButtonCompare_->setVisible(view.DeviceButtonsVisible);
  ButtonTakeFile_->setVisible(view.DeviceButtonsVisible);

  LabelVerdict_->setText(editor_.Verdict());
  LabelVerdict_->setVisible(!editor_.Verdict().isEmpty());
  const char* colour = "black";
  switch (editor_.VerdictKind()) {
    case TVerdictKind::Valid:
      colour = "blue";
      break;
    case TVerdictKind::Invalid:
      colour = "red";
      break;
    case TVerdictKind::NoSignature:
      colour = "grey";
      break;
    case TVerdictKind::None:
      break;
  }
  LabelVerdict_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
}

void TParameterForm::ShowEditor() {
  const TParameterSet& set = editor_.Set();
  const TCommonSettings& c = set.Common;
  // Every widget is rewritten from the editor with its signals held back, so no handler runs and
  // changes the editor again; group checks, slots and the view come last.
  SetText(EditAddress_, editor_.AddressText());
  {
    const QSignalBlocker block(SelectLanguage_);
    SelectLanguage_->setCurrentIndex(c.Language);
  }
  {
    // setValue emits valueChanged, which the slider's handler would pass to the editor, so it is
    // blocked here.
    const QSignalBlocker block(TrackContrast_);
    TrackContrast_->setValue(c.Contrast);
  }
  SetCheck(CheckInvert_, c.Negative);
  SetText(EditDate_, editor_.DateText());
  SetText(EditTime_, editor_.TimeText());
  int mode = 0;
  for (QRadioButton* radio : {RadioPowerOn_, RadioManualAll_, RadioManualOne_}) {
    const QSignalBlocker block(radio);
    radio->setChecked(c.Reset == mode++);
  }
  for (int flag = 0; flag < kDisplayFlags; ++flag) {
    SetCheck(CheckOutputs_[static_cast<std::size_t>(flag)],
             c.Display[static_cast<std::size_t>(flag)]);
  }
  SetText(EditUnit1_, editor_.UnitText(1));
  SetText(EditUnit2_, editor_.UnitText(2));
  for (int index = 0; index < kAccessFlags; ++index) {
    SetCheck(CheckAccesses_[static_cast<std::size_t>(index)],
             c.Access[static_cast<std::size_t>(index)]);
  }
  for (int which = 0; which < 3; ++which) {
    SetText(EditPasswords_[static_cast<std::size_t>(which)], editor_.PasswordText(which));
  }
  SetCheck(CheckPassActive_, c.PasswordsActive);
  SetText(EditProfiAddress_, editor_.ProfibusAddressText());
  SetCheck(CheckProfiWatch_, c.ProfibusWatch);
  {
    // Both radios are blocked, since checking one auto-exclusive radio unchecks the other.
    const QSignalBlocker block0(RadioProfiSource0_);
    const QSignalBlocker block1(RadioProfiSource1_);
    (c.ProfibusSource == 2 ? RadioProfiSource1_ : RadioProfiSource0_)->setChecked(true);
  }
  SetText(EditProgNr_, editor_.ActiveProgramText());
  ShowGroups();
  ShowSlots();
  ShowView();
}

void TParameterForm::Changed(const std::function<void()>& change) {
  // The editor changes first, then the whole form is redrawn from it.
  change();
  ShowEditor();
}

// --- actions ---------------------------------------------------------------

void TParameterForm::SetProgramEditor(IProgramEditor* editor) {
  // A null editor restores the built-in key view.
  editor_.SetProgramEditor(editor != nullptr ? editor : keyView_);
}

QMenu* TParameterForm::SlotMenu(int slot) {
  // Must run before the menu opens, as its actions act on menuSlot_.
  menuSlot_ = slot;
  return slotMenu_;
}

void TParameterForm::SlotClick(int slot) {
  Changed([&] { editor_.OpenSlot(slot); });
}

void TParameterForm::SlotDropped(int source, int target) {
  Changed([&] { editor_.DropSlot(source, target); });
}

void TParameterForm::PagesChange(int page) {
  // Page 0 maps to kParameterFormHelpContext + 1, page 3 to + 4.
  SetHelpTopic(kParameterFormHelpContext + page + 1);
}

void TParameterForm::ButtonOKClick() {
  // The dialog closes only when the editor accepts OK; the redraw runs either way, so a refused OK
  // shows the editor's current state.
  if (editor_.OkClick()) {
    accept();
  }
  ShowEditor();
}

void TParameterForm::reject() {
  // Escape and every other path through reject pass CancelClick, which can keep the dialog open.
  if (editor_.CancelClick()) {
    TDialogBase::reject();
  }
}

void TParameterForm::ButtonCompareClick() {
  // The redraw comes before accept, so the widgets show the compared state; a true result closes
  // the dialog as accepted.
  const bool write = editor_.CompareWithDevice();
  ShowEditor();
  if (write) {
    accept();
  }
}

void TParameterForm::ButtonTakeFileClick() {
  Changed([&] { editor_.TakeFile(); });
}

void TParameterForm::ClockTimerTimer() {
  // The time is always refreshed, as the timer is stopped while that field has focus; the date
  // only when its field has no focus, so typing there is not overwritten.
  editor_.ClockTick();
  SetText(EditTime_, editor_.TimeText());
  if (!EditDate_->hasFocus()) {
    SetText(EditDate_, editor_.DateText());
  }
}

bool TParameterForm::eventFilter(QObject* watched, QEvent* event) {
  // The time is typed over, not ticking under the cursor.
  if (watched == EditTime_) {
    if (event->type() == QEvent::FocusIn) {
      ClockTimer_.stop();
    } else if (event->type() == QEvent::FocusOut && isVisible()) {
      ClockTimer_.start();
    }
  }
  return TDialogBase::eventFilter(watched, event);
}

bool TParameterForm::ShowModal() {
  // Each run starts on page 0 with its help topic, freshly drawn widgets and a running clock; the
  // clock stops once exec returns.
  Pages_->setCurrentIndex(0);
  PagesChange(0);
  ShowEditor();
  ClockTimer_.start();
  const bool ok = exec() == QDialog::Accepted;
  ClockTimer_.stop();
  return ok;
}

void TParameterForm::ExecuteEditNew(const std::string& path) {
  // The editor runs the edit and calls ShowModal when it needs the dialog; the callback returns
  // whether the dialog was accepted.
  editor_.ExecuteEditNew(path, [this] { return ShowModal(); });
}

int TParameterForm::ExecuteEditOne(const TDeviceEntry& entry,
                                   const std::vector<const TDeviceEntry*>& list) {
  // Same pattern for one device entry; the editor's int result is passed through.
  return editor_.ExecuteEditOne(entry, list, [this] { return ShowModal(); });
}

void TParameterForm::ExecuteEditAll(const std::string& addresses,
                                    const std::vector<const TDeviceEntry*>& list) {
  // Same pattern with an address text and the device list.
  editor_.ExecuteEditAll(addresses, list, [this] { return ShowModal(); });
}

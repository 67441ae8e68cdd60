/*
 * A four-page properties dialog for one instrument that moves data between its widgets and a
 * TStationProperties object. EditStation calls Prepare, which creates properties_ from the entry
 * and the list and fills every widget through Fill. After an accepted exec, ReadEdits collects the
 * widget values and properties_->Store writes them into the entry; properties_ is then dropped.
 * The slots UpdateEnabling, UpdateStatusPicture and NextEditingFinished react to widget changes.
 * The rules on what is enabled, shown or derived come from TStationProperties; this file lays out
 * the widgets and draws the status picture.
 */
#include "devices/device_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

#include "platform/chart_adapter_ui.h"
#include "platform/dialog_base_form.h"
#include "platform/log_message.h"
#include "platform/translation.h"

namespace {

// The status label is fixed to this size, and every coordinate in StatusPixmap is drawn within a
// 48 x 48 square.
constexpr int kPictureSize = 48;
// Below this the two-column page "Messbetrieb" and the charts get cramped.
constexpr QSize kMinimumDialogSize(560, 420);
// 32 programs with two bars each stay readable from this width on.
constexpr QSize kMinimumChartSize(520, 150);
// IO bars are drawn in green and NIO bars in red, in both charts.
const QColor kIoColor(0x2e, 0xa0, 0x4a);
const QColor kNioColor(0xd0, 0x3a, 0x30);

// An instrument with its bus cable: unplugged and dark, plugged in with an
// amber lamp, plugged in and active with a green lamp.
QPixmap StatusPixmap(TStatusImage image) {
  // The transparent fill lets the label's background show around the drawing.
  QPixmap pixmap(kPictureSize, kPictureSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Only Offline counts as unplugged. Online and Active both draw the plugged cable and the lit
  // display, and differ only in lamp colour.
  const bool online = image != TStatusImage::Offline;

  // Cable from the left edge; a gap before the socket when unplugged.
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
  // Plugged in, the cable runs to x 12 and its plug (x 10..14) touches the body at x 13.
  // Unplugged, the cable stops at 5 and the plug covers 4..8, leaving a 5-pixel gap before the
  // body.
  p.drawLine(QPointF(1, 34), QPointF(online ? 12 : 5, 34));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x50, 0x50, 0x50));
  p.drawRect(QRectF(online ? 10 : 4, 31, 4, 6));

  const QRectF body(13, 8, 33, 34);
  QLinearGradient shade(body.topLeft(), body.bottomLeft());
  shade.setColorAt(0, QColor(0x9a, 0xa4, 0xb0));
  shade.setColorAt(1, QColor(0x5c, 0x66, 0x72));
  p.setPen(QPen(QColor(0x30, 0x36, 0x3c), 1));
  p.setBrush(shade);
  p.drawRoundedRect(body, 3, 3);
  const QRectF display(17, 12, 25, 12);
  // The display is light with a curve trace when online, and dark and empty when offline.
  p.setBrush(online ? QColor(0xc8, 0xe6, 0xf8) : QColor(0x3a, 0x40, 0x46));
  p.drawRect(display);
  if (online) {
    p.setPen(QPen(QColor(0x20, 0x60, 0xa0), 1.2));
    p.drawPolyline(QPolygonF(
        {QPointF(19, 22), QPointF(24, 20), QPointF(28, 15), QPointF(33, 18), QPointF(40, 14)}));
  }

  // Dark grey is the default, so Offline, and any value besides Online and Active, shows the lamp
  // off.
  QColor lamp(0x40, 0x40, 0x40);
  if (image == TStatusImage::Online) {
    lamp = QColor(0xf0, 0xb0, 0x20);
  } else if (image == TStatusImage::Active) {
    lamp = QColor(0x30, 0xd0, 0x40);
  }
  // The glow centre sits one pixel up and left of the lamp centre (21,32 against 22,33), which
  // gives the lamp a highlight.
  QRadialGradient glow(QPointF(21, 32), 5);
  glow.setColorAt(0, lamp.lighter(160));
  glow.setColorAt(1, lamp);
  p.setPen(QPen(QColor(0x20, 0x20, 0x20), 0.8));
  p.setBrush(glow);
  p.drawEllipse(QPointF(22, 33), 4, 4);
  p.setBrush(QColor(0x38, 0x3e, 0x44));
  p.drawRect(QRectF(30, 31, 12, 4));
  return pixmap;
}

// Read-only fields take the window colour as their base so they look unlike editable ones. They
// take focus only by click, so Tab passes over them.
QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::ClickFocus);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
  return edit;
}

QLineEdit* NameEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Typing is limited to kNameTextLength characters, the bound that CutEntryTexts applies to name
  // texts.
  edit->setMaxLength(static_cast<int>(kNameTextLength));
  return edit;
}

// A standard icon beside a wrapped text.
QWidget* IconNote(QStyle::StandardPixmap icon, const QString& text, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* picture = new QLabel(box);
  // The style's message-box icon size makes the note look like a message box on any platform
  // style.
  const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
  picture->setPixmap(box->style()->standardIcon(icon).pixmap(size));
  picture->setAlignment(Qt::AlignTop);
  auto* label = new QLabel(text, box);
  label->setWordWrap(true);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picture);
  layout->addSpacing(6);
  layout->addWidget(label, 1);
  return box;
}

void SetComboChoice(QComboBox* combo, int index) {
  // Any index outside the list, including -1 for an empty list, clears the choice instead of
  // leaving the previous item selected.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

}  // namespace

TDeviceForm::TDeviceForm(TConfirmUser confirmUser, THelp help, QWidget* parent)
    : QDialog(parent), confirmUser_(std::move(confirmUser)), helpTopic_(std::move(help)) {
  setObjectName(QStringLiteral("DeviceForm"));
  setWindowTitle(Translate(QStringLiteral("Eigenschaften")));

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("Pages"));
  pages_->addTab(MakeGeneralPage(), Translate(QStringLiteral("Allgemein")));
  pages_->addTab(MakeOperationPage(), Translate(QStringLiteral("Messbetrieb")));
  pages_->addTab(MakeStatisticsPage(), Translate(QStringLiteral("Tagesstatistik")));
  pages_->addTab(MakeOptionsPage(), Translate(QStringLiteral("Optionen")));

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
  ok_->setObjectName(QStringLiteral("ButtonOK"));
  cancel_ =
      buttons->addButton(Translate(QStringLiteral("Abbrechen")), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("ButtonCancel"));
  help_ = buttons->addButton(Translate(QStringLiteral("Hilfe")), QDialogButtonBox::HelpRole);
  help_->setObjectName(QStringLiteral("ButtonHelp"));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Help topics are numbered by page from kDeviceFormHelpContext + 1: the first page gives +1 and
  // the fourth gives +4. Nothing happens when no help callback was given.
  connect(help_, &QPushButton::clicked, this, [this] {
    if (helpTopic_) {
      helpTopic_(kDeviceFormHelpContext + pages_->currentIndex() + 1);
    }
  });
  // F1 follows the page on show, as the help button does.
  setProperty(kHelpTopicProperty, kDeviceFormHelpContext + 1);
  // Each tab change keeps the F1 topic on the same page + 1 rule the help button uses.
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int page) { setProperty(kHelpTopicProperty, kDeviceFormHelpContext + page + 1); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);
  setMinimumSize(kMinimumDialogSize);
}

TDeviceForm::~TDeviceForm() = default;

QWidget* TDeviceForm::MakeGeneralPage() {
  auto* page = new QWidget;

  // Fill shows this note only when the properties report a firmware warning; it sits above the
  // identification box.
  firmwareWarning_ = IconNote(
      QStyle::SP_MessageBoxWarning,
      Translate(QStringLiteral("Bitte besorgen Sie sich für dieses Gerät ein Firmware-Update. Es "
                               "funktioniert nicht richtig mit Trivalon. Bitte wenden Sie sich an "
                               "Ihren Kestrova Support")),
      page);

  auto* identification = new QGroupBox(Translate(QStringLiteral("Identifikation")), page);
  family_ = new QLabel(identification);
  family_->setObjectName(QStringLiteral("LabelFamily"));
  QFont bold = family_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  family_->setFont(bold);
  address_ = ReadOnlyEdit(identification);
  address_->setObjectName(QStringLiteral("EditAddress"));
  address_->setMaximumWidth(60);
  stationName_ = NameEdit(identification);
  stationName_->setObjectName(QStringLiteral("EditStationName"));
  serialNumber_ = ReadOnlyEdit(identification);
  serialNumber_->setObjectName(QStringLiteral("EditSerialNumber"));
  serialNumber_->setMaximumWidth(160);
  firmware_ = ReadOnlyEdit(identification);
  firmware_->setObjectName(QStringLiteral("EditFirmware"));
  firmware_->setMaximumWidth(160);
  auto* note = new QLabel(
      Translate(QStringLiteral("Hinweis: Um die Adresse im Gerät zu ändern, verwenden Sie bitte "
                               "die Befehle \"Parametrieren\" oder \"Neue Adresse\" in der "
                               "Geräteliste.")),
      identification);
  note->setWordWrap(true);
  auto* form = new QFormLayout;
  form->addRow(Translate(QStringLiteral("Adresse")), address_);
  form->addRow(Translate(QStringLiteral("Stationsname")), stationName_);
  form->addRow(Translate(QStringLiteral("OKTAVIS-SN")), serialNumber_);
  form->addRow(Translate(QStringLiteral("Firmwareversion")), firmware_);
  auto* identificationLayout = new QVBoxLayout(identification);
  identificationLayout->addWidget(family_);
  identificationLayout->addLayout(form);
  identificationLayout->addWidget(note);

  auto* status = new QGroupBox(Translate(QStringLiteral("Status")), page);
  online_ = new QCheckBox(Translate(QStringLiteral("Angeschlossen")), status);
  online_->setObjectName(QStringLiteral("CheckOnline"));
  active_ = new QCheckBox(Translate(QStringLiteral("Aktiviert")), status);
  active_->setObjectName(QStringLiteral("CheckActive"));
  statusPicture_ = new QLabel(status);
  statusPicture_->setObjectName(QStringLiteral("StatusPicture"));
  statusPicture_->setFixedSize(kPictureSize, kPictureSize);
  auto* statusBoxes = new QVBoxLayout;
  statusBoxes->addWidget(online_);
  statusBoxes->addWidget(active_);
  statusBoxes->addStretch();
  auto* statusLayout = new QHBoxLayout(status);
  statusLayout->addLayout(statusBoxes, 1);
  statusLayout->addWidget(statusPicture_, 0, Qt::AlignTop);
  // Both boxes redraw the picture on every toggle, including the toggles Fill causes when it sets
  // them.
  connect(online_, &QCheckBox::toggled, this, &TDeviceForm::UpdateStatusPicture);
  connect(active_, &QCheckBox::toggled, this, &TDeviceForm::UpdateStatusPicture);

  auto* grouping = new QGroupBox(Translate(QStringLiteral("Gruppierung")), page);
  noGroup_ = new QRadioButton(Translate(QStringLiteral("Keine Gruppierung / Master")), grouping);
  noGroup_->setObjectName(QStringLiteral("RadioNoGroup"));
  groupWith_ = new QRadioButton(Translate(QStringLiteral("Gruppierung mit")), grouping);
  groupWith_->setObjectName(QStringLiteral("RadioGroupWith"));
  // The group keeps the two radio buttons exclusive, so exactly one is checked once Fill has set
  // one.
  auto* groupChoice = new QButtonGroup(grouping);
  groupChoice->addButton(noGroup_);
  groupChoice->addButton(groupWith_);
  groupList_ = new QComboBox(grouping);
  groupList_->setObjectName(QStringLiteral("ComboGroup"));
  groupList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  groupList_->setMinimumContentsLength(16);
  auto* groupingLayout = new QVBoxLayout(grouping);
  groupingLayout->addWidget(noGroup_);
  groupingLayout->addWidget(groupWith_);
  groupingLayout->addWidget(groupList_);
  groupingLayout->addStretch();
  // Only groupWith_ is connected; because the pair is exclusive, its toggled signal fires on every
  // switch in either direction.
  connect(groupWith_, &QRadioButton::toggled, this, &TDeviceForm::UpdateEnabling);

  auto* lower = new QHBoxLayout;
  lower->addWidget(status, 2);
  lower->addWidget(grouping, 3);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(firmwareWarning_);
  layout->addWidget(identification);
  layout->addLayout(lower);
  layout->addStretch();
  return page;
}

QWidget* TDeviceForm::MakeOperationPage() {
  auto* page = new QWidget;

  auto* component = new QGroupBox(Translate(QStringLiteral("Bauteil")), page);
  componentMode_ = new QComboBox(component);
  componentMode_->setObjectName(QStringLiteral("ComboComponentMode"));
  componentMode_->addItems({Translate(QStringLiteral("Programmname aus Oktavis")),
                            Translate(QStringLiteral("Manuelle Bezeichnung"))});
  component_ = NameEdit(component);
  component_->setObjectName(QStringLiteral("EditComponent"));
  component_->setPlaceholderText(Translate(QStringLiteral("Manuelle Bezeichnung")));
  auto* componentLayout = new QVBoxLayout(component);
  componentLayout->addWidget(componentMode_);
  componentLayout->addWidget(component_);

  auto* batch = new QGroupBox(Translate(QStringLiteral("Charge")), page);
  batchMode_ = new QComboBox(batch);
  batchMode_->setObjectName(QStringLiteral("ComboBatchMode"));
  batchMode_->addItems({Translate(QStringLiteral("Tageszähler")),
                        Translate(QStringLiteral("Kalenderwoche")),
                        Translate(QStringLiteral("Charge aus Oktavis")),
                        Translate(QStringLiteral("Manuelle Bezeichnung"))});
  batch_ = NameEdit(batch);
  batch_->setObjectName(QStringLiteral("EditBatch"));
  batch_->setPlaceholderText(Translate(QStringLiteral("Manuelle Bezeichnung")));
  auto* batchLayout = new QVBoxLayout(batch);
  batchLayout->addWidget(batchMode_);
  batchLayout->addWidget(batch_);

  auto* index = new QGroupBox(Translate(QStringLiteral("Teile-SN")), page);
  indexMode_ = new QComboBox(index);
  indexMode_->setObjectName(QStringLiteral("ComboIndexMode"));
  indexMode_->addItems({Translate(QStringLiteral("Stückzähler aus Oktavis")),
                        Translate(QStringLiteral("Seriennummer aus Oktavis")),
                        Translate(QStringLiteral("Laufende Nummer pro Bauteil")),
                        Translate(QStringLiteral("Laufende Nummer pro Charge")),
                        Translate(QStringLiteral("Lfd. Nummer pro Bauteil (IO)")),
                        Translate(QStringLiteral("Lfd. Nummer pro Charge (IO)")), QString()});
  // Last is display only. The user types into next_, and NextEditingFinished rewrites both fields.
  last_ = ReadOnlyEdit(index);
  last_->setObjectName(QStringLiteral("EditLast"));
  last_->setMaximumWidth(120);
  next_ = new QLineEdit(index);
  next_->setObjectName(QStringLiteral("EditNext"));
  next_->setMaximumWidth(120);
  // Ten digits reach the end of the 32-bit part index, where larger numbers are held.
  next_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), next_));
  auto* numbers = new QFormLayout;
  numbers->addRow(Translate(QStringLiteral("Letzte")), last_);
  numbers->addRow(Translate(QStringLiteral("Nächste")), next_);
  auto* indexLayout = new QVBoxLayout(index);
  indexLayout->addWidget(indexMode_);
  indexLayout->addLayout(numbers);
  // editingFinished fires on Enter or when the field loses focus, so Last and Next are recomputed
  // as soon as the user leaves the field.
  connect(next_, &QLineEdit::editingFinished, this, &TDeviceForm::NextEditingFinished);

  auto* acquisition = new QGroupBox(Translate(QStringLiteral("Datenerfassung")), page);
  remark_ = NameEdit(acquisition);
  remark_->setObjectName(QStringLiteral("EditRemark"));
  auto* remarkRow = new QFormLayout;
  remarkRow->addRow(Translate(QStringLiteral("Bemerkung")), remark_);
  // The four storage boxes as a 2 x 2 block (IO left, NIO right), the others below.
  auto* storage = new QGridLayout;
  auto* others = new QVBoxLayout;
  // Captions and bits come in box order from FlagBoxCaptions and kFlagBoxBits. The object name
  // carries the flag bit, so a box for bit 7 would be named "CheckFlag7".
  const std::array<QString, kFlagBoxCount> captions = FlagBoxCaptions();
  for (std::size_t box = 0; box < kFlagBoxCount; ++box) {
    flags_[box] = new QCheckBox(captions[box], acquisition);
    flags_[box]->setObjectName(QStringLiteral("CheckFlag%1").arg(kFlagBoxBits[box]));
    if (box < kStorageBoxCount) {
      // Box b goes to row b % 2 and column b / 2, so boxes 0 and 1 fill the left column and boxes
      // 2 and 3 the right one.
      storage->addWidget(flags_[box], static_cast<int>(box % 2), static_cast<int>(box / 2));
    } else {
      others->addWidget(flags_[box]);
    }
  }
  auto* acquisitionLayout = new QVBoxLayout(acquisition);
  acquisitionLayout->addLayout(remarkRow);
  acquisitionLayout->addLayout(storage);
  acquisitionLayout->addSpacing(4);
  acquisitionLayout->addLayout(others);

  auto* duo = new QGroupBox(Translate(QStringLiteral("DUO-Darstellung")), page);
  duo_ = new QCheckBox(Translate(QStringLiteral("Zweites Gerät darstellen")), duo);
  duo_->setObjectName(QStringLiteral("CheckDuo"));
  duoList_ = new QComboBox(duo);
  duoList_->setObjectName(QStringLiteral("ComboDuo"));
  duoList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  duoList_->setMinimumContentsLength(16);
  auto* duoLayout = new QVBoxLayout(duo);
  duoLayout->addWidget(duo_);
  duoLayout->addWidget(duoList_);
  connect(duo_, &QCheckBox::toggled, this, &TDeviceForm::UpdateEnabling);

  oldFirmwareNotice_ = IconNote(QStyle::SP_MessageBoxInformation,
                                Translate(QStringLiteral("Hinweis: Einige Eigenschaften sind bei "
                                                         "der Softwareversion dieses Gerätes "
                                                         "nicht gültig.")),
                                page);

  // Each mode change re-evaluates whether the matching text or number field is enabled.
  for (QComboBox* combo : {componentMode_, batchMode_, indexMode_}) {
    connect(combo, &QComboBox::currentIndexChanged, this, &TDeviceForm::UpdateEnabling);
  }

  auto* left = new QVBoxLayout;
  left->addWidget(component);
  left->addWidget(batch);
  left->addWidget(index);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(acquisition);
  right->addWidget(duo);
  right->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(columns, 1);
  layout->addWidget(oldFirmwareNotice_);
  return page;
}

QWidget* TDeviceForm::MakeStatisticsPage() {
  auto* page = new QWidget;
  date_ = new QLabel(page);
  date_->setObjectName(QStringLiteral("LabelDate"));
  count_ = new QLabel(page);
  count_->setObjectName(QStringLiteral("LabelCount"));
  io_ = new QLabel(page);
  io_->setObjectName(QStringLiteral("LabelIo"));
  nio_ = new QLabel(page);
  nio_->setObjectName(QStringLiteral("LabelNio"));
  auto* figures = new QHBoxLayout;
  for (QLabel* label : {date_, count_, io_, nio_}) {
    figures->addWidget(label);
    figures->addSpacing(12);
  }
  figures->addStretch();

  // Both charts share one minimum size and equal stretch, so they split the height below the
  // figures evenly.
  hourChart_ = new TChartAdapter(page);
  hourChart_->setObjectName(QStringLiteral("ChartHours"));
  hourChart_->setMinimumSize(kMinimumChartSize);
  programChart_ = new TChartAdapter(page);
  programChart_->setObjectName(QStringLiteral("ChartPrograms"));
  programChart_->setMinimumSize(kMinimumChartSize);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(figures);
  layout->addWidget(hourChart_, 1);
  layout->addWidget(programChart_, 1);
  return page;
}

QWidget* TDeviceForm::MakeOptionsPage() {
  // The page is kept in optionsPage_ so Fill can look up its tab and hide it for entries without
  // options.
  optionsPage_ = new QWidget;
  optionLines_ = new QLabel(optionsPage_);
  optionLines_->setObjectName(QStringLiteral("LabelOptions"));
  optionLines_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  optionLines_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  hardwareCode_ = ReadOnlyEdit(optionsPage_);
  hardwareCode_->setObjectName(QStringLiteral("EditHardwareCode"));
  hardwareCode_->setMaximumWidth(90);
  auto* code = new QFormLayout;
  code->addRow(Translate(QStringLiteral("Hardware-Optionscode")), hardwareCode_);
  auto* layout = new QVBoxLayout(optionsPage_);
  layout->addWidget(optionLines_);
  layout->addStretch();
  layout->addLayout(code);
  return optionsPage_;
}

void TDeviceForm::Prepare(const TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list) {
  // A fresh TStationProperties is made for each opening, from the entry and the list, before any
  // widget is filled from it.
  properties_ = std::make_unique<TStationProperties>(entry, list);
  Fill();
}

bool TDeviceForm::EditStation(TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list) {
  LogTrace("TDeviceForm.EditDevice");
  Prepare(entry, list);
  // Each opening starts on the name with Enter meaning OK, whichever button
  // had the focus when the dialog last closed.
  MakeOnlyDefault(ok_, {cancel_, help_});
  stationName_->setFocus(Qt::OtherFocusReason);
  stationName_->selectAll();
  FitToContent();
  // Cancel leaves the entry untouched. On OK, Store receives the edits read from the widgets
  // together with the confirmUser_ callback.
  const bool ok = exec() == QDialog::Accepted;
  if (ok) {
    properties_->Store(entry, ReadEdits(), confirmUser_);
  }
  // Dropping properties_ after each run makes UpdateEnabling ignore signals until the next
  // Prepare.
  properties_.reset();
  return ok;
}

void TDeviceForm::FitToContent() {
  // The notes and the options page come and go with the entry.
  layout()->invalidate();
  // The layout is invalidated first so adjustSize works from the new visibility of the notes and
  // tabs, not from a cached size hint.
  adjustSize();
}

void TDeviceForm::Fill() {
  const TStationProperties& p = *properties_;
  // The edits are taken once as the starting values of every editable widget; read-only texts come
  // from the properties directly.
  const TStationEdits edits = p.InitialEdits();
  setWindowTitle(p.Caption());
  // Every opening starts on the first page, which also sets the F1 topic back to +1.
  pages_->setCurrentIndex(0);

  firmwareWarning_->setVisible(p.FirmwareWarning());
  family_->setText(p.Family());
  address_->setText(QString::number(p.Address()));
  stationName_->setText(edits.StationName);
  serialNumber_->setText(p.SerialNumber());
  firmware_->setText(p.Firmware());
  online_->setChecked(edits.Online);
  active_->setChecked(edits.Active);
  // The list is rebuilt before the choice is set, because SetComboChoice checks the index against
  // the new item count.
  groupList_->clear();
  groupList_->addItems(p.GroupCaptions());
  (edits.GroupWith ? groupWith_ : noGroup_)->setChecked(true);
  SetComboChoice(groupList_, edits.GroupIndex);

  SetComboChoice(componentMode_, edits.ComponentMode);
  component_->setText(edits.Component);
  SetComboChoice(batchMode_, edits.BatchMode);
  batch_->setText(edits.Batch);
  remark_->setText(edits.Remark);
  for (std::size_t box = 0; box < kFlagBoxCount; ++box) {
    flags_[box]->setChecked(edits.Flags[box]);
    // Whether each flag box is enabled comes from the properties, not from UpdateEnabling, so it
    // is set only here, once per opening.
    flags_[box]->setEnabled(p.FlagEnabled(box));
  }
  SetComboChoice(indexMode_, edits.IndexMode);
  last_->setText(edits.Last);
  next_->setText(edits.Next);
  duoList_->clear();
  duoList_->addItems(p.DuoCaptions());
  duo_->setChecked(edits.Duo);
  SetComboChoice(duoList_, edits.DuoIndex);
  // Old firmware shows the notice and gives the batch and index combos tooltips; otherwise the
  // tooltips are emptied, so nothing remains from an earlier entry.
  const bool old = p.OldFirmware();
  oldFirmwareNotice_->setVisible(old);
  batchMode_->setToolTip(
      old ? Translate(QStringLiteral(
                "Die Eigenschaft \"Charge aus Oktavis\" funktioniert bei diesem Gerät nicht."))
          : QString());
  indexMode_->setToolTip(
      old ? Translate(QStringLiteral("Die Eigenschaft \"Seriennummer aus Oktavis\" funktioniert "
                                     "bei diesem Gerät nicht."))
          : QString());

  date_->setText(p.DateText());
  count_->setText(p.CountText());
  io_->setText(p.IoText());
  nio_->setText(p.NioText());
  const QString io = Translate(QStringLiteral("IO"));
  const QString nio = Translate(QStringLiteral("NIO"));
  // Labels 0..23 for hours and 0..31 for programs match the counter layout of TDailyStatistics.
  QStringList hours;
  for (std::size_t i = 0; i < kHourCounters; ++i) {
    hours << QString::number(i);
  }
  QStringList programs;
  for (std::size_t i = 0; i < kProgramCounters; ++i) {
    programs << QString::number(i);
  }
  // The charts are cleared before new categories and series are added, so reopening the dialog
  // does not stack series.
  hourChart_->Clear();
  hourChart_->SetCategories(hours, Translate(QStringLiteral("Uhrzeit")));
  // The value set from false goes with the IO series and the one from true with the NIO series, in
  // both charts.
  hourChart_->AddBarSeries(io, p.HourValues(false), kIoColor);
  hourChart_->AddBarSeries(nio, p.HourValues(true), kNioColor);
  programChart_->Clear();
  programChart_->SetCategories(programs, Translate(QStringLiteral("Programm-Nr")));
  programChart_->AddBarSeries(io, p.ProgramValues(false), kIoColor);
  programChart_->AddBarSeries(nio, p.ProgramValues(true), kNioColor);

  // The options tab is hidden or shown per entry; FitToContent later resizes the dialog to match.
  pages_->setTabVisible(pages_->indexOf(optionsPage_), p.OptionsVisible());
  optionLines_->setText(p.OptionLines());
  hardwareCode_->setText(p.HardwareCode());

  // Both run once more after every widget holds its new value, because the signal-driven calls
  // during Fill saw a half-filled form.
  UpdateStatusPicture();
  UpdateEnabling();
}

TStationEdits TDeviceForm::ReadEdits() const {
  // Combo indices are read as they are, so -1 reaches the edits when a combo has no current item.
  TStationEdits edits;
  edits.StationName = stationName_->text();
  edits.Online = online_->isChecked();
  edits.Active = active_->isChecked();
  edits.GroupWith = groupWith_->isChecked();
  edits.GroupIndex = groupList_->currentIndex();
  edits.ComponentMode = componentMode_->currentIndex();
  edits.Component = component_->text();
  edits.BatchMode = batchMode_->currentIndex();
  edits.Batch = batch_->text();
  edits.Remark = remark_->text();
  for (std::size_t box = 0; box < kFlagBoxCount; ++box) {
    edits.Flags[box] = flags_[box]->isChecked();
  }
  edits.IndexMode = indexMode_->currentIndex();
  edits.Last = last_->text();
  edits.Next = next_->text();
  edits.Duo = duo_->isChecked();
  edits.DuoIndex = duoList_->currentIndex();
  return edits;
}

void TDeviceForm::UpdateEnabling() {
  // Signals fired while the pages are built, or after EditStation has finished, find no properties
  // and change nothing.
  if (!properties_) {
    return;
  }
  const TStationProperties& p = *properties_;
  const TStationEdits edits = ReadEdits();
  // groupWith_ and duo_ depend on the entry alone; the lists and the text fields depend on the
  // current edits.
  groupWith_->setEnabled(p.GroupWithEnabled());
  groupList_->setEnabled(TStationProperties::GroupListEnabled(edits));
  component_->setEnabled(TStationProperties::ComponentEnabled(edits.ComponentMode));
  batch_->setEnabled(TStationProperties::BatchEnabled(edits.BatchMode));
  next_->setEnabled(TStationProperties::NextEnabled(edits.IndexMode));
  duo_->setEnabled(p.DuoEnabled());
  duoList_->setEnabled(TStationProperties::DuoListEnabled(edits));
}

void TDeviceForm::UpdateStatusPicture() {
  // The picture follows the check boxes rather than the stored entry, so it changes as soon as the
  // user toggles one.
  const TStatusImage image =
      TStationProperties::StatusImage(online_->isChecked(), active_->isChecked());
  statusPicture_->setPixmap(StatusPixmap(image));
  // Lets callers (and tests) read which picture shows.
  statusPicture_->setProperty("imageIndex", static_cast<int>(image));
}

void TDeviceForm::NextEditingFinished() {
  // LeaveNext works out the new Last and Next from the edits; both fields are then rewritten from
  // its result.
  TStationEdits edits = ReadEdits();
  TStationProperties::LeaveNext(edits);
  next_->setText(edits.Next);
  last_->setText(edits.Last);
}

/*
 * A settings dialog that spreads one program-settings record over six tab pages and copies it
 * between the record and the controls. The constructor takes the record from setup_, builds the
 * pages and fills them; OK runs SaveInit (controls to record, record to setup_, write to storage),
 * then ProcessSetup applies it to the running program; Cancel reloads from storage. The loading_
 * flag is raised while controls are filled from the record, so change handlers that would write
 * back or check ports stay idle. Actions are edited on the copy actionList_ and only go into the
 * record in ControlsToSettings.
 */
#include "app/setup_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "comm/serial_list.h"
#include "common/ansi.h"
#include "common/text_utils.h"
#include "measurement/action_form.h"
#include "measurement/action_list.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/program_setup.h"
#include "settings/setup_logic.h"
#include "settings/user_ini.h"

namespace {

// Unpacks a packed color integer: the low byte is red, the next green, the third blue, and bits
// above 24 are ignored; for example 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
QColor FromWindowsColor(int value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Inverse of FromWindowsColor; QColor components are 0..255, so the three shifted bytes never
// overlap and the top byte is 0.
int ToWindowsColor(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// Numeric fields take what their leading digits say, as the instrument
// texts do; an unreadable entry counts as 0.
int FieldNumber(const QLineEdit* edit) {
  return TextToInt(QStringToAnsi(edit->text()));
}

// No validator is set, so any text can be typed; the display page rewrites the text to the parsed
// number when editing ends.
QLineEdit* NumberField(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaximumWidth(80);
  return edit;
}

}  // namespace

// setup_ is initialised from *context_.Setup, so that pointer must not be null when the dialog is
// made.
TSetupForm::TSetupForm(TContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), setup_(*context_.Setup) {
  setObjectName(QStringLiteral("SetupForm"));
  pages_ = new QTabWidget(this);
  // Every page caption stays visible; the dialog grows to fit them.
  pages_->setUsesScrollButtons(false);

  auto* buttons = new QDialogButtonBox(this);
  // The buttons start with empty text; BuildPages sets their captions, so a language change can
  // retranslate them along with the pages.
  okButton_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  cancelButton_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  helpButton_ = buttons->addButton(QString(), QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // The old language is read before saving, so the comparison after ProcessSetup can tell
    // whether the captions must be rebuilt.
    const int language = setup_.Settings().Language;
    // The operator may fix the cause (write permission) and press OK again.
    if (!SaveInit()) {
      return;
    }
    // Applying to the running program happens only after the write to storage succeeded.
    ProcessSetup();
    if (settings_.Language != language) {
      // BuildPages deletes and recreates every control, so SettingsToControls must follow to put
      // the values into the new widgets.
      BuildPages();
      SettingsToControls();
    }
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    // Reloading from storage discards every unsaved edit, including a password already passed to
    // setup_ when the password field lost focus.
    LoadInit();
    reject();
  });
  connect(helpButton_, &QPushButton::clicked, this, &TSetupForm::HelpClick);
  // F1 follows the page on show, as the help button does.
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int page) { setProperty(kHelpTopicProperty, HelpTopicOfPage(page)); });
  setProperty(kHelpTopicProperty, HelpTopicOfPage(0));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);

  // The program applied the settings before this dialog was made, so the
  // captions come in the stored language.
  settings_ = setup_.Settings();
  // Order matters: the pages must exist before SettingsToControls writes into their controls, and
  // the user page starts locked.
  BuildPages();
  SettingsToControls();
  SetUserPageEditable(false);
}

// Rebuilds every page, for example after a language change; each Make*Page call replaces the
// control pointers it owns, so any pointer held from before the rebuild refers to a deleted
// widget.
void TSetupForm::BuildPages() {
  const int current = pages_->currentIndex();
  while (pages_->count() > 0) {
    QWidget* page = pages_->widget(0);
    pages_->removeTab(0);
    delete page;
  }
  // The old colour buttons were deleted with their page; without clearing, ShowColors would reach
  // deleted buttons next to the four new ones MakeDisplayPage adds.
  colorButtons_.clear();
  setWindowTitle(Translate(QStringLiteral("Voreinstellungen")));
  pages_->addTab(MakeInternationalPage(), Translate(QStringLiteral("International")));
  pages_->addTab(MakeStoragePage(), Translate(QStringLiteral("Ablage")));
  pages_->addTab(MakeDisplayPage(), Translate(QStringLiteral("Darstellung")));
  pages_->addTab(MakeInterfacePage(), Translate(QStringLiteral("Schnittstellen")));
  pages_->addTab(MakeUserPage(), Translate(QStringLiteral("Anwender")));
  pages_->addTab(MakeActionPage(), Translate(QStringLiteral("Aktionen")));
  // On the first build no tab existed, so currentIndex was -1; std::max turns that into page 0.
  pages_->setCurrentIndex(std::max(current, 0));
  okButton_->setText(Translate(QStringLiteral("OK")));
  cancelButton_->setText(Translate(QStringLiteral("Abbrechen")));
  helpButton_->setText(Translate(QStringLiteral("Hilfe")));
}

// Each run opens on the first page with the user page locked; the result is true only when OK
// saved successfully, because accept is reached only after SaveInit returned true.
bool TSetupForm::Execute() {
  SetUserPageEditable(false);
  pages_->setCurrentIndex(0);
  return exec() == QDialog::Accepted;
}

// Both language combos use index 0 for German and 1 for English, matching the Language and Help
// values of the record.
QWidget* TSetupForm::MakeInternationalPage() {
  auto* page = new QWidget(this);
  auto* languageGroup = new QGroupBox(Translate(QStringLiteral("Sprache")), page);
  auto* languageForm = new QFormLayout(languageGroup);
  const QStringList languages = {Translate(QStringLiteral("Deutsch")),
                                 Translate(QStringLiteral("Englisch"))};
  language_ = new QComboBox(languageGroup);
  language_->addItems(languages);
  helpLanguage_ = new QComboBox(languageGroup);
  helpLanguage_->addItems(languages);
  // Shows the user language id padded to four decimal digits, e.g. id 7 as "0007", followed by its
  // name; it is fixed when the page is built.
  auto* userLanguage = new QLabel(QStringLiteral("%1  %2")
                                      .arg(setup_.UserLanguageId(), 4, 10, QLatin1Char('0'))
                                      .arg(context_.UserLanguageName),
                                  languageGroup);
  languageForm->addRow(Translate(QStringLiteral("Sprache der Programmoberfläche")), language_);
  languageForm->addRow(Translate(QStringLiteral("Sprache der Online-Hilfe")), helpLanguage_);
  languageForm->addRow(Translate(QStringLiteral("Benutzersprache")), userLanguage);
  // Only a choice made by the user (activated, not a programmatic change) does this: help follows
  // the program language, and English (index 1) selects the point (index 0) while German selects
  // the comma (index 1).
  connect(language_, &QComboBox::activated, this, [this](int index) {
    helpLanguage_->setCurrentIndex(index);
    decimal_->setCurrentIndex(index == 1 ? 0 : 1);
  });

  auto* numberGroup = new QGroupBox(Translate(QStringLiteral("Zahlen")), page);
  auto* numberForm = new QFormLayout(numberGroup);
  precision_ = new QComboBox(numberGroup);
  // Index layout of precision_: 0..5 are "6..1 or fewer", 6 is "none", 7 is "1", 8..12 are "2..6".
  // With index = Precision + 6, Precision -6 gives index 0, -1 gives 5, 0 gives 6 and 3 gives 9
  // ("3 Stellen").
  for (int n = 6; n >= 1; --n) {
    precision_->addItem(Translate(QStringLiteral("%1 oder weniger Stellen")).arg(n));
  }
  precision_->addItem(Translate(QStringLiteral("Keine Stellen")));
  precision_->addItem(Translate(QStringLiteral("1 Stelle")));
  for (int n = 2; n <= 6; ++n) {
    precision_->addItem(Translate(QStringLiteral("%1 Stellen")).arg(n));
  }
  decimal_ = new QComboBox(numberGroup);
  decimal_->addItems(
      {Translate(QStringLiteral(". (Punkt)")), Translate(QStringLiteral(", (Komma)"))});
  adapt_ = new QCheckBox(Translate(QStringLiteral("Automatik-Stellen")), numberGroup);
  digits_ = new QComboBox(numberGroup);
  // Seven entries for 4..10 total digits; the stored Digits value is index + 4.
  for (int n = 4; n <= 10; ++n) {
    digits_->addItem(Translate(QStringLiteral("%1 Gesamtstellen")).arg(n));
  }
  numberForm->addRow(Translate(QStringLiteral("Anzahl der Dezimalstellen")), precision_);
  numberForm->addRow(Translate(QStringLiteral("Dezimaltrennzeichen")), decimal_);
  numberForm->addRow(adapt_, digits_);
  // The total-digits choice is only enabled while automatic digits are on.
  connect(adapt_, &QCheckBox::toggled, this, [this] { RefreshDependentControls(); });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(languageGroup);
  layout->addWidget(numberGroup);
  layout->addStretch();
  return page;
}

// Four folder rows share one builder: each has a text field, a "..." chooser and a button that
// opens the folder in the desktop file manager.
QWidget* TSetupForm::MakeStoragePage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout();
  auto addFolder = [&](int row, const QString& caption, QLineEdit*& edit, const QString& title) {
    edit = new QLineEdit(page);
    auto* select = new QPushButton(QStringLiteral("..."), page);
    // An empty dialog title disables the chooser; the application folder row uses this and is also
    // read-only.
    select->setEnabled(!title.isEmpty());
    auto* open = new QPushButton(page);
    open->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    open->setToolTip(Translate(QStringLiteral("Ordner öffnen")));
    grid->addWidget(new QLabel(caption, page), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(select, row, 2);
    grid->addWidget(open, row, 3);
    // The pointer is copied so the connections below keep this row's field, not the reference
    // parameter of the builder.
    QLineEdit* target = edit;
    connect(select, &QPushButton::clicked, this,
            [this, target, title] { ChooseFolder(target, title); });
    connect(open, &QPushButton::clicked, this, [this, target] { OpenFolder(target->text()); });
    // Any change to a folder text re-checks whether the restart note must show.
    connect(edit, &QLineEdit::textChanged, this, [this] { RefreshFolderNote(); });
  };
  addFolder(0, Translate(QStringLiteral("Anwendungsdaten")), applicationFolder_, QString());
  applicationFolder_->setReadOnly(true);
  addFolder(1, Translate(QStringLiteral("Messprotokolle")), dataFolder_,
            Translate(QStringLiteral("Wählen Sie das Datenverzeichnis")));
  addFolder(2, Translate(QStringLiteral("Geräteparameter")), paramFolder_,
            Translate(QStringLiteral("Wählen Sie das Verzeichnis für Geräteparameter")));
  addFolder(3, Translate(QStringLiteral("Plugins")), pluginFolder_,
            Translate(QStringLiteral("Wählen Sie das Verzeichnis für Plugins")));

  folderNote_ = new QLabel(
      Translate(QStringLiteral("ACHTUNG: Die Änderungen an den Verzeichnissen wirken sich erst "
                               "beim nächsten Programmstart aus.")),
      page);
  folderNote_->setWordWrap(true);
  folderNote_->setStyleSheet(QStringLiteral("color: #b00000"));
  readOnly_ =
      new QCheckBox(Translate(QStringLiteral("Protokolle mit Schreibschutz erzeugen")), page);
  helpTexts_ = new QCheckBox(Translate(QStringLiteral("Hilfstexte speichern")), page);
  noname_ = new QCheckBox(Translate(QStringLiteral("Unbenannte Programme speichern")), page);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(grid);
  layout->addWidget(folderNote_);
  layout->addWidget(readOnly_);
  layout->addWidget(helpTexts_);
  layout->addWidget(noname_);
  layout->addStretch();
  return page;
}

// The four colour buttons follow the order of colors_ (Good1, Bad1, Good2, Bad2), which
// SettingsToControls and ControlsToSettings use as well.
QWidget* TSetupForm::MakeDisplayPage() {
  auto* page = new QWidget(this);
  auto* sample = new QGroupBox(Translate(QStringLiteral("Messbetrieb")), page);
  auto* colorGrid = new QGridLayout(sample);
  const QString captions[] = {Translate(QStringLiteral("Aktuelle Messkurve IO")),
                              Translate(QStringLiteral("Aktuelle Messkurve NIO")),
                              Translate(QStringLiteral("Alte Messkurve IO")),
                              Translate(QStringLiteral("Alte Messkurve NIO"))};
  // Four placeholder colours keep colors_ the same length as the buttons until SettingsToControls
  // loads the real values.
  colors_.assign(4, 0);
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton(sample);
    button->setFixedSize(48, 20);
    colorButtons_.push_back(button);
    colorGrid->addWidget(new QLabel(captions[i], sample), i, 0);
    colorGrid->addWidget(button, i, 1);
    connect(button, &QPushButton::clicked, this, [this, i] { ChooseColor(i); });
  }

  auto* bundle = new QGroupBox(Translate(QStringLiteral("Kurvenschar Messbetrieb")), page);
  auto* bundleForm = new QFormLayout(bundle);
  history_ = new QSpinBox(bundle);
  // Any entry is accepted; the stored value is its absolute value modulo 10.
  history_->setRange(-99, 99);
  bundleForm->addRow(Translate(QStringLiteral("Anzahl Messkurven (0-9)")), history_);

  auto* limits = new QGroupBox(Translate(QStringLiteral("Datenüberwachung")), page);
  auto* limitGrid = new QGridLayout(limits);
  checkDisk_ = new QCheckBox(Translate(QStringLiteral("Plattenrestkapazität beobachten")), limits);
  diskWarn_ = NumberField(limits);
  diskStop_ = NumberField(limits);
  checkData_ = new QCheckBox(Translate(QStringLiteral("Anzahl der Wertepaare beobachten")), limits);
  dataNotice_ = NumberField(limits);
  dataWarn_ = NumberField(limits);
  limitGrid->addWidget(checkDisk_, 0, 0, 1, 2);
  limitGrid->addWidget(diskWarn_, 1, 0);
  limitGrid->addWidget(new QLabel(Translate(QStringLiteral("(MB) Warnung ausgeben")), limits), 1,
                       1);
  limitGrid->addWidget(diskStop_, 2, 0);
  limitGrid->addWidget(new QLabel(Translate(QStringLiteral("(MB) Messbetrieb stoppen")), limits), 2,
                       1);
  limitGrid->addWidget(checkData_, 3, 0, 1, 2);
  limitGrid->addWidget(dataNotice_, 4, 0);
  limitGrid->addWidget(new QLabel(Translate(QStringLiteral("Hinweis ausgeben")), limits), 4, 1);
  limitGrid->addWidget(dataWarn_, 5, 0);
  limitGrid->addWidget(new QLabel(Translate(QStringLiteral("Warnung ausgeben")), limits), 5, 1);
  connect(checkDisk_, &QCheckBox::toggled, this, [this] { RefreshDependentControls(); });
  connect(checkData_, &QCheckBox::toggled, this, [this] { RefreshDependentControls(); });
  // After editing, each limit field is rewritten to the number FieldNumber reads from it, so the
  // shown text matches what ControlsToSettings stores.
  for (QLineEdit* edit : {diskWarn_, diskStop_, dataNotice_, dataWarn_}) {
    connect(edit, &QLineEdit::editingFinished, this,
            [edit] { edit->setText(QString::number(FieldNumber(edit))); });
  }

  auto* general = new QGroupBox(Translate(QStringLiteral("Allgemein")), page);
  auto* generalForm = new QFormLayout(general);
  position_ = new QComboBox(general);
  position_->addItems({Translate(QStringLiteral("Standard")),
                       Translate(QStringLiteral("Beim Start laden")),
                       Translate(QStringLiteral("Beim Start laden und beim Beenden sichern"))});
  modeless_ = new QCheckBox(Translate(QStringLiteral("Protokollauswahl geöffnet lassen")), general);
  generalForm->addRow(Translate(QStringLiteral("Dialogpositionen")), position_);
  generalForm->addRow(modeless_);

  // The limits group spans the two top rows on the right, the general group spans both columns,
  // and the stretch on row 3 keeps everything at the top.
  auto* layout = new QGridLayout(page);
  layout->addWidget(sample, 0, 0);
  layout->addWidget(bundle, 1, 0);
  layout->addWidget(limits, 0, 1, 2, 1);
  layout->addWidget(general, 2, 0, 1, 2);
  layout->setRowStretch(3, 1);
  return page;
}

QWidget* TSetupForm::MakeInterfacePage() {
  auto* page = new QWidget(this);
  auto* device = new QGroupBox(Translate(QStringLiteral("Gerätekommunikation")), page);
  auto* deviceForm = new QFormLayout(device);
  // Item 0 carries port number 0 and means no port; every other item carries the port number from
  // context_.Ports as its data, which is what gets stored.
  port1_ = new QComboBox(device);
  port1_->addItem(Translate(QStringLiteral("keine")), 0);
  for (const auto& [number, text] : context_.Ports) {
    port1_->addItem(text, number);
  }
  connection_ = new QComboBox(device);
  connection_->addItems({QStringLiteral("RS-232"), QStringLiteral("RS-485")});
  // Baud1 is stored as the index into this list, 0..3; baud2_ below has five entries, 0..4.
  baud1_ = new QComboBox(device);
  baud1_->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                    QStringLiteral("57600")});
  parity_ = new QComboBox(device);
  parity_->addItems({Translate(QStringLiteral("Keine")), Translate(QStringLiteral("Gerade")),
                     Translate(QStringLiteral("Ungerade"))});
  fail_ = new QCheckBox(Translate(QStringLiteral("Abbruch bei Fehler")), device);
  connectionText_ = new QLabel(device);
  halfduplexWarning_ = new QLabel(
      Translate(
          QStringLiteral("Achtung: Halb-Duplex Betrieb wird nicht empfohlen! (Ohne Support)")),
      device);
  halfduplexWarning_->setStyleSheet(QStringLiteral("color: #b00000"));
  deviceForm->addRow(Translate(QStringLiteral("Schnittstelle")), port1_);
  deviceForm->addRow(Translate(QStringLiteral("Verbindungsart")), connection_);
  deviceForm->addRow(Translate(QStringLiteral("Baudrate")), baud1_);
  deviceForm->addRow(Translate(QStringLiteral("Parität")), parity_);
  deviceForm->addRow(fail_);
  deviceForm->addRow(connectionText_);
  deviceForm->addRow(halfduplexWarning_);

  auto* host = new QGroupBox(Translate(QStringLiteral("Steuerungskommunikation")), page);
  auto* hostForm = new QFormLayout(host);
  remote_ = new QCheckBox(Translate(QStringLiteral("Aktiv")), host);
  port2_ = new QComboBox(host);
  // For the host channel, data 0 means TCP/IP instead of a serial port.
  port2_->addItem(QStringLiteral("TCP/IP"), 0);
  for (const auto& [number, text] : context_.Ports) {
    port2_->addItem(text, number);
  }
  baud2Label_ = new QLabel(host);
  baud2_ = new QComboBox(host);
  baud2_->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                    QStringLiteral("57600"), QStringLiteral("115200")});
  // When TCP/IP is chosen this spin box replaces the baud rate and holds the TCP port, 1..65535.
  slot2_ = new QSpinBox(host);
  slot2_->setRange(1, 65535);
  messages_ = new QCheckBox(Translate(QStringLiteral("Spontanmeldungen")), host);
  auto* valueRow = new QHBoxLayout();
  valueRow->addWidget(baud2_);
  valueRow->addWidget(slot2_);
  hostForm->addRow(remote_);
  hostForm->addRow(Translate(QStringLiteral("Schnittstelle")), port2_);
  hostForm->addRow(baud2Label_, valueRow);
  hostForm->addRow(messages_);

  // The two channels cannot share a port; the list just changed gives way.
  connect(port1_, &QComboBox::activated, this, [this] { PortChanged(port1_); });
  connect(port2_, &QComboBox::activated, this, [this] { PortChanged(port2_); });
  for (QComboBox* box : {connection_, port2_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] { RefreshDependentControls(); });
  }
  connect(port1_, &QComboBox::currentIndexChanged, this, [this] { RefreshDependentControls(); });
  // Ticking "Aktiv" later must not let the two channels share a port either.
  connect(remote_, &QCheckBox::toggled, this, [this](bool on) {
    // While SettingsToControls fills the page, remote_ is set before port2_ has its stored value,
    // so the collision check is skipped then and only runs when the user ticks the box.
    if (on && !loading_) {
      PortChanged(port2_);
    }
    RefreshDependentControls();
  });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(device);
  layout->addWidget(host);
  layout->addStretch();
  return page;
}

// The user fields stay locked until "Ändern ..." is confirmed; SetUserPageEditable switches them.
QWidget* TSetupForm::MakeUserPage() {
  auto* page = new QWidget(this);
  auto* info = new QGroupBox(Translate(QStringLiteral("Anwenderinformationen")), page);
  auto* form = new QFormLayout(info);
  userName_ = new QLineEdit(info);
  company_ = new QLineEdit(info);
  password_ = new QLineEdit(info);
  password_->setEchoMode(QLineEdit::Password);
  logo_ = new QLineEdit(info);
  logoButton_ = new QPushButton(QStringLiteral("..."), info);
  logoPreview_ = new QLabel(info);
  logoPreview_->setFixedSize(120, 60);
  logoPreview_->setFrameShape(QFrame::StyledPanel);
  copyright_ = new QLineEdit(info);
  auto* logoRow = new QHBoxLayout();
  logoRow->addWidget(logo_);
  logoRow->addWidget(logoButton_);
  form->addRow(Translate(QStringLiteral("Name")), userName_);
  form->addRow(Translate(QStringLiteral("Firma")), company_);
  form->addRow(Translate(QStringLiteral("Passwort")), password_);
  auto* passwordNote =
      new QLabel(Translate(QStringLiteral("Das Standard-Master-Passwort ist eine Einstellung der "
                                          "Installation (installation.ini).")),
                 info);
  passwordNote->setObjectName(QStringLiteral("PasswordNote"));
  passwordNote->setWordWrap(true);
  passwordNote->setForegroundRole(QPalette::PlaceholderText);
  form->addRow(QString(), passwordNote);
  form->addRow(Translate(QStringLiteral("Anwender-Logo")), logoRow);
  form->addRow(QString(), logoPreview_);
  form->addRow(Translate(QStringLiteral("Anwender-Copyright")), copyright_);
  // The file dialog starts at the current logo path; cancelling returns an empty name and leaves
  // the field as it was, otherwise the preview is refreshed.
  connect(logoButton_, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(
        this, Translate(QStringLiteral("Anwender-Logo")), logo_->text(),
        Translate(QStringLiteral("Bilder (*.bmp *.png *.jpg)")));
    if (!file.isEmpty()) {
      logo_->setText(file);
      RefreshDependentControls();
    }
  });
  // Leaving the password field sets the master password in effect.
  connect(password_, &QLineEdit::editingFinished, this, [this] {
    // The record and setup_ both get the new password at once, before OK; Cancel undoes it through
    // LoadInit.
    settings_.User.Password = QStringToAnsi(password_->text());
    setup_.SetUserPassword(settings_.User.Password);
  });

  auto* safety = new QGroupBox(Translate(QStringLiteral("Sicherheit")), page);
  auto* safetyLayout = new QHBoxLayout(safety);
  security_ = new QSlider(Qt::Vertical, safety);
  // Four levels, 0..3; with the inverted look level 0 is at the top, in line with the first label
  // of securityLevels_.
  security_->setRange(0, 3);
  security_->setInvertedAppearance(true);  // level 0 at the top
  security_->setTickPosition(QSlider::TicksRight);
  security_->setPageStep(1);
  securityLevels_ = new QWidget(safety);
  auto* levels = new QVBoxLayout(securityLevels_);
  levels->setContentsMargins(0, 0, 0, 0);
  for (const QString& text :
       {Translate(QStringLiteral("Höchste Sicherheitsstufe (Keine Änderung der Geräteparameter)")),
        Translate(QStringLiteral("Mittlere Sicherheitsstufe (Änderung mit Passwort)")),
        Translate(QStringLiteral("Niedrige Sicherheitsstufe (Änderung nach Bestätigung)")),
        Translate(QStringLiteral("Keine Sicherheitsabfragen"))}) {
    levels->addWidget(new QLabel(text, securityLevels_));
  }
  safetyLayout->addWidget(security_);
  safetyLayout->addWidget(securityLevels_, 1);

  changeUser_ = new QPushButton(Translate(QStringLiteral("Ändern ...")), page);
  connect(changeUser_, &QPushButton::clicked, this, [this] {
    const QString question =
        Translate(QStringLiteral("Wollen Sie Ihre Anwendereinstellungen wirklich ändern?"));
    // Without a ConfirmStrict callback, or when it returns false, the page stays locked.
    if (context_.ConfirmStrict && context_.ConfirmStrict(question)) {
      SetUserPageEditable(true);
    }
  });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(info);
  layout->addWidget(safety);
  layout->addWidget(changeUser_, 0, Qt::AlignRight);
  return page;
}

QWidget* TSetupForm::MakeActionPage() {
  auto* page = new QWidget(this);
  // Tree rows are rebuilt from actionList_ in order, so a row number is also the index into
  // actionList_.
  actions_ = new QTreeWidget(page);
  actions_->setRootIsDecorated(false);
  actions_->setHeaderLabels(
      {Translate(QStringLiteral("Auswahl")), Translate(QStringLiteral("Sequenz")),
       Translate(QStringLiteral("Online-Druck")), Translate(QStringLiteral("Protokolldatei")),
       Translate(QStringLiteral("Plug-Ins"))});
  actions_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Only a change of the check box in column 0 made by the user writes Active; the loading_ check
  // keeps FillActionList's own setCheckState calls from writing back, and the range check skips
  // rows without a list entry.
  connect(actions_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    const int row = actions_->indexOfTopLevelItem(item);
    if (!loading_ && column == 0 && row >= 0 && row < static_cast<int>(actionList_.size())) {
      actionList_[static_cast<std::size_t>(row)].Active = item->checkState(0) == Qt::Checked;
    }
  });
  connect(actions_, &QTreeWidget::currentItemChanged, this, [this] { RefreshActionButtons(); });
  connect(actions_, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelectedAction(); });

  auto* add = new QPushButton(Translate(QStringLiteral("Neu ...")), page);
  actionProperties_ = new QPushButton(Translate(QStringLiteral("Eigenschaften ...")), page);
  actionDelete_ = new QPushButton(Translate(QStringLiteral("Löschen")), page);
  connect(add, &QPushButton::clicked, this, &TSetupForm::AddAction);
  connect(actionProperties_, &QPushButton::clicked, this, &TSetupForm::EditSelectedAction);
  connect(actionDelete_, &QPushButton::clicked, this, &TSetupForm::DeleteAction);
  // The context menu repeats the three buttons with their texts and enabled states; add is
  // captured by value as a pointer.
  connect(actions_, &QTreeWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(add->text(), this, &TSetupForm::AddAction);
    menu.addAction(actionProperties_->text(), this, &TSetupForm::EditSelectedAction)
        ->setEnabled(actionProperties_->isEnabled());
    menu.addAction(actionDelete_->text(), this, &TSetupForm::DeleteAction)
        ->setEnabled(actionDelete_->isEnabled());
    menu.exec(actions_->viewport()->mapToGlobal(at));
  });

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(add);
  buttons->addWidget(actionProperties_);
  buttons->addWidget(actionDelete_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(actions_);
  layout->addLayout(buttons);
  // No row is current on a new page, so "Eigenschaften" and "Löschen" start disabled.
  RefreshActionButtons();
  return page;
}

// Rereads the stored settings, then refills every control, dropping unsaved edits.
void TSetupForm::LoadInit() {
  setup_.Load();
  settings_ = setup_.Settings();
  SettingsToControls();
}

// On a failed write, settings_ and setup_ already hold the new values; only the write to storage
// is missing, and the user is warned and gets false.
bool TSetupForm::SaveInit() {
  ControlsToSettings();
  setup_.SetSettings(settings_);
  if (setup_.Save()) {
    return true;
  }
  if (context_.Prompts != nullptr) {
    context_.Prompts->Beep();
    context_.Prompts->MessageBox(windowTitle(),
                                 AnsiToQString(WriteFailureText(Utf8ToAnsi(setup_.FileName()))),
                                 TPromptIcon::Warning, TPromptButtons::Ok);
  }
  return false;
}

// Without Targets the settings are still set on setup_, but nothing is applied to the running
// program.
void TSetupForm::ProcessSetup() {
  ControlsToSettings();
  setup_.SetSettings(settings_);
  if (context_.Targets != nullptr) {
    setup_.Apply(*context_.Targets);
  }
  RefreshDependentControls();
}

// Entries marked with Qt::UserRole + 1 were added earlier for missing ports; the loop runs from
// the end down to 1 so removals do not shift unvisited rows and item 0 is never removed. Example:
// port 5 stored but not listed gets a marked entry with data 5 and is selected; port 0 matches
// item 0; a negative port selects item 0.
void TSetupForm::SelectPort(QComboBox* box, int port) {
  // A port that is configured but absent (an unplugged adapter) keeps its
  // number as an entry of its own, so OK does not store "keine" for it.
  for (int i = box->count() - 1; i > 0; --i) {
    if (box->itemData(i, Qt::UserRole + 1).toBool()) {
      box->removeItem(i);
    }
  }
  int index = box->findData(port);
  if (index < 0 && port > 0) {
    box->addItem(TSerialList::MissingPortText(port), port);
    index = box->count() - 1;
    box->setItemData(index, true, Qt::UserRole + 1);
  }
  box->setCurrentIndex(index < 0 ? 0 : index);
}

// loading_ is raised so the action-tree and "Aktiv" handlers do not write back or check ports
// while controls are set.
void TSetupForm::SettingsToControls() {
  loading_ = true;
  const TProgramSettings& s = settings_;
  // Values are clamped to the range of each list; for example Precision 9 becomes 6 and index 12,
  // and Digits 2 becomes 4 and index 0.
  language_->setCurrentIndex(s.Language);
  helpLanguage_->setCurrentIndex(std::clamp(s.Help, 0, 1));
  precision_->setCurrentIndex(std::clamp(s.Precision, -6, 6) + 6);
  decimal_->setCurrentIndex(std::clamp(s.Decimal, 0, 1));
  adapt_->setChecked(s.Adapt);
  digits_->setCurrentIndex(std::clamp(s.Digits, 4, 10) - 4);

  applicationFolder_->setText(AnsiToQString(s.ApplicationDirectory));
  dataFolder_->setText(AnsiToQString(s.DataDirectory));
  paramFolder_->setText(AnsiToQString(s.ParamDirectory));
  pluginFolder_->setText(AnsiToQString(s.PluginDirectory));
  readOnly_->setChecked(s.ReadOnly);
  helpTexts_->setChecked(s.HelpTexts);
  noname_->setChecked(s.Noname);

  colors_ = {s.Good1, s.Bad1, s.Good2, s.Bad2};
  ShowColors();
  history_->setValue(s.History);
  checkDisk_->setChecked(s.CheckDisk);
  diskWarn_->setText(QString::number(s.DiskWarn));
  diskStop_->setText(QString::number(s.DiskStop));
  checkData_->setChecked(s.CheckData);
  dataNotice_->setText(QString::number(s.DataNotice));
  dataWarn_->setText(QString::number(s.DataWarn));
  position_->setCurrentIndex(std::clamp(s.Position, 0, 2));
  modeless_->setChecked(s.Modeless);

  SelectPort(port1_, s.Port1);
  connection_->setCurrentIndex(std::clamp(s.Connection, 0, 1));
  baud1_->setCurrentIndex(std::clamp(s.Baud1, 0, 3));
  parity_->setCurrentIndex(std::clamp(s.Parity, 0, 2));
  fail_->setChecked(s.Fail);
  remote_->setChecked(s.Remote);
  SelectPort(port2_, s.Port2);
  baud2_->setCurrentIndex(std::clamp(s.Baud2, 0, 4));
  slot2_->setValue(s.Slot2);
  messages_->setChecked(s.Messages);

  userName_->setText(AnsiToQString(s.User.UserName));
  company_->setText(AnsiToQString(s.User.Company));
  password_->setText(AnsiToQString(s.User.Password));
  logo_->setText(AnsiToQString(s.Logo));
  copyright_->setText(AnsiToQString(s.Copyright));
  security_->setValue(std::clamp(s.User.SecurityLevel, 0, 3));

  // The actions are copied; adding, editing and deleting work on this copy until
  // ControlsToSettings stores it.
  actionList_ = s.Actions;
  FillActionList();
  loading_ = false;
  // The final refresh sets every dependent control, also where a setter emitted no change signal
  // because the value was already the same.
  RefreshDependentControls();
}

// Mirrors SettingsToControls: precision index - 6, digits index + 4, and ports from item data
// rather than index, so a missing port's entry keeps its number.
void TSetupForm::ControlsToSettings() {
  TProgramSettings& s = settings_;
  s.Language = language_->currentIndex();
  s.Help = helpLanguage_->currentIndex();
  s.Precision = precision_->currentIndex() - 6;
  s.Decimal = decimal_->currentIndex();
  s.Adapt = adapt_->isChecked();
  s.Digits = digits_->currentIndex() + 4;

  s.ApplicationDirectory = QStringToAnsi(applicationFolder_->text());
  s.DataDirectory = QStringToAnsi(dataFolder_->text());
  s.ParamDirectory = QStringToAnsi(paramFolder_->text());
  s.PluginDirectory = QStringToAnsi(pluginFolder_->text());
  s.ReadOnly = readOnly_->isChecked();
  s.HelpTexts = helpTexts_->isChecked();
  s.Noname = noname_->isChecked();

  s.Good1 = colors_[0];
  s.Bad1 = colors_[1];
  s.Good2 = colors_[2];
  s.Bad2 = colors_[3];
  s.History = HistoryFromEntry(history_->value());
  s.CheckDisk = checkDisk_->isChecked();
  s.DiskWarn = FieldNumber(diskWarn_);
  s.DiskStop = FieldNumber(diskStop_);
  s.CheckData = checkData_->isChecked();
  s.DataNotice = FieldNumber(dataNotice_);
  s.DataWarn = FieldNumber(dataWarn_);
  s.Position = position_->currentIndex();
  s.Modeless = modeless_->isChecked();

  s.Port1 = port1_->currentData().toInt();
  s.Connection = connection_->currentIndex();
  s.Baud1 = baud1_->currentIndex();
  s.Parity = parity_->currentIndex();
  s.Fail = fail_->isChecked();
  s.Remote = remote_->isChecked();
  s.Port2 = port2_->currentData().toInt();
  s.Baud2 = baud2_->currentIndex();
  s.Slot2 = slot2_->value();
  s.Messages = messages_->isChecked();

  s.User.UserName = QStringToAnsi(userName_->text());
  s.User.Company = QStringToAnsi(company_->text());
  s.User.Password = QStringToAnsi(password_->text());
  s.User.SecurityLevel = security_->value();
  s.Logo = QStringToAnsi(logo_->text());
  s.Copyright = QStringToAnsi(copyright_->text());
  s.Actions = actionList_;
}

// Recomputes enabled, visible and text states that depend on other controls; it is called after
// loading and after any change of a controlling widget.
void TSetupForm::RefreshDependentControls() {
  digits_->setEnabled(adapt_->isChecked());
  diskWarn_->setEnabled(checkDisk_->isChecked());
  diskStop_->setEnabled(checkDisk_->isChecked());
  dataNotice_->setEnabled(checkData_->isChecked());
  dataWarn_->setEnabled(checkData_->isChecked());

  // Index 0 of port1_ is the "keine" entry, so the serial settings are greyed while no port is
  // chosen.
  const bool hasPort = port1_->currentIndex() > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{connection_, baud1_, parity_, fail_}) {
    w->setEnabled(hasPort);
  }
  const bool halfduplex = setup_.Manual().Halfduplex;
  connectionText_->setText(ConnectionText(connection_->currentIndex(), halfduplex));
  // The warning shows only for RS-485 (index 1) when setup_.Manual() reports half duplex.
  halfduplexWarning_->setVisible(connection_->currentIndex() == 1 && halfduplex);

  const bool remote = remote_->isChecked();
  // Index 0 of port2_ is TCP/IP: then the TCP port spin box is shown and the baud list hidden, and
  // the shared label changes to match.
  const bool tcp = port2_->currentIndex() == 0;
  port2_->setEnabled(remote);
  messages_->setEnabled(remote);
  baud2_->setEnabled(remote);
  slot2_->setEnabled(remote);
  baud2_->setVisible(!tcp);
  slot2_->setVisible(tcp);
  baud2Label_->setText(tcp ? Translate(QStringLiteral("TCP/IP Port"))
                           : Translate(QStringLiteral("Baudrate")));

  // A missing, unreadable or empty logo path gives a null pixmap and an empty preview; otherwise
  // the image is scaled into the 120 by 60 frame keeping its aspect ratio.
  const QPixmap logo(logo_->text());
  logoPreview_->setPixmap(logo.isNull() ? QPixmap()
                                        : logo.scaled(logoPreview_->size(), Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));
  RefreshFolderNote();
}

void TSetupForm::RefreshFolderNote() {
  // Returns early while the storage page's note or last folder field has not been made yet.
  if (folderNote_ == nullptr || pluginFolder_ == nullptr) {
    return;
  }
  TConfiguredFolders configured;
  configured.Application = applicationFolder_->text().toStdString();
  configured.Data = dataFolder_->text().toStdString();
  configured.Parameter = paramFolder_->text().toStdString();
  configured.Plugin = pluginFolder_->text().toStdString();
  // The note shows when the folders in the fields differ from the folders in effect, which
  // setup_.Folders() supplies.
  folderNote_->setVisible(FoldersDiffer(configured, setup_.Folders()));
}

void TSetupForm::SetUserPageEditable(bool editable) {
  // Greyed as well as read-only, so that the page does not look as if it
  // took input before "Ändern ..." unlocked it.
  for (QLineEdit* edit : {userName_, company_, password_, logo_, copyright_}) {
    edit->setReadOnly(!editable);
    edit->setEnabled(editable);
  }
  logoButton_->setEnabled(editable);
  security_->setEnabled(editable);
  securityLevels_->setEnabled(editable);
  // The unlock button is only enabled while the page is locked.
  changeUser_->setEnabled(!editable);
}

// Reads the port numbers from item data; when PortsCollide says the two channels clash, the combo
// the user just changed goes back to item 0. Example: device on port 3, "Aktiv" ticked, host set
// to port 3 gives a beep and host TCP/IP.
void TSetupForm::PortChanged(QComboBox* changed) {
  const int port1 = port1_->currentData().toInt();
  const int port2 = port2_->currentData().toInt();
  if (PortsCollide(port1, port2, remote_->isChecked())) {
    if (context_.Prompts != nullptr) {
      context_.Prompts->Beep();
    }
    changed->setCurrentIndex(0);
  }
  RefreshDependentControls();
}

// A cancelled colour dialog returns an invalid colour, so the stored value stays.
void TSetupForm::ChooseColor(int index) {
  const QColor chosen =
      QColorDialog::getColor(FromWindowsColor(colors_[static_cast<std::size_t>(index)]), this);
  if (chosen.isValid()) {
    colors_[static_cast<std::size_t>(index)] = ToWindowsColor(chosen);
    ShowColors();
  }
}

// Button i shows colors_[i]; both have four entries once the display page is built. Example: value
// 0x0000FF is shown as "#ff0000".
void TSetupForm::ShowColors() {
  for (std::size_t i = 0; i < colorButtons_.size(); ++i) {
    colorButtons_[i]->setStyleSheet(
        QStringLiteral("background-color: %1").arg(FromWindowsColor(colors_[i]).name()));
  }
}

// The field text goes through ResolveFolderPath with the program folder; a warning follows when
// the result is empty, does not exist or cannot be opened.
void TSetupForm::OpenFolder(const QString& configured) {
  const QString folder = QString::fromStdString(
      ResolveFolderPath(configured.toStdString(), setup_.Folders().ProgramFolder));
  if (!folder.isEmpty() && QDir(folder).exists() &&
      QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    return;
  }
  if (context_.Prompts != nullptr) {
    context_.Prompts->Beep();
    context_.Prompts->MessageBox(
        windowTitle(),
        Translate(QStringLiteral("Der Ordner \"%1\" kann nicht geöffnet werden.")).arg(folder),
        TPromptIcon::Warning, TPromptButtons::Ok);
  }
}

// A chosen folder always gets a trailing '/', e.g. "/data/logs" becomes "/data/logs/"; cancelling
// returns an empty name and changes nothing.
void TSetupForm::ChooseFolder(QLineEdit* edit, const QString& title) {
  const QString folder = QFileDialog::getExistingDirectory(this, title, edit->text());
  if (!folder.isEmpty()) {
    edit->setText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
  }
}

// The new rule is appended and selected before the editor opens; if an editor exists and it
// returns false, the rule is removed again. Without an editor the default rule stays in the list.
void TSetupForm::AddAction() {
  TActionRec rule = DefaultActionRule();
  rule.Storage = 0;
  actionList_.push_back(rule);
  const int row = static_cast<int>(actionList_.size()) - 1;
  FillActionList(row);
  if (context_.EditAction && !context_.EditAction(actionList_.back())) {
    actionList_.pop_back();
    FillActionList();
    return;
  }
  // Redrawn after editing so the row shows the edited values, with the new row still selected.
  FillActionList(row);
}

// Edits the entry in actionList_ in place; the tree is only redrawn when the editor reports a
// change.
void TSetupForm::EditSelectedAction() {
  const int row = actions_->indexOfTopLevelItem(actions_->currentItem());
  if (!context_.EditAction || row < 0 || row >= static_cast<int>(actionList_.size())) {
    return;
  }
  if (context_.EditAction(actionList_[static_cast<std::size_t>(row)])) {
    FillActionList(row);
  }
}

// Deletes without asking; the rebuild of the tree drops the selection.
void TSetupForm::DeleteAction() {
  const int row = actions_->indexOfTopLevelItem(actions_->currentItem());
  if (row < 0 || row >= static_cast<int>(actionList_.size())) {
    return;
  }
  actionList_.erase(actionList_.begin() + row);
  FillActionList();
}

// loading_ is restored rather than cleared, because SettingsToControls calls this while it is
// still loading; during the fill, setCheckState would otherwise make the itemChanged handler write
// Active back.
void TSetupForm::FillActionList(int row) {
  const bool wasLoading = loading_;
  loading_ = true;
  actions_->clear();
  for (const TActionRec& a : actionList_) {
    auto* item = new QTreeWidgetItem(actions_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, a.Active ? Qt::Checked : Qt::Unchecked);
    TActionForm::ShowAction(a, item);
  }
  // A row outside the list yields no item, so nothing is selected.
  actions_->setCurrentItem(actions_->topLevelItem(row));
  loading_ = wasLoading;
  RefreshActionButtons();
}

// "Eigenschaften" also needs an EditAction callback; "Löschen" only needs a current row.
void TSetupForm::RefreshActionButtons() {
  const bool selected = actions_->currentItem() != nullptr;
  actionProperties_->setEnabled(selected && context_.EditAction != nullptr);
  actionDelete_->setEnabled(selected);
}

// Asks for the help topic of the page now shown; without a Help callback nothing happens.
void TSetupForm::HelpClick() {
  if (context_.Help) {
    context_.Help(HelpTopicOfPage(pages_->currentIndex()));
  }
}

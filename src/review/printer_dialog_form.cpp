/*
 * Builds the modal window for printing measurement protocols and keeps its controls in step with a
 * TPrinterDialog that holds the real settings. Each control's signal passes the user's edit to
 * that logic object. Edits that can change what other controls offer (printer, copies, page range,
 * report kind) then call ShowState, which copies the whole state back into every control. While
 * ShowState writes, binding_ is set, so the signals it fires are ignored instead of being fed back
 * into the logic. Execute refreshes the logic and shows the window. The print button checks the
 * paper, may ask for a PDF path, and stores the choice that Execute returns.
 */
#include "review/printer_dialog_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/file_dialogs.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

// dialog_ is built from context_.Printers after context_ has been moved in; this works only
// because context_ is declared before dialog_ in the class.
TPrinterDialogForm::TPrinterDialogForm(TContext context, QWidget* parent)
    : TDialogBase(context.Help, kHelpPrintProtocols, parent),
      context_(std::move(context)),
      dialog_(AvailablePrinters(context_.Printers)) {
  setObjectName(QStringLiteral("PrinterDialogForm"));
  setWindowTitle(Translate(QStringLiteral("Messprotokolle drucken")));
  // Printing is optional; without it the logic keeps whatever its constructor derived from the
  // printer list.
  if (context_.Printing) {
    dialog_.Load(context_.Printing());
  }

  auto* layout = new QVBoxLayout(this);
  auto* printerBox = new QGroupBox(Translate(QStringLiteral("Drucker")), this);
  auto* printerLayout = new QFormLayout(printerBox);
  ComboBoxPrinter_ = new QComboBox(printerBox);
  ComboBoxPaper_ = new QComboBox(printerBox);
  ComboBoxBin_ = new QComboBox(printerBox);
  printerLayout->addRow(Translate(QStringLiteral("Name:")), ComboBoxPrinter_);
  printerLayout->addRow(Translate(QStringLiteral("Papier:")), ComboBoxPaper_);
  printerLayout->addRow(Translate(QStringLiteral("Schacht:")), ComboBoxBin_);
  layout->addWidget(printerBox);

  auto* row = new QHBoxLayout;
  auto* colorBox = new QGroupBox(Translate(QStringLiteral("Farbe")), this);
  auto* colorLayout = new QVBoxLayout(colorBox);
  // The array position is the colour mode number itself: SetColorMode receives it here and
  // ShowState compares ColorMode() with it, so the order must not change.
  const char* const colorNames[3] = {"Schwarz/Weiss", "Farbig", "Graustufen"};
  for (int mode = 0; mode < 3; ++mode) {
    auto* radio = new QRadioButton(Translate(QString::fromUtf8(colorNames[mode])), colorBox);
    RadioColor_[static_cast<std::size_t>(mode)] = radio;
    colorLayout->addWidget(radio);
    // toggled fires both for the button that goes off and for the one that comes on; only the "on"
    // signal is forwarded, so one click sets the mode once.
    connect(radio, &QRadioButton::toggled, this, [this, mode](bool on) {
      if (on && !binding_) {
        dialog_.SetColorMode(mode);
      }
    });
  }
  row->addWidget(colorBox);

  auto* copiesBox = new QGroupBox(Translate(QStringLiteral("Kopien")), this);
  auto* copiesLayout = new QVBoxLayout(copiesBox);
  SpinCopies_ = new QSpinBox(copiesBox);
  SpinCopies_->setRange(0, 999);
  CheckBoxCollation_ = new QCheckBox(Translate(QStringLiteral("Sortieren")), copiesBox);
  copiesLayout->addWidget(SpinCopies_);
  copiesLayout->addWidget(CheckBoxCollation_);
  row->addWidget(copiesBox);

  auto* pagesBox = new QGroupBox(Translate(QStringLiteral("Seiten")), this);
  auto* pagesLayout = new QGridLayout(pagesBox);
  RadioAll_ = new QRadioButton(Translate(QStringLiteral("Alles")), pagesBox);
  RadioPages_ = new QRadioButton(Translate(QStringLiteral("Seiten")), pagesBox);
  SpinMaximum_ = new QSpinBox(pagesBox);
  SpinMaximum_->setRange(1, 9999);
  pagesLayout->addWidget(RadioAll_, 0, 0, 1, 2);
  pagesLayout->addWidget(RadioPages_, 1, 0);
  pagesLayout->addWidget(new QLabel(Translate(QStringLiteral("Maximal")), pagesBox), 2, 0);
  pagesLayout->addWidget(SpinMaximum_, 2, 1);
  row->addWidget(pagesBox);
  layout->addLayout(row);

  auto* kindBox = new QGroupBox(Translate(QStringLiteral("Druckfunktion")), this);
  auto* kindLayout = new QGridLayout(kindBox);
  const char* const kindNames[3] = {"Seite", "Liste", "Schar"};
  for (int k = 0; k < 3; ++k) {
    auto* radio = new QRadioButton(Translate(QString::fromUtf8(kindNames[k])), kindBox);
    RadioKind_[static_cast<std::size_t>(k)] = radio;
    kindLayout->addWidget(radio, k, 0);
    // Report kinds count from 1, so button k stands for TReportKind k + 1; RadioKind in the header
    // subtracts 1 for the reverse lookup. ShowState follows because the zoom box's enabled state
    // and the file text are read back from the logic.
    connect(radio, &QRadioButton::toggled, this, [this, k](bool on) {
      if (on && !binding_) {
        dialog_.SetKind(static_cast<TReportKind>(k + 1));
        ShowState();
      }
    });
  }
  ComboBoxZoom_ = new QComboBox(kindBox);
  ComboBoxZoom_->addItems(TPrinterDialog::ZoomNames());
  kindLayout->addWidget(new QLabel(Translate(QStringLiteral("Zoomeinstellung")), kindBox), 0, 1);
  kindLayout->addWidget(ComboBoxZoom_, 1, 1);
  LabelFiles_ = new QLabel(kindBox);
  kindLayout->addWidget(LabelFiles_, 3, 0, 1, 2);
  layout->addWidget(kindBox);

  CheckBoxPreview_ = new QCheckBox(Translate(QStringLiteral("Vorschau")), this);
  layout->addWidget(CheckBoxPreview_);

  // ButtonOK_, connected to the print handler below, is a member of TDialogBase and not of this
  // form.
  QDialogButtonBox* buttons = CreateButtonRow(Translate(QStringLiteral("Drucken")), false);
  ButtonSave_ = buttons->addButton(Translate(QStringLiteral("Einstellungen sichern")),
                                   QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);

  // Printer changes go through PrinterChanged, which also drops the index -1 a cleared combo box
  // reports.
  connect(ComboBoxPrinter_, &QComboBox::currentIndexChanged, this,
          &TPrinterDialogForm::PrinterChanged);
  connect(ComboBoxPaper_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!binding_) {
      dialog_.SelectPaper(index);
    }
  });
  connect(ComboBoxBin_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!binding_) {
      dialog_.SelectBin(index);
    }
  });
  // ShowState follows so that the collation box takes its enabled state from the logic for the new
  // count.
  connect(SpinCopies_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!binding_) {
      dialog_.SetCopies(value);
      ShowState();
    }
  });
  connect(CheckBoxCollation_, &QCheckBox::toggled, this, [this](bool on) {
    if (!binding_) {
      dialog_.SetCollation(on);
    }
  });
  // This handler passes both on and off. RadioPages_ has no handler of its own, because leaving
  // "Alles" is what switches the page limit on; ShowState then enables SpinMaximum_ to match.
  connect(RadioAll_, &QRadioButton::toggled, this, [this](bool on) {
    if (!binding_) {
      dialog_.SetAllPages(on);
      ShowState();
    }
  });
  connect(SpinMaximum_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!binding_) {
      dialog_.SetMaxPages(value);
    }
  });
  connect(ComboBoxZoom_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!binding_) {
      dialog_.SetZoomIndex(index);
    }
  });
  connect(CheckBoxPreview_, &QCheckBox::toggled, this, [this](bool on) {
    if (!binding_) {
      dialog_.SetPreview(on);
    }
  });
  connect(ButtonSave_, &QPushButton::clicked, this, &TPrinterDialogForm::ButtonSaveClick);
  connect(ButtonOK_, &QPushButton::clicked, this, &TPrinterDialogForm::ButtonPrintClick);
  // The first fill of the controls; Execute fills them again before showing.
  ShowState();
}

// The three lists are rebuilt on every call because paper and bin names depend on the chosen
// printer. clear(), addItems and setCurrentIndex all emit currentIndexChanged, and binding_ stops
// those signals from reaching dialog_.
void TPrinterDialogForm::ShowState() {
  binding_ = true;
  ComboBoxPrinter_->clear();
  ComboBoxPrinter_->addItems(dialog_.PrinterNames());
  ComboBoxPrinter_->setCurrentIndex(dialog_.PrinterIndex());
  ComboBoxPaper_->clear();
  ComboBoxPaper_->addItems(dialog_.PaperNames());
  ComboBoxPaper_->setCurrentIndex(dialog_.PaperIndex());
  ComboBoxBin_->clear();
  // Only the display text is translated, so each combo index still matches the logic's bin index.
  QStringList bins = dialog_.BinNames();
  for (QString& bin : bins) {
    bin = Translate(bin);
  }
  ComboBoxBin_->addItems(bins);
  ComboBoxBin_->setCurrentIndex(dialog_.BinIndex());
  for (int mode = 0; mode < 3; ++mode) {
    RadioColor_[static_cast<std::size_t>(mode)]->setChecked(dialog_.ColorMode() == mode);
  }
  SpinCopies_->setValue(dialog_.Copies());
  CheckBoxCollation_->setEnabled(dialog_.CollationEnabled());
  CheckBoxCollation_->setChecked(dialog_.Collation());
  RadioAll_->setChecked(dialog_.AllPages());
  RadioPages_->setChecked(!dialog_.AllPages());
  SpinMaximum_->setEnabled(dialog_.PageLimitEnabled());
  SpinMaximum_->setValue(dialog_.MaxPages());
  for (int k = 0; k < 3; ++k) {
    RadioKind_[static_cast<std::size_t>(k)]->setChecked(static_cast<int>(dialog_.Kind()) == k + 1);
  }
  ComboBoxZoom_->setEnabled(dialog_.ZoomEnabled());
  ComboBoxZoom_->setCurrentIndex(dialog_.ZoomIndex());
  CheckBoxPreview_->setChecked(dialog_.Preview());
  LabelFiles_->setText(dialog_.FileChoiceText());
  binding_ = false;
}

// A combo box that has been cleared or is empty reports -1, and that value is never passed to
// SelectPrinter.
void TPrinterDialogForm::PrinterChanged(int index) {
  if (binding_ || index < 0) {
    return;
  }
  dialog_.SelectPrinter(index);
  // A new printer brings new paper and bin lists, so all controls are refreshed.
  ShowState();
}

// Shown() is called before ShowState so that the logic can refresh itself first. choice is written
// only on Accepted; after a cancel it keeps what the caller passed in.
bool TPrinterDialogForm::Execute(TPrintChoice& choice) {
  dialog_.Shown();
  ShowState();
  if (exec() != QDialog::Accepted) {
    return false;
  }
  choice = choice_;
  return true;
}

// Saves the current settings without closing the window; nothing happens when no SavePrinting
// callback is given.
void TPrinterDialogForm::ButtonSaveClick() {
  if (context_.SavePrinting) {
    context_.SavePrinting(dialog_.Settings());
  }
}

void TPrinterDialogForm::ButtonPrintClick() {
  TPrintChoice choice;
  // When Accept refuses, the window stays open with the user's settings intact after the message.
  if (!dialog_.Accept(choice)) {
    context_.Prompts.Beep(TBeep::Warning);
    context_.Prompts.MessageBox(windowTitle(),
                                Translate(QStringLiteral("Das Papierformat ist zu klein.")),
                                TPromptIcon::Error, TPromptButtons::Ok);
    return;
  }
  // A path is asked for only when a PDF file is written without preview.
  if (choice.Setup.PdfFile && !choice.Setup.Preview) {
    TFileDialogRequest request;
    request.Title = Translate(QStringLiteral("Messprotokolle drucken"));
    request.Filter = Translate(QStringLiteral("PDF-Dateien (*.pdf)|*.pdf"));
    request.DefaultExtension = QStringLiteral("pdf");
    request.Folder = context_.PdfFolder ? context_.PdfFolder() : QDir::homePath();
    request.FileName = QString::fromUtf8(kProtocolReportDocument) + QStringLiteral(".pdf");
    request.AskOverwrite = true;
    QString path;
    // Cancelling the file dialog leaves the print window open and stores nothing.
    if (!context_.FileDialogs.SaveFile(request, path)) {
      return;
    }
    choice.Setup.PdfPath = path;
  }
  // choice_ is stored before accept(), because Execute reads it once exec() returns.
  choice_ = choice;
  accept();
}

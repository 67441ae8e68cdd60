/*
 * Shows a parameter file's origin, status and signature, lets the user pick the common settings,
 * program slots and help texts to include, and prints the resulting report to a printer or a PDF
 * file. ExecuteReport opens the file in report_, ShowReport and ShowSlots copy report_'s state
 * into the widgets, and user toggles write back into report_ and rebuild it through CreateReport.
 * The binding_ flag, set while widgets are filled, stops the toggle handlers from feeding
 * programmatic changes back into report_. While printing, the Print button turns into a cancel
 * button, and the per-page callback pumps events so that a click can stop the job.
 */
#include "parameters/report_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/ansi.h"
#include "platform/file_dialogs.h"
#include "platform/log_message.h"
#include "platform/printers.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

// Black, and any value that is not one of the listed enumerators, falls through to black.
QColor VerdictQColor(TVerdictColour colour) {
  switch (colour) {
    case TVerdictColour::Red:
      return Qt::red;
    case TVerdictColour::Grey:
      return Qt::gray;
    case TVerdictColour::Blue:
      return Qt::blue;
    case TVerdictColour::Black:
      break;
  }
  return Qt::black;
}

// The PDF pseudo-printer is shown under a translated label instead of its own name.
QString PrinterShownName(const TPrinterInfo& printer) {
  return printer.IsPdfFile ? Translate(QStringLiteral("PDF-Datei")) : printer.Name;
}

}  // namespace

TReportForm::TReportForm(TContext context, QWidget* parent)
    : TDialogBase(context.Help, kHelpReport, parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("ReportForm"));
  setWindowTitle(Translate(QStringLiteral("Geräteparameter drucken")));

  auto* layout = new QVBoxLayout(this);
  auto* origin = new QGroupBox(Translate(QStringLiteral("Datei")), this);
  auto* originLayout = new QGridLayout(origin);
  LabelPath_ = new QLabel(origin);
  StatusSymbol_ = new QLabel(origin);
  LabelStatus_ = new QLabel(origin);
  LabelDate_ = new QLabel(origin);
  LabelSignature_ = new QLabel(origin);
  LabelSignature_->setWordWrap(true);
  originLayout->addWidget(LabelPath_, 0, 0, 1, 2);
  originLayout->addWidget(StatusSymbol_, 1, 0);
  originLayout->addWidget(LabelStatus_, 1, 1);
  originLayout->addWidget(LabelDate_, 2, 1);
  originLayout->addWidget(LabelSignature_, 3, 1);
  originLayout->setColumnStretch(1, 1);
  layout->addWidget(origin);

  auto* selection = new QGroupBox(Translate(QStringLiteral("Auswahl")), this);
  auto* selectionLayout = new QVBoxLayout(selection);
  CheckBoxCommon_ = new QCheckBox(Translate(QStringLiteral("Grundeinstellung")), selection);
  selectionLayout->addWidget(CheckBoxCommon_);
  auto* grid = new QGridLayout;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    auto* box = new QCheckBox(selection);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(slot));
    SlotBoxes_[static_cast<std::size_t>(slot)] = box;
    // Fills columns eight slots high: slot 10 goes to row 2, column 1.
    grid->addWidget(box, slot % 8, slot / 8);
    // Skipped while binding_ is set, so the setChecked calls in ShowSlots do not write ticks back
    // into report_.
    connect(box, &QCheckBox::toggled, this, [this, slot](bool on) {
      if (!binding_) {
        report_.SetSlotTicked(slot, on);
        SelectionChanged();
      }
    });
  }
  selectionLayout->addLayout(grid);
  auto* modes = new QHBoxLayout;
  RadioAll_ = new QRadioButton(Translate(QStringLiteral("Alle Programme")), selection);
  RadioNamed_ = new QRadioButton(Translate(QStringLiteral("Benannte Programme")), selection);
  CheckBoxHelpTexts_ = new QCheckBox(Translate(QStringLiteral("Hilfstexte")), selection);
  modes->addWidget(RadioAll_);
  modes->addWidget(RadioNamed_);
  modes->addStretch(1);
  modes->addWidget(CheckBoxHelpTexts_);
  selectionLayout->addLayout(modes);
  layout->addWidget(selection);

  LabelPrinter_ = new QLabel(this);
  layout->addWidget(LabelPrinter_);
  Progress_ = new QProgressBar(this);
  Progress_->setTextVisible(false);
  layout->addWidget(Progress_);

  auto* buttons = new QHBoxLayout;
  ButtonPrint_ = new QPushButton(Translate(QStringLiteral("Drucken")), this);
  ButtonClose_ = new QPushButton(Translate(QStringLiteral("Schließen")), this);
  ButtonHelpReport_ = new QPushButton(Translate(QStringLiteral("Hilfe")), this);
  buttons->addStretch(1);
  buttons->addWidget(ButtonPrint_);
  buttons->addWidget(ButtonClose_);
  buttons->addWidget(ButtonHelpReport_);
  layout->addLayout(buttons);
  MakeOnlyDefault(ButtonPrint_, {ButtonClose_, ButtonHelpReport_});

  connect(CheckBoxCommon_, &QCheckBox::toggled, this, [this](bool on) {
    if (!binding_) {
      report_.SetCommonTicked(on);
      SelectionChanged();
    }
  });
  // Only RadioAll_ is connected. Both radio buttons share a parent and are therefore
  // auto-exclusive, so choosing RadioNamed_ switches RadioAll_ off and this handler carries that
  // change. The slot boxes are then refreshed, because their captions, states and ticks are read
  // from report_ again.
  connect(RadioAll_, &QRadioButton::toggled, this, [this](bool on) {
    if (!binding_) {
      report_.SetAllPrograms(on);
      ShowSlots();
      SelectionChanged();
    }
  });
  connect(CheckBoxHelpTexts_, &QCheckBox::toggled, this, [this](bool on) {
    if (!binding_) {
      report_.SetHelpTexts(on);
      SelectionChanged();
    }
  });
  connect(ButtonPrint_, &QPushButton::clicked, this, &TReportForm::ButtonPrintClick);
  connect(ButtonClose_, &QPushButton::clicked, this, &TReportForm::ButtonCloseClick);
  connect(ButtonHelpReport_, &QPushButton::clicked, this, &TDialogBase::ButtonHelpClick);
  // The help button is shown only when the context supplies a help-topic opener.
  ButtonHelpReport_->setVisible(static_cast<bool>(context_.Help));
}

// Returns false without showing the dialog when the file cannot be opened. Otherwise it returns
// true only when the dialog is accepted, which happens through the Close button.
bool TReportForm::ExecuteReport(const std::string& path) {
  LogTrace("TReportForm.Execute", path);
  if (!report_.Open(path, context_.Options())) {
    context_.Prompts.Beep(TBeep::Warning);
    context_.Prompts.MessageBox(Translate(QStringLiteral("Fehler")), UnreadableReportText(path),
                                TPromptIcon::Error, TPromptButtons::Ok);
    return false;
  }
  ShowReport();
  return exec() == QDialog::Accepted;
}

void TReportForm::ShowReport() {
  // binding_ stays set until the check boxes and radio buttons are filled, so their toggled
  // handlers ignore these changes.
  binding_ = true;
  const QString path = QString::fromStdString(report_.Path());
  // Elides on the left at 520 px so the file name at the end stays visible; the tooltip holds the
  // full path.
  LabelPath_->setText(QFontMetrics(LabelPath_->font()).elidedText(path, Qt::ElideLeft, 520));
  LabelPath_->setToolTip(path);
  const QStyle::StandardPixmap symbol =
      report_.StatusSymbol() == 1 ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning;
  StatusSymbol_->setPixmap(style()->standardIcon(symbol).pixmap(16, 16));
  StatusSymbol_->setProperty("symbol", report_.StatusSymbol());
  LabelStatus_->setText(report_.StatusText());
  LabelDate_->setText(report_.DateText());
  LabelSignature_->setText(report_.SignatureText());
  QPalette palette = LabelSignature_->palette();
  palette.setColor(QPalette::WindowText, VerdictQColor(report_.SignatureColour()));
  LabelSignature_->setPalette(palette);
  CheckBoxCommon_->setEnabled(report_.HasCommon());
  CheckBoxCommon_->setChecked(report_.CommonTicked());
  RadioAll_->setChecked(report_.AllPrograms());
  RadioNamed_->setChecked(!report_.AllPrograms());
  CheckBoxHelpTexts_->setChecked(report_.HelpTexts());
  binding_ = false;
  // ShowSlots sets and clears binding_ itself, which is why binding_ is cleared before it is
  // called.
  ShowSlots();
  ShowPrinter();
  Progress_->setValue(0);
  ButtonPrint_->setText(Translate(QStringLiteral("Drucken")));
  // Builds the report once the widgets mirror report_'s selection.
  report_.CreateReport();
}

void TReportForm::ShowSlots() {
  binding_ = true;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    QCheckBox* box = SlotBox(slot);
    box->setText(report_.SlotCaption(slot));
    // Absent slots are greyed out, but their tick is still taken from report_.
    box->setEnabled(report_.SlotState(slot) != TSlotState::Absent);
    box->setChecked(report_.SlotTicked(slot));
  }
  binding_ = false;
}

void TReportForm::SelectionChanged() {
  report_.CreateReport();
}

void TReportForm::ShowPrinter() {
  const TPrintingSettings printing = context_.Printing();
  const std::vector<TPrinterInfo> printers = AvailablePrinters(context_.Printers);
  // Resolves the saved printer and paper the same way Print does, so the label names what Print
  // will use.
  const TPrinterInfo& printer = printers[static_cast<std::size_t>(
      ChoosePrinter(printers, QString::fromStdString(printing.Printer)))];
  const TPaperInfo* paper = ChoosePaper(printer, QString::fromStdString(printing.Paper));
  // The translated pattern uses "%0:s" and "%1:s" placeholders, which are replaced literally
  // rather than through QString::arg.
  LabelPrinter_->setText(
      Translate(QStringLiteral("Drucker: %0:s, Papier: %1:s"))
          .replace(QStringLiteral("%0:s"), PrinterShownName(printer))
          .replace(QStringLiteral("%1:s"), paper != nullptr ? paper->Name : QString()));
}

void TReportForm::ButtonPrintClick() {
  // Print pumps events, so a second click on this button arrives while printing_ is still true; it
  // only requests cancellation.
  if (printing_) {
    cancelled_ = true;
    return;
  }
  printing_ = true;
  cancelled_ = false;
  ButtonPrint_->setText(Translate(QStringLiteral("Abbrechen")));
  // Close is disabled during printing so the dialog cannot be accepted while the job runs.
  ButtonClose_->setEnabled(false);
  Print();
  ButtonClose_->setEnabled(true);
  ButtonPrint_->setText(Translate(QStringLiteral("Drucken")));
  printing_ = false;
}

void TReportForm::Print() {
  // Rebuilds the report so that the page count and the painted lines match the current selection.
  report_.CreateReport();
  // Printer and paper as last saved by the printer dialog; this window
  // never changes them.
  const TPrintingSettings printing = context_.Printing();
  const std::vector<TPrinterInfo> printers = AvailablePrinters(context_.Printers);
  const TPrinterInfo& printer = printers[static_cast<std::size_t>(
      ChoosePrinter(printers, QString::fromStdString(printing.Printer)))];
  const TPaperInfo* paper = ChoosePaper(printer, QString::fromStdString(printing.Paper));
  // Falls back to A4 when no paper was matched.
  const QPageSize pageSize = paper != nullptr ? PageSizeOf(*paper) : QPageSize(QPageSize::A4);

  TReportHeader header = context_.Header();
  header.Title = Translate(QStringLiteral("Geräteparameter"));
  header.Subtitle = ShortenedReportPath(QString::fromStdString(report_.Path()));
  header.PaperName = pageSize.name();
  header.PrinterName = PrinterShownName(printer);

  // The page count from the number of report lines sets the progress range, and the paint callback
  // reports page numbers against it.
  const int pages = ReportPageCount(static_cast<int>(report_.Lines().size()));
  Progress_->setRange(0, pages);
  Progress_->setValue(0);
  const auto tooSmall = [this] {
    context_.Prompts.Beep(TBeep::Warning);
    context_.Prompts.MessageBox(Translate(QStringLiteral("Fehler")),
                                Translate(QStringLiteral("Das Papierformat ist zu klein.")),
                                TPromptIcon::Error, TPromptButtons::Ok);
  };
  TPaintResult result = TPaintResult::Done;
  QString failure;
  if (printer.IsPdfFile) {
    TFileDialogRequest request;
    request.Title = Translate(QStringLiteral("Geräteparameter drucken"));
    request.Filter = Translate(QStringLiteral("PDF-Dateien (*.pdf)|*.pdf"));
    request.DefaultExtension = QStringLiteral("pdf");
    const QFileInfo source(QString::fromStdString(report_.Path()));
    request.Folder = source.absolutePath();
    // Suggests the report file's base name with ".pdf" in the same folder; cancelling the save
    // dialog returns without painting anything.
    request.FileName = source.completeBaseName() + QStringLiteral(".pdf");
    request.AskOverwrite = true;
    QString target;
    if (!context_.FileDialogs.SaveFile(request, target)) {
      return;
    }
    QPdfWriter writer(target);
    writer.setTitle(QString::fromUtf8(kParameterReportDocument));
    writer.setCreator(header.ProgramName);
    // When the paper cannot be applied, the "too small" message is shown and nothing is painted.
    if (!ApplyPaper(writer, pageSize)) {
      tooSmall();
      return;
    }
    // Called per page: it advances the bar, lets a cancel click be processed, and stops painting
    // by returning false.
    result = PaintReportLines(writer, report_.Lines(), header, [this](int page) {
      Progress_->setValue(page);
      QApplication::processEvents();
      return !cancelled_;
    });
    // The failure text is prepared here but shown only when the result is Failed.
    failure =
        Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!")).arg(target);
  } else {
    QPrinter device(QPrinter::HighResolution);
    device.setPrinterName(printer.Name);
    device.setDocName(QString::fromUtf8(kParameterReportDocument));
    device.setDuplex(QPrinter::DuplexNone);
    if (!ApplyPaper(device, pageSize)) {
      tooSmall();
      return;
    }
    // The printer branch also aborts the QPrinter job on cancel, so pages already sent are
    // discarded.
    result = PaintReportLines(device, report_.Lines(), header, [this, &device](int page) {
      Progress_->setValue(page);
      QApplication::processEvents();
      if (cancelled_) {
        device.abort();
      }
      return !cancelled_;
    });
    failure = Translate(QStringLiteral("Der Druckauftrag ist fehlgeschlagen."));
  }
  // The bar is full only on success; a cancelled or failed run resets it to 0. Only Failed is
  // logged and reported, so a cancel stays silent.
  Progress_->setValue(result == TPaintResult::Done ? pages : 0);
  if (result == TPaintResult::Failed) {
    LogMessage(3, QStringToAnsi(failure));
    context_.Prompts.Beep(TBeep::Warning);
    context_.Prompts.MessageBox(Translate(QStringLiteral("Fehler")), failure, TPromptIcon::Error,
                                TPromptButtons::Ok);
  }
}

void TReportForm::ButtonCloseClick() {
  // Accepting makes ExecuteReport return true.
  accept();
}

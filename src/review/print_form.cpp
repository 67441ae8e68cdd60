/*
 * Routes protocol reports to paper or PDF, and shows a small progress window around the print run.
 * TQtPrintSink chooses its path from the setup: a PDF file without preview goes straight to
 * TPdfPrintSink; a real printer with a bin keyword gets a temporary PDF that is submitted to its
 * queue; everything else goes through QPrinter, with or without the preview dialog. TPrintForm
 * owns a TProtocolPrint and gives it a sink, a visibility callback and a progress callback. Its
 * IProtocolOutput steps Prepare, Process (once per file) and Finish map onto BeginPrint,
 * PrintProtocol and FinishPrint.
 */
#include "review/print_form.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "platform/log_message.h"
#include "platform/translation.h"

TQtPrintSink::TQtPrintSink(QWidget* parent, TSubmit submit)
    : parent_(parent), submit_(submit ? std::move(submit) : TSubmit(SubmitPdfToQueue)) {}

TPaintResult TQtPrintSink::PrintToSlot(TProtocolReport& report, const TPrintSetup& setup,
                                       const TPrintProgress& progress) {
  // The temporary folder and the job's PDF are removed when this function returns, so submit_ must
  // be finished with the file before it returns.
  QTemporaryDir folder;
  if (!folder.isValid()) {
    LogMessage(kLevelError,
               "Printing: no temporary folder for the job to " + setup.Printer.toStdString());
    return TPaintResult::Failed;
  }
  // The copy keeps every field of the setup but sends the painting into the temporary PDF.
  TPrintSetup pdf = setup;
  pdf.PdfFile = true;
  pdf.PdfPath = folder.filePath(QStringLiteral("job.pdf"));
  const TPaintResult painted = pdf_.Print(report, pdf, progress);
  // Any result other than Done, failure or otherwise, is passed back unchanged, and nothing is
  // submitted.
  if (painted != TPaintResult::Done) {
    return painted;
  }
  // Only colour mode 1 marks the job as colour; modes 0 and 2 submit it without colour.
  TQueueJob job{setup.Printer,
                pdf.PdfPath.toStdString(),
                QString::fromUtf8(kProtocolReportDocument),
                setup.BinKeyword,
                setup.Copies,
                setup.Collation,
                setup.ColorMode == 1};
  QString error;
  if (!submit_(job, error)) {
    LogMessage(kLevelError, "Printing: the queue " + setup.Printer.toStdString() +
                                " refused the job: " + error.toStdString());
    return TPaintResult::Failed;
  }
  return TPaintResult::Done;
}

TPaintResult TQtPrintSink::Print(TProtocolReport& report, const TPrintSetup& setup,
                                 const TPrintProgress& progress) {
  // The order matters. With preview on, both the PDF case and the bin case fall through to
  // QPrinter, so a preview ignores the bin keyword.
  if (setup.PdfFile && !setup.Preview) {
    return pdf_.Print(report, setup, progress);
  }
  if (!setup.PdfFile && !setup.Preview && !setup.BinKeyword.isEmpty()) {
    return PrintToSlot(report, setup, progress);
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!setup.PdfFile) {
    printer.setPrinterName(setup.Printer);
  }
  printer.setDocName(QString::fromUtf8(kProtocolReportDocument));
  // A copy count below 1 is raised to 1.
  printer.setCopyCount(std::max(1, setup.Copies));
  printer.setCollateCopies(setup.Collation);
  printer.setDuplex(QPrinter::DuplexNone);
  printer.setColorMode(setup.ColorMode == 1 ? QPrinter::Color : QPrinter::GrayScale);
  // A paper that cannot be applied fails the print before any layout is done.
  if (!ApplyPaper(printer, PageSizeOf(setup.Paper))) {
    return TPaintResult::Failed;
  }
  // The layout is done once, before either branch. The preview may ask for repeated paints, and
  // each one reuses it.
  report.Layout();
  if (setup.Preview) {
    // The lambda holds report and setup by reference; exec is modal and returns before this
    // function does. The preview always reports Done, whether or not the person printed from it.
    QPrintPreviewDialog preview(&printer, parent_);
    preview.setWindowTitle(QString::fromUtf8(kProtocolReportDocument));
    QObject::connect(
        &preview, &QPrintPreviewDialog::paintRequested, &preview,
        [&report, &setup](QPrinter* target) { report.Paint(*target, setup.PageLimit); });
    preview.exec();
    return TPaintResult::Done;
  }
  // Only a direct print gets the progress callback.
  return report.Paint(printer, setup.PageLimit, progress);
}

TPrintForm::TPrintForm(TContext context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("PrintForm"));
  setWindowTitle(QString::fromUtf8(kProtocolReportDocument));
  auto* layout = new QVBoxLayout(this);
  LabelProgress_ = new QLabel(this);
  ButtonCancel_ = new QPushButton(Translate(QStringLiteral("Abbrechen")), this);
  layout->addWidget(LabelProgress_);
  layout->addWidget(ButtonCancel_);
  connect(ButtonCancel_, &QPushButton::clicked, this, &TPrintForm::ButtonCancelClick);

  // When no sink is given, the form creates its own TQtPrintSink and keeps it in ownSink_, so the
  // sink lives as long as print_.
  IPrintSink* sink = context.Sink;
  if (sink == nullptr) {
    ownSink_ = std::make_unique<TQtPrintSink>(this);
    sink = ownSink_.get();
  }
  // The visibility callback lets the print run show or hide this window, and the progress callback
  // updates its text.
  TProtocolPrint::TContext printContext{*sink,
                                        context.Dialog,
                                        std::move(context.DirectSetup),
                                        std::move(context.Options),
                                        std::move(context.PdfFolder),
                                        {},
                                        [this](bool visible) { setVisible(visible); },
                                        [this](int page, int pages) { ShowProgress(page, pages); }};
  print_ = std::make_unique<TProtocolPrint>(std::move(printContext));
}

TPrintForm::~TPrintForm() = default;

bool TPrintForm::Prepare(bool& all) {
  // Begins a print that is not direct; all is set only when that succeeds.
  if (!print_->BeginPrint(false)) {
    return false;
  }
  all = print_->AllFiles();
  return true;
}

bool TPrintForm::Process(const std::string& fileName) {
  // The result of PrintProtocol is not used; only a cancel stops the caller's loop over the files.
  print_->PrintProtocol(fileName, static_cast<int>(print_->ReportKind()), false);
  return !print_->Cancelled();
}

void TPrintForm::Finish() {
  print_->FinishPrint(false);
}

void TPrintForm::ButtonCancelClick() {
  print_->Cancel();
}

void TPrintForm::ShowProgress(int page, int pageCount) {
  // page counts from zero, so it is shown as page + 1.
  const QString text = PageOfText(page + 1, pageCount);
  setWindowTitle(text);
  LabelProgress_->setText(text);
  // The person may press "Abbrechen" between pages.
  QCoreApplication::processEvents();
}

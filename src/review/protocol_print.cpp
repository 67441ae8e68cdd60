/*
 * Collects protocol files into per-kind lists of a direct or interactive job and prints each list
 * as one report through the context's sink. BeginPrint arms a job, PrintProtocol adds files (a
 * direct job may print early), and FinishPrint prints what is left. PrintList is the single
 * printing path: it takes a list, builds its report and options, and records the job in printing_
 * while the sink runs so that Cancel reaches it. Without an active job, PrintProtocol and
 * FinishPrint return false.
 */
#include "review/protocol_print.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <cstdio>

#include "platform/log_message.h"
#include "platform/translation.h"

namespace {

// Converts the paper size from millimetres to report pixels and asks PaperMargins whether margins
// fit; the margins it computes are thrown away.
bool PaperFits(const TPaperInfo& paper) {
  TPaperMargins margins;
  return PaperMargins(MmToReportPixels(paper.WidthMm), MmToReportPixels(paper.HeightMm), margins);
}

const char* KindWord(TReportKind kind) {
  switch (kind) {
    case TReportKind::Page:
      return "page";
    case TReportKind::List:
      return "list";
    case TReportKind::Family:
      return "curve family";
  }
  // Reached only for a value outside the three cases; the log line then names no kind.
  return "";
}

}  // namespace

TPaintResult TPdfPrintSink::Print(TProtocolReport& report, const TPrintSetup& setup,
                                  const TPrintProgress& progress) {
  // No PDF path means no file to write, so the report fails before any layout work.
  if (setup.PdfPath.isEmpty()) {
    return TPaintResult::Failed;
  }
  // Creates the target folder first, since QPdfWriter does not create missing directories.
  QDir().mkpath(QFileInfo(setup.PdfPath).absolutePath());
  QPdfWriter writer(setup.PdfPath);
  writer.setTitle(QString::fromUtf8(kProtocolReportDocument));
  if (!ApplyPaper(writer, PageSizeOf(setup.Paper))) {
    return TPaintResult::Failed;
  }
  report.Layout();
  return report.Paint(writer, setup.PageLimit, progress);
}

TPrintSetup DirectSetupOf(const TPrintingSettings& printing,
                          const std::vector<TPrinterInfo>& printers) {
  TPrintSetup setup;
  setup.ColorMode = printing.Color;
  // A saved copy count of zero or less becomes one; collation only matters with at least two
  // copies.
  setup.Copies = std::max(1, printing.Copies);
  setup.Collation = printing.Collation && setup.Copies > 1;
  if (printers.empty()) {
    return setup;
  }
  const int index = ChoosePrinter(printers, QString::fromStdString(printing.Printer));
  const TPrinterInfo& printer = printers[static_cast<std::size_t>(index)];
  setup.Printer = printer.Name;
  setup.PdfFile = printer.IsPdfFile;
  if (const TPaperInfo* paper = ChoosePaper(printer, QString::fromStdString(printing.Paper))) {
    setup.Paper = *paper;
  }
  const QString bin = QString::fromStdString(printing.Bin);
  // An unknown saved bin keeps the default automatic bin and an empty keyword.
  if (printer.Bins.contains(bin)) {
    setup.Bin = bin;
    setup.BinKeyword = BinKeyword(printer, bin);
  }
  return setup;
}

std::string DirectPdfPath(const std::string& folder, TReportKind kind, const std::string& file,
                          const TSystemTime& now) {
  std::string base = folder;
  // Adds a separator only when one is missing, so "a/PDF" and "a/PDF/" give the same path.
  if (!base.empty() && base.back() != '/') {
    base += '/';
  }
  if (kind == TReportKind::Page) {
    // completeBaseName drops only the last suffix: "x/a.b.prt" gives "Messprotokoll a.b.pdf".
    return base + "Messprotokoll " +
           QFileInfo(QString::fromStdString(file)).completeBaseName().toStdString() + ".pdf";
  }
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", unsigned{now.Year},
                unsigned{now.Month}, unsigned{now.Day}, unsigned{now.Hour}, unsigned{now.Minute},
                unsigned{now.Second});
  return base + (kind == TReportKind::List ? "Liste " : "Kurvenschar ") + stamp + ".pdf";
}

TProtocolPrint::TProtocolPrint(TContext context) : context_(std::move(context)) {}

bool TProtocolPrint::BeginPrint(bool direct) {
  TJob& job = JobOf(direct);
  for (auto& list : job.Lists) {
    list.clear();
  }
  // Deactivating before any check makes a refused or cancelled begin leave the job inactive.
  job.Active = false;
  job.Direct = direct;
  job.Cancelled = false;
  if (direct) {
    job.Choice = {};
    if (context_.DirectSetup) {
      job.Choice.Setup = context_.DirectSetup();
    }
    // No box: measurement operation must go on.
    if (!PaperFits(job.Choice.Setup.Paper)) {
      LogMessage(kLevelError, "Direct printing refused: the paper is too small");
      return false;
    }
    // Direct printing always prints every page and never shows a preview, whatever DirectSetup
    // returned.
    job.Choice.Setup.PageLimit = 0;
    job.Choice.Setup.Preview = false;
  } else {
    if (context_.Dialog == nullptr || !context_.Dialog->Execute(job.Choice)) {
      return false;
    }
  }
  job.Active = true;
  return true;
}

bool TProtocolPrint::PrintProtocol(const std::string& fileName, int kind, bool direct) {
  if (kind < 1 || kind > 3) {
    return false;
  }
  TJob& job = JobOf(direct);
  if (!job.Active) {
    return false;
  }
  // Kinds 1 to 3 map onto TReportKind; Slot subtracts one, so kind 2 (list) lands in Lists[1].
  const auto reportKind = static_cast<TReportKind>(kind);
  job.Lists[Slot(reportKind)].push_back(fileName);
  if (direct && reportKind == TReportKind::Page) {
    return PrintList(job, reportKind);
  }
  if (direct && reportKind == TReportKind::List &&
      static_cast<int>(job.Lists[Slot(reportKind)].size()) >= kListLinesPerPage) {
    return PrintList(job, reportKind);
  }
  return true;
}

bool TProtocolPrint::FinishPrint(bool direct) {
  TJob& job = JobOf(direct);
  if (!job.Active) {
    return false;
  }
  // A cancel from before the finish does not carry over into it.
  job.Cancelled = false;
  if (!direct && context_.ShowProgress) {
    context_.ShowProgress(true);
  }
  bool ok = true;
  for (TReportKind kind : {TReportKind::Page, TReportKind::List, TReportKind::Family}) {
    if (!job.Lists[Slot(kind)].empty()) {
      // PrintList comes first in the expression, so every collected report is still printed after
      // an earlier one failed.
      ok = PrintList(job, kind) && ok;
    }
  }
  if (!direct && context_.ShowProgress) {
    context_.ShowProgress(false);
  }
  job.Active = false;
  return ok;
}

bool TProtocolPrint::PrintList(TJob& job, TReportKind kind) {
  std::vector<std::string> files = std::move(job.Lists[Slot(kind)]);
  // Clears the moved-from vector, whose state the standard leaves unspecified, so the next
  // PrintProtocol starts from an empty list.
  job.Lists[Slot(kind)].clear();
  if (job.Cancelled) {
    return true;
  }
  TProtocolReportOptions options;
  if (context_.Options) {
    options = context_.Options();
  }
  TPrintSetup setup = job.Choice.Setup;
  options.ColorMode = setup.ColorMode;
  options.ZoomMode = setup.ZoomMode;
  options.Header.PaperName = setup.Paper.Name;
  options.Header.PrinterName =
      setup.PdfFile ? Translate(QString::fromUtf8(kPdfFilePrinter)) : setup.Printer;
  if (job.Direct && setup.PdfFile) {
    const std::string folder = context_.PdfFolder ? context_.PdfFolder() : std::string();
    const TSystemTime now = context_.Now ? context_.Now() : ReadClock(false);
    // Only direct PDF prints get a generated path; files is never empty here, because every caller
    // added to or checked the list first.
    setup.PdfPath = QString::fromStdString(DirectPdfPath(folder, kind, files.front(), now));
  }
  TProtocolReport report(kind, std::move(files), std::move(options));
  TJob* const outer = printing_;
  // Saved and restored around the sink so that nested prints while progress processes events
  // cancel the innermost running job.
  printing_ = &job;
  const TPaintResult result = context_.Sink.Print(report, setup, [this, &job](int page, int pages) {
    if (context_.Progress) {
      context_.Progress(page, pages);
    }
    return !job.Cancelled;
  });
  printing_ = outer;
  if (result == TPaintResult::Failed) {
    LogMessage(kLevelError, std::string("Printing the protocol ") + KindWord(kind) + " failed");
    return false;
  }
  return true;
}

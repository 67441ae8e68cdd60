#pragma once

// The print flow of the protocol reports without widgets: a job collects
// files for its three reports (page, list, curve family) from BeginPrint
// through PrintProtocol to FinishPrint, and hands each report to a sink
// that owns the device. Measurement operation prints directly, without a
// dialog; the browser prints through the printer dialog. The two keep
// separate jobs, so that a browser print during a run neither empties the
// run's collected list and curve family nor ends it.

#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/time_utils.h"
#include "platform/printers.h"
#include "review/protocol_reports.h"
#include "settings/user_ini.h"

// Where and how a report is printed, as the printer dialog chose it.
struct TPrintSetup {
  QString Printer;
  bool PdfFile = false;
  QString PdfPath;  // the file of a PDF print
  TPaperInfo Paper;
  QString Bin = QString::fromUtf8(kAutomaticBin);
  QString BinKeyword;  // the slot's CUPS keyword; "" = the printer chooses
  int ColorMode = 2;
  int ZoomMode = 0;
  int Copies = 1;
  bool Collation = false;
  int PageLimit = 0;  // 0: all pages
  bool Preview = false;
};

// What the printer dialog gives back.
struct TPrintChoice {
  TPrintSetup Setup;
  bool AllFiles = true;
  TReportKind Kind = TReportKind::Page;
};

// Pages produced so far; false cancels the report.
using TPrintProgress = std::function<bool(int page, int pageCount)>;

class IPrintSink {
 public:
  virtual ~IPrintSink() = default;
  // Lays the report out and prints it (or shows its preview).
  virtual TPaintResult Print(TProtocolReport& report, const TPrintSetup& setup,
                             const TPrintProgress& progress) = 0;
};

// Writes the report as a PDF file at Setup.PdfPath (one copy).
class TPdfPrintSink : public IPrintSink {
 public:
  TPaintResult Print(TProtocolReport& report, const TPrintSetup& setup,
                     const TPrintProgress& progress) override;
};

class IPrinterChoice {
 public:
  virtual ~IPrinterChoice() = default;
  // The printer dialog, modal; false when cancelled.
  virtual bool Execute(TPrintChoice& choice) = 0;
};

// The setup that the user settings describe, for printing without dialog:
// the saved printer (when it is gone the system's default, else
// "PDF-Datei"), its saved paper, zoom mode 0, all pages.
TPrintSetup DirectSetupOf(const TPrintingSettings& printing,
                          const std::vector<TPrinterInfo>& printers);

// "Messprotokoll <stem>.pdf", "Liste <YYYYMMDD-hhmmss>.pdf",
// "Kurvenschar <YYYYMMDD-hhmmss>.pdf" in Folder.
std::string DirectPdfPath(const std::string& folder, TReportKind kind, const std::string& file,
                          const TSystemTime& now);

class TProtocolPrint {
 public:
  struct TContext {
    IPrintSink& Sink;
    // Null: interactive printing is refused.
    IPrinterChoice* Dialog = nullptr;
    // The setup for direct printing, read at each BeginPrint(true).
    std::function<TPrintSetup()> DirectSetup;
    // Header, colours and "Compare", read for every report.
    std::function<TProtocolReportOptions()> Options;
    // Where direct PDF files go (DataFolder + "PDF/").
    std::function<std::string()> PdfFolder;
    std::function<TSystemTime()> Now;
    // The progress window: shown for interactive printing only.
    std::function<void(bool visible)> ShowProgress;
    // Each page; the window shows "Seite %0:d von %1:d" and processes events.
    std::function<void(int page, int pageCount)> Progress;
  };

  explicit TProtocolPrint(TContext context);

  // Empties the job's lists; interactive: the printer dialog (false when
  // cancelled); direct: the settings' paper, false when it is too small.
  bool BeginPrint(bool direct);
  // Kind 1 page, 2 list, 3 curve family. Direct: a page prints at once and
  // every 47th list file prints the list so far. False when a report that
  // printed here failed.
  bool PrintProtocol(const std::string& fileName, int kind, bool direct = true);
  // Prints what the job collected (each report only when its list is not
  // empty) and ends the job. False when a report failed.
  bool FinishPrint(bool direct = true);
  // "Abbrechen": the running report and the rest of its job (the
  // interactive one when none prints).
  void Cancel() { (printing_ != nullptr ? *printing_ : interactive_).Cancelled = true; }
  bool Cancelled(bool direct = false) const { return JobOf(direct).Cancelled; }

  bool DirectActive() const { return direct_.Active; }
  bool AllFiles() const { return interactive_.Choice.AllFiles; }
  TReportKind ReportKind() const { return interactive_.Choice.Kind; }
  const std::vector<std::string>& Files(bool direct, TReportKind kind) const {
    return JobOf(direct).Lists[Slot(kind)];
  }

 private:
  struct TJob {
    bool Active = false;
    bool Direct = false;
    bool Cancelled = false;
    TPrintChoice Choice;
    std::array<std::vector<std::string>, 3> Lists;
  };
  static std::size_t Slot(TReportKind kind) { return static_cast<std::size_t>(kind) - 1; }
  TJob& JobOf(bool direct) { return direct ? direct_ : interactive_; }
  const TJob& JobOf(bool direct) const { return direct ? direct_ : interactive_; }
  // Prints and empties one list; false when the report failed.
  bool PrintList(TJob& job, TReportKind kind);

  TContext context_;
  TJob direct_;
  TJob interactive_;
  TJob* printing_ = nullptr;
};

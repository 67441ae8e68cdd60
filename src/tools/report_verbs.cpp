/*
 * Turns the "report" verb's arguments into PDF files without a window. ParseReportArguments looks
 * at the second word: it parses "report params" itself and hands "report protocol" to
 * ParseProtocolReport, which sets Protocol, and RunReport branches on that flag. The parameter
 * path opens a TParameterReport, builds its lines and paints them through a QPdfWriter on the PDF
 * printer's first paper. The protocol path checks the paper, rates each file as "protocol check"
 * would, and prints all files through TProtocolReport and a PDF sink.
 */
#include "tools/report_verbs.h"

#include <QPdfWriter>
#include <algorithm>
#include <ostream>

#include "common/ansi.h"
#include "platform/printers.h"
#include "platform/translation.h"
#include "protocols/protocol_data.h"
#include "review/protocol_print.h"
#include "review/protocol_reports.h"
#include "tools/exit_codes.h"
#include "tools/protocol_verbs.h"

namespace {

// Goes by sign only: any positive verdict is "valid", any negative one "invalid", 0 "none".
const char* SignatureWord(int verdict) {
  return verdict > 0 ? "valid" : verdict < 0 ? "invalid" : "none";
}

}  // namespace

namespace {

// Takes exactly one decimal digit, so "10", "-1" and "" fail before the range test; with 0..2, "2"
// passes, while "3" is stored in value but returns false.
bool IntegerIn(const std::string& text, int low, int high, int& value) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') {
    return false;
  }
  value = text[0] - '0';
  return value >= low && value <= high;
}

bool ParseProtocolReport(const std::vector<std::string>& verb, TReportArguments& arguments,
                         std::string& problem) {
  arguments.Protocol = true;
  // Index 0 is "report" and 1 is "protocol". Options and file names may come in any order: a word
  // starting with "--" must be a known option, and any other word is a file.
  for (std::size_t i = 2; i < verb.size(); ++i) {
    const std::string& argument = verb[i];
    const bool valued = argument == "--pdf" || argument == "--kind" || argument == "--zoom" ||
                        argument == "--color" || argument == "--paper";
    // Tested before an option takes its value, so "--pdf" as the last word gets "needs a value"
    // instead of reading past the end.
    if (valued && i + 1 >= verb.size()) {
      problem = argument + " needs a value";
      return false;
    }
    if (argument == "--pdf") {
      arguments.Pdf = verb[++i];
    } else if (argument == "--kind") {
      const std::string& kind = verb[++i];
      // The names give 1, 2 and 3, which RunProtocolReport casts to TReportKind as they stand.
      if (kind == "page") {
        arguments.Kind = 1;
      } else if (kind == "list") {
        arguments.Kind = 2;
      } else if (kind == "family") {
        arguments.Kind = 3;
      } else {
        problem = "--kind takes page, list or family";
        return false;
      }
    } else if (argument == "--zoom") {
      if (!IntegerIn(verb[++i], 0, 2, arguments.Zoom)) {
        problem = "--zoom takes 0, 1 or 2";
        return false;
      }
    } else if (argument == "--color") {
      if (!IntegerIn(verb[++i], 0, 2, arguments.Color)) {
        problem = "--color takes 0, 1 or 2";
        return false;
      }
    } else if (argument == "--paper") {
      arguments.Paper = verb[++i];
    } else if (argument.rfind("--", 0) == 0) {
      problem = "unknown option " + argument;
      return false;
    } else {
      arguments.Files.push_back(argument);
    }
  }
  // At least one file and an output are required; a repeated option keeps its last value.
  if (arguments.Files.empty() || arguments.Pdf.empty()) {
    problem = "report protocol needs FILE... and --pdf OUT";
    return false;
  }
  return true;
}

int RunProtocolReport(const TReportArguments& arguments, const TReportVerbContext& context) {
  const TPrinterInfo pdf = PdfFilePrinter();
  // A null paper, or a paper whose name differs from the name asked for, both count as an unknown
  // paper. An empty --paper accepts whatever ChoosePaper picks.
  const TPaperInfo* paper = ChoosePaper(pdf, QString::fromStdString(arguments.Paper));
  if (paper == nullptr ||
      (!arguments.Paper.empty() && paper->Name != QString::fromStdString(arguments.Paper))) {
    *context.Err << "trivalonctl: unknown paper " << arguments.Paper << "\n";
    return kExitUsage;
  }
  int status = 0;
  // Files are loaded here only to rate them, and the report gets just the paths. An unreadable or
  // non-protocol file is named on Err but stays in the list. Status keeps the highest
  // ProtocolCheckStatus, because higher is worse.
  for (const std::string& file : arguments.Files) {
    const TProtocolData data = LoadProtocolFile(file);
    const int fileStatus = ProtocolCheckStatus(data.State);
    if (data.State.Has(TLoadProblem::Unreadable) || data.State.Has(TLoadProblem::NotProtocol)) {
      *context.Err << "trivalonctl: " << file << ": " << LoadStateText(data.State).toStdString()
                   << "\n";
    }
    status = std::max(status, fileStatus);
  }

  TProtocolReportOptions options;
  options.ZoomMode = arguments.Zoom;
  options.ColorMode = arguments.Color;
  options.Colors = context.Colors;
  options.Compare = context.Compare;
  options.Header = context.Header;
  options.Header.PaperName = paper->Name;
  options.Header.PrinterName = Translate(QStringLiteral("PDF-Datei"));
  TProtocolReport report(static_cast<TReportKind>(arguments.Kind), arguments.Files,
                         std::move(options));
  TPrintSetup setup;
  setup.Paper = *paper;
  setup.PdfPath = QString::fromStdString(arguments.Pdf);
  TPdfPrintSink sink;
  // A failed PDF write returns kExitFileNotWritten, which replaces any file status gathered above.
  if (sink.Print(report, setup, {}) != TPaintResult::Done) {
    *context.Err << "trivalonctl: cannot write " << arguments.Pdf << "\n";
    return kExitFileNotWritten;
  }
  // Printed only on success, e.g. "out.pdf<TAB>3 pages"; the worst file status is returned, 0 when
  // all files are sound.
  const int pages = report.PageCount();
  *context.Out << arguments.Pdf << "\t" << pages << (pages == 1 ? " page" : " pages") << "\n";
  return status;
}

}  // namespace

bool ParseReportArguments(const std::vector<std::string>& verb, TReportArguments& arguments,
                          std::string& problem) {
  // Any second word but "protocol" must be "params", so "report" alone or "report foo" fails with
  // the same message.
  if (verb.size() >= 2 && verb[1] == "protocol") {
    return ParseProtocolReport(verb, arguments, problem);
  }
  if (verb.size() < 2 || verb[1] != "params") {
    problem = "report needs params or protocol";
    return false;
  }
  for (std::size_t i = 2; i < verb.size(); ++i) {
    const std::string& argument = verb[i];
    if (argument == "--named") {
      arguments.Named = true;
    } else if (argument == "--help-texts") {
      arguments.HelpTexts = true;
    } else if (argument == "--pdf") {
      if (i + 1 >= verb.size()) {
        problem = "--pdf needs a file name";
        return false;
      }
      arguments.Pdf = verb[++i];
    } else if (argument.rfind("--", 0) == 0) {
      problem = "unknown option " + argument;
      return false;
    } else if (arguments.File.empty()) {
      arguments.File = argument;
    } else {
      // A second positional word is refused rather than replacing the first file.
      problem = "report params takes one FILE";
      return false;
    }
  }
  if (arguments.File.empty() || arguments.Pdf.empty()) {
    problem = "report params needs FILE and --pdf OUT";
    return false;
  }
  return true;
}

int RunReport(const TReportArguments& arguments, const TReportVerbContext& context) {
  if (arguments.Protocol) {
    return RunProtocolReport(arguments, context);
  }
  // The settings' options are copied and only the two switches are replaced; without --named every
  // program is printed.
  TReportOptions options = context.Options;
  options.AllPrograms = !arguments.Named;
  options.HelpTexts = arguments.HelpTexts;
  TParameterReport report;
  // A file that cannot be opened ends the verb here with kExitFileRefused, before any PDF file is
  // created.
  if (!report.Open(arguments.File, options)) {
    *context.Err << "trivalonctl: " << UnreadableReportText(arguments.File).toStdString() << "\n";
    return kExitFileRefused;
  }
  report.CreateReport();

  const TPrinterInfo pdf = PdfFilePrinter();
  const QPageSize paper = PageSizeOf(pdf.Papers.front());
  TReportHeader header = context.Header;
  header.Title = Translate(QStringLiteral("Geräteparameter"));
  header.Subtitle = ShortenedReportPath(QString::fromStdString(arguments.File));
  header.PaperName = paper.name();
  header.PrinterName = Translate(QStringLiteral("PDF-Datei"));

  const QString out = QString::fromStdString(arguments.Pdf);
  TPaintResult result = TPaintResult::Failed;
  {
    QPdfWriter writer(out);
    writer.setTitle(QString::fromUtf8(kParameterReportDocument));
    writer.setCreator(header.ProgramName);
    if (ApplyPaper(writer, paper)) {
      result = PaintReportLines(writer, report.Lines(), header);
    }
  }
  if (result != TPaintResult::Done) {
    *context.Err << "trivalonctl: cannot write " << arguments.Pdf << "\n";
    return kExitFileNotWritten;
  }
  // The page count comes from the number of report lines, not from the writer. The status is 0 for
  // a valid, an invalid or a missing signature alike.
  const int pages = ReportPageCount(static_cast<int>(report.Lines().size()));
  *context.Out << arguments.Pdf << "\t" << pages << (pages == 1 ? " page" : " pages")
               << "\tsignature " << SignatureWord(report.Signature()) << "\n";
  return 0;
}

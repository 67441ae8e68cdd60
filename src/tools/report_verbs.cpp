#include "tools/report_verbs.h"

#include <QPdfWriter>
#include <ostream>

#include "common/ansi.h"
#include "platform/printers.h"
#include "platform/translation.h"
#include "tools/exit_codes.h"

namespace {

const char* SignatureWord(int verdict) {
  return verdict > 0 ? "valid" : verdict < 0 ? "invalid" : "none";
}

}  // namespace

bool ParseReportArguments(const std::vector<std::string>& verb, TReportArguments& arguments,
                          std::string& problem) {
  if (verb.size() < 2 || verb[1] != "params") {
    problem = "report needs params";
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
  TReportOptions options = context.Options;
  options.AllPrograms = !arguments.Named;
  options.HelpTexts = arguments.HelpTexts;
  TParameterReport report;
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
  const int pages = ReportPageCount(static_cast<int>(report.Lines().size()));
  *context.Out << arguments.Pdf << "\t" << pages << (pages == 1 ? " page" : " pages")
               << "\tsignature " << SignatureWord(report.Signature()) << "\n";
  return 0;
}

/*
 * Tests TProtocolPrint, which collects protocol files into reports and hands each report to an
 * IPrintSink. It also tests the helpers for direct setups and PDF paths, TQtPrintSink's queue
 * path, and the browser's output through TPrintForm. BeginPrint(true) starts a direct run with the
 * context's DirectSetup and no dialog; BeginPrint(false) asks IPrinterChoice. In these tests,
 * PrintProtocol's number picks Page (1), List (2) or Family (3), and FinishPrint sends what is
 * still pending. The fakes record each report's kind, file count and setup and can fail or cancel,
 * while a fixed clock and PDF folder make names predictable.
 */
#include "review/print_form.h"

#include <gtest/gtest.h>

#include <QFile>
#include <string>
#include <vector>

#include "review/protocol_browser.h"
#include "review/protocol_print.h"

namespace {

// Records every report handed to it; a report can be made to fail.
class TFakeSink : public IPrintSink {
 public:
  struct TJob {
    TReportKind Kind;
    int Files;
    TPrintSetup Setup;
  };
  // Records the job before anything else, so failed and cancelled reports are counted too. It
  // reports progress once as (0,1).
  TPaintResult Print(TProtocolReport& report, const TPrintSetup& setup,
                     const TPrintProgress& progress) override {
    jobs.push_back({report.Kind(), static_cast<int>(report.Files().size()), setup});
    if (progress && !progress(0, 1)) {
      return TPaintResult::Cancelled;
    }
    // Post-decrement: with failNext 1 the first call fails and the later ones succeed, while
    // failNext goes on dropping below zero.
    return failNext-- > 0 ? TPaintResult::Failed : TPaintResult::Done;
  }
  std::vector<TJob> jobs;
  int failNext = 0;
};

// Answers the printer dialog with a prepared choice.
class TFakeChoice : public IPrinterChoice {
 public:
  bool Execute(TPrintChoice& choice) override {
    // Counts every showing, including declined ones.
    ++shown;
    if (!accept) {
      return false;
    }
    choice = answer;
    return true;
  }
  TPrintChoice answer;
  bool accept = true;
  int shown = 0;
};

TPaperInfo A4() {
  // The first paper of the PDF pseudo-printer, used as a paper that fits the report layout.
  return PdfFilePrinter().Papers.front();
}

class PrintFormTest : public ::testing::Test {
 protected:
  PrintFormTest() {
    choice_.answer.Setup.Paper = A4();
    direct_.Paper = A4();
    direct_.Printer = QStringLiteral("Halle 3");
  }

  TProtocolPrint MakePrint() {
    TProtocolPrint::TContext context{sink_, &choice_, {}, {}, {}, {}, {}, {}};
    // Returns the fixture's member at call time, so a test can change direct_ between runs.
    context.DirectSetup = [this] { return direct_; };
    context.PdfFolder = [] { return std::string("/data/PDF/"); };
    context.Now = [] {
      TSystemTime now;
      now.Year = 2024;
      now.Month = 5;
      now.Day = 12;
      now.Hour = 7;
      now.Minute = 8;
      now.Second = 9;
      return now;
    };
    // Cancels through print_ once the sink holds cancelAt_ jobs. A test that sets cancelAt_ must
    // first point print_ at its object.
    context.Progress = [this](int, int) {
      if (cancelAt_ >= 0 && static_cast<int>(sink_.jobs.size()) >= cancelAt_) {
        print_->Cancel();
      }
    };
    return TProtocolPrint(std::move(context));
  }

  // These paths do not exist; the fake sink only counts files and never reads them.
  static std::string File(int i) { return "/nowhere/p" + std::to_string(i) + ".txt"; }

  TFakeSink sink_;
  TFakeChoice choice_;
  TPrintSetup direct_;
  TProtocolPrint* print_ = nullptr;
  int cancelAt_ = -1;
};

TEST_F(PrintFormTest, DirectListPrintsEvery47thFileAndTheRestAtTheEnd) {
  TProtocolPrint print = MakePrint();
  ASSERT_TRUE(print.BeginPrint(true));
  for (int i = 1; i <= 48; ++i) {
    EXPECT_TRUE(print.PrintProtocol(File(i), 2));
    // List files go out in batches of 47: the 47th call sends the first report and the 48th stays
    // pending.
    EXPECT_EQ(sink_.jobs.size(), i < 47 ? 0u : 1u) << i;
  }
  EXPECT_EQ(print.Files(true, TReportKind::List).size(), 1u);
  EXPECT_TRUE(print.FinishPrint(true));
  ASSERT_EQ(sink_.jobs.size(), 2u);
  EXPECT_EQ(sink_.jobs[0].Kind, TReportKind::List);
  EXPECT_EQ(sink_.jobs[1].Kind, TReportKind::List);
  // A finished direct run is no longer active.
  EXPECT_FALSE(print.DirectActive());
}

TEST_F(PrintFormTest, DirectPagePrintsAtOnceAndFamilyAtTheEnd) {
  TProtocolPrint print = MakePrint();
  ASSERT_TRUE(print.BeginPrint(true));
  EXPECT_TRUE(print.PrintProtocol(File(1), 1));
  EXPECT_TRUE(print.PrintProtocol(File(1), 3));
  EXPECT_TRUE(print.PrintProtocol(File(2), 1));
  EXPECT_TRUE(print.PrintProtocol(File(2), 3));
  // Each page report is sent as soon as its file is given. Family files wait.
  ASSERT_EQ(sink_.jobs.size(), 2u);
  EXPECT_EQ(sink_.jobs[0].Kind, TReportKind::Page);
  EXPECT_EQ(sink_.jobs[1].Kind, TReportKind::Page);
  EXPECT_TRUE(print.FinishPrint(true));
  ASSERT_EQ(sink_.jobs.size(), 3u);
  EXPECT_EQ(sink_.jobs[2].Kind, TReportKind::Family);
  EXPECT_EQ(sink_.jobs[2].Setup.Printer, QStringLiteral("Halle 3"));
  // The family report is sent at the end with the direct printer and a page limit of 0.
  EXPECT_EQ(sink_.jobs[2].Setup.PageLimit, 0);
}

TEST_F(PrintFormTest, DirectFailureIsReturnedAndLaterProtocolsStillPrint) {
  TProtocolPrint print = MakePrint();
  ASSERT_TRUE(print.BeginPrint(true));
  sink_.failNext = 1;
  // A failed report returns false but does not stop the run.
  EXPECT_FALSE(print.PrintProtocol(File(1), 1));
  EXPECT_TRUE(print.PrintProtocol(File(2), 1));
  EXPECT_EQ(sink_.jobs.size(), 2u);
  EXPECT_EQ(choice_.shown, 0);  // never a dialog

  direct_.Paper.WidthMm = 200.0;  // narrower than the layout page
  // Paper narrower than the layout refuses the direct run, and later protocols then reach no sink.
  EXPECT_FALSE(print.BeginPrint(true));
  EXPECT_FALSE(print.PrintProtocol(File(3), 1));
  EXPECT_EQ(sink_.jobs.size(), 2u);
}

TEST_F(PrintFormTest, BrowserPrintDuringARunLeavesTheRunAlone) {
  TProtocolPrint print = MakePrint();
  print_ = &print;
  ASSERT_TRUE(print.BeginPrint(true));
  for (int i = 1; i <= 5; ++i) {
    print.PrintProtocol(File(i), 2);
    print.PrintProtocol(File(i), 3);
  }
  choice_.answer.Kind = TReportKind::Page;
  choice_.answer.AllFiles = false;
  // An interactive run started during a direct run keeps its own files.
  ASSERT_TRUE(print.BeginPrint(false));
  EXPECT_FALSE(print.AllFiles());
  EXPECT_TRUE(print.PrintProtocol(File(9), 1, false));
  EXPECT_TRUE(print.PrintProtocol(File(10), 1, false));
  EXPECT_TRUE(sink_.jobs.empty());  // interactive pages wait for the end
  EXPECT_TRUE(print.FinishPrint(false));
  ASSERT_EQ(sink_.jobs.size(), 1u);
  // Both interactive pages go into one report at FinishPrint(false).
  EXPECT_EQ(sink_.jobs[0].Files, 2);

  EXPECT_TRUE(print.DirectActive());
  // The direct run's five list files and five family files are untouched by the interactive run.
  EXPECT_EQ(print.Files(true, TReportKind::List).size(), 5u);
  EXPECT_EQ(print.Files(true, TReportKind::Family).size(), 5u);
  EXPECT_TRUE(print.FinishPrint(true));
  // Finishing the direct run sends its list and family reports: three reports in all.
  EXPECT_EQ(sink_.jobs.size(), 3u);

  choice_.accept = false;
  EXPECT_FALSE(print.BeginPrint(false));
}

TEST_F(PrintFormTest, CancelStopsEveryReportOfTheJob) {
  TProtocolPrint print = MakePrint();
  print_ = &print;
  choice_.answer.Kind = TReportKind::List;
  ASSERT_TRUE(print.BeginPrint(false));
  for (int i = 1; i <= 3; ++i) {
    print.PrintProtocol(File(i), 1, false);
    print.PrintProtocol(File(i), 2, false);
    print.PrintProtocol(File(i), 3, false);
  }
  cancelAt_ = 1;  // "Abbrechen" while the first report prints
  // The cancel happens during the first report. FinishPrint still returns true, but only that
  // report reaches the sink and every pending file list is emptied.
  EXPECT_TRUE(print.FinishPrint(false));
  EXPECT_EQ(sink_.jobs.size(), 1u);
  EXPECT_TRUE(print.Files(false, TReportKind::List).empty());
  EXPECT_TRUE(print.Files(false, TReportKind::Family).empty());
}

TEST_F(PrintFormTest, DirectPdfFilesAreNamedByReport) {
  TSystemTime now;
  now.Year = 2024;
  now.Month = 5;
  now.Day = 2;
  now.Hour = 17;
  now.Minute = 3;
  now.Second = 4;
  const struct {
    TReportKind Kind;
    const char* Path;
  } cases[] = {
      {TReportKind::Page, "/d/PDF/Messprotokoll 2024-05-02_170304_W1.pdf"},
      {TReportKind::List, "/d/PDF/Liste 20240502-170304.pdf"},
      {TReportKind::Family, "/d/PDF/Kurvenschar 20240502-170304.pdf"},
  };
  for (const auto& c : cases) {
    // A page PDF is named after the protocol file's stem. List and family PDFs carry the time from
    // now as year, month and day, a dash, then hour, minute and second.
    EXPECT_EQ(DirectPdfPath("/d/PDF", c.Kind, "/d/2024-05-02_170304_W1.txt", now), c.Path);
  }

  // A direct run to the PDF pseudo-printer takes the folder from the context. That folder ends in
  // a slash, yet the path has only one.
  direct_.PdfFile = true;
  direct_.Printer = QString::fromUtf8(kPdfFilePrinter);
  TProtocolPrint print = MakePrint();
  ASSERT_TRUE(print.BeginPrint(true));
  print.PrintProtocol("/d/P 1.txt", 1);
  ASSERT_EQ(sink_.jobs.size(), 1u);
  EXPECT_EQ(sink_.jobs[0].Setup.PdfPath, QStringLiteral("/data/PDF/Messprotokoll P 1.pdf"));
}

TEST_F(PrintFormTest, DirectSetupTakesTheSavedPrinterOrTheDefault) {
  TPrinterInfo office;
  office.Name = QStringLiteral("Buero");
  office.Papers = {A4()};
  office.Bins = {QString::fromUtf8(kAutomaticBin), QStringLiteral("Fach 2")};
  office.BinKeywords = {QString(), QStringLiteral("tray-2")};
  TPrinterInfo hall = office;
  hall.Name = QStringLiteral("Halle");
  hall.IsDefault = true;
  const std::vector<TPrinterInfo> printers = {office, hall, PdfFilePrinter()};
  TPrintingSettings saved;
  saved.Printer = "Buero";
  saved.Bin = "Fach 2";
  saved.Copies = 0;
  saved.Collation = true;
  // The saved bin is found among the printer's bins, and the keyword at the same index goes with
  // it. Zero copies become one, and collation is dropped for a single copy.
  TPrintSetup setup = DirectSetupOf(saved, printers);
  EXPECT_EQ(setup.Printer, QStringLiteral("Buero"));
  EXPECT_EQ(setup.Bin, QStringLiteral("Fach 2"));
  EXPECT_EQ(setup.BinKeyword, QStringLiteral("tray-2"));
  EXPECT_EQ(setup.Copies, 1);
  EXPECT_FALSE(setup.Collation);
  saved.Printer = "Gone";
  // A saved printer that is no longer listed falls back to the one marked IsDefault.
  EXPECT_EQ(DirectSetupOf(saved, printers).Printer, QStringLiteral("Halle"));
  // With only the PDF pseudo-printer, the direct setup writes a PDF file.
  EXPECT_TRUE(DirectSetupOf(saved, {PdfFilePrinter()}).PdfFile);
}

// A chosen bin cannot travel with QPrinter: the report goes to the queue as
// a PDF with the slot's keyword; a refused job is a failure.
TEST_F(PrintFormTest, ChosenBinSendsThePdfToTheQueue) {
  const std::string data = TRIVALON_TEST_DATA;
  std::vector<TQueueJob> jobs;
  int pages = 0;
  bool accept = true;
  // The queue callback runs while the job's PDF still exists. It records the job, counts its page
  // objects and returns accept; the error text matters only on refusal.
  TQtPrintSink sink(nullptr, [&](const TQueueJob& job, QString& error) {
    jobs.push_back(job);
    QFile pdf(QString::fromStdString(job.PdfPath));
    pages =
        pdf.open(QIODevice::ReadOnly) ? static_cast<int>(pdf.readAll().count("/Type /Page\n")) : -1;
    error = QStringLiteral("queue stopped");
    return accept;
  });
  TProtocolReport report(TReportKind::Page, {data + "/errorcode.txt", data + "/plugin_result.txt"},
                         {});
  TPrintSetup setup;
  setup.Printer = QStringLiteral("Halle");
  setup.Paper = A4();
  setup.Bin = QStringLiteral("Fach 2");
  setup.BinKeyword = QStringLiteral("tray-2");
  setup.Copies = 2;
  setup.Collation = true;
  EXPECT_EQ(sink.Print(report, setup, {}), TPaintResult::Done);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Printer, QStringLiteral("Halle"));
  EXPECT_EQ(jobs[0].BinKeyword, QStringLiteral("tray-2"));
  EXPECT_EQ(jobs[0].Copies, 2);
  EXPECT_TRUE(jobs[0].Collation);
  // Two protocol files in a page report give two pages.
  EXPECT_EQ(pages, 2);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(jobs[0].PdfPath)));  // the job's file is gone

  accept = false;
  // A refused queue job makes the print fail.
  EXPECT_EQ(sink.Print(report, setup, {}), TPaintResult::Failed);
}

TEST_F(PrintFormTest, BrowserPrintsTheListedOrTheMarkedProtocols) {
  TPrintForm::TContext context;
  context.Dialog = &choice_;
  context.Sink = &sink_;
  TPrintForm form(std::move(context));
  TChartData chart;
  TProtocolBrowser browser(chart);
  const std::string data = TRIVALON_TEST_DATA;
  // Row 1 is passed as the marked protocol. A list of all files covers all three, while a page of
  // the marked ones covers one.
  ASSERT_TRUE(browser.ShowDataFiles(
      {data + "/gradient_switch.txt", data + "/plugin_result.txt", data + "/no_errorcode.txt"}));
  const struct {
    TReportKind Kind;
    bool AllFiles;
    int Files;
  } cases[] = {{TReportKind::List, true, 3}, {TReportKind::Page, false, 1}};
  for (const auto& c : cases) {
    sink_.jobs.clear();
    choice_.answer.Kind = c.Kind;
    choice_.answer.AllFiles = c.AllFiles;
    ASSERT_TRUE(browser.RunOutput(form, {1}, {}, {}));
    ASSERT_EQ(sink_.jobs.size(), 1u);
    EXPECT_EQ(sink_.jobs[0].Kind, c.Kind);
    EXPECT_EQ(sink_.jobs[0].Files, c.Files);
  }
  choice_.accept = false;
  // Declining the dialog ends the output without printing.
  EXPECT_FALSE(browser.RunOutput(form, {1}, {}, {}));
}

}  // namespace

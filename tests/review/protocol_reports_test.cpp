/*
 * Tests the protocol reports by printing them to a PDF through TPdfPrintSink and reading the text
 * back with pdftotext or pdfinfo found on the search path; a test skips when the tool is missing.
 * It also checks the report builders directly, namely BuildProtocolPage, SummarizeFamily and
 * PeriodText. In this fixture Write seals before it edits, so any edit leaves a file whose
 * checksum no longer matches unless seal is false. The constructor sets comma decimals with three
 * places for the expected texts, and the destructor restores the previous format.
 */
#include "review/protocol_reports.h"

#include <gtest/gtest.h>

#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <functional>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "protocols/protocol_checksum.h"
#include "protocols/value_text.h"
#include "review/protocol_print.h"
#include "support/temp_folder.h"

namespace {

// Text of a PDF as a poppler tool gives it; empty when the tool is missing.
QString ToolText(const char* name, const QStringList& arguments, bool& available) {
  // findExecutable searches PATH; an empty result marks the tool as unavailable, and the caller
  // then skips the test.
  const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(name));
  available = !tool.isEmpty();
  if (!available) {
    return {};
  }
  QProcess process;
  process.start(tool, arguments);
  // The process gets up to 30 seconds; standard output is read only after it has finished or timed
  // out.
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

class ProtocolReportsTest : public ::testing::Test {
 protected:
  // saved_ is initialised from the current format before SetDisplayFormat replaces it.
  ProtocolReportsTest() : saved_(ValueTextFormat()) { SetDisplayFormat(',', 3, -1); }
  ~ProtocolReportsTest() override { SetValueTextFormat(saved_); }

  // A protocol of the data folder as File, changed by Edit and sealed as a
  // writer seals it (when it has a checksum).
  std::string Write(const std::string& source, const std::string& file,
                    const std::function<void(TIniStore&)>& edit = {}, bool seal = true) {
    TIniStore store;
    EXPECT_TRUE(store.LoadFromFile(std::string(TRIVALON_TEST_DATA) + "/" + source));
    // The seal is taken before the edit, so edits made through Write make the file count as
    // changed, as "changed.txt" does below.
    if (seal && store.SectionExists("SECURITY")) {
      store.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(store));
    }
    if (edit) {
      edit(store);
    }
    const std::string path = temp_.File(file);
    EXPECT_TRUE(store.SaveToFile(path));
    return path;
  }

  static std::function<void(TIniStore&)> Set(const std::string& section, const std::string& key,
                                             const std::string& value) {
    return [=](TIniStore& store) { store.WriteString(section, key, value); };
  }

  // The report as a PDF in the temporary folder; its pages' texts.
  QStringList PrintPages(TReportKind kind, const std::vector<std::string>& files,
                         TProtocolReportOptions options = {}, int* pageCount = nullptr) {
    TProtocolReport report(kind, files, std::move(options));
    TPrintSetup setup;
    // The first paper of the PDF printer sets the page size; every report here prints to the same
    // report.pdf.
    setup.Paper = PdfFilePrinter().Papers.front();
    setup.PdfPath = QString::fromStdString(temp_.File("report.pdf"));
    TPdfPrintSink sink;
    // The page count is read from the report itself, so callers can check it even when pdftotext
    // is missing.
    EXPECT_EQ(sink.Print(report, setup, {}), TPaintResult::Done);
    if (pageCount != nullptr) {
      *pageCount = report.PageCount();
    }
    bool available = false;
    const QString text = ToolText(
        "pdftotext", {QStringLiteral("-layout"), setup.PdfPath, QStringLiteral("-")}, available);
    if (!available) {
      return {};
    }
    // pdftotext separates pages with form feeds and ends the last page with one too. The empty
    // piece after it is dropped, so three pages give three entries.
    QStringList pages = text.split(QChar(0x0c));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) {
      pages.removeLast();
    }
    return pages;
  }

  TTempFolder temp_;

 private:
  TValueTextFormat saved_;
};

// An empty page list means pdftotext was not found, since printing already succeeded.
#define SKIP_WITHOUT_PDFTOTEXT(pages)                                                       \
  if ((pages).isEmpty()) {                                                                  \
    GTEST_SKIP() << "pdftotext is not installed (scripts/setup.sh installs poppler-utils)"; \
  }

TEST_F(ProtocolReportsTest, PageShowsEveryCaptionAndTheChecksumState) {
  const std::vector<std::string> files = {
      Write("gradient_switch.txt", "sealed.txt"),
      Write("gradient_switch.txt", "changed.txt", Set("BASIC", "Batch", "K13")),
      Write("gradient_switch.txt", "unsealed.txt",
            [](TIniStore& store) { store.EraseSection("SECURITY"); }),
  };
  const QStringList pages = PrintPages(TReportKind::Page, files);
  SKIP_WITHOUT_PDFTOTEXT(pages);
  ASSERT_EQ(pages.size(), 3);
  const QString checksums[3] = {QStringLiteral("In Ordnung"),
                                QStringLiteral("Datei wurde geändert!"),
                                QStringLiteral("Nicht vorhanden")};
  for (int i = 0; i < 3; ++i) {
    const QString& page = pages[i];
    EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Prüfsumme:\\s+") +
                                                 QRegularExpression::escape(checksums[i]))))
        << i;
    for (const char* caption :
         {"Messprotokoll",  "Ergebnis:",    "Oktavis:",           "Plug-Ins:",
          "Fehler-Code:",   "Datum:",       "Uhrzeit:",           "Bauteil:",
          "Charge:",        "Teile-SN:",    "OKTAVIS-SN:",        "Bezeichnung:",
          "Programm:",      "Anwender:",    "Letzter Wert:",      "X-Maximum:",
          "Y-Minimum:",     "Y-Maximum:",   "Messwerte:",         "Angefordert:",
          "Aufgezeichnet:", "Vorlaufweg",   "Prellteit Rücklauf", "Kraft-Weg-Ratio",
          "Presse Süd",     "Nachtschicht", "x: 19,900 mm",       "y: 7,900 mm",
          "Seite "}) {
      EXPECT_TRUE(page.contains(QString::fromUtf8(caption))) << i << " " << caption;
    }
    // Page numbers count across the whole report: page i + 1 of 3.
    EXPECT_TRUE(page.contains(QStringLiteral("Seite %1 von 3").arg(i + 1))) << i;
    // Windows 3, 4 and 7 in order, each once; their entry/exit items joined.
    const qsizetype gradient = page.indexOf(QStringLiteral("G-Min:"));
    const qsizetype hysteresis = page.indexOf(QStringLiteral("Hyst:"));
    const qsizetype edge =
        page.indexOf(QStringLiteral("Nur 1. Schaltp.:Nein, Rest löschen:Nein, "
                                    "Halbkurve:Hinlaufend"));
    // indexOf returns -1 when a text is missing, which fails the chain, so all three texts must be
    // present and in this order.
    EXPECT_TRUE(gradient >= 0 && gradient < hysteresis && hysteresis < edge) << i;
    EXPECT_EQ(page.count(QStringLiteral("Hyst:")), 1);
  }
}

TEST_F(ProtocolReportsTest, ResultBoxAndSlopeUnitFollowTheFile) {
  struct TCase {
    const char* Name;
    std::function<void(TIniStore&)> Edit;
    QString ResultText;
    QColor Shade;
    QString Slope;  // window 3's "Steigung"
  };
  // The dark shade goes with a missing result and the light one with IO.
  const QColor dark(0xD0, 0xD0, 0xD0);
  const QColor light(0xF0, 0xF0, 0xF0);
  const std::vector<TCase> cases = {
      {"io", {}, QStringLiteral("IO"), light, QStringLiteral("0,500")},
      {"no result", [](TIniStore& s) { s.DeleteKey("BASIC", "Result"); }, QString(), dark,
       QStringLiteral("0,500")},
      {"units differ", Set("BASIC", "UnitY", "kN"), QStringLiteral("IO"), light,
       QStringLiteral("0,500 kN/mm")},
  };
  for (const TCase& c : cases) {
    // BuildProtocolPage reads the file without printing, so these cases need no PDF tool.
    const TProtocolPage page = BuildProtocolPage(Write("gradient_switch.txt", "p.txt", c.Edit), {});
    ASSERT_TRUE(page.Readable) << c.Name;
    EXPECT_EQ(ResultText(page.Result), c.ResultText) << c.Name;
    EXPECT_EQ(ResultShade(page.Result), c.Shade) << c.Name;
    // Three detail lines correspond to windows 3, 4 and 7; the first is window 3's gradient.
    ASSERT_EQ(page.Details.size(), 3u) << c.Name;
    const TDetailLine& gradient = page.Details[0];
    ASSERT_EQ(gradient.Values.size(), 3u) << c.Name;
    EXPECT_EQ(gradient.Values[2].Label, QStringLiteral("Steigung"));
    // The slope has no unit when both axes are mm, and "kN/mm" when UnitY is kN.
    EXPECT_EQ(gradient.Values[2].Text, c.Slope) << c.Name;
  }
}

TEST_F(ProtocolReportsTest, DetailBandHasWindowsThenEachPluginRecordOnce) {
  const TProtocolPage page = BuildProtocolPage(Write("plugin_result.txt", "p.txt"), {});
  // One window line is followed by one line for the single plug-in record.
  ASSERT_EQ(page.Details.size(), 2u);
  EXPECT_EQ(page.Details[0].Caption, QStringLiteral("1\nBlock"));
  EXPECT_EQ(page.Details[0].Items, QStringLiteral("Eintritt:Egal"));
  EXPECT_EQ(page.Details[1].Caption, QStringLiteral("Plug-In\nPrüfung A"));
  EXPECT_EQ(page.Details[1].Result, 1);
  ASSERT_EQ(page.Details[1].Values.size(), 4u);
  EXPECT_EQ(page.Details[1].Values[1].Label, QStringLiteral("Abstand links"));
  EXPECT_EQ(page.Details[1].Values[1].Text, QStringLiteral("1,500 mm"));
  // "Result" 2: the instrument's bit clear, the plug-ins' set.
  EXPECT_EQ(page.Fields[0].second, QStringLiteral("IO"));
  EXPECT_EQ(page.Fields[1].second, QStringLiteral("NIO"));
}

// Where a word stands on the first page, in points from the top.
double WordTop(const QString& bbox, const QString& word) {
  const QRegularExpression pattern(
      QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>") +
      QRegularExpression::escape(word.toHtmlEscaped()) + QStringLiteral("</word>"));
  // pdftotext -bbox writes each word as an element with its box, and the word's text is
  // HTML-escaped, so the pattern escapes it the same way. The result is -1.0 when the word is
  // absent.
  const QRegularExpressionMatch match = pattern.match(bbox);
  return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

TEST_F(ProtocolReportsTest, SwitchTesterPagePutsTheLowChartAboveTheFields) {
  // The chart is 240 report pixels (180 points) high for a LEVANTIS and
  // stands above the fields; beside them (366 high) for any other family.
  const struct {
    const char* Family;
    bool Above;
  } cases[] = {{"2875", true}, {"6148", false}};
  for (const auto& c : cases) {
    // Each family gets its own protocol and PDF, so both cases can be inspected independently.
    const std::string file = Write("gradient_switch.txt", std::string("f") + c.Family + ".txt",
                                   Set("BASIC", "Family", c.Family));
    TProtocolReport report(TReportKind::Page, {file}, {});
    TPrintSetup setup;
    setup.Paper = PdfFilePrinter().Papers.front();
    setup.PdfPath = QString::fromStdString(temp_.File(std::string("f") + c.Family + ".pdf"));
    TPdfPrintSink sink;
    ASSERT_EQ(sink.Print(report, setup, {}), TPaintResult::Done);
    bool available = false;
    const QString bbox = ToolText(
        "pdftotext", {QStringLiteral("-bbox"), setup.PdfPath, QStringLiteral("-")}, available);
    if (!available) {
      // GTEST_SKIP returns from the whole test, so the remaining family is not checked either.
      GTEST_SKIP() << "pdftotext is not installed";
    }
    const double result = WordTop(bbox, QStringLiteral("Ergebnis:"));
    const double fields = WordTop(bbox, QStringLiteral("Oktavis:"));
    ASSERT_GT(result, 0.0) << c.Family;
    ASSERT_GT(fields, 0.0) << c.Family;
    if (c.Above) {
      // The fields start more than the chart's 180 points below "Ergebnis:" when the chart stands
      // above them; beside the chart they stay within 60 points.
      EXPECT_GT(fields - result, 180.0) << c.Family;
    } else {
      EXPECT_LT(fields - result, 60.0) << c.Family;
    }
  }
}

TEST_F(ProtocolReportsTest, UnreadableProtocolGetsItsPageLineAndCount) {
  const std::vector<std::string> files = {
      Write("gradient_switch.txt", "a.txt"),
      Write("gradient_switch.txt", "broken.txt",
            [](TIniStore& store) { store.EraseSection("BASIC"); }),
      Write("plugin_result.txt", "c.txt"),
  };
  const QStringList pages = PrintPages(TReportKind::Page, files);
  SKIP_WITHOUT_PDFTOTEXT(pages);
  ASSERT_EQ(pages.size(), 3);
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Messprotokoll kann nicht gelesen werden.")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("broken.txt")));
  EXPECT_FALSE(pages[0].contains(QStringLiteral("nicht gelesen")));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("Prüfung A")));

  // The skip above has already confirmed pdftotext, so the list and family reports are read
  // without another check.
  const QStringList list = PrintPages(TReportKind::List, files);
  ASSERT_EQ(list.size(), 1);
  EXPECT_TRUE(list[0].contains(QRegularExpression(QStringLiteral("nicht lesbar\\s+broken.txt"))));
  // The count includes the unreadable file, while "Welle A" is printed only for the two readable
  // ones.
  EXPECT_TRUE(list[0].contains(QStringLiteral("3 Messprotokolle")));
  EXPECT_EQ(list[0].count(QStringLiteral("Welle A")), 2);

  const QStringList family = PrintPages(TReportKind::Family, files);
  ASSERT_EQ(family.size(), 1);
  EXPECT_TRUE(family[0].contains(QStringLiteral("Nicht lesbar: 1")));
  // The family total of 2 leaves out the unreadable file, which is counted on its own line
  // instead.
  EXPECT_TRUE(family[0].contains(QRegularExpression(QStringLiteral("Anzahl gesamt\\s+2"))));
}

TEST_F(ProtocolReportsTest, ListHas47LinesAPageWithTheColumns) {
  std::vector<std::string> files;
  for (int i = 0; i < 48; ++i) {
    files.push_back(Write("gradient_switch.txt", "l" + std::to_string(i) + ".txt",
                          Set("BASIC", "Index", "SN" + std::to_string(1000 + i))));
  }
  int pageCount = 0;
  const QStringList pages = PrintPages(TReportKind::List, files, {}, &pageCount);
  // 48 lines at 47 per page give 2 pages, and this is checked before the test can skip.
  EXPECT_EQ(pageCount, 2);
  SKIP_WITHOUT_PDFTOTEXT(pages);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[0].count(QStringLiteral("SN1")), 47);
  EXPECT_EQ(pages[1].count(QStringLiteral("SN1")), 1);
  // Only the 48th file, i = 47, moves to the second page.
  EXPECT_TRUE(pages[1].contains(QStringLiteral("SN1047")));
  for (const QString& caption : ListColumnCaptions()) {
    EXPECT_TRUE(pages[0].contains(caption)) << caption.toStdString();
  }
  EXPECT_TRUE(pages[0].contains(QStringLiteral("48 Messprotokolle")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Übersicht")));
}

TEST_F(ProtocolReportsTest, FamilyCountsTheFirstComponentUnlessCompareIsSet) {
  // Results 0, 1 and 0; the last one is of another component.
  const std::vector<std::string> files = {
      Write("gradient_switch.txt", "a.txt"),
      Write("gradient_switch.txt", "b.txt", Set("BASIC", "Result", "1")),
      Write("gradient_switch.txt", "c.txt", Set("BASIC", "Component", "Welle B")),
  };
  const struct {
    int Compare;
    int Good;
    int Bad;
  } cases[] = {{0, 1, 1}, {1, 2, 1}};
  for (const auto& c : cases) {
    TProtocolReportOptions options;
    options.Compare = c.Compare;
    TChartData chart;
    const TFamilySummary summary = SummarizeFamily(files, options, &chart);
    // The mixed components give "Diverse" whichever files are counted.
    EXPECT_EQ(summary.Component, QStringLiteral("Diverse")) << c.Compare;
    EXPECT_EQ(summary.Station, QStringLiteral("Presse Süd")) << c.Compare;
    EXPECT_EQ(summary.Good, c.Good) << c.Compare;
    EXPECT_EQ(summary.Bad, c.Bad) << c.Compare;
    // The chart gets one series for each counted file.
    EXPECT_EQ(chart.SeriesCount(), c.Good + c.Bad) << c.Compare;
  }
  // When every file shares one component, its name is used; the chart pointer may be null.
  const TFamilySummary same = SummarizeFamily({files[0], files[1]}, {}, nullptr);
  EXPECT_EQ(same.Component, QStringLiteral("Welle A"));
}

TEST_F(ProtocolReportsTest, PeriodRunsPastADay) {
  const struct {
    int64_t Seconds;
    const char* Text;
  } cases[] = {{59, "0:59"}, {3600, "1:00:00"}, {90061, "25:01:01"}, {754, "12:34"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PeriodText(c.Seconds), QString::fromLatin1(c.Text)) << c.Seconds;
  }
  // Printed from the files' times, the earliest and latest whatever their order.
  const std::vector<std::string> files = {
      Write("gradient_switch.txt", "a.txt", Set("BASIC", "Time", "1400003600")),
      Write("gradient_switch.txt", "b.txt", Set("BASIC", "Time", "1400090061")),
      Write("gradient_switch.txt", "c.txt", Set("BASIC", "Time", "1400000000")),
  };
  const QStringList pages = PrintPages(TReportKind::Family, files);
  SKIP_WITHOUT_PDFTOTEXT(pages);
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Zeitraum\\s+25:01:01"))));
  for (const char* caption : {"Kurvenschar", "Anzahl IO", "Anzahl NIO", "Anzahl gesamt",
                              "Erste Messung", "Letzte Messung"}) {
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(caption))) << caption;
  }
}

TEST_F(ProtocolReportsTest, PageLimitCutsTheReport) {
  const std::vector<std::string> files = {Write("gradient_switch.txt", "a.txt"),
                                          Write("plugin_result.txt", "b.txt"),
                                          Write("no_errorcode.txt", "c.txt")};
  TProtocolReport report(TReportKind::Page, files, {});
  // Layout reports three pages, one for each protocol, before anything is painted.
  ASSERT_EQ(report.Layout(), 3);
  const QString pdf = QString::fromStdString(temp_.File("limit.pdf"));
  int asked = 0;
  {
    QPdfWriter writer(pdf);
    ASSERT_TRUE(ApplyPaper(writer, QPageSize(QPageSize::A4)));
    // With a limit of 2, the callback runs once for each painted page and gets the limited count;
    // returning true lets painting go on.
    EXPECT_EQ(report.Paint(writer, 2,
                           [&asked](int, int pageCount) {
                             EXPECT_EQ(pageCount, 2);
                             ++asked;
                             return true;
                           }),
              TPaintResult::Done);
  }
  EXPECT_EQ(asked, 2);
  bool available = false;
  const QString info = ToolText("pdfinfo", {pdf}, available);
  if (!available) {
    GTEST_SKIP() << "pdfinfo is not installed";
  }
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))));
}

}  // namespace

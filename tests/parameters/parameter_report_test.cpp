/*
 * Exercises the parameter report end to end: each test builds a fixture file with Fixture, which
 * puts the scrambled passwords in, optionally signs it, then alters it and writes it to a
 * temporary folder; it then calls Open, adjusts the selection and calls CreateReport before
 * reading Lines. Open has to succeed before the selection setters and CreateReport mean anything,
 * and Lines reflects only the most recent CreateReport. The tests compare whole reports against
 * golden files, then check slot selection, the origin and signature status lines, unreadable
 * input, cutting of translated labels, that passwords are kept out, and painting into a PDF.
 */
#include "parameters/parameter_report.h"

#include <gtest/gtest.h>

#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <string>

#include "common/ini_store.h"
#include "common/scramble.h"
#include "parameters/parameter_file.h"
#include "platform/translation.h"
#include "support/temp_folder.h"

namespace {

// Distinct enough that no other number of the fixtures contains them.
constexpr char kPasswords[] = "4711 0815 2906 1";

// Fixture and golden files live under the directory the build passes in through the test data
// macro.
std::string DataFile(const std::string& name) {
  return std::string(TRIVALON_TEST_DATA) + "/" + name;
}

// Replaces every occurrence, not just the first; the search resumes after the inserted text, so a
// replacement that contains from is not replaced again: Replaced("aa", "a", "ab") gives "aba" with
// at 2, then "abab" with at 4, then stops.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

class ParameterReportTest : public ::testing::Test {
 protected:
  // Both ends reset the global translator so the golden texts see untranslated labels and no test
  // inherits a translator object that lived only in an earlier test body.
  ParameterReportTest() { SetProgramTranslator(nullptr); }
  ~ParameterReportTest() override { SetProgramTranslator(nullptr); }

  // A fixture with its passwords filled in; signed on request, then
  // changed by Tamper (a value's text replaced) when given.
  std::string Fixture(const std::string& name, bool sign = false, const std::string& tamper = {},
                      const std::string& replacement = {}) {
    // Fixtures hold a placeholder where the scrambled passwords go, so the secrets under test are
    // defined once in kPasswords.
    std::string text =
        Replaced(ReadFileBytes(DataFile(name)), "%PASSWORDS%", ScrambleText(kPasswords));
    // The signature is computed over the loaded store and written back as SECURITY/Signature, so a
    // signed fixture verifies unless tamper changes it afterwards.
    if (sign) {
      TIniStore store;
      store.LoadFromText(text);
      store.WriteInteger("SECURITY", "Signature", ComputeSignature(store));
      text = store.ToText();
    }
    // Tampering runs after signing, so the stored signature no longer matches the altered value,
    // which gives the invalid-signature case.
    if (!tamper.empty()) {
      text = Replaced(text, tamper, replacement);
    }
    const std::string path = temp_.File(name);
    // EXPECT rather than ASSERT because the helper returns a value; a failed write then also shows
    // as Open failing.
    EXPECT_TRUE(WriteFileBytes(path, text));
    return path;
  }

  // Joins with a newline after every line, including the last, to match golden files that end in a
  // newline.
  static QString Text(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + '\n'; }

  TTempFolder temp_;
};

// Options for the first fixture: named programs only, help texts on, and connection, baud and
// parity indices of 1.
TReportOptions OktavisOptions() {
  TReportOptions options;
  options.AllPrograms = false;  // "Benannte Programme"
  options.HelpTexts = true;
  options.Connection = 1;
  options.BaudIndex = 1;
  options.Parity = 1;
  return options;
}

// Only help texts switched on; every other option keeps its default.
TReportOptions WithHelpTexts() {
  TReportOptions options;
  options.HelpTexts = true;
  return options;
}

// One golden comparison: the fixture, whether to sign it, the report options and the expected text
// file.
struct TGoldenCase {
  const char* File;
  bool Sign;
  TReportOptions Options;
  const char* Golden;
};

TEST_F(ParameterReportTest, ReportsMatchTheirGoldenTexts) {
  const TGoldenCase cases[] = {
      // Named programs only; help texts with a long line and "---"; the
      // calibration date runs into a shorter month.
      {"report-oktavis.txt", false, OktavisOptions(), "report-oktavis.golden"},
      // Eight display flags in the instrument's order, switch tests, signed.
      {"report-levantis-backup.txt", true, WithHelpTexts(), "report-levantis-backup.golden"},
      // Nine display flags in the editor's order.
      {"report-levantis-editor.txt", false, TReportOptions{}, "report-levantis-editor.golden"},
  };
  // SCOPED_TRACE puts the fixture name into any failure inside the loop, since all three cases
  // share the same checks.
  for (const TGoldenCase& c : cases) {
    SCOPED_TRACE(c.File);
    TParameterReport report;
    ASSERT_TRUE(report.Open(Fixture(c.File, c.Sign), c.Options));
    report.CreateReport();
    const QString golden = QString::fromUtf8(ReadFileBytes(DataFile(c.Golden)));
    EXPECT_EQ(Text(report.Lines()).toStdString(), golden.toStdString());
    // Besides matching the golden text, every line has to fit an 80-column page.
    for (const QString& line : report.Lines()) {
      EXPECT_LE(line.size(), 80) << line.toStdString();
    }
  }
}

// Slot 0 has a name and is ticked under named-only selection; slot 1 has the dash placeholder name
// and stays unticked; slot 2 is absent and its caption is only the number.
TEST_F(ParameterReportTest, SelectionFollowsTheSlotStates) {
  TParameterReport report;
  ASSERT_TRUE(report.Open(Fixture("report-oktavis.txt"), OktavisOptions()));
  EXPECT_TRUE(report.HasCommon());
  EXPECT_TRUE(report.CommonTicked());
  EXPECT_EQ(report.SlotState(0), TSlotState::Named);
  EXPECT_EQ(report.SlotState(1), TSlotState::Unnamed);
  EXPECT_EQ(report.SlotState(2), TSlotState::Absent);
  EXPECT_EQ(report.SlotCaption(0), QStringLiteral("00: Lager 6204"));
  EXPECT_EQ(report.SlotCaption(1), QStringLiteral("01: -------------"));
  EXPECT_EQ(report.SlotCaption(2), QStringLiteral("02"));
  EXPECT_TRUE(report.SlotTicked(0));
  EXPECT_FALSE(report.SlotTicked(1));

  const QString unnamedHeading = QStringLiteral("*** PROGRAMM NR 01  ------------- (MENÜ 01)");
  // Switching to all programs ticks the unnamed slot, so its heading appears in the report.
  report.SetAllPrograms(true);
  EXPECT_TRUE(report.SlotTicked(1));
  report.CreateReport();
  EXPECT_TRUE(report.Lines().contains(unnamedHeading));

  // Back to named programs, and an absent slot cannot be ticked.
  report.SetAllPrograms(false);
  report.SetSlotTicked(2, true);
  EXPECT_FALSE(report.SlotTicked(2));
  // Unticking the common part drops the main menu section, while the named program 0 is still
  // reported.
  report.SetCommonTicked(false);
  report.CreateReport();
  EXPECT_FALSE(report.Lines().contains(unnamedHeading));
  EXPECT_FALSE(Text(report.Lines()).contains(QStringLiteral("HAUPMENÜ")));
  EXPECT_TRUE(Text(report.Lines()).contains(QStringLiteral("*** PROGRAMM NR 00  LAGER 6204")));

  // Without "Hilfstexte" no help line at all.
  report.SetHelpTexts(false);
  report.CreateReport();
  EXPECT_FALSE(Text(report.Lines()).contains(QStringLiteral("Hilfstext")));
}

TEST_F(ParameterReportTest, OriginWithoutInfoOrSecurity) {
  // Info missing: OKTAVIS assumed, with the OKTAVIS display labels.
  TParameterReport noInfo;
  // Removing the Info line leaves the family unknown: the report falls back to the default family,
  // status symbol 0 and the "assumed" text, while the date is still read from SECURITY.
  ASSERT_TRUE(noInfo.Open(Fixture("report-levantis-editor.txt", false, "Info=LEVANTIS 2875\n", ""),
                          TReportOptions{}));
  EXPECT_EQ(noInfo.Family(), kFamilyOktavis);
  EXPECT_EQ(noInfo.StatusSymbol(), 0);
  EXPECT_EQ(noInfo.StatusText(), QStringLiteral("UNKNOWN DEVICE TYPE. OKTAVIS 6148 ASSUMED."));
  EXPECT_EQ(noInfo.DateText(), QStringLiteral("Datum: 12.05.2024 16:53:20"));
  noInfo.CreateReport();
  ASSERT_GE(noInfo.Lines().size(), 2);
  // The status text is the second report line, after the top rule.
  EXPECT_EQ(noInfo.Lines()[1], noInfo.StatusText());
  EXPECT_TRUE(noInfo.Lines().contains(
      QStringLiteral("                  Numerisch 4 / Keine Anzeige    X")));
  EXPECT_FALSE(Text(noInfo.Lines()).contains(QStringLiteral("Kurvenschar")));

  // No SECURITY at all: no status lines, no date.
  TParameterReport bare;
  // The whole SECURITY section is cut out, header included, so there is no origin data, no date
  // and signature verdict 0.
  ASSERT_TRUE(bare.Open(Fixture("report-levantis-editor.txt", false,
                                "[SECURITY]\nInfo=LEVANTIS 2875\nDate=1400000000\n", ""),
                        TReportOptions{}));
  EXPECT_FALSE(bare.HasSecurity());
  EXPECT_TRUE(bare.DateText().isEmpty());
  EXPECT_EQ(bare.Signature(), 0);
  bare.CreateReport();
  // Without SECURITY the report goes straight from the 80-character rule and an empty line to the
  // main menu heading.
  ASSERT_GE(bare.Lines().size(), 3);
  EXPECT_EQ(bare.Lines()[0], QString(80, QLatin1Char('=')));
  EXPECT_TRUE(bare.Lines()[1].isEmpty());
  EXPECT_EQ(bare.Lines()[2], QStringLiteral("*** HAUPMENÜ (MENÜ 01)"));
}

TEST_F(ParameterReportTest, SignatureStatesPrint) {
  struct TCase {
    bool Sign;
    std::string Tamper;
    int Verdict;
    TVerdictColour Colour;
    const char* Text;
  };
  // Three states: signed and intact gives verdict 1 and blue, signed then changed gives -1 and
  // red, unsigned gives 0 and grey.
  const TCase cases[] = {
      {true,
       {},
       1,
       TVerdictColour::Blue,
       "Signatur OK. Die Datei wurde nach der Erstellung nicht geändert."},
      {true, "contrast=60", -1, TVerdictColour::Red,
       "Signatur ungültig! Die Datei könnte nach der Erstellung manipuliert sein."},
      {false, {}, 0, TVerdictColour::Grey, "Keine Signatur gefunden!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TParameterReport report;
    // The replacement is passed only when a tamper text is given, so the intact and unsigned cases
    // leave the file untouched.
    ASSERT_TRUE(report.Open(Fixture("report-levantis-backup.txt", c.Sign, c.Tamper,
                                    c.Tamper.empty() ? "" : "contrast=61"),
                            WithHelpTexts()));
    EXPECT_EQ(report.Signature(), c.Verdict);
    EXPECT_EQ(report.SignatureColour(), c.Colour);
    EXPECT_EQ(report.SignatureText(), QString::fromUtf8(c.Text));
    report.CreateReport();
    ASSERT_GE(report.Lines().size(), 3);
    // The signature text is the third report line in every case.
    EXPECT_EQ(report.Lines()[2], QString::fromUtf8(c.Text));
    // A broken signature still gives the whole report.
    EXPECT_TRUE(report.Lines().contains(QString(12, QLatin1Char(' ')) +
                                        QStringLiteral("*** DATENREDUKTION BEI XN-BEFEHL")));
  }
}

TEST_F(ParameterReportTest, UnreadableFileGivesNoReport) {
  TParameterReport report;
  const std::string missing = temp_.File("fehlt.txt");
  // A file that cannot be read makes Open return false and leaves no lines.
  EXPECT_FALSE(report.Open(missing, TReportOptions{}));
  EXPECT_TRUE(report.Lines().isEmpty());
  EXPECT_EQ(UnreadableReportText(missing),
            QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.")
                .arg(QString::fromStdString(missing)));
  // A binary file is no parameter file either.
  const std::string binary = temp_.File("binary.txt");
  // The length 21 is given explicitly so the embedded NUL and the newline after it are written;
  // the literal's own length would stop at the NUL.
  ASSERT_TRUE(WriteFileBytes(binary, std::string("[COMMON]\ncontrast=4\0\n", 21)));
  EXPECT_FALSE(report.Open(binary, TReportOptions{}));
}

TEST_F(ParameterReportTest, LongTranslatedLabelsAreCutBeforeTheValue) {
  TTranslator english;
  english.LoadFromText(
      "Sensortyp\tSensortyp\tType of the sensor connected to this measuring channel\n");
  english.SetLanguage(TTranslator::kEnglish);
  SetProgramTranslator(&english);
  TParameterReport report;
  ASSERT_TRUE(report.Open(Fixture("report-oktavis.txt"), OktavisOptions()));
  report.CreateReport();
  const QString label = QStringLiteral("Type of the sensor connected");
  int found = 0;
  for (const QString& line : report.Lines()) {
    if (line.contains(label)) {
      ++found;
      // An indent of 18 spaces plus 31 characters of the label makes 49 columns, so the label is
      // cut there and the value starts at column 49.
      EXPECT_EQ(line.left(49), QStringLiteral("                  Type of the sensor connected to"));
      EXPECT_TRUE(line.mid(49) == QStringLiteral("LVDT") || line.mid(49) == QStringLiteral("DMS"))
          << line.toStdString();
    }
  }
  // Two lines carry the translated label, each ending in one of the two sensor values.
  EXPECT_EQ(found, 2);
}

TEST_F(ParameterReportTest, PasswordsNeverReachTheReportOrThePdf) {
  // Both the plain passwords and their scrambled form have to stay out of the report.
  const QStringList secrets = {QStringLiteral("4711"), QStringLiteral("0815"),
                               QStringLiteral("2906"),
                               QString::fromStdString(ScrambleText(kPasswords))};
  for (const char* file : {"report-oktavis.txt", "report-levantis-backup.txt"}) {
    SCOPED_TRACE(file);
    TParameterReport report;
    // Signed fixtures with all programs selected, so every section that could show a password is
    // printed.
    ASSERT_TRUE(report.Open(Fixture(file, true), OktavisOptions()));
    report.SetAllPrograms(true);
    report.CreateReport();
    const QString text = Text(report.Lines());
    for (const QString& secret : secrets) {
      EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    }
    // In each fixture the password places print as three blank placeholders instead.
    EXPECT_EQ(text.count(QStringLiteral("__ __ __ __ (ggf. eintragen)")), 3);
  }
}

// Text of a PDF as pdftotext gives it; empty when the tool is missing.
QString PdfText(const QString& pdf, bool& available) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  available = !tool.isEmpty();
  if (!available) {
    return {};
  }
  QProcess process;
  process.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  // Waits up to 30 seconds; whatever output exists by then is returned.
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(ParameterReportTest, PdfCarriesLinesHeaderAndPageCount) {
  TParameterReport report;
  ASSERT_TRUE(report.Open(Fixture("report-levantis-backup.txt", true), WithHelpTexts()));
  report.CreateReport();
  // The page count is derived from the number of lines alone, so it can be checked against what
  // the painter asks for.
  const int pages = ReportPageCount(static_cast<int>(report.Lines().size()));
  ASSERT_GE(pages, 2);  // so that the page count means something

  const QString pdf = QString::fromStdString(temp_.File("report.pdf"));
  {
    QPdfWriter writer(pdf);
    ASSERT_TRUE(ApplyPaper(writer, QPageSize(QPageSize::A4)));
    TReportHeader header;
    header.Title = QStringLiteral("Geräteparameter");
    header.UserName = QStringLiteral("Erika Muster");
    header.Company = QStringLiteral("Muster Montage GmbH");
    header.ProgramName = QStringLiteral("Trivalon 6148");
    header.Version = QStringLiteral("1.0.0.1");
    header.Mark = QStringLiteral("(c) Muster Montage");
    header.PaperName = QStringLiteral("A4");
    header.PrinterName = QStringLiteral("PDF-Datei");
    header.LogoPath = QString::fromStdString(temp_.File("kein-logo.bmp"));  // missing: none
    int asked = 0;
    // The painter calls the callback once per page with a zero-based index in order; returning
    // true lets it go on, and the count has to equal ReportPageCount.
    EXPECT_EQ(PaintReportLines(writer, report.Lines(), header,
                               [&](int page) {
                                 EXPECT_EQ(page, asked++);
                                 return true;
                               }),
              TPaintResult::Done);
    EXPECT_EQ(asked, pages);
  }
  bool available = false;
  const QString text = PdfText(pdf, available);
  // Without the tool the text checks cannot run, so the test is skipped rather than failed.
  if (!available) {
    GTEST_SKIP() << "pdftotext is not installed (scripts/setup.sh installs poppler-utils)";
  }
  // Report lines, header fields and the page numbering on the first and last page all have to show
  // up in the extracted text.
  for (const QString& expected :
       {QStringLiteral("*** HAUPMENÜ (MENÜ 01)"), QStringLiteral("*** SCHALTERTEST (MENÜ 101-105)"),
        QStringLiteral("[X] Kraft-Weg-Verhältnis überwachen"), QStringLiteral("Erika Muster"),
        QStringLiteral("Muster Montage GmbH"), QStringLiteral("Version: 1.0.0.1"),
        QStringLiteral("(c) Muster Montage"), QStringLiteral("D.1"), QStringLiteral("PDF-Datei"),
        QStringLiteral("Seite 1 von %1").arg(pages),
        QStringLiteral("Seite %1 von %1").arg(pages)}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
  }
  EXPECT_EQ(text.count(QChar(0x0c)), pages);  // one form feed per page
  EXPECT_FALSE(text.contains(QStringLiteral("4711")));
}

}  // namespace

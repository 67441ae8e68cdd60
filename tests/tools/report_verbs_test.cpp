/*
 * Tests the report verb end to end. ParseReportArguments turns a verb vector into
 * TReportArguments, and RunReport writes a PDF and returns an exit code, writing to the Out and
 * Err streams the fixture captures. The tests cover rejected argument lists, the text of a
 * parameter report's PDF, exit codes for an unreadable source or an unwritable PDF path, and
 * protocol reports that mix readable and unreadable files. PDF contents are checked with
 * poppler-utils programs found on the PATH, and a test is skipped when they are missing.
 */
#include "tools/report_verbs.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <filesystem>
#include <sstream>

#include "support/temp_folder.h"
#include "tools/exit_codes.h"

namespace {

// The parameter report's fixture of the parameters tests.
std::string OktavisFile() {
  // Climbs two folders up from TRIVALON_TEST_DATA to reach the parameters tests' data, so this
  // test reads their fixture rather than a copy of it.
  return (std::filesystem::path(TRIVALON_TEST_DATA).parent_path().parent_path() / "parameters" /
          "data" / "report-oktavis.txt")
      .string();
}

class ReportVerbsTest : public ::testing::Test {
 protected:
  // Follows the command-line flow: a parse failure writes the problem to err and returns
  // kExitUsage without calling RunReport. The user name in the header is fixed so the PDF check
  // can look for it.
  int Run(const std::vector<std::string>& verb) {
    TReportArguments arguments;
    std::string problem;
    if (!ParseReportArguments(verb, arguments, problem)) {
      err << problem;
      return kExitUsage;
    }
    TReportVerbContext context;
    context.Header.UserName = QStringLiteral("Erika Muster");
    context.Out = &out;
    context.Err = &err;
    return RunReport(arguments, context);
  }

  TTempFolder temp;
  // out and err keep growing across Run calls within one test, so a test that checks err per case
  // must clear it first.
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ReportVerbsTest, ArgumentsAreChecked) {
  // Each list lacks a required part or has a bad value: no subcommand, no --pdf, --pdf with no
  // file, a rejected --kind, --zoom or --color value, --paper with no value, two files for params,
  // or an unknown option.
  const std::vector<std::vector<std::string>> wrong = {
      {"report"},
      {"report", "protocol", "a.txt"},
      {"report", "protocol", "--pdf", "b.pdf"},
      {"report", "protocol", "a.txt", "--pdf", "b.pdf", "--kind", "sheet"},
      {"report", "protocol", "a.txt", "--pdf", "b.pdf", "--zoom", "3"},
      {"report", "protocol", "a.txt", "--pdf", "b.pdf", "--color", "x"},
      {"report", "protocol", "a.txt", "--pdf", "b.pdf", "--paper"},
      {"report", "params", "a.txt"},
      {"report", "params", "--pdf", "b.pdf"},
      {"report", "params", "a.txt", "--pdf"},
      {"report", "params", "a.txt", "b.txt", "--pdf", "c.pdf"},
      {"report", "params", "a.txt", "--pdf", "c.pdf", "--colour"},
  };
  for (const auto& verb : wrong) {
    TReportArguments arguments;
    std::string problem;
    // Streaming the verb size is only a hint to which case failed, since several cases have the
    // same size.
    EXPECT_FALSE(ParseReportArguments(verb, arguments, problem)) << verb.size();
    EXPECT_FALSE(problem.empty());
  }
  TReportArguments arguments;
  std::string problem;
  // Flags may come before the file: --named comes before a.txt and is still accepted.
  ASSERT_TRUE(ParseReportArguments(
      {"report", "params", "--named", "a.txt", "--pdf", "b.pdf", "--help-texts"}, arguments,
      problem));
  EXPECT_EQ(arguments.File, "a.txt");
  EXPECT_EQ(arguments.Pdf, "b.pdf");
  EXPECT_TRUE(arguments.Named);
  EXPECT_TRUE(arguments.HelpTexts);

  // A protocol report takes several files with options between them, and the kind name "family"
  // parses to Kind 3.
  TReportArguments protocol;
  ASSERT_TRUE(
      ParseReportArguments({"report", "protocol", "a.txt", "--kind", "family", "b.txt", "--pdf",
                            "c.pdf", "--zoom", "2", "--color", "0", "--paper", "Letter"},
                           protocol, problem));
  EXPECT_TRUE(protocol.Protocol);
  EXPECT_EQ(protocol.Files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(protocol.Kind, 3);
  EXPECT_EQ(protocol.Zoom, 2);
  EXPECT_EQ(protocol.Color, 0);
  EXPECT_EQ(protocol.Paper, "Letter");
}

TEST_F(ReportVerbsTest, ParamsMakesAPdfWithTheMenus) {
  const std::string source = OktavisFile();
  const std::string pdf = temp.File("bericht.pdf");
  ASSERT_EQ(Run({"report", "params", source, "--pdf", pdf, "--help-texts"}), 0) << err.str();
  EXPECT_NE(out.str().find("signature none"), std::string::npos) << out.str();

  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  // The skip comes only after the PDF was written and the exit code was checked, so those checks
  // still run without the tool.
  if (tool.isEmpty()) {
    GTEST_SKIP() << "pdftotext is not installed (scripts/setup.sh installs poppler-utils)";
  }
  QProcess process;
  process.start(tool,
                {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(30000));
  // pdftotext widens runs of blanks; words and their order are what count.
  const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
  // Both sides are simplified, so only words and their order must match, not the spacing.
  for (const char* heading :
       {"*** HAUPMENÜ (MENÜ 01)", "*** GERÄTEGRUNDEINSTELLUNG (MENÜ 10)",
        "*** PROGRAMM NR 00  LAGER 6204 (MENÜ 01)", "*** PROGRAMM NR 01  ------------- (MENÜ 01)",
        "*** BEWERTUNGSFENSTER (MENÜ 50)", "Hilfstext", "Erika Muster", "Geräteparameter"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(heading).simplified())) << heading;
  }
}

TEST_F(ReportVerbsTest, UnreadableFileAndUnwritablePdf) {
  // A missing source gives kExitFileRefused together with a message on err. A PDF path in a folder
  // that does not exist gives kExitFileNotWritten.
  EXPECT_EQ(Run({"report", "params", temp.File("fehlt.txt"), "--pdf", temp.File("a.pdf")}),
            kExitFileRefused);
  EXPECT_NE(err.str().find("kann nicht gelesen werden"), std::string::npos);
  const std::string source = OktavisFile();
  EXPECT_EQ(Run({"report", "params", source, "--pdf", temp.File("kein/ordner/a.pdf")}),
            kExitFileNotWritten);
}

// A protocol of the review tests' data without its checksum.
std::string UnsealedProtocol(const TTempFolder& temp, const std::string& name) {
  const std::string source =
      (std::filesystem::path(TRIVALON_TEST_DATA).parent_path().parent_path() / "review" / "data" /
       "gradient_switch.txt")
          .string();
  std::string bytes = ReadFileBytes(source);
  // Cuts everything from the [SECURITY] marker to the end. The marker must be present, because
  // find would return npos and erase(npos) throws std::out_of_range.
  bytes.erase(bytes.find("[SECURITY]"));
  const std::string path = temp.File(name);
  EXPECT_TRUE(WriteFileBytes(path, bytes));
  return path;
}

TEST_F(ReportVerbsTest, ProtocolReportsPrintTheRestAndNameTheUnreadable) {
  const std::vector<std::string> files = {UnsealedProtocol(temp, "a.txt"), temp.File("fehlt.txt"),
                                          UnsealedProtocol(temp, "c.txt")};
  // The page kind expects 3 pages for the three files given. The list and family kinds expect a
  // single page, each with its own notice for the unreadable file.
  const struct {
    const char* Kind;
    int Pages;
    const char* Text;
  } cases[] = {{"page", 3, "Messprotokoll kann nicht gelesen werden."},
               {"list", 1, "nicht lesbar"},
               {"family", 1, "Nicht lesbar: 1"}};
  const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  // A GTEST_SKIP inside this loop ends the whole test, so the single-file exit-code checks after
  // the loop are skipped too when the tools are missing.
  for (const auto& c : cases) {
    err.str({});
    const std::string pdf = temp.File(std::string(c.Kind) + ".pdf");
    std::vector<std::string> verb = {"report", "protocol"};
    verb.insert(verb.end(), files.begin(), files.end());
    verb.insert(verb.end(), {"--pdf", pdf, "--kind", c.Kind});
    // Worst of the files as "protocol check" gives it: the unreadable one.
    EXPECT_EQ(Run(verb), kExitNoProtocol) << c.Kind;
    EXPECT_NE(err.str().find("fehlt.txt"), std::string::npos) << err.str();
    // err must name only the unreadable file and never the readable a.txt.
    EXPECT_EQ(err.str().find("a.txt"), std::string::npos) << err.str();
    if (pdfinfo.isEmpty() || pdftotext.isEmpty()) {
      GTEST_SKIP() << "poppler-utils are not installed";
    }
    QProcess info;
    info.start(pdfinfo, {QString::fromStdString(pdf)});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(c.Pages))))
        << c.Kind;
    QProcess text;
    text.start(pdftotext, {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QString::fromUtf8(c.Text)))
        << c.Kind;
  }
  // Sound files only: their own status (no checksum), or 0 with sealed ones.
  EXPECT_EQ(Run({"report", "protocol", files[0], "--pdf", temp.File("one.pdf")}), kExitNoChecksum);
  // An unknown paper name is rejected while parsing, so the result is kExitUsage.
  EXPECT_EQ(Run({"report", "protocol", files[0], "--pdf", temp.File("one.pdf"), "--paper", "B9"}),
            kExitUsage);
  // The PDF path lies under a regular file, so it cannot be written and the result is
  // kExitFileNotWritten.
  EXPECT_EQ(Run({"report", "protocol", files[0], "--pdf", files[0] + "/x.pdf"}),
            kExitFileNotWritten);
}

}  // namespace

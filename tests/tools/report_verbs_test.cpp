#include "tools/report_verbs.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <sstream>

#include "support/temp_folder.h"
#include "tools/exit_codes.h"

namespace {

// The parameter report's fixture of the parameters tests.
std::string OktavisFile() {
  return (std::filesystem::path(TRIVALON_TEST_DATA).parent_path().parent_path() / "parameters" /
          "data" / "report-oktavis.txt")
      .string();
}

class ReportVerbsTest : public ::testing::Test {
 protected:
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
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ReportVerbsTest, ArgumentsAreChecked) {
  const std::vector<std::vector<std::string>> wrong = {
      {"report"},
      {"report", "protocol", "a.txt", "--pdf", "b.pdf"},
      {"report", "params", "a.txt"},
      {"report", "params", "--pdf", "b.pdf"},
      {"report", "params", "a.txt", "--pdf"},
      {"report", "params", "a.txt", "b.txt", "--pdf", "c.pdf"},
      {"report", "params", "a.txt", "--pdf", "c.pdf", "--colour"},
  };
  for (const auto& verb : wrong) {
    TReportArguments arguments;
    std::string problem;
    EXPECT_FALSE(ParseReportArguments(verb, arguments, problem)) << verb.size();
    EXPECT_FALSE(problem.empty());
  }
  TReportArguments arguments;
  std::string problem;
  ASSERT_TRUE(ParseReportArguments(
      {"report", "params", "--named", "a.txt", "--pdf", "b.pdf", "--help-texts"}, arguments,
      problem));
  EXPECT_EQ(arguments.File, "a.txt");
  EXPECT_EQ(arguments.Pdf, "b.pdf");
  EXPECT_TRUE(arguments.Named);
  EXPECT_TRUE(arguments.HelpTexts);
}

TEST_F(ReportVerbsTest, ParamsMakesAPdfWithTheMenus) {
  const std::string source = OktavisFile();
  const std::string pdf = temp.File("bericht.pdf");
  ASSERT_EQ(Run({"report", "params", source, "--pdf", pdf, "--help-texts"}), 0) << err.str();
  EXPECT_NE(out.str().find("signature none"), std::string::npos) << out.str();

  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (tool.isEmpty()) {
    GTEST_SKIP() << "pdftotext is not installed (scripts/setup.sh installs poppler-utils)";
  }
  QProcess process;
  process.start(tool,
                {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(30000));
  // pdftotext widens runs of blanks; words and their order are what count.
  const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
  for (const char* heading :
       {"*** HAUPMENÜ (MENÜ 01)", "*** GERÄTEGRUNDEINSTELLUNG (MENÜ 10)",
        "*** PROGRAMM NR 00  LAGER 6204 (MENÜ 01)", "*** PROGRAMM NR 01  ------------- (MENÜ 01)",
        "*** BEWERTUNGSFENSTER (MENÜ 50)", "Hilfstext", "Erika Muster", "Geräteparameter"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(heading).simplified())) << heading;
  }
}

TEST_F(ReportVerbsTest, UnreadableFileAndUnwritablePdf) {
  EXPECT_EQ(Run({"report", "params", temp.File("fehlt.txt"), "--pdf", temp.File("a.pdf")}),
            kExitFileRefused);
  EXPECT_NE(err.str().find("kann nicht gelesen werden"), std::string::npos);
  const std::string source = OktavisFile();
  EXPECT_EQ(Run({"report", "params", source, "--pdf", temp.File("kein/ordner/a.pdf")}),
            kExitFileNotWritten);
}

}  // namespace

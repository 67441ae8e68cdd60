/*
 * Checks TReportForm against scripted prompts, scripted file dialogs and a fake printer list, fed
 * through a context whose lambdas supply report options, printing settings and an empty header.
 * One test gives a missing file and expects a single error prompt and a false result. The other
 * opens a sample report and inspects and clicks the form's controls in the WhenShown callback
 * while ExecuteReport runs. It then prints to a PDF file chosen through the scripted save dialog.
 */
#include "parameters/report_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "form_test_helpers.h"
#include "platform/file_dialogs.h"
#include "platform/printers.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"

namespace {

std::string DataFile(const std::string& name) {
  return std::string(TRIVALON_TEST_DATA) + "/" + name;
}

class ReportFormTest : public ::testing::Test {
 protected:
  ReportFormTest() {
    // Clears any translator left by another test, since the expected captions are compared
    // literally.
    SetProgramTranslator(nullptr);
    printing_.Printer = "Abgebaut";  // gone: no default either, so "PDF-Datei"
    printing_.Paper = "A4";
  }

  // The braces follow TContext's member order: prompts, dialogs, printers, then lambdas for
  // options, printing settings and header. The printing lambda reads printing_ on each call, so
  // changes made after Context() still reach the form.
  TReportForm::TContext Context() {
    return {prompts_,
            dialogs_,
            printers_,
            [] {
              TReportOptions options;
              options.AllPrograms = false;
              return options;
            },
            [this] { return printing_; },
            [] { return TReportHeader{}; },
            {}};
  }

  TTempFolder temp_;
  TScriptedPrompts prompts_;
  TScriptedFileDialogs dialogs_;
  TFakePrinterList printers_;
  TPrintingSettings printing_;
};

TEST_F(ReportFormTest, UnreadableFileIsRefusedWithItsMessage) {
  TReportForm form(Context());
  const std::string missing = temp_.File("fehlt.txt");
  EXPECT_FALSE(form.ExecuteReport(missing));
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].text, UnreadableReportText(missing));
  EXPECT_EQ(prompts_.asked[0].icon, TPromptIcon::Error);
}

TEST_F(ReportFormTest, BoxesShowTheFileAndPrintGoesToAPdfFile) {
  TReportForm form(Context());
  const QString pdf = QString::fromStdString(temp_.File("bericht.pdf"));
  // Queues the one answer the save dialog gets; the test later expects exactly one dialog request.
  dialogs_.Answer(pdf);
  bool checked = false;
  WhenShown([&] {
    checked = true;
    EXPECT_TRUE(form.CheckBoxCommon()->isEnabled());
    EXPECT_TRUE(form.CheckBoxCommon()->isChecked());
    EXPECT_EQ(form.SlotBox(0)->text(), QStringLiteral("00: Lager 6204"));
    EXPECT_TRUE(form.SlotBox(0)->isChecked());
    EXPECT_TRUE(form.SlotBox(1)->isEnabled());
    EXPECT_FALSE(form.SlotBox(1)->isChecked());
    EXPECT_FALSE(form.SlotBox(2)->isEnabled());
    EXPECT_TRUE(form.RadioNamed()->isChecked());
    EXPECT_EQ(form.LabelSignature()->text(), QStringLiteral("Keine Signatur gefunden!"));
    EXPECT_EQ(form.LabelSignature()->palette().color(QPalette::WindowText), QColor(Qt::gray));
    EXPECT_EQ(form.LabelDate()->text(), QStringLiteral("Datum: 15.03.2024 20:00:00"));
    EXPECT_TRUE(form.LabelPrinter()->text().contains(QStringLiteral("PDF-Datei")));

    // "Alle Programme" ticks the unnamed program and the report follows.
    form.RadioAll()->click();
    EXPECT_TRUE(form.SlotBox(1)->isChecked());
    EXPECT_TRUE(form.Report().Lines().contains(
        QStringLiteral("*** PROGRAMM NR 01  ------------- (MENÜ 01)")));
    form.SlotBox(0)->click();
    EXPECT_FALSE(form.Report().SlotTicked(0));

    form.ButtonPrint()->click();
    EXPECT_EQ(form.ButtonPrint()->text(), QStringLiteral("Drucken"));
    // Closing the form lets ExecuteReport return, after which checked proves the callback ran.
    form.ButtonClose()->click();
  });
  EXPECT_TRUE(form.ExecuteReport(DataFile("report-oktavis.txt")));
  EXPECT_TRUE(checked);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  // The proposed file name is the report's name with a .pdf extension.
  EXPECT_EQ(dialogs_.asked[0].FileName, QStringLiteral("report-oktavis.pdf"));
  // A size above 1000 bytes shows the print really wrote the document into the chosen file.
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
  EXPECT_TRUE(prompts_.asked.empty());
}

}  // namespace

/*
 * Tests TPrinterDialog, the model behind the printer dialog, and TPrinterDialogForm, the widgets
 * over it. Printers() gives a fake system list with the pseudo entries "Default" and "Screen" and
 * two queues. The tests expect AvailablePrinters to drop the pseudo entries and add "PDF-Datei" at
 * the end. The model tests load and read TPrintingSettings, adjust copies, page limits and report
 * kind, and get a TPrintChoice from Accept. The form tests drive the widgets and check what Save
 * writes through the context, the paper check and the PDF path prompt.
 */
#include "review/printer_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <memory>

#include "platform/file_dialogs.h"
#include "platform/user_prompts.h"
#include "review/printer_dialog_form.h"

namespace {

TPaperInfo Paper(const char* name, double width, double height) {
  return {QString::fromLatin1(name), width, height};
}

// "Default" and "Screen" as a system reports them, two real queues.
TFakePrinterList Printers() {
  TPrinterInfo office;
  office.Name = QStringLiteral("Buero");
  office.Papers = {Paper("A4", 210.0, 297.0), Paper("Letter", 215.9, 279.4),
                   Paper("A5", 148.0, 210.0)};
  office.Bins = {QString::fromUtf8(kAutomaticBin), QStringLiteral("Fach 1"),
                 QStringLiteral("Fach 2")};
  TPrinterInfo hall;
  hall.Name = QStringLiteral("Halle");
  hall.IsDefault = true;
  // Halle lists Letter first but names A4 as its default, so the tests can tell a default paper
  // from the first one.
  hall.Papers = {Paper("Letter", 215.9, 279.4), Paper("A4", 210.0, 297.0)};
  hall.DefaultPaper = QStringLiteral("A4");
  hall.Bins = {QString::fromUtf8(kAutomaticBin), QStringLiteral("Oben")};
  TPrinterInfo pseudo;
  pseudo.Name = QStringLiteral("Default");
  TPrinterInfo screen;
  screen.Name = QStringLiteral("Screen");
  return TFakePrinterList({pseudo, office, screen, hall});
}

TEST(PrinterDialogTest, PrintingSettingsRoundTrip) {
  const TFakePrinterList list = Printers();
  TPrinterDialog fresh(AvailablePrinters(list));
  EXPECT_EQ(fresh.PrinterNames(), (QStringList{QStringLiteral("Buero"), QStringLiteral("Halle"),
                                               QStringLiteral("PDF-Datei")}));
  EXPECT_EQ(fresh.Printer().Name, QStringLiteral("Halle"));  // the system's default
  // A fresh dialog opens on the system's default printer and that printer's default paper.
  EXPECT_EQ(fresh.PaperNames()[fresh.PaperIndex()], QStringLiteral("A4"));

  TPrintingSettings saved;
  saved.Printer = "Buero";
  saved.Paper = "Letter";
  saved.Bin = "Fach 2";
  saved.Color = 1;
  saved.Copies = 3;
  saved.Collation = true;
  TPrinterDialog dialog(AvailablePrinters(list));
  dialog.Load(saved);
  // Settings must give back exactly what Load received.
  EXPECT_EQ(dialog.Settings(), saved);

  // Another printer: its own lists, on its current entries.
  dialog.SelectPrinter(1);
  EXPECT_EQ(dialog.PaperNames(), (QStringList{QStringLiteral("Letter"), QStringLiteral("A4")}));
  // Index 1 of Halle's papers is its default, A4, and the bin starts at its first entry.
  EXPECT_EQ(dialog.PaperIndex(), 1);
  EXPECT_EQ(dialog.BinNames().size(), 2);
  EXPECT_EQ(dialog.BinIndex(), 0);

  // A saved printer that is gone: the system's default.
  saved.Printer = "Gone";
  dialog.Load(saved);
  EXPECT_EQ(dialog.Printer().Name, QStringLiteral("Halle"));
}

TEST(PrinterDialogTest, CopiesCollationAndPageLimit) {
  TPrinterDialog dialog(AvailablePrinters(Printers()));
  const struct {
    int Copies;
    int Counted;
    bool Collation;
  } cases[] = {{0, 1, false}, {-4, 1, false}, {1, 1, false}, {2, 2, true}};
  for (const auto& c : cases) {
    dialog.SetCopies(c.Copies);
    dialog.SetCollation(true);
    EXPECT_EQ(dialog.Copies(), c.Counted) << c.Copies;
    EXPECT_EQ(dialog.CollationEnabled(), c.Collation) << c.Copies;
    TPrintChoice choice;
    ASSERT_TRUE(dialog.Accept(choice));
    EXPECT_EQ(choice.Setup.Copies, c.Counted);
    EXPECT_EQ(choice.Setup.Collation, c.Collation) << c.Copies;
  }

  dialog.SetAllPages(false);
  dialog.SetMaxPages(4);
  dialog.SetPreview(true);
  TPrintChoice limited;
  ASSERT_TRUE(dialog.Accept(limited));
  EXPECT_EQ(limited.Setup.PageLimit, 4);
  EXPECT_TRUE(limited.Setup.Preview);
  // Shown resets the page choice, the limit and the preview, so each showing starts from all
  // pages.
  dialog.Shown();
  EXPECT_TRUE(dialog.AllPages());
  EXPECT_FALSE(dialog.PageLimitEnabled());
  EXPECT_FALSE(dialog.Preview());
  TPrintChoice all;
  ASSERT_TRUE(dialog.Accept(all));
  // A page limit of 0 means all pages.
  EXPECT_EQ(all.Setup.PageLimit, 0);
}

TEST(PrinterDialogTest, ReportFormDecidesFilesAndZoomBox) {
  TPrinterDialog dialog(AvailablePrinters(Printers()));
  const struct {
    TReportKind Kind;
    bool AllFiles;
    bool Zoom;
    const char* Files;
  } cases[] = {
      {TReportKind::Page, false, true, "Markierte Messprotokolle"},
      {TReportKind::List, true, false, "Alle aufgelisteten Messprotokolle"},
      {TReportKind::Family, true, true, "Alle aufgelisteten Messprotokolle"},
  };
  for (const auto& c : cases) {
    dialog.SetKind(c.Kind);
    dialog.SetZoomIndex(2);
    EXPECT_EQ(dialog.ZoomEnabled(), c.Zoom);
    EXPECT_EQ(dialog.FileChoiceText(), QString::fromUtf8(c.Files));
    TPrintChoice choice;
    ASSERT_TRUE(dialog.Accept(choice));
    EXPECT_EQ(choice.AllFiles, c.AllFiles);
    EXPECT_EQ(choice.Kind, c.Kind);
    // Zoom index 2 is kept only where the zoom box is enabled. The list report gives zoom mode 0.
    EXPECT_EQ(choice.Setup.ZoomMode, c.Zoom ? 2 : 0);
  }
}

TEST(PrinterDialogTest, TooSmallPaperIsRefused) {
  const struct {
    double Width;
    double Height;
    bool Fits;
  } cases[] = {{210.0, 297.0, true},
               {215.9, 279.4, true},
               {148.0, 210.0, false},
               {204.0, 297.0, false},
               {210.0, 260.0, false}};
  for (const auto& c : cases) {
    TPrinterInfo printer;
    printer.Name = QStringLiteral("P");
    printer.Papers = {{QStringLiteral("X"), c.Width, c.Height}};
    printer.Bins = {QString::fromUtf8(kAutomaticBin)};
    TPrinterDialog dialog({printer});
    TPrintChoice choice;
    EXPECT_EQ(dialog.Accept(choice), c.Fits) << c.Width << "x" << c.Height;
  }
}

class PrinterDialogFormTest : public ::testing::Test {
 protected:
  PrinterDialogFormTest() : list_(Printers()) {
    saved_.Printer = "Buero";
    saved_.Paper = "A4";
    saved_.Bin = "Fach 1";
  }
  std::unique_ptr<TPrinterDialogForm> Make() {
    // The context holds prompts, file dialogs, the printer list, a loader that returns saved_, a
    // writer that records what Save stores, and the data folder.
    return std::make_unique<TPrinterDialogForm>(
        TPrinterDialogForm::TContext{prompts_,
                                     files_,
                                     list_,
                                     [this] { return saved_; },
                                     [this](const TPrintingSettings& printing) {
                                       written_ = printing;
                                       ++writes_;
                                     },
                                     [] { return QStringLiteral("/data"); },
                                     {}});
  }

  TScriptedPrompts prompts_;
  TScriptedFileDialogs files_;
  TFakePrinterList list_;
  TPrintingSettings saved_;
  TPrintingSettings written_;
  int writes_ = 0;
};

TEST_F(PrinterDialogFormTest, ControlsFollowTheRules) {
  auto form = Make();
  EXPECT_EQ(form->ComboBoxPrinter()->currentText(), QStringLiteral("Buero"));
  EXPECT_EQ(form->ComboBoxBin()->currentText(), QStringLiteral("Fach 1"));
  EXPECT_FALSE(form->CheckBoxCollation()->isEnabled());
  form->SpinCopies()->setValue(2);
  EXPECT_TRUE(form->CheckBoxCollation()->isEnabled());
  form->SpinCopies()->setValue(0);
  // The copies box does not go below 1, and collation follows its value.
  EXPECT_EQ(form->SpinCopies()->value(), 1);
  EXPECT_FALSE(form->CheckBoxCollation()->isEnabled());

  EXPECT_FALSE(form->SpinMaximum()->isEnabled());
  form->RadioPages()->setChecked(true);
  // The maximum-pages box is enabled only while page-limited printing is chosen.
  EXPECT_TRUE(form->SpinMaximum()->isEnabled());

  form->RadioKind(TReportKind::List)->setChecked(true);
  EXPECT_FALSE(form->ComboBoxZoom()->isEnabled());
  EXPECT_EQ(form->LabelFiles()->text(), QStringLiteral("Alle aufgelisteten Messprotokolle"));
  form->RadioKind(TReportKind::Page)->setChecked(true);
  EXPECT_TRUE(form->ComboBoxZoom()->isEnabled());
  EXPECT_EQ(form->LabelFiles()->text(), QStringLiteral("Markierte Messprotokolle"));

  // Another printer brings its own papers and bins.
  form->ComboBoxPrinter()->setCurrentIndex(1);
  EXPECT_EQ(form->ComboBoxPaper()->count(), 2);
  EXPECT_EQ(form->ComboBoxPaper()->currentText(), QStringLiteral("A4"));
  // Halle has no saved bin here, so the bin falls back to its first entry.
  EXPECT_EQ(form->ComboBoxBin()->currentText(), QStringLiteral("Automatisch"));

  form->RadioColor(0)->setChecked(true);
  form->ButtonSave()->click();
  // Save writes the settings once, with the printer and colour now shown.
  EXPECT_EQ(writes_, 1);
  EXPECT_EQ(written_.Printer, "Halle");
  EXPECT_EQ(written_.Color, 0);
}

TEST_F(PrinterDialogFormTest, PrintChecksThePaperAndAsksForThePdfFile) {
  auto form = Make();
  form->ComboBoxPaper()->setCurrentIndex(2);  // A5
  form->ButtonPrint()->click();
  // Printing on A5 is refused with a beep and one message, and the dialog stays open with result
  // 0.
  EXPECT_EQ(prompts_.beeps, 1);
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].text, QStringLiteral("Das Papierformat ist zu klein."));
  EXPECT_EQ(form->result(), 0);

  // "PDF-Datei": the file name, then the choice; cancelling the file dialog
  // keeps the window open.
  form->ComboBoxPrinter()->setCurrentIndex(2);
  form->RadioKind(TReportKind::Family)->setChecked(true);
  form->ButtonPrint()->click();
  EXPECT_EQ(files_.asked.size(), 1u);
  EXPECT_EQ(form->result(), 0);
  files_.Answer(QStringLiteral("/data/Schar.pdf"));
  TPrintChoice choice;
  // The zero timer clicks Print once Execute's event loop runs, so the modal call returns with the
  // choice.
  QTimer::singleShot(0, form.get(), [&form] { form->ButtonPrint()->click(); });
  ASSERT_TRUE(form->Execute(choice));
  EXPECT_TRUE(choice.Setup.PdfFile);
  EXPECT_EQ(choice.Setup.PdfPath, QStringLiteral("/data/Schar.pdf"));
  EXPECT_EQ(choice.Kind, TReportKind::Family);
  EXPECT_TRUE(choice.AllFiles);
}

}  // namespace

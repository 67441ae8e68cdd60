/*
 * Checks the printer list offered to the user and the choice of printer and paper from saved
 * names. AvailablePrinters drops the pseudo entries and appends its own PDF-Datei entry, with its
 * own bins and paper list. ChoosePrinter takes the saved printer, else the default printer, else
 * the PDF entry. ChoosePaper takes the saved paper, else the printer's default paper.
 */
#include "platform/printers.h"

#include <gtest/gtest.h>

namespace {

// Every fake printer gets two papers, with Letter as default, and two bins. That lets the PDF
// entry's single bin show it was built by the code under test.
TPrinterInfo Printer(const char* name, bool isDefault = false) {
  TPrinterInfo printer;
  printer.Name = QString::fromUtf8(name);
  printer.IsDefault = isDefault;
  printer.Papers = {{QStringLiteral("A4"), 210.0, 297.0}, {QStringLiteral("Letter"), 215.9, 279.4}};
  printer.DefaultPaper = QStringLiteral("Letter");
  printer.Bins = {QStringLiteral("Automatisch"), QStringLiteral("Schacht 1")};
  return printer;
}

QStringList Names(const std::vector<TPrinterInfo>& printers) {
  QStringList names;
  for (const TPrinterInfo& printer : printers) {
    names << printer.Name;
  }
  return names;
}

TEST(PrintersTest, PseudoEntriesGoAndThePdfFileIsAlwaysThere) {
  const TFakePrinterList none;
  EXPECT_EQ(Names(AvailablePrinters(none)), QStringList{QStringLiteral("PDF-Datei")});

  // "Default", "Screen" and the listed "PDF-Datei" are removed, and the code's own PDF entry is
  // placed last.
  const TFakePrinterList list({Printer("Default"), Printer("Buero", true), Printer("Screen"),
                               Printer("Halle 2"), Printer("PDF-Datei")});
  const std::vector<TPrinterInfo> printers = AvailablePrinters(list);
  EXPECT_EQ(Names(printers), (QStringList{QStringLiteral("Buero"), QStringLiteral("Halle 2"),
                                          QStringLiteral("PDF-Datei")}));
  const TPrinterInfo& pdf = printers.back();
  EXPECT_TRUE(pdf.IsPdfFile);
  EXPECT_EQ(pdf.Bins, QStringList{QStringLiteral("Automatisch")});
  QStringList papers;
  for (const TPaperInfo& paper : pdf.Papers) {
    papers << paper.Name;
  }
  EXPECT_EQ(papers, (QStringList{QStringLiteral("A4"), QStringLiteral("Letter"),
                                 QStringLiteral("A3"), QStringLiteral("A5")}));
}

TEST(PrintersTest, SavedPrinterElseDefaultElsePdfFile) {
  struct TCase {
    const char* Saved;
    bool WithDefault;
    const char* Chosen;
  };
  // Example: "Abgebaut" is not in the list, so the default printer "Buero" is chosen, or the PDF
  // entry when there is no default. An empty saved name behaves like an unknown one.
  const TCase cases[] = {
      {"Halle 2", true, "Halle 2"},     {"Halle 2", false, "Halle 2"},
      {"Abgebaut", true, "Buero"},      {"", true, "Buero"},
      {"Abgebaut", false, "PDF-Datei"}, {"PDF-Datei", true, "PDF-Datei"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Saved) + (c.WithDefault ? " with default" : " without default"));
    const TFakePrinterList list({Printer("Buero", c.WithDefault), Printer("Halle 2")});
    const std::vector<TPrinterInfo> printers = AvailablePrinters(list);
    const int chosen = ChoosePrinter(printers, QString::fromUtf8(c.Saved));
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(printers[static_cast<std::size_t>(chosen)].Name, QString::fromUtf8(c.Chosen));
  }
}

TEST(PrintersTest, SavedPaperElseTheDefaultPaper) {
  const TPrinterInfo printer = Printer("Buero");
  EXPECT_EQ(ChoosePaper(printer, QStringLiteral("A4"))->Name, QStringLiteral("A4"));
  EXPECT_EQ(ChoosePaper(printer, QStringLiteral("A0"))->Name, QStringLiteral("Letter"));
  EXPECT_EQ(ChoosePaper(printer, {})->Name, QStringLiteral("Letter"));
  TPrinterInfo bare;
  // A printer with no papers at all gives null rather than some paper.
  EXPECT_EQ(ChoosePaper(bare, QStringLiteral("A4")), nullptr);
}

}  // namespace

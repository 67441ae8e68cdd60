/*
 * Holds the print dialog's choices as indexes: printer_ into printers_, and paper_ and bin_ into
 * that printer's Papers and Bins. SelectPrinter resets paper and bin to the printer's defaults, so
 * it must come before any paper or bin choice. Load lays saved names over those defaults and keeps
 * a default wherever a saved name is not found. Settings turns the indexes back into names for
 * saving. Accept builds the print setup and refuses when there is no usable paper or the margins
 * do not fit.
 */
#include "review/printer_dialog.h"

#include <algorithm>

#include "platform/translation.h"

TPrinterDialog::TPrinterDialog(std::vector<TPrinterInfo> printers)
    : printers_(std::move(printers)) {
  // An empty list gets the PDF-file entry, so printers_ is never empty and every index that
  // SelectPrinter clamps is valid.
  if (printers_.empty()) {
    printers_.push_back(PdfFilePrinter());
  }
  SelectPrinter(ChoosePrinter(printers_, QString()));
}

void TPrinterDialog::Load(const TPrintingSettings& printing) {
  // The printer must be chosen first, because the paper and bin indexes below refer to its lists.
  SelectPrinter(ChoosePrinter(printers_, QString::fromStdString(printing.Printer)));
  const TPrinterInfo& printer = Printer();
  if (const TPaperInfo* paper = ChoosePaper(printer, QString::fromStdString(printing.Paper))) {
    // The index is the pointer's offset into Papers. When no paper is found, the default from
    // SelectPrinter stays.
    paper_ = static_cast<int>(paper - printer.Papers.data());
  }
  // indexOf returns -1 for an unknown bin name, and the default bin is kept.
  const int bin = static_cast<int>(printer.Bins.indexOf(QString::fromStdString(printing.Bin)));
  if (bin >= 0) {
    bin_ = bin;
  }
  // Colour mode and copies pass through their clamping setters; collation is taken as it is.
  SetColorMode(printing.Color);
  SetCopies(printing.Copies);
  collation_ = printing.Collation;
}

void TPrinterDialog::Shown() {
  preview_ = false;
  allPages_ = true;
  zoom_ = 0;
}

QStringList TPrinterDialog::PrinterNames() const {
  QStringList names;
  for (const TPrinterInfo& printer : printers_) {
    // Only the PDF-file entry's name is translated; real printer names are shown as they are.
    names << (printer.IsPdfFile ? Translate(printer.Name) : printer.Name);
  }
  return names;
}

const TPrinterInfo& TPrinterDialog::Printer() const {
  return printers_[static_cast<std::size_t>(printer_)];
}

void TPrinterDialog::SelectPrinter(int index) {
  // Out-of-range indexes are clamped: with 3 printers, 7 becomes 2 and -1 becomes 0.
  printer_ = std::clamp(index, 0, static_cast<int>(printers_.size()) - 1);
  const TPrinterInfo& printer = Printer();
  const TPaperInfo* paper = ChoosePaper(printer, QString());
  // With no paper found, the index falls to 0. If Papers is empty, Accept later refuses.
  paper_ = paper != nullptr ? static_cast<int>(paper - printer.Papers.data()) : 0;
  // A default bin missing from Bins gives -1, which is raised to 0. With Bins empty, 0 counts as
  // no bin in Settings and Accept.
  bin_ = std::max(0, static_cast<int>(printer.Bins.indexOf(printer.DefaultBin)));
}

QStringList TPrinterDialog::PaperNames() const {
  QStringList names;
  for (const TPaperInfo& paper : Printer().Papers) {
    names << paper.Name;
  }
  return names;
}

void TPrinterDialog::SelectPaper(int index) {
  // Indexes outside the current printer's list are ignored and the choice is kept.
  if (index >= 0 && index < static_cast<int>(Printer().Papers.size())) {
    paper_ = index;
  }
}

void TPrinterDialog::SelectBin(int index) {
  if (index >= 0 && index < static_cast<int>(Printer().Bins.size())) {
    bin_ = index;
  }
}

void TPrinterDialog::SetColorMode(int mode) {
  // Limited to modes 0 to 2; the print sinks treat only 1 as colour.
  color_ = std::clamp(mode, 0, 2);
}

void TPrinterDialog::SetCopies(int copies) {
  copies_ = std::max(1, copies);
}

QString TPrinterDialog::FileChoiceText() const {
  return AllFiles() ? Translate(QStringLiteral("Alle aufgelisteten Messprotokolle"))
                    : Translate(QStringLiteral("Markierte Messprotokolle"));
}

// The list always has three entries, which match SetZoomIndex's range. The first is not
// translated.
QStringList TPrinterDialog::ZoomNames() {
  return {QStringLiteral("OKTAVIS"), Translate(QStringLiteral("Kurven")),
          Translate(QStringLiteral("Kurven + Fenster"))};
}

void TPrinterDialog::SetZoomIndex(int index) {
  zoom_ = std::clamp(index, 0, 2);
}

TPrintingSettings TPrinterDialog::Settings() const {
  TPrintingSettings printing;
  const TPrinterInfo& printer = Printer();
  printing.Printer = printer.Name.toStdString();
  // An index past the list leaves the saved paper name empty.
  if (paper_ < static_cast<int>(printer.Papers.size())) {
    printing.Paper = printer.Papers[static_cast<std::size_t>(paper_)].Name.toStdString();
  }
  // With no bins, the bin name stays empty here, while Accept uses the automatic bin instead.
  if (bin_ < printer.Bins.size()) {
    printing.Bin = printer.Bins[bin_].toStdString();
  }
  printing.Color = color_;
  printing.Copies = copies_;
  printing.Collation = collation_;
  return printing;
}

bool TPrinterDialog::Accept(TPrintChoice& choice) const {
  const TPrinterInfo& printer = Printer();
  if (paper_ >= static_cast<int>(printer.Papers.size())) {
    return false;
  }
  const TPaperInfo& paper = printer.Papers[static_cast<std::size_t>(paper_)];
  TPaperMargins margins;
  // The paper size is converted to report pixels; if the margins cannot be found for that size,
  // printing is refused.
  if (!PaperMargins(MmToReportPixels(paper.WidthMm), MmToReportPixels(paper.HeightMm), margins)) {
    return false;
  }
  TPrintSetup& setup = choice.Setup;
  setup.Printer = printer.Name;
  setup.PdfFile = printer.IsPdfFile;
  setup.Paper = paper;
  setup.Bin = bin_ < printer.Bins.size() ? printer.Bins[bin_] : QString::fromUtf8(kAutomaticBin);
  setup.BinKeyword = BinKeyword(printer, setup.Bin);
  setup.ColorMode = color_;
  // The "Liste" form always prints with zoom mode 0.
  setup.ZoomMode = ZoomEnabled() ? zoom_ : 0;
  setup.Copies = copies_;
  // Collation is dropped for a single copy, even if it was set.
  setup.Collation = CollationEnabled() && collation_;
  // A page limit of 0 stands for "Alles"; otherwise it is maxPages_, which SetMaxPages keeps at 1
  // or more.
  setup.PageLimit = allPages_ ? 0 : maxPages_;
  setup.Preview = preview_;
  choice.AllFiles = AllFiles();
  choice.Kind = kind_;
  return true;
}

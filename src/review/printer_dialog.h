#pragma once

// "Messprotokolle drucken" without its widgets: the printers, their papers
// and bins, colour mode, copies, page limit, report form and zoom box, and
// the rules that tie them together. The window binds its controls to it.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "platform/printers.h"
#include "review/protocol_print.h"
#include "settings/user_ini.h"

class TPrinterDialog {
 public:
  explicit TPrinterDialog(std::vector<TPrinterInfo> printers);

  // On creation: the saved printer (or the system's default), its saved
  // paper and bin, colour mode, copies and collation.
  void Load(const TPrintingSettings& printing);
  // Each time the dialog shows: "Vorschau" off, "Alles", the zoom box on
  // its first entry.
  void Shown();

  const std::vector<TPrinterInfo>& Printers() const { return printers_; }
  QStringList PrinterNames() const;
  int PrinterIndex() const { return printer_; }
  const TPrinterInfo& Printer() const;
  // Fills the paper and bin lists, each on the printer's current entry.
  void SelectPrinter(int index);
  QStringList PaperNames() const;
  int PaperIndex() const { return paper_; }
  void SelectPaper(int index);
  QStringList BinNames() const { return Printer().Bins; }
  int BinIndex() const { return bin_; }
  void SelectBin(int index);

  int ColorMode() const { return color_; }
  void SetColorMode(int mode);
  int Copies() const { return copies_; }
  // Below 1 counts as 1.
  void SetCopies(int copies);
  // "Sortieren" only for more than one copy.
  bool CollationEnabled() const { return copies_ > 1; }
  bool Collation() const { return collation_; }
  void SetCollation(bool on) { collation_ = on; }

  bool AllPages() const { return allPages_; }
  // "Alles" or "Seiten"; "Maximal" only with "Seiten".
  void SetAllPages(bool all) { allPages_ = all; }
  bool PageLimitEnabled() const { return !allPages_; }
  int MaxPages() const { return maxPages_; }
  void SetMaxPages(int pages) { maxPages_ = std::max(1, pages); }

  // "Druckfunktion": "Seite" takes the marked protocols, "Liste" and
  // "Schar" every listed one; the zoom box is off for "Liste".
  TReportKind Kind() const { return kind_; }
  void SetKind(TReportKind kind) { kind_ = kind; }
  bool AllFiles() const { return kind_ != TReportKind::Page; }
  // "Alle aufgelisteten Messprotokolle" or "Markierte Messprotokolle".
  QString FileChoiceText() const;
  bool ZoomEnabled() const { return kind_ != TReportKind::List; }
  static QStringList ZoomNames();
  int ZoomIndex() const { return zoom_; }
  void SetZoomIndex(int index);
  bool Preview() const { return preview_; }
  void SetPreview(bool on) { preview_ = on; }

  // "Einstellungen sichern".
  TPrintingSettings Settings() const;
  // "Drucken": false when the paper is too small for the layout page.
  bool Accept(TPrintChoice& choice) const;

 private:
  std::vector<TPrinterInfo> printers_;
  int printer_ = 0;
  int paper_ = 0;
  int bin_ = 0;
  int color_ = 2;
  int copies_ = 1;
  bool collation_ = false;
  bool allPages_ = true;
  int maxPages_ = 1;
  TReportKind kind_ = TReportKind::Page;
  int zoom_ = 0;
  bool preview_ = false;
};

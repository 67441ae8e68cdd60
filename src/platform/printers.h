#pragma once

// The printers a report can go to: the system's print queues without their
// pseudo entries, and always the PDF file target, so that a machine without
// any printer still makes reports.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The name of the PDF file target as settings store it; shown translated.
inline constexpr char kPdfFilePrinter[] = "PDF-Datei";
// The bin every printer offers: the printer chooses.
inline constexpr char kAutomaticBin[] = "Automatisch";

struct TPaperInfo {
  QString Name;  // what the person reads and "Printing"/"Paper" stores
  double WidthMm = 0.0;
  double HeightMm = 0.0;
  friend bool operator==(const TPaperInfo&, const TPaperInfo&) = default;
};

struct TPrinterInfo {
  QString Name;
  bool IsDefault = false;
  bool IsPdfFile = false;
  std::vector<TPaperInfo> Papers;
  QString DefaultPaper;  // empty: the first
  // "Automatisch" first, then the printer's input slots.
  QStringList Bins;
  // The slots' CUPS keywords in the order of Bins ("" for "Automatisch").
  QStringList BinKeywords;
  QString DefaultBin;
  friend bool operator==(const TPrinterInfo&, const TPrinterInfo&) = default;
};

class IPrinterList {
 public:
  virtual ~IPrinterList() = default;
  // The system's queues as it reports them, pseudo entries included.
  virtual std::vector<TPrinterInfo> SystemPrinters() const = 0;
};

// The print queues of the local CUPS server; none when it does not answer.
class TCupsPrinterList : public IPrinterList {
 public:
  std::vector<TPrinterInfo> SystemPrinters() const override;
};

// Answers what a test put in.
class TFakePrinterList : public IPrinterList {
 public:
  explicit TFakePrinterList(std::vector<TPrinterInfo> printers = {})
      : printers_(std::move(printers)) {}
  std::vector<TPrinterInfo> SystemPrinters() const override { return printers_; }
  std::vector<TPrinterInfo>& Printers() { return printers_; }

 private:
  std::vector<TPrinterInfo> printers_;
};

// The keyword of a bin name of Printer; "" for "Automatisch" or an unknown name.
QString BinKeyword(const TPrinterInfo& printer, const QString& bin);

// Hands a finished PDF to a CUPS queue, for what QPrinter cannot ask of it
// (an input slot by name). False with CUPS's reason.
struct TQueueJob {
  QString Printer;
  std::string PdfPath;
  QString Title;
  QString BinKeyword;  // "" = the printer chooses
  int Copies = 1;
  bool Collation = false;
  bool Color = false;
};
bool SubmitPdfToQueue(const TQueueJob& job, QString& error);

// "PDF-Datei" with A4, Letter, A3 and A5 and the bin "Automatisch".
TPrinterInfo PdfFilePrinter();

// The system's printers without "Default" and "Screen", then "PDF-Datei".
std::vector<TPrinterInfo> AvailablePrinters(const IPrinterList& list);

// Index of the saved printer; when it is gone (or none is saved) the
// system's default, else "PDF-Datei" (always the last of AvailablePrinters).
int ChoosePrinter(const std::vector<TPrinterInfo>& printers, const QString& saved);

// The saved paper of the printer, else its default, else the first; null
// when it has none.
const TPaperInfo* ChoosePaper(const TPrinterInfo& printer, const QString& saved);

#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "review/protocol_browser.h"
#include "review/protocol_print.h"

class QLabel;
class QPushButton;

// Prints through QPrinter (or its preview), and "PDF-Datei" as a PDF file.
// QPrinter cannot carry a CUPS input slot by name: with a bin chosen, the
// same report goes to the queue as a PDF instead.
class TQtPrintSink : public IPrintSink {
 public:
  using TSubmit = std::function<bool(const TQueueJob& job, QString& error)>;

  // Submit: none = CUPS.
  explicit TQtPrintSink(QWidget* parent, TSubmit submit = {});
  TPaintResult Print(TProtocolReport& report, const TPrintSetup& setup,
                     const TPrintProgress& progress) override;

 private:
  TPaintResult PrintToSlot(TProtocolReport& report, const TPrintSetup& setup,
                           const TPrintProgress& progress);

  QWidget* parent_;
  TSubmit submit_;
  TPdfPrintSink pdf_;
};

// The protocol reports' small progress window ("Seite %0:d von %1:d" and
// "Abbrechen") around TProtocolPrint, and the browser's way to print.
class TPrintForm : public QWidget, public IProtocolOutput {
  Q_OBJECT

 public:
  struct TContext {
    IPrinterChoice* Dialog = nullptr;
    std::function<TPrintSetup()> DirectSetup;
    std::function<TProtocolReportOptions()> Options;
    std::function<std::string()> PdfFolder;
    // Null: the window's own sink (QPrinter); tests give a fake.
    IPrintSink* Sink = nullptr;
  };

  explicit TPrintForm(TContext context, QWidget* parent = nullptr);
  ~TPrintForm() override;

  TProtocolPrint& Print() { return *print_; }
  bool BeginPrint(bool direct) { return print_->BeginPrint(direct); }
  bool PrintProtocol(const std::string& fileName, int kind, bool direct) {
    return print_->PrintProtocol(fileName, kind, direct);
  }
  bool FinishPrint(bool direct) { return print_->FinishPrint(direct); }

  // IProtocolOutput: the browser's "Drucken ...".
  bool Prepare(bool& all) override;
  bool Process(const std::string& fileName) override;
  void Finish() override;

  QLabel* LabelProgress() const { return LabelProgress_; }
  QPushButton* ButtonCancel() const { return ButtonCancel_; }
  void ButtonCancelClick();

 private:
  void ShowProgress(int page, int pageCount);

  std::unique_ptr<TQtPrintSink> ownSink_;
  std::unique_ptr<TProtocolPrint> print_;
  QLabel* LabelProgress_ = nullptr;
  QPushButton* ButtonCancel_ = nullptr;
};

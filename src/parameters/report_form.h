#pragma once

#include <QString>
#include <array>
#include <functional>
#include <string>

#include "parameters/parameter_report.h"
#include "platform/dialog_base_form.h"
#include "platform/help_topics.h"
#include "settings/user_ini.h"

class IFileDialogs;
class IPrinterList;
class IUserPrompts;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "Geräteparameter drucken": shows a parameter or backup file's origin,
// lets the person choose what to print and prints it on the printer of the
// user settings ("Printing"), or into a PDF file when that is "PDF-Datei".
// Binds its controls to TParameterReport.
class TReportForm : public TDialogBase {
  Q_OBJECT

 public:
  struct TContext {
    IUserPrompts& Prompts;
    IFileDialogs& FileDialogs;
    const IPrinterList& Printers;
    // Read at every run.
    std::function<TReportOptions()> Options;
    std::function<TPrintingSettings()> Printing;
    // User, program and mark; the form adds title, path, paper and printer.
    std::function<TReportHeader()> Header;
    THelpTopicOpener Help;
  };

  explicit TReportForm(TContext context, QWidget* parent = nullptr);

  // Path in UTF-8. Modal; true when closed with "Schließen". False at once,
  // after a message, for a file that cannot be read.
  bool ExecuteReport(const std::string& path);

  TParameterReport& Report() { return report_; }
  QLabel* LabelPath() const { return LabelPath_; }
  QLabel* LabelStatus() const { return LabelStatus_; }
  QLabel* StatusSymbol() const { return StatusSymbol_; }
  QLabel* LabelDate() const { return LabelDate_; }
  QLabel* LabelSignature() const { return LabelSignature_; }
  QLabel* LabelPrinter() const { return LabelPrinter_; }
  QCheckBox* CheckBoxCommon() const { return CheckBoxCommon_; }
  QCheckBox* SlotBox(int slot) const { return SlotBoxes_[static_cast<std::size_t>(slot)]; }
  QRadioButton* RadioAll() const { return RadioAll_; }
  QRadioButton* RadioNamed() const { return RadioNamed_; }
  QCheckBox* CheckBoxHelpTexts() const { return CheckBoxHelpTexts_; }
  QPushButton* ButtonPrint() const { return ButtonPrint_; }
  QPushButton* ButtonClose() const { return ButtonClose_; }
  QProgressBar* Progress() const { return Progress_; }

  // "Drucken"; while printing the same button reads "Abbrechen" and cancels.
  void ButtonPrintClick();
  void ButtonCloseClick();

 private:
  void ShowReport();
  void ShowSlots();
  void SelectionChanged();
  // The printer and paper the report goes to, as the settings name them.
  void ShowPrinter();
  void Print();

  TContext context_;
  TParameterReport report_;
  bool printing_ = false;
  bool cancelled_ = false;
  bool binding_ = false;

  QLabel* LabelPath_ = nullptr;
  QLabel* StatusSymbol_ = nullptr;
  QLabel* LabelStatus_ = nullptr;
  QLabel* LabelDate_ = nullptr;
  QLabel* LabelSignature_ = nullptr;
  QLabel* LabelPrinter_ = nullptr;
  QCheckBox* CheckBoxCommon_ = nullptr;
  std::array<QCheckBox*, kProgramSlots> SlotBoxes_{};
  QRadioButton* RadioAll_ = nullptr;
  QRadioButton* RadioNamed_ = nullptr;
  QCheckBox* CheckBoxHelpTexts_ = nullptr;
  QProgressBar* Progress_ = nullptr;
  QPushButton* ButtonPrint_ = nullptr;
  QPushButton* ButtonClose_ = nullptr;
  QPushButton* ButtonHelpReport_ = nullptr;
};

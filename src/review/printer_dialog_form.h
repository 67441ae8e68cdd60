#pragma once

#include <QString>
#include <array>
#include <functional>

#include "platform/dialog_base_form.h"
#include "platform/help_topics.h"
#include "review/printer_dialog.h"
#include "review/protocol_print.h"
#include "settings/user_ini.h"

class IFileDialogs;
class IPrinterList;
class IUserPrompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Messprotokolle drucken": printer, paper, bin, colour mode, copies, page
// limit, report form and zoom box for the protocol reports. Binds its
// controls to TPrinterDialog.
class TPrinterDialogForm : public TDialogBase, public IPrinterChoice {
  Q_OBJECT

 public:
  struct TContext {
    IUserPrompts& Prompts;
    IFileDialogs& FileDialogs;
    const IPrinterList& Printers;
    // Read once, when the window is made.
    std::function<TPrintingSettings()> Printing;
    // "Einstellungen sichern": writes "Printing" and saves the user settings.
    std::function<void(const TPrintingSettings&)> SavePrinting;
    // Where the file dialog of "PDF-Datei" starts.
    std::function<QString()> PdfFolder;
    THelpTopicOpener Help;
  };

  explicit TPrinterDialogForm(TContext context, QWidget* parent = nullptr);

  // Modal; true with the choice after "Drucken".
  bool Execute(TPrintChoice& choice) override;

  TPrinterDialog& Dialog() { return dialog_; }
  QComboBox* ComboBoxPrinter() const { return ComboBoxPrinter_; }
  QComboBox* ComboBoxPaper() const { return ComboBoxPaper_; }
  QComboBox* ComboBoxBin() const { return ComboBoxBin_; }
  QRadioButton* RadioColor(int mode) const { return RadioColor_[static_cast<std::size_t>(mode)]; }
  QSpinBox* SpinCopies() const { return SpinCopies_; }
  QCheckBox* CheckBoxCollation() const { return CheckBoxCollation_; }
  QRadioButton* RadioAll() const { return RadioAll_; }
  QRadioButton* RadioPages() const { return RadioPages_; }
  QSpinBox* SpinMaximum() const { return SpinMaximum_; }
  QRadioButton* RadioKind(TReportKind kind) const {
    return RadioKind_[static_cast<std::size_t>(kind) - 1];
  }
  QComboBox* ComboBoxZoom() const { return ComboBoxZoom_; }
  QCheckBox* CheckBoxPreview() const { return CheckBoxPreview_; }
  QLabel* LabelFiles() const { return LabelFiles_; }
  QPushButton* ButtonSave() const { return ButtonSave_; }
  QPushButton* ButtonPrint() const { return ButtonOK_; }

  void ButtonSaveClick();
  // "Drucken": the paper check, the file name of "PDF-Datei", then OK.
  void ButtonPrintClick();

 private:
  // Copies the logic's state into the controls.
  void ShowState();
  void PrinterChanged(int index);

  TContext context_;
  TPrinterDialog dialog_;
  TPrintChoice choice_;
  bool binding_ = false;

  QComboBox* ComboBoxPrinter_ = nullptr;
  QComboBox* ComboBoxPaper_ = nullptr;
  QComboBox* ComboBoxBin_ = nullptr;
  std::array<QRadioButton*, 3> RadioColor_{};
  QSpinBox* SpinCopies_ = nullptr;
  QCheckBox* CheckBoxCollation_ = nullptr;
  QRadioButton* RadioAll_ = nullptr;
  QRadioButton* RadioPages_ = nullptr;
  QSpinBox* SpinMaximum_ = nullptr;
  std::array<QRadioButton*, 3> RadioKind_{};
  QComboBox* ComboBoxZoom_ = nullptr;
  QCheckBox* CheckBoxPreview_ = nullptr;
  QLabel* LabelFiles_ = nullptr;
  QPushButton* ButtonSave_ = nullptr;
};

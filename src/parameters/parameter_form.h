#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parameters/parameter_editor.h"
#include "parameters/program_editor.h"
#include "platform/dialog_base_form.h"
#include "platform/help_topics.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableWidget;
class QTabWidget;
class TParameterCompareForm;
class TSlotButton;

// Help topic of the editor; each page opens the topic after it (page index + 1).
inline constexpr int kParameterFormHelpContext = kHelpParameter;

// A present slot's keys and values, read only, while the program editor's
// own window is not there.
class TProgramKeyViewForm : public QDialog, public IProgramEditor {
  Q_OBJECT

 public:
  explicit TProgramKeyViewForm(QWidget* parent = nullptr);
  int EditProgram(TProgramRec& program, const TProgramEditContext& context) override;
  // Fills the list without showing it; EditProgram does this first.
  void Prepare(const TProgramRec& program, const TProgramEditContext& context);
  QStringList Lines() const;

 private:
  QTableWidget* Grid_;
};

// The parameter editor: common settings on three pages, the 32 programs on
// the fourth. Binds its controls to TParameterEditor.
class TParameterForm : public TDialogBase {
  Q_OBJECT

 public:
  struct TContext {
    TConfirmations& Confirmations;
    IUserPrompts& Prompts;
    IFileDialogs& FileDialogs;
    IParameterDevice* Device = nullptr;
    std::function<TEditorSettings()> Settings;
    std::function<int()> FamilyChoice;
    std::function<void(int)> SetFamilyChoice;
    THelpTopicOpener Help;
  };

  explicit TParameterForm(TContext context, QWidget* parent = nullptr);
  ~TParameterForm() override;

  // The entry points of the three modes; each shows the window modally.
  void ExecuteEditNew(const std::string& path);
  int ExecuteEditOne(const TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list);
  void ExecuteEditAll(const std::string& addresses, const std::vector<const TDeviceEntry*>& list);

  // Null gives back the read-only key view.
  void SetProgramEditor(IProgramEditor* editor);
  TParameterEditor& Editor() { return editor_; }
  // Shows what the editor holds; the entry points do this before showing.
  void ShowEditor();

  QTabWidget* Pages() const { return Pages_; }
  QPushButton* SlotButton(int slot) const {
    return slotButtons_.at(static_cast<std::size_t>(slot));
  }
  QCheckBox* SlotCheck(int slot) const { return slotChecks_.at(static_cast<std::size_t>(slot)); }
  QCheckBox* GroupCheck(TGroup group) const {
    return groupChecks_.at(static_cast<std::size_t>(group));
  }
  QPushButton* ButtonOK() const { return ButtonOK_; }
  QPushButton* ButtonCancel() const { return ButtonCancel_; }
  QPushButton* ButtonHelp() const { return ButtonHelp_; }
  QPushButton* ButtonCopy() const { return ButtonCopy_; }
  QPushButton* ButtonCompare() const { return ButtonCompare_; }
  QPushButton* ButtonTakeFile() const { return ButtonTakeFile_; }
  QLabel* LabelVerdict() const { return LabelVerdict_; }
  QTimer& ClockTimer() { return ClockTimer_; }
  TProgramKeyViewForm* KeyView() const { return keyView_; }
  TParameterCompareForm* CompareForm() const { return compare_; }
  // The slot pop-up menu, prepared for a slot as a right click does.
  QMenu* SlotMenu(int slot);

  // Drag and drop between slot buttons ends here.
  void SlotDropped(int source, int target);
  // One second of the clock.
  void ClockTimerTimer();

 public slots:
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeBasicPage();
  QWidget* MakeAccessPage();
  QWidget* MakeOptionsPage();
  QWidget* MakeProgramsPage();
  QCheckBox* MakeGroupCheck(TGroup group, const char* name, const QString& caption,
                            QWidget* parent);
  bool ShowModal();
  void ShowGroups();
  void ShowSlots();
  void ShowView();
  // Runs an editor change and shows what followed from it.
  void Changed(const std::function<void()>& change);
  void ButtonOKClick();
  void ButtonCompareClick();
  void ButtonTakeFileClick();
  void SlotClick(int slot);
  void PagesChange(int page);

  TContext context_;
  TParameterEditor editor_;
  TProgramKeyViewForm* keyView_;
  TParameterCompareForm* compare_;

  QTabWidget* Pages_;
  std::array<QCheckBox*, kGroupCount> groupChecks_{};

  // Grundeinstellung
  QLineEdit* EditAddress_ = nullptr;
  QComboBox* SelectLanguage_ = nullptr;
  QSlider* TrackContrast_ = nullptr;
  QCheckBox* CheckInvert_ = nullptr;
  QLineEdit* EditDate_ = nullptr;
  QLineEdit* EditTime_ = nullptr;
  QRadioButton* RadioPowerOn_ = nullptr;
  QRadioButton* RadioManualAll_ = nullptr;
  QRadioButton* RadioManualOne_ = nullptr;
  std::array<QCheckBox*, kDisplayFlags> CheckOutputs_{};
  QLineEdit* EditUnit1_ = nullptr;
  QLineEdit* EditUnit2_ = nullptr;

  // Berechtigungen
  std::array<QCheckBox*, kAccessFlags> CheckAccesses_{};
  std::array<QLineEdit*, 3> EditPasswords_{};
  QCheckBox* CheckPassActive_ = nullptr;

  // Optionen
  QLineEdit* EditProfiAddress_ = nullptr;
  QCheckBox* CheckProfiWatch_ = nullptr;
  QRadioButton* RadioProfiSource0_ = nullptr;
  QRadioButton* RadioProfiSource1_ = nullptr;

  // Programme
  QLineEdit* EditProgNr_ = nullptr;
  std::array<QPushButton*, kProgramSlots> slotButtons_{};
  std::array<QCheckBox*, kProgramSlots> slotChecks_{};
  QMenu* slotMenu_ = nullptr;
  int menuSlot_ = 0;

  QPushButton* ButtonCopy_ = nullptr;
  QPushButton* ButtonCompare_ = nullptr;
  QPushButton* ButtonTakeFile_ = nullptr;
  QLabel* LabelVerdict_ = nullptr;
  QTimer ClockTimer_;
};

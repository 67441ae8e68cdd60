/*
 * Declares the main dialog, which owns the prompts, progress form, file operations and relocator,
 * and keeps raw pointers to its child widgets, which Qt deletes with the dialog.
 */
#pragma once

#include <QDialog>
#include <memory>

#include "relocator/file_operations.h"
#include "relocator/relocator.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace relocator {

class TPathLabel;
class TProgressForm;
class TWidgetRelocatorPrompts;

// The tool's one window: shows the old and new folders, lets the user
// change them and runs the relocation.
class TMainForm : public QDialog {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  void ShowFolders(const QString& applicationFolder);
  void RelocateAll(QPlainTextEdit* log);

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void ButtonSelectClick();
  void ButtonDataClick();
  void ButtonParamClick();
  void CheckDataClick();
  void CheckParamClick();
  void ButtonMoveClick();
  void ButtonCancelClick();
  void ButtonHelpClick();

  // Declaration order is construction order: prompts_, progress_, files_, relocator_. files_ and
  // relocator_ take references to earlier members, and destruction runs in reverse, so relocator_
  // goes first.
  std::unique_ptr<TWidgetRelocatorPrompts> prompts_;
  std::unique_ptr<TProgressForm> progress_;
  std::unique_ptr<TFileOperations> files_;
  std::unique_ptr<TRelocator> relocator_;
  // Set on the first show only, for centring.
  bool shown_ = false;
  // True while ButtonMoveClick runs; reject checks it.
  bool running_ = false;

  // Child widgets created in the constructor; the dialog's object tree owns them, so they are
  // never deleted here.
  QLineEdit* EditSource = nullptr;
  QPushButton* ButtonSelect = nullptr;
  TPathLabel* LabelSetup1 = nullptr;
  TPathLabel* LabelSetup2 = nullptr;
  QCheckBox* CheckData = nullptr;
  QLabel* LabelData2 = nullptr;
  TPathLabel* LabelData1 = nullptr;
  QLabel* LabelData3 = nullptr;
  QLineEdit* EditData2 = nullptr;
  QPushButton* ButtonData = nullptr;
  QCheckBox* CheckParam = nullptr;
  QLabel* LabelParam2 = nullptr;
  TPathLabel* LabelParam1 = nullptr;
  QLabel* LabelParam3 = nullptr;
  QLineEdit* EditParam2 = nullptr;
  QPushButton* ButtonParam = nullptr;
  QComboBox* ComboBoxConflict = nullptr;
  QCheckBox* CheckBoxKeep = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonMove = nullptr;
  QPushButton* ButtonHelp = nullptr;
};

}  // namespace relocator

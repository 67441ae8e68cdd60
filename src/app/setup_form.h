#pragma once

// "Voreinstellungen": binds its controls to the program settings in effect;
// OK saves and applies them, Cancel reads the file again.

#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/help_topics.h"
#include "settings/program_settings.h"

class ISetupTargets;
class TProgramSetup;
class IUserPrompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

class TSetupForm : public QDialog {
  Q_OBJECT

 public:
  struct TContext {
    TProgramSetup* Setup = nullptr;  // required
    ISetupTargets* Targets = nullptr;
    IUserPrompts* Prompts = nullptr;
    // Serial ports as (number, display text), from the port list.
    std::vector<std::pair<int, QString>> Ports;
    QString UserLanguageName;
    THelpTopicOpener Help;
    // Asks for the master password; true when the user proved it.
    std::function<bool(const QString& question)> ConfirmStrict;
    // The rule editor: true after OK with the rule changed. None = rules
    // cannot be edited.
    std::function<bool(TActionRec& rule)> EditAction;
  };

  explicit TSetupForm(TContext context, QWidget* parent = nullptr);

  // Modal; true when the user pressed OK (settings saved and applied).
  bool Execute();

  // Reads the settings file into the controls, discarding edits.
  void LoadInit();
  // False when the file could not be written (the user was warned).
  bool SaveInit();
  // Applies the controls to the running program.
  void ProcessSetup();

  QTabWidget* Pages() const { return pages_; }

 private:
  // (Re)creates every page in the current language.
  void BuildPages();
  QWidget* MakeInternationalPage();
  QWidget* MakeStoragePage();
  QWidget* MakeDisplayPage();
  QWidget* MakeInterfacePage();
  QWidget* MakeUserPage();
  QWidget* MakeActionPage();

  void SettingsToControls();
  void ControlsToSettings();
  void RefreshDependentControls();
  void RefreshFolderNote();
  void SetUserPageEditable(bool editable);
  // Refuses one port for both channels: the list just changed falls back.
  void PortChanged(QComboBox* changed);
  void ChooseColor(int index);
  void ShowColors();
  void ChooseFolder(QLineEdit* edit, const QString& title);
  // In the desktop's file manager; a folder that is missing or cannot be
  // shown is reported.
  void OpenFolder(const QString& configured);
  // "Neu ...": a rule that keeps nothing yet, edited at once; gone again
  // when the editor is cancelled.
  void AddAction();
  // "Eigenschaften ...": the selected rule in the editor.
  void EditSelectedAction();
  void DeleteAction();
  // Shows the rules and selects the one at Row (none when -1).
  void FillActionList(int row = -1);
  void RefreshActionButtons();
  void HelpClick();

  void SelectPort(QComboBox* box, int port);

  TContext context_;
  TProgramSetup& setup_;
  // The controls' values; handed to the setup on OK.
  TProgramSettings settings_;
  bool loading_ = false;

  QTabWidget* pages_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* helpButton_ = nullptr;
  // International
  QComboBox* language_ = nullptr;
  QComboBox* helpLanguage_ = nullptr;
  QComboBox* precision_ = nullptr;
  QComboBox* decimal_ = nullptr;
  QCheckBox* adapt_ = nullptr;
  QComboBox* digits_ = nullptr;
  // Storage
  QLineEdit* applicationFolder_ = nullptr;
  QLineEdit* dataFolder_ = nullptr;
  QLineEdit* paramFolder_ = nullptr;
  QLineEdit* pluginFolder_ = nullptr;
  QLabel* folderNote_ = nullptr;
  QCheckBox* readOnly_ = nullptr;
  QCheckBox* helpTexts_ = nullptr;
  QCheckBox* noname_ = nullptr;
  // Display
  std::vector<QPushButton*> colorButtons_;
  std::vector<int> colors_;
  QSpinBox* history_ = nullptr;
  QCheckBox* checkDisk_ = nullptr;
  QLineEdit* diskWarn_ = nullptr;
  QLineEdit* diskStop_ = nullptr;
  QCheckBox* checkData_ = nullptr;
  QLineEdit* dataNotice_ = nullptr;
  QLineEdit* dataWarn_ = nullptr;
  QComboBox* position_ = nullptr;
  QCheckBox* modeless_ = nullptr;
  // Interfaces
  QComboBox* port1_ = nullptr;
  QComboBox* connection_ = nullptr;
  QComboBox* baud1_ = nullptr;
  QComboBox* parity_ = nullptr;
  QCheckBox* fail_ = nullptr;
  QLabel* connectionText_ = nullptr;
  QLabel* halfduplexWarning_ = nullptr;
  QCheckBox* remote_ = nullptr;
  QComboBox* port2_ = nullptr;
  QLabel* baud2Label_ = nullptr;
  QComboBox* baud2_ = nullptr;
  QSpinBox* slot2_ = nullptr;
  QCheckBox* messages_ = nullptr;
  // User
  QLineEdit* userName_ = nullptr;
  QLineEdit* company_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* logo_ = nullptr;
  QPushButton* logoButton_ = nullptr;
  QLabel* logoPreview_ = nullptr;
  QLineEdit* copyright_ = nullptr;
  QSlider* security_ = nullptr;
  QWidget* securityLevels_ = nullptr;
  QPushButton* changeUser_ = nullptr;
  // Actions
  QTreeWidget* actions_ = nullptr;
  QPushButton* actionProperties_ = nullptr;
  QPushButton* actionDelete_ = nullptr;
  std::vector<TActionRec> actionList_;
};

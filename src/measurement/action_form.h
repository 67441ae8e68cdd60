#pragma once

// "Einstellungen für Aktion": edits one action rule of the settings. Binds
// its controls to TActionEditor.

#include <string>

#include "measurement/action_editor.h"
#include "platform/dialog_base_form.h"
#include "platform/help_topics.h"
#include "settings/program_settings.h"

class IFileDialogs;
class IUserPrompts;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TPluginRunner;

class TActionForm : public TDialogBase {
  Q_OBJECT

 public:
  struct TContext {
    IUserPrompts& Prompts;
    IFileDialogs& FileDialogs;
    // UTF-8 with a trailing '/'.
    std::string PluginFolder;
    // Starts the setup of script and executable plug-ins.
    TPluginRunner* Runner = nullptr;
    THelpTopicOpener Help;
  };

  explicit TActionForm(TContext context, QWidget* parent = nullptr);

  // Modal; true after OK with the fields written back into Rule.
  bool EditAction(TActionRec& rule);
  // Writes the rule's texts into its row of the settings list.
  static void ShowAction(const TActionRec& rule, QTreeWidgetItem* item);

  TActionEditor& Editor() { return editor_; }
  QComboBox* ComboBoxSelection() const { return ComboBoxSelection_; }
  QLineEdit* EditSequence() const { return EditSequence_; }
  QComboBox* ComboBoxPrinting() const { return ComboBoxPrinting_; }
  QComboBox* ComboBoxStorage() const { return ComboBoxStorage_; }
  QTreeWidget* ListPlugins() const { return ListPlugins_; }
  QPushButton* ButtonAdd() const { return ButtonAdd_; }
  QPushButton* ButtonRemove() const { return ButtonRemove_; }
  QPushButton* ButtonSetup() const { return ButtonSetup_; }

 private:
  // Captions in the current language.
  void ShowCaptions();
  // Copies the editor's state into the controls.
  void ShowState();
  void ShowButtons();

  TActionEditor editor_;
  bool binding_ = false;

  QLabel* LabelSelection_ = nullptr;
  QLabel* LabelSequence_ = nullptr;
  QLabel* LabelPrinting_ = nullptr;
  QLabel* LabelStorage_ = nullptr;
  QComboBox* ComboBoxSelection_ = nullptr;
  QLineEdit* EditSequence_ = nullptr;
  QComboBox* ComboBoxPrinting_ = nullptr;
  QComboBox* ComboBoxStorage_ = nullptr;
  QGroupBox* GroupPlugins_ = nullptr;
  QTreeWidget* ListPlugins_ = nullptr;
  QPushButton* ButtonAdd_ = nullptr;
  QPushButton* ButtonRemove_ = nullptr;
  QPushButton* ButtonSetup_ = nullptr;
};

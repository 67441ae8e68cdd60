#pragma once

// The rule editor "Einstellungen für Aktion" without its window: the fields
// of one action rule while it is edited, its plug-in list and the dialog's
// rules, so that the rules are testable without widgets.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_dialogs.h"
#include "settings/program_settings.h"

class IUserPrompts;
class TPlugin;
class TPluginRunner;

// One line of the plug-in list.
struct TActionPluginRow {
  QString Name;
  QString Folder;  // "Verzeichnis": relative to the plug-in folder
  QString Version;
  friend bool operator==(const TActionPluginRow&, const TActionPluginRow&) = default;
};

class TActionEditor {
 public:
  struct TContext {
    IUserPrompts& Prompts;
    IFileDialogs& FileDialogs;
    // UTF-8 with a trailing '/'.
    std::string PluginFolder;
    // Starts the setup of scripts and executables; none = they cannot.
    // Each Close reaps the setups that have ended.
    TPluginRunner* Runner = nullptr;
  };

  explicit TActionEditor(TContext context);
  ~TActionEditor();
  TActionEditor(const TActionEditor&) = delete;
  TActionEditor& operator=(const TActionEditor&) = delete;

  // Fills the fields from Rule. Plug-ins that are no valid plug-in are left
  // out. Printing or storage values outside their lists show as "Aus".
  void Load(const TActionRec& rule);
  // Writes the fields back; "Active" stays as it is. A condition outside
  // 0..2 that was loaded and not chosen again is kept.
  void Store(TActionRec& rule) const;
  // Frees the plug-in objects.
  void Close();

  // "IO + NIO", "NIO", "IO"
  static QStringList ConditionNames();
  // "Aus", "Liste", "Seite", "Schar"
  static QStringList PrintingNames();
  // "Aus", "Speichern", "Speichern + Öffnen"
  static QStringList StorageNames();

  // -1 while a loaded value outside 0..2 stands.
  int Condition() const;
  void SetCondition(int condition);
  // "Sequenz" as typed.
  const QString& Sequence() const { return sequence_; }
  void SetSequence(const QString& text) { sequence_ = text; }
  int Printing() const { return printing_; }
  // "Liste" and "Schar" need the file after the measurement: chosen while
  // the storage is "Aus", they set it to "Speichern" with a beep.
  void SetPrinting(int printing);
  int Storage() const { return storage_; }
  // "Aus" is refused the same way while "Liste" or "Schar" is chosen.
  void SetStorage(int storage);

  int PluginCount() const { return static_cast<int>(plugins_.size()); }
  TActionPluginRow PluginRow(int index) const;
  // -1 when the list is empty or nothing is chosen.
  int Selected() const { return selected_; }
  void Select(int index);
  // "Hinzufügen ...": the file dialog, then AddPlugin. True when one was
  // added.
  bool AddPluginClick();
  // Adds the plug-in file at Path (UTF-8) and selects it. A file outside the
  // plug-in folder or one that is no plug-in is refused with a message box.
  // A plug-in already in the list is only selected.
  bool AddPlugin(const QString& path);
  // "Entfernen": removes the selected plug-in and selects the one now at
  // its place, or the last.
  void RemovePlugin();
  bool RemoveEnabled() const { return selected_ >= 0; }
  // "Setup ..." for a selected plug-in that has a setup.
  bool SetupEnabled() const;
  bool SetupPlugin();
  // The comma text of relative folder and name of each plug-in, as stored
  // in "Execute" (Windows-1252).
  std::string ExecuteText() const;
  // What the file dialog of "Hinzufügen ..." is asked.
  TFileDialogRequest PluginFileRequest() const;

 private:
  bool Refuse(const QString& text, bool information);

  TContext context_;
  int condition_ = 0;
  QString sequence_;
  int printing_ = 0;
  int storage_ = 0;
  std::vector<std::unique_ptr<TPlugin>> plugins_;
  int selected_ = -1;
};

// The settings list row of a rule: "Auswahl", "Sequenz", "Online-Druck",
// "Protokolldatei", "Plug-Ins". Values outside their lists show the
// condition as empty and printing and storage as "Aus", as they act.
QStringList ActionRowTexts(const TActionRec& rule);

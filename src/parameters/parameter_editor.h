#pragma once

// The rules of the parameter editor without its window: the parameter set
// being edited, the three modes (file, one instrument, all instruments), the
// selection of groups and slots that follows every change, the field rules,
// the slot operations and what OK, Cancel, "Kopie sichern ...", "Mit Gerät
// vergleichen ..." and "Datei übernehmen ..." do. The form binds its
// controls to it and shows what it holds.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "parameters/parameter_diff.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_set.h"
#include "parameters/parameter_transfer.h"
#include "parameters/program_editor.h"

class IFileDialogs;
class IUserPrompts;
class TConfirmations;
class TLink;
class TProtocolBatch;
struct TDeviceEntry;

enum class TEditorMode { File, OneDevice, AllDevices };

// The instrument side of the editor. The program's goes through
// TParameterTransfer on the link; tests answer without a bus.
class IParameterDevice {
 public:
  virtual ~IParameterDevice() = default;
  virtual bool ReadCommonSettings(TParameterSet& set, TDeviceContext& device) = 0;
  virtual bool ReadProgram(TParameterSet& set, int slot, TDeviceContext& device) = 0;
  // AllDevices: common settings for a whole line, never an active program.
  virtual bool WriteSettings(const TParameterSet& set, TDeviceContext& device, bool allDevices) = 0;
  // Whether any instrument answers at the address.
  virtual bool ProbeAddress(int address) = 0;
  // Replies of the last read that could not be taken apart.
  virtual QStringList Unreadable() const = 0;
};

// IParameterDevice on the program's link and command batch.
class TTransferDevice : public IParameterDevice {
 public:
  TTransferDevice(TLink& link, TProtocolBatch& batch, std::function<TTransferOptions()> options)
      : link_(link), batch_(batch), options_(std::move(options)) {}

  bool ReadCommonSettings(TParameterSet& set, TDeviceContext& device) override;
  bool ReadProgram(TParameterSet& set, int slot, TDeviceContext& device) override;
  bool WriteSettings(const TParameterSet& set, TDeviceContext& device, bool allDevices) override;
  bool ProbeAddress(int address) override;
  QStringList Unreadable() const override { return unreadable_; }

 private:
  TTransferOptions Options(bool allDevices) const;

  TLink& link_;
  TProtocolBatch& batch_;
  std::function<TTransferOptions()> options_;
  QStringList unreadable_;
};

// What the editor takes from the program settings; read at every call.
struct TEditorSettings {
  bool HelpTexts = false;  // "Hilfstexte speichern"
  TInterfaceSettings Interface;
  int Language = 0;  // the program's own user-interface language
  QString ParameterFolder;
  // Master, user 1 and user 2 of a new set, blank-separated.
  std::string DefaultPasswords{"7403 5816 6925"};
};

// Master, user 1, user 2 of the setting; a missing or unreadable one keeps
// its built-in default.
std::array<int, 3> ParseDefaultPasswords(const std::string& text);

// Key and value text of every key a file would hold for the program (help
// texts included), in file order.
std::vector<std::pair<std::string, std::string>> ProgramKeyLines(const TProgramRec& program,
                                                                 int family);

// The proposed file name of a program: blanks for '_', plain ASCII, nothing
// a file system would refuse.
QString ProgramFileName(const std::string& storedName);

// What the window shows enabled or visible.
struct TEditorView {
  QString OkText;
  bool AddressGroupEnabled = true;
  bool AddressFieldEnabled = true;
  bool DateTimeEnabled = true;
  bool ResetThirdEnabled = false;  // "Manuell (Aktuelles Programm)"
  bool NegativeEnabled = false;
  bool CurveFamilyEnabled = false;
  bool Numeric5Enabled = false;
  bool SwitchTestEnabled = false;
  bool OptionsPageVisible = false;
  bool ProgramsPageVisible = true;
  bool DeviceButtonsVisible = false;  // compare and take over a file
};

// The result of the last signature check of "Datei übernehmen ...".
enum class TVerdictKind { None, NoSignature, Valid, Invalid };

class TParameterEditor {
 public:
  struct TContext {
    TConfirmations& Confirmations;
    IUserPrompts& Prompts;
    IFileDialogs& FileDialogs;
    IParameterDevice* Device = nullptr;  // required for the device modes
    IProgramEditor* ProgramEditor = nullptr;
    std::function<TEditorSettings()> Settings;
    // The family choice of a new set as the user settings keep it.
    std::function<int()> FamilyChoice;
    std::function<void(int)> SetFamilyChoice;
    // "Mit Gerät vergleichen": shows the rows; true on "Übertragen".
    std::function<bool(const std::vector<TParameterDifference>&)> Compare;
  };
  // Shows the window modally; true when it closed with OK.
  using TShowModal = std::function<bool()>;

  explicit TParameterEditor(TContext context);

  // The three entry points. Path empty or not existing: a new set.
  void ExecuteEditNew(const std::string& path, const TShowModal& show);
  // The instrument's address afterwards, or -1. List: the device list
  // (addresses of the other instruments, which a new address must avoid).
  int ExecuteEditOne(const TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list,
                     const TShowModal& show);
  // Addresses: one character per address, its code being the address.
  // Family and firmware of each come from the list.
  void ExecuteEditAll(const std::string& addresses, const std::vector<const TDeviceEntry*>& list,
                      const TShowModal& show);

  // The program editor role and the compare view, when not given at once.
  void SetProgramEditor(IProgramEditor* editor) { context_.ProgramEditor = editor; }
  void SetCompare(std::function<bool(const std::vector<TParameterDifference>&)> compare) {
    context_.Compare = std::move(compare);
  }

  void SetEditorMode(TEditorMode mode);
  void ResetEditor();
  void DeselectGroups();

  TEditorMode Mode() const { return mode_; }
  TEditorView View() const;
  const TParameterSet& Set() const { return set_; }
  // For loading and tests; the caller keeps the selection rules.
  TParameterSet& MutableSet() { return set_; }
  const TDeviceContext& Device() const { return device_; }
  const QString& Caption() const { return caption_; }
  const std::string& SaveFileName() const { return saveFileName_; }
  QString Verdict() const { return verdict_; }
  TVerdictKind VerdictKind() const { return verdictKind_; }

  // Selection boxes.
  void SetGroupSelected(TGroup group, bool on);
  void SetSlotSelected(int slot, bool on);

  // Changes that select their group.
  void SetAddressText(const QString& text);
  void SetLanguage(int index);
  void SetContrast(int value);
  void SetNegative(bool on);
  void SetReset(int mode);
  void SetDisplayFlag(int flag, bool on);
  void SetUnit(int which, const QString& text);  // which: 1 or 2
  void SetPasswordsActive(bool on);
  void SetAccess(int index, bool on);
  void SetProfibusWatch(bool on);
  void SetProfibusSource(int source);  // 1 parallel ports, 2 PROFIBUS
  void SetActiveProgram(const QString& text);

  // Leaving a field: the text to show afterwards.
  QString UnitLeft(int which);
  QString PasswordLeft(int which, const QString& text);  // which: 0 master, 1, 2 users
  QString DateLeft(const QString& text);
  QString TimeLeft(const QString& text);
  QString ProfibusAddressLeft(const QString& text);
  // One second of the clock timer.
  void ClockTick();

  QString AddressText() const;
  QString UnitText(int which) const;
  QString PasswordText(int which) const;
  QString DateText() const;
  QString TimeText() const;
  QString ProfibusAddressText() const;
  QString ActiveProgramText() const;
  // "n" for an absent slot, "n:name" with the name as stored.
  QString SlotCaption(int slot) const;
  TProgramEditContext EditContext(int slot) const;

  // Slot buttons, drag and drop, pop-up menu.
  void OpenSlot(int slot);
  void DropSlot(int source, int target);
  void SaveSlot(int slot);
  void LoadSlot(int slot);
  void DeleteSlot(int slot);

  // Buttons: whether the window may close.
  bool OkClick();
  bool CancelClick();
  void SaveCopy();
  // True when the user chose "Übertragen" and confirmed writing.
  bool CompareWithDevice();
  void TakeFile();

  // The count WriteSettings would start with.
  int StepCount() const;

 private:
  TEditorSettings Settings() const;
  TParameterFileOptions FileOptions() const;
  void Select(TGroup group) { set_.SelectGroup(group); }
  bool AnyLevel1() const;
  bool AnyOktavisLevel1() const;
  bool AnyLevantis() const;
  void ApplyFamilyEnabling();
  bool ReadSlot(int slot);
  void ShowUnreadable();
  void Message(const QString& text);
  // Findings and refusals of a file load; true when the load may be taken.
  bool AcceptLoad(const TLoadReport& report, const std::string& path);
  // A save dialog and, for an existing file, the merge question.
  bool AskSaveFile(const QString& title, const QString& proposed, std::string& path);
  bool CheckNewAddress();
  // The file's groups count as filled (and, with Select, its groups and
  // programs are selected for writing).
  void NoteFileGroups(const TLoadReport& report, const std::string& path, bool select);

  TContext context_;
  TEditorMode mode_ = TEditorMode::File;
  TParameterSet set_;
  TDeviceContext device_;
  // Family and firmware of every instrument the settings go to.
  std::vector<TFamilyLevel> targets_;
  std::vector<const TDeviceEntry*> list_;
  std::string editedSerial_;
  // Groups that hold values read from the instrument or loaded from a file.
  std::array<bool, kGroupCount> filled_{};
  QString caption_;
  std::string saveFileName_;
  QString verdict_;
  TVerdictKind verdictKind_ = TVerdictKind::None;
};

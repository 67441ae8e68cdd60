#pragma once

// What the main window enables, checks and shows, without the window: the
// controls and the commands they run, the lock of measurement operation, the
// sidebar and the status bar texts. The window binds its widgets to these
// tables; tests drive them directly.

#include <QString>
#include <array>
#include <string>

// Every control whose state the main window sets.
enum class TMainControl {
  // Main menu.
  MenuNew,
  MenuOpen,
  MenuDownload,
  MenuUpload,
  MenuPrint,
  MenuDeviceList,
  MenuReloadList,
  MenuSaveList,
  MenuOpenOtherList,
  MenuSaveListAs,
  MenuQuit,
  MenuDelete,
  MenuSetup,
  MenuStop,
  MenuStart,
  MenuProtocols,
  MenuMerivo,
  MenuTeach,
  MenuStatistics,
  MenuSaveProtocol,
  MenuCommandLine,
  MenuLogging,
  MenuRaiseError,
  MenuHelp,
  MenuAbout,
  // Pop-up menu of the device list.
  PopupParametrise,
  PopupProperties,
  PopupNewAddress,
  PopupBackup,
  PopupRestore,
  PopupTeach,
  PopupStatistics,
  PopupSaveProtocol,
  PopupDelete,
  // Tool bar.
  ToolNew,
  ToolOpen,
  ToolDownload,
  ToolUpload,
  ToolSetup,
  ToolStop,
  ToolStart,
  ToolProtocols,
  ToolHelp,
  // The list and the buttons under it.
  DeviceView,
  ButtonSearch,
  ButtonProperty,
  ButtonParam,
  ButtonBackup,
  Count
};

inline constexpr int kMainControlCount = static_cast<int>(TMainControl::Count);

enum class TCommand {
  None,  // a submenu or the list itself
  NewParameters,
  OpenParameters,
  Download,
  Upload,
  PrintParameters,
  ReloadList,
  SaveList,
  OpenOtherList,
  SaveListAs,
  Quit,
  Delete,
  Setup,
  StopMeasuring,
  StartMeasuring,
  OpenProtocols,
  StartMerivo,
  Teach,
  Statistics,
  SaveProtocol,
  CommandLine,
  Logging,
  RaiseError,
  Help,
  About,
  NewAddress,
  Parametrise,
  Properties,
  Search,
};

enum class TControlKind { Menu, Popup, Tool, View, Button };

struct TControlInfo {
  TMainControl Control;
  TControlKind Kind;
  TCommand Command;
  const char* Shortcut;       // portable key text; empty for none
  bool LockedWhileMeasuring;  // would use the instrument link
  bool NeedsSelection;        // acts on the selected row
};

const TControlInfo& ControlInfo(TMainControl control);
// Menu, pop-up and button captions; the short hint of tool buttons.
QString ControlCaption(TMainControl control);
// The long hint shown in the hint line.
QString ControlHint(TMainControl control);

// True while the window behind a command is not in this version; its
// controls stay enabled and say so instead of doing nothing.
bool CommandPending(TCommand command);
// What the operator reads when a command's window is not there yet.
QString PendingNotice(TCommand command);

enum class TMainMenu { File, Edit, Measuring, Special, Help, Count };
QString MainMenuCaption(TMainMenu menu);

// Idle mode and measurement operation.
class TMainState {
 public:
  void SetMeasuring(bool on) { measuring_ = on; }
  bool Measuring() const { return measuring_; }
  void SetRowSelected(bool selected) { rowSelected_ = selected; }
  bool RowSelected() const { return rowSelected_; }
  void SetLogging(bool on) { logging_ = on; }
  bool Logging() const { return logging_; }
  // The device search runs: the main menus but help, the tool buttons that
  // change settings or instruments and the list's commands are locked.
  void SetSearching(bool on) { searching_ = on; }
  bool Searching() const { return searching_; }
  static bool LockedWhileSearching(TMainControl control);
  // A backup or restore runs (one by PLC command too): the same lock as
  // the search, the search button included.
  void SetBackupRunning(bool on) { backupRunning_ = on; }
  bool BackupRunning() const { return backupRunning_; }
  static bool LockedWhileBackup(TMainControl control);

  // By mode and selection; availability is a separate matter.
  bool Enabled(TMainControl control) const;
  // Check marks of the menu and the pressed measuring tool buttons.
  bool Checked(TMainControl control) const;
  static bool Checkable(TMainControl control);

 private:
  bool measuring_ = false;
  bool rowSelected_ = false;
  bool logging_ = false;
  bool searching_ = false;
  bool backupRunning_ = false;
};

// Sidebar: five groups of command items, each run only while its twin
// control is enabled.
enum class TSidebarGroup { Settings, Devices, Measuring, Further, Other, Count };
inline constexpr int kSidebarGroupCount = static_cast<int>(TSidebarGroup::Count);
inline constexpr TSidebarGroup kSidebarOpenGroup = TSidebarGroup::Devices;

enum class TSidebarEntry {
  Setup,
  Search,
  Properties,
  Parametrise,
  New,
  Open,
  Print,
  Download,
  Upload,
  Start,
  Stop,
  Protocols,
  Teach,
  Statistics,
  SaveProtocol,
  Merivo,
  Help,
  About,
};

struct TSidebarItem {
  TSidebarGroup Group;
  TSidebarEntry Entry;
  TMainControl Twin;
};

inline constexpr TSidebarItem kSidebarItems[] = {
    {TSidebarGroup::Settings, TSidebarEntry::Setup, TMainControl::MenuSetup},
    {TSidebarGroup::Devices, TSidebarEntry::Search, TMainControl::ButtonSearch},
    {TSidebarGroup::Devices, TSidebarEntry::Properties, TMainControl::ButtonProperty},
    {TSidebarGroup::Devices, TSidebarEntry::Parametrise, TMainControl::ButtonParam},
    {TSidebarGroup::Devices, TSidebarEntry::New, TMainControl::MenuNew},
    {TSidebarGroup::Devices, TSidebarEntry::Open, TMainControl::MenuOpen},
    {TSidebarGroup::Devices, TSidebarEntry::Print, TMainControl::MenuPrint},
    {TSidebarGroup::Devices, TSidebarEntry::Download, TMainControl::MenuDownload},
    {TSidebarGroup::Devices, TSidebarEntry::Upload, TMainControl::MenuUpload},
    {TSidebarGroup::Measuring, TSidebarEntry::Start, TMainControl::MenuStart},
    {TSidebarGroup::Measuring, TSidebarEntry::Stop, TMainControl::MenuStop},
    {TSidebarGroup::Measuring, TSidebarEntry::Protocols, TMainControl::MenuProtocols},
    {TSidebarGroup::Further, TSidebarEntry::Teach, TMainControl::MenuTeach},
    {TSidebarGroup::Further, TSidebarEntry::Statistics, TMainControl::MenuStatistics},
    {TSidebarGroup::Further, TSidebarEntry::SaveProtocol, TMainControl::MenuSaveProtocol},
    {TSidebarGroup::Further, TSidebarEntry::Merivo, TMainControl::MenuMerivo},
    {TSidebarGroup::Other, TSidebarEntry::Help, TMainControl::MenuHelp},
    {TSidebarGroup::Other, TSidebarEntry::About, TMainControl::MenuAbout},
};

QString SidebarGroupCaption(TSidebarGroup group);
QString SidebarItemCaption(TSidebarEntry entry);
// The item whose caption (in the current language) is Caption; nullptr for none.
const TSidebarItem* SidebarItemByCaption(const QString& caption);

// Status bar: three fixed panels and the rest.
inline constexpr std::array<int, 3> kStatusPanelWidths = {200, 120, 120};

// Panel texts: device list file, row count, measurement operation, logging.
// DeviceListFile is the path in UTF-8.
std::array<QString, 4> StatusBarTexts(const std::string& deviceListFile, bool modified,
                                      int rowCount, bool stopChecked, bool loggingChecked);

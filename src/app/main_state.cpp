/*
 * Holds one fixed description row for each main-window control and works out each control's
 * enabled state, check mark, caption and hint from a few mode flags. kControls is indexed by the
 * TMainControl value, and two compile-time checks tie its length and row order to the enum so that
 * ControlInfo can index it directly. TMainState::Enabled combines a control's row with the
 * measuring, searching, backup and selection flags, while the switch functions return translated
 * captions and hints. PendingNotice reuses ControlCaption text, StatusBarTexts formats the four
 * panel strings, and SidebarItemByCaption maps a shown sidebar caption back to its item.
 */
#include "app/main_state.h"

#include <algorithm>

#include "common/ansi.h"
#include "platform/translation.h"

namespace {

using C = TMainControl;
using K = TControlKind;
using M = TCommand;

// These names make each table row read as locked or free and selected or any instead of bare true
// and false; the first pair fills LockedWhileMeasuring and the second fills NeedsSelection.
constexpr bool kLocked = true;
constexpr bool kFree = false;
constexpr bool kSelected = true;
constexpr bool kAny = false;

// In the order of TMainControl.
constexpr TControlInfo kControls[] = {
    {C::MenuNew, K::Menu, M::NewParameters, "Ctrl+N", kLocked, kAny},
    {C::MenuOpen, K::Menu, M::OpenParameters, "Ctrl+O", kLocked, kAny},
    {C::MenuDownload, K::Menu, M::Download, "", kLocked, kAny},
    {C::MenuUpload, K::Menu, M::Upload, "", kLocked, kAny},
    {C::MenuPrint, K::Menu, M::PrintParameters, "Ctrl+P", kLocked, kAny},
    {C::MenuDeviceList, K::Menu, M::None, "", kLocked, kAny},
    {C::MenuReloadList, K::Menu, M::ReloadList, "Ctrl+L", kFree, kAny},
    {C::MenuSaveList, K::Menu, M::SaveList, "Ctrl+S", kFree, kAny},
    {C::MenuOpenOtherList, K::Menu, M::OpenOtherList, "", kFree, kAny},
    {C::MenuSaveListAs, K::Menu, M::SaveListAs, "", kFree, kAny},
    {C::MenuQuit, K::Menu, M::Quit, "Ctrl+Q", kFree, kAny},
    {C::MenuDelete, K::Menu, M::Delete, "Del", kLocked, kAny},
    {C::MenuSetup, K::Menu, M::Setup, "", kLocked, kAny},
    {C::MenuStop, K::Menu, M::StopMeasuring, "F2", kFree, kAny},
    {C::MenuStart, K::Menu, M::StartMeasuring, "F3", kFree, kAny},
    {C::MenuProtocols, K::Menu, M::OpenProtocols, "F4", kFree, kAny},
    {C::MenuMerivo, K::Menu, M::StartMerivo, "", kFree, kAny},
    {C::MenuTeach, K::Menu, M::Teach, "", kLocked, kAny},
    {C::MenuStatistics, K::Menu, M::Statistics, "", kLocked, kAny},
    {C::MenuSaveProtocol, K::Menu, M::SaveProtocol, "", kLocked, kAny},
    {C::MenuCommandLine, K::Menu, M::CommandLine, "", kLocked, kAny},
    {C::MenuLogging, K::Menu, M::Logging, "", kFree, kAny},
    {C::MenuRaiseError, K::Menu, M::RaiseError, "Ctrl+Del", kFree, kAny},
    {C::MenuHelp, K::Menu, M::Help, "F1", kFree, kAny},
    {C::MenuAbout, K::Menu, M::About, "", kFree, kAny},
    {C::PopupParametrise, K::Popup, M::Parametrise, "", kFree, kSelected},
    {C::PopupProperties, K::Popup, M::Properties, "", kFree, kSelected},
    {C::PopupNewAddress, K::Popup, M::NewAddress, "", kFree, kSelected},
    {C::PopupBackup, K::Popup, M::Download, "", kFree, kSelected},
    {C::PopupRestore, K::Popup, M::Upload, "", kFree, kSelected},
    {C::PopupTeach, K::Popup, M::Teach, "", kFree, kSelected},
    {C::PopupStatistics, K::Popup, M::Statistics, "", kFree, kSelected},
    {C::PopupSaveProtocol, K::Popup, M::SaveProtocol, "", kFree, kSelected},
    {C::PopupDelete, K::Popup, M::Delete, "", kFree, kSelected},
    {C::ToolNew, K::Tool, M::NewParameters, "", kLocked, kAny},
    {C::ToolOpen, K::Tool, M::OpenParameters, "", kLocked, kAny},
    {C::ToolDownload, K::Tool, M::Download, "", kLocked, kAny},
    {C::ToolUpload, K::Tool, M::Upload, "", kLocked, kAny},
    {C::ToolSetup, K::Tool, M::Setup, "", kLocked, kAny},
    {C::ToolStop, K::Tool, M::StopMeasuring, "", kFree, kAny},
    {C::ToolStart, K::Tool, M::StartMeasuring, "", kFree, kAny},
    {C::ToolProtocols, K::Tool, M::OpenProtocols, "", kFree, kAny},
    {C::ToolHelp, K::Tool, M::Help, "", kFree, kAny},
    {C::DeviceView, K::View, M::None, "", kLocked, kAny},
    {C::ButtonSearch, K::Button, M::Search, "", kLocked, kAny},
    {C::ButtonProperty, K::Button, M::Properties, "", kLocked, kSelected},
    {C::ButtonParam, K::Button, M::Parametrise, "", kLocked, kSelected},
    {C::ButtonBackup, K::Button, M::Download, "", kLocked, kSelected},
};
// A control added to the enum without a table row, or a row without a control, fails to compile
// here, because ControlInfo indexes the array by enum value with no bounds check.
static_assert(std::size(kControls) == static_cast<std::size_t>(kMainControlCount));

// Row i must describe control i, because the enum value is the array index. Two swapped rows keep
// the size right and are caught only by this check.
constexpr bool TableInOrder() {
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    if (static_cast<std::size_t>(kControls[i].Control) != i) {
      return false;
    }
  }
  return true;
}
static_assert(TableInOrder(), "kControls must follow the order of TMainControl");

// Commands whose windows or file formats arrive with later work.
// Commands served by another window (settings, logging, about) depend on
// that window's role instead; see TProgramWindows.
constexpr TCommand kPendingCommands[] = {
    M::Teach,
    M::Statistics,
    M::SaveProtocol,
};

}  // namespace

// Precondition: control lies below Count, because its value is used directly as the index into
// kControls.
const TControlInfo& ControlInfo(TMainControl control) {
  return kControls[static_cast<std::size_t>(control)];
}

// Linear search of the short pending list. Any command not listed, None included, counts as
// available.
bool CommandPending(TCommand command) {
  return std::find(std::begin(kPendingCommands), std::end(kPendingCommands), command) !=
         std::end(kPendingCommands);
}

// Takes the caption of the first table row whose command matches, so a command shared by several
// controls uses the menu wording. For example, Download finds MenuDownload before PopupBackup. If
// no row matches, the caption stays empty.
QString PendingNotice(TCommand command) {
  QString caption;
  for (const TControlInfo& info : kControls) {
    if (info.Command == command) {
      // ControlCaption is used, not the sidebar caption, so the notice quotes the menu text.
      caption = ControlCaption(info.Control);
      break;
    }
  }
  // "Einmessen ..." reads as "Einmessen" inside the sentence.
  caption.remove(QStringLiteral(" ...")).remove(QLatin1Char('&'));
  // Removing '&' drops any accelerator marker. Example: Download gives "Download (Backup) ...",
  // which becomes "Download (Backup)" and is put into the translated sentence at %1.
  return Translate(QStringLiteral("\"%1\" ist in dieser Version noch nicht enthalten."))
      .arg(caption);
}

// Controls that share a wording share a case, so menu and pop-up entries read alike, while most
// tool buttons get separate texts without the trailing dots. DeviceView and Count have no caption
// and fall through to an empty string.
QString ControlCaption(TMainControl control) {
  switch (control) {
    case C::MenuNew:
      return Translate(QStringLiteral("Neue Geräteparameter ..."));
    case C::MenuOpen:
      return Translate(QStringLiteral("Geräteparameter öffnen ..."));
    case C::MenuDownload:
      return Translate(QStringLiteral("Download (Backup) ..."));
    case C::MenuUpload:
      return Translate(QStringLiteral("Upload (Restore) ..."));
    case C::MenuPrint:
      return Translate(QStringLiteral("Geräteparameter drucken ..."));
    case C::MenuDeviceList:
      return Translate(QStringLiteral("Geräteliste"));
    case C::MenuReloadList:
      return Translate(QStringLiteral("Neu laden"));
    case C::MenuSaveList:
      return Translate(QStringLiteral("Speichern"));
    case C::MenuOpenOtherList:
      return Translate(QStringLiteral("Andere öffnen ..."));
    case C::MenuSaveListAs:
      return Translate(QStringLiteral("Speichern unter ..."));
    case C::MenuQuit:
      return Translate(QStringLiteral("Beenden"));
    case C::MenuDelete:
    case C::PopupDelete:
      return Translate(QStringLiteral("Löschen"));
    case C::MenuSetup:
      return Translate(QStringLiteral("Voreinstellungen ..."));
    case C::MenuStop:
    case C::ToolStop:
      return Translate(QStringLiteral("Messbetrieb stoppen"));
    case C::MenuStart:
    case C::ToolStart:
      return Translate(QStringLiteral("Messbetrieb starten"));
    case C::MenuProtocols:
      return Translate(QStringLiteral("Messprotokolle öffnen..."));
    case C::MenuMerivo:
      return Translate(QStringLiteral("Merivo starten"));
    case C::MenuTeach:
    case C::PopupTeach:
      return Translate(QStringLiteral("Einmessen ..."));
    case C::MenuStatistics:
    case C::PopupStatistics:
      return Translate(QStringLiteral("Statistik auslesen ..."));
    case C::MenuSaveProtocol:
    case C::PopupSaveProtocol:
      return Translate(QStringLiteral("Messprotokoll speichern ..."));
    case C::MenuCommandLine:
      return Translate(QStringLiteral("Kommandozeile ..."));
    case C::MenuLogging:
      return Translate(QStringLiteral("Protokollieren ..."));
    case C::MenuRaiseError:
      return Translate(QStringLiteral("Laufzeitfehler verursachen!"));
    case C::MenuHelp:
      return Translate(QStringLiteral("Hilfe aufrufen ..."));
    case C::MenuAbout:
      return Translate(QStringLiteral("Trivalon Info ..."));
    case C::PopupParametrise:
    case C::ButtonParam:
      return Translate(QStringLiteral("Parametrieren ..."));
    case C::PopupProperties:
    case C::ButtonProperty:
      return Translate(QStringLiteral("Eigenschaften ..."));
    case C::PopupNewAddress:
      return Translate(QStringLiteral("Neue Adresse ..."));
    case C::PopupBackup:
      return Translate(QStringLiteral("Backup (Download) ..."));
    case C::PopupRestore:
      return Translate(QStringLiteral("Restore (Upload) ..."));
    case C::ToolNew:
      return Translate(QStringLiteral("Neue Geräteparameter"));
    case C::ToolOpen:
      return Translate(QStringLiteral("Geräteparameter öffnen"));
    case C::ToolDownload:
      return Translate(QStringLiteral("Download (Backup)"));
    case C::ToolUpload:
      return Translate(QStringLiteral("Upload (Restore)"));
    case C::ToolSetup:
      return Translate(QStringLiteral("Voreinstellungen"));
    case C::ToolProtocols:
      return Translate(QStringLiteral("Protokolle aufrufen"));
    case C::ToolHelp:
      return Translate(QStringLiteral("Hilfe anzeigen"));
    case C::ButtonSearch:
      return Translate(QStringLiteral("Geräte suchen ..."));
    case C::ButtonBackup:
      return Translate(QStringLiteral("Backup ..."));
    case C::DeviceView:
    case C::Count:
      break;
  }
  return {};
}

// Hints are grouped by what the command does, not where it sits: all four backup controls share
// one text, and every device-list file entry, the MenuDeviceList submenu included, shares another.
// Every control has a hint, DeviceView too even though it has no caption; only Count gives an
// empty string.
QString ControlHint(TMainControl control) {
  switch (control) {
    case C::MenuNew:
    case C::ToolNew:
      return Translate(QStringLiteral("Einen neuen Parametersatz anlegen"));
    case C::MenuOpen:
    case C::ToolOpen:
      return Translate(QStringLiteral("Eine Parameterdatei öffnen und bearbeiten"));
    case C::MenuDownload:
    case C::ToolDownload:
    case C::PopupBackup:
    case C::ButtonBackup:
      return Translate(QStringLiteral("Alle Einstellungen des Geräts in eine Datei sichern"));
    case C::MenuUpload:
    case C::ToolUpload:
    case C::PopupRestore:
      return Translate(QStringLiteral("Gesicherte Einstellungen in das Gerät zurückschreiben"));
    case C::MenuPrint:
      return Translate(QStringLiteral("Eine Parameterdatei drucken"));
    case C::MenuDeviceList:
    case C::MenuReloadList:
    case C::MenuSaveList:
    case C::MenuOpenOtherList:
    case C::MenuSaveListAs:
      return Translate(QStringLiteral("Die Datei der Geräteliste laden oder speichern"));
    case C::MenuQuit:
      return Translate(QStringLiteral("Das Programm beenden"));
    case C::MenuDelete:
    case C::PopupDelete:
      return Translate(QStringLiteral("Das ausgewählte Gerät aus der Liste entfernen"));
    case C::MenuSetup:
    case C::ToolSetup:
      return Translate(
          QStringLiteral("Sprache, Verzeichnisse, Schnittstellen und Aktionen einstellen"));
    case C::MenuStop:
    case C::ToolStop:
      return Translate(QStringLiteral("Den Messbetrieb beenden"));
    case C::MenuStart:
    case C::ToolStart:
      return Translate(QStringLiteral("Den Messbetrieb mit allen aktiven Geräten starten"));
    case C::MenuProtocols:
    case C::ToolProtocols:
      return Translate(QStringLiteral("Gespeicherte Messprotokolle suchen und anzeigen"));
    case C::MenuMerivo:
      return Translate(QStringLiteral("Das Programm Merivo starten"));
    case C::MenuTeach:
    case C::PopupTeach:
      return Translate(QStringLiteral("Die Auswertefenster des Geräts einmessen"));
    case C::MenuStatistics:
    case C::PopupStatistics:
      return Translate(QStringLiteral("Die Fensterstatistik des Geräts auslesen"));
    case C::MenuSaveProtocol:
    case C::PopupSaveProtocol:
      return Translate(QStringLiteral("Die letzte Messung des Geräts als Messprotokoll speichern"));
    case C::MenuCommandLine:
      return Translate(QStringLiteral("Einzelne Befehle an ein Gerät senden"));
    case C::MenuLogging:
      return Translate(
          QStringLiteral("Protokolldateien aufzeichnen oder die Aufzeichnung beenden"));
    case C::MenuRaiseError:
      return Translate(
          QStringLiteral("Einen Laufzeitfehler auslösen, um die Fehlerberichte zu prüfen"));
    case C::MenuHelp:
    case C::ToolHelp:
      return Translate(QStringLiteral("Die Hilfe anzeigen"));
    case C::MenuAbout:
      return Translate(QStringLiteral("Version und Programminformationen anzeigen"));
    case C::PopupParametrise:
    case C::ButtonParam:
      return Translate(QStringLiteral(
          "Die Parameter des Geräts lesen und bearbeiten ([Alt]: alle aktiven Geräte)"));
    case C::PopupProperties:
    case C::ButtonProperty:
      return Translate(QStringLiteral("Die Eigenschaften der Station bearbeiten"));
    case C::PopupNewAddress:
      return Translate(QStringLiteral("Die Busadresse des Geräts ändern"));
    case C::DeviceView:
      return Translate(
          QStringLiteral("Das Kästchen eines Geräts nimmt es in den Messbetrieb auf oder heraus"));
    case C::ButtonSearch:
      return Translate(
          QStringLiteral("Die Schnittstelle nach Geräten absuchen ([Alt]: gründlich, [Strg]: Liste "
                         "vorher leeren)"));
    case C::Count:
      break;
  }
  return {};
}

// The '&' marks each menu title's accelerator letter for Qt. Count gives an empty string.
QString MainMenuCaption(TMainMenu menu) {
  switch (menu) {
    case TMainMenu::File:
      return Translate(QStringLiteral("&Datei"));
    case TMainMenu::Edit:
      return Translate(QStringLiteral("&Bearbeiten"));
    case TMainMenu::Measuring:
      return Translate(QStringLiteral("&Messbetrieb"));
    case TMainMenu::Special:
      return Translate(QStringLiteral("&Spezial"));
    case TMainMenu::Help:
      return Translate(QStringLiteral("&Hilfe"));
    case TMainMenu::Count:
      break;
  }
  return {};
}

// Any active lock wins over the selection rule. A control is disabled if measurement runs and its
// row is locked while measuring, if a search runs and LockedWhileSearching holds, or if a backup
// runs and LockedWhileBackup holds. Only after that does NeedsSelection ask for a selected row.
// Example: with a row selected and measurement running, ButtonParam is disabled because its row is
// locked, while PopupParametrise stays enabled because its row is free.
bool TMainState::Enabled(TMainControl control) const {
  const TControlInfo& info = ControlInfo(control);
  if (measuring_ && info.LockedWhileMeasuring) {
    return false;
  }
  // The search and backup locks are static rules by kind, separate from the per-row measuring
  // flag, so one control can be free while measuring and still locked during a search.
  if (searching_ && LockedWhileSearching(control)) {
    return false;
  }
  if (backupRunning_ && LockedWhileBackup(control)) {
    return false;
  }
  // A control that needs a selection is disabled while no row is selected; every other control
  // passes.
  return !(info.NeedsSelection && !rowSelected_);
}

// The lock is decided by kind first and then by named exceptions, so a new control of a kind takes
// on that kind's rule. Every pop-up entry is locked, the device view never is, and of the tool
// buttons only protocols and help stay usable.
bool TMainState::LockedWhileSearching(TMainControl control) {
  switch (ControlInfo(control).Kind) {
    case TControlKind::Menu:
      // Only the help menu stays open.
      return control != C::MenuHelp && control != C::MenuAbout;
    case TControlKind::Popup:
      return true;
    case TControlKind::Tool:
      return control != C::ToolProtocols && control != C::ToolHelp;
    case TControlKind::Button:
      // The search button turns into its own cancel button.
      return control != C::ButtonSearch;
    case TControlKind::View:
      return false;
  }
  // Each kind returns above, so this return covers only a Kind value outside the enum, which
  // counts as unlocked.
  return false;
}

// The same as the search lock with ButtonSearch added. Example: ToolHelp stays enabled during a
// backup, ToolSetup does not.
bool TMainState::LockedWhileBackup(TMainControl control) {
  // The search button cannot cancel a backup.
  return control == C::ButtonSearch || LockedWhileSearching(control);
}

// Start and stop carry opposite marks, so exactly one of each start and stop pair is checked at
// any time. Logging follows its flag, and every other control is unchecked.
bool TMainState::Checked(TMainControl control) const {
  switch (control) {
    case C::MenuStart:
    case C::ToolStart:
      return measuring_;
    case C::MenuStop:
    case C::ToolStop:
      return !measuring_;
    case C::MenuLogging:
      return logging_;
    default:
      return false;
  }
}

// Lists exactly the controls for which Checked can return true. Keep the two switches in step when
// adding a mark.
bool TMainState::Checkable(TMainControl control) {
  switch (control) {
    case C::MenuStart:
    case C::ToolStart:
    case C::MenuStop:
    case C::ToolStop:
    case C::MenuLogging:
      return true;
    default:
      return false;
  }
}

// Count has no caption and gives an empty string.
QString SidebarGroupCaption(TSidebarGroup group) {
  switch (group) {
    case TSidebarGroup::Settings:
      return Translate(QStringLiteral("Einstellungen"));
    case TSidebarGroup::Devices:
      return Translate(QStringLiteral("Geräte-Konfiguration"));
    case TSidebarGroup::Measuring:
      return Translate(QStringLiteral("Messen"));
    case TSidebarGroup::Further:
      return Translate(QStringLiteral("Weitere Funktionen"));
    case TSidebarGroup::Other:
      return Translate(QStringLiteral("Sonstiges"));
    case TSidebarGroup::Count:
      break;
  }
  return {};
}

// Sidebar captions are separate from ControlCaption and differ in places; for example, Properties
// adds "der Station" and New reads only "Neu ...". Every entry has a case, so the trailing return
// covers only values outside the enum.
QString SidebarItemCaption(TSidebarEntry entry) {
  switch (entry) {
    case TSidebarEntry::Setup:
      return Translate(QStringLiteral("Voreinstellungen"));
    case TSidebarEntry::Search:
      return Translate(QStringLiteral("Geräte suchen ..."));
    case TSidebarEntry::Properties:
      return Translate(QStringLiteral("Eigenschaften der Station ..."));
    case TSidebarEntry::Parametrise:
      return Translate(QStringLiteral("Parametrieren ..."));
    case TSidebarEntry::New:
      return Translate(QStringLiteral("Neu ..."));
    case TSidebarEntry::Open:
      return Translate(QStringLiteral("Öffnen ..."));
    case TSidebarEntry::Print:
      return Translate(QStringLiteral("Drucken ..."));
    case TSidebarEntry::Download:
      return Translate(QStringLiteral("Download (Backup) ..."));
    case TSidebarEntry::Upload:
      return Translate(QStringLiteral("Upload (Restore) ..."));
    case TSidebarEntry::Start:
      return Translate(QStringLiteral("Messbetrieb starten"));
    case TSidebarEntry::Stop:
      return Translate(QStringLiteral("Messbetrieb stoppen"));
    case TSidebarEntry::Protocols:
      return Translate(QStringLiteral("Messprotokolle öffnen..."));
    case TSidebarEntry::Teach:
      return Translate(QStringLiteral("Einmessen ..."));
    case TSidebarEntry::Statistics:
      return Translate(QStringLiteral("Statistik auslesen ..."));
    case TSidebarEntry::SaveProtocol:
      return Translate(QStringLiteral("Messprotokoll speichern ..."));
    case TSidebarEntry::Merivo:
      return Translate(QStringLiteral("Merivo starten ..."));
    case TSidebarEntry::Help:
      return Translate(QStringLiteral("Trivalon Hilfe ..."));
    case TSidebarEntry::About:
      return Translate(QStringLiteral("Trivalon Info ..."));
  }
  return {};
}

// Compares with captions translated on each call. The first item in kSidebarItems order whose
// caption is equal wins, and a caption matching none gives nullptr.
const TSidebarItem* SidebarItemByCaption(const QString& caption) {
  for (const TSidebarItem& item : kSidebarItems) {
    if (SidebarItemCaption(item.Entry) == caption) {
      return &item;
    }
  }
  return nullptr;
}

// The first panel shows the bare list name, with the path and everything from the first dot
// removed. Example: "lists\\plant.v2.lst" becomes "plant.v2.lst" after the last slash or
// backslash, then "plant", shown with the OK or changed state.
std::array<QString, 4> StatusBarTexts(const std::string& deviceListFile, bool modified,
                                      int rowCount, bool stopChecked, bool loggingChecked) {
  const std::size_t slash = deviceListFile.find_last_of("/\\");
  std::string name = slash == std::string::npos ? deviceListFile : deviceListFile.substr(slash + 1);
  // find returns npos when there is no dot, and substr(0, npos) keeps the whole name; a name that
  // starts with a dot becomes empty.
  name = name.substr(0, name.find('.'));
  // The panels come in this order: list name and state, row count, measurement state, logging
  // state. The measurement text follows the stop mark, so "Ein" shows while stop is unchecked.
  return {
      QStringLiteral("\"%1\": %2")
          .arg(QString::fromStdString(name),
               modified ? Translate(QStringLiteral("geändert")) : Translate(QStringLiteral("OK"))),
      Translate(QStringLiteral("%1 Gerät(e)")).arg(rowCount),
      stopChecked ? Translate(QStringLiteral("Messbetrieb: Aus"))
                  : Translate(QStringLiteral("Messbetrieb: Ein")),
      loggingChecked ? Translate(QStringLiteral("Protokoll: Ein"))
                     : Translate(QStringLiteral("Protokoll: Aus")),
  };
}

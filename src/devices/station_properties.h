#pragma once

// What the station properties dialog shows for one device list entry, which
// of its controls are enabled, and how its values go back into the entry.
// The dialog holds its control values in a TStationEdits and asks this class
// for every rule, so the rules are testable without a window.

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "devices/device_entry.h"

// The check boxes of "Datenerfassung" in the dialog's order, by the
// AcquisitionFlags bit each stands for. The first four decide what is
// stored of each measurement.
inline constexpr std::size_t kFlagBoxCount = 9;
inline constexpr std::size_t kStorageBoxCount = 4;
inline constexpr std::array<int, kFlagBoxCount> kFlagBoxBits = {3, 1, 2, 0, 4, 5, 8, 9, 7};
// The translated captions in the same order.
std::array<QString, kFlagBoxCount> FlagBoxCaptions();

// Bit 6 of AcquisitionFlags is set whenever the dialog stores.
inline constexpr uint32_t kAlwaysSetFlag = 1u << 6;
// The bits the dialog owns; the higher ones are left as they are.
inline constexpr uint32_t kDialogFlagsMask = 0x3FF;

// Values of the dialog's controls. List positions are -1 when nothing is selected.
struct TStationEdits {
  QString StationName;
  bool Online = false;
  bool Active = false;
  bool GroupWith = false;  // "Gruppierung mit" rather than "Keine Gruppierung / Master"
  int GroupIndex = -1;     // into GroupCandidates()
  int ComponentMode = 0;
  QString Component;
  int BatchMode = 0;
  QString Batch;
  QString Remark;
  std::array<bool, kFlagBoxCount> Flags{};  // by kFlagBoxBits
  int IndexMode = 0;
  QString Last;  // "Letzte"
  QString Next;  // "Nächste"
  bool Duo = false;
  int DuoIndex = -1;  // into DuoCandidates()
};

// Status picture: not connected, connected, connected and active.
enum class TStatusImage { Offline = 0, Online = 1, Active = 2 };

class TStationProperties {
 public:
  // List may hold the entry itself; it is left out of the group and DUO lists.
  TStationProperties(const TDeviceEntry& entry, std::vector<const TDeviceEntry*> list);

  // Page "Allgemein".
  QString Caption() const;
  bool FirmwareWarning() const { return !FirmwareSupported(entry_); }
  QString Family() const { return FamilyName(entry_); }
  int Address() const;
  QString SerialNumber() const;
  QString Firmware() const;
  static TStatusImage StatusImage(bool online, bool active);
  const std::vector<const TDeviceEntry*>& GroupCandidates() const { return groupCandidates_; }
  QStringList GroupCaptions() const;
  bool GroupWithEnabled() const { return !groupCandidates_.empty(); }
  static bool GroupListEnabled(const TStationEdits& edits) { return edits.GroupWith; }

  // Page "Messbetrieb".
  static bool ComponentEnabled(int componentMode) { return componentMode == 1; }
  static bool BatchEnabled(int batchMode) { return batchMode == 3; }
  bool FlagEnabled(std::size_t box) const;
  static bool NextEnabled(int indexMode) { return indexMode > 1; }
  // "Nächste" reformatted on leaving it; Last becomes the entered value minus one.
  static void LeaveNext(TStationEdits& edits);
  // Four digits with leading zeros (a sign before them when negative).
  static QString IndexText(long long value);
  const std::vector<const TDeviceEntry*>& DuoCandidates() const { return duoCandidates_; }
  QStringList DuoCaptions() const;
  bool DuoEnabled() const { return !duoCandidates_.empty(); }
  static bool DuoListEnabled(const TStationEdits& edits) { return edits.Duo; }
  // Old firmware knows neither the batch nor the serial number from the
  // instrument: a notice on the page and hints on both lists.
  bool OldFirmware() const;

  // Page "Tagesstatistik".
  QString DateText() const;
  QString CountText() const;
  QString IoText() const;
  QString NioText() const;
  std::vector<double> HourValues(bool nio) const;
  std::vector<double> ProgramValues(bool nio) const;

  // Page "Optionen".
  bool OptionsVisible() const { return entry_.Hardware != 0; }
  // "* <option>" and a blank line per set bit.
  QString OptionLines() const;
  QString HardwareCode() const { return QString::number(entry_.Hardware); }

  // The controls as the dialog first shows them.
  TStationEdits InitialEdits() const;

  // Entry is the one this object was built from. ConfirmUser is asked when
  // a storage box is unticked; when it declines, the four storage boxes are
  // stored ticked.
  void Store(TDeviceEntry& entry, TStationEdits edits,
             const std::function<bool(const QString&)>& confirmUser) const;

 private:
  const TDeviceEntry& entry_;
  std::vector<const TDeviceEntry*> groupCandidates_;
  std::vector<const TDeviceEntry*> duoCandidates_;
};

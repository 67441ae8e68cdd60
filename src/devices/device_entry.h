#pragma once

// One instrument of the device list. The persistent fields go to the device
// list file; the run-time fields serve measurement operation only. A
// default-constructed entry is zero-filled apart from the defaults that do not
// depend on the serial number. Texts are Windows-1252 byte strings bounded by the lengths
// below; CutEntryTexts enforces them after any bulk assignment.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ansi.h"

inline constexpr int kFamilyOktavis = 6148;
inline constexpr int kFamilyLevantis = 2875;

// Bits of AcquisitionFlags that only the LEVANTIS family knows ("Numerisch 5",
// switch evaluation, switching edges).
inline constexpr uint32_t kLevantisOnlyFlags = (1u << 5) | (1u << 8) | (1u << 9);
inline constexpr uint32_t kDefaultAcquisitionFlags = 1023;
// Bits 0..3 of AcquisitionFlags: when windows (bits 2-3) and curve (bits 0-1)
// are stored.
inline constexpr uint32_t kStorageModeMask = 0x0F;

inline constexpr int kDefaultIndexMode = 3;
inline constexpr int kEvaluationWindows = 10;

// Counter pairs (IO, NIO): 0..23 by hour of day, 24..55 by program 0..31.
inline constexpr std::size_t kHourCounters = 24;
inline constexpr std::size_t kProgramCounters = 32;

struct TDailyCount {
  int32_t Io = 0;
  int32_t Nio = 0;
  friend bool operator==(const TDailyCount&, const TDailyCount&) = default;
};

struct TDailyStatistics {
  int32_t Day = 0;
  std::array<TDailyCount, kHourCounters + kProgramCounters> Counts{};
  friend bool operator==(const TDailyStatistics&, const TDailyStatistics&) = default;
};

struct TDeviceEntry {
  // Persistent.
  std::string SerialNumber;  // kShortTextLength; the key of the entry
  int16_t Family = kFamilyOktavis;
  uint16_t Hardware = 0;
  int32_t FirmwareVersion = 0;
  int32_t CalibrationDate = 0;  // seconds stamp, midnight
  std::string GroupMaster;      // kShortTextLength; own serial number when not grouped
  std::string DuoPartner;       // kShortTextLength
  bool Active = false;
  bool Online = false;
  int32_t Address = 0;
  std::string StationName;  // kNameTextLength
  uint32_t AcquisitionFlags = kDefaultAcquisitionFlags & ~kLevantisOnlyFlags;
  std::string Remark;  // kNameTextLength
  int32_t ComponentMode = 0;
  int32_t BatchMode = 0;
  int32_t IndexMode = kDefaultIndexMode;
  std::string Component;  // kNameTextLength
  std::string Batch;      // kNameTextLength
  std::string Index;      // kNameTextLength
  TDailyStatistics DailyStatistics;

  // Run-time fields of measurement operation, never stored.
  int32_t LastProgram = 0;
  uint16_t ActiveWindows = 0;                                   // bit n = window n (1..10)
  uint16_t WindowsToQuery = 0;                                  // bit n = window n (1..10)
  std::string Ident4List;                                       // kNameTextLength
  std::string Ident5List;                                       // kNameTextLength
  std::string ZoomText;                                         // kNameTextLength
  std::string UnitXText;                                        // 4 characters
  std::string UnitYText;                                        // 4 characters
  std::array<std::string, kEvaluationWindows + 1> WindowTexts;  // [1..10], kNameTextLength
  int32_t MeasurementTime = 0;                                  // seconds stamp
  uint32_t ErrorBits = 0;
  int32_t MeasurementResult = 0;
  int32_t CurveValueCount = 0;
  int32_t MeasurementCount = 0;
  TDeviceEntry* Group = nullptr;  // the group master's entry during measurement
  std::string RemarkOverride;     // kNameTextLength
};

inline constexpr std::size_t kUnitTextLength = 4;

// A new entry for an identified instrument with the defaults of a fresh
// registration: group of its own, "Station <serial>", online, all data
// acquisition bits its family knows, index mode 3.
TDeviceEntry NewDeviceEntry(std::string_view serialNumber, int family, int32_t address);

// The AcquisitionFlags default of a family.
uint32_t DefaultAcquisitionFlags(int family);

// Cuts every text of the entry to its bound.
void CutEntryTexts(TDeviceEntry& entry);

// As measurement operation starts with an instrument: nothing cached, the
// program unknown, every window to be asked, no counts, no group.
void ResetRunTimeFields(TDeviceEntry& entry);

// The storage mode 0..15 (low four bits of AcquisitionFlags).
inline int StorageMode(const TDeviceEntry& entry) {
  return static_cast<int>(entry.AcquisitionFlags & kStorageModeMask);
}

inline bool IsGrouped(const TDeviceEntry& entry) {
  return entry.GroupMaster != entry.SerialNumber;
}

// The text of a storage mode (bits 0..3 of AcquisitionFlags), translated;
// empty outside 0..15.
QString StorageModeText(int mode);

// "LEVANTIS 2875" or "OKTAVIS 6148".
QString FamilyName(const TDeviceEntry& entry);
// Above 200499 for LEVANTIS, above 200100 for every other family.
bool FirmwareSupported(const TDeviceEntry& entry);
// "<station> (<serial>)", or "***" without an entry.
QString EntryCaption(const TDeviceEntry* entry);
// "\"<station>\" (<serial>) - V<firmware>", or "***" without an entry.
QString EntryTitle(const TDeviceEntry* entry);

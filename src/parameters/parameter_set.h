#pragma once

// A parameter set: an instrument's common settings and its 32 measurement
// programs, as the parameter editor, the parameter files, the transfer to and
// from instruments and the backup hold it. Texts are Windows-1252 bytes.
//
// The record layout is ours; what is binding are the value texts built from
// it (parameter_keys.h), which travel unchanged between file, wire and
// backup.

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/device_entry.h"

inline constexpr int kProgramSlots = 32;
inline constexpr int kProgramWindows = 10;
inline constexpr int kSwitchPoints = 4;
inline constexpr int kAccessFlags = 22;  // user 1 areas 0..10, then user 2
inline constexpr int kDisplayFlags = 9;  // editor order, see TDisplayFlag
inline constexpr std::size_t kProgramNameLength = 13;
inline constexpr std::string_view kUnnamedProgram = "-------------";
inline constexpr std::string_view kEmptyUnit = "XXXX";
inline constexpr int kNewestFirmwareLevel = 4;

// Firmware level 0..4 of a firmware version number.
int FirmwareLevelOf(int32_t version);

// Family (kFamilyOktavis/kFamilyLevantis) and firmware level of an
// identification text ("OKTAVIS 6148 VERSION: 200801 ..."); a text without
// "VERSION:" gives level 0, an empty text OKTAVIS level 0.
struct TFamilyLevel {
  int Family = kFamilyOktavis;
  int Level = 0;
  friend bool operator==(const TFamilyLevel&, const TFamilyLevel&) = default;
};
TFamilyLevel FamilyLevelOfInfo(std::string_view info);
// The identification text a saved parameter file carries, so that it reopens
// with the same family and level: "OKTAVIS 6148 VERSION: 199906" ..
// "LEVANTIS 2875 VERSION: 200801".
std::string InfoOfFamilyLevel(const TFamilyLevel& which);

inline bool IsLevantis(int family) {
  return family == kFamilyLevantis;
}

// One evaluation window of a program.
struct TWindowDefinition {
  int32_t Kind = 0;  // WindowKindName
  // X1 (X-min, hysteresis point), X2 (X-max), Y-min, Y-max (minimum and
  // maximum hysteresis or gradient).
  std::array<double, 4> Values{0.0, 1.0, 0.0, 1.0};
  int32_t Entry = 0;
  int32_t Exit = 1;
  int32_t Direction = 0;
  bool Statistics = false;
  // As the file keeps it: up to ten pieces joined by '|', blanks as '_', a
  // '|' or a byte of 128 or above inside a piece as '~'.
  std::string Help;
  friend bool operator==(const TWindowDefinition&, const TWindowDefinition&) = default;
};

struct TSwitchPoint {
  double Value = 0.0;
  bool ChannelY = false;
  bool ActiveHigh = true;
  bool ReferenceTrigger = false;
  friend bool operator==(const TSwitchPoint&, const TSwitchPoint&) = default;
};

// A monitored limit of the switch test (for bounce times only Max counts).
struct TLimitCheck {
  bool Monitor = false;
  double Min = 0.0;
  double Max = 0.0;
  friend bool operator==(const TLimitCheck&, const TLimitCheck&) = default;
};

// One measurement program. Defaults are those of ClearProgram at firmware
// level 1 or above; ClearProgram applies the level-0 differences.
struct TProgramRec {
  std::string Name{kUnnamedProgram};  // as stored: '_' for blanks, <= 13

  uint8_t SensorX = 3, RangeX = 1, SupplyX = 1;
  uint8_t FilterX = 4;  // 0..7
  double ReferenceX = 0.0, ToleranceX = 1.0;
  uint8_t SensorY = 0, RangeY = 3, SupplyY = 1;
  uint8_t FilterY = 4;
  double ReferenceY = 0.0, ToleranceY = 1.0;
  uint8_t UnitX = 9, UnitY = 1;

  // Analog sensor X: lower scale, upper scale, lower and upper calibration
  // value. Incremental sensor X (type 7..9): [0] division period, [1]
  // reference point, with CountNegative and ReferenceMark.
  std::array<double, 4> CalibrationX{0.0, 10.0, 0.0, 10.0};
  bool CountNegative = false;
  bool ReferenceMark = false;
  int32_t IncrementalStartMode = 0;  // -1 not available
  double IncrementalStartValue = 0.0;
  std::array<double, 4> CalibrationY{0.0, 10.0, 0.0, 10.0};

  uint8_t Shunt = 0;
  int8_t CalibrationInterval = 12;  // months; -1 not available
  int32_t CalibrationDate = 0;      // seconds stamp, 0 = none

  uint8_t Function = 0;  // 0..5
  double SampleStep = 0.5, TriggerPoint = 0.0, StartThreshold = 0.0, EndThreshold = 1.0;
  uint8_t ReferenceMode = 0, StartMode = 0;
  uint8_t ClassifierParameter = 0;  // functions 4 and 5
  std::array<double, 4> Classifier{};

  double Timeout = 0.0;  // negative: not supported
  uint8_t CurveUntil = 0, ReversalPoint = 0;

  uint8_t OutputMedium = 3, OutputOf = 1, OutputFilter = 1;
  uint16_t OutputInterval = 1;
  uint8_t PrinterDelay = 20;
  std::array<bool, 6> OutputFlags{};  // OKTAVIS fields 6..11; LEVANTIS 6..8 (9, 10 are pages)

  int32_t LinesPerPage = 80, MeasurementsPerPage = 2;
  std::array<int32_t, 3> ValuesG{};
  std::array<int32_t, 10> ValuesN{};
  int32_t TransferLimit = 8000, ReductionFactor = 1, Numeric4Page = 0;
  std::array<double, 4> Zoom{0.0, 4095.0, 0.0, 4095.0};
  std::array<TSwitchPoint, kSwitchPoints> Switches{{{0.0, false, true, false},
                                                    {1.0, false, true, false},
                                                    {2.0, false, true, false},
                                                    {3.0, false, true, false}}};
  std::array<TWindowDefinition, kProgramWindows> Windows{};

  int32_t Numeric5Page = -1;  // LEVANTIS output field 10; -1 for OKTAVIS
  std::array<int32_t, 10> Values5{};
  std::array<int32_t, 4> SwitchWindows{};
  std::array<int32_t, 2> ElectricWindows{};
  std::array<double, 2> ForceDifferences{};
  std::array<TLimitCheck, 6> TravelLimits{};
  std::array<TLimitCheck, 3> ForceLimits{};
  std::array<TLimitCheck, 2> BounceLimits{};
  std::array<TLimitCheck, 3> AdditionalTests{};

  friend bool operator==(const TProgramRec&, const TProgramRec&) = default;
};

// Groups of common settings, each with its selection box in the editor.
enum class TGroup {
  Address,
  Language,
  Display,   // contrast and "Negativ"
  DateTime,  // never stored in a file
  Reset,
  Menu,  // "Messmenüdarstellung"
  Units,
  Passwords,
  Access,
  Profibus,
};
inline constexpr int kGroupCount = 10;

// Display flags in the editor's order (files use it; instruments their own).
enum TDisplayFlag {
  kDisplayGraphic,
  kDisplayNumeric1,
  kDisplayNumeric2,
  kDisplayNumeric3,
  kDisplayStatistics,
  kDisplayNumeric4,
  kDisplayCurveFamily,
  kDisplayNumeric5,
  kDisplaySwitchTest,
};

// The editor's date and time fields (sent to an instrument, never stored).
struct TClockFields {
  bool DateSet = false;
  int Day = 0, Month = 0, Year = 0;  // four-digit year
  bool TimeSet = false;
  int Hour = 0, Minute = 0, Second = 0;
  friend bool operator==(const TClockFields&, const TClockFields&) = default;
};

struct TCommonSettings {
  std::string Address;  // the field's text
  int Language = 0;     // 0..6
  int Reset = 0;        // 0..2
  int Contrast = 60;    // 0..99
  bool Negative = false;
  bool NegativeEnabled = true;  // false when the instrument has no inverse display
  std::array<bool, kDisplayFlags> Display{true, true, true, true, true, true, false, false, false};
  bool CurveFamilyEnabled = false;
  TClockFields Clock;
  std::string Unit1{kEmptyUnit}, Unit2{kEmptyUnit};  // at most 4 characters
  int Master = 7403, User1 = 5816, User2 = 6925;     // shown with four digits
  bool PasswordsActive = false;
  std::array<bool, kAccessFlags> Access{true, true, true, true, true, true, true, true,
                                        true, true, true, true, true, true, true, true,
                                        true, true, true, true, true, true};
  int ProfibusAddress = 0;  // 0..127
  bool ProfibusWatch = false;
  int ProfibusSource = 1;          // 1 parallel ports, 2 PROFIBUS interface
  std::string ActiveProgram{"1"};  // the field's text; empty = none
  friend bool operator==(const TCommonSettings&, const TCommonSettings&) = default;
};

struct TProgramSlot {
  TProgramRec Program;
  bool Present = false;
  bool Selected = false;
  bool Calibrate = false;
  friend bool operator==(const TProgramSlot&, const TProgramSlot&) = default;
};

struct TParameterSet {
  int Family = kFamilyOktavis;
  int Level = 0;
  TCommonSettings Common;
  std::array<bool, kGroupCount> Groups{};  // selected groups, by TGroup
  std::array<TProgramSlot, kProgramSlots> Slots{};

  bool GroupSelected(TGroup group) const { return Groups[static_cast<int>(group)]; }
  void SelectGroup(TGroup group, bool on = true) { Groups[static_cast<int>(group)] = on; }
  friend bool operator==(const TParameterSet&, const TParameterSet&) = default;
};

// Defaults of a program at a family and firmware level.
TProgramRec DefaultProgram(int family, int level);
// The slot takes the defaults of the set's family and level and loses its
// present, selected and calibrate flags.
void ClearProgram(TParameterSet& set, int slot);

// Packed filter code of the "mode" key and back.
int PackFilters(int filterX, int filterY);
void UnpackFilters(int code, uint8_t& filterX, uint8_t& filterY);

// Translated names of the code tables; the empty text for codes without one.
QString WindowKindName(int kind);
// "Eintritt"/"Austritt"/"Richtung" or the switch-window labels.
QString WindowEntryLabel(int kind);
QString WindowExitLabel(int kind);
QString WindowDirectionLabel(int kind);
QString WindowEntryName(int kind, int code);  // also for exit codes
QString WindowDirectionName(int kind, int code);
QString DisplayValueName(int code);
QString SensorXName(int type);
QString SensorYName(int type);
QString ShuntName(int code);
QString FunctionName(int function);
QString FilterName(int code);
QString OutputMediumName(int code);

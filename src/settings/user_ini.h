#pragma once

// "user.ini": run-time and per-user state that other windows and other
// programs read (folders in effect, device list file, window positions,
// learned transfer timings, manual link options). Writes stay in memory until
// UpdateFile; SampleMode is written through at once because other programs
// watch it.

#include <QString>
#include <array>
#include <string>
#include <string_view>

#include "common/ini_store.h"
#include "common/time_utils.h"
#include "settings/folders.h"

class IUserPrompts;
class TRegistryStore;

inline constexpr const char* kRegistryKey = "\\Software\\Kestrova\\Trivalon 6148";
inline constexpr const char* kOldRegistryKey = "\\Software\\Kestrova\\Trivalon";

// The warning for a settings file that cannot be written (file = full path,
// Windows-1252).
std::string WriteFailureText(const std::string& fileName);

// The notice for a settings file that was unreadable and kept under another
// name before it was written anew.
QString SetAsideNotice(const QString& original, const QString& aside);

// Digest of the master password kept in "Personal"/"Password": the length,
// the length XOR every byte, those two XORed, the length again; eight
// hexadecimal digits.
std::string PasswordDigest(std::string_view password);

// The "Manual" options of "user.ini": expert settings without a dialog.
struct TManualOptions {
  int Compare = 0;
  bool Halfduplex = false;
  bool Blockcheck = true;
  int Fallback = -1;
  std::string Omit;  // command codes never sent, upper case
  // Seconds a script or executable plug-in may run before it is ended.
  int PluginTimeout = 60;
  // Whole new transfers of a broken curve during measurement operation.
  int CurveRetries = 2;
  // The auxiliary channel's TCP server: the address it listens on and the
  // hosts allowed to connect (empty = every interface, anyone).
  std::string Listen;
  std::string AuxClients;
};
TManualOptions ReadManualOptions(const TIniStore& userIni);

// Section "Printing": the printer setup last saved by the printer dialog.
// Names are UTF-8 in memory.
struct TPrintingSettings {
  std::string Printer;  // empty: none saved
  std::string Paper;    // page size name
  std::string Bin;
  int Color = 2;  // 0 black and white, 1 colour, 2 grey tones
  int Copies = 1;
  bool Collation = false;
  friend bool operator==(const TPrintingSettings&, const TPrintingSettings&) = default;
};
TPrintingSettings ReadPrintingSettings(const TIniStore& userIni);
void WritePrintingSettings(TIniStore& userIni, const TPrintingSettings& printing);

// Paths are UTF-8 in memory and Windows-1252 in the file, as every text there.
class TUserIni {
 public:
  // What the start sequence needs from outside; injected for tests.
  struct TEnvironment {
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    TSystemTime Now{};
    std::string VersionText;  // "V1.0.0.1"
  };

  TUserIni(const TFolders& folders, TRegistryStore& registry, IUserPrompts& prompts,
           TEnvironment environment);
  // Runs the end sequence unless Close ran already.
  ~TUserIni();
  TUserIni(const TUserIni&) = delete;
  TUserIni& operator=(const TUserIni&) = delete;

  // The start sequence: registry pointer, open the file, version and start
  // stamp, in-memory values, RunMode 1, SampleMode 0, folders, UpdateFile.
  void Open();
  // The end sequence: RunMode 0, Position/Active, screen size, timings.
  void Close();

  const std::string& FileName() const { return fileName_; }
  const TFolders& Folders() const { return folders_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // Stored as text with '.'; an empty value gives the default.
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteFloat(std::string_view section, std::string_view key, double value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  bool SectionExists(std::string_view section) const;
  // Writes the file; the first failure per object is reported to the user.
  bool UpdateFile();

  // In-memory values with setters that write at once.
  const std::string& DeviceList() const { return deviceList_; }
  void SetDeviceList(const std::string& fileName);
  int NewDevice() const { return newDevice_; }
  void SetNewDevice(int value);
  bool Autostart() const { return autostart_; }
  void SetAutostart(bool on);
  int SampleMode() const { return sampleMode_; }
  void SetSampleMode(int mode);
  bool PositionActive() const { return positionActive_; }
  void SetPositionActive(bool on);
  bool SavePositions() const { return savePositions_; }
  void SetSavePositions(bool on) { savePositions_ = on; }

  // Learned average time of one curve row per baud index 0..3, in units of
  // 1/100000 day.
  double Timing(int baudIndex) const;
  void SetTiming(int baudIndex, double value);

  // Read from the file each time; SetPrinting writes into memory (UpdateFile
  // saves it).
  TPrintingSettings Printing() const { return ReadPrintingSettings(ini_); }
  void SetPrinting(const TPrintingSettings& printing) { WritePrintingSettings(ini_, printing); }

  const TManualOptions& Manual() const { return manual_; }
  int Compare() const { return manual_.Compare; }
  bool Halfduplex() const { return manual_.Halfduplex; }
  bool Blockcheck() const { return manual_.Blockcheck; }
  int Fallback() const { return manual_.Fallback; }
  // Command codes never sent, upper case.
  const std::string& Omit() const { return manual_.Omit; }

 private:
  TFolders folders_;
  TRegistryStore& registry_;
  IUserPrompts& prompts_;
  TEnvironment environment_;
  std::string fileName_;
  TIniStore ini_;
  bool open_ = false;
  bool warned_ = false;

  std::string deviceList_;
  int newDevice_ = 3;
  bool autostart_ = false;
  int sampleMode_ = 0;
  bool positionActive_ = false;
  bool savePositions_ = false;
  std::array<double, 4> timing_{0.135, 0.069, 0.037, 0.026};
  TManualOptions manual_;
};

#pragma once

// The program settings file ("Trivalon.ini"): every key the settings dialog
// edits, with its type and default. The dialog binds its controls to one
// TProgramSettings; other parts read the current values from it.

#include <string>
#include <vector>

class TIniStore;

// One entry of the action list; meaning in the actions part.
struct TActionRec {
  bool Active = false;
  int Selection = 0;
  int Sequence = 0;
  int Printing = 0;
  int Storage = 0;
  std::string Execute;
  friend bool operator==(const TActionRec&, const TActionRec&) = default;
};

// Stored scrambled as the comma text: name, company, password, level.
struct TUserRecord {
  std::string UserName;
  std::string Company;
  std::string Password;
  int SecurityLevel = 2;
  friend bool operator==(const TUserRecord&, const TUserRecord&) = default;
};

std::string EncodeUserRecord(const TUserRecord& record);
// An empty record when the text's check fails.
TUserRecord DecodeUserRecord(const std::string& text);

inline constexpr char kDefaultInstrumentPasswords[] = "7403 5816 6925";

// Windows language identifiers of the German variants.
bool IsGermanLanguageId(int languageId);

struct TProgramSettings {
  // INTERNATIONAL
  int Language = 0;   // 0 German, 1 English
  int Help = 0;       // help language, same items
  int Precision = 6;  // -6..6
  bool Adapt = false;
  int Digits = 6;   // 4..10
  int Decimal = 1;  // 0 point, 1 comma
  // GENERAL
  std::string ApplicationDirectory;
  int Position = 0;  // 0 standard, 1 load, 2 load and save
  bool Modeless = false;
  // COLOR (Windows colour values 0x00BBGGRR)
  int Good1 = 32768;
  int Bad1 = 255;
  int Good2 = 8421504;
  int Bad2 = 8421504;
  // DATA
  std::string DataDirectory;
  int History = 0;
  bool ReadOnly = false;
  bool CheckDisk = false;
  int DiskWarn = 500;
  int DiskStop = 100;
  bool CheckData = false;
  int DataNotice = 1000;
  int DataWarn = 2000;
  // PARAM
  std::string ParamDirectory;
  bool Noname = true;
  bool HelpTexts = false;
  // Master, user 1 and user 2 password of a new parameter set; the file
  // keeps them scrambled.
  std::string DefaultPasswords = kDefaultInstrumentPasswords;
  // PLUGIN
  std::string PluginDirectory;
  // INTERFACE
  int Port1 = 1;
  int Baud1 = 0;       // index: 9600, 19200, 38400, 57600
  int Connection = 0;  // 0 RS-232, 1 RS-485
  int Parity = 0;      // 0 none, 1 even, 2 odd
  bool Remote = false;
  int Port2 = 0;  // 0 TCP/IP, n COM port n
  int Baud2 = 0;  // index: 9600 .. 115200
  int Slot2 = 6148;
  bool Messages = false;
  // DEVICE
  bool Fail = false;
  // LICENCE
  TUserRecord User;
  std::string Logo;
  std::string Copyright;
  // ACTIONn
  std::vector<TActionRec> Actions;

  // Reads every key; missing keys take their defaults. The folder defaults
  // are the folders resolved at start, the language default follows the
  // user's language identifier.
  void Load(const TIniStore& ini, int userLanguageId, const std::string& dataDefault,
            const std::string& paramDefault, const std::string& pluginDefault);
  // Writes every key and replaces all action sections.
  void Save(TIniStore& ini) const;

  friend bool operator==(const TProgramSettings&, const TProgramSettings&) = default;
};

// "Anzahl Messkurven": the absolute value of the entry modulo 10.
int HistoryFromEntry(int entry);

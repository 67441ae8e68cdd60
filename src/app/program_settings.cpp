/*
 * Maps TProgramSettings to and from an INI store, key by key, with a default for every missing
 * key. The licence user record is packed into a value list and scrambled. Load clamps Language to
 * 0..1, reduces History to one digit, bounds the security level to 0..3, and rebuilds Actions from
 * consecutively numbered ACTION sections. Save writes every field back, erases each section whose
 * name contains ACTION in any case, and rewrites Actions numbered from 0.
 */
#include "app/program_settings.h"

#include <cstdlib>

#include "common/ini_store.h"
#include "common/scramble.h"
#include "common/value_list.h"

namespace {

// Case-insensitive substring test: ASCII a–z are uppercased by subtracting 32, so "Action3" and
// "myaction" both match, while other bytes stay as they are.
bool IsActionSection(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return upper.find("ACTION") != std::string::npos;
}

}  // namespace

// The field order must match the reads in DecodeUserRecord: name, company, password, then the
// level as an integer.
std::string EncodeUserRecord(const TUserRecord& record) {
  TValueList list;
  list.ListAppend(record.UserName);
  list.ListAppend(record.Company);
  list.ListAppend(record.Password);
  list.ListAppendInteger(record.SecurityLevel);
  return ScrambleText(list.TakeListText());
}

TUserRecord DecodeUserRecord(const std::string& text) {
  const std::string plain = UnscrambleText(text);
  TUserRecord record;
  // An empty unscrambled text yields empty strings and level 0 without touching the value list.
  if (plain.empty()) {
    return TUserRecord{{}, {}, {}, 0};
  }
  TValueList list;
  list.SetListText(plain);
  record.UserName = list.ListNext();
  record.Company = list.ListNext();
  record.Password = list.ListNext();
  record.SecurityLevel = list.ListNextInteger();
  // Levels outside 0..3, such as 7 or -1, fall back to 0.
  if (record.SecurityLevel < 0 || record.SecurityLevel > 3) {
    record.SecurityLevel = 0;
  }
  return record;
}

// Load uses this to choose the default Language: 0 for these five IDs, 1 for any other.
bool IsGermanLanguageId(int languageId) {
  return languageId == 1031 || languageId == 2055 || languageId == 3079 || languageId == 4103 ||
         languageId == 5127;
}

// Keeps the last decimal digit as a non-negative value. For example, 27 gives 7, and -13 gives -3
// and then 3, so the result is always 0..9.
int HistoryFromEntry(int entry) {
  return std::abs(entry % 10);
}

void TProgramSettings::Load(const TIniStore& ini, int userLanguageId,
                            const std::string& dataDefault, const std::string& paramDefault,
                            const std::string& pluginDefault) {
  Language =
      ini.ReadInteger("INTERNATIONAL", "Language", IsGermanLanguageId(userLanguageId) ? 0 : 1);
  // Clamps to 0..1: a stored 5 becomes 1, and -2 becomes 0.
  if (Language > 1) {
    Language = 1;
  }
  if (Language < 0) {
    Language = 0;
  }
  Help = ini.ReadInteger("INTERNATIONAL", "Help", 0);
  Precision = ini.ReadInteger("INTERNATIONAL", "Precision", 6);
  Adapt = ini.ReadBool("INTERNATIONAL", "Adapt", false);
  Digits = ini.ReadInteger("INTERNATIONAL", "Digits", 6);
  // The Decimal default depends on the Language just clamped, so Language must be read first.
  Decimal = ini.ReadInteger("INTERNATIONAL", "Decimal", Language == 0 ? 1 : 0);

  ApplicationDirectory = ini.ReadString("GENERAL", "Directory", "");
  Position = ini.ReadInteger("GENERAL", "Position", 0);
  Modeless = ini.ReadBool("GENERAL", "Modeless", false);

  Good1 = ini.ReadInteger("COLOR", "Good1", 32768);
  Bad1 = ini.ReadInteger("COLOR", "Bad1", 255);
  Good2 = ini.ReadInteger("COLOR", "Good2", 8421504);
  Bad2 = ini.ReadInteger("COLOR", "Bad2", 8421504);

  DataDirectory = ini.ReadString("DATA", "Directory", dataDefault);
  History = HistoryFromEntry(ini.ReadInteger("DATA", "History", 0));
  ReadOnly = ini.ReadBool("DATA", "ReadOnly", false);
  CheckDisk = ini.ReadBool("DATA", "CheckDisk", false);
  DiskWarn = ini.ReadInteger("DATA", "DiskWarn", 500);
  DiskStop = ini.ReadInteger("DATA", "DiskStop", 100);
  CheckData = ini.ReadBool("DATA", "CheckData", false);
  DataNotice = ini.ReadInteger("DATA", "DataNotice", 1000);
  DataWarn = ini.ReadInteger("DATA", "DataWarn", 2000);

  ParamDirectory = ini.ReadString("PARAM", "Directory", paramDefault);
  Noname = ini.ReadBool("PARAM", "Noname", true);
  HelpTexts = ini.ReadBool("PARAM", "Help", false);
  PluginDirectory = ini.ReadString("PLUGIN", "Directory", pluginDefault);

  Port1 = ini.ReadInteger("INTERFACE", "Port1", 1);
  Baud1 = ini.ReadInteger("INTERFACE", "Baud1", 0);
  Connection = ini.ReadInteger("INTERFACE", "Connection", 0);
  Parity = ini.ReadInteger("INTERFACE", "Parity", 0);
  Remote = ini.ReadBool("INTERFACE", "Remote", false);
  Port2 = ini.ReadInteger("INTERFACE", "Port2", 0);
  Baud2 = ini.ReadInteger("INTERFACE", "Baud2", 0);
  Slot2 = ini.ReadInteger("INTERFACE", "Slot2", 6148);
  Messages = ini.ReadBool("INTERFACE", "Messages", false);
  Fail = ini.ReadBool("DEVICE", "Fail", false);

  // Decoded only when the key exists; otherwise User stays default-constructed.
  User = ini.ValueExists("LICENCE", "User")
             ? DecodeUserRecord(ini.ReadString("LICENCE", "User", ""))
             : TUserRecord{};
  Logo = ini.ReadString("LICENCE", "Logo", "");
  Copyright = ini.ReadString("LICENCE", "Copyright", "");

  Actions.clear();
  bool anyActionSection = false;
  // Scans every section for a name containing ACTION in any case.
  for (const std::string& section : ini.ReadSections()) {
    anyActionSection = anyActionSection || IsActionSection(section);
  }
  // With no such section at all, Actions holds exactly one active default entry and Load returns
  // here.
  if (!anyActionSection) {
    Actions.push_back(TActionRec{true, 0, 1, 0, 1, {}});
    return;
  }
  // Reads ACTION0, ACTION1 and so on, stopping at the first missing number. Files holding ACTION0
  // and ACTION2 load only ACTION0. Action sections that exist without ACTION0 leave Actions empty.
  for (int n = 0;; ++n) {
    const std::string section = "ACTION" + std::to_string(n);
    if (!ini.SectionExists(section)) {
      break;
    }
    TActionRec action;
    action.Active = ini.ReadBool(section, "Active", false);
    action.Selection = ini.ReadInteger(section, "Selection", 0);
    action.Sequence = ini.ReadInteger(section, "Sequence", 0);
    action.Printing = ini.ReadInteger(section, "Printing", 0);
    action.Storage = ini.ReadInteger(section, "Storage", 0);
    action.Execute = ini.ReadString(section, "Execute", "");
    Actions.push_back(std::move(action));
  }
}

void TProgramSettings::Save(TIniStore& ini) const {
  ini.WriteInteger("INTERNATIONAL", "Language", Language);
  ini.WriteInteger("INTERNATIONAL", "Help", Help);
  ini.WriteInteger("INTERNATIONAL", "Precision", Precision);
  ini.WriteBool("INTERNATIONAL", "Adapt", Adapt);
  ini.WriteInteger("INTERNATIONAL", "Digits", Digits);
  ini.WriteInteger("INTERNATIONAL", "Decimal", Decimal);

  ini.WriteString("GENERAL", "Directory", ApplicationDirectory);
  ini.WriteInteger("GENERAL", "Position", Position);
  ini.WriteBool("GENERAL", "Modeless", Modeless);

  ini.WriteInteger("COLOR", "Good1", Good1);
  ini.WriteInteger("COLOR", "Bad1", Bad1);
  ini.WriteInteger("COLOR", "Good2", Good2);
  ini.WriteInteger("COLOR", "Bad2", Bad2);

  ini.WriteString("DATA", "Directory", DataDirectory);
  // Passed through HistoryFromEntry again, so the stored value stays within 0..9.
  ini.WriteInteger("DATA", "History", HistoryFromEntry(History));
  ini.WriteBool("DATA", "ReadOnly", ReadOnly);
  ini.WriteBool("DATA", "CheckDisk", CheckDisk);
  ini.WriteInteger("DATA", "DiskWarn", DiskWarn);
  ini.WriteInteger("DATA", "DiskStop", DiskStop);
  ini.WriteBool("DATA", "CheckData", CheckData);
  ini.WriteInteger("DATA", "DataNotice", DataNotice);
  ini.WriteInteger("DATA", "DataWarn", DataWarn);

  ini.WriteString("PARAM", "Directory", ParamDirectory);
  ini.WriteBool("PARAM", "Noname", Noname);
  ini.WriteBool("PARAM", "Help", HelpTexts);
  ini.WriteString("PLUGIN", "Directory", PluginDirectory);

  ini.WriteInteger("INTERFACE", "Port1", Port1);
  ini.WriteInteger("INTERFACE", "Baud1", Baud1);
  ini.WriteInteger("INTERFACE", "Connection", Connection);
  ini.WriteInteger("INTERFACE", "Parity", Parity);
  ini.WriteBool("INTERFACE", "Remote", Remote);
  ini.WriteInteger("INTERFACE", "Port2", Port2);
  ini.WriteInteger("INTERFACE", "Baud2", Baud2);
  ini.WriteInteger("INTERFACE", "Slot2", Slot2);
  ini.WriteBool("INTERFACE", "Messages", Messages);
  ini.WriteBool("DEVICE", "Fail", Fail);

  // Always written, so the key exists after the first Save even if Load found none.
  ini.WriteString("LICENCE", "User", EncodeUserRecord(User));
  ini.WriteString("LICENCE", "Logo", Logo);
  ini.WriteString("LICENCE", "Copyright", Copyright);

  // Old action sections are erased first. Otherwise, shrinking three actions to two would leave
  // ACTION2 behind for the next Load.
  for (const std::string& section : ini.ReadSections()) {
    if (IsActionSection(section)) {
      ini.EraseSection(section);
    }
  }
  // Numbered from 0 without gaps, so the stop-at-first-gap loop in Load reads every entry back.
  for (std::size_t n = 0; n < Actions.size(); ++n) {
    const std::string section = "ACTION" + std::to_string(n);
    const TActionRec& a = Actions[n];
    ini.WriteBool(section, "Active", a.Active);
    ini.WriteInteger(section, "Selection", a.Selection);
    ini.WriteInteger(section, "Sequence", a.Sequence);
    ini.WriteInteger(section, "Printing", a.Printing);
    ini.WriteInteger(section, "Storage", a.Storage);
    ini.WriteString(section, "Execute", a.Execute);
  }
}

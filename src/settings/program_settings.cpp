/*
 * Reads and writes the program settings file by walking one table of keys, kSettingKeys, in the
 * same order for Load and Save. Each entry points at an integer, boolean or text member and says
 * where its default comes from, so adding a setting means adding a table line. The scrambled user
 * record is handled outside the table, just before LICENCE/Logo. Action records live in numbered
 * ACTION sections, and kActionKeys is walked in the same way for them.
 */
#include "settings/program_settings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/ini_store.h"
#include "common/scramble.h"
#include "common/value_list.h"

namespace {

// Upper-cases ASCII letters only and looks for "ACTION" anywhere in the name, so "Transaction"
// also counts, while "ACTION0" and "action7" both match.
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

// The four values go in this order, and DecodeUserRecord reads them back in the same order; both
// must change together.
std::string EncodeUserRecord(const TUserRecord& record) {
  TValueList list;
  list.ListAppend(record.UserName);
  list.ListAppend(record.Company);
  list.ListAppend(record.Password);
  list.ListAppendInteger(record.SecurityLevel);
  return ScrambleText(list.TakeListText());
}

// Text that unscrambles to nothing gives empty fields and level 0; a decoded level outside 0..3 is
// also forced to 0.
TUserRecord DecodeUserRecord(const std::string& text) {
  const std::string plain = UnscrambleText(text);
  TUserRecord record;
  if (plain.empty()) {
    return TUserRecord{{}, {}, {}, 0};
  }
  TValueList list;
  list.SetListText(plain);
  record.UserName = list.ListNext();
  record.Company = list.ListNext();
  record.Password = list.ListNext();
  record.SecurityLevel = list.ListNextInteger();
  if (record.SecurityLevel < 0 || record.SecurityLevel > 3) {
    record.SecurityLevel = 0;
  }
  return record;
}

// Only these five ids count as German; any other id makes DefaultOf choose language index 1.
bool IsGermanLanguageId(int languageId) {
  return languageId == 1031 || languageId == 2055 || languageId == 3079 || languageId == 4103 ||
         languageId == 5127;
}

// Keeps the last decimal digit without sign, so the result is 0..9: 123 gives 3, and -27 gives
// |-27 % 10| = 7.
int HistoryFromEntry(int entry) {
  return std::abs(entry % 10);
}

namespace {

// Where a key's default comes from when it is not a fixed number.
enum class TDefaultRule {
  // Fixed means key.Default for integers and booleans, and an empty default for text keys that are
  // not scrambled.
  Fixed,
  UserLanguage,
  LanguageDecimal,
  DataFolder,
  ParamFolder,
  PluginFolder
};

// The pointers refer to Load's arguments and are used only while Load runs.
struct TSettingDefaults {
  int UserLanguageId = 1031;
  int Language = 0;  // already read: the decimal separator follows it
  const std::string* Data = nullptr;
  const std::string* Param = nullptr;
  const std::string* Plugin = nullptr;
};

// One key of the settings file. Exactly one of the three fields is set.
struct TSettingKey {
  const char* Section;
  const char* Key;
  int TProgramSettings::*Integer = nullptr;
  bool TProgramSettings::*Boolean = nullptr;
  std::string TProgramSettings::*Text = nullptr;
  // For integer keys this is the fallback value; for boolean keys any non-zero value means true,
  // so Noname defaults to true.
  int Default = 0;
  TDefaultRule Rule = TDefaultRule::Fixed;
  // Applied on reading and on writing.
  int (*Normalise)(int) = nullptr;
  // Text keys: the default, and whether the file keeps the text scrambled.
  const char* TextDefault = nullptr;
  bool Scrambled = false;
};

using S = TProgramSettings;

// Clamps to the two known languages: 5 becomes 1, and -3 becomes 0.
int LanguageIndex(int value) {
  return std::clamp(value, 0, 1);
}

// Every key in file order, walked by Load and Save alike. Language comes
// before Decimal, whose default depends on it.
const TSettingKey kSettingKeys[] = {
    {"INTERNATIONAL", "Language", &S::Language, nullptr, nullptr, 0, TDefaultRule::UserLanguage,
     LanguageIndex},
    {"INTERNATIONAL", "Help", &S::Help},
    {"INTERNATIONAL", "Precision", &S::Precision, nullptr, nullptr, 6},
    {"INTERNATIONAL", "Adapt", nullptr, &S::Adapt},
    {"INTERNATIONAL", "Digits", &S::Digits, nullptr, nullptr, 6},
    {"INTERNATIONAL", "Decimal", &S::Decimal, nullptr, nullptr, 0, TDefaultRule::LanguageDecimal},
    {"GENERAL", "Directory", nullptr, nullptr, &S::ApplicationDirectory},
    {"GENERAL", "Position", &S::Position},
    {"GENERAL", "Modeless", nullptr, &S::Modeless},
    {"COLOR", "Good1", &S::Good1, nullptr, nullptr, 32768},
    {"COLOR", "Bad1", &S::Bad1, nullptr, nullptr, 255},
    {"COLOR", "Good2", &S::Good2, nullptr, nullptr, 8421504},
    {"COLOR", "Bad2", &S::Bad2, nullptr, nullptr, 8421504},
    {"DATA", "Directory", nullptr, nullptr, &S::DataDirectory, 0, TDefaultRule::DataFolder},
    {"DATA", "History", &S::History, nullptr, nullptr, 0, TDefaultRule::Fixed, HistoryFromEntry},
    {"DATA", "ReadOnly", nullptr, &S::ReadOnly},
    {"DATA", "CheckDisk", nullptr, &S::CheckDisk},
    {"DATA", "DiskWarn", &S::DiskWarn, nullptr, nullptr, 500},
    {"DATA", "DiskStop", &S::DiskStop, nullptr, nullptr, 100},
    {"DATA", "CheckData", nullptr, &S::CheckData},
    {"DATA", "DataNotice", &S::DataNotice, nullptr, nullptr, 1000},
    {"DATA", "DataWarn", &S::DataWarn, nullptr, nullptr, 2000},
    {"PARAM", "Directory", nullptr, nullptr, &S::ParamDirectory, 0, TDefaultRule::ParamFolder},
    {"PARAM", "Noname", nullptr, &S::Noname, nullptr, 1},
    {"PARAM", "Help", nullptr, &S::HelpTexts},
    {"PARAM", "Passwords", nullptr, nullptr, &S::DefaultPasswords, 0, TDefaultRule::Fixed, nullptr,
     kDefaultInstrumentPasswords, true},
    {"PLUGIN", "Directory", nullptr, nullptr, &S::PluginDirectory, 0, TDefaultRule::PluginFolder},
    {"INTERFACE", "Port1", &S::Port1, nullptr, nullptr, 1},
    {"INTERFACE", "Baud1", &S::Baud1},
    {"INTERFACE", "Connection", &S::Connection},
    {"INTERFACE", "Parity", &S::Parity},
    {"INTERFACE", "Remote", nullptr, &S::Remote},
    {"INTERFACE", "Port2", &S::Port2},
    {"INTERFACE", "Baud2", &S::Baud2},
    {"INTERFACE", "Slot2", &S::Slot2, nullptr, nullptr, 6148},
    {"INTERFACE", "Messages", nullptr, &S::Messages},
    {"DEVICE", "Fail", nullptr, &S::Fail},
    // "LICENCE"/"User" is the scrambled user record; it sits between Fail and
    // Logo in the file (see kUserRecordAfter).
    {"LICENCE", "Logo", nullptr, nullptr, &S::Logo},
    {"LICENCE", "Copyright", nullptr, nullptr, &S::Copyright},
};
// Load reads the user record, and Save writes it, just before the LICENCE key with this name,
// which keeps "User" ahead of "Logo" in the file.
constexpr std::string_view kUserRecordBefore = "Logo";

// Only the two language rules are computed here; folder rules apply to text keys and are handled
// by TextDefaultOf. Example: user id 1031 with no Language key gives Language 0, and then Decimal
// defaults to 1.
int DefaultOf(const TSettingKey& key, const TSettingDefaults& defaults) {
  switch (key.Rule) {
    case TDefaultRule::UserLanguage:
      return IsGermanLanguageId(defaults.UserLanguageId) ? 0 : 1;
    case TDefaultRule::LanguageDecimal:
      return defaults.Language == 0 ? 1 : 0;
    default:
      return key.Default;
  }
}

const std::string& TextDefaultOf(const TSettingKey& key, const TSettingDefaults& defaults) {
  // Static, so the returned reference stays valid after the call; folder rules return references
  // to Load's argument strings.
  static const std::string kEmpty;
  const std::string* text = key.Rule == TDefaultRule::DataFolder     ? defaults.Data
                            : key.Rule == TDefaultRule::ParamFolder  ? defaults.Param
                            : key.Rule == TDefaultRule::PluginFolder ? defaults.Plugin
                                                                     : nullptr;
  return text != nullptr ? *text : kEmpty;
}

std::string ReadText(const TIniStore& ini, const TSettingKey& key,
                     const TSettingDefaults& defaults) {
  if (!key.Scrambled) {
    // Keys that are not scrambled ignore TextDefault; they get the folder default or an empty
    // text.
    return ini.ReadString(key.Section, key.Key, TextDefaultOf(key, defaults));
  }
  // A value that does not unscramble (edited by hand) counts as missing.
  const std::string plain = UnscrambleText(ini.ReadString(key.Section, key.Key, ""));
  // A missing key and a stored value that unscrambles to empty both end up with TextDefault, which
  // is kDefaultInstrumentPasswords for the passwords key.
  return !plain.empty() ? plain : std::string(key.TextDefault != nullptr ? key.TextDefault : "");
}

// Action fields, walked alike.
struct TActionKey {
  const char* Key;
  int TActionRec::*Integer = nullptr;
  bool TActionRec::*Boolean = nullptr;
  std::string TActionRec::*Text = nullptr;
};
// Load and Save both walk this list, so the fields of an ACTION section are always read and
// written under the same key names.
const TActionKey kActionKeys[] = {
    {"Active", nullptr, &TActionRec::Active}, {"Selection", &TActionRec::Selection},
    {"Sequence", &TActionRec::Sequence},      {"Printing", &TActionRec::Printing},
    {"Storage", &TActionRec::Storage},        {"Execute", nullptr, nullptr, &TActionRec::Execute},
};

}  // namespace

void TProgramSettings::Load(const TIniStore& ini, int userLanguageId,
                            const std::string& dataDefault, const std::string& paramDefault,
                            const std::string& pluginDefault) {
  // Language stays 0 until the Language key has been read, because Decimal's default depends on
  // it.
  TSettingDefaults defaults{userLanguageId, 0, &dataDefault, &paramDefault, &pluginDefault};
  for (const TSettingKey& key : kSettingKeys) {
    // Both sides are compared by content through std::string_view, not by pointer.
    if (key.Key == kUserRecordBefore && key.Section == std::string_view("LICENCE")) {
      // A missing "User" key gives a default TUserRecord; a value that is present but does not
      // decode gives the zeroed record from DecodeUserRecord.
      User = ini.ValueExists("LICENCE", "User")
                 ? DecodeUserRecord(ini.ReadString("LICENCE", "User", ""))
                 : TUserRecord{};
    }
    if (key.Integer != nullptr) {
      int value = ini.ReadInteger(key.Section, key.Key, DefaultOf(key, defaults));
      if (key.Normalise != nullptr) {
        // The normaliser also runs on a default value, so a file without History still yields a
        // value within 0..9.
        value = key.Normalise(value);
      }
      this->*key.Integer = value;
      // This only works because Language comes before Decimal in the table.
      if (key.Integer == &S::Language) {
        defaults.Language = value;
      }
    } else if (key.Boolean != nullptr) {
      this->*key.Boolean = ini.ReadBool(key.Section, key.Key, key.Default != 0);
    } else {
      this->*key.Text = ReadText(ini, key, defaults);
    }
  }

  Actions.clear();
  bool anyActionSection = false;
  for (const std::string& section : ini.ReadSections()) {
    anyActionSection = anyActionSection || IsActionSection(section);
  }
  if (!anyActionSection) {
    // When no section name contains "ACTION", a single default action is created, so an empty list
    // from Save comes back as one action on the next Load.
    Actions.push_back(TActionRec{true, 0, 1, 0, 1, {}});
    return;
  }
  // Sections are read from ACTION0 up and stop at the first gap: with ACTION0, ACTION1 and ACTION3
  // only two actions load, and without ACTION0 the list stays empty.
  for (int n = 0;; ++n) {
    const std::string section = "ACTION" + std::to_string(n);
    if (!ini.SectionExists(section)) {
      break;
    }
    TActionRec action;
    for (const TActionKey& key : kActionKeys) {
      if (key.Integer != nullptr) {
        // A key missing from an action section reads as 0, false or empty.
        action.*key.Integer = ini.ReadInteger(section, key.Key, 0);
      } else if (key.Boolean != nullptr) {
        action.*key.Boolean = ini.ReadBool(section, key.Key, false);
      } else {
        action.*key.Text = ini.ReadString(section, key.Key, "");
      }
    }
    Actions.push_back(std::move(action));
  }
}

// Walks the same table as Load, so the order of the file's keys matches. Normalise is applied
// again on writing, so a History of 27 is written as 7, and scrambled text is scrambled before it
// is written.
void TProgramSettings::Save(TIniStore& ini) const {
  for (const TSettingKey& key : kSettingKeys) {
    if (key.Key == kUserRecordBefore && key.Section == std::string_view("LICENCE")) {
      // The user record is always written, even when it holds only default fields.
      ini.WriteString("LICENCE", "User", EncodeUserRecord(User));
    }
    if (key.Integer != nullptr) {
      const int value = this->*key.Integer;
      ini.WriteInteger(key.Section, key.Key,
                       key.Normalise != nullptr ? key.Normalise(value) : value);
    } else if (key.Boolean != nullptr) {
      ini.WriteBool(key.Section, key.Key, this->*key.Boolean);
    } else {
      ini.WriteString(key.Section, key.Key,
                      key.Scrambled ? ScrambleText(this->*key.Text) : this->*key.Text);
    }
  }

  // First every section whose name contains "ACTION" is removed, so actions taken out of the list
  // do not survive. The list is then rewritten as ACTION0 to ACTIONn-1 with no gaps.
  for (const std::string& section : ini.ReadSections()) {
    if (IsActionSection(section)) {
      ini.EraseSection(section);
    }
  }
  for (std::size_t n = 0; n < Actions.size(); ++n) {
    const std::string section = "ACTION" + std::to_string(n);
    const TActionRec& a = Actions[n];
    for (const TActionKey& key : kActionKeys) {
      if (key.Integer != nullptr) {
        ini.WriteInteger(section, key.Key, a.*key.Integer);
      } else if (key.Boolean != nullptr) {
        ini.WriteBool(section, key.Key, a.*key.Boolean);
      } else {
        ini.WriteString(section, key.Key, a.*key.Text);
      }
    }
  }
}

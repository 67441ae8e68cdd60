/*
 * Reads and writes the device list through a TIniStore, with one section per entry named by its
 * serial number. The kKeys table pairs each key name with a read and a write function, so
 * ReadDeviceSection and WriteDeviceSection only loop over it in table order. Keys holding several
 * values go through ReadIntegers or ReadTexts when read and through WriteList, with its quoting,
 * when written. Both SaveDeviceList overloads hand an index accessor to SaveEntries, which loads
 * the existing file, clears it for a full save, rewrites the sections and reports the outcome with
 * any set-aside notice and a once-per-file warning.
 */
#include "devices/device_list_file.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>

#include "common/ansi.h"
#include "common/ini_store.h"
#include "common/text_utils.h"
#include "common/value_list.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "settings/user_ini.h"

namespace {

// Caption read for a section that has no Caption key.
constexpr std::string_view kNoName = "Noname";
// AcquisitionFlags read for a section that has no Options key.
constexpr int32_t kDefaultOptions = 1023;

// Missing items are 0, surplus items are ignored.
template <std::size_t N>
std::array<int32_t, N> ReadIntegers(const TIniStore& store, const std::string& section,
                                    std::string_view key, std::string_view defaultText) {
  TValueList list;
  list.SetListText(store.ReadString(section, key, defaultText));
  std::array<int32_t, N> values{};
  // Each slot takes the next item in order; for example, with N = 3 the text "5,7" gives {5, 7,
  // 0}.
  for (int32_t& value : values) {
    value = list.ListNextInteger();
  }
  return values;
}

// Missing items are empty, surplus items are ignored, each text is cut.
template <std::size_t N>
std::array<std::string, N> ReadTexts(const TIniStore& store, const std::string& section,
                                     std::string_view key, std::string_view defaultText,
                                     std::size_t maxLength) {
  TValueList list;
  list.SetListText(store.ReadString(section, key, defaultText));
  std::array<std::string, N> texts;
  // Each slot takes the next item, cut to maxLength; with N = 3 the default ",," gives three empty
  // texts.
  for (std::string& text : texts) {
    text = CutText(list.ListNext(), maxLength);
  }
  return texts;
}

// Quotes what the reader would split at: a blank, a comma or a quote, and
// also '|' and control characters, which the reader takes as separators too.
// An empty item is written as nothing ("Component=,,").
bool NeedsQuotes(std::string_view item) {
  for (const char c : item) {
    // The cast to unsigned keeps bytes above 127, such as parts of multi-byte UTF-8 characters,
    // from turning negative and counting as control characters; code 32 is the blank.
    const auto code = static_cast<unsigned char>(c);
    if ((code >= 1 && code <= 32) || c == ',' || c == '|' || c == '"') {
      return true;
    }
  }
  return false;
}

// Appends the item to the list text, bare or in quotes as NeedsQuotes decides.
void AppendItem(std::string& text, std::string_view item) {
  if (!NeedsQuotes(item)) {
    text += item;
    return;
  }
  // Quotes inside are doubled; for example, a"b is written as "a""b" and a b as "a b".
  text += '"';
  for (const char c : item) {
    if (c == '"') {
      text += '"';
    }
    text += c;
  }
  text += '"';
}

// Joins the items with commas, with none before the first; an empty range writes an empty value.
template <typename Range>
void WriteList(TIniStore& store, const std::string& section, std::string_view key,
               const Range& items) {
  std::string text;
  bool first = true;
  for (const auto& item : items) {
    if (!first) {
      text += ',';
    }
    first = false;
    // decay_t strips const and the reference, so integer arrays (modes, counters) are written as
    // numbers and string_view arrays go through AppendItem.
    if constexpr (std::is_integral_v<std::decay_t<decltype(item)>>) {
      text += IntToText(item);
    } else {
      AppendItem(text, item);
    }
  }
  store.WriteString(section, key, text);
}

// Counters of the daily statistics: IO or NIO, by hour or by program.
template <std::size_t N>
std::array<int32_t, N> Counters(const TDailyStatistics& statistics, std::size_t first, bool nio) {
  // Counts holds the hour counters first, from index 0, then the program counters from
  // kHourCounters; first picks the block and nio picks the field.
  std::array<int32_t, N> values{};
  for (std::size_t k = 0; k < N; ++k) {
    const TDailyCount& count = statistics.Counts[first + k];
    values[k] = nio ? count.Nio : count.Io;
  }
  return values;
}

template <std::size_t N>
void SetCounters(TDailyStatistics& statistics, std::size_t first, bool nio,
                 const std::array<int32_t, N>& values) {
  for (std::size_t k = 0; k < N; ++k) {
    TDailyCount& count = statistics.Counts[first + k];
    (nio ? count.Nio : count.Io) = values[k];
  }
}

// One INI key of a device section, with the functions that move it between the file and an entry.
struct TKey {
  const char* Name;
  // Written by the full save only; the others are refreshed by every save.
  bool FullOnly;
  void (*Read)(const TIniStore& store, const std::string& section, const char* key,
               TDeviceEntry& entry);
  void (*Write)(TIniStore& store, const std::string& section, const char* key,
                const TDeviceEntry& entry);
};

// clang-format off
const TKey kKeys[] = {
    {"Group", true,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       // With no Group key the default is the section name, so the entry names its own serial
       // number as group master.
       e.GroupMaster = CutText(s.ReadString(sec, k, sec), kShortTextLength); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteString(sec, k, e.GroupMaster); }},
    {"Show2", true,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.DuoPartner = CutText(s.ReadString(sec, k, ""), kShortTextLength); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteString(sec, k, e.DuoPartner); }},
    {"Active", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.Active = s.ReadBool(sec, k, false); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteBool(sec, k, e.Active); }},
    {"Online", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.Online = s.ReadBool(sec, k, false); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteBool(sec, k, e.Online); }},
    {"Address", true,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.Address = s.ReadInteger(sec, k, 0); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteInteger(sec, k, e.Address); }},
    {"Caption", true,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.StationName = CutText(s.ReadString(sec, k, kNoName), kNameTextLength); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteString(sec, k, e.StationName); }},
    {"Family", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.Family = static_cast<int16_t>(s.ReadInteger(sec, k, kFamilyOktavis)); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteInteger(sec, k, e.Family); }},
    {"Hardware", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.Hardware = static_cast<uint16_t>(s.ReadInteger(sec, k, 0)); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteInteger(sec, k, e.Hardware); }},
    {"Version", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.FirmwareVersion = s.ReadInteger(sec, k, 0); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteInteger(sec, k, e.FirmwareVersion); }},
    {"CalDate", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.CalibrationDate = s.ReadInteger(sec, k, 0); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteInteger(sec, k, e.CalibrationDate); }},
    // Written signed so that a set bit 31 reads back.
    {"Options", true,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       // A missing key reads as kDefaultOptions; the cast turns a negative value back into flags
       // with bit 31 set.
       e.AcquisitionFlags = static_cast<uint32_t>(s.ReadInteger(sec, k, kDefaultOptions)); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteInteger(sec, k, static_cast<int32_t>(e.AcquisitionFlags)); }},
    {"Remark", true,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.Remark = CutText(s.ReadString(sec, k, ""), kNameTextLength); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteString(sec, k, e.Remark); }},
    {"Selection", true,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       // Item order is component mode, batch mode, index mode; the write below keeps the same
       // order.
       const auto modes = ReadIntegers<3>(s, sec, k, "0,0,0");
       e.ComponentMode = modes[0];
       e.BatchMode = modes[1];
       e.IndexMode = modes[2]; },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       WriteList(s, sec, k, std::array<int32_t, 3>{e.ComponentMode, e.BatchMode, e.IndexMode}); }},
    {"Component", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       // The same item order as Selection: component, batch, index.
       auto texts = ReadTexts<3>(s, sec, k, ",,", kNameTextLength);
       e.Component = std::move(texts[0]);
       e.Batch = std::move(texts[1]);
       e.Index = std::move(texts[2]); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       WriteList(s, sec, k, std::array<std::string_view, 3>{e.Component, e.Batch, e.Index}); }},
    {"Date", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       e.DailyStatistics.Day = s.ReadInteger(sec, k, 0); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       s.WriteInteger(sec, k, e.DailyStatistics.Day); }},
    {"HourCount1", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       // The default is empty, so a missing key sets every hour IO counter to 0.
       SetCounters(e.DailyStatistics, 0, false, ReadIntegers<kHourCounters>(s, sec, k, "")); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       WriteList(s, sec, k, Counters<kHourCounters>(e.DailyStatistics, 0, false)); }},
    {"HourCount2", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       SetCounters(e.DailyStatistics, 0, true, ReadIntegers<kHourCounters>(s, sec, k, "")); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       WriteList(s, sec, k, Counters<kHourCounters>(e.DailyStatistics, 0, true)); }},
    {"ProgCount1", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       SetCounters(e.DailyStatistics, kHourCounters, false,
                   ReadIntegers<kProgramCounters>(s, sec, k, "")); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       WriteList(s, sec, k, Counters<kProgramCounters>(e.DailyStatistics, kHourCounters, false)); }},
    {"ProgCount2", false,
     [](const TIniStore& s, const std::string& sec, const char* k, TDeviceEntry& e) {
       SetCounters(e.DailyStatistics, kHourCounters, true,
                   ReadIntegers<kProgramCounters>(s, sec, k, "")); },
     [](TIniStore& s, const std::string& sec, const char* k, const TDeviceEntry& e) {
       WriteList(s, sec, k, Counters<kProgramCounters>(e.DailyStatistics, kHourCounters, true)); }},
};
// clang-format on

template <typename EntryAt>
TDeviceListSave SaveEntries(std::size_t count, EntryAt entryAt, const std::string& fileName,
                            bool full, TDeviceListWarnings& warnings) {
  // Loaded for a full save too: the store moves a file it found unreadable
  // aside before writing over it.
  TIniStore store;
  // Only a partial save that found an existing file it could not load clears this, and then no
  // write is tried.
  bool readable = true;
  // When the store itself reports the file unreadable, readable stays true, because the store
  // moves that file aside before writing.
  if (!store.LoadFromFile(fileName) && !full && !store.LoadedUnreadable()) {
    // A partial save writes only some keys; rewriting a file that exists but
    // could not be read would lose the others.
    std::error_code error;
    // A missing file may be created; if existence cannot be checked, the save is refused as well.
    readable = !std::filesystem::exists(fileName, error) && !error;
  }
  if (full) {
    // Clearing removes the sections of entries no longer in the list and makes the sections follow
    // list order.
    store.Clear();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const TDeviceEntry& entry = entryAt(i);
    // Entries without a serial number are skipped, since the serial number is the section name.
    if (!entry.SerialNumber.empty()) {
      WriteDeviceSection(store, entry, full);
    }
  }

  TDeviceListSave result;
  // When readable is false, SaveToFile is never called and Written is false.
  result.Written = readable && store.SaveToFile(fileName);
  // Only a full save that reached the disk may clear the list's modified state.
  result.ClearModified = full && result.Written;
  // The notice is built whether or not the write then succeeds.
  if (!store.SetAside().empty()) {
    LogMessage(kLevelWarning, "SaveDeviceList: unreadable " + Utf8ToAnsi(fileName) + " kept as " +
                                  Utf8ToAnsi(store.SetAside()));
    result.Notice =
        SetAsideNotice(QString::fromStdString(fileName), QString::fromStdString(store.SetAside()));
  }
  if (!result.Written) {
    LogMessage(kLevelWarning, "SaveDeviceList: cannot write " + Utf8ToAnsi(fileName));
    // The log line is written on every failure, but the warning text only on the first failure for
    // this file name.
    if (warnings.FirstFailure(fileName)) {
      result.Warning = DeviceListWriteWarning(fileName);
    }
  }
  return result;
}

}  // namespace

TDeviceEntry ReadDeviceSection(const TIniStore& store, const std::string& section) {
  TDeviceEntry entry;
  // The section name, cut to kShortTextLength, becomes the serial number; every kKeys reader then
  // runs, each filling its defaults when its key is missing.
  entry.SerialNumber = CutText(section, kShortTextLength);
  for (const TKey& key : kKeys) {
    key.Read(store, section, key.Name, entry);
  }
  return entry;
}

void WriteDeviceSection(TIniStore& store, const TDeviceEntry& entry, bool full) {
  for (const TKey& key : kKeys) {
    // A partial save skips the FullOnly keys, so their values stay as the file had them.
    if (full || !key.FullOnly) {
      // The section is named by the entry's serial number, matching what ReadDeviceSection
      // expects.
      key.Write(store, entry.SerialNumber, key.Name, entry);
    }
  }
}

TDeviceListLoad LoadDeviceList(const std::string& fileName) {
  TDeviceListLoad result;
  TIniStore store;
  // Sections are read even when FileRead is false; the loaded store then supplies whatever
  // sections it holds.
  result.FileRead = store.LoadFromFile(fileName) && !store.LoadedUnreadable();
  for (const std::string& section : store.ReadSections()) {
    // A section with an empty name yields no entry, because it gives no serial number.
    if (!section.empty()) {
      result.Entries.push_back(ReadDeviceSection(store, section));
    }
  }
  return result;
}

TDeviceListSave SaveDeviceList(const std::vector<TDeviceEntry>& entries,
                               const std::string& fileName, bool full,
                               TDeviceListWarnings& warnings) {
  // The accessor returns each stored entry by reference to SaveEntries.
  return SaveEntries(
      entries.size(), [&](std::size_t i) -> const TDeviceEntry& { return entries[i]; }, fileName,
      full, warnings);
}

TDeviceListSave SaveDeviceList(const std::vector<const TDeviceEntry*>& entries,
                               const std::string& fileName, bool full,
                               TDeviceListWarnings& warnings) {
  // The accessor dereferences each pointer, so every element must point to an entry.
  return SaveEntries(
      entries.size(), [&](std::size_t i) -> const TDeviceEntry& { return *entries[i]; }, fileName,
      full, warnings);
}

QString DeviceListWriteWarning(const std::string& fileName) {
  std::error_code error;
  // The error_code form does not throw; on failure the name is shown as the caller gave it.
  const std::filesystem::path absolute = std::filesystem::absolute(fileName, error);
  const QString shown = QString::fromStdString(error ? fileName : absolute.string());
  return Translate(QStringLiteral("Die Geräte-Datei \"%1\" kann nicht geschrieben werden!"))
             .arg(shown) +
         QStringLiteral("\n") +
         Translate(
             QStringLiteral("Prüfen Sie, ob eine Schreibberechtigung für die Datei besteht."));
}

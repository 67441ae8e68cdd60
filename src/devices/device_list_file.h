#pragma once

// The device list file "devices.inf": one section per entry, named by its
// serial number, in list order. The main window owns the rows; these
// functions read, write and update plain entries and tell the window what
// to show, play or ask.

#include <QString>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_entry.h"
#include "devices/device_rows.h"
#include "devices/identification.h"

class TIniStore;

// Reads one section into an entry: missing keys take their read defaults,
// missing list items are 0 or empty, surplus items are ignored, texts are cut
// to their fields.
TDeviceEntry ReadDeviceSection(const TIniStore& store, const std::string& section);
// Writes the keys that a partial save refreshes and, with Full, all others too.
void WriteDeviceSection(TIniStore& store, const TDeviceEntry& entry, bool full);

struct TDeviceListLoad {
  bool FileRead = false;  // false: missing or unreadable file, empty list
  std::vector<TDeviceEntry> Entries;
};

// FileName is a path in UTF-8. Sections without a name are skipped: an entry
// needs its serial number as key.
TDeviceListLoad LoadDeviceList(const std::string& fileName);

// Warns once per file and program run that a device list file cannot be
// written. The caller keeps one for the whole run.
class TDeviceListWarnings {
 public:
  // True on the first failure for this file, false for every later one.
  bool FirstFailure(const std::string& fileName) { return warned_.insert(fileName).second; }

 private:
  std::set<std::string> warned_;
};

struct TDeviceListSave {
  bool Written = false;
  // Set after a full save that reached the disk; a failed save leaves the
  // list modified, so that closing still asks to save it.
  bool ClearModified = false;
  // The warning to show (empty when there is nothing to show).
  QString Warning;
};

// Full: the file is rewritten from the list. Otherwise the file keeps its
// sections and keys (also those of entries deleted from the list) and only
// the values that measurement operation changes are refreshed.
TDeviceListSave SaveDeviceList(const std::vector<TDeviceEntry>& entries,
                               const std::string& fileName, bool full,
                               TDeviceListWarnings& warnings);
// The same for a list whose rows own their entries elsewhere.
TDeviceListSave SaveDeviceList(const std::vector<const TDeviceEntry*>& entries,
                               const std::string& fileName, bool full,
                               TDeviceListWarnings& warnings);

// "Die Geräte-Datei ... kann nicht geschrieben werden!" with the hint, translated.
QString DeviceListWriteWarning(const std::string& fileName);

struct TRegistration {
  // The row of the identified instrument, -1 when the text identified none
  // (empty reply, or no serial number in it).
  int Index = -1;
  // Index is a new row; otherwise the rows in Updated were changed in place.
  bool Added = false;
  std::vector<int> Updated;
  // Play the "found" sound.
  bool PlayFound = false;
  TIdentification Identification;
};

// Registers the instrument that answered IdentText at Address. Rows with its
// serial number take the identified fields; without such a row a new entry
// with the defaults of a fresh registration is made. TextFromCaller: the
// caller already had the text (no sound for an update then).
//
// This form updates rows in place and hands a new entry back in NewEntry
// for the caller to append; Index is then rows.size().
TRegistration RegisterIdentified(const std::vector<TDeviceEntry*>& rows, int32_t address,
                                 std::string_view identText, bool textFromCaller,
                                 TDeviceEntry& newEntry);
// This form works on the rows themselves: it appends a new entry, refreshes
// updated rows and plays the sound.
TRegistration RegisterDevice(IDeviceRows& rows, int32_t address, std::string_view identText,
                             bool textFromCaller);

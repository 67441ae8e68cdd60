#pragma once

// The device list file "devices.inf": one section per entry, named by its
// serial number, in list order. The main window owns the rows; these
// functions read and write plain entries and tell the window what to show.

#include <QString>
#include <set>
#include <string>
#include <vector>

#include "devices/device_entry.h"

class TIniStore;

// Reads one section into an entry: missing keys take their read defaults,
// missing list items are 0 or empty, surplus items are ignored, texts are cut
// to their fields.
TDeviceEntry ReadDeviceSection(const TIniStore& store, const std::string& section);
// Writes the keys that a partial save refreshes and, with Full, all others too.
void WriteDeviceSection(TIniStore& store, const TDeviceEntry& entry, bool full);

struct TDeviceListLoad {
  // False: missing or unreadable file (also one with content but no
  // section, which the next save moves aside), empty list.
  bool FileRead = false;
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
  // Set when the save found the file unreadable and kept it under another
  // name before writing (SetAsideNotice); shown to the operator once.
  QString Notice;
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
// "Die Datei ... war unlesbar und wurde als ... aufbewahrt.", translated.

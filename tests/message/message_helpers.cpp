#include "message_helpers.h"

#include <cassert>

std::vector<TExportEvent> SampleExportEvents() {
  // Windows-1252, as the plug-in writes them: 0xDC is 'Ü', 0xFC is 'ü'.
  return {
      {"12.03.2024", "06:41:17", 101, -1,
       "\xDC"
       "bertragung fehlgeschlagen",
       "Daten/2024/03-12/Presse_1/4711~000123.txt"},
      {"12.03.2024", "06:58:02", 204, 32, "Zieldatei gesperrt, Export wird wiederholt",
       "Daten/2024/03-12/Presse_1/4711~000124.txt"},
      {"13.03.2024", "14:12:45", 305, 0,
       "Merkmal \"Einpresskraft\" nicht im Pr\xFC"
       "fplan",
       "Daten/2024/03-13/Presse_2/4712~000007.txt"},
  };
}

bool WriteExportEvents(const QString& folder, const std::vector<TExportEvent>& events) {
  const TEventFile file(folder);
  for (const TExportEvent& event : events) {
    if (!file.Append(ExportEventFields(event))) {
      return false;
    }
  }
  return true;
}

std::string RecordOfSize(std::size_t size, int n) {
  assert(size >= 5);
  // STX, a one-digit field and its TAB, filler and its TAB, ETX.
  const std::string record = EventRecord({std::to_string(n % 10), std::string(size - 5, 'x')});
  assert(record.size() == size);
  return record;
}

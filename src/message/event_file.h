#pragma once

// The event file that the statistics export plug-in fills and Message shows.
// Both sides build on this header, so the layout and the scrambling key exist
// once. The file holds Windows-1252 bytes.

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kEventFileName[] = "QsStat.sta";

// Each stored byte is the text byte minus this key (modulo 256); reading adds
// it back. Changing it makes every existing event file unreadable.
inline constexpr unsigned char kEventScrambleKey = 0x4D;

inline constexpr char kEventStx = '\x02';
inline constexpr char kEventEtx = '\x03';
inline constexpr char kEventTab = '\t';

// A longer file is cut back to its newest records when the list is opened.
inline constexpr std::size_t kEventFileLimit = 20000;

std::string ScrambleEvents(std::string_view text);
// A byte that unscrambles to 0 comes back as a blank, so the text never holds
// a NUL that would end it early for a C reader.
std::string UnscrambleEvents(std::string_view stored);

// Where the text to keep begins when the file is trimmed; 0 keeps everything.
// Only a text longer than kEventFileLimit is cut, at the first STX at or after
// (length - kEventFileLimit). When the newest record itself starts before that
// point, it is kept whole rather than losing every record.
std::size_t EventTrimStart(std::string_view text);

// One record: STX, every field followed by a TAB, ETX. The display runs a
// field counter through nine steps per event without resetting it, so the
// nine TAB-ended fields of an export event keep every event in the same
// three-line shape. Control bytes inside a field would break the record
// structure and become blanks.
std::string EventRecord(const std::vector<std::string>& fields);

// One event of the statistics export plug-in.
struct TExportEvent {
  std::string date;  // "12.03.2024"
  std::string time;  // "06:41:17"
  int errorId = 0;
  int value = 0;
  std::string description;
  std::string file;  // the measurement protocol the transfer was about
};

// The nine fields: date, time, "Fehler-ID:", number, "Wert:", number,
// "Beschreibung:", text, file reference.
std::vector<std::string> ExportEventFields(const TExportEvent& event);

// TrimmedInPlace: the folder took no new file (no write permission, for one),
// so the file was rewritten where it is.
enum class TEventTrim { Untouched, Trimmed, TrimmedInPlace, Failed };

// "QsStat.sta" in a given folder (Message's own folder in the program).
class TEventFile {
 public:
  explicit TEventFile(const QString& folder);

  const QString& Path() const { return path_; }
  bool Exists() const;
  // The unscrambled text; nothing when the file is missing or unreadable.
  std::optional<std::string> Read() const;
  // Keeps only the newest records of a file longer than kEventFileLimit. The
  // new file replaces the old one in a single rename, so a crash leaves
  // either the old or the new file, never a cut one. Where that fails, the
  // file is rewritten in place, and put back whole when that fails too.
  // `problem` receives why the replace failed (TrimmedInPlace), or why no
  // trim was possible (Failed).
  TEventTrim Trim(QString* problem = nullptr) const;
  // Appends one record, creating the file when needed.
  bool Append(const std::vector<std::string>& fields) const;

 private:
  QString path_;
};

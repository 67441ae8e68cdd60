#include "protocols/protocol_naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "devices/device_entry.h"

namespace {

// Past this many copies of one name something else is wrong (a folder full
// of files we cannot see, say); give up rather than search forever.
constexpr int kMaxCopies = 100000;

constexpr int kComponentFromProgram = 0;
constexpr int kBatchDayOfYear = 0;
constexpr int kBatchWeek = 1;
constexpr int kBatchFromReply = 2;
constexpr int kIndexPiece = 0;
constexpr int kIndexSerial = 1;
constexpr int kIndexPerComponent = 2;
constexpr int kIndexPerBatch = 3;
constexpr int kIndexPerComponentIo = 4;
constexpr int kIndexPerBatchIo = 5;

// Decimal with at least Digits digits (leading zeros).
std::string ZeroPadded(int64_t value, std::size_t digits) {
  // The magnitude is padded and the sign put in front, so -5 with 3 digits gives "-005".
  const bool negative = value < 0;
  std::string text = std::to_string(negative ? -value : value);
  if (text.size() < digits) {
    text.insert(0, digits - text.size(), '0');
  }
  return negative ? "-" + text : text;
}

std::string RunningNumber(const std::string& previous, bool restart, bool advance) {
  if (restart) {
    return ZeroPadded(1, 4);
  }
  // A negative previous index counts as 0, so the next advancing number is "0001".
  const int64_t last = std::max<int64_t>(TextToInt(previous), 0);
  return ZeroPadded(advance ? last + 1 : last, 4);
}

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat: a dangling link still occupies the name.
  return lstat(path.c_str(), &info) == 0;
}

// From Path.Copy on, the first n whose name is free.
bool FindFreeName(TProtocolPath& path) {
  // Gives up at kMaxCopies, leaving Copy there.
  for (; path.Copy < kMaxCopies; ++path.Copy) {
    if (!Exists(path.FileName())) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string SanitizeName(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes and the characters used as separators in the path and file name become '_', so
    // a name cannot add a folder or a copy or serial part.
    if (byte < 32 || std::string_view("\"#*/:?@\\~").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  return text;
}

void WorkOutNames(TDeviceEntry& entry, const TResultReply& reply, const TSystemTime& time,
                  TNamingRules rules) {
  std::string component = entry.ComponentMode == kComponentFromProgram
                              ? TrimToLength(reply.ProgramName, kShortTextLength)
                              : entry.Component;
  component = SanitizeName(CutText(component, kNameTextLength));
  // "." and ".." would name the day folder or its parent, not a folder of
  // their own.
  if (component.empty() || component == std::string(13, '-') || component == "." ||
      component == "..") {
    component = "Unknown";
  }

  std::string batch;
  switch (entry.BatchMode) {
    case kBatchDayOfYear:
      batch = ZeroPadded(DayOfYear(time), 3);
      break;
    case kBatchWeek:
      batch = ZeroPadded(WeekOfYear(time, 1), 2);
      break;
    case kBatchFromReply:
      batch = reply.Batch;
      break;
    default:
      batch = entry.Batch;
      break;
  }
  batch = SanitizeName(CutText(batch, kNameTextLength));

  int mode = entry.IndexMode;
  // Extraction turns the two IO-dependent modes into 6, which no case matches, so they fall to the
  // serial number.
  if (rules == TNamingRules::Extraction &&
      (mode == kIndexPerComponentIo || mode == kIndexPerBatchIo)) {
    mode = 6;
  }
  // These compare against the names stored for the previous part, before they are overwritten at
  // the end.
  const bool componentChanged = component != entry.Component;
  const bool batchChanged = batch != entry.Batch;
  // Only a Result of 0 advances the IO-counting modes; other results repeat the last number.
  const bool io = reply.Result == 0;
  std::string index;
  switch (mode) {
    case kIndexPiece:
      index = ZeroPadded(reply.Piece, 4);
      break;
    case kIndexPerComponent:
      index = RunningNumber(entry.Index, componentChanged, true);
      break;
    case kIndexPerBatch:
      index = RunningNumber(entry.Index, batchChanged, true);
      break;
    case kIndexPerComponentIo:
      index = RunningNumber(entry.Index, componentChanged, io);
      break;
    case kIndexPerBatchIo:
      index = RunningNumber(entry.Index, batchChanged, io);
      break;
    case kIndexSerial:
    default:
      index = reply.Serial;
      break;
  }
  index = SanitizeName(CutText(index, kNameTextLength));
  if (index.empty()) {
    index = "0000";
  }

  entry.Component = component;
  entry.Batch = batch;
  entry.Index = index;
}

std::string TProtocolPath::FileName() const {
  std::string name = Folder + Stem;
  if (Copy > 0) {
    name += "#" + std::to_string(Copy);
  }
  return name + "@" + Serial + ".txt";
}

bool MakeProtocolPath(const std::string& dataFolder, TDeviceEntry& entry, const TResultReply& reply,
                      const TSystemTime& time, TNamingRules rules, TProtocolPath& path) {
  WorkOutNames(entry, reply, time, rules);
  std::string folder = dataFolder;
  // A data folder without a trailing slash gets one; an empty one yields a relative path.
  if (!folder.empty() && folder.back() != '/') {
    folder += '/';
  }
  folder += ZeroPadded(time.Year, 4) + "/" + ZeroPadded(time.Month, 2) + ZeroPadded(time.Day, 2) +
            "/" + AnsiToUtf8(entry.Component) + "/";
  path.Folder = folder;
  // Without a batch the stem is the index alone; otherwise batch and index are joined by '~'.
  path.Stem = AnsiToUtf8(entry.Batch.empty() ? entry.Index : entry.Batch + "~" + entry.Index);
  // The serial number is the entry's key; it names a file, so it is kept
  // out of other folders as well.
  path.Serial = AnsiToUtf8(SanitizeName(entry.SerialNumber));
  path.Copy = 0;

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    return false;
  }
  return FindFreeName(path);
}

TIniStore::TNewFileResult PublishProtocol(const TIniStore& store, TProtocolPath& path) {
  // Taken means the name appeared between the free-name check and creation, so the copy number
  // goes up and the search resumes there; any other result is returned as is.
  while (FindFreeName(path)) {
    const TIniStore::TNewFileResult result = store.SaveToNewFile(path.FileName());
    if (result != TIniStore::TNewFileResult::Taken) {
      return result;
    }
    ++path.Copy;
  }
  return TIniStore::TNewFileResult::Failed;
}

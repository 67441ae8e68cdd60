/*
 * Keeps an INI file as ordered sections of ordered lines, with case-blind indexes for lookup, and
 * loads and saves it with care for damaged files and crashes. Parsing keeps lines without '=' and
 * duplicate keys, so a save writes them back, while lookups reach the first entry of a key.
 * LoadFromFile records, by device and inode, a file it could not read or parse; a later SaveToFile
 * to that same file first renames it to a timestamped .bak. Each save writes a synced temporary
 * file beside the target and renames it into place. Typed readers and writers convert integers,
 * floats and booleans to and from the stored text.
 */
#include "common/ini_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <unordered_map>

namespace {

// Folds only ASCII letters; other bytes, UTF-8 included, are compared exactly.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    c = LowerAscii(c);
  }
  return out;
}

// Case-blind hashing and comparison that look up string_views without
// building a folded copy: the browser reads hundreds of keys per file.
struct TFoldedHash {
  using is_transparent = void;
  // Uses FNV-1a over the folded bytes, so "Key" and "KEY" hash alike, as TFoldedEqual needs for
  // them to meet in one bucket.
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) {
      h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    }
    return h;
  }
};

struct TFoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (LowerAscii(a[i]) != LowerAscii(b[i])) {
        return false;
      }
    }
    return true;
  }
};

using TFoldedIndex = std::unordered_map<std::string, std::size_t, TFoldedHash, TFoldedEqual>;

// Only spaces and tabs count as blanks; the line splitter has already removed CR and LF.
std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// Accepts an optional sign, then "$" or "0x" for hexadecimal: "-12" gives -12 and "$1F" gives 31.
// "0x" alone is too short for the prefix test, so it is parsed as decimal and fails on the 'x'.
template <typename Int>
bool ParseInteger(std::string_view s, Int& out) {
  s = TrimBlanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) {
    return false;
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) {
    return false;
  }
  // Hexadecimal texts such as $FFFFFFFF name a bit pattern, not a magnitude.
  const int64_t value = base == 16 ? static_cast<int64_t>(static_cast<Int>(magnitude))
                                   : static_cast<int64_t>(magnitude);
  // A decimal magnitude beyond INT64_MAX is refused. For int32_t, "$FFFFFFFF" has magnitude
  // 4294967295, which the cast to Int above made -1, so it is accepted as -1.
  if (base == 10 && magnitude > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  const int64_t signedValue = negative ? -value : value;
  if (signedValue < std::numeric_limits<Int>::min() ||
      signedValue > std::numeric_limits<Int>::max()) {
    // Only decimal text can fail the range test; hexadecimal was already cut to Int's width.
    if (base != 16) {
      return false;
    }
  }
  out = static_cast<Int>(signedValue);
  return true;
}

// Reading the mask through umask() would change it for a moment, and a file
// another thread creates then would get the wrong mode.
mode_t CurrentUmask() {
  // Takes the octal number after "Umask:"; strtoul skips the tab in front of it. When no such line
  // is read, it falls back to 022.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  return 022;
}

// Anything but blanks and line ends is content a save could lose.
bool HasContent(std::string_view bytes) {
  // A UTF-8 byte order mark by itself does not count as content.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
  }
  return bytes.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// Enough for a file that is damaged again and again within one second.
constexpr int kMaxAsideAttempts = 1000;

// Renames without ever replacing an existing file; errno tells why not.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE a taken target fails with EEXIST. The fallback runs only when the flag
  // itself is unsupported (EINVAL or ENOSYS); any other error ends here with errno kept.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // File systems without the flag: a hard link fails on a taken name too.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return false;
  }
  // If the old name cannot be removed, the new link is dropped again so the file keeps only its
  // old name, and the unlink error is what errno reports.
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
  }
  return true;
}

// Folder entries (a rename) are made durable by syncing the folder itself.
void SyncFolderOf(const std::string& fileName) {
  // Picks "." for a bare name, "/" for a file in the root, and otherwise the part before the last
  // slash ("a/b.ini" gives "a"). A folder that cannot be opened is not synced, and no error is
  // reported.
  const std::size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : fileName.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The whole text in a new temporary file beside FileName, flushed to disk;
// its name never ends like the target's. Empty when any step failed.
std::string WriteTempFile(const std::string& fileName, const std::string& text, mode_t mode) {
  std::string temp = fileName + ".XXXXXX";
  // mkstemp creates the file exclusively and rewrites the Xs in place, which is why the string's
  // own buffer is passed.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return {};
  }
  // The mode is set explicitly because mkstemp creates the file for its owner only.
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n > 0;
    if (ok) {
      written += static_cast<std::size_t>(n);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  // close is called even after an earlier failure, and its own failure counts too; any failure
  // removes the temporary file.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return {};
  }
  return temp;
}

}  // namespace

// Tries names of the form file.STAMP.bak, then file.STAMP-2.bak, up to -1000, and never replaces
// an existing file. A taken name (EEXIST) moves on to the next one; any other error stops at once.
bool MoveFileAside(const std::string& fileName, const std::tm& when, std::string& asideName) {
  asideName.clear();
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when) == 0) {
    return false;
  }
  for (int attempt = 1; attempt <= kMaxAsideAttempts; ++attempt) {
    std::string name = fileName + '.' + stamp;
    if (attempt > 1) {
      name += '-' + std::to_string(attempt);
    }
    name += ".bak";
    if (RenameNoReplace(fileName, name)) {
      asideName = std::move(name);
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

// Sections are kept in file order, and the index maps a folded name to a position. Erasing shifts
// positions, so every erase must be followed by Reindex.
struct TIniStore::TData {
  struct TEntry {
    std::string key;
    std::string value;
    bool bare = false;  // a line without '=', kept but not a key
  };
  struct TSection {
    std::string name;
    std::vector<TEntry> entries;
    // emplace keeps the first position of a key, so with duplicate keys both reads and writes
    // reach the first entry.
    TFoldedIndex index;  // key -> first entry

    // Bare lines are never indexed, so they cannot be found or overwritten as keys.
    void Reindex() {
      index.clear();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].bare) {
          index.emplace(entries[i].key, i);
        }
      }
    }
    const TEntry* Find(std::string_view key) const {
      auto it = index.find(key);
      return it == index.end() ? nullptr : &entries[it->second];
    }
  };

  std::vector<TSection> sections;
  TFoldedIndex index;  // name -> section

  // The file that LoadFromFile could not make sense of, by identity, so that
  // another spelling of its path finds it and a file put in its place since
  // is not taken for it. SaveToFile (const) updates these: they record the
  // disk, not the content.
  bool unreadable = false;
  // Only meaningful while unreadable is true; SaveToFile compares them with the target's stat.
  dev_t unreadableDevice = 0;
  ino_t unreadableInode = 0;
  std::string setAside;

  // Marks only regular files, though device and inode are stored in every case.
  void RecordUnreadable(const struct stat& info) {
    unreadable = S_ISREG(info.st_mode);
    unreadableDevice = info.st_dev;
    unreadableInode = info.st_ino;
  }
  bool IsUnreadable(const struct stat& info) const {
    return unreadable && info.st_dev == unreadableDevice && info.st_ino == unreadableInode;
  }

  void Reindex() {
    index.clear();
    for (std::size_t i = 0; i < sections.size(); ++i) {
      index.emplace(sections[i].name, i);
    }
  }
  const TSection* Find(std::string_view name) const {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &sections[it->second];
  }
  TSection* Find(std::string_view name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &sections[it->second];
  }
  // Appends a missing section at the end. push_back may move the vector, so pointers to sections
  // taken before this call may no longer be valid.
  TSection& Obtain(std::string_view name) {
    auto it = index.find(name);
    if (it == index.end()) {
      it = index.emplace(std::string(name), sections.size()).first;
      sections.push_back(TSection{std::string(name), {}, {}});
    }
    return sections[it->second];
  }
  const TEntry* FindEntry(std::string_view section, std::string_view key) const {
    const TSection* s = Find(section);
    return s == nullptr ? nullptr : s->Find(key);
  }
};

TIniStore::TIniStore() : data_(std::make_unique<TData>()) {}
TIniStore::~TIniStore() = default;
// Copies duplicate the whole TData, including the unreadable record and setAside.
TIniStore::TIniStore(const TIniStore& other) : data_(std::make_unique<TData>(*other.data_)) {}
TIniStore& TIniStore::operator=(const TIniStore& other) {
  if (this != &other) {
    data_ = std::make_unique<TData>(*other.data_);
  }
  return *this;
}
// The moved-from store gets an empty TData so it stays usable; move assignment swaps instead,
// handing the old content to other.
TIniStore::TIniStore(TIniStore&& other) noexcept : data_(std::move(other.data_)) {
  other.data_ = std::make_unique<TData>();
}
TIniStore& TIniStore::operator=(TIniStore&& other) noexcept {
  std::swap(data_, other.data_);
  return *this;
}

// Leaves the unreadable record and setAside untouched.
void TIniStore::Clear() {
  data_->sections.clear();
  data_->index.clear();
}

// Returns false only when the file cannot be opened or read. A missing file (ENOENT, ENOTDIR) is
// not recorded; other open failures, such as denied permission, record the file when stat still
// works.
bool TIniStore::LoadFromFile(const std::string& fileName) {
  Clear();
  data_->unreadable = false;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    struct stat info {};
    if (errno != ENOENT && errno != ENOTDIR && ::stat(fileName.c_str(), &info) == 0) {
      data_->RecordUnreadable(info);
    }
    return false;
  }
  struct stat info {};
  std::string bytes;
  bool ok = ::fstat(fd, &info) == 0;
  if (ok) {
    // Pre-sizes to the reported size, and the loop adds 4096 bytes whenever the buffer is full, so
    // a file that grows or reports size 0 is still read to its end; a read of 0 ends it.
    bytes.resize(static_cast<std::size_t>(info.st_size));
  }
  std::size_t done = 0;
  while (ok) {
    if (done == bytes.size()) {
      bytes.resize(bytes.size() + 4096);  // the file grew, or reports no size
    }
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n >= 0;
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) {
    if (::stat(fileName.c_str(), &info) == 0) {
      data_->RecordUnreadable(info);
    }
    return false;
  }
  bytes.resize(done);
  LoadFromText(bytes);
  // Content that yields no section marks the file unreadable, yet the load still returns true with
  // an empty store.
  if (data_->sections.empty() && HasContent(bytes)) {
    data_->RecordUnreadable(info);
  }
  return true;
}

bool TIniStore::LoadedUnreadable() const {
  return data_->unreadable;
}

const std::string& TIniStore::SetAside() const {
  return data_->setAside;
}

// Lines before the first header are dropped because current is still null; a line is a header when
// it starts with '[' and ends with ']' after trimming.
void TIniStore::LoadFromText(std::string_view bytes) {
  Clear();
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
  }
  TData::TSection* current = nullptr;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Old Mac editors end lines with a lone CR; such a file must not read as
    // empty. A plain loop: find_first_of searches its set once per byte,
    // which made reading a protocol's curve rows slow.
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
      ++end;
    }
    std::string_view line = bytes.substr(pos, end - pos);
    // CR, LF and CRLF each end one line; "\r\r" ends two, and the second line is empty and
    // skipped.
    pos = end + 1;
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') {
      ++pos;
    }
    line = TrimBlanks(line);
    if (line.empty()) {
      continue;
    }
    if (line.front() == '[' && line.back() == ']') {
      // A repeated header continues the same section through Obtain, and "[ a ]" names "a".
      // current is reset at each header, which keeps it valid after Obtain grows the vector.
      current = &data_->Obtain(TrimBlanks(line.substr(1, line.size() - 2)));
      continue;
    }
    if (current == nullptr) {
      continue;
    }
    // Splits at the first '=': "a = b = c" gives key "a" and value "b = c".
    const std::size_t eq = line.find('=');
    TData::TEntry entry;
    if (eq == std::string_view::npos) {
      entry.key = std::string(line);
      entry.bare = true;
    } else {
      entry.key = std::string(TrimBlanks(line.substr(0, eq)));
      entry.value = std::string(TrimBlanks(line.substr(eq + 1)));
      current->index.emplace(entry.key, current->entries.size());
    }
    current->entries.push_back(std::move(entry));
  }
}

// The size estimate counts 6 bytes per section for "[", "]" and two CRLF, and 3 per entry for "="
// and CRLF. Every line ends in CRLF, a blank line follows each section, bare lines come out
// without '=', and no byte order mark is written.
std::string TIniStore::ToText() const {
  std::size_t size = 0;
  for (const auto& section : data_->sections) {
    size += section.name.size() + 6;
    for (const auto& e : section.entries) {
      size += e.key.size() + e.value.size() + 3;
    }
  }
  std::string out;
  out.reserve(size);
  for (const auto& section : data_->sections) {
    out += '[';
    out += section.name;
    out += "]\r\n";
    for (const auto& e : section.entries) {
      out += e.key;
      if (!e.bare) {
        out += '=';
        out += e.value;
      }
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

// Though const, it updates setAside and the unreadable flag, which live in the TData that data_
// points to.
bool TIniStore::SaveToFile(const std::string& fileName) const {
  data_->setAside.clear();
  struct stat existing {};
  const bool exists = ::stat(fileName.c_str(), &existing) == 0;
  // Read-only means no write permission bits, even for root, as on Windows.
  if (exists && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return false;
  }
  // Moves the target aside only when it is the very file LoadFromFile could not use, by device and
  // inode. Clearing the flag lets later saves replace it normally.
  if (exists && data_->IsUnreadable(existing)) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::string aside;
    if (::localtime_r(&now, &local) == nullptr || !MoveFileAside(fileName, local, aside)) {
      return false;
    }
    data_->unreadable = false;
    data_->setAside = std::move(aside);
  }
  mode_t mode = 0;
  // An existing file keeps its permission bits; a new one gets 0666 less the umask, as a plain
  // creation would.
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    mode = 0666 & ~CurrentUmask();
  }
  const std::string temp = WriteTempFile(fileName, ToText(), mode);
  if (temp.empty()) {
    return false;
  }
  // rename replaces the target in one step, so a reader sees either the old or the new file, never
  // a half-written one.
  if (::rename(temp.c_str(), fileName.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename lives in the folder: without this a power cut may bring back
  // neither the old nor the new file.
  SyncFolderOf(fileName);
  return true;
}

// Never replaces a file: an existing name gives Taken (EEXIST), and any other failure gives
// Failed; in both cases the temporary file is removed.
TIniStore::TNewFileResult TIniStore::SaveToNewFile(const std::string& fileName) const {
  const std::string temp = WriteTempFile(fileName, ToText(), 0666 & ~CurrentUmask());
  if (temp.empty()) {
    return TNewFileResult::Failed;
  }
  if (!RenameNoReplace(temp, fileName)) {
    const bool taken = errno == EEXIST;
    ::unlink(temp.c_str());
    return taken ? TNewFileResult::Taken : TNewFileResult::Failed;
  }
  SyncFolderOf(fileName);
  return TNewFileResult::Saved;
}

// A missing section or key gives the default; a key present with an empty value gives "".
std::string TIniStore::ReadString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const {
  const TData::TEntry* e = data_->FindEntry(section, key);
  return e == nullptr ? std::string(defaultValue) : e->value;
}

// Parses within int32_t: "$FFFFFFFF" reads as -1, while decimal text out of range or with trailing
// characters gives the default.
int32_t TIniStore::ReadInteger(std::string_view section, std::string_view key,
                               int32_t defaultValue) const {
  const TData::TEntry* e = data_->FindEntry(section, key);
  int32_t value = 0;
  return (e != nullptr && ParseInteger(e->value, value)) ? value : defaultValue;
}

// A comma counts as the decimal point, so "3,5" gives 3.5. A leading '+' is skipped because
// from_chars rejects it. Empty text or trailing characters give the default.
double TIniStore::ReadFloat(std::string_view section, std::string_view key,
                            double defaultValue) const {
  const TData::TEntry* e = data_->FindEntry(section, key);
  if (e == nullptr) {
    return defaultValue;
  }
  std::string text(TrimBlanks(e->value));
  std::replace(text.begin(), text.end(), ',', '.');
  const char* begin = text.data();
  if (!text.empty() && text.front() == '+') {
    ++begin;
  }
  double value = 0.0;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return defaultValue;
  }
  return value;
}

// "true" and "false" match in any case; otherwise the value is read as an integer and nonzero is
// true. Text such as "yes" gives the default.
bool TIniStore::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  const TData::TEntry* e = data_->FindEntry(section, key);
  if (e == nullptr) {
    return defaultValue;
  }
  const std::string folded = Folded(TrimBlanks(e->value));
  if (folded == "true") {
    return true;
  }
  if (folded == "false") {
    return false;
  }
  int64_t value = 0;
  return ParseInteger(folded, value) ? value != 0 : defaultValue;
}

// Creates the section when needed. An existing key has its first entry's value replaced in place;
// a new key is appended at the section's end.
void TIniStore::WriteString(std::string_view section, std::string_view key,
                            std::string_view value) {
  TData::TSection& s = data_->Obtain(section);
  auto it = s.index.find(key);
  if (it != s.index.end()) {
    s.entries[it->second].value = std::string(value);
    return;
  }
  s.index.emplace(std::string(key), s.entries.size());
  s.entries.push_back(TData::TEntry{std::string(key), std::string(value), false});
}

void TIniStore::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  // 24 bytes hold any int64_t, which needs at most 20 characters, so the error code can be
  // ignored.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  WriteString(section, key, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void TIniStore::WriteFloat(std::string_view section, std::string_view key, double value,
                           int decimals) {
  // decimals is clamped to 0..20, and 400 bytes hold the fixed form of the largest double (309
  // digits) plus 20 decimals: 2.5 with 2 decimals gives "2.50". If formatting fails anyway, "0" is
  // stored.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                 std::clamp(decimals, 0, 20));
  if (ec != std::errc()) {
    WriteString(section, key, "0");
    return;
  }
  WriteString(section, key, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void TIniStore::WriteBool(std::string_view section, std::string_view key, bool value) {
  // Stored as "1" or "0", which ReadBool reads back through ParseInteger.
  WriteString(section, key, value ? "1" : "0");
}

bool TIniStore::SectionExists(std::string_view section) const {
  return data_->Find(section) != nullptr;
}

// Bare lines are not indexed, so a line without '=' never counts as an existing value.
bool TIniStore::ValueExists(std::string_view section, std::string_view key) const {
  return data_->FindEntry(section, key) != nullptr;
}

void TIniStore::EraseSection(std::string_view section) {
  auto it = data_->index.find(section);
  if (it == data_->index.end()) {
    return;
  }
  // Erasing shifts the positions of every later section, hence the Reindex.
  data_->sections.erase(data_->sections.begin() + static_cast<std::ptrdiff_t>(it->second));
  data_->Reindex();
}

void TIniStore::DeleteKey(std::string_view section, std::string_view key) {
  TData::TSection* s = data_->Find(section);
  if (s == nullptr) {
    return;
  }
  // Removes every non-bare entry that matches the key in any letter case, and then rebuilds the
  // positions.
  if (s->index.find(key) == s->index.end()) {
    return;
  }
  // Duplicates of the key go too, so the key is really gone afterwards.
  std::erase_if(s->entries,
                [&](const TData::TEntry& e) { return !e.bare && TFoldedEqual()(e.key, key); });
  s->Reindex();
}

// Names come in the order their sections first appeared.
std::vector<std::string> TIniStore::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(data_->sections.size());
  for (const auto& s : data_->sections) {
    names.push_back(s.name);
  }
  return names;
}

// Keys come in file order, duplicates included, without bare lines.
std::vector<std::string> TIniStore::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const TData::TSection* s = data_->Find(section)) {
    for (const auto& e : s->entries) {
      if (!e.bare) {
        keys.push_back(e.key);
      }
    }
  }
  return keys;
}

// Each line is rebuilt from the trimmed key and value, so "a = b" comes back as "a=b".
std::vector<std::string> TIniStore::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> lines;
  if (const TData::TSection* s = data_->Find(section)) {
    for (const auto& e : s->entries) {
      if (!e.bare) {
        lines.push_back(e.key + "=" + e.value);
      }
    }
  }
  return lines;
}

#pragma once

// The in-memory INI store behind every file of the system (settings, device
// list, parameter, backup, protocol and curve files).
//
// Rules kept byte for byte with the files the Windows program wrote:
// sections and keys stay in the order of first writing; names compare
// without regard to (ASCII) case; a whole file is read and written at once,
// as Windows-1252 bytes with CR LF line ends and a blank line after every
// section. Reading accepts CR LF, LF or a lone CR as line end and skips a
// UTF-8 byte order mark.
// Blanks around names and values are trimmed on reading. A line inside a
// section that has no '=' (a comment, say) is kept in its place and written
// back as it was, but it is not a key. Of duplicate keys the first is read.
// Lines before the first section are dropped, as the original store did.
//
// A file that has content but yields no section (a damaged file, or one in a
// format we do not read) would come back empty, and the next save would wipe
// it. The store remembers such a file when it loads it and moves it aside
// before the next save to it, so that nothing is lost.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Renames FileName to "<FileName>.YYYYMMDD-hhmmss.bak" with When; when that
// name is taken, to "<FileName>.YYYYMMDD-hhmmss-2.bak", "-3" and so on. Never
// replaces an existing file. False when the file could not be renamed;
// AsideName then stays empty.
bool MoveFileAside(const std::string& fileName, const std::tm& when, std::string& asideName);

class TIniStore {
 public:
  TIniStore();
  ~TIniStore();
  TIniStore(const TIniStore&);
  TIniStore& operator=(const TIniStore&);
  TIniStore(TIniStore&&) noexcept;
  TIniStore& operator=(TIniStore&&) noexcept;

  // Replaces the content with the file's; a missing or unreadable file gives
  // an empty store and false. A file that was read but has content without
  // any section gives true and an empty store; see LoadedUnreadable.
  bool LoadFromFile(const std::string& fileName);
  void LoadFromText(std::string_view bytes);
  // The whole file as it would be written.
  std::string ToText() const;
  // Writes atomically: a temporary file in the same folder is flushed and
  // renamed over the target, so a crash never leaves half a file. False when
  // any step fails; the old file is then untouched.
  // When the target is the file that the last LoadFromFile found unreadable
  // (the same file by any spelling of its path, not one put in its place
  // since), that file is first renamed aside (MoveFileAside with the local
  // time) and SetAside() names it, even when the write then fails; when the
  // rename fails nothing is written and the result is false. Const because
  // the content does not change; only the record of the file on disk does.
  bool SaveToFile(const std::string& fileName) const;
  // Publishes the content under a name that must not exist yet (atomic as
  // SaveToFile; a file that appears meanwhile is never replaced).
  enum class TNewFileResult { Saved, Taken, Failed };
  TNewFileResult SaveToNewFile(const std::string& fileName) const;

  // True when the last LoadFromFile met a regular file that exists but gave
  // nothing: content (anything but blanks and line ends) without a section,
  // or a read error. Clear and LoadFromText keep this record; it ends when a
  // save has moved the file aside or the next LoadFromFile.
  bool LoadedUnreadable() const;
  // The new name of the unreadable file that the last SaveToFile moved
  // aside; empty when it moved none. Callers tell the operator once.
  const std::string& SetAside() const;

  void Clear();

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Integers accept decimal and "$"/"0x" hexadecimal; anything unreadable
  // gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // Accepts ',' or '.' as decimal separator; unreadable gives the default.
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
  // "1"/"0" as written; "true"/"false" and other numbers are understood too.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  // Fixed-point with '.' and the given number of decimals.
  void WriteFloat(std::string_view section, std::string_view key, double value, int decimals = 6);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // Names in file order, as first written.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;
  // "key=value" lines of a section in file order.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;

 private:
  struct TData;
  std::unique_ptr<TData> data_;
};

#pragma once

// The in-memory INI store behind every file of the system (settings, device
// list, parameter, backup, protocol and curve files).
//
// Rules kept byte for byte with the files the Windows program wrote:
// sections and keys stay in the order of first writing; names compare
// without regard to (ASCII) case; a whole file is read and written at once,
// as Windows-1252 bytes with CR LF line ends and a blank line after every
// section. Reading accepts LF or CR LF and skips a UTF-8 byte order mark.
// Blanks around names and values are trimmed on reading. A line inside a
// section that has no '=' (a comment, say) is kept in its place and written
// back as it was, but it is not a key. Of duplicate keys the first is read.
// Lines before the first section are dropped, as the original store did.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIniStore {
 public:
  TIniStore();
  ~TIniStore();
  TIniStore(const TIniStore&);
  TIniStore& operator=(const TIniStore&);
  TIniStore(TIniStore&&) noexcept;
  TIniStore& operator=(TIniStore&&) noexcept;

  // Replaces the content with the file's; a missing or unreadable file gives
  // an empty store and false.
  bool LoadFromFile(const std::string& fileName);
  void LoadFromText(std::string_view bytes);
  // The whole file as it would be written.
  std::string ToText() const;
  // Writes atomically: a temporary file in the same folder is flushed and
  // renamed over the target, so a crash never leaves half a file. False when
  // any step fails; the old file is then untouched.
  bool SaveToFile(const std::string& fileName) const;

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

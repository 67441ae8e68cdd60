#pragma once

// Changes single keys of an INI file in place. Unlike a store that parses
// and writes the whole file, every other byte stays as it was: comments,
// lines before the first section, blanks, line ends and key spelling.

#include <string>
#include <string_view>
#include <vector>

namespace relocator {

struct TIniChange {
  std::string section;
  std::string key;
  std::string value;  // Windows-1252 bytes
};

// Names compare without regard to case; of duplicate keys the first (the
// one a reader sees) changes, also across repeated sections. A missing key
// goes to the end of its section's first block, a missing section to the
// end of the file, in the file's own line ends (CR LF for a new file).
std::string SetIniValues(std::string_view text, const std::vector<TIniChange>& changes);

// Distinct keys inside sections (names without regard to case): what a
// reader can find in the file.
int CountIniEntries(std::string_view text);

// A missing file reads as empty and is no error.
bool ReadSettingsFile(const std::string& fileName, std::string& bytes, std::string& error);
// Atomic: a temporary file beside the target is renamed over it. A file
// without write permission bits is refused, even for root, as on Windows.
bool WriteSettingsFile(const std::string& fileName, const std::string& bytes, std::string& error);

}  // namespace relocator

/*
 * Reads the current user's registry from the INI file FileName names, with one section per key
 * path. Open normalizes the path and checks that some section lies at or below it. Open clears all
 * state before it loads, so a failed Open leaves ReadString returning empty.
 */
#include "relocator/registry_reader.h"

#include "relocator/special_folders.h"

namespace relocator {
namespace {

// Folds ASCII letters only; other bytes, including non-ASCII ones, compare unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The section is the key itself or one of its sub-keys.
bool IsWithin(std::string_view section, std::string_view key) {
  // A shorter section cannot be the key or below it.
  if (section.size() < key.size()) {
    return false;
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (Lower(section[i]) != Lower(key[i])) {
      return false;
    }
  }
  // The prefix must end at a path boundary. With key "\Software\A", the section "\software\a\B"
  // matches and "\Software\AB" does not. The root key "\" holds every section.
  return section.size() == key.size() || key == "\\" || section[key.size()] == '\\';
}

}  // namespace

std::string TUserRegistryKey::FileName() {
  const std::string config = ConfigHome();
  return config.empty() ? std::string() : config + "/trivalon/registry.ini";
}

// Drops empty segments. For example, "a\\\\b\\" splits into "a", "", "b" and "", which gives
// "\a\b". An empty or all-backslash path gives "\".
std::string TUserRegistryKey::NormalizeKeyPath(std::string_view path) {
  std::string normal;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      normal += '\\';
      normal += path.substr(start, end - start);
    }
    start = end + 1;
  }
  return normal.empty() ? std::string("\\") : normal;
}

// Resets first, so a failed load or a missing key leaves no earlier key open.
bool TUserRegistryKey::Open(std::string_view path) {
  open_ = false;
  ini_.Clear();
  const std::string file = FileName();
  if (file.empty() || !ini_.LoadFromFile(file)) {
    return false;
  }
  key_ = NormalizeKeyPath(path);
  for (const std::string& section : ini_.ReadSections()) {
    if (IsWithin(section, key_)) {
      open_ = true;
      break;
    }
  }
  return open_;
}

std::string TUserRegistryKey::ReadString(std::string_view name) const {
  return open_ ? ini_.ReadString(key_, name, "") : std::string();
}

}  // namespace relocator

/*
 * Keeps registry-style keys and values in INI files, one per root, reading the whole file before
 * every query and writing it back after every change, so nothing about keys is cached between
 * calls. Key paths are first brought to one form by NormalizeKeyPath; a key counts as present when
 * its own section or any sub-key section exists, matched without regard to ASCII case. OpenKey
 * records a root and key as current, and the value calls act only on that key; DeleteKey can clear
 * it again. An empty file name reads as an empty store and refuses every save.
 */
#include "platform/registry_store.h"

#include <unistd.h>

#include <charconv>
#include <utility>

#include "common/ini_store.h"
#include "platform/file_system.h"
#include "platform/xdg_paths.h"

namespace {

// ASCII-only lowering: bytes outside 'A'..'Z', including those of multi-byte characters, are
// compared as they are.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) {
      return false;
    }
  }
  return true;
}

// The key itself or one of its sub-keys.
bool IsWithin(std::string_view section, std::string_view key) {
  // Example: key "\A\B" matches sections "\a\b" and "\A\B\C" but not "\A\BC", because the byte
  // right after the prefix must be a backslash.
  if (!StartsWithNoCase(section, key)) {
    return false;
  }
  if (section.size() == key.size()) {
    return true;
  }
  // The root "\" ends in a backslash itself, so every section lies within it.
  return key == "\\" || section[key.size()] == '\\';
}

TIniStore Load(const std::string& file) {
  TIniStore ini;
  // An empty name stands for a hive without a file, which reads as having no sections.
  if (!file.empty()) {
    ini.LoadFromFile(file);
  }
  return ini;
}

bool Save(const std::string& file, const TIniStore& ini) {
  if (file.empty()) {
    return false;
  }
  // The store refuses files without write bits; a file whose bits exist but
  // are not ours (the system-wide one) must be refused as well.
  if (access(file.c_str(), F_OK) == 0 && access(file.c_str(), W_OK) != 0) {
    return false;
  }
  // Parent folders are created first; a name without a slash, or one directly below "/", needs
  // none.
  const std::size_t slash = file.rfind('/');
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(file.substr(0, slash))) {
    return false;
  }
  return ini.SaveToFile(file);
}

bool SectionWithin(const TIniStore& ini, std::string_view key) {
  for (const std::string& section : ini.ReadSections()) {
    if (IsWithin(section, key)) {
      return true;
    }
  }
  return false;
}

std::string UserRegistryFile() {
  const std::string config = XdgConfigHome();
  // Empty when no configuration home is known, which leaves the current-user hive without a file.
  return config.empty() ? std::string() : config + "/trivalon/registry.ini";
}

}  // namespace

TRegistryStore::TRegistryStore()
    : TRegistryStore(UserRegistryFile(), FindSystemConfigFile("trivalon/registry.ini")) {}

TRegistryStore::TRegistryStore(std::string currentUserFile, std::string localMachineFile)
    : currentUserFile_(std::move(currentUserFile)),
      localMachineFile_(std::move(localMachineFile)) {}

const std::string& TRegistryStore::FileName(TRegistryRoot root) const {
  // Any root other than CurrentUser maps to the local-machine file.
  return root == TRegistryRoot::CurrentUser ? currentUserFile_ : localMachineFile_;
}

// Splits on backslashes, drops empty segments and puts one backslash before each remaining
// segment, keeping case. Example: "a\\b\" yields segments "a" and "b", thus "\a\b"; an empty path
// or one made only of backslashes gives "\".
std::string TRegistryStore::NormalizeKeyPath(std::string_view path) {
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

bool TRegistryStore::KeyExists(TRegistryRoot root, std::string_view path) const {
  const std::string key = NormalizeKeyPath(path);
  // The root key exists even for a hive without a file.
  return key == "\\" || SectionWithin(Load(FileName(root)), key);
}

bool TRegistryStore::OpenKey(TRegistryRoot root, std::string_view path, bool create) {
  const std::string key = NormalizeKeyPath(path);
  // key is already normal; normalizing it again inside KeyExists leaves it unchanged.
  if (!KeyExists(root, key)) {
    // Every failure returns before the members below change, so a key opened earlier stays
    // current.
    if (!create) {
      return false;
    }
    TIniStore ini = Load(FileName(root));
    // The store has no call for an empty section; a key without values must
    // still exist once created, as it would in the registry.
    ini.LoadFromText(ini.ToText() + "[" + key + "]\r\n\r\n");
    if (!Save(FileName(root), ini)) {
      return false;
    }
  }
  root_ = root;
  key_ = key;
  open_ = true;
  return true;
}

bool TRegistryStore::ValueExists(std::string_view name) const {
  // The file is read as it is on disk now; without a current key every value is absent.
  return open_ && Load(FileName(root_)).ValueExists(key_, name);
}

std::string TRegistryStore::ReadString(std::string_view name) const {
  // An absent value and an empty one both give "".
  return open_ ? Load(FileName(root_)).ReadString(key_, name, "") : std::string();
}

bool TRegistryStore::ReadInteger(std::string_view name, int32_t& value) const {
  // Checked first because ReadString cannot tell an absent value from an empty one.
  if (!ValueExists(name)) {
    return false;
  }
  const std::string text = ReadString(name);
  int32_t parsed = 0;
  const char* end = text.data() + text.size();
  // from_chars takes an optional '-' and decimal digits only, no '+' or blanks; too large a number
  // gives result_out_of_range. Example: "42" gives 42, while "42x" stops at 'x' so last differs
  // from end; value is left untouched on every failure.
  const auto [last, error] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || error != std::errc() || last != end) {
    return false;
  }
  value = parsed;
  return true;
}

bool TRegistryStore::WriteString(std::string_view name, std::string_view value) {
  if (!open_) {
    return false;
  }
  TIniStore ini = Load(FileName(root_));
  ini.WriteString(key_, name, value);
  // The whole file is rewritten; false when Save refuses or fails.
  return Save(FileName(root_), ini);
}

bool TRegistryStore::WriteInteger(std::string_view name, int32_t value) {
  // Decimal with '-' for negatives, the form ReadInteger reads back.
  return WriteString(name, std::to_string(value));
}

bool TRegistryStore::DeleteValue(std::string_view name) {
  if (!open_) {
    return false;
  }
  TIniStore ini = Load(FileName(root_));
  // An absent value gives false without writing the file.
  if (!ini.ValueExists(key_, name)) {
    return false;
  }
  ini.DeleteKey(key_, name);
  return Save(FileName(root_), ini);
}

bool TRegistryStore::DeleteKey(TRegistryRoot root, std::string_view path) {
  const std::string key = NormalizeKeyPath(path);
  // The root itself cannot be deleted.
  if (key == "\\") {
    return false;
  }
  TIniStore ini = Load(FileName(root));
  bool found = false;
  for (const std::string& section : ini.ReadSections()) {
    // Removes the key and every sub-key section, whatever their case.
    if (IsWithin(section, key)) {
      ini.EraseSection(section);
      found = true;
    }
  }
  // When nothing matched, the file is not written.
  if (!found || !Save(FileName(root), ini)) {
    return false;
  }
  // The current key closes when it lay at or below the deleted key in the same root; after a
  // failed save it stays open.
  if (open_ && root_ == root && IsWithin(key_, key)) {
    open_ = false;
  }
  return true;
}

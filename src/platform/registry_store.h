#pragma once

// The registry of the Windows program as two INI files, so that other programs
// find the same key paths and value names ("\Software\Kestrova\Trivalon 6148",
// "Settings"):
//   current user:  $XDG_CONFIG_HOME/trivalon/registry.ini
//   local machine: the first trivalon/registry.ini over $XDG_CONFIG_DIRS,
//                  written only when that file is writable.
// A key is a section named by its absolute path ("\A\B", compared without
// regard to case); its values are the keys of that section. A key also exists
// when a sub-key does, as parent keys do on Windows.
//
// Every change is saved at once (atomically) and each call says whether the
// file could be written; the file is read afresh for every call, so two
// programs that share it see each other's changes as they would in the
// registry. Values are stored as the bytes given.

#include <cstdint>
#include <string>
#include <string_view>

enum class TRegistryRoot { CurrentUser, LocalMachine };

class TRegistryStore {
 public:
  // The XDG locations above.
  TRegistryStore();
  // Explicit files; an empty name is a hive that has no keys and takes no writes.
  TRegistryStore(std::string currentUserFile, std::string localMachineFile);

  const std::string& FileName(TRegistryRoot root) const;

  // Path "\Software\X" or "Software\X"; both name the same key.
  bool KeyExists(TRegistryRoot root, std::string_view path) const;
  // Makes the key current. Without create a missing key gives false; with
  // create the key is made (and saved) when missing.
  bool OpenKey(TRegistryRoot root, std::string_view path, bool create);
  void CloseKey() { open_ = false; }
  bool HasCurrentKey() const { return open_; }

  // Values of the current key; without one they are absent.
  bool ValueExists(std::string_view name) const;
  // Empty when absent.
  std::string ReadString(std::string_view name) const;
  // False when absent or not a decimal integer.
  bool ReadInteger(std::string_view name, int32_t& value) const;
  bool WriteString(std::string_view name, std::string_view value);
  bool WriteInteger(std::string_view name, int32_t value);
  bool DeleteValue(std::string_view name);

  // Removes the key and all its sub-keys; false when it did not exist or the
  // file could not be written. Closes the current key when it was among them.
  bool DeleteKey(TRegistryRoot root, std::string_view path);

  // "\A\B" for "A\B", "\a\\b\" and the like.
  static std::string NormalizeKeyPath(std::string_view path);

 private:
  std::string currentUserFile_;
  std::string localMachineFile_;
  TRegistryRoot root_ = TRegistryRoot::CurrentUser;
  std::string key_;
  bool open_ = false;
};

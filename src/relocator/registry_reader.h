#pragma once

// Reads the current user's registry as the main program keeps it:
// $XDG_CONFIG_HOME/trivalon/registry.ini, one section per key named by its
// absolute path ("\A\B", without regard to case), values as its keys. A
// key exists also when only a sub-key does. The tool never writes it.

#include <string>
#include <string_view>

#include "common/ini_store.h"

namespace relocator {

class TUserRegistryKey {
 public:
  // Opens an existing key; false when it does not exist.
  bool Open(std::string_view path);
  // The value's bytes; empty when absent or when no key is open.
  std::string ReadString(std::string_view name) const;

  // "\A\B" for "A\B", "\a\\b\" and the like.
  static std::string NormalizeKeyPath(std::string_view path);
  static std::string FileName();

 private:
  TIniStore ini_;
  std::string key_;
  bool open_ = false;
};

}  // namespace relocator

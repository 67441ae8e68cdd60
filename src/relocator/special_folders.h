#pragma once

// The tool's own copy of the special-folder lookup, with the main program's
// mapping: per-user folders from the XDG base and user directories, the
// "all users" folders from the section [Folders] of the first
// trivalon/folders.ini over $XDG_CONFIG_DIRS (default /etc/xdg). Without
// that file (or key) an "all users" lookup fails, so the caller's per-user
// fallback applies, as on Windows. The environment is read at every lookup.

#include <QString>

namespace relocator {

enum class TSpecialFolder {
  AppData,             // $XDG_CONFIG_HOME or ~/.config
  Documents,           // XDG_DOCUMENTS_DIR of user-dirs.dirs, or ~/Documents
  CommonAppData,       // [Folders] CommonAppData
  CommonDocuments,     // [Folders] CommonDocuments
  CommonProgramFiles,  // [Folders] CommonProgramFiles
};

// The folder ending with '/'; empty when the lookup fails.
QString SpecialFolder(TSpecialFolder kind);

// $XDG_CONFIG_HOME or ~/.config without a trailing '/'; empty without a home.
std::string ConfigHome();

}  // namespace relocator

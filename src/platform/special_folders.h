#pragma once

// The special folders the program derives its own folders from. On Linux the
// per-user folders follow the XDG base and user directories; the "all users"
// folders come from an optional system-wide file, and without it their lookup
// fails so that the caller's per-user fallback applies, as on Windows.

#include <map>
#include <string>

enum class TSpecialFolder {
  AppData,             // $XDG_CONFIG_HOME or ~/.config
  LocalAppData,        // $XDG_DATA_HOME or ~/.local/share
  Documents,           // XDG_DOCUMENTS_DIR of user-dirs.dirs, or ~/Documents
  ProgramFiles,        // ~/.local/lib (per-user programs and their data)
  Desktop,             // XDG_DESKTOP_DIR of user-dirs.dirs, or ~/Desktop
  CommonAppData,       // "all users" folders: keys of the same name in the
  CommonDocuments,     // section [Folders] of the first trivalon/folders.ini
  CommonProgramFiles,  // over $XDG_CONFIG_DIRS (default /etc/xdg)
};

class ISpecialFolders {
 public:
  virtual ~ISpecialFolders() = default;
  // The folder as a native path ending with '/'; false when the lookup fails.
  // The folder need not exist yet.
  virtual bool Lookup(TSpecialFolder kind, std::string& folder) const = 0;
};

// Reads the environment at every lookup, so tests may move HOME and XDG_*.
//
// System-wide file, for example /etc/xdg/trivalon/folders.ini:
//   [Folders]
//   CommonAppData=/var/lib
//   CommonDocuments=/srv/documents
//   CommonProgramFiles=/opt
// Only absolute paths count; a missing key makes that lookup fail.
class TXdgSpecialFolders : public ISpecialFolders {
 public:
  bool Lookup(TSpecialFolder kind, std::string& folder) const override;
};

class TFakeSpecialFolders : public ISpecialFolders {
 public:
  // A trailing '/' is added when missing, as the real lookup guarantees.
  void Set(TSpecialFolder kind, std::string folder);
  void Remove(TSpecialFolder kind) { folders_.erase(kind); }
  bool Lookup(TSpecialFolder kind, std::string& folder) const override;

 private:
  std::map<TSpecialFolder, std::string> folders_;
};

// The name of a folder kind as used in the system-wide file ("CommonAppData").
const char* SpecialFolderName(TSpecialFolder kind);

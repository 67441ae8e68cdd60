#pragma once

// Moves an installation of the older layout (settings beside the program,
// protocols and parameter files below it) to the folders the main program
// uses now, and points the settings file at them.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

#include "relocator/file_operations.h"

namespace relocator {

inline constexpr char kSettingsFileName[] = "Trivalon.ini";
// Below the special folders, as the main program has it.
inline constexpr char kBaseFolder[] = "Kestrova/Trivalon 6148/";
inline constexpr char kOldRegistryKey[] = "\\Software\\Kestrova\\Trivalon\\Directories";

// Every text ends with '/' or is empty.
struct FolderSet {
  QString Data;
  QString Param;
  QString Plugin;
  QString Application;
  QString Settings;
};

struct TRelocationOptions {
  bool CopyData = true;   // "Copy measurement files"
  bool CopyParam = true;  // "Copy device parameters"
  int Conflict = kConflictOverwrite;
  bool KeepOld = true;  // "Keep old files": copy instead of move
};

using TLog = std::function<void(const QString& line)>;

class TRelocator {
 public:
  TRelocator(TFileOperations& files, IRelocatorPrompts& prompts)
      : files_(files), prompts_(prompts) {}

  // From "Trivalon.ini" in `applicationFolder`, or without one from the
  // older layout's registry key of the current user.
  void ReadOldFolders(const QString& applicationFolder);
  void MakeNewFolders();
  // The six folder texts the window shows beside "Execute" are all set.
  bool CanExecute() const;

  // Sets the four folder keys of the old "Trivalon.ini"; everything else
  // in the file stays as it is. A missing file is an error: a file made up
  // of the four keys alone would later replace the real settings.
  bool AdjustSettingsFile(QString& error);
  bool TransferFolder(const QString& fromFolder, const QString& toFolder,
                      std::vector<TFileError>* errors = nullptr);
  // Why the content of `fromFolder` must not go to `toFolder`: it is the
  // file-system root, the home folder or above it, or it holds one of the
  // new folders. Empty when it may go. Equal old and new folders are no
  // reason: they transfer nothing.
  QString TransferRefusal(const QString& fromFolder, const QString& toFolder) const;
  // The whole run, one log line per step. False when a step was refused or
  // a file could not be copied or moved (the run goes on to its end), or
  // when an error ended it early (the error is shown and is the last line).
  bool RelocateAll(const TLog& log);

  FolderSet OldFolders;
  FolderSet NewFolders;
  TRelocationOptions Options;

 private:
  struct TSettingsCopy {
    bool found = false;  // the old folder held such files
    bool ok = true;
    std::vector<std::filesystem::path> copied;
  };
  TSettingsCopy CopySettingsFiles(const QString& mask, const TLog& log);
  // The folder of a step goes to its new place: checked and not refused.
  bool Moves(bool enabled, const QString& fromFolder, const QString& toFolder) const;

  TFileOperations& files_;
  IRelocatorPrompts& prompts_;
};

// The old application folder from the first argument after the program,
// made absolute; empty without one.
QString ApplicationFolderFromArguments(const QStringList& arguments);

// The read-me that ships beside the tool.
QString ReadMeFile(const QString& toolFolder);

}  // namespace relocator

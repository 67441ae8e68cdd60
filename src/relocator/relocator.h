#pragma once

// Moves an installation of the older layout (settings beside the program,
// protocols and parameter files below it) to the folders the main program
// uses now, and points the settings file at them.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <utility>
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
// Local time; stamps the copies of replaced settings files.
using TClock = std::function<QDateTime()>;

class TRelocator {
 public:
  TRelocator(
      TFileOperations& files, IRelocatorPrompts& prompts,
      TClock clock = [] { return QDateTime::currentDateTime(); })
      : files_(files), prompts_(prompts), clock_(std::move(clock)) {}

  // From "Trivalon.ini" in `applicationFolder`, or without one from the
  // older layout's registry key of the current user. Folders are taken as
  // spelt on disk where only the case differs.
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
  // The whole run, one log line per step. Settings files that would be
  // replaced in the new folder are asked for once; each replaced one is kept
  // as a time-stamped copy beside it. False when a step was refused or a
  // file could not be copied or moved (the run goes on to its end), or when
  // an error ended it early (the error is shown and is the last line).
  bool RelocateAll(const TLog& log);

  FolderSet OldFolders;
  FolderSet NewFolders;
  TRelocationOptions Options;
  // Lines for the result list from the last ReadOldFolders: folder names
  // that several folders on disk match when case is ignored.
  QStringList LookupNotes;

 private:
  // The settings files of one kind ("*.ini", "*.inf") on their way.
  struct TSettingsCopy {
    QString mask;
    std::vector<std::filesystem::path> sources;    // in the old folder
    std::vector<std::filesystem::path> replacing;  // sources whose target differs
    std::vector<std::filesystem::path> copied;
    std::vector<std::filesystem::path> kept;  // left in the old folder, target untouched
    bool ok = true;
  };
  TSettingsCopy FindSettingsFiles(const QString& mask) const;
  // One question for every file that would be replaced; true without any.
  bool AskReplacements(const std::vector<const TSettingsCopy*>& copies);
  void CopySettingsFiles(TSettingsCopy& copy, bool replace, const TLog& log);
  // The folder of a step goes to its new place: checked and not refused.
  bool Moves(bool enabled, const QString& fromFolder, const QString& toFolder) const;

  TFileOperations& files_;
  IRelocatorPrompts& prompts_;
  TClock clock_;
  QDateTime stamp_;  // of the copies of this run's replaced files
};

// The old application folder from the first argument after the program,
// made absolute; empty without one.
QString ApplicationFolderFromArguments(const QStringList& arguments);

// The read-me that ships beside the tool.
QString ReadMeFile(const QString& toolFolder);

}  // namespace relocator

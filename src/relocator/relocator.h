#pragma once

// Moves an installation of the older layout (settings beside the program,
// protocols and parameter files below it) to the folders the main program
// uses now, and points the settings file at them.

#include <QString>
#include <QStringList>
#include <functional>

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
  // in the file stays as it is.
  bool AdjustSettingsFile(QString& error);
  bool TransferFolder(const QString& fromFolder, const QString& toFolder);
  // The whole run, one log line per step. False when an error ended it
  // early (the error is shown and is the last line).
  bool RelocateAll(const TLog& log);

  FolderSet OldFolders;
  FolderSet NewFolders;
  TRelocationOptions Options;

 private:
  TFileOperations& files_;
  IRelocatorPrompts& prompts_;
};

// The old application folder from the first argument after the program,
// made absolute; empty without one.
QString ApplicationFolderFromArguments(const QStringList& arguments);

// The read-me that ships beside the tool.
QString ReadMeFile(const QString& toolFolder);

}  // namespace relocator

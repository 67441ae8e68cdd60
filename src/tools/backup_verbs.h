#pragma once

// trivalonctl's "backup" and "restore": the window's download and restore
// (TBackupJob) from a shell, and the backup of every active instrument of
// the device list into a new dated folder. The log goes to standard output
// as the window shows it; on a terminal a bar on standard error follows the
// work. A restore asks as the security level demands.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "parameters/backup_job.h"

class TLink;

struct TBackupArguments {
  enum class TVerb { Backup, Restore, BackupAllActive };
  TVerb Verb = TVerb::Backup;
  int Address = 0;
  std::string File;    // backup, restore (UTF-8 path)
  std::string Folder;  // --all-active DIR (UTF-8 path)
  std::string List;    // --list; empty: the program's device list
  // Unset: as the program settings say.
  std::optional<bool> HelpTexts;    // --help-texts / --no-help-texts
  std::optional<bool> AllPrograms;  // --all-programs / --named-only
  bool Yes = false;
  bool Profibus = false;
  bool Verify = false;
};

// Verb holds "backup" or "restore" and what follows it. False with the
// reason.
bool ParseBackupArguments(const std::vector<std::string>& verb, TBackupArguments& arguments,
                          std::string& problem);

// Standard input and error as far as the verbs need them; tests answer in
// their place.
class IBackupTerminal {
 public:
  virtual ~IBackupTerminal() = default;
  // Somebody can answer questions (standard input is a terminal).
  virtual bool CanAsk() const = 0;
  // Shows Prompt and reads one line (UTF-8, without its line end); with
  // Echo false the typed characters are not shown. Empty when input ended
  // or was interrupted.
  virtual std::optional<std::string> Ask(const std::string& prompt, bool echo) = 0;
  // A bar can be drawn on standard error, in at most Width() columns.
  virtual bool CanDrawBar() const = 0;
  virtual int Width() const = 0;
};

// The process's own standard input and error.
std::unique_ptr<IBackupTerminal> MakeConsoleTerminal();

struct TBackupContext {
  TLink& Link;
  // Opens the link the first time an instrument is needed; false when the
  // port cannot be opened.
  std::function<bool()> OpenLink;
  IBackupTerminal& Terminal;
  // True once SIGINT arrived: the job's "Abbrechen".
  std::function<bool()> CancelRequested;
  // The program settings: unnamed programs, help texts, "Abbruch bei
  // Fehler"; LogFolder is where "backup.log" of a single run goes.
  TBackupOptions Job;
  int SecurityLevel = 2;
  std::string MasterPassword;  // Windows-1252
  std::string DeviceList;      // the program's device list file (UTF-8)
  // Names the folder of --all-active; empty: the local clock.
  std::function<QDateTime()> Clock;
  std::ostream& Out;
  std::ostream& Err;
};

// The exit status (exit_codes.h).
int RunBackup(const TBackupArguments& arguments, TBackupContext& context);

// The exit status of a job's outcome.
int ExitStatusOf(TBackupOutcome outcome);
// Of two exit statuses the one that says worse; --all-active ends with the
// worst of its instruments.
int WorseExitStatus(int a, int b);

// Makes Parent/YYYY-MM-DD_hhmmss (then "-2", "-3" ... while taken), and
// Parent itself when missing. Empty when no folder could be made.
std::string MakeDatedFolder(const std::string& parent, const QDateTime& when);

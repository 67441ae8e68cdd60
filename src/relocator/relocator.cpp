/*
 * Relocates the old layout in a fixed order. ReadOldFolders fills OldFolders from the old settings
 * file or the registry, and MakeNewFolders fills NewFolders from special folders. Both must run
 * before RelocateAll, because CanExecute, TransferRefusal and Moves read those sets. RelocateAll
 * then adjusts the old settings file, copies the *.ini and *.inf settings files after one
 * replacement question, and deletes the originals that arrived. After that it deletes the demo
 * folder and transfers the data and parameter folders. AskReplacements sets stamp_ before
 * CopySettingsFiles uses it, so every backup of a run carries the same time stamp.
 */
#include "relocator/relocator.h"

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/ansi.h"
#include "common/ini_store.h"
#include "relocator/folder_paths.h"
#include "relocator/registry_reader.h"
#include "relocator/settings_file.h"
#include "relocator/special_folders.h"

namespace fs = std::filesystem;

namespace relocator {
namespace {

// The first lookup of a fallback chain that succeeds.
QString FirstFolder(std::initializer_list<TSpecialFolder> chain) {
  // Tries each kind in the given order. For {CommonAppData, AppData} with no common folder, the
  // result is the user's AppData folder.
  for (TSpecialFolder kind : chain) {
    QString folder = SpecialFolder(kind);
    if (!folder.isEmpty()) {
      return folder;
    }
  }
  return {};
}

// Without a special folder the result stays empty rather than a path
// relative to wherever the tool runs.
QString Below(const QString& folder, const QString& rest) {
  // For example, Below(documents, "Data/") gives documents + kBaseFolder + "Data/", so the result
  // keeps the trailing '/' that FolderSet requires.
  return folder.isEmpty() ? QString() : folder + QString::fromLatin1(kBaseFolder) + rest;
}

bool FolderExists(const QString& folder) {
  std::error_code ec;
  // With the error_code overload, a failing check counts as "no folder" instead of throwing.
  return !folder.isEmpty() && fs::is_directory(ToPath(folder), ec);
}

// Only an empty folder goes, as on Windows.
bool RemoveEmptyFolder(const QString& folder) {
  std::error_code ec;
  // fs::remove fails on a non-empty directory, so leftover files keep the folder. A folder that is
  // already gone also gives false.
  return !folder.isEmpty() && fs::remove(ToPath(folder), ec) && !ec;
}

bool IsFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// Drops the error text. A missing file reads as empty, because ReadSettingsFile succeeds with no
// bytes on ENOENT.
std::string BytesOf(const fs::path& file) {
  std::string bytes;
  std::string error;
  ReadSettingsFile(file.string(), bytes, error);
  return bytes;
}

// Gives 0 for a file that cannot be read and for a missing one.
int EntriesIn(const fs::path& file) {
  std::string bytes;
  std::string error;
  return ReadSettingsFile(file.string(), bytes, error) ? CountIniEntries(bytes) : 0;
}

QString Quoted(const QString& text) {
  return QLatin1Char('"') + text + QLatin1Char('"');
}

QString Quoted(const fs::path& path) {
  return Quoted(FromPath(path));
}

// `folder` as spelt on disk; a note when several folders differ from it only
// in case and none was taken.
QString OnDisk(const QString& folder, QStringList& notes) {
  QStringList ambiguous;
  const QString found = MatchFolderCase(folder, &ambiguous);
  if (!ambiguous.isEmpty()) {
    for (QString& candidate : ambiguous) {
      candidate = Quoted(candidate);
    }
    notes.push_back(QStringLiteral("Not found: %1; %2 differ from it only in case, none was taken")
                        .arg(Quoted(folder), ambiguous.join(QStringLiteral(", "))));
  }
  return found;
}

// Writes one line per failed file. `move` only picks the verb the line uses.
void LogFileErrors(const TLog& log, bool move, const std::vector<TFileError>& errors) {
  const QString verb = move ? QStringLiteral("move") : QStringLiteral("copy");
  for (const TFileError& error : errors) {
    log(QStringLiteral("Could not %1 %2 to %3: %4")
            .arg(verb, Quoted(error.source), Quoted(error.target),
                 QString::fromLocal8Bit(error.code.message())));
  }
}

}  // namespace

// Clears both outputs first, so LookupNotes only ever holds notes from this lookup. Settings is
// always the application folder in the old layout.
void TRelocator::ReadOldFolders(const QString& applicationFolder) {
  OldFolders = FolderSet{};
  LookupNotes.clear();
  QString data;
  QString param;
  if (!applicationFolder.isEmpty()) {
    // Appending the separator lets file names and "DATA"/"PARAM" be appended directly below.
    OldFolders.Application = OnDisk(WithSeparator(applicationFolder), LookupNotes);
    OldFolders.Settings = OldFolders.Application;
    TIniStore ini;
    ini.LoadFromFile(ToPath(OldFolders.Settings + QLatin1String(kSettingsFileName)).string());
    // When the settings file has no Directory key, the old default is used: a DATA or PARAM folder
    // inside the application folder.
    data = ini.ValueExists("DATA", "Directory")
               ? AnsiToQString(ini.ReadString("DATA", "Directory", ""))
               : OldFolders.Application + QLatin1String("DATA");
    param = ini.ValueExists("PARAM", "Directory")
                ? AnsiToQString(ini.ReadString("PARAM", "Directory", ""))
                : OldFolders.Application + QLatin1String("PARAM");
  } else {
    TUserRegistryKey key;
    // Without the key, every old folder stays empty, so CanExecute is false.
    if (!key.Open(kOldRegistryKey)) {
      return;
    }
    data = AnsiToQString(key.ReadString("Datafiles"));
    param = AnsiToQString(key.ReadString("Parameter"));
    OldFolders.Application =
        OnDisk(WithSeparator(AnsiToQString(key.ReadString("Application"))), LookupNotes);
    OldFolders.Settings = OldFolders.Application;
  }
  // Both folder texts go through StoredFolder with the application folder, and each then gets its
  // on-disk spelling.
  OldFolders.Data = OnDisk(StoredFolder(data, OldFolders.Application), LookupNotes);
  OldFolders.Param = OnDisk(StoredFolder(param, OldFolders.Application), LookupNotes);
}

// Each new folder is empty when every lookup in its chain fails. CanExecute then refuses the run,
// except for Plugin, which it does not check.
void TRelocator::MakeNewFolders() {
  NewFolders = FolderSet{};
  const QString appData = FirstFolder({TSpecialFolder::CommonAppData, TSpecialFolder::AppData});
  const QString programs = FirstFolder(
      {TSpecialFolder::CommonProgramFiles, TSpecialFolder::CommonAppData, TSpecialFolder::AppData});
  const QString documents =
      FirstFolder({TSpecialFolder::CommonDocuments, TSpecialFolder::Documents});
  NewFolders.Settings = Below(appData, QString());
  NewFolders.Plugin = Below(programs, QStringLiteral("Plug-In/"));
  NewFolders.Data = Below(documents, QStringLiteral("Data/"));
  NewFolders.Param = Below(documents, QStringLiteral("Param/"));
}

// Application and Plugin are not required: Application may be empty in the registry case, and
// Plugin is only written into the settings file.
bool TRelocator::CanExecute() const {
  for (const QString* text : {&OldFolders.Settings, &OldFolders.Data, &OldFolders.Param,
                              &NewFolders.Settings, &NewFolders.Data, &NewFolders.Param}) {
    if (text->isEmpty()) {
      return false;
    }
  }
  return true;
}

bool TRelocator::AdjustSettingsFile(QString& error) {
  if (OldFolders.Settings.isEmpty()) {
    error = QStringLiteral("No folder of the old settings.");
    return false;
  }
  const std::string file = ToPath(OldFolders.Settings + QLatin1String(kSettingsFileName)).string();
  std::error_code exists;
  // The existence check is needed because ReadSettingsFile reports a missing file as success with
  // empty bytes. Without it, the write would create a file holding only the four keys. The ENOENT
  // text keeps the message in the same wording as ReadSettingsFile's errors.
  if (!fs::exists(file, exists)) {
    error = QStringLiteral("Cannot open file %1. %2")
                .arg(Quoted(QString::fromStdString(file)),
                     QString::fromLocal8Bit(
                         std::make_error_code(std::errc::no_such_file_or_directory).message()));
    return false;
  }
  std::string bytes;
  std::string message;
  // The main program writes GENERAL/Directory but never reads it; after the
  // move the settings live in the new settings folder, so that is the truth.
  const std::vector<TIniChange> changes = {
      {"GENERAL", "Directory", QStringToAnsi(NewFolders.Settings)},
      // A refused folder stays where the settings say it is.
      {"DATA", "Directory",
       QStringToAnsi(Moves(Options.CopyData, OldFolders.Data, NewFolders.Data) ? NewFolders.Data
                                                                               : OldFolders.Data)},
      {"PARAM", "Directory",
       QStringToAnsi(Moves(Options.CopyParam, OldFolders.Param, NewFolders.Param)
                         ? NewFolders.Param
                         : OldFolders.Param)},
      {"PLUGIN", "Directory", QStringToAnsi(NewFolders.Plugin)},
  };
  // Reads and writes the whole file, changing only these four values. WriteSettingsFile replaces
  // it through a renamed temp file, so a failed write leaves the old file as it was.
  if (!ReadSettingsFile(file, bytes, message) ||
      !WriteSettingsFile(file, SetIniValues(bytes, changes), message)) {
    error = QString::fromLocal8Bit(message);
    return false;
  }
  return true;
}

bool TRelocator::TransferFolder(const QString& fromFolder, const QString& toFolder,
                                std::vector<TFileError>* errors) {
  // Nothing to do counts as success. This covers an empty folder and old and new being the same
  // folder.
  if (fromFolder.isEmpty() || toFolder.isEmpty() || SameFolder(fromFolder, toFolder)) {
    return true;
  }
  std::error_code ec;
  // The error is ignored; a target that cannot be created makes the copy or move fail and report
  // its files.
  fs::create_directories(ToPath(toFolder), ec);
  const QString pattern = WithSeparator(fromFolder) + QLatin1String("*.*");
  // KeepOld picks copy over move. Options.Conflict decides what happens to files that already
  // exist in the target.
  return Options.KeepOld
             ? files_.CopyFiles(pattern, toFolder, kProgressFull, Options.Conflict, nullptr, errors)
             : files_.MoveFiles(pattern, toFolder, kProgressFull, Options.Conflict, nullptr,
                                errors);
}

QString TRelocator::TransferRefusal(const QString& fromFolder, const QString& toFolder) const {
  if (fromFolder.isEmpty()) {
    return {};
  }
  const fs::path from = ToPath(fromFolder);
  const fs::path root = ToPath(QStringLiteral("/"));
  // Going by the messages, IsWithin(a, b) holds when a lies at or below b. So this catches `from`
  // being the root itself.
  if (IsWithin(root, from)) {
    return QStringLiteral("%1 is the root of the file system").arg(Quoted(fromFolder));
  }
  // Old settings may point anywhere; moving the home folder would take the
  // user's own files and keys with it.
  const QString home = WithSeparator(QDir::homePath());
  if (IsWithin(ToPath(home), from)) {
    // Containment both ways means the two folders are equal.
    return IsWithin(from, ToPath(home))
               ? QStringLiteral("%1 is the home folder").arg(Quoted(fromFolder))
               : QStringLiteral("%1 contains the home folder %2")
                     .arg(Quoted(fromFolder), Quoted(home));
  }
  for (const QString* folder :
       {&NewFolders.Settings, &NewFolders.Data, &NewFolders.Param, &NewFolders.Plugin}) {
    // Skips the step's own target when it is the same folder as the source. In that case
    // TransferFolder moves nothing, so an old data folder equal to the new one is not refused.
    if (folder->isEmpty() || (*folder == toFolder && SameFolder(fromFolder, toFolder))) {
      continue;
    }
    const fs::path folderPath = ToPath(*folder);
    if (IsWithin(folderPath, from)) {
      return (IsWithin(from, folderPath) ? QStringLiteral("%1 is the new folder %2")
                                         : QStringLiteral("%1 contains the new folder %2"))
          .arg(Quoted(fromFolder), Quoted(*folder));
    }
  }
  return {};
}

// Applies the same test as the RelocateAll step loop, so the settings file points at the new
// folder exactly when the step will not refuse it.
bool TRelocator::Moves(bool enabled, const QString& fromFolder, const QString& toFolder) const {
  return enabled && TransferRefusal(fromFolder, toFolder).isEmpty();
}

TRelocator::TSettingsCopy TRelocator::FindSettingsFiles(const QString& mask) const {
  TSettingsCopy copy;
  copy.mask = mask;
  // The mask is appended to OldFolders.Settings, which ends with '/', so the pattern stays inside
  // the old settings folder.
  ListMatches(OldFolders.Settings + mask, copy.sources);
  for (const fs::path& source : copy.sources) {
    const fs::path target = ToPath(NewFolders.Settings) / source.filename();
    std::error_code ec;
    // A file that would arrive unchanged replaces nothing worth a question.
    if (IsFile(source) && IsFile(target) && !fs::equivalent(source, target, ec) &&
        BytesOf(source) != BytesOf(target)) {
      copy.replacing.push_back(source);
    }
  }
  return copy;
}

bool TRelocator::AskReplacements(const std::vector<const TSettingsCopy*>& copies) {
  std::vector<TSettingsReplacement> files;
  for (const TSettingsCopy* copy : copies) {
    for (const fs::path& source : copy->replacing) {
      const fs::path target = ToPath(NewFolders.Settings) / source.filename();
      files.push_back({FromPath(target), EntriesIn(target), FromPath(source), EntriesIn(source)});
    }
  }
  if (files.empty()) {
    return true;
  }
  // The stamp is taken only when there is something to replace, just before the question, and is
  // shared by every backup this run makes.
  stamp_ = clock_();
  return prompts_.AskReplaceSettingsFiles(files);
}

// Sources not in `replacing` are copied with no question: their target is absent, identical or the
// same file. Declined or unbacked ones go to `kept` and are never deleted later. Only files that
// CopyItems reports as copied can be removed from the old folder afterwards.
void TRelocator::CopySettingsFiles(TSettingsCopy& copy, bool replace, const TLog& log) {
  if (copy.sources.empty()) {
    log(QStringLiteral("Skipped: no %1 file in %2")
            .arg(Quoted(copy.mask), Quoted(OldFolders.Settings)));
    return;
  }
  std::vector<fs::path> accepted;
  for (const fs::path& source : copy.sources) {
    if (std::find(copy.replacing.begin(), copy.replacing.end(), source) != copy.replacing.end()) {
      const fs::path target = ToPath(NewFolders.Settings) / source.filename();
      if (!replace) {
        log(QStringLiteral("Not replaced: %1").arg(Quoted(target)));
        copy.kept.push_back(source);
        continue;
      }
      // The settings in the new folder may be the ones the program runs
      // with; they must survive a wrong answer.
      fs::path backup;
      std::error_code ec;
      // If no backup can be made, the target is not overwritten, and `ok` turns false so the run
      // reports it.
      if (!KeepBackup(target, stamp_, backup, ec)) {
        log(QStringLiteral("Not replaced: no copy of %1 could be kept: %2")
                .arg(Quoted(target), QString::fromLocal8Bit(ec.message())));
        copy.kept.push_back(source);
        copy.ok = false;
        continue;
      }
      log(QStringLiteral("Previous file kept as %1").arg(Quoted(backup)));
    }
    accepted.push_back(source);
  }
  if (!accepted.empty()) {
    std::vector<TFileError> errors;
    // Overwriting is fine here, since every replaced target was either approved and backed up or
    // was not present with different bytes.
    if (!files_.CopyItems(accepted, NewFolders.Settings, kProgressFull, kConflictOverwrite,
                          &copy.copied, &errors)) {
      copy.ok = false;
    }
    LogFileErrors(log, false, errors);
  }
}

bool TRelocator::RelocateAll(const TLog& log) {
  // Nothing is logged or changed when a required folder text is empty.
  if (!CanExecute()) {
    return false;
  }
  bool complete = true;
  log(QStringLiteral("*** Start ***"));
  for (const QString& note : LookupNotes) {
    log(note);
  }

  log(QStringLiteral("Adjusting \"Trivalon.ini\""));
  const fs::path oldIni = ToPath(OldFolders.Settings + QLatin1String(kSettingsFileName));
  std::error_code ec;
  // A missing old file is only skipped here. AdjustSettingsFile would treat it as an error, and
  // that would stop the whole run.
  if (!fs::exists(oldIni, ec)) {
    // Already relocated, or never there: a file written now would hold
    // nothing but the folder keys.
    log(QStringLiteral("Skipped: %1 not found").arg(Quoted(oldIni)));
  } else if (QString error; !AdjustSettingsFile(error)) {
    log(error);
    prompts_.ShowError(error);
    return false;
  }

  log(QStringLiteral("Creating settings directory"));
  // A failure here is ignored; the copies below fail and log their files.
  fs::create_directories(ToPath(NewFolders.Settings), ec);

  // Only what arrived in the new folder may go from the old one; deleting
  // settings that were not copied would lose them.
  TSettingsCopy settings = FindSettingsFiles(QStringLiteral("*.ini"));
  TSettingsCopy devices = FindSettingsFiles(QStringLiteral("*.inf"));
  // One answer covers both kinds of files. When nothing would be replaced, the answer is true and
  // has no effect.
  const bool replace = AskReplacements({&settings, &devices});
  log(QStringLiteral("Moving setting files (*.ini)"));
  CopySettingsFiles(settings, replace, log);
  if (!settings.ok) {
    log(QStringLiteral("Application settings could not be copied!"));
  }
  log(QStringLiteral("Moving setting files (*.inf)"));
  CopySettingsFiles(devices, replace, log);
  if (!devices.ok) {
    log(QStringLiteral("Device settings could not be copied!"));
  }
  complete = complete && settings.ok && devices.ok;

  // The references point at the local settings and devices copies, which outlive the loop.
  struct TDeletion {
    const char* heading;
    const char* mask;
    const TSettingsCopy& copy;
    const char* notRemoved;
  };
  const TDeletion deletions[] = {
      {"Deleting old setting files (*.ini)", "*.ini", settings,
       "Application settings could not be removed!"},
      {"Deleting old setting files (*.inf)", "*.inf", devices,
       "Device settings could not be removed!"},
  };
  for (const TDeletion& deletion : deletions) {
    log(QString::fromLatin1(deletion.heading));
    if (deletion.copy.sources.empty()) {
      log(QStringLiteral("Skipped: no %1 file in %2")
              .arg(Quoted(QString::fromLatin1(deletion.mask)), Quoted(OldFolders.Settings)));
      continue;
    }
    // Kept files are named so the log says why they stayed behind.
    for (const fs::path& kept : deletion.copy.kept) {
      log(QStringLiteral("Not deleted: %1 was not copied").arg(Quoted(kept)));
    }
    // When every source was kept, the "Not deleted" lines already explain it, so no "Skipped" line
    // follows.
    if (deletion.copy.copied.empty()) {
      if (deletion.copy.kept.empty()) {
        log(QStringLiteral("Skipped: no file was copied"));
      }
    } else if (!files_.DeleteItems(deletion.copy.copied, kProgressNone, false)) {
      log(QString::fromLatin1(deletion.notRemoved));
    }
  }

  QStringList demoNotes;
  const QString demo = OldFolders.Application.isEmpty()
                           ? QString()
                           : OnDisk(OldFolders.Application + QLatin1String("Demo"), demoNotes);
  for (const QString& note : demoNotes) {
    log(note);
  }
  if (FolderExists(demo)) {
    log(QStringLiteral("Moving demo files"));
    files_.DeleteFiles(demo + QLatin1String("/*.*"), kProgressNone, false);
    if (!RemoveEmptyFolder(demo)) {
      log(QStringLiteral("Folder of Demo-Data could not be removed!"));
    }
  }

  struct TStep {
    bool enabled;
    const QString& from;
    const QString& to;
    const char* moving;
    const char* notRemoved;
    const char* notFound;
    const char* refused;
  };
  const TStep steps[] = {
      {Options.CopyData, OldFolders.Data, NewFolders.Data, "Moving measurement protocols",
       "Old folder for measurement protocols could not be removed!",
       "Folder for measurement protocols not found",
       "Folder for measurement protocols not moved: "},
      {Options.CopyParam, OldFolders.Param, NewFolders.Param, "Moving device settings",
       "Old folder for device settings could not be removed!",
       "Folder for device settings not found", "Folder for device settings not moved: "},
  };
  // A disabled step is silent. A refused step logs why and makes the run incomplete. A missing old
  // folder is only logged and does not make the run incomplete.
  for (const TStep& step : steps) {
    if (!step.enabled) {
      continue;
    }
    if (const QString refusal = TransferRefusal(step.from, step.to); !refusal.isEmpty()) {
      log(QString::fromLatin1(step.refused) + refusal);
      complete = false;
      continue;
    }
    if (!FolderExists(step.from)) {
      log(QString::fromLatin1(step.notFound));
      continue;
    }
    log(QString::fromLatin1(step.moving));
    std::vector<TFileError> errors;
    if (!TransferFolder(step.from, step.to, &errors)) {
      complete = false;
    }
    // The verb follows KeepOld, because TransferFolder copied when it was set and moved otherwise.
    LogFileErrors(log, !Options.KeepOld, errors);
    // After a move, only an empty folder is removed, so files that failed to move keep the old
    // folder in place.
    if (!Options.KeepOld && !RemoveEmptyFolder(step.from)) {
      log(QString::fromLatin1(step.notRemoved));
    }
  }

  log(QStringLiteral("*** Done ***"));
  return complete;
}

QString ApplicationFolderFromArguments(const QStringList& arguments) {
  if (arguments.size() < 2 || arguments.at(1).isEmpty()) {
    return {};
  }
  // A relative argument is resolved against the current folder and cleaned. For example, with the
  // current folder /opt and the argument "x/../app", the result is "/opt/app" with a separator
  // added.
  return WithSeparator(QDir::cleanPath(QDir::current().absoluteFilePath(arguments.at(1))));
}

QString ReadMeFile(const QString& toolFolder) {
  return WithSeparator(toolFolder) + QStringLiteral("ReadMe/MoveReadMe.txt");
}

}  // namespace relocator

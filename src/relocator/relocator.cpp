#include "relocator/relocator.h"

#include <QDir>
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
  return folder.isEmpty() ? QString() : folder + QString::fromLatin1(kBaseFolder) + rest;
}

bool FolderExists(const QString& folder) {
  std::error_code ec;
  return !folder.isEmpty() && fs::is_directory(ToPath(folder), ec);
}

// Only an empty folder goes, as on Windows.
bool RemoveEmptyFolder(const QString& folder) {
  std::error_code ec;
  return !folder.isEmpty() && fs::remove(ToPath(folder), ec) && !ec;
}

}  // namespace

void TRelocator::ReadOldFolders(const QString& applicationFolder) {
  OldFolders = FolderSet{};
  QString data;
  QString param;
  if (!applicationFolder.isEmpty()) {
    OldFolders.Application = WithSeparator(applicationFolder);
    OldFolders.Settings = OldFolders.Application;
    TIniStore ini;
    ini.LoadFromFile(ToPath(OldFolders.Settings + QLatin1String(kSettingsFileName)).string());
    data = ini.ValueExists("DATA", "Directory")
               ? AnsiToQString(ini.ReadString("DATA", "Directory", ""))
               : OldFolders.Application + QLatin1String("DATA");
    param = ini.ValueExists("PARAM", "Directory")
                ? AnsiToQString(ini.ReadString("PARAM", "Directory", ""))
                : OldFolders.Application + QLatin1String("PARAM");
  } else {
    TUserRegistryKey key;
    if (!key.Open(kOldRegistryKey)) {
      return;
    }
    data = AnsiToQString(key.ReadString("Datafiles"));
    param = AnsiToQString(key.ReadString("Parameter"));
    OldFolders.Application = WithSeparator(AnsiToQString(key.ReadString("Application")));
    OldFolders.Settings = OldFolders.Application;
  }
  OldFolders.Data = StoredFolder(data, OldFolders.Application);
  OldFolders.Param = StoredFolder(param, OldFolders.Application);
}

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
  std::string bytes;
  std::string message;
  // The main program writes GENERAL/Directory but never reads it; after the
  // move the settings live in the new settings folder, so that is the truth.
  const std::vector<TIniChange> changes = {
      {"GENERAL", "Directory", QStringToAnsi(NewFolders.Settings)},
      {"DATA", "Directory", QStringToAnsi(Options.CopyData ? NewFolders.Data : OldFolders.Data)},
      {"PARAM", "Directory",
       QStringToAnsi(Options.CopyParam ? NewFolders.Param : OldFolders.Param)},
      {"PLUGIN", "Directory", QStringToAnsi(NewFolders.Plugin)},
  };
  if (!ReadSettingsFile(file, bytes, message) ||
      !WriteSettingsFile(file, SetIniValues(bytes, changes), message)) {
    error = QString::fromLocal8Bit(message);
    return false;
  }
  return true;
}

bool TRelocator::TransferFolder(const QString& fromFolder, const QString& toFolder) {
  if (fromFolder.isEmpty() || toFolder.isEmpty() || SameFolder(fromFolder, toFolder)) {
    return true;
  }
  std::error_code ec;
  fs::create_directories(ToPath(toFolder), ec);
  const QString pattern = WithSeparator(fromFolder) + QLatin1String("*.*");
  return Options.KeepOld ? files_.CopyFiles(pattern, toFolder, kProgressFull, Options.Conflict)
                         : files_.MoveFiles(pattern, toFolder, kProgressFull, Options.Conflict);
}

bool TRelocator::RelocateAll(const TLog& log) {
  if (!CanExecute()) {
    return false;
  }
  log(QStringLiteral("*** Start ***"));

  log(QStringLiteral("Adjusting \"Trivalon.ini\""));
  QString error;
  if (!AdjustSettingsFile(error)) {
    log(error);
    prompts_.ShowError(error);
    return false;
  }

  log(QStringLiteral("Creating settings directory"));
  std::error_code ec;
  fs::create_directories(ToPath(NewFolders.Settings), ec);

  // Only what arrived in the new folder may go from the old one; deleting
  // settings that were not copied would lose them.
  std::vector<fs::path> settingsCopied;
  log(QStringLiteral("Moving setting files (*.ini)"));
  if (!files_.CopyFiles(OldFolders.Settings + QLatin1String("*.ini"), NewFolders.Settings,
                        kProgressFull, kConflictOverwrite, &settingsCopied)) {
    log(QStringLiteral("Application settings could not be copied!"));
  }
  std::vector<fs::path> devicesCopied;
  log(QStringLiteral("Moving setting files (*.inf)"));
  if (!files_.CopyFiles(OldFolders.Settings + QLatin1String("*.inf"), NewFolders.Settings,
                        kProgressFull, kConflictOverwrite, &devicesCopied)) {
    log(QStringLiteral("Device settings could not be copied!"));
  }

  log(QStringLiteral("Deleting old setting files (*.ini)"));
  if (!files_.DeleteItems(settingsCopied, kProgressNone, false)) {
    log(QStringLiteral("Application settings could not be removed!"));
  }
  log(QStringLiteral("Deleting old setting files (*.inf)"));
  if (!files_.DeleteItems(devicesCopied, kProgressNone, false)) {
    log(QStringLiteral("Device settings could not be removed!"));
  }

  const QString demo = OldFolders.Application + QLatin1String("Demo");
  if (!OldFolders.Application.isEmpty() && FolderExists(demo)) {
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
  };
  const TStep steps[] = {
      {Options.CopyData, OldFolders.Data, NewFolders.Data, "Moving measurement protocols",
       "Old folder for measurement protocols could not be removed!",
       "Folder for measurement protocols not found"},
      {Options.CopyParam, OldFolders.Param, NewFolders.Param, "Moving device settings",
       "Old folder for device settings could not be removed!",
       "Folder for device settings not found"},
  };
  for (const TStep& step : steps) {
    if (!step.enabled) {
      continue;
    }
    if (!FolderExists(step.from)) {
      log(QString::fromLatin1(step.notFound));
      continue;
    }
    log(QString::fromLatin1(step.moving));
    TransferFolder(step.from, step.to);
    if (!Options.KeepOld && !RemoveEmptyFolder(step.from)) {
      log(QString::fromLatin1(step.notRemoved));
    }
  }

  log(QStringLiteral("*** Done ***"));
  return true;
}

QString ApplicationFolderFromArguments(const QStringList& arguments) {
  if (arguments.size() < 2 || arguments.at(1).isEmpty()) {
    return {};
  }
  return WithSeparator(QDir::cleanPath(QDir::current().absoluteFilePath(arguments.at(1))));
}

QString ReadMeFile(const QString& toolFolder) {
  return WithSeparator(toolFolder) + QStringLiteral("ReadMe/MoveReadMe.txt");
}

}  // namespace relocator

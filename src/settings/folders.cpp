/*
 * Works out where the program keeps its files from the program's own path, the platform's special
 * folders and the settings file. ResolveFolders chooses portable mode when an ini file sits beside
 * the program. Otherwise it builds the default bases from special-folder lookups. It then lets
 * each DATA, PARAM and PLUGIN "Directory" entry replace its default through ResolveFolderPath.
 * Every non-empty result is made to end in '/' by AsFolder; CreateFolders and SameFolder then work
 * on these strings.
 */
#include "settings/folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/ansi.h"
#include "common/ini_store.h"

namespace {

std::string WithSlashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// An empty path stays empty, so a failed lookup or an unset folder never turns into "/".
std::string AsFolder(std::string path) {
  if (!path.empty() && path.back() != '/') {
    path.push_back('/');
  }
  return path;
}

// The first lookup that succeeds; the per-user folder is the fallback for an
// "all users" folder that the installation does not define.
std::string LookupWithFallback(const ISpecialFolders& special, TSpecialFolder first,
                               TSpecialFolder fallback) {
  std::string folder;
  // The || stops at the first lookup that succeeds; when both fail the result is empty, and
  // callers then append kProductSubFolder to nothing.
  if (special.Lookup(first, folder) || special.Lookup(fallback, folder)) {
    return AsFolder(folder);
  }
  return {};
}

}  // namespace

std::string ResolveFolderPath(std::string_view text, const std::string& programFolder) {
  if (text.empty()) {
    return {};
  }
  std::string path = AsFolder(WithSlashes(text));
  if (path.starts_with("./")) {
    return AsFolder(programFolder) + path.substr(2);
  }
  if (!path.starts_with("../")) {
    return path;
  }
  std::string base = AsFolder(programFolder);
  // Each "../" removes one trailing folder from the base: with base "C:/A/B/" and text
  // "..\..\Data", base goes "C:/A/B/" → "C:/A/" → "C:/" and the result is "C:/Data/".
  while (path.starts_with("../")) {
    path.erase(0, 3);
    // Drop the last folder of the base; the root stays.
    if (base.size() > 1) {
      const std::size_t cut = base.rfind('/', base.size() - 2);
      base.erase(cut == std::string::npos ? 0 : cut + 1);
    }
  }
  return base + path;
}

TFolders ResolveFolders(const std::string& programPath, const ISpecialFolders& special) {
  namespace fs = std::filesystem;
  TFolders f;
  const fs::path program(programPath);
  f.ProgramFolder = AsFolder(program.parent_path().string());
  f.ProgramName = program.stem().string();

  std::string dataBase;
  std::string pluginBase;
  const std::string portableFile = f.ProgramFolder + f.ProgramName + ".ini";
  std::error_code ec;
  // With the error_code overload a failing check does not throw; any error counts as not portable.
  if (fs::is_regular_file(portableFile, ec)) {
    f.Portable = true;
    f.ApplicationFolder = f.ProgramFolder;
    dataBase = f.ProgramFolder;
    pluginBase = f.ProgramFolder;
  } else {
    const std::string appBase =
        LookupWithFallback(special, TSpecialFolder::CommonAppData, TSpecialFolder::AppData);
    f.ApplicationFolder = appBase + kProductSubFolder;
    dataBase =
        LookupWithFallback(special, TSpecialFolder::CommonDocuments, TSpecialFolder::Documents) +
        kProductSubFolder;
    std::string programFiles;
    // Plug-ins go below the common program files folder when the lookup succeeds, otherwise below
    // the same base as the application folder.
    pluginBase =
        (special.Lookup(TSpecialFolder::CommonProgramFiles, programFiles) ? AsFolder(programFiles)
                                                                          : appBase) +
        kProductSubFolder;
  }
  f.SettingsFile = f.ApplicationFolder + f.ProgramName + ".ini";

  TIniStore settings;
  settings.LoadFromFile(f.SettingsFile);
  // The file holds Windows-1252 text; the file system takes UTF-8 names.
  auto configured = [&](const char* section, const std::string& defaultFolder) {
    // The check is ValueExists rather than an empty default: a key present with an empty value
    // gives an empty folder, which ResolveFolderPath keeps empty and CreateFolders skips.
    return settings.ValueExists(section, "Directory")
               ? AnsiToUtf8(settings.ReadString(section, "Directory", ""))
               : defaultFolder;
  };
  f.DataFolder = ResolveFolderPath(configured("DATA", dataBase + "Data/"), f.ProgramFolder);
  f.ParameterFolder = ResolveFolderPath(configured("PARAM", dataBase + "Param/"), f.ProgramFolder);
  f.PluginFolder =
      ResolveFolderPath(configured("PLUGIN", pluginBase + "Plug-In/"), f.ProgramFolder);
  return f;
}

bool CreateFolders(const TFolders& folders) {
  bool ok = true;
  for (const std::string* folder : {&folders.ApplicationFolder, &folders.DataFolder,
                                    &folders.ParameterFolder, &folders.PluginFolder}) {
    if (folder->empty()) {
      continue;
    }
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    // Once ok is false, && skips the is_directory test, but create_directories still runs for each
    // remaining folder.
    ok = ok && std::filesystem::is_directory(*folder, ec);
  }
  return ok;
}

bool SameFolder(std::string_view a, std::string_view b) {
  std::string x = AsFolder(WithSlashes(a));
  std::string y = AsFolder(WithSlashes(b));
  auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  };
  lower(x);
  lower(y);
  return x == y;
}

#pragma once

// Where the program's files live. Fixed at start and in effect until the end;
// the settings dialog edits configured copies that apply at the next start.

#include <string>
#include <string_view>

#include "platform/special_folders.h"

// The company and product folder below each base folder.
inline constexpr const char* kProductSubFolder = "Kestrova/Trivalon 6148/";

struct TFolders {
  std::string ProgramFolder;      // folder of the running program, with '/'
  std::string ProgramName;        // its base name without extension
  std::string ApplicationFolder;  // "Trivalon.ini", "user.ini", "devices.inf"
  std::string DataFolder;         // measurement protocols
  std::string ParameterFolder;    // parameter files
  std::string PluginFolder;       // plug-ins
  std::string SettingsFile;       // the program settings file
  bool Portable = false;          // settings file beside the program
};

// A configured folder text as a folder path: empty stays empty; a trailing
// separator is added; ".\" is relative to the program folder, each leading
// "..\" drops one folder of it; anything else is used as it is. Either
// separator is accepted, the result uses '/'.
std::string ResolveFolderPath(std::string_view text, const std::string& programFolder);

// Resolves every folder for the program at ProgramPath. Portable mode when a
// file ProgramPath-without-extension + ".ini" exists beside it.
TFolders ResolveFolders(const std::string& programPath, const ISpecialFolders& special);

// Creates the application, data, parameter and plug-in folders with all
// missing parents; false when one of them cannot be made.
bool CreateFolders(const TFolders& folders);

// Compares folders as Windows did: without regard to case and to a trailing
// separator or its kind.
bool SameFolder(std::string_view a, std::string_view b);

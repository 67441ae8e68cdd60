/*
 * Places each program folder below the temporary folder with a trailing '/', puts the settings
 * file in the application folder, and creates the folders before returning.
 */
#pragma once

// The program's folders inside a test's temporary folder, created.

#include "settings/folders.h"
#include "support/temp_folder.h"

inline TFolders TestFolders(const TTempFolder& temp) {
  TFolders folders;
  const std::string root = temp.Path().string();
  folders.ProgramFolder = root + "/bin/";
  folders.ApplicationFolder = root + "/app/";
  folders.DataFolder = root + "/data/";
  folders.ParameterFolder = root + "/param/";
  folders.PluginFolder = root + "/plugin/";
  folders.SettingsFile = folders.ApplicationFolder + "Trivalon.ini";
  CreateFolders(folders);
  return folders;
}

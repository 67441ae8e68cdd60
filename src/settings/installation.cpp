/*
 * Reads the default master password from the installation file beside the program and unscrambles
 * it.
 */
#include "settings/installation.h"

#include "common/ini_store.h"
#include "common/scramble.h"

std::string ReadDefaultMasterPassword(const std::string& programFolder) {
  TIniStore ini;
  if (!ini.LoadFromFile(programFolder + kInstallationFile)) {
    return {};
  }
  return UnscrambleText(ini.ReadString("LICENCE", "DefaultPassword", ""));
}

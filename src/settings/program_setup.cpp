/*
 * Holds the settings in effect and moves them between the settings file, the running program and
 * the user copies. Load and Save each read the whole file into a fresh store, so Save keeps the
 * sections it does not write. Apply pushes display, link, channel and language to the targets and
 * then writes the user copies. The master password comes from the user record or the installation
 * default; the constructor, Load, SetUserPassword and Apply recompute it, but SetSettings does
 * not.
 */
#include "settings/program_setup.h"

#include "comm/serial_list.h"
#include "common/ansi.h"
#include "common/ini_store.h"
#include "platform/log_message.h"

TProgramSetup::TProgramSetup(TContext context) : context_(std::move(context)) {
  // The settings are still defaults here, with an empty user password, so this yields the
  // installation default.
  masterPassword_ = EffectiveMasterPassword(settings_, context_.DefaultMasterPassword);
}

void TProgramSetup::Load() {
  LogTrace("TSetupForm.LoadInit");
  TIniStore ini;
  ini.LoadFromFile(context_.Folders.SettingsFile);
  const TFolders& f = context_.Folders;
  // The defaults are the folders the program resolved at start. Settings
  // texts are Windows-1252, the folders in effect UTF-8 paths.
  settings_.Load(ini, context_.UserLanguageId, Utf8ToAnsi(f.DataFolder),
                 Utf8ToAnsi(f.ParameterFolder), Utf8ToAnsi(f.PluginFolder));
  // The settings loader gets no default for the application folder, so an empty entry falls back
  // to the folder in effect.
  if (settings_.ApplicationDirectory.empty()) {
    settings_.ApplicationDirectory = Utf8ToAnsi(f.ApplicationFolder);
  }
  portOverrides_ = ReadPortOverrides(ini);
  masterPassword_ = EffectiveMasterPassword(settings_, context_.DefaultMasterPassword);
}

bool TProgramSetup::Save() {
  LogTrace("TSetupForm.SaveInit");
  TIniStore ini;
  // Loading first lets the sections that Save does not write survive the save.
  ini.LoadFromFile(context_.Folders.SettingsFile);
  settings_.Save(ini);
  if (ini.SaveToFile(context_.Folders.SettingsFile)) {
    return true;
  }
  LogMessage(kLevelWarning,
             "TSetupForm.SaveInit: cannot write " + Utf8ToAnsi(context_.Folders.SettingsFile));
  return false;
}

void TProgramSetup::Apply(ISetupTargets& targets) {
  LogTrace("TSetupForm.ProcessSetup");
  targets.SetDisplayFormat(DisplayFormatFrom(settings_));
  LogTrace("TSetupForm.SetupComm");
  targets.ConfigureLink(LinkConfig());
  targets.ConfigureChannel(ChannelConfig());
  // The settings count languages from 0 and the target counts from 1, so German (0) becomes 1.
  targets.SetLanguage(settings_.Language + 1);
  targets.SetHelpLanguage(settings_.Help);
  masterPassword_ = EffectiveMasterPassword(settings_, context_.DefaultMasterPassword);
  if (context_.UserIni != nullptr) {
    WriteUserCopies(*context_.UserIni, settings_, masterPassword_);
  }
}

void TProgramSetup::SetSettings(const TProgramSettings& settings) {
  settings_ = settings;
}

void TProgramSetup::SetUserPassword(const std::string& password) {
  settings_.User.Password = password;
  masterPassword_ = EffectiveMasterPassword(settings_, context_.DefaultMasterPassword);
}

TLinkConfig TProgramSetup::LinkConfig() const {
  return LinkConfigFrom(settings_, context_.Manual.Halfduplex, context_.Manual.Blockcheck);
}

TChannelSettings TProgramSetup::ChannelConfig() const {
  return ChannelSettingsFrom(settings_);
}

std::string DefaultSettingsFile(const ISpecialFolders& special) {
  std::string folder;
  // The shared application data folder is tried first; the per-user one is tried only when the
  // shared one cannot be found.
  if (!special.Lookup(TSpecialFolder::CommonAppData, folder) &&
      !special.Lookup(TSpecialFolder::AppData, folder)) {
    return {};
  }
  return folder + kProductSubFolder + "Trivalon.ini";
}

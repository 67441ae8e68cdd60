#pragma once

// The program settings in effect: read from "Trivalon.ini", written back and
// applied to the running program. The program creates one at start and
// applies it before any window shows; the settings dialog binds its controls
// to it, and the tools read the same values without a window.

#include <map>
#include <string>

#include "comm/link_machine.h"
#include "settings/folders.h"
#include "settings/program_settings.h"
#include "settings/setup_logic.h"
#include "settings/user_ini.h"

class TProgramSetup {
 public:
  struct TContext {
    TFolders Folders;  // the folders in effect; SettingsFile is read and written
    // Receives the applied copies; may be nullptr (tools leave "user.ini" alone).
    TUserIni* UserIni = nullptr;
    // The expert options of "user.ini" that the link configuration needs.
    TManualOptions Manual;
    int UserLanguageId = 1031;
    // The installation's master password, used while the user record has none.
    std::string DefaultMasterPassword;
  };

  explicit TProgramSetup(TContext context);

  // Reads the settings file; missing keys take their defaults.
  void Load();
  // Writes every key into the settings file, keeping its other sections.
  // False when the file cannot be written; FileName says which.
  bool Save();
  // Applies the settings to the running program: number display, link and
  // auxiliary channel, language, and the copies in "user.ini".
  void Apply(ISetupTargets& targets);

  const TProgramSettings& Settings() const { return settings_; }
  // Edits take effect with the next Save and Apply.
  void SetSettings(const TProgramSettings& settings);
  // Leaving the password field sets the master password at once; an empty
  // one means the installation's default.
  void SetUserPassword(const std::string& password);
  const std::string& MasterPassword() const { return masterPassword_; }

  TLinkConfig LinkConfig() const;
  TChannelSettings ChannelConfig() const;
  // "PORTS": port numbers pinned to device paths, as last read.
  const std::map<int, std::string>& PortOverrides() const { return portOverrides_; }

  const TFolders& Folders() const { return context_.Folders; }
  const TManualOptions& Manual() const { return context_.Manual; }
  int UserLanguageId() const { return context_.UserLanguageId; }
  const std::string& FileName() const { return context_.Folders.SettingsFile; }

 private:
  TContext context_;
  TProgramSettings settings_;
  std::string masterPassword_;
  std::map<int, std::string> portOverrides_;
};

// Where the program keeps "Trivalon.ini" when it is not portable; empty when
// the application data folder cannot be found.
std::string DefaultSettingsFile(const ISpecialFolders& special);

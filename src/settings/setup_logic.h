#pragma once

// What applying the program settings means for the rest of the program.

#include <QString>
#include <string>

#include "comm/link_machine.h"
#include "settings/folders.h"
#include "settings/program_settings.h"

class TUserIni;

struct TChannelSettings {
  bool Active = false;
  int Port2 = 0;  // 0 TCP/IP, else a COM port number
  bool Spontaneous = false;
  int Value = 0;  // baud rate for a COM port, else the TCP port
  friend bool operator==(const TChannelSettings&, const TChannelSettings&) = default;
};

struct TDisplayFormat {
  char DecimalChar = ',';
  int Decimals = 6;
  int Significant = -1;  // -1: automatic decimals off
  friend bool operator==(const TDisplayFormat&, const TDisplayFormat&) = default;
};

// The parts of the program that take the settings when they are applied.
// The link, the auxiliary channel and the number display implement it.
class ISetupTargets {
 public:
  virtual ~ISetupTargets() = default;
  virtual void ConfigureLink(const TLinkConfig& link) = 0;
  virtual void ConfigureChannel(const TChannelSettings& channel) = 0;
  virtual void SetDisplayFormat(const TDisplayFormat& format) = 0;
  // 1 German, 2 English.
  virtual void SetLanguage(int languageIndex) = 0;
  // Of the help pages: 0 German, 1 English.
  virtual void SetHelpLanguage(int helpLanguage) = 0;
};

// Baud rates by list index: 9600, 19200, 38400, 57600, 115200.
int BaudOfIndex(int index);

// The link configuration of the instrument interface; RS-485 is four-wire
// unless the manual options ask for half duplex.
TLinkConfig LinkConfigFrom(const TProgramSettings& settings, bool halfduplex, bool blockcheck);
TChannelSettings ChannelSettingsFrom(const TProgramSettings& settings);
TDisplayFormat DisplayFormatFrom(const TProgramSettings& settings);

// Both channels on one COM port: only when the auxiliary channel is active
// and serial.
bool PortsCollide(int port1, int port2, bool remoteActive);

// The folder texts of the "Ablage" page.
struct TConfiguredFolders {
  std::string Application;
  std::string Data;
  std::string Parameter;
  std::string Plugin;
};
// Whether the note about the next start shows: a configured folder, resolved
// as the start resolves it, differs from the folder in effect.
bool FoldersDiffer(const TConfiguredFolders& configured, const TFolders& inEffect);

// The text under the instrument interface group.
QString ConnectionText(int connection, bool halfduplex);

// The settings dialog's help: its own topic + page index + 1.
int HelpTopicOfPage(int page);

// Changing the interface language also sets the help language and the
// decimal separator (point for English, comma otherwise).
void ApplyLanguageChoice(TProgramSettings& settings, int language);

// The copies of the applied settings in user.ini (international values and
// the personal record, with the digest of the master password); writes the
// file.
void WriteUserCopies(TUserIni& userIni, const TProgramSettings& settings,
                     const std::string& masterPassword);

// The master password in effect: the user's, or the installation's default.
std::string EffectiveMasterPassword(const TProgramSettings& settings,
                                    const std::string& defaultPassword);

#pragma once

// What applying the program settings means for the rest of the program. The
// settings dialog binds controls; everything it decides lives here.

#include <QString>
#include <string>

#include "app/program_settings.h"

class TUserIni;

struct TLinkSettings {
  int Port = 0;
  int Connection = 0;  // 0 RS-232, 1 RS-485 half duplex, 2 RS-485 full duplex
  int Baud = 9600;
  char Parity = 'N';
  bool Blockcheck = true;
  bool AbortOnError = false;
  friend bool operator==(const TLinkSettings&, const TLinkSettings&) = default;
};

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
  virtual void ConfigureLink(const TLinkSettings& link) = 0;
  virtual void ConfigureChannel(const TChannelSettings& channel) = 0;
  virtual void SetDisplayFormat(const TDisplayFormat& format) = 0;
  // 1 German, 2 English.
  virtual void SetLanguage(int languageIndex) = 0;
};

// Keeps the applied values, for parts that do not exist yet and for tests.
class TRecordedSetupTargets : public ISetupTargets {
 public:
  void ConfigureLink(const TLinkSettings& link) override {
    Link = link;
    ++LinkCalls;
  }
  void ConfigureChannel(const TChannelSettings& channel) override {
    Channel = channel;
    ++ChannelCalls;
  }
  void SetDisplayFormat(const TDisplayFormat& format) override { Format = format; }
  void SetLanguage(int languageIndex) override { Language = languageIndex; }

  TLinkSettings Link;
  TChannelSettings Channel;
  TDisplayFormat Format;
  int Language = 1;
  int LinkCalls = 0;
  int ChannelCalls = 0;
};

// Baud rates by list index: 9600, 19200, 38400, 57600, 115200.
int BaudOfIndex(int index);

TLinkSettings LinkSettingsFrom(const TProgramSettings& settings, bool halfduplex, bool blockcheck);
TChannelSettings ChannelSettingsFrom(const TProgramSettings& settings);
TDisplayFormat DisplayFormatFrom(const TProgramSettings& settings);

// The text under the instrument interface group.
QString ConnectionText(int connection, bool halfduplex);

// Help pages beside the program, by help language index (0 German).
std::string HelpFileName(const std::string& programFolder, int helpLanguage);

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

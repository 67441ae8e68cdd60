/*
 * Turns the program settings into the values that the link, the auxiliary channel, the number
 * display and the user copies take, and holds the small rules of the settings dialog. Every
 * function keeps no state: it reads its arguments and returns a value, or, for ApplyLanguageChoice
 * and WriteUserCopies, writes into the object passed in.
 */
#include "settings/setup_logic.h"

#include <array>

#include "platform/help_topics.h"
#include "platform/translation.h"
#include "settings/user_ini.h"

int BaudOfIndex(int index) {
  constexpr std::array<int, 5> kBauds = {9600, 19200, 38400, 57600, 115200};
  // Any index outside 0..4, negative ones included, gives 9600.
  return (index >= 0 && index < static_cast<int>(kBauds.size()))
             ? kBauds[static_cast<std::size_t>(index)]
             : kBauds[0];
}

TLinkConfig LinkConfigFrom(const TProgramSettings& settings, bool halfduplex, bool blockcheck) {
  TLinkConfig link;
  link.Port = settings.Port1;
  link.Connection = settings.Connection;
  // The RS-485 item means 4-wire full duplex unless half duplex is asked for.
  if (link.Connection == 1 && !halfduplex) {
    // Connection 2 is four-wire RS-485; RS-232 (0) passes unchanged whatever halfduplex says.
    link.Connection = 2;
  }
  // Index 4 (115200) is not used on this link and falls back to index 0, so the link then runs at
  // 9600.
  link.Baud = BaudOfIndex(settings.Baud1 > 3 ? 0 : settings.Baud1);
  // Parity 1 gives 'E', 2 gives 'O', and any other value gives 'N'.
  link.Parity = settings.Parity == 1 ? 'E' : settings.Parity == 2 ? 'O' : 'N';
  link.Blockcheck = blockcheck;
  link.AbortOnError = settings.Fail;
  return link;
}

TChannelSettings ChannelSettingsFrom(const TProgramSettings& settings) {
  TChannelSettings channel;
  channel.Active = settings.Remote;
  channel.Port2 = settings.Port2;
  channel.Spontaneous = settings.Messages;
  // Port2 0 is TCP/IP, where Value is the TCP port from Slot2 (6148 by default); a COM port gets
  // the baud of Baud2, e.g. index 4 gives 115200.
  channel.Value = settings.Port2 != 0 ? BaudOfIndex(settings.Baud2) : settings.Slot2;
  return channel;
}

TDisplayFormat DisplayFormatFrom(const TProgramSettings& settings) {
  TDisplayFormat format;
  format.DecimalChar = settings.Decimal == 0 ? '.' : ',';
  format.Decimals = settings.Precision;
  format.Significant = settings.Adapt ? settings.Digits : -1;
  return format;
}

bool PortsCollide(int port1, int port2, bool remoteActive) {
  // Port1 must be a COM port above 0, so a TCP/IP channel (port2 0) never collides; ports 3 and 3
  // collide only while the channel is active.
  return remoteActive && port1 > 0 && port1 == port2;
}

bool FoldersDiffer(const TConfiguredFolders& configured, const TFolders& inEffect) {
  const auto differs = [&inEffect](const std::string& text, const std::string& folder) {
    // Each text is resolved against the program folder the way the start resolves it; the first
    // folder that differs ends the check.
    return !SameFolder(ResolveFolderPath(text, inEffect.ProgramFolder), folder);
  };
  return differs(configured.Application, inEffect.ApplicationFolder) ||
         differs(configured.Data, inEffect.DataFolder) ||
         differs(configured.Parameter, inEffect.ParameterFolder) ||
         differs(configured.Plugin, inEffect.PluginFolder);
}

QString ConnectionText(int connection, bool halfduplex) {
  if (connection == 0) {
    return Translate(QStringLiteral("Direkter Anschluss über RS-232 Kabel (3-Draht Vollduplex)"));
  }
  return halfduplex
             ? Translate(QStringLiteral("Anschluss über RS-485 Konverter (2-Draht Halbduplex)"))
             : Translate(QStringLiteral("Anschluss über RS-485 Konverter (4-Draht Vollduplex)"));
}

int HelpTopicOfPage(int page) {
  // Page 0 opens kHelpSetup + 1 and page 2 opens kHelpSetup + 3.
  return kHelpSetup + page + 1;
}

void ApplyLanguageChoice(TProgramSettings& settings, int language) {
  settings.Language = language;
  settings.Help = language;
  settings.Decimal = language == 1 ? 0 : 1;
}

void WriteUserCopies(TUserIni& userIni, const TProgramSettings& settings,
                     const std::string& masterPassword) {
  // Position 0 clears both flags, 1 sets only the active flag, and 2 sets both.
  userIni.SetPositionActive(settings.Position > 0);
  userIni.SetSavePositions(settings.Position == 2);
  userIni.WriteInteger("International", "Decimal", settings.Decimal);
  userIni.WriteInteger("International", "Language", settings.Language);
  userIni.WriteInteger("International", "Precision", settings.Precision);
  userIni.WriteBool("International", "Adapt", settings.Adapt);
  userIni.WriteInteger("International", "Digits", settings.Digits);
  userIni.WriteString("Personal", "Company", settings.User.Company);
  // Only the digest goes into this key, not the password itself.
  userIni.WriteString("Personal", "Password", PasswordDigest(masterPassword));
  userIni.WriteInteger("Personal", "Userlevel", settings.User.SecurityLevel);
  userIni.WriteString("Personal", "Username", settings.User.UserName);
  // Puts all the writes of this call on disk together, along with any writes still pending.
  userIni.UpdateFile();
}

std::string EffectiveMasterPassword(const TProgramSettings& settings,
                                    const std::string& defaultPassword) {
  return settings.User.Password.empty() ? defaultPassword : settings.User.Password;
}

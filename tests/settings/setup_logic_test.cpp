/*
 * Tests the free functions that turn TProgramSettings into runtime values: the link configuration,
 * the second channel's settings, the display format, the language choice, help topics for setup
 * pages, user-ini copies and the master password. A last test reads the default master password
 * from an installation file and accepts it only in scrambled form.
 */
#include "settings/setup_logic.h"

#include <gtest/gtest.h>

#include "common/ini_store.h"
#include "platform/registry_store.h"
#include "platform/user_prompts.h"
#include "platform/help_topics.h"
#include "settings/installation.h"
#include "settings/user_ini.h"
#include "support/temp_folder.h"

TEST(SetupLogic, LinkConfigFromTheInterfacePage) {
  struct Case {
    int connection;
    bool halfduplex;
    int baudIndex;
    int parity;
    int expectedConnection;
    int expectedBaud;
    char expectedParity;
  };
  // Baud indexes 0 to 3 give 9600, 19200, 38400 and 57600, and parity 0 to 2 gives 'N', 'E' and
  // 'O'. Out-of-range values, such as baud index 9 and parity 7, fall back to 9600 and 'N'.
  // Connection 0 stays 0 whether or not half duplex is set.
  const Case cases[] = {
      {0, false, 0, 0, 0, 9600, 'N'},  {0, true, 1, 1, 0, 19200, 'E'},
      {1, false, 2, 2, 2, 38400, 'O'},  // RS-485 means 4-wire unless half duplex
      {1, true, 3, 0, 1, 57600, 'N'},  {1, false, 9, 7, 2, 9600, 'N'},
  };
  for (const Case& c : cases) {
    TProgramSettings s;
    s.Port1 = 3;
    s.Connection = c.connection;
    s.Baud1 = c.baudIndex;
    s.Parity = c.parity;
    s.Fail = true;
    const TLinkConfig link = LinkConfigFrom(s, c.halfduplex, false);
    EXPECT_EQ(link,
              (TLinkConfig{3, c.expectedConnection, c.expectedBaud, c.expectedParity, false, true}))
        << c.connection << " " << c.halfduplex << " " << c.baudIndex;
  }
}

TEST(SetupLogic, ChannelTakesTheBaudRateForAPortAndTheTcpPortOtherwise) {
  TProgramSettings s;
  s.Remote = true;
  s.Messages = true;
  s.Baud2 = 4;
  s.Slot2 = 5000;
  // With Port2 at 0, the fourth field is the TCP slot.
  EXPECT_EQ(ChannelSettingsFrom(s), (TChannelSettings{true, 0, true, 5000}));
  s.Port2 = 2;
  // With a port set, baud index 4 gives 115200 in the same field.
  EXPECT_EQ(ChannelSettingsFrom(s), (TChannelSettings{true, 2, true, 115200}));
}

TEST(SetupLogic, DisplayFormatAndLanguageChoice) {
  TProgramSettings s;
  s.Precision = -3;
  s.Digits = 8;
  // Default Decimal gives ','. With Adapt off, digits come out as -1, whatever Digits holds.
  EXPECT_EQ(DisplayFormatFrom(s), (TDisplayFormat{',', -3, -1}));
  s.Adapt = true;
  // Choice 1 sets Help to 1 and switches to '.'. Choice 0 sets Decimal 1 and Help 0.
  ApplyLanguageChoice(s, 1);
  EXPECT_EQ(s.Help, 1);
  EXPECT_EQ(DisplayFormatFrom(s), (TDisplayFormat{'.', -3, 8}));
  ApplyLanguageChoice(s, 0);
  EXPECT_EQ(s.Decimal, 1);
  EXPECT_EQ(s.Help, 0);
}

TEST(SetupLogic, EachPageOpensItsOwnHelpTopic) {
  EXPECT_EQ(HelpTopicOfPage(0), kHelpSetupInternational);
  EXPECT_EQ(HelpTopicOfPage(5), kHelpSetupActions);
}

TEST(SetupLogic, UserCopiesAndMasterPassword) {
  TTempFolder temp;
  TFolders folders;
  folders.ApplicationFolder = temp.Path().string() + "/";
  TRegistryStore registry(temp.File("registry.ini"), "");
  TScriptedPrompts prompts;
  TUserIni userIni(folders, registry, prompts, {});
  userIni.Open();

  TProgramSettings s;
  s.Position = 2;
  s.User = {"Hans", "Presswerk", "", 1};
  // The user password is empty, so the default passed in becomes the master password.
  const std::string master = EffectiveMasterPassword(s, "4711");
  EXPECT_EQ(master, "4711");
  // Position 2 turns both position flags on in the user ini.
  WriteUserCopies(userIni, s, master);
  EXPECT_TRUE(userIni.SavePositions());
  EXPECT_TRUE(userIni.PositionActive());

  TIniStore written;
  ASSERT_TRUE(written.LoadFromFile(userIni.FileName()));
  EXPECT_EQ(written.ReadString("Personal", "Username", ""), "Hans");
  EXPECT_EQ(written.ReadInteger("Personal", "Userlevel", -1), 1);
  // Only a digest of the master password is written, never the plain text.
  EXPECT_EQ(written.ReadString("Personal", "Password", ""), PasswordDigest("4711"));
  EXPECT_EQ(written.ReadInteger("International", "Decimal", -1), 1);

  s.User.Password = "geheim";
  EXPECT_EQ(EffectiveMasterPassword(s, "4711"), "geheim");
}

TEST(Installation, DefaultMasterPasswordIsAScrambledSetting) {
  // As the build puts it beside the program.
  const std::string shipped = std::string(TRIVALON_BINARY_DIR) + "/src/app/";
  EXPECT_EQ(ReadDefaultMasterPassword(shipped), "8073");
  TTempFolder temp;
  // With no installation file, the result is an empty string.
  EXPECT_EQ(ReadDefaultMasterPassword(temp.Path().string() + "/"), "");
  WriteFileBytes(temp.File("installation.ini"), "[LICENCE]\r\nDefaultPassword=8073\r\n");
  EXPECT_EQ(ReadDefaultMasterPassword(temp.Path().string() + "/"), "");  // plain text is no value
}

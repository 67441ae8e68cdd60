/*
 * Tests TProgramSetup, which loads the settings file into TProgramSettings and saves it back byte
 * for byte. Its Apply step hands derived link, channel, format and language values to a targets
 * object and, when one is given, writes copies into a TUserIni. A setup is built from the folders,
 * an optional user ini, manual options, a language ID and the default master password. Load must
 * come before Settings, Save, Apply or MasterPassword. The file also checks the free helpers
 * FoldersDiffer and PortsCollide.
 */
#include "settings/program_setup.h"

#include <gtest/gtest.h>

#include "comm/link.h"
#include "comm/serial_port.h"
#include "common/ini_store.h"
#include "common/scramble.h"
#include "platform/registry_store.h"
#include "platform/user_prompts.h"
#include "support/recorded_setup_targets.h"
#include "support/temp_folder.h"
#include "support/test_folders.h"

namespace {

// Every key in the order the program writes it, none at its default, and a
// section of the installation that the settings do not own.
std::string FullSettingsFile() {
  // The user record and passwords are built with the real encoders, so the file holds exactly what
  // Save would write.
  const std::string user = EncodeUserRecord({"Meier", "Werk 2", "geheim", 1});
  const std::string passwords = ScrambleText("1000 2000 3000");
  // Key order and CRLF line ends must match what Save writes, or the byte-equality test fails. The
  // PORTS section is not a settings key and must be kept through a save.
  return "[INTERNATIONAL]\r\nLanguage=1\r\nHelp=1\r\nPrecision=-3\r\nAdapt=1\r\nDigits=8\r\n"
         "Decimal=0\r\n\r\n"
         "[GENERAL]\r\nDirectory=/opt/app/\r\nPosition=2\r\nModeless=1\r\n\r\n"
         "[COLOR]\r\nGood1=1\r\nBad1=2\r\nGood2=3\r\nBad2=4\r\n\r\n"
         "[DATA]\r\nDirectory=/srv/data/\r\nHistory=7\r\nReadOnly=1\r\nCheckDisk=1\r\n"
         "DiskWarn=900\r\nDiskStop=90\r\nCheckData=1\r\nDataNotice=10\r\nDataWarn=20\r\n\r\n"
         "[PARAM]\r\nDirectory=/srv/param/\r\nNoname=0\r\nHelp=1\r\nPasswords=" +
         passwords +
         "\r\n\r\n"
         "[PLUGIN]\r\nDirectory=/srv/plugin/\r\n\r\n"
         "[INTERFACE]\r\nPort1=11\r\nBaud1=3\r\nConnection=1\r\nParity=2\r\nRemote=1\r\n"
         "Port2=0\r\nBaud2=4\r\nSlot2=7000\r\nMessages=1\r\n\r\n"
         "[DEVICE]\r\nFail=1\r\n\r\n"
         "[LICENCE]\r\nUser=" +
         user +
         "\r\nLogo=/srv/logo.bmp\r\nCopyright=(c) Werk 2\r\n\r\n"
         "[PORTS]\r\nCOM5=/dev/ttyUSB3\r\n\r\n"
         "[ACTION0]\r\nActive=1\r\nSelection=2\r\nSequence=3\r\nPrinting=1\r\nStorage=0\r\n"
         "Execute=export.sh\r\n\r\n"
         "[ACTION1]\r\nActive=0\r\nSelection=0\r\nSequence=1\r\nPrinting=0\r\nStorage=1\r\n"
         "Execute=\r\n\r\n";
}

class ProgramSetupTest : public ::testing::Test {
 protected:
  ProgramSetupTest() { folders_ = TestFolders(temp_); }

  TProgramSetup MakeSetup(TManualOptions manual = {}) {
    // The null pointer means no user ini. The setup uses language ID 1031 and "8073" as the
    // default master password.
    return TProgramSetup({folders_, nullptr, manual, 1031, "8073"});
  }

  TTempFolder temp_;
  TFolders folders_;
};

}  // namespace

TEST_F(ProgramSetupTest, LoadThenSaveGivesTheSameBytes) {
  const std::string original = FullSettingsFile();
  ASSERT_TRUE(WriteFileBytes(folders_.SettingsFile, original));
  TProgramSetup setup = MakeSetup();
  setup.Load();
  EXPECT_EQ(setup.Settings().User.Company, "Werk 2");
  EXPECT_EQ(setup.Settings().DefaultPasswords, "1000 2000 3000");
  EXPECT_EQ(setup.Settings().Actions.size(), 2u);
  // PORTS entries become a map from port number to device path, so "COM5" is stored under the key
  // 5.
  EXPECT_EQ(setup.PortOverrides().at(5), "/dev/ttyUSB3");
  ASSERT_TRUE(setup.Save());
  EXPECT_EQ(ReadFileBytes(folders_.SettingsFile), original);
}

TEST_F(ProgramSetupTest, AFileWithoutKeysGetsEveryKeyWithItsDefault) {
  TProgramSetup setup = MakeSetup();
  setup.Load();
  ASSERT_TRUE(setup.Save());
  TIniStore ini;
  ASSERT_TRUE(ini.LoadFromFile(folders_.SettingsFile));
  // A fresh file gets sections in this order and has no PORTS section, because no overrides were
  // loaded.
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"INTERNATIONAL", "GENERAL", "COLOR", "DATA", "PARAM",
                                      "PLUGIN", "INTERFACE", "DEVICE", "LICENCE", "ACTION0"}));
  EXPECT_EQ(ini.ReadInteger("INTERNATIONAL", "Decimal", -1), 1);  // German: comma
  EXPECT_EQ(ini.ReadString("DATA", "Directory", ""), folders_.DataFolder);
  EXPECT_EQ(ini.ReadInteger("INTERFACE", "Slot2", 0), 6148);
  EXPECT_TRUE(ini.ReadBool("PARAM", "Noname", false));
  EXPECT_EQ(ini.ReadInteger("COLOR", "Good2", 0), 8421504);
}

TEST_F(ProgramSetupTest, ApplyHandsTheWholeLinkValueToTheTargets) {
  ASSERT_TRUE(WriteFileBytes(folders_.SettingsFile, FullSettingsFile()));
  struct Case {
    bool halfduplex;
    bool blockcheck;
    int connection;
  };
  // The file sets Connection=1. Without half duplex this gives connection 2; with half duplex it
  // stays 1. Block check comes straight from the manual options.
  for (const Case c : {Case{false, true, 2}, Case{true, false, 1}}) {
    TManualOptions manual;
    manual.Halfduplex = c.halfduplex;
    manual.Blockcheck = c.blockcheck;
    TProgramSetup setup = MakeSetup(manual);
    setup.Load();
    TRecordedSetupTargets targets;
    setup.Apply(targets);
    // Port1 11, Baud1 index 3 gives 57600, Parity 2 gives 'O', and Fail=1 sets the last field.
    EXPECT_EQ(targets.Link, (TLinkConfig{11, c.connection, 57600, 'O', c.blockcheck, true}));
    // Port2 is 0, so the channel carries the TCP slot 7000 in place of a baud rate.
    EXPECT_EQ(targets.Channel, (TChannelSettings{true, 0, true, 7000}));
    // Decimal=0 gives '.', and Adapt=1 passes Digits 8 through.
    EXPECT_EQ(targets.Format, (TDisplayFormat{'.', -3, 8}));
    EXPECT_EQ(targets.Language, 2);
    EXPECT_EQ(targets.HelpLanguage, 1);
    // The password in the user record outranks the default "8073".
    EXPECT_EQ(setup.MasterPassword(), "geheim");
  }
}

namespace {

// What the program's start does with the settings: the link takes them.
class TLinkTargets : public TRecordedSetupTargets {
 public:
  explicit TLinkTargets(TLink& link) : link_(link) {}
  void ConfigureLink(const TLinkConfig& config) override { link_.ConfigureLink(config); }

 private:
  TLink& link_;
};

}  // namespace

TEST_F(ProgramSetupTest, TheLinkIsConfiguredWithoutAnyWindow) {
  ASSERT_TRUE(WriteFileBytes(folders_.SettingsFile, FullSettingsFile()));
  TScriptedPrompts prompts;
  // The port factory returns no port, so this test only checks that Apply leaves the configuration
  // stored in the link.
  TLink link([]() -> std::unique_ptr<ISerialPort> { return nullptr; }, prompts);
  TProgramSetup setup = MakeSetup();
  setup.Load();
  TLinkTargets targets(link);
  setup.Apply(targets);
  EXPECT_EQ(link.Config(), (TLinkConfig{11, 2, 57600, 'O', true, true}));
}

TEST_F(ProgramSetupTest, ApplyWritesTheCopiesIntoUserIni) {
  ASSERT_TRUE(WriteFileBytes(folders_.SettingsFile, FullSettingsFile()));
  TRegistryStore registry(temp_.File("registry.ini"), "");
  TScriptedPrompts prompts;
  TUserIni userIni(folders_, registry, prompts, TUserIni::TEnvironment{});
  userIni.Open();
  // Passing the user ini makes Apply write the username, precision and a digest of the master
  // password into it.
  TProgramSetup setup({folders_, &userIni, userIni.Manual(), 1031, "8073"});
  setup.Load();
  TRecordedSetupTargets targets;
  setup.Apply(targets);
  TIniStore written;
  ASSERT_TRUE(written.LoadFromFile(userIni.FileName()));
  EXPECT_EQ(written.ReadString("Personal", "Username", ""), "Meier");
  EXPECT_EQ(written.ReadInteger("International", "Precision", 0), -3);
  EXPECT_EQ(written.ReadString("Personal", "Password", ""), PasswordDigest("geheim"));
  // Position=2 in the file is what turns SavePositions on.
  EXPECT_TRUE(userIni.SavePositions());
}

TEST_F(ProgramSetupTest, TheUserPasswordFieldTakesEffectAtOnce) {
  TProgramSetup setup = MakeSetup();
  setup.Load();
  EXPECT_EQ(setup.MasterPassword(), "8073");
  // A non-empty user password becomes the master password at once. An empty one falls back to the
  // default given at construction.
  setup.SetUserPassword("neu");
  EXPECT_EQ(setup.MasterPassword(), "neu");
  setup.SetUserPassword("");
  EXPECT_EQ(setup.MasterPassword(), "8073");
}

TEST(SetupLogic, FolderNoteComparesResolvedFolders) {
  TFolders inEffect;
  inEffect.ProgramFolder = "/opt/trivalon/bin/";
  inEffect.ApplicationFolder = "/home/u/.config/Kestrova/Trivalon 6148/";
  inEffect.DataFolder = "/opt/trivalon/bin/Data/";
  inEffect.ParameterFolder = "/opt/trivalon/Param/";
  inEffect.PluginFolder = "/srv/plugin/";
  struct Case {
    const char* data;
    const char* param;
    const char* plugin;
    bool differs;
  };
  // Each configured folder is resolved against ProgramFolder and then compared case-blind,
  // ignoring a trailing separator. An empty plugin folder, a different name, or "." where ".." is
  // in effect all count as a difference.
  const Case cases[] = {
      {".\\Data\\", "..\\Param\\", "/srv/plugin", false},
      {"./data/", "../param/", "/SRV/Plugin/", false},  // case-blind as the files were
      {".\\Data2\\", "..\\Param\\", "/srv/plugin/", true},
      {".\\Data\\", ".\\Param\\", "/srv/plugin/", true},
      {".\\Data\\", "..\\Param\\", "", true},
  };
  for (const Case& c : cases) {
    const TConfiguredFolders configured{inEffect.ApplicationFolder, c.data, c.param, c.plugin};
    EXPECT_EQ(FoldersDiffer(configured, inEffect), c.differs) << c.data << " " << c.param;
  }
}

TEST(SetupLogic, PortsCollideOnlyOnAnActiveSerialChannel) {
  EXPECT_TRUE(PortsCollide(3, 3, true));
  EXPECT_FALSE(PortsCollide(3, 3, false));
  EXPECT_FALSE(PortsCollide(3, 4, true));
  // Port 0 on both sides never collides, even with the channel active.
  EXPECT_FALSE(PortsCollide(0, 0, true));  // no instrument port and TCP/IP
}

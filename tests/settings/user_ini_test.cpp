/*
 * Tests the settings object that reads and writes user.ini in the application folder, together
 * with the registry value pointing at that file. Each test builds a TUserIni from the fixture's
 * folders, registry, scripted prompts and environment, then calls Open. Most tests check the file
 * through a separate TIniStore loaded from disk. Some let the object go out of scope so that what
 * its destructor writes can be read back. Prompts and beeps are counted to check that failures are
 * reported exactly once.
 */
#include "settings/user_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/log_message.h"
#include "platform/registry_store.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"
#include "support/test_folders.h"

namespace {

class UserIniTest : public ::testing::Test {
 protected:
  // temp_ is declared before registry_, so the temporary folder already exists when registry_ is
  // built from a file inside it; reordering the fields would break this.
  UserIniTest() : registry_(temp_.File("registry.ini"), "") {
    folders_ = TestFolders(temp_);
    environment_.ScreenWidth = 1280;
    environment_.ScreenHeight = 800;
    environment_.Now = TSystemTime{2024, 3, 2, 5, 9, 30, 5, 0};  // Tuesday 5 March
    environment_.VersionText = "V1.0.0.1";
  }

  std::string UserFile() const { return folders_.ApplicationFolder + "user.ini"; }

  TTempFolder temp_;
  TFolders folders_;
  TRegistryStore registry_;
  TScriptedPrompts prompts_;
  TUserIni::TEnvironment environment_;
};

}  // namespace

TEST_F(UserIniTest, StartAndEndSequencesWriteTheirKeys) {
  // Creating a registry key under the CurrentUser root before Open gives Open an existing key to
  // deal with.
  ASSERT_TRUE(registry_.OpenKey(TRegistryRoot::CurrentUser,
                                "\\Software\\Kestrova\\Trivalon\\Directories", true));
  {
    TUserIni ini(folders_, registry_, prompts_, environment_);
    ini.Open();
    TIniStore written;
    ASSERT_TRUE(written.LoadFromFile(UserFile()));
    EXPECT_EQ(written.ReadString("General", "Version", ""), "V1.0.0.1");
    // Built from the environment's year, month, day, hour, minute and second (2024, 3, 5, 9, 30,
    // 5); the third field, 2, does not appear.
    EXPECT_EQ(written.ReadString("General", "DateTime", ""), "20240305T093005");
    EXPECT_EQ(written.ReadInteger("General", "RunMode", -1), 1);
    EXPECT_EQ(written.ReadInteger("General", "SampleMode", -1), 0);
    EXPECT_EQ(written.ReadString("Directories", "Datafiles", ""), folders_.DataFolder);
    EXPECT_EQ(written.ReadString("Directories", "Program", ""), folders_.ProgramFolder);
    EXPECT_EQ(ini.DeviceList(), folders_.ApplicationFolder + "devices.inf");
    EXPECT_EQ(ini.NewDevice(), 3);
    // With no file present, the defaults are read back, here 0.135 for slot 0 and 0.026 for slot
    // 3.
    EXPECT_DOUBLE_EQ(ini.Timing(0), 0.135);
    EXPECT_DOUBLE_EQ(ini.Timing(3), 0.026);
    EXPECT_TRUE(ini.Blockcheck());
    EXPECT_EQ(ini.Fallback(), -1);

    // Other programs find user.ini through the registry; the old key is gone.
    EXPECT_FALSE(registry_.KeyExists(TRegistryRoot::CurrentUser, kOldRegistryKey));
    ASSERT_TRUE(registry_.OpenKey(TRegistryRoot::CurrentUser, kRegistryKey, false));
    EXPECT_EQ(registry_.ReadString("Settings"), UserFile());

    ini.SetTiming(1, 0.05);
    ini.SetPositionActive(true);
  }
  TIniStore written;
  ASSERT_TRUE(written.LoadFromFile(UserFile()));
  // RunMode goes from 1 while open to 0 after the object is gone. Timing is written with six
  // decimals, and Width comes from the environment's screen width.
  EXPECT_EQ(written.ReadInteger("General", "RunMode", -1), 0);
  EXPECT_EQ(written.ReadString("Timing", "Time1", ""), "0.050000");
  EXPECT_EQ(written.ReadString("Timing", "Time0", ""), "0.135000");
  EXPECT_EQ(written.ReadInteger("Position", "Width", 0), 1280);
  EXPECT_TRUE(written.ReadBool("Position", "Active", false));
}

TEST_F(UserIniTest, PositionsAreRestoredOnlyOnTheSameScreenSize) {
  WriteFileBytes(UserFile(),
                 "[Position]\r\nActive=1\r\nWidth=1280\r\nHeight=800\r\n\r\n"
                 "[Manual]\r\nOmit=gvQc\r\nHalfduplex=1\r\nTimingIgnored=x\r\n\r\n"
                 "[Timing]\r\nTime2=\r\nTime3=0.5\r\n\r\n");
  {
    TUserIni ini(folders_, registry_, prompts_, environment_);
    ini.Open();
    // Stored Width and Height equal the environment's 1280 by 800, so the stored Active flag is
    // kept; Omit comes back upper-cased.
    EXPECT_TRUE(ini.PositionActive());
    EXPECT_EQ(ini.Omit(), "GVQC");
    EXPECT_TRUE(ini.Halfduplex());
    EXPECT_DOUBLE_EQ(ini.Timing(2), 0.037);  // empty value: the default
    EXPECT_DOUBLE_EQ(ini.Timing(3), 0.5);
  }
  // The file still says 1280 wide, so a 1920 screen no longer matches and the positions are not
  // restored.
  environment_.ScreenWidth = 1920;
  TUserIni ini(folders_, registry_, prompts_, environment_);
  ini.Open();
  EXPECT_FALSE(ini.PositionActive());
}

TEST_F(UserIniTest, WritesAreTracedAndSampleModeIsWrittenThrough) {
  TLogRecorder recorder;
  TScopedLogTarget scope(&recorder);
  TUserIni ini(folders_, registry_, prompts_, environment_);
  ini.Open();
  // Clearing discards the traces Open produced, so traces.front() is the first trace of the
  // SetSampleMode call.
  recorder.Clear();
  ini.SetSampleMode(-1);
  const auto traces = recorder.Texts(kTraceLevel);
  ASSERT_FALSE(traces.empty());
  EXPECT_NE(traces.front().find("TUserIni.WriteString"), std::string::npos) << traces.front();
  EXPECT_NE(traces.front().find("SampleMode"), std::string::npos) << traces.front();
  TIniStore written;
  ASSERT_TRUE(written.LoadFromFile(UserFile()));
  // Read with a default of 0, so -1 can only come from the file; SetSampleMode writes through
  // while ini is still alive.
  EXPECT_EQ(written.ReadInteger("General", "SampleMode", 0), -1);
}

TEST_F(UserIniTest, AnUnwritableFileWarnsOncePerObject) {
  WriteFileBytes(UserFile(), "[General]\r\nRunMode=0\r\n\r\n");
  // Mode 0444 makes the file read-only, so writing it must fail.
  ASSERT_EQ(chmod(UserFile().c_str(), 0444), 0);
  TUserIni ini(folders_, registry_, prompts_, environment_);
  ini.Open();
  ini.SetSampleMode(1);
  EXPECT_FALSE(ini.UpdateFile());
  // Exactly one prompt naming the file, plus one beep, is expected for this object.
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_TRUE(prompts_.asked[0].text.contains(QString::fromStdString(UserFile())));
  EXPECT_EQ(prompts_.beeps, 1);
  chmod(UserFile().c_str(), 0644);
}

TEST(PasswordDigest, LengthAndXorBytes) {
  // "8073": length 4; 4 ^ '8' ^ '0' ^ '7' ^ '3' = 0x08; 4 ^ 0x08 = 0x0C.
  EXPECT_EQ(PasswordDigest("8073"), "04080C04");
  EXPECT_EQ(PasswordDigest(""), "00000000");
}

TEST_F(UserIniTest, LoneCarriageReturnsKeepTheUserSettings) {
  // Lone carriage returns separate the lines; the values must still be found, and no prompt is
  // raised.
  WriteFileBytes(UserFile(), "[General]\rDeviceList=/srv/line2.inf\rAutostart=1\r\r");
  TUserIni ini(folders_, registry_, prompts_, environment_);
  ini.Open();
  EXPECT_EQ(ini.DeviceList(), "/srv/line2.inf");
  EXPECT_TRUE(ini.Autostart());
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(UserIniTest, AnUnreadableFileIsKeptAsideAndTheOperatorToldOnce) {
  constexpr char kGarbage[] = "\x01\x02garbage without any section\x7f";
  // The explicit length keeps every byte of the literal, minus its terminating NUL.
  const std::string garbage(kGarbage, sizeof kGarbage - 1);
  WriteFileBytes(UserFile(), garbage);
  TUserIni ini(folders_, registry_, prompts_, environment_);
  ini.Open();
  ini.SetAutostart(true);
  ini.UpdateFile();
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_TRUE(prompts_.asked[0].text.contains(QStringLiteral("war unlesbar")));
  // The unreadable bytes are kept beside the new file.
  std::vector<std::string> kept;
  for (const auto& item : std::filesystem::directory_iterator(folders_.ApplicationFolder)) {
    if (item.path().extension() == ".bak") {
      kept.push_back(ReadFileBytes(item.path()));
    }
  }
  // Exactly one .bak file is expected, holding the unreadable bytes unchanged.
  EXPECT_EQ(kept, std::vector<std::string>{garbage});
  TIniStore written;
  ASSERT_TRUE(written.LoadFromFile(UserFile()));
  // RunMode 1 shows that the fresh file was written by the still-open object.
  EXPECT_EQ(written.ReadInteger("General", "RunMode", -1), 1);
}

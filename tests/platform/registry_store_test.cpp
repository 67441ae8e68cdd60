/*
 * Tests TRegistryStore, which keeps registry-style keys and values in INI files under the XDG
 * configuration folders. The user root lives under XDG_CONFIG_HOME, and the machine root is the
 * file found along XDG_CONFIG_DIRS. Key paths and value names match case-insensitively, whatever
 * their backslashes, and each store sees the others' writes. Deleting a key removes its subkeys
 * and closes it if it was current. Unwritable or read-only files make writes fail.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "support/temp_folder.h"

namespace {

constexpr char kKey[] = "\\Software\\Kestrova\\Trivalon 6148";

class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both XDG variables point into the temporary folder. etc1 stays empty, so a machine file is
    // only found when a test puts one in etc2.
    env_.Set("XDG_CONFIG_HOME", temp_.File("config"));
    env_.Set("XDG_CONFIG_DIRS", temp_.File("etc1") + ":" + temp_.File("etc2"));
  }

  std::string UserFile() const { return temp_.File("config") + "/trivalon/registry.ini"; }

  TTempFolder temp_;
  TScopedEnv env_;
};

TEST_F(RegistryStoreTest, ValueWrittenByOneStoreIsFoundByAnotherUnderAnySpelling) {
  TRegistryStore writer;
  EXPECT_EQ(writer.FileName(TRegistryRoot::CurrentUser), UserFile());
  ASSERT_TRUE(writer.OpenKey(TRegistryRoot::CurrentUser, kKey, true));
  ASSERT_TRUE(writer.WriteString("Settings", "/home/u/.config/Kestrova/Trivalon 6148/user.ini"));

  // The key is stored as a section named with its original spelling, with CRLF line ends and the
  // value written as given.
  EXPECT_NE(ReadFileBytes(UserFile())
                .find("[\\Software\\Kestrova\\Trivalon 6148]\r\n"
                      "Settings=/home/u/.config/Kestrova/Trivalon 6148/user.ini"),
            std::string::npos);

  TRegistryStore reader;
  ASSERT_TRUE(
      reader.OpenKey(TRegistryRoot::CurrentUser, "software\\KESTROVA\\\\trivalon 6148\\", false));
  EXPECT_TRUE(reader.ValueExists("SETTINGS"));
  EXPECT_EQ(reader.ReadString("settings"), "/home/u/.config/Kestrova/Trivalon 6148/user.ini");
  EXPECT_FALSE(reader.ValueExists("Other"));
  EXPECT_EQ(reader.ReadString("Other"), "");
}

TEST_F(RegistryStoreTest, CreatedKeyExistsWithoutValuesAndImpliesItsParents) {
  TRegistryStore store;
  // Opening an unknown key without create fails and leaves the store with no current key.
  EXPECT_FALSE(store.OpenKey(TRegistryRoot::CurrentUser, kKey, false));
  EXPECT_FALSE(store.HasCurrentKey());
  ASSERT_TRUE(store.OpenKey(TRegistryRoot::CurrentUser, kKey, true));

  TRegistryStore other;
  EXPECT_TRUE(other.KeyExists(TRegistryRoot::CurrentUser, kKey));
  // Creating a key makes its ancestors exist too, but not a shorter name that is only the start of
  // the key's last part. Each root is kept on its own.
  EXPECT_TRUE(other.KeyExists(TRegistryRoot::CurrentUser, "\\Software\\Kestrova"));
  EXPECT_FALSE(other.KeyExists(TRegistryRoot::CurrentUser, "\\Software\\Kestrova\\Trivalon"));
  EXPECT_FALSE(other.KeyExists(TRegistryRoot::LocalMachine, kKey));
}

TEST_F(RegistryStoreTest, DeleteKeyRemovesSubKeysButNotKeysThatOnlyShareThePrefix) {
  TRegistryStore store;
  const struct {
    const char* key;
    const char* value;
  } keys[] = {
      {"\\Software\\Kestrova\\Trivalon", "old"},
      {"\\Software\\Kestrova\\Trivalon\\Sub\\Deeper", "old sub"},
      {kKey, "new"},
      {"\\Software\\Kestrova\\TrivalonX", "neighbour"},
  };
  for (const auto& k : keys) {
    ASSERT_TRUE(store.OpenKey(TRegistryRoot::CurrentUser, k.key, true));
    ASSERT_TRUE(store.WriteString("Settings", k.value));
  }

  // The delete matches case-insensitively and removes the deeper subkey too. Keys whose last part
  // only begins with the deleted name survive.
  ASSERT_TRUE(store.DeleteKey(TRegistryRoot::CurrentUser, "\\software\\kestrova\\trivalon"));
  // The current key, TrivalonX, only shares the prefix and stays open.
  ASSERT_TRUE(store.HasCurrentKey());
  EXPECT_EQ(store.ReadString("Settings"), "neighbour");
  EXPECT_FALSE(store.KeyExists(TRegistryRoot::CurrentUser, "\\Software\\Kestrova\\Trivalon"));
  EXPECT_FALSE(store.KeyExists(TRegistryRoot::CurrentUser, "\\Software\\Kestrova\\Trivalon\\Sub"));
  for (const char* kept : {kKey, "\\Software\\Kestrova\\TrivalonX"}) {
    ASSERT_TRUE(store.OpenKey(TRegistryRoot::CurrentUser, kept, false)) << kept;
    EXPECT_NE(store.ReadString("Settings"), "") << kept;
  }
  // Deleting a key that is already gone fails, and so does deleting the root.
  EXPECT_FALSE(store.DeleteKey(TRegistryRoot::CurrentUser, "\\Software\\Kestrova\\Trivalon"));
  EXPECT_FALSE(store.DeleteKey(TRegistryRoot::CurrentUser, "\\"));
}

TEST_F(RegistryStoreTest, DeletingTheCurrentKeyClosesIt) {
  TRegistryStore store;
  ASSERT_TRUE(store.OpenKey(TRegistryRoot::CurrentUser, "\\A\\B", true));
  // Deleting a parent of the open key closes it, so later writes through the store fail.
  ASSERT_TRUE(store.DeleteKey(TRegistryRoot::CurrentUser, "\\A"));
  EXPECT_FALSE(store.HasCurrentKey());
  EXPECT_FALSE(store.WriteString("Settings", "x"));
  EXPECT_FALSE(store.KeyExists(TRegistryRoot::CurrentUser, "\\A\\B"));
}

TEST_F(RegistryStoreTest, ReadIntegerAcceptsOnlyWholeDecimalNumbers) {
  TRegistryStore store;
  ASSERT_TRUE(store.OpenKey(TRegistryRoot::CurrentUser, kKey, true));
  // INT32_MIN is spelled -2147483647 - 1 because the literal 2147483648 does not fit an int before
  // negation.
  ASSERT_TRUE(store.WriteInteger("Written", -2147483647 - 1));
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"42", true, 42},
      {"-7", true, -7},
      {"", false, 0},
      {"abc", false, 0},
      {"12x", false, 0},
      {"99999999999", false, 0},
      {"2147483647", true, 2147483647},
  };
  // A rejected text must leave the output at 99. Trailing letters and the out-of-range 99999999999
  // are rejected just like text that is not a number.
  for (const auto& c : cases) {
    ASSERT_TRUE(store.WriteString("Value", c.text));
    int32_t value = 99;
    EXPECT_EQ(store.ReadInteger("Value", value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
  }
  int32_t value = 0;
  EXPECT_TRUE(store.ReadInteger("Written", value));
  EXPECT_EQ(value, -2147483647 - 1);
  EXPECT_FALSE(store.ReadInteger("Missing", value));
}

// Another program (the relocation tool) may write between our calls; a write
// must not bring back a stale copy of the file.
TEST_F(RegistryStoreTest, WritesKeepWhatAnotherStoreWroteMeanwhile) {
  TRegistryStore ours;
  TRegistryStore theirs;
  ASSERT_TRUE(ours.OpenKey(TRegistryRoot::CurrentUser, kKey, true));
  // Opening without create works here because the other store has just created the key.
  ASSERT_TRUE(theirs.OpenKey(TRegistryRoot::CurrentUser, kKey, false));
  ASSERT_TRUE(theirs.WriteString("Other", "theirs"));
  ASSERT_TRUE(ours.WriteString("Settings", "ours"));
  EXPECT_EQ(ours.ReadString("Other"), "theirs");
  EXPECT_EQ(theirs.ReadString("Settings"), "ours");
  ASSERT_TRUE(theirs.DeleteValue("Settings"));
  EXPECT_FALSE(ours.ValueExists("Settings"));
}

TEST_F(RegistryStoreTest, LocalMachineIsTheFirstSystemFileAndHonoursReadOnly) {
  std::filesystem::create_directories(temp_.File("etc2") + "/trivalon");
  const std::string machineFile = temp_.File("etc2") + "/trivalon/registry.ini";
  ASSERT_TRUE(WriteFileBytes(
      machineFile, "[\\Software\\Kestrova\\Trivalon 6148]\r\nSettings=/srv/user.ini\r\n\r\n"));
  // Read-only, so every write attempt through the store must fail and leave the file unchanged.
  ASSERT_EQ(chmod(machineFile.c_str(), 0444), 0);

  TRegistryStore store;
  EXPECT_EQ(store.FileName(TRegistryRoot::LocalMachine), machineFile);
  ASSERT_TRUE(store.OpenKey(TRegistryRoot::LocalMachine, kKey, false));
  EXPECT_EQ(store.ReadString("Settings"), "/srv/user.ini");
  EXPECT_FALSE(store.WriteString("Settings", "/elsewhere"));
  EXPECT_FALSE(store.OpenKey(TRegistryRoot::LocalMachine, "\\New", true));
  EXPECT_FALSE(store.DeleteKey(TRegistryRoot::LocalMachine, kKey));
  EXPECT_EQ(ReadFileBytes(machineFile).find("elsewhere"), std::string::npos);
  // A machine key does not show up under the user root.
  EXPECT_FALSE(store.KeyExists(TRegistryRoot::CurrentUser, kKey));
}

TEST_F(RegistryStoreTest, WithoutAnyFileLocalMachineHasNoKeysAndTakesNoWrites) {
  TRegistryStore store;
  // Neither system folder holds a file, so there is no machine file name at all and even create
  // fails.
  EXPECT_EQ(store.FileName(TRegistryRoot::LocalMachine), "");
  EXPECT_FALSE(store.KeyExists(TRegistryRoot::LocalMachine, kKey));
  EXPECT_FALSE(store.OpenKey(TRegistryRoot::LocalMachine, kKey, true));
}

TEST_F(RegistryStoreTest, UnwritableUserFileIsReportedNotHidden) {
  // A plain file where the configuration folder should be.
  ASSERT_TRUE(WriteFileBytes(temp_.File("config"), "not a folder"));
  TRegistryStore store;
  // A plain file blocks the configuration path, so the user folder cannot be made and OpenKey with
  // create returns false.
  EXPECT_FALSE(store.OpenKey(TRegistryRoot::CurrentUser, kKey, true));
}

// An empty path and a lone backslash both give the root. Extra, doubled and trailing backslashes
// are collapsed, and spaces inside a part are kept.
TEST(RegistryKeyPathTest, NormalisesToOneLeadingBackslash) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Software\\Kestrova", "\\Software\\Kestrova"},
      {"\\\\Software\\\\Kestrova\\", "\\Software\\Kestrova"},
      {"", "\\"},
      {"\\", "\\"},
      {"\\Software\\Trivalon 6148", "\\Software\\Trivalon 6148"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TRegistryStore::NormalizeKeyPath(c.in), c.out) << c.in;
  }
}

}  // namespace

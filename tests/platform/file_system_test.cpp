/*
 * Tests POSIX-based file helpers: detecting and setting read-only through permission bits,
 * creating nested directories, and reading free disk space. It also tests TFakeDiskSpace, an
 * IDiskSpace implementation that returns a set value and records each path asked.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace {

mode_t Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  // Keeps the permission bits, with setuid, setgid and sticky included; if stat fails, the zeroed
  // struct yields 0.
  return info.st_mode & 07777;
}

TEST(FileSystemTest, ReadOnlyMeansNoWriteBitForAnyone) {
  TTempFolder temp;
  const std::string file = temp.File("protocol.txt");
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  // Read-only means no write bit at all. 0464 and 0446 stay writable through group or others,
  // while 0000 counts as read-only.
  const struct {
    mode_t mode;
    bool readOnly;
  } cases[] = {{0644, false}, {0444, true}, {0464, false}, {0446, false}, {0000, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(IsReadOnly(file), c.readOnly) << std::oct << c.mode;
  }
  EXPECT_FALSE(IsReadOnly(temp.File("missing")));
}

TEST(FileSystemTest, SetReadOnlyClearsAllWriteBitsAndRestoresTheOwners) {
  TTempFolder temp;
  const std::string file = temp.File("protocol.txt");
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);

  ASSERT_TRUE(SetReadOnly(file, true));
  EXPECT_EQ(Mode(file), 0444u);
  EXPECT_TRUE(IsReadOnly(file));
  ASSERT_TRUE(SetReadOnly(file, false));
  // Clearing the flag gives write back to the owner only, so 0666 comes back as 0644.
  EXPECT_EQ(Mode(file), 0644u);
  EXPECT_FALSE(IsReadOnly(file));
  EXPECT_FALSE(SetReadOnly(temp.File("missing"), true));
}

TEST(FileSystemTest, ForceDirectoriesCreatesAllParents) {
  TTempFolder temp;
  const std::string nested = temp.File("a/b/c/");
  EXPECT_FALSE(DirectoryExists(nested));
  ASSERT_TRUE(ForceDirectories(nested));
  EXPECT_TRUE(DirectoryExists(temp.File("a/b/c")));
  EXPECT_TRUE(ForceDirectories(nested));  // already there

  ASSERT_TRUE(WriteFileBytes(temp.File("file"), "x"));
  // A path through a file, an existing file and an empty path all fail.
  EXPECT_FALSE(ForceDirectories(temp.File("file/sub")));
  EXPECT_FALSE(ForceDirectories(temp.File("file")));
  EXPECT_FALSE(DirectoryExists(temp.File("file")));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST(FileSystemTest, FreeDiskSpaceIsBoundedByTheFileSystemAndFailsForMissingPaths) {
  TTempFolder temp;
  uint64_t bytes = 0;
  ASSERT_TRUE(FreeDiskSpace(temp.Path().string() + "/", bytes));
  const std::filesystem::space_info space = std::filesystem::space(temp.Path());
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, space.capacity);

  bytes = 7;
  EXPECT_FALSE(FreeDiskSpace(temp.File("missing/folder"), bytes));
  EXPECT_FALSE(FreeDiskSpace("", bytes));
  // On failure the output keeps its earlier value.
  EXPECT_EQ(bytes, 7u);
}

TEST(FakeDiskSpaceTest, ReportsTheSetSpaceOrFailure) {
  TFakeDiskSpace fake;
  fake.freeBytes = 99ull * 1024 * 1024;
  IDiskSpace& disk = fake;
  uint64_t bytes = 0;
  ASSERT_TRUE(disk.FreeDiskSpace("/data/", bytes));
  EXPECT_EQ(bytes, 99ull * 1024 * 1024);
  fake.available = false;
  EXPECT_FALSE(disk.FreeDiskSpace("/other/", bytes));
  // Paths are recorded in order, the failed call included.
  EXPECT_EQ(fake.asked, (std::vector<std::string>{"/data/", "/other/"}));
}

}  // namespace

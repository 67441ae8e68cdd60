/*
 * Tests TSingleInstance and its runtime folder. SetUp points XDG_RUNTIME_DIR at a temporary folder
 * before each test. TLockHolder starts a separate helper process on the same lock name and reads
 * its one-line state report. This lets the tests check contention across processes, and takeover
 * of a lock left by an ended process, alongside contention inside this process.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>

#include "scoped_env.h"
#include "support/temp_folder.h"

namespace {

// Keeps only the permission bits. A failed stat leaves info zeroed, so the mode then reads as 0.
mode_t Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The lock helper in a process of its own (it shares our environment).
class TLockHolder {
 public:
  explicit TLockHolder(const std::string& name) {
    process_.start(QStringLiteral(TRIVALON_LOCK_HOLDER), {QString::fromStdString(name)});
  }
  ~TLockHolder() { End(); }

  // "held", "busy" or "unguarded"; empty when the helper did not answer.
  std::string State() {
    // Waits in 10-second steps until a whole line is buffered. It stops early if a wait times out,
    // so readLine may then return an empty line.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    return process_.readLine().trimmed().toStdString();
  }

  // Ends the helper without releasing its lock, as a crash would.
  void End() {
    if (process_.state() != QProcess::NotRunning) {
      // Closes the helper's input first, and kills it only if it is still running after 10
      // seconds.
      process_.closeWriteChannel();
      if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
      }
    }
  }

 private:
  QProcess process_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_RUNTIME_DIR", temp_.Path().string());
    folder_ = temp_.Path().string() + "/trivalon/";
  }

  TTempFolder temp_;
  TScopedEnv env_;
  std::string folder_;
};

TEST_F(SingleInstanceTest, RuntimeFolderIsAPrivateFolderBelowTheRuntimeDir) {
  // The folder exists and is world-readable beforehand, so the 0700 check shows that RuntimeFolder
  // tightens the mode of an existing folder.
  ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  EXPECT_EQ(RuntimeFolder(), folder_);
  EXPECT_EQ(Mode(folder_), 0700u);
  EXPECT_EQ(VirtualPortPath(1), folder_ + "vcom1");
  EXPECT_EQ(VirtualPortPath(2), folder_ + "vcom2");
}

TEST_F(SingleInstanceTest, WithoutRuntimeDirTheFolderIsPerUserBelowTmp) {
  const std::string expected = "/tmp/trivalon-" + std::to_string(getuid()) + "/";
  // An unset variable and a relative path must both give the same per-user folder below /tmp.
  for (const char* value : {static_cast<const char*>(nullptr), "relative/run"}) {
    if (value == nullptr) {
      env_.Unset("XDG_RUNTIME_DIR");
    } else {
      env_.Set("XDG_RUNTIME_DIR", value);
    }
    EXPECT_EQ(RuntimeFolder(), expected);
    EXPECT_EQ(Mode(expected), 0700u);
  }
}

TEST_F(SingleInstanceTest, APlantedLinkIsNotUsedAndTheProgramRunsUnguarded) {
  std::filesystem::create_directory(temp_.File("elsewhere"));
  // The runtime entry is a symlink to another folder, so RuntimeFolder returns empty. Acquire
  // still reports success but holds nothing, and the link's target stays empty.
  std::filesystem::create_directory_symlink(temp_.File("elsewhere"), temp_.File("trivalon"));
  EXPECT_EQ(RuntimeFolder(), "");
  EXPECT_EQ(VirtualPortPath(1), "");

  TSingleInstance instance;
  EXPECT_TRUE(instance.Acquire("Trivalon"));
  EXPECT_FALSE(instance.Held());
  EXPECT_TRUE(std::filesystem::is_empty(temp_.File("elsewhere")));
}

TEST_F(SingleInstanceTest, OneHolderPerNameUntilItIsReleased) {
  auto first = std::make_unique<TSingleInstance>();
  ASSERT_TRUE(first->Acquire("Trivalon"));
  EXPECT_TRUE(first->Held());

  TSingleInstance second;
  EXPECT_FALSE(second.Acquire("Trivalon"));
  EXPECT_FALSE(second.Held());
  TSingleInstance other;
  EXPECT_TRUE(other.Acquire("Relocator"));
  EXPECT_TRUE(other.Held());

  // Destroying the first holder releases the name, so the second holder's retried Acquire now
  // succeeds.
  first.reset();
  EXPECT_TRUE(second.Acquire("Trivalon"));
  EXPECT_TRUE(second.Held());
}

TEST_F(SingleInstanceTest, AnotherLiveProcessKeepsTheLockAndADeadOnesLockIsTakenOver) {
  TLockHolder holder("Trivalon");
  ASSERT_EQ(holder.State(), "held");
  TSingleInstance instance;
  EXPECT_FALSE(instance.Acquire("Trivalon"));

  holder.End();
  ASSERT_TRUE(std::filesystem::exists(folder_ + "Trivalon.lock"));  // left behind
  EXPECT_TRUE(instance.Acquire("Trivalon"));
  EXPECT_TRUE(instance.Held());
}

TEST_F(SingleInstanceTest, ASecondProcessFindsOurLock) {
  TSingleInstance instance;
  ASSERT_TRUE(instance.Acquire("Trivalon"));
  TLockHolder second("Trivalon");
  EXPECT_EQ(second.State(), "busy");
  TLockHolder third("Message");
  EXPECT_EQ(third.State(), "held");
}

}  // namespace

/*
 * Tests TInstanceLock and the runtime folder its lock file lives in. Only one holder may have a
 * file at a time, the lock is released when the holder is destroyed, and an unusable file gives
 * Unavailable. The folder comes from XDG_RUNTIME_DIR or else a per-user folder under /tmp.
 * MessageProgramTest starts the real program twice with the same private runtime folder. The
 * second copy must exit with code 0 while the first keeps running, whatever the lock file's age,
 * and a killed copy's leftover file can be locked again.
 */
#include "message/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "support/temp_folder.h"

namespace {

QString QPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// Restores an environment variable when the test ends.
class TEnvironmentGuard {
 public:
  // Records whether the variable was set and its value at construction; the destructor puts back
  // exactly that, unsetting it when it had been absent.
  explicit TEnvironmentGuard(const char* name)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
  ~TEnvironmentGuard() {
    if (had_) {
      qputenv(name_, value_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  QByteArray value_;
};

}  // namespace

TEST(InstanceLockTest, OneHolderAtATime) {
  TTempFolder runtime;
  const QString file = MessageLockFile(QPath(runtime.Path()));
  {
    TInstanceLock first(file);
    ASSERT_EQ(first.TryLock(), TInstanceLockResult::Acquired);
    TInstanceLock second(file);
    EXPECT_EQ(second.TryLock(), TInstanceLockResult::HeldElsewhere);
  }
  // Leaving the block destroyed both locks, so the file can be acquired again.
  TInstanceLock afterwards(file);
  EXPECT_EQ(afterwards.TryLock(), TInstanceLockResult::Acquired);
}

TEST(InstanceLockTest, AnUnusableLockIsReportedAsSuch) {
  TTempFolder runtime;
  TInstanceLock noFolder(QPath(runtime.Path() / "missing" / "Message.lock"));
  EXPECT_EQ(noFolder.TryLock(), TInstanceLockResult::Unavailable);
  // An empty runtime folder also yields a lock path that cannot be used.
  TInstanceLock noPath(MessageLockFile(QString()));
  EXPECT_EQ(noPath.TryLock(), TInstanceLockResult::Unavailable);
}

TEST(InstanceLockTest, RuntimeFolderFollowsXdgOrFallsBackToAPrivateTmpFolder) {
  TEnvironmentGuard guard("XDG_RUNTIME_DIR");
  TTempFolder runtime;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QPath(runtime.Path())));
  EXPECT_EQ(RuntimeFolder(), QPath(runtime.Path()));

  qunsetenv("XDG_RUNTIME_DIR");
  const QString fallback = RuntimeFolder();
  // Without XDG_RUNTIME_DIR the folder is /tmp/trivalon- followed by the user id. RuntimeFolder
  // creates it as a directory owned by the current user.
  EXPECT_EQ(fallback, QStringLiteral("/tmp/trivalon-%1").arg(getuid()));
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(fallback).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, getuid());
}

// The real program, started twice against a private runtime folder. The first
// copy waits in its window (the build folder holds no events, so it shows the
// message box) until the test ends it.
class MessageProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QPath(runtime_.Path()));
    // The offscreen platform lets the program open its window without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first_.setProcessEnvironment(env);
    second_.setProcessEnvironment(env);
  }

  void TearDown() override {
    if (first_.state() != QProcess::NotRunning) {
      first_.kill();
      first_.waitForFinished(10000);
    }
  }

  QString LockFile() const { return MessageLockFile(QPath(runtime_.Path())); }

  // Starts the first copy and waits, bounded, until it holds the lock.
  bool StartFirst() {
    first_.start(QStringLiteral(MESSAGE_PROGRAM), {});
    if (!first_.waitForStarted(10000)) {
      return false;
    }
    // Polls up to 500 times at 20 ms, about ten seconds, for the lock file. A first copy that
    // exits in the meantime counts as a failure.
    for (int i = 0; i < 500; ++i) {
      if (QFileInfo::exists(LockFile())) {
        return true;
      }
      if (first_.state() == QProcess::NotRunning) {
        return false;
      }
      QThread::msleep(20);
    }
    return false;
  }

  // Starts a second copy; true when it ended by itself with exit code 0.
  bool SecondEndsAtOnce() {
    second_.start(QStringLiteral(MESSAGE_PROGRAM), {});
    if (!second_.waitForFinished(20000)) {
      // A second copy still running after 20 seconds is killed and counted as a failure.
      second_.kill();
      second_.waitForFinished(10000);
      return false;
    }
    return second_.exitStatus() == QProcess::NormalExit && second_.exitCode() == 0;
  }

  TTempFolder runtime_;
  QProcess first_;
  QProcess second_;
};

TEST_F(MessageProgramTest, ASecondStartEndsAtOnce) {
  ASSERT_TRUE(StartFirst());
  EXPECT_TRUE(SecondEndsAtOnce());
  EXPECT_EQ(first_.state(), QProcess::Running);
}

TEST_F(MessageProgramTest, AnOldLockOfARunningCopyStillHolds) {
  ASSERT_TRUE(StartFirst());
  // As if the first copy had been running for a day.
  QFile lock(LockFile());
  ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
  // Backdating the lock file by a day must not let the second copy treat the lock as stale.
  ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                               QFileDevice::FileModificationTime));
  lock.close();

  EXPECT_TRUE(SecondEndsAtOnce());
  TInstanceLock here(LockFile());
  EXPECT_EQ(here.TryLock(), TInstanceLockResult::HeldElsewhere);
  EXPECT_EQ(first_.state(), QProcess::Running);
}

TEST_F(MessageProgramTest, TheLockOfAKilledCopyIsTakenOver) {
  ASSERT_TRUE(StartFirst());
  first_.kill();
  ASSERT_TRUE(first_.waitForFinished(10000));
  // The file outlives the process, yet the next TryLock acquires it: holding depends on a live
  // holder, not on the file existing.
  ASSERT_TRUE(QFileInfo::exists(LockFile())) << "a killed copy leaves its lock file";

  TInstanceLock here(LockFile());
  EXPECT_EQ(here.TryLock(), TInstanceLockResult::Acquired);
}

#include "message/instance_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

QString RuntimeFolder() {
  const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (!xdg.isEmpty()) {
    return xdg;
  }
  const QString folder = QStringLiteral("/tmp/trivalon-%1").arg(getuid());
  const QByteArray native = QFile::encodeName(folder);
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    return {};
  }
  // Another user could have made the folder first and would then control
  // the lock; only a folder of our own is used.
  struct stat info {};
  if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    return {};
  }
  return folder;
}

QString MessageLockFile(const QString& runtimeFolder) {
  if (runtimeFolder.isEmpty()) {
    return {};
  }
  return QDir(runtimeFolder).filePath(QStringLiteral("Trivalon-Message.lock"));
}

TInstanceLock::TInstanceLock(const QString& lockFile) : path_(lockFile), lock_(lockFile) {
  // Age alone must never make the lock of a running copy stale: Message may
  // stay open for days, and not every file system has the native lock that
  // would otherwise protect it.
  lock_.setStaleLockTime(0);
}

TInstanceLockResult TInstanceLock::TryLock() {
  if (path_.isEmpty()) {
    return TInstanceLockResult::Unavailable;
  }
  if (lock_.tryLock(0)) {
    return TInstanceLockResult::Acquired;
  }
  return lock_.error() == QLockFile::LockFailedError ? TInstanceLockResult::HeldElsewhere
                                                     : TInstanceLockResult::Unavailable;
}

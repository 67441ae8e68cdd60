#pragma once

// Keeps Message to one running copy per user. Message links nothing of the
// main program, so it carries its own small lock.

#include <QLockFile>
#include <QString>

enum class TInstanceLockResult {
  Acquired,
  HeldElsewhere,
  // The lock file cannot be made (no runtime folder, no permission); the
  // program then runs without the guard rather than not at all.
  Unavailable,
};

// $XDG_RUNTIME_DIR, or /tmp/trivalon-<uid> (created, private to the user)
// when that is unset; empty when neither can be used.
QString RuntimeFolder();

// The lock file of Message inside a runtime folder.
QString MessageLockFile(const QString& runtimeFolder);

class TInstanceLock {
 public:
  explicit TInstanceLock(const QString& lockFile);
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the lock without waiting. A lock left by a process that no longer
  // runs is taken over. Held until the object ends.
  TInstanceLockResult TryLock();

 private:
  QString path_;
  QLockFile lock_;
};

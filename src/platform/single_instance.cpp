/*
 * Guards against a second running instance with a Qt lock file kept in a per-user runtime folder.
 * RuntimeFolder creates that folder and accepts it only as a real directory owned by the current
 * user, and both lock and virtual port paths are built below it. Acquire drops any lock held
 * before trying again.
 */
#include "platform/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QLockFile>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

std::string RuntimeFolderPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or empty value is ignored in favour of a folder under /tmp named by the user id.
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder(runtime);
    if (folder.back() != '/') {
      folder.push_back('/');
    }
    return folder + "trivalon/";
  }
  return "/tmp/trivalon-" + std::to_string(getuid()) + "/";
}

}  // namespace

std::string RuntimeFolder() {
  const std::string folder = RuntimeFolderPath();
  // An existing folder is accepted here and checked below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return {};
  }
  // lstat: a symbolic link planted by someone else must not redirect us.
  struct stat info {};
  // The trailing slash is cut off, because with it lstat would follow a link to a directory.
  if (lstat(folder.substr(0, folder.size() - 1).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != getuid()) {
    return {};
  }
  // Group or other permission bits are removed rather than refused.
  if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    return {};
  }
  return folder;
}

std::string VirtualPortPath(int n) {
  const std::string folder = RuntimeFolder();
  // Calls RuntimeFolder, so the folder is created as a side effect.
  return folder.empty() ? std::string() : folder + "vcom" + std::to_string(n);
}

TSingleInstance::TSingleInstance() = default;
TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Acquire(const std::string& name) {
  lock_.reset();
  const std::string folder = RuntimeFolder();
  if (folder.empty()) {
    return true;
  }
  auto lock = std::make_unique<QLockFile>(
      QFile::decodeName(QByteArray::fromStdString(folder + name + ".lock")));
  // Only the owner's death makes a lock stale, never its age: a long-running
  // instance must keep its lock.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    lock_ = std::move(lock);
    return true;
  }
  // Only LockFailedError means another holder; any other error returns true and leaves the program
  // unguarded, with Held() false.
  return lock->error() != QLockFile::LockFailedError;
}

bool TSingleInstance::Held() const {
  return lock_ != nullptr && lock_->isLocked();
}

/*
 * Stands up the pseudo-terminal that plays the serial line and publishes its slave under a
 * per-user link path. Open takes an exclusive lock on "<link>.lock" so that only one simulator
 * serves a path. It then creates the master, opens and sets up the slave, and only after that
 * replaces the symlink. Close undoes the symlink, the descriptors and the lock, and each failure
 * path of Open calls it to release whatever it had already taken.
 */
#include "sim/pty_link.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool MakeFolder(const std::string& path, std::string& error) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      error = path + " is not a folder";
      return false;
    }
    return true;
  }
  // EEXIST is accepted in case another process created the folder between the stat and the mkdir.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = ErrnoText("cannot create " + path);
    return false;
  }
  return true;
}

}  // namespace

// An unset or empty XDG_RUNTIME_DIR falls back to /tmp. For example, user id 1000 and port 1 give
// "/tmp/trivalon-1000/vcom1".
std::string DefaultLinkPath(int port) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime != nullptr && runtime[0] != '\0'
                           ? std::string(runtime) + "/trivalon"
                           : "/tmp/trivalon-" + Decimal(static_cast<int64_t>(getuid()));
  return folder + "/vcom" + Decimal(port);
}

bool EnsureLinkFolder(const std::string& linkPath, std::string& error) {
  std::size_t slash = linkPath.rfind('/');
  // A bare name, or a name directly under the root, needs no folder.
  if (slash == std::string::npos || slash == 0) {
    return true;
  }
  std::string folder = linkPath.substr(0, slash);
  // Only the last level is ours to create; /tmp or the runtime folder exist.
  std::size_t parent = folder.rfind('/');
  // For "/a/b/vcom1", "/a" must already exist, and only "/a/b" is created.
  if (parent != std::string::npos && parent > 0) {
    struct stat info {};
    if (stat(folder.substr(0, parent).c_str(), &info) != 0) {
      error = folder.substr(0, parent) + " does not exist";
      return false;
    }
  }
  return MakeFolder(folder, error);
}

TPtyLink::~TPtyLink() {
  Close();
}

bool TPtyLink::Open(const std::string& linkPath, std::string& error) {
  // Reopening first releases the previous pseudo-terminal, link and lock.
  Close();
  if (!linkPath.empty()) {
    if (!EnsureLinkFolder(linkPath, error)) {
      return false;
    }
    LockPath = linkPath + ".lock";
    LockFd = ::open(LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (LockFd < 0) {
      error = ErrnoText("cannot create " + LockPath);
      return false;
    }
    // A non-blocking exclusive flock fails at once while another process holds it.
    if (flock(LockFd, LOCK_EX | LOCK_NB) != 0) {
      error = "another simulator serves " + linkPath;
      ::close(LockFd);
      LockFd = -1;
      LockPath.clear();
      return false;
    }
  }
  Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) {
    error = ErrnoText("cannot open a pseudo-terminal");
    Close();
    return false;
  }
  char name[128];
  if (ptsname_r(Master, name, sizeof name) != 0) {
    error = ErrnoText("ptsname");
    Close();
    return false;
  }
  Slave = name;
  SlaveKeeper = ::open(Slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (SlaveKeeper < 0) {
    error = ErrnoText("cannot open " + Slave);
    Close();
    return false;
  }
  // Raw from the start: with echo on, the program's requests would come
  // straight back to it.
  termios tio{};
  tcgetattr(SlaveKeeper, &tio);
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(SlaveKeeper, TCSANOW, &tio);
  // Reads and writes on the master return at once instead of blocking the loop.
  fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);

  if (!linkPath.empty()) {
    ::unlink(linkPath.c_str());  // a stale link of a simulator that died
    if (::symlink(Slave.c_str(), linkPath.c_str()) != 0) {
      error = ErrnoText("cannot create " + linkPath);
      Close();
      return false;
    }
    Link = linkPath;
  }
  return true;
}

void TPtyLink::Close() {
  if (!Link.empty()) {
    ::unlink(Link.c_str());
    Link.clear();
  }
  if (SlaveKeeper >= 0) {
    ::close(SlaveKeeper);
    SlaveKeeper = -1;
  }
  if (Master >= 0) {
    ::close(Master);
    Master = -1;
  }
  // The lock file is unlinked while the lock is still held, then released.
  if (LockFd >= 0) {
    ::unlink(LockPath.c_str());
    ::close(LockFd);
    LockFd = -1;
    LockPath.clear();
  }
  Slave.clear();
}

}  // namespace trivalon::sim

#pragma once

// One running instance per user, by a lock file in the user's runtime folder.
// The lock holds the owner's process id, so the lock of a process that died
// without cleaning up is taken over.

#include <memory>
#include <string>

class QLockFile;

class TSingleInstance {
 public:
  TSingleInstance();
  ~TSingleInstance();  // releases the lock
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // False only when another live process holds the instance "name". When the
  // lock cannot be made at all (no runtime folder) the program runs unguarded,
  // as it did when the named mutex could not be created; Held() tells.
  bool Acquire(const std::string& name);
  bool Held() const;

 private:
  std::unique_ptr<QLockFile> lock_;
};

// $XDG_RUNTIME_DIR/trivalon/, or /tmp/trivalon-<uid>/ without it; created
// with mode 0700. Empty when it cannot be made or is not a private folder of
// this user (another user may have planted it in /tmp).
std::string RuntimeFolder();
// RuntimeFolder() + "vcom" + n: the pseudo-terminal links of the instrument
// simulator ("Virtual COM-Port" 1 and 2). Empty without a runtime folder.
std::string VirtualPortPath(int n);

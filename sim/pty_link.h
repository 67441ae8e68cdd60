#pragma once

// The pseudo-terminal that stands in for the serial line: the simulator
// holds the master side, the program opens the slave through a symlink at
// the path of a "Virtual COM-Port". A pseudo-terminal keeps whatever line
// speed and parity the program sets on the slave; TFdLink reads them back on
// every chunk, so that instruments hear only frames at their own settings.

#include <string>

namespace trivalon::sim {

// The per-user link path of "Virtual COM-Port" n: $XDG_RUNTIME_DIR/trivalon/vcom<n>,
// or /tmp/trivalon-<uid>/vcom<n> without XDG_RUNTIME_DIR.
std::string DefaultLinkPath(int port);
// Creates the folder of a link path (mode 0700 for a folder it creates).
bool EnsureLinkFolder(const std::string& linkPath, std::string& error);

class TPtyLink {
 public:
  TPtyLink() = default;
  TPtyLink(const TPtyLink&) = delete;
  TPtyLink& operator=(const TPtyLink&) = delete;
  ~TPtyLink();

  // Opens a pseudo-terminal in raw mode at 9600 baud, no parity, and
  // publishes its slave at linkPath (empty: no symlink). Fails when another
  // simulator already serves that path.
  bool Open(const std::string& linkPath, std::string& error);
  void Close();

  // The simulator's side; serve it with a TFdLink (both directions).
  int MasterFd() const { return Master; }
  const std::string& SlavePath() const { return Slave; }
  const std::string& LinkPath() const { return Link; }

 private:
  int Master = -1;
  int SlaveKeeper = -1;  // keeps the slave open so the program's close is no hang-up
  int LockFd = -1;
  std::string Slave;
  std::string Link;
  std::string LockPath;
};

}  // namespace trivalon::sim

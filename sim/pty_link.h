#pragma once

// The pseudo-terminal that stands in for the serial line: the simulator
// holds the master side, the program opens the slave through a symlink at
// the path of a "Virtual COM-Port". A pseudo-terminal keeps whatever line
// speed and parity the program sets on the slave; they are read back on
// every chunk, so that instruments hear only frames at their own settings.

#include <chrono>
#include <functional>
#include <string>

#include "sim/bus.h"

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

  int MasterFd() const { return Master; }
  const std::string& SlavePath() const { return Slave; }
  // Baud rate and parity the program set on the line.
  TLineSettings LineSettings() const;

  // Writes no faster than the line's baud rate (10 bits per byte).
  void SetPacing(bool on) { Pacing = on; }

  // Reads what the program wrote and feeds it to the bus.
  void ReadInto(TSimBus& bus, TMillis now);
  // Takes the bus's answers and writes as much as the line allows now.
  void WriteFrom(TSimBus& bus);
  // How long the caller may wait before WriteFrom must run again (ms).
  int WaitHintMs(int idleMs) const;
  // One round: waits up to idleMs for the program, feeds, ticks, writes.
  void RunOnce(TSimBus& bus, const std::function<TMillis()>& clock, int idleMs);

 private:
  using TClock = std::chrono::steady_clock;

  int Master = -1;
  int SlaveKeeper = -1;  // keeps the slave open so the program's close is no hang-up
  int LockFd = -1;
  std::string Slave;
  std::string LinkPath;
  std::string LockPath;
  bool Pacing = false;
  std::string Outgoing;
  TClock::time_point LineFreeAt{};
};

}  // namespace trivalon::sim

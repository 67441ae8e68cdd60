#pragma once

// Starts script and executable plug-ins and keeps them in bounds: each runs
// in its own process group with only stdin (/dev/null), stdout and stderr
// inherited, at most four runs of one plug-in at a time, and a run that
// outlasts the time-out is ended (SIGTERM to its group, SIGKILL a few seconds
// later). Nothing here blocks or creates a thread: Supervise() does the
// reaping and ending and is called once per poll cycle by the loop.

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/ticks.h"

enum class TPluginStart : int {
  Started = 0,
  Busy = 1,    // four runs of this plug-in are still going; not started
  Failed = 2,  // the program could not be started (missing, not executable)
};

class TPluginRunner {
 public:
  static constexpr int kMaxRunsPerPlugin = 4;
  // Between SIGTERM and SIGKILL.
  static constexpr int kKillGraceMs = 3000;
  // How long the destructor lets ended groups go before SIGKILL.
  static constexpr int kShutdownGraceMs = 500;

  // TimeoutSeconds <= 0 = the default of 60 s. The clock is kept.
  explicit TPluginRunner(int timeoutSeconds = 60, TTickClock& clock = SystemTickClock());
  // Ends what still runs: SIGTERM, a short grace, SIGKILL; reaps them.
  ~TPluginRunner();
  TPluginRunner(const TPluginRunner&) = delete;
  TPluginRunner& operator=(const TPluginRunner&) = delete;

  // Starts Argv (Argv[0] a full path, no shell involved) without waiting for
  // its end. Plugin names the plug-in file the limit of four runs counts
  // for (for a script that is the script, not the shell); empty = Argv[0].
  TPluginStart Start(const std::vector<std::string>& argv, const std::string& plugin = {});

  // Reaps ended runs, sends SIGTERM to the groups of overdue ones and
  // SIGKILL to those still there after the grace. Never blocks.
  void Supervise();

  // Runs still going (not yet reaped), in all or for one plug-in.
  int Running() const;
  int Running(const std::string& plugin) const;
  // Process ids of the runs still going, oldest first.
  std::vector<pid_t> Pids() const;
  int TimeoutSeconds() const { return timeoutSeconds_; }

 private:
  struct TRun {
    pid_t Pid = 0;  // also the process group
    std::string Plugin;
    uint32_t Deadline = 0;
    bool Terminated = false;  // SIGTERM sent; Deadline is then the SIGKILL time
    bool Killed = false;      // SIGKILL sent; waiting to reap
  };

  void SuperviseLocked();

  int timeoutSeconds_;
  TTickClock& clock_;
  mutable std::mutex mutex_;
  std::vector<TRun> runs_;
};

#pragma once

// The simulator in process: serves a bus on a pair of file descriptors from
// a thread of its own, for tests of other subsystems (the master's link on
// the other end of a pseudo-terminal or a socket pair) and for the
// simulator's own tests. The bus belongs to the service thread while it
// runs; Call hands work to that thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/bus.h"
#include "sim/fd_link.h"

namespace trivalon::sim {

class TSimService {
 public:
  // The descriptors stay the caller's; close them after Stop.
  TSimService(TSimBus& bus, int readFd, int writeFd);
  TSimService(const TSimService&) = delete;
  TSimService& operator=(const TSimService&) = delete;
  ~TSimService();

  // Configure before Start (pacing, line source, clock).
  TFdLink& Link() { return Io; }
  void Start();
  void Stop();

  // Runs work on the service thread between two rounds and returns when it
  // is done (at once when the service is not running).
  void Call(const std::function<void()>& work);

 private:
  struct TJob {
    const std::function<void()>* Work = nullptr;
    bool Done = false;
  };

  void Run();
  void RunJobs();

  TSimBus& Bus;
  TFdLink Io;
  std::thread Thread;
  std::mutex Lock;
  std::condition_variable Finished;
  std::vector<TJob*> Jobs;
  bool StopRequested = false;
  bool Active = false;  // between Start and the end of Stop; guarded by Lock
};

}  // namespace trivalon::sim

#include "sim/sim_service.h"

namespace trivalon::sim {

namespace {

// Short enough that a Call waits little, long enough to stay off the processor.
constexpr int kRoundMs = 2;

}  // namespace

TSimService::TSimService(TSimBus& bus, int readFd, int writeFd) : Bus(bus), Io(readFd, writeFd) {}

TSimService::~TSimService() {
  Stop();
}

void TSimService::Start() {
  if (Thread.joinable()) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(Lock);
    StopRequested = false;
    Active = true;
  }
  Thread = std::thread([this] { Run(); });
}

void TSimService::Stop() {
  if (!Thread.joinable()) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(Lock);
    StopRequested = true;
  }
  Thread.join();
  {
    std::lock_guard<std::mutex> guard(Lock);
    Active = false;
  }
  // Work handed in after the last round still runs, so no caller waits forever.
  RunJobs();
}

void TSimService::Call(const std::function<void()>& work) {
  std::unique_lock<std::mutex> guard(Lock);
  if (!Active) {
    guard.unlock();
    work();
    return;
  }
  TJob job{&work, false};
  Jobs.push_back(&job);
  Finished.wait(guard, [&job] { return job.Done; });
}

void TSimService::Run() {
  UseFineTimerSlack();
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(Lock);
      if (StopRequested) {
        return;
      }
    }
    RunJobs();
    Io.RunOnce(Bus, kRoundMs);
  }
}

void TSimService::RunJobs() {
  std::vector<TJob*> jobs;
  {
    std::lock_guard<std::mutex> guard(Lock);
    jobs.swap(Jobs);
  }
  for (TJob* job : jobs) {
    (*job->Work)();
    std::lock_guard<std::mutex> guard(Lock);
    job->Done = true;
  }
  if (!jobs.empty()) {
    Finished.notify_all();
  }
}

}  // namespace trivalon::sim

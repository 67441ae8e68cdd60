#include "measurement/plugin_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ansi.h"
#include "platform/log_message.h"

extern char** environ;

namespace {

// Deadlines live on the 30-bit tick circle; longer time-outs would wrap.
constexpr int kMaxTimeoutSeconds = 5 * 24 * 3600;

std::string RunText(pid_t pid, const std::string& plugin) {
  return "\"" + Utf8ToAnsi(plugin) + "\" (pid " + std::to_string(pid) + ")";
}

// True when the leader has ended; it stays a zombie, so that its pid, which
// is also the group's id, cannot be handed to another process meanwhile.
bool LeaderEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == pid;
}

// Reaps the leader if it has ended; true when it is gone.
bool Reap(pid_t pid) {
  int status = 0;
  const pid_t result = waitpid(pid, &status, WNOHANG);
  return result == pid || (result < 0 && errno == ECHILD);
}

class TSpawnSetup {
 public:
  TSpawnSetup() {
    attrOk_ = posix_spawnattr_init(&attr_) == 0;
    actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~TSpawnSetup() {
    if (attrOk_) {
      posix_spawnattr_destroy(&attr_);
    }
    if (actionsOk_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  bool Prepare() {
    if (!attrOk_ || !actionsOk_) {
      return false;
    }
    // Own group: the time-out ends whatever the plug-in started itself, and
    // a Ctrl+C meant for us does not reach it. Signals blocked or ignored
    // here (Qt, the acquisition thread) must not carry over.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    return posix_spawnattr_setflags(&attr_, flags) == 0 &&
           posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
           posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           // The port, the data files and sockets stay ours even where
           // they were opened without O_CLOEXEC.
           posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
  }

  const posix_spawnattr_t* Attr() const { return &attr_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attrOk_ = false;
  bool actionsOk_ = false;
};

}  // namespace

TPluginRunner::TPluginRunner(int timeoutSeconds, TTickClock& clock)
    : timeoutSeconds_(timeoutSeconds <= 0 ? 60 : std::min(timeoutSeconds, kMaxTimeoutSeconds)),
      clock_(clock) {}

TPluginRunner::~TPluginRunner() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const TRun& run : runs_) {
    if (!LeaderEnded(run.Pid)) {
      LogMessage(kLevelWarning, "Plug-in " + RunText(run.Pid, run.Plugin) +
                                    " still running at the end of measurement operation: SIGTERM");
    }
    killpg(run.Pid, SIGTERM);
  }
  const uint32_t grace = Deadline(kShutdownGraceMs, clock_);
  while (!DeadlinePassed(grace, clock_) &&
         std::any_of(runs_.begin(), runs_.end(),
                     [](const TRun& run) { return !LeaderEnded(run.Pid); })) {
    clock_.Sleep(20);
  }
  for (const TRun& run : runs_) {
    // The leader is not reaped yet, so the group id is still this group's.
    killpg(run.Pid, SIGKILL);
    int status = 0;
    while (waitpid(run.Pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

TPluginStart TPluginRunner::Start(const std::vector<std::string>& argv, const std::string& plugin) {
  if (argv.empty() || argv.front().empty()) {
    return TPluginStart::Failed;
  }
  const std::string key = plugin.empty() ? argv.front() : plugin;
  std::lock_guard<std::mutex> lock(mutex_);
  // Runs that ended since the last cycle must not count against the limit.
  SuperviseLocked();
  const auto running = std::count_if(runs_.begin(), runs_.end(),
                                     [&key](const TRun& run) { return run.Plugin == key; });
  if (running >= kMaxRunsPerPlugin) {
    LogMessage(kLevelWarning, "Plug-in \"" + Utf8ToAnsi(key) + "\" not started: " +
                                  std::to_string(kMaxRunsPerPlugin) + " runs still going");
    return TPluginStart::Busy;
  }

  TSpawnSetup setup;
  if (!setup.Prepare()) {
    LogMessage(kLevelError, "Plug-in \"" + Utf8ToAnsi(key) + "\" not started: spawn setup failed");
    return TPluginStart::Failed;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  // glibc reports a failed exec here (the child is cloned with CLONE_VFORK),
  // which is as much of "started and ready" as Linux can tell.
  const int error =
      posix_spawn(&pid, args.front(), setup.Actions(), setup.Attr(), args.data(), environ);
  if (error != 0) {
    LogMessage(kLevelError, "Plug-in \"" + Utf8ToAnsi(key) + "\" not started: " +
                                Utf8ToAnsi(argv.front()) + ": " + std::strerror(error));
    return TPluginStart::Failed;
  }
  TRun run;
  run.Pid = pid;
  run.Plugin = key;
  run.Deadline = Deadline(timeoutSeconds_ * 1000, clock_);
  runs_.push_back(std::move(run));
  return TPluginStart::Started;
}

void TPluginRunner::Supervise() {
  std::lock_guard<std::mutex> lock(mutex_);
  SuperviseLocked();
}

void TPluginRunner::SuperviseLocked() {
  auto it = runs_.begin();
  while (it != runs_.end()) {
    TRun& run = *it;
    if (!run.Terminated) {
      if (Reap(run.Pid)) {
        it = runs_.erase(it);
        continue;
      }
      if (DeadlinePassed(run.Deadline, clock_)) {
        LogMessage(kLevelWarning, "Plug-in " + RunText(run.Pid, run.Plugin) +
                                      " still running after " + std::to_string(timeoutSeconds_) +
                                      " s: SIGTERM");
        killpg(run.Pid, SIGTERM);
        run.Terminated = true;
        run.Deadline = Deadline(kKillGraceMs, clock_);
      }
    } else if (!run.Killed) {
      // The leader is left unreaped until the grace is over: while it is a
      // zombie its pid cannot name another group when SIGKILL goes out.
      if (DeadlinePassed(run.Deadline, clock_)) {
        if (!LeaderEnded(run.Pid)) {
          LogMessage(kLevelWarning,
                     "Plug-in " + RunText(run.Pid, run.Plugin) + " ignored SIGTERM: SIGKILL");
        }
        killpg(run.Pid, SIGKILL);
        run.Killed = true;
      }
    }
    if (run.Killed && Reap(run.Pid)) {
      it = runs_.erase(it);
      continue;
    }
    ++it;
  }
}

int TPluginRunner::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(runs_.size());
}

int TPluginRunner::Running(const std::string& plugin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(
      runs_.begin(), runs_.end(), [&plugin](const TRun& run) { return run.Plugin == plugin; }));
}

std::vector<pid_t> TPluginRunner::Pids() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<pid_t> pids;
  for (const TRun& run : runs_) {
    pids.push_back(run.Pid);
  }
  return pids;
}

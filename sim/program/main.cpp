// oktavis-sim: a virtual bus of OKTAVIS 6148 / LEVANTIS 2875 instruments on
// a pseudo-terminal, for the program, its tests, demos and trainings.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "sim/bus_config.h"
#include "sim/control.h"
#include "sim/control_socket.h"
#include "sim/fd_link.h"
#include "sim/pty_link.h"
#include "sim/sim_text.h"
#include "sim/transcript.h"

namespace {

using namespace trivalon::sim;

// Written only by the signal handler and read by the main loop. The volatile sig_atomic_t type
// makes that single store well defined inside a handler.
volatile sig_atomic_t StopRequested = 0;

void OnSignal(int) {
  StopRequested = 1;
}

void PrintHelp() {
  std::printf(
      "usage: oktavis-sim --config BUS.json [options]\n"
      "\n"
      "Simulates a bus of OKTAVIS 6148 and LEVANTIS 2875 instruments on a\n"
      "pseudo-terminal whose slave is published as a symlink.\n"
      "\n"
      "options:\n"
      "  --config FILE      bus configuration (JSON, see sim/README.md); required\n"
      "  --link PATH        where to publish the line (default: \"Virtual COM-Port 1\",\n"
      "                     %s)\n"
      "  --control PATH     UNIX socket for control commands (default: the link path\n"
      "                     + \".ctl\")\n"
      "  --transcript FILE  append every frame with a time stamp and its bytes in hex\n"
      "                     to FILE ('-' = standard error)\n"
      "  --pacing           keep to the line's baud rate (10 bits a byte): answers\n"
      "                     reach the master no sooner, the master's bytes are taken\n"
      "                     no faster than on a line\n"
      "  --no-control       do not read control commands from standard input\n"
      "  --seed N           seed of every random choice (overrides the configuration)\n"
      "  --help             this text\n"
      "\n"
      "Control commands are read line by line from standard input and from the\n"
      "control socket (each reply there ends with an empty line); type \"help\".\n"
      "\n"
      "Fault rules (control: fault ADDR KIND [CMD|*] [COUNT] [PROBABILITY] [PARAM]\n"
      "[skip=N] [-- TEXT]; JSON: {\"kind\", \"command\", \"count\", \"probability\",\n"
      "\"param\", \"skip\", \"text\"}): skip=N lets the first N occasions of the rule\n"
      "pass untouched, then it strikes; e.g. \"fault 1 no-ack gw -1 skip=199\" leaves\n"
      "every \"gw\" from the 200th on unacknowledged.\n",
      DefaultLinkPath(1).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath;
  std::string linkPath = DefaultLinkPath(1);
  std::string transcriptPath;
  std::string controlPath;
  bool pacing = false;
  bool control = true;
  bool seedGiven = false;
  uint64_t seed = 1;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the current option and moves i past it, so that value is not parsed
    // as an option. A missing value ends the run with status 2, like every other usage error;
    // setup failures below end with status 1.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "oktavis-sim: %s needs a value\n", arg.c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    } else if (arg == "--config") {
      if (!value(configPath))
        return 2;
    } else if (arg == "--link") {
      if (!value(linkPath))
        return 2;
    } else if (arg == "--control") {
      if (!value(controlPath))
        return 2;
    } else if (arg == "--transcript") {
      if (!value(transcriptPath))
        return 2;
    } else if (arg == "--pacing") {
      pacing = true;
    } else if (arg == "--no-control") {
      control = false;
    } else if (arg == "--seed") {
      int64_t number = 0;
      if (!value(text) || !ParseInteger(text, number)) {
        std::fprintf(stderr, "oktavis-sim: --seed needs a number\n");
        return 2;
      }
      // A negative number is kept as its two's-complement bit pattern.
      seed = static_cast<uint64_t>(number);
      seedGiven = true;
    } else {
      std::fprintf(stderr, "oktavis-sim: unknown option %s (try --help)\n", arg.c_str());
      return 2;
    }
  }
  if (configPath.empty()) {
    std::fprintf(stderr, "oktavis-sim: --config is required (try --help)\n");
    return 2;
  }

  TBusConfig config;
  std::string error;
  if (!LoadBusConfig(QString::fromLocal8Bit(configPath.c_str()), config, error)) {
    std::fprintf(stderr, "oktavis-sim: %s: %s\n", configPath.c_str(), error.c_str());
    return 1;
  }
  if (seedGiven) {
    for (std::size_t i = 0; i < config.Instruments.size(); ++i) {
      // Each instrument gets its own seed derived from the one given. For example, --seed 5 gives
      // instrument 0 the seed 5000015 and instrument 1 the seed 5000016.
      config.Instruments[i].Seed = seed * 1000003ULL + i;
    }
  }
  TSimBus bus(config.Kind);
  if (!BuildBus(config, bus, error)) {
    std::fprintf(stderr, "oktavis-sim: %s: %s\n", configPath.c_str(), error.c_str());
    return 1;
  }

  TPtyLink pty;
  if (!pty.Open(linkPath, error)) {
    std::fprintf(stderr, "oktavis-sim: %s\n", error.c_str());
    return 1;
  }
  // The control path defaults from the final link path, so a --link given without --control moves
  // the socket along with it.
  if (controlPath.empty()) {
    controlPath = DefaultControlPath(linkPath);
  }
  TControlSocket controlSocket;
  if (!controlSocket.Open(controlPath, error)) {
    std::fprintf(stderr, "oktavis-sim: %s\n", error.c_str());
    return 1;
  }
  // The link's clock starts now: transcript stamps count from the start.
  TFdLink io(pty.MasterFd(), pty.MasterFd());
  io.SetPacing(pacing || config.Pacing);

  std::unique_ptr<std::ofstream> transcriptFile;
  std::ostream* transcriptStream = nullptr;
  if (transcriptPath == "-") {
    transcriptStream = &std::cerr;
  } else if (!transcriptPath.empty()) {
    transcriptFile = std::make_unique<std::ofstream>(transcriptPath, std::ios::app);
    if (!*transcriptFile) {
      std::fprintf(stderr, "oktavis-sim: cannot write %s\n", transcriptPath.c_str());
      return 1;
    }
    transcriptStream = transcriptFile.get();
  }
  std::unique_ptr<TTranscriptWriter> transcript;
  if (transcriptStream != nullptr) {
    transcript = std::make_unique<TTranscriptWriter>(*transcriptStream);
    // The lambda refers to the transcript pointer, which lives in main until the end, after the
    // loop that drives the bus.
    bus.SetTranscript(
        [&transcript](TMillis at, std::string_view event) { transcript->Write(at, event); });
  }

  // Each signal only sets a flag. A signal that arrives during ppoll makes it return early, so the
  // loop condition sees StopRequested without waiting for the timeout. SIGPIPE is ignored so that
  // a write to a control peer that has gone away returns an error instead of ending the process.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::printf("oktavis-sim: %zu instrument(s) on %s -> %s, control %s\n", bus.Size(),
              linkPath.c_str(), pty.SlavePath().c_str(), controlSocket.Path().c_str());
  std::fflush(stdout);

  UseFineTimerSlack();
  TControl controller(bus);
  std::string controlLine;
  std::vector<pollfd> fds;
  while (!StopRequested && !controller.QuitRequested()) {
    fds.clear();
    // poll ignores a descriptor of -1, which keeps the line at index 0 and standard input at index
    // 1 even when either is off. The control socket's descriptors follow from index 2.
    fds.push_back({io.InputClosed() ? -1 : io.ReadFd(), POLLIN, 0});
    fds.push_back({control ? STDIN_FILENO : -1, POLLIN, 0});
    controlSocket.AddPollFds(fds);
    // The longest wait comes from the link's WaitHint, with 5000 given to it.
    timespec wait = WaitTime(io.WaitHint(5000));
    int ready = ::ppoll(fds.data(), fds.size(), &wait, nullptr);
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      io.ReadInto(bus);
    } else {
      // Runs on a timeout, an error, or readiness of other descriptors only, so that bytes held
      // back by pacing still reach the bus.
      io.FeedDue(bus);
    }
    if (ready > 0 && control && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[512];
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        // Standard input ended (a detached run): the control socket remains.
        control = false;
      } else {
        // Input can arrive in pieces. Each complete line is executed and answered in order, and an
        // unfinished tail waits in controlLine for the next read.
        controlLine.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = controlLine.find('\n')) != std::string::npos) {
          std::string reply = controller.Execute(controlLine.substr(0, end));
          controlLine.erase(0, end + 1);
          std::fputs(reply.c_str(), stdout);
          std::fflush(stdout);
        }
      }
    }
    if (ready > 0) {
      controlSocket.Service(fds, controller);
    }
    // The bus advances and its answers are written on every round, whether or not anything
    // arrived.
    bus.Tick(io.NowMs());
    io.WriteFrom(bus);
  }
  // The link is closed here, which removes the symlink and the lock file.
  controlSocket.Close();
  pty.Close();
  return 0;
}

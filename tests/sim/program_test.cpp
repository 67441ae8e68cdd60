// The program oktavis-sim as the demo runs it: the demo bus on a link path,
// every instrument answering its identification at 9600 baud, the control
// socket beside the link, the transcript with the frames in hexadecimal,
// and a clean end on "quit". Waits are bounded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sim_test_helpers.h"
#include "support/temp_folder.h"

using namespace simtest;

// The test's own environment is passed to the spawned simulator through posix_spawn.
extern char** environ;

namespace {

const std::string kProgram = std::string(TRIVALON_BINARY_DIR) + "/sim/oktavis-sim";
const std::string kDemoBus = std::string(SIM_SOURCE_DIR) + "/demo-bus.json";

// lstat does not follow a symbolic link, so a link whose target is gone still counts as present.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Polls a condition every few milliseconds up to a bound.
template <typename TCondition>
bool Eventually(TCondition condition, int boundMs = 5000) {
  // The condition is tried before any sleep, so one that already holds returns at once. False is
  // returned only once the bound has passed with the condition still false.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Reads in chunks of up to 512 bytes, so the result can exceed count. It stops at count, at the
// time bound, or at end of file or a read error.
std::string ReadSome(int fd, std::size_t count, int boundMs = 2000) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char buffer[512];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return got;
}

class ProgramTest : public ::testing::Test {
 protected:
  // Closes the descriptors and terminates and reaps any child still running. Wait sets Child to -1
  // after reaping, so an ended child is not signalled again.
  void TearDown() override {
    if (Port >= 0) {
      ::close(Port);
    }
    if (Control >= 0) {
      ::close(Control);
    }
    if (Child > 0) {
      ::kill(Child, SIGTERM);
      ::waitpid(Child, nullptr, 0);
    }
  }

  // The child reads from /dev/null and writes stdout and stderr to the same truncated sim.log.
  // argv points into args, which outlives the posix_spawn call. A second Start overwrites Child.
  void Start(const std::vector<std::string>& options) {
    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string log = Folder.File("sim.log");
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ASSERT_EQ(posix_spawn(&Child, kProgram.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // The exit status, or -1 when it did not end within the bound.
  int Wait(int boundMs = 5000) {
    // A child killed by a signal reports 128 plus the signal number.
    int status = 0;
    bool ended = Eventually([&] { return ::waitpid(Child, &status, WNOHANG) == Child; }, boundMs);
    if (!ended) {
      return -1;
    }
    Child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Runs one full exchange: request, expect ACK, poll, read the block, ACK it, expect EOT. A
  // missing ACK gives "<no ACK>" without polling. A block whose check byte fails comes back as
  // "<bad block: ...>" with the raw bytes.
  std::string Ask(int address, const std::string& command) {
    std::string request = RequestFrame(address, command);
    EXPECT_EQ(::write(Port, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    if (ReadSome(Port, 1) != std::string(1, ACK)) {
      return "<no ACK>";
    }
    std::string poll = PollFrame(address);
    EXPECT_EQ(::write(Port, poll.data(), poll.size()), static_cast<ssize_t>(poll.size()));
    std::string block;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      block += ReadSome(Port, 1, 50);
      std::size_t etx = block.find(ETX);
      // The loop waits for one byte past ETX, the block's check byte, before the block counts as
      // whole.
      if (etx != std::string::npos && block.size() > etx + 1) {
        break;
      }
    }
    EXPECT_EQ(::write(Port, &ACK, 1), 1);
    EXPECT_EQ(ReadSome(Port, 1), std::string(1, EOT));
    TBlock reply = TakeBlock(block, true);
    return reply.BccOk ? reply.Text : "<bad block: " + block + ">";
  }

  // Sends one control line and collects the reply until it ends in a blank line, or for at most
  // five seconds. MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE.
  std::string Steer(const std::string& line) {
    EXPECT_EQ(::send(Control, line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end &&
           (got.size() < 2 || got.compare(got.size() - 2, 2, "\n\n") != 0)) {
      std::string more = ReadSome(Control, 1, 50);
      got += more;
    }
    return got;
  }

  TTempFolder Folder;
  pid_t Child = -1;
  int Port = -1;
  int Control = -1;
};

}  // namespace

// Run through popen; the program must exit with 0 and name each option somewhere in its output.
TEST_F(ProgramTest, HelpListsEveryOption) {
  std::string command = kProgram + " --help";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    text += buffer;
  }
  EXPECT_EQ(::pclose(out), 0);
  for (const char* option : {"--config", "--link", "--control", "--transcript", "--pacing",
                             "--no-control", "--seed", "--help"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST_F(ProgramTest, DemoBusAnswersOnItsLinkAndEndsOnQuit) {
  std::string link = Folder.File("run/vcom1");
  std::string transcript = Folder.File("transcript.txt");
  Start({"--config", kDemoBus, "--link", link, "--transcript", transcript, "--no-control"});
  // The test waits for both the link and the socket at link plus ".ctl", and shows the simulator's
  // log if they never appear.
  ASSERT_TRUE(Eventually([&] { return Exists(link) && Exists(link + ".ctl"); }))
      << ReadFileBytes(Folder.File("sim.log"));

  // The port is set raw at 9600 so frame bytes pass through unaltered by line discipline.
  Port = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(Port, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(Port, &tio), 0);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  ASSERT_EQ(tcsetattr(Port, TCSANOW, &tio), 0);

  // Two OKTAVIS of different firmware generations and a LEVANTIS, all at 9600 baud.
  struct TExpected {
    int Address;
    const char* Family;
    const char* Version;
  };
  const TExpected demo[] = {{1, "OKTAVIS 6148", "VERSION: 200901"},
                            {2, "OKTAVIS 6148", "VERSION: 200301"},
                            {3, "LEVANTIS 2875", "VERSION: 200601"}};
  for (const auto& d : demo) {
    std::string ident = Ask(d.Address, "id");
    EXPECT_EQ(ident.rfind(d.Family, 0), 0U) << ident;
    EXPECT_NE(ident.find(d.Version), std::string::npos) << ident;
    // The first two fields of each "gu" reply must read "1 9600".
    EXPECT_EQ(Ask(d.Address, "gu").substr(0, 6), "1 9600") << d.Address;
  }

  Control = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = link + ".ctl";
  // Copying at most sun_path size minus one into the zeroed address keeps the path terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(Control, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string state = Steer("state\n");
  EXPECT_NE(state.find("3 instrument(s)"), std::string::npos) << state;
  // "quit" is answered with "bye" and a blank line. The program must then exit with 0 and remove
  // both the link and the socket.
  EXPECT_EQ(Steer("quit\n"), "bye\n\n");
  EXPECT_EQ(Wait(), 0);
  EXPECT_FALSE(Exists(link));
  EXPECT_FALSE(Exists(link + ".ctl"));

  std::string lines = ReadFileBytes(transcript);
  // A transcript line shows the direction, the line settings, the frame bytes in hexadecimal, and
  // then a description of the frame.
  EXPECT_NE(lines.find(" rx 9600-N 04 30 31 73 72 02 69 64 03 8E  request to 01: \"id\"\n"),
            std::string::npos)
      << lines.substr(0, 2000);
  EXPECT_NE(lines.find(" [58203] tx 06  ACK \"id\""), std::string::npos);
  EXPECT_NE(lines.find("poll to 03"), std::string::npos);
}

// A second simulator on a link already in use must exit with 1 and log a message. The first keeps
// running, and after SIGTERM exits with 0 and removes its link.
TEST_F(ProgramTest, SecondSimulatorOnTheSameLinkIsRefused) {
  std::string link = Folder.File("vcom2");
  Start({"--config", kDemoBus, "--link", link, "--no-control"});
  ASSERT_TRUE(Eventually([&] { return Exists(link + ".ctl"); }));
  pid_t first = Child;
  Start({"--config", kDemoBus, "--link", link, "--no-control"});
  // Child now refers to the second process, so this Wait reaps that one.
  EXPECT_EQ(Wait(), 1);
  EXPECT_NE(ReadFileBytes(Folder.File("sim.log")).find("another simulator"), std::string::npos);
  // Child is restored so the first simulator is the one signalled and reaped.
  Child = first;
  ::kill(Child, SIGTERM);
  EXPECT_EQ(Wait(), 0);
  EXPECT_FALSE(Exists(link));
}

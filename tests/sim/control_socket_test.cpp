// The control interface on its UNIX socket: clients send control lines and
// get each reply ended by an empty line; the socket is served from the same
// loop as the line, so a test drives it with poll like the program does.

#include "sim/control_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "sim/bus.h"
#include "sim_test_helpers.h"
#include "support/temp_folder.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

int Connect(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class ControlSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto instrument = std::make_unique<TSimInstrument>(TestInstrument(6148, 200901, 3));
    ASSERT_TRUE(Bus.Add(std::move(instrument)));
    Path = Folder.File("vcom1.ctl");
    std::string error;
    ASSERT_TRUE(Socket.Open(Path, error)) << error;
  }
  void TearDown() override {
    for (int fd : Clients) {
      ::close(fd);
    }
  }

  int Client() {
    int fd = Connect(Path);
    EXPECT_GE(fd, 0);
    Clients.push_back(fd);
    return fd;
  }

  // One round of the simulator's loop.
  void Serve(int waitMs) {
    std::vector<pollfd> fds;
    Socket.AddPollFds(fds);
    if (::poll(fds.data(), fds.size(), waitMs) > 0) {
      Socket.Service(fds, Control);
    }
  }

  // Sends a line and serves until its reply (ended by an empty line) arrived.
  std::string Ask(int fd, const std::string& line) {
    EXPECT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
    return ReadReply(fd);
  }

  std::string ReadReply(int fd) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      Serve(5);
      char buffer[1024];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      }
      if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\n\n") == 0) {
        return got.substr(0, got.size() - 1);
      }
      if (n == 0) {
        break;
      }
    }
    return "<no reply: " + got + ">";
  }

  TTempFolder Folder;
  TSimBus Bus;
  TControl Control{Bus};
  TControlSocket Socket;
  TTestMaster Master{Bus};
  std::string Path;
  std::vector<int> Clients;
};

}  // namespace

TEST_F(ControlSocketTest, ClientsSteerTheBusAndEveryReplyEndsWithAnEmptyLine) {
  struct stat info {};
  ASSERT_EQ(lstat(Path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0077, 0U) << "only its user may steer the simulator";

  int a = Client();
  int b = Client();
  std::string state = Ask(a, "state 3\n");
  EXPECT_NE(state.find("address 03: OKTAVIS 6148"), std::string::npos) << state;
  EXPECT_NE(state.find("faults: 0 rule(s)"), std::string::npos) << state;

  // Two commands in one write, split across lines, and a client that
  // writes half a line first.
  EXPECT_EQ(Ask(b, "nio 3\ntrig"), "the next measurement is nio\n");
  EXPECT_EQ(Ask(b, "ger 3\n"), "measured\n");
  std::vector<std::string> result = Tokens(Master.Ask(3, "br"));
  ASSERT_EQ(result.size(), 6U);
  EXPECT_EQ(result[2], "1");  // piece counter
  EXPECT_EQ(result[3], "1");  // NIO

  EXPECT_EQ(Ask(a, "fault 3 nak id 1\r\n"), "ok\n");  // a CR before the LF is no part of it
  EXPECT_EQ(Master.Exchange(RequestFrame(3, "id")), std::string(1, NAK));
  EXPECT_EQ(Ask(a, "frobnicate\n"), "unknown command \"frobnicate\" (try help)\n");
  EXPECT_FALSE(Control.QuitRequested());
  EXPECT_EQ(Ask(b, "quit\n"), "bye\n");
  EXPECT_TRUE(Control.QuitRequested());
}

TEST_F(ControlSocketTest, ClientsComeAndGo) {
  int a = Client();
  EXPECT_EQ(Ask(a, "rate 3 30\n"), "ok\n");
  ::shutdown(a, SHUT_WR);  // the last line still gets its answer
  Serve(5);
  for (int round = 0; round < 20 && Socket.Clients() > 0; ++round) {
    Serve(5);
  }
  EXPECT_EQ(Socket.Clients(), 0U);
  int b = Client();
  EXPECT_NE(Ask(b, "help\n").find("trigger"), std::string::npos);
  EXPECT_EQ(Socket.Clients(), 1U);

  // An endless line without a break is refused and the client dropped.
  std::string flood(5000, 'x');
  ::send(b, flood.data(), flood.size(), MSG_NOSIGNAL);
  EXPECT_EQ(ReadReply(b), "line too long\n");
  for (int round = 0; round < 20 && Socket.Clients() > 0; ++round) {
    Serve(5);
  }
  EXPECT_EQ(Socket.Clients(), 0U);
}

TEST_F(ControlSocketTest, ALiveSocketIsKeptAStaleOneReplaced) {
  TControlSocket second;
  std::string error;
  EXPECT_FALSE(second.Open(Path, error));
  EXPECT_NE(error.find("another simulator"), std::string::npos) << error;
  EXPECT_FALSE(second.Open(Folder.File("missing/x.ctl"), error));
  EXPECT_FALSE(second.Open(std::string(200, 'a'), error));
  EXPECT_NE(error.find("longer than"), std::string::npos) << error;

  // A regular file is nobody's socket and stays.
  std::string file = Folder.File("plain.ctl");
  ASSERT_TRUE(WriteFileBytes(file, "keep"));
  EXPECT_FALSE(second.Open(file, error));
  EXPECT_EQ(ReadFileBytes(file), "keep");

  // A socket file whose simulator died is taken over.
  Socket.Close();
  struct stat info {};
  EXPECT_NE(lstat(Path.c_str(), &info), 0);
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // bound, never listening: the file stays behind
  ASSERT_TRUE(second.Open(Path, error)) << error;
  EXPECT_EQ(DefaultControlPath("/run/user/1/trivalon/vcom1"), "/run/user/1/trivalon/vcom1.ctl");
}

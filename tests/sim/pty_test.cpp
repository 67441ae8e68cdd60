// The simulator on a real pseudo-terminal, with a minimal master in the
// test: the symlink, raw bytes both ways, the line speed the master sets,
// and the clean-up. Waits are bounded; nothing sleeps for a time-out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "sim/bus.h"
#include "sim/pty_link.h"
#include "sim/sim_service.h"
#include "sim_test_helpers.h"
#include "support/temp_folder.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// Maps the test's baud numbers onto termios speed constants; any other number, 9600 included,
// falls to B9600, so a test asking for an unlisted rate runs at 9600.
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    default:
      return B9600;
  }
}

// Fixture with one instrument at address 7, a pseudo-terminal link whose symlink sits in a
// temporary folder, and a service serving the bus on the link's master descriptor; each test opens
// the symlink the way a serial client opens a port.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto instrument = std::make_unique<TSimInstrument>(TestInstrument(6148, 200901, 7));
    ASSERT_TRUE(Bus.Add(std::move(instrument)));
    // The first test expects this "links" subfolder to exist after Open with mode 0700.
    LinkPath = Folder.Path().string() + "/links/vcom1";
    std::string error;
    ASSERT_TRUE(Link.Open(LinkPath, error)) << error;
    // The same master descriptor serves as both the service's input and its output.
    Service = std::make_unique<TSimService>(Bus, Link.MasterFd(), Link.MasterFd());
    Service->Start();
  }

  // The service goes first, so it has stopped using the master descriptor before Link.Close runs;
  // the test's own port is closed in between.
  void TearDown() override {
    Service.reset();
    // Port stays -1 when no port was opened or a test already closed it itself.
    if (Port >= 0) {
      ::close(Port);
    }
    Link.Close();
  }

  void OpenPort(int baud) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    Port = ::open(LinkPath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(Port, 0);
    SetBaud(baud);
  }

  void SetBaud(int baud) {
    termios tio{};
    ASSERT_EQ(tcgetattr(Port, &tio), 0);
    // Raw mode turns off line editing, echo and byte translation, so STX, ETX, ACK and EOT pass
    // unchanged in both directions.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // The simulator reads this speed from the master side and answers only when it matches the
    // instrument's rate, as the baud test shows.
    cfsetispeed(&tio, SpeedOf(baud));
    cfsetospeed(&tio, SpeedOf(baud));
    ASSERT_EQ(tcsetattr(Port, TCSANOW, &tio), 0);
  }

  void Write(const std::string& bytes) {
    ASSERT_EQ(::write(Port, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `count` bytes arrived or the wait ends.
  std::string Read(std::size_t count, int waitMs) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < count) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now())
                      .count();
      // The remaining time is recomputed each round, so the whole call stays within waitMs however
      // many reads it takes.
      if (left <= 0) {
        break;
      }
      pollfd fd{Port, POLLIN, 0};
      // A poll time-out or error ends the loop with whatever arrived; the caller compares that, so
      // "" means nothing came.
      if (::poll(&fd, 1, static_cast<int>(left)) <= 0) {
        break;
      }
      char buffer[512];
      // One read may return more than `count` bytes, and all of them are kept.
      ssize_t n = ::read(Port, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // A reply block that ends with its check byte.
  std::string ReadBlock(int waitMs) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Reads in 50 ms slices, so the call can run up to one slice past waitMs.
    while (std::chrono::steady_clock::now() < end) {
      got += Read(1, 50);
      std::size_t etx = got.find(ETX);
      // The block is done once at least one byte follows ETX, which is the check byte; e.g. with
      // ETX at index 5, the loop stops once 7 bytes are held.
      if (etx != std::string::npos && got.size() > etx + 1) {
        break;
      }
    }
    return got;
  }

  TTempFolder Folder;
  TSimBus Bus;
  TPtyLink Link;
  std::string LinkPath;
  std::unique_ptr<TSimService> Service;
  int Port = -1;
};

}  // namespace

TEST_F(PtyTest, QueryOverThePseudoTerminal) {
  struct stat info {};
  // lstat examines the symlink itself rather than the pseudo-terminal it points to.
  ASSERT_EQ(lstat(LinkPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat((Folder.Path().string() + "/links").c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits, and 0700 means that only the owner may
  // enter.
  EXPECT_EQ(info.st_mode & 0777, 0700U);

  OpenPort(9600);
  Write(RequestFrame(7, "id"));
  // A request is only acknowledged; its reply waits until the poll.
  EXPECT_EQ(Read(1, 2000), std::string(1, ACK));
  Write(PollFrame(7));
  std::string reply = ReadBlock(2000);
  TBlock block = TakeBlock(reply, true);
  ASSERT_TRUE(block.Complete) << reply;
  EXPECT_TRUE(block.BccOk);
  EXPECT_NE(block.Text.find("SN: 58203"), std::string::npos);
  Write(std::string(1, ACK));
  // The master's ACK of the last block is answered with EOT.
  EXPECT_EQ(Read(1, 2000), std::string(1, EOT));
}

TEST_F(PtyTest, AnswersOnlyAtTheBaudRateTheMasterSetsAndFollowsWu) {
  OpenPort(19200);
  Write(ProbeFrame(7));
  // The only wait for an absence: short and bounded.
  EXPECT_EQ(Read(1, 300), "");
  SetBaud(9600);
  Write(ProbeFrame(7));
  EXPECT_EQ(Read(1, 2000), std::string(1, ACK));
  // "wu" with 38400 in its second field changes the instrument's rate after the ACK, so the next
  // probe needs the master at 38400.
  Write(RequestFrame(7, "wu 0 38400 0 0 7 1"));
  EXPECT_EQ(Read(1, 2000), std::string(1, ACK));
  SetBaud(38400);
  Write(ProbeFrame(7));
  EXPECT_EQ(Read(1, 2000), std::string(1, ACK));
}

TEST_F(PtyTest, ClosingThePortIsNoHangUpAndCloseRemovesTheLink) {
  OpenPort(9600);
  ::close(Port);
  // Reopening and getting an ACK shows that the earlier close left the link working.
  Port = -1;
  OpenPort(9600);
  Write(ProbeFrame(7));
  EXPECT_EQ(Read(1, 2000), std::string(1, ACK));

  // A second simulator cannot take the same path.
  TPtyLink second;
  std::string error;
  // Opening the same path while the first link holds it fails, with an error that names another
  // simulator.
  EXPECT_FALSE(second.Open(LinkPath, error));
  EXPECT_NE(error.find("another simulator"), std::string::npos);

  Service.reset();
  Link.Close();
  struct stat info {};
  // A failing lstat after Close shows that the symlink is gone.
  EXPECT_NE(lstat(LinkPath.c_str(), &info), 0);
}

TEST(LinkPathTest, PerUserPathOfTheVirtualPorts) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied now, because setenv may invalidate the pointer that getenv returned.
  std::string keep = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/4711", 1);
  EXPECT_EQ(DefaultLinkPath(1), "/run/user/4711/trivalon/vcom1");
  EXPECT_EQ(DefaultLinkPath(2), "/run/user/4711/trivalon/vcom2");
  unsetenv("XDG_RUNTIME_DIR");
  // Without XDG_RUNTIME_DIR, the path falls back to a folder under /tmp that is named with the
  // numeric user id.
  EXPECT_EQ(DefaultLinkPath(1), "/tmp/trivalon-" + std::to_string(getuid()) + "/vcom1");
  // The variable is restored only if it was set before; otherwise it stays unset.
  if (saved != nullptr) {
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  }
}

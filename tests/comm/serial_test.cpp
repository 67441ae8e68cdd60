/*
 * Exercises TSerial against pseudo-terminals. TPty opens a master and makes the slave raw, and the
 * port under test opens the slave through the path callback passed to its constructor. Tests check
 * the stop-bit codes, that line settings reach termios, bytes in both directions, the recorded
 * stream of bytes and output-line changes, RTS toggling around sends, reopening when the port
 * number changes, and the error codes left by a missing device or an unsupported baud rate.
 */
#include "comm/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "comm_helpers.h"
#include "platform/snoopy_writer.h"

namespace {

// The master side of a pseudo-terminal; the port under test opens the slave.
class TPty {
 public:
  TPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // ptsname gives a usable slave path only after grantpt and unlockpt succeed; on any failure
    // slave_ stays empty and Ok reports false.
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      slave_ = ::ptsname(master_);
      // Raw on the master side too, so bytes pass unchanged.
      termios tio{};
      // The slave is opened only long enough to apply raw mode, then closed again.
      const int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
      if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
      }
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  ~TPty() {
    if (master_ >= 0) {
      ::close(master_);
    }
  }
  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  const std::string& Slave() const { return slave_; }

  void Write(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What arrives within about a second, up to Count bytes.
  std::string Read(std::size_t count) const {
    std::string got;
    for (int i = 0; i < 100 && got.size() < count; ++i) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[256];
        const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
          got.append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

// Bytes the port delivers within about a second.
std::string ReceiveAll(TSerial& serial, std::size_t count) {
  std::string got;
  for (int i = 0; i < 1000 && got.size() < count; ++i) {
    uint8_t byte = 0;
    if (serial.ReceiveByte(byte)) {
      got.push_back(static_cast<char>(byte));
    }
  }
  return got;
}

TEST(SerialTest, StopBitCodes) {
  const struct {
    int Given;
    int Code;
  } cases[] = {{1, kOneStopBit},   {10, kOneStopBit},        {2, kTwoStopBits},
               {20, kTwoStopBits}, {3, kOneAndHalfStopBits}, {15, kOneAndHalfStopBits},
               {0, kOneStopBit},   {7, kOneStopBit}};
  // Both codings are accepted: 1, 2 and 3 as well as 10, 20 and 15. Anything else, such as 0 or 7,
  // gives one stop bit.
  for (const auto& c : cases) {
    EXPECT_EQ(StopBitsCode(c.Given), c.Code) << c.Given;
  }
}

TEST(SerialTest, ExchangesBytesOverAPseudoTerminal) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TSerial serial(4096, [&](int) { return pty.Slave(); });
  // 19200 baud, 8 data bits, even parity and 2 stop bits, checked below through termios.
  serial.SetParams(19200, 8, 'E', 2);
  serial.SetActive(true);
  ASSERT_EQ(serial.LastError(), 0);
  ASSERT_TRUE(serial.Active());

  // The settings reach the terminal.
  const int fd = ::open(pty.Slave().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(tio.c_lflag & ICANON, 0u);

  // The literal is split so that the hex escape \x04 does not swallow the digits 01 that follow
  // it.
  const std::string frame =
      "\x04"
      "01sr\x02id\x03\x8e";
  serial.Send(frame);
  EXPECT_EQ(Hex(pty.Read(frame.size())), Hex(frame));

  const std::string reply = std::string("\x06\x02") + std::string(300, 'r') + "\x03\x00\xff";
  pty.Write(reply);
  EXPECT_EQ(Hex(ReceiveAll(serial, reply.size())), Hex(reply));
  uint8_t byte = 0;
  // After the whole reply has been read the port reports no further byte.
  EXPECT_FALSE(serial.ReceiveByte(byte));
}

TEST(SerialTest, RecordsBytesAndLineChanges) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TEventRecorder recorder;
  TSerial serial(4096, [&](int) { return pty.Slave(); });
  serial.SetRecorder(&recorder);
  serial.SetActive(true);
  ASSERT_EQ(serial.LastError(), 0);
  serial.Send("ab");
  pty.Write("z");
  EXPECT_EQ(ReceiveAll(serial, 1), "z");
  serial.SetActive(false);
  // Pseudo-terminals have no input lines: their byte stays 0 and is never
  // reported; the output lines are reported only when they change.
  const std::vector<TRecordedEvent> expected = {{kSnoopyOutputLines, 0x03},
                                                {kSnoopySent, 'a'},
                                                {kSnoopySent, 'b'},
                                                {kSnoopyReceived, 'z'},
                                                {kSnoopyOutputLines, 0x00}};
  EXPECT_EQ(recorder.events, expected);
}

TEST(SerialTest, RtsToggleReportsRtsAroundEachSend) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TEventRecorder recorder;
  TSerial serial(4096, [&](int) { return pty.Slave(); });
  serial.SetRecorder(&recorder);
  serial.SetActive(true);
  serial.SetRtsToggle(true);
  // Drops the events of the open so only those of the sends remain.
  recorder.events.clear();
  serial.Send("x");
  serial.Send("y");
  // RTS was already up from the open, so the first rise is no change.
  const std::vector<TRecordedEvent> expected = {{kSnoopySent, 'x'},
                                                {kSnoopyOutputLines, 0x02},
                                                {kSnoopyOutputLines, 0x03},
                                                {kSnoopySent, 'y'},
                                                {kSnoopyOutputLines, 0x02}};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(pty.Read(2), "xy");
}

TEST(SerialTest, ChangingThePortOfAnOpenPortReopensIt) {
  TPty first;
  TPty second;
  ASSERT_TRUE(first.Ok() && second.Ok());
  TSerial serial(4096, [&](int n) { return n == 1 ? first.Slave() : second.Slave(); });
  serial.SetActive(true);
  ASSERT_EQ(serial.LastError(), 0);
  // Changing the port of an active port closes the first terminal and opens the second, keeping
  // the port active.
  serial.SetPort(2);
  EXPECT_TRUE(serial.Active());
  EXPECT_EQ(serial.PortName(), "COM2");
  serial.Send("2");
  EXPECT_EQ(second.Read(1), "2");
  EXPECT_EQ(first.Read(1), "");
}

TEST(SerialTest, MissingDeviceLeavesAnErrorAndAClosedPort) {
  TSerial serial(4096, [](int) { return std::string("/nonexistent/ttyX"); });
  serial.SetActive(true);
  // LastError holds the errno of the failed open, and the port stays closed.
  EXPECT_EQ(serial.LastError(), ENOENT);
  EXPECT_FALSE(serial.Active());
  uint8_t byte = 0;
  EXPECT_FALSE(serial.ReceiveByte(byte));
}

TEST(SerialTest, UnsupportedBaudRateFailsTheOpen) {
  TPty pty;
  ASSERT_TRUE(pty.Ok());
  TSerial serial(4096, [&](int) { return pty.Slave(); });
  // 12345 is no termios speed, so the open fails with EINVAL.
  serial.SetParams(12345, 8, 'N', 1);
  serial.SetActive(true);
  EXPECT_EQ(serial.LastError(), EINVAL);
  EXPECT_FALSE(serial.Active());
}

}  // namespace

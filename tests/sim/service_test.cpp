// The simulator in process on a pair of file descriptors, the way tests of
// other subsystems use it: a thread serves the bus, the test talks to it
// through a socket pair, and Call reaches the bus safely while it runs.
// Waits are bounded; nothing sleeps for a time-out.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "sim/sim_service.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
    auto instrument = std::make_unique<TSimInstrument>(TestInstrument(6148, 200901, 12));
    Instrument = instrument.get();
    ASSERT_TRUE(Bus.Add(std::move(instrument)));
    Service = std::make_unique<TSimService>(Bus, Pair[0], Pair[0]);
    Service->Link().SetLineSource([this] { return TLineSettings{Baud.load(), 'N'}; });
    Service->Start();
  }
  void TearDown() override {
    Service.reset();
    ::close(Pair[0]);
    ::close(Pair[1]);
  }

  void Write(const std::string& bytes) {
    ASSERT_EQ(::send(Pair[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `done` says the bytes are complete or the bound passed.
  template <typename TDone>
  std::string ReadUntil(TDone done, int boundMs = 2000) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done(got) && std::chrono::steady_clock::now() < end) {
      pollfd fd{Pair[1], POLLIN, 0};
      if (::poll(&fd, 1, 20) > 0) {
        char buffer[512];
        ssize_t n = ::recv(Pair[1], buffer, sizeof buffer, 0);
        if (n <= 0) {
          break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return got;
  }
  std::string Ask(const std::string& command) {
    Write(RequestFrame(12, command));
    if (ReadUntil([](const std::string& s) { return !s.empty(); }) != std::string(1, ACK)) {
      return "<no ACK>";
    }
    Write(PollFrame(12));
    std::string block = ReadUntil([](const std::string& s) {
      std::size_t etx = s.find(ETX);
      return etx != std::string::npos && s.size() > etx + 1;
    });
    Write(std::string(1, ACK));
    if (ReadUntil([](const std::string& s) { return !s.empty(); }) != std::string(1, EOT)) {
      return "<no EOT>";
    }
    TBlock reply = TakeBlock(block, true);
    return reply.BccOk ? reply.Text : "<bad block>";
  }

  int Pair[2] = {-1, -1};
  std::atomic<int> Baud{9600};
  TSimBus Bus;
  TSimInstrument* Instrument = nullptr;
  std::unique_ptr<TSimService> Service;
};

}  // namespace

TEST_F(ServiceTest, ServesTheBusOnASocketPair) {
  EXPECT_NE(Ask("id").find("SN: 58203"), std::string::npos);
  EXPECT_EQ(Ask("ms"), "0 0 0");
  // The bus belongs to the service thread; Call reaches it between two rounds.
  bool measured = false;
  Service->Call([&] { measured = Instrument->Measuring().Trigger(0); });
  EXPECT_TRUE(measured);
  EXPECT_EQ(Ask("ms"), "1 0 1");
}

TEST_F(ServiceTest, TheLineSourceDecidesWhatTheInstrumentHears) {
  Baud = 19200;
  Write(ProbeFrame(12));
  // The only wait for an absence: short and bounded.
  EXPECT_EQ(ReadUntil([](const std::string& s) { return !s.empty(); }, 200), "");
  Baud = 9600;
  Write(ProbeFrame(12));
  EXPECT_EQ(ReadUntil([](const std::string& s) { return !s.empty(); }), std::string(1, ACK));
}

TEST_F(ServiceTest, StopEndsTheThreadAndCallsRunInPlaceAfterwards) {
  Service->Stop();
  bool ran = false;
  Service->Call([&] { ran = true; });
  EXPECT_TRUE(ran);
  Service->Start();
  EXPECT_NE(Ask("id").find("OKTAVIS"), std::string::npos);
}

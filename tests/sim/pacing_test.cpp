// Baud pacing with an injected clock: a byte takes 10 bit times on the line,
// and the simulator never writes one earlier than that. The clock is
// stepped by hand; nothing here waits for real time.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "sim/bus.h"
#include "sim/fd_link.h"
#include "sim/line_pacer.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// When byte k may leave at the earliest, in microseconds after the first.
double ExactTime(int64_t k, int baud) {
  return static_cast<double>(k) * 10.0 * 1e6 / baud;
}

}  // namespace

class PacerRateTest : public ::testing::TestWithParam<int> {};

TEST_P(PacerRateTest, BytesLeaveAtTenBitTimesEach) {
  const int baud = GetParam();
  TLinePacer pacer;
  std::vector<TMicros> leave;
  const TMicros start = 5'000'000;  // any clock origin
  for (TMicros now = start; now <= start + 2'000'000; now += 40) {
    std::size_t n = pacer.Allowed(100000, baud, now);
    pacer.Sent(n);
    leave.insert(leave.end(), n, now - start);
  }
  // Never early, and never later than the clock step.
  for (std::size_t k = 0; k < leave.size(); ++k) {
    ASSERT_GE(static_cast<double>(leave[k]), ExactTime(static_cast<int64_t>(k), baud)) << k;
    ASSERT_LT(static_cast<double>(leave[k]), ExactTime(static_cast<int64_t>(k), baud) + 40) << k;
  }
  // Two seconds hold baud / 10 bytes a second, plus the one at the start.
  EXPECT_EQ(leave.size(), static_cast<std::size_t>(2 * baud / 10 + 1));
}

INSTANTIATE_TEST_SUITE_P(Bauds, PacerRateTest, ::testing::Values(9600, 19200, 38400, 57600));

TEST(PacerTest, ALineThatRanEmptyGivesNoCredit) {
  TLinePacer pacer;
  EXPECT_EQ(pacer.Allowed(2, 9600, 0), 1U);
  pacer.Sent(1);
  EXPECT_EQ(pacer.Allowed(1, 9600, 1041), 0U);  // 1041.67 us is a byte at 9600 baud
  EXPECT_EQ(pacer.Wait(9600, 1041), 1);
  EXPECT_EQ(pacer.Allowed(1, 9600, 1042), 1U);
  pacer.Sent(1);
  // A second of silence: the next burst still starts with a single byte.
  EXPECT_EQ(pacer.Allowed(100, 9600, 1'000'000), 1U);
  pacer.Sent(1);
  EXPECT_EQ(pacer.Wait(9600, 1'000'000), 1042);
  EXPECT_EQ(pacer.Allowed(99, 9600, 1'000'000 + 10'417), 10U);
}

TEST(PacerTest, ANewBaudRateStartsAfterTheBytesOnTheLine) {
  TLinePacer pacer;
  EXPECT_EQ(pacer.Allowed(3, 9600, 0), 1U);
  pacer.Sent(1);
  EXPECT_EQ(pacer.Allowed(3, 9600, 2084), 2U);
  pacer.Sent(2);  // the third byte ends at 3125 us
  EXPECT_EQ(pacer.Allowed(10, 57600, 2100), 0U);
  EXPECT_EQ(pacer.Wait(57600, 2100), 3125 - 2100);
  EXPECT_EQ(pacer.Allowed(10, 57600, 3125), 1U);
  pacer.Sent(1);
  EXPECT_EQ(pacer.Allowed(10, 57600, 3125 + 174), 1U);  // 173.6 us a byte at 57600
}

class FdLinkPacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
    ASSERT_TRUE(Bus.Add(std::make_unique<TSimInstrument>(TestInstrument())));
    Link = std::make_unique<TFdLink>(Pair[0], Pair[0]);
    Link->SetClock([this] { return Now; });
    Link->SetLineSource([this] { return Line; });
    Link->SetPacing(true);
  }
  void TearDown() override {
    Link.reset();
    ::close(Pair[0]);
    ::close(Pair[1]);
  }
  // What the master side received so far.
  std::string Received() {
    std::string got;
    char buffer[512];
    ssize_t n;
    while ((n = ::recv(Pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  void Master(const std::string& bytes) {
    ASSERT_EQ(::send(Pair[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    Link->ReadInto(Bus);
  }

  int Pair[2] = {-1, -1};
  TMicros Now = 0;
  TLineSettings Line{9600, 'N'};
  TSimBus Bus;
  std::unique_ptr<TFdLink> Link;
};

TEST_F(FdLinkPacingTest, TheReplyLeavesAtTheLinesBaudRate) {
  Master(RequestFrame(1, "id"));
  Link->WriteFrom(Bus);
  EXPECT_EQ(Received(), std::string(1, ACK));
  Master(PollFrame(1));
  Link->WriteFrom(Bus);
  EXPECT_EQ(Received(), "");  // the ACK still occupies the line
  std::size_t block = Link->Pending();
  ASSERT_GT(block, 40U);

  Now = 10'000;  // 9.6 byte times after the ACK left: bytes 1..9 may follow
  Link->WriteFrom(Bus);
  std::string first = Received();
  EXPECT_EQ(first.size(), 9U);
  EXPECT_EQ(Link->Pending(), block - 9);
  EXPECT_EQ(Link->WaitHintMs(50), 1);  // byte 10 is due at 10417 us

  // The master speeds the line up: the rest goes at 57600 baud.
  Line = {57600, 'N'};
  Now = 10'417;
  Link->WriteFrom(Bus);
  std::string second = Received();
  EXPECT_EQ(second.size(), 1U);
  Now = 10'417 + 10'000;  // 57.6 byte times
  Link->WriteFrom(Bus);
  std::string third = Received();
  EXPECT_EQ(third.size(), std::min<std::size_t>(57, block - 10));
  Now += 1'000'000;
  Link->WriteFrom(Bus);
  TBlock reply = TakeBlock(first + second + third + Received(), true);
  EXPECT_TRUE(reply.Complete && reply.BccOk);
  EXPECT_EQ(reply.Length, block);
  EXPECT_EQ(Link->Pending(), 0U);
  EXPECT_EQ(Link->WaitHintMs(50), 50);
}

TEST_F(FdLinkPacingTest, WithoutPacingEverythingGoesAtOnce) {
  Link->SetPacing(false);
  Master(RequestFrame(1, "id"));
  Master(PollFrame(1));
  Link->WriteFrom(Bus);
  std::string got = Received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], ACK);
  EXPECT_TRUE(TakeBlock(got.substr(1), true).BccOk);
  EXPECT_EQ(Link->Pending(), 0U);
}

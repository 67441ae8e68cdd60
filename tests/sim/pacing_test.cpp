// Baud pacing with an injected clock: a byte takes 10 bit times on the line,
// and the simulator never writes one earlier than that, nor takes one of the
// master's earlier than it could have arrived. The clock is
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

TEST(PacerTest, AnArrivingByteCountsOnlyOnceItsStopBitEnded) {
  TLinePacer pacer(TPacingEdge::Arrive);
  EXPECT_EQ(pacer.Allowed(3, 9600, 0), 0U);
  EXPECT_EQ(pacer.Wait(9600, 0), 1042);
  EXPECT_EQ(pacer.Allowed(3, 9600, 1041), 0U);
  EXPECT_EQ(pacer.Allowed(3, 9600, 2084), 2U);
  pacer.Sent(2);
  EXPECT_EQ(pacer.Allowed(1, 9600, 3124), 0U);
  EXPECT_EQ(pacer.Allowed(1, 9600, 3125), 1U);
  pacer.Sent(1);
  // After a silence a new burst counts from when it was offered.
  EXPECT_EQ(pacer.Allowed(2, 9600, 1'000'000), 0U);
  EXPECT_EQ(pacer.Allowed(2, 9600, 1'001'041), 0U);
  EXPECT_EQ(pacer.Allowed(2, 9600, 1'001'042), 1U);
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
  // One round of the link at a moment: what has arrived goes to the bus,
  // what may leave is written.
  void At(TMicros now) {
    Now = now;
    Link->FeedDue(Bus);
    Bus.Tick(Now / 1000);
    Link->WriteFrom(Bus);
  }

  int Pair[2] = {-1, -1};
  TMicros Now = 0;
  TLineSettings Line{9600, 'N'};
  TSimBus Bus;
  std::unique_ptr<TFdLink> Link;
};

// An answer byte is written when its stop bit would have reached the
// master: the first of a burst one byte time after the instrument sent it.
TEST_F(FdLinkPacingTest, TheReplyReachesTheMasterAtTheLinesBaudRate) {
  Master(RequestFrame(1, "id"));  // 10 bytes: the last has arrived at 10417 us
  At(10'417);
  EXPECT_EQ(Received(), "");  // the ACK is on the line now
  EXPECT_EQ(Link->WaitHint(50'000), 1'042);
  At(11'458);
  EXPECT_EQ(Received(), "");
  At(11'459);
  EXPECT_EQ(Received(), std::string(1, ACK));
  Master(PollFrame(1));  // 6 bytes: there at 11459 + 6250 us
  At(17'709);
  EXPECT_EQ(Received(), "");
  At(18'751);
  std::string first = Received();
  EXPECT_EQ(first.size(), 1U);  // the line was idle: the block starts with one byte
  std::size_t block = Link->Pending() + 1;
  ASSERT_GT(block, 70U);

  At(17'709 + 10'000);  // 9.6 byte times since the block began: 9 bytes are through
  first += Received();
  EXPECT_EQ(first.size(), 9U);
  EXPECT_EQ(Link->Pending(), block - 9);
  EXPECT_EQ(Link->WaitHint(50'000), 28'126 - 27'709);  // byte 10 is through at 28126 us

  // The master speeds the line up: the rest goes at 57600 baud, from now on.
  Line = {57600, 'N'};
  At(28'126);
  EXPECT_EQ(Received(), "");
  At(28'126 + 174);
  std::string second = Received();
  EXPECT_EQ(second.size(), 1U);
  At(28'126 + 10'000);  // 57.6 byte times
  std::string third = Received();
  EXPECT_EQ(third.size(), 56U);
  At(Now + 1'000'000);
  TBlock reply = TakeBlock(first + second + third + Received(), true);
  EXPECT_TRUE(reply.Complete && reply.BccOk);
  EXPECT_EQ(reply.Length, block);
  EXPECT_EQ(Link->Pending(), 0U);
  EXPECT_EQ(Link->WaitHint(50'000), 50'000);
}

// A pseudo-terminal hands the master's whole request over at once; with
// pacing the instrument still hears its last byte only 10 bit times per
// byte after the first began, and its ACK reaches the master a byte time
// later, as on a line.
class ArrivalPacingTest : public FdLinkPacingTest, public ::testing::WithParamInterface<int> {};

TEST_P(ArrivalPacingTest, TheInstrumentHearsTheRequestAtTheLineRate) {
  Line = {GetParam(), 'N'};
  Bus.At(0).SetInterface({0, GetParam(), 'N', 1, true});
  const std::string request = RequestFrame(1, "rp");
  const double wire = static_cast<double>(request.size()) * 10.0 * 1e6 / GetParam();
  const TMicros byteTime = (10'000'000 + GetParam() - 1) / GetParam();
  for (TMicros origin : {TMicros{0}, TMicros{3'000'000}}) {  // the second after a silence
    Now = origin;
    Master(request);
    EXPECT_EQ(Link->PendingInput(), request.size());
    EXPECT_EQ(Link->WaitHint(50'000), byteTime);
    TMicros acknowledged = -1;
    for (TMicros t = origin; t <= origin + 50'000 && acknowledged < 0; t += 40) {
      At(t);
      if (!Received().empty()) {
        acknowledged = t - origin;
      }
    }
    const double ackWire = wire + 10.0 * 1e6 / GetParam();
    EXPECT_GE(static_cast<double>(acknowledged), ackWire) << origin;
    // The instrument hears the last byte at a step of the clock, and the
    // ACK's byte time runs from there: two steps at most.
    EXPECT_LT(static_cast<double>(acknowledged), ackWire + 2 * 40) << origin;
    EXPECT_EQ(Link->PendingInput(), 0U);
  }
}

INSTANTIATE_TEST_SUITE_P(Bauds, ArrivalPacingTest, ::testing::Values(9600, 19200, 57600));

TEST_F(FdLinkPacingTest, BytesWrittenWhileOthersAreOnTheLineQueueBehindThem) {
  const std::string request = RequestFrame(1, "rp");  // 10 bytes, 10417 us at 9600 baud
  Master(request.substr(0, 4));
  At(2'000);
  Master(request.substr(4));  // the first part is not through yet
  At(10'416);
  EXPECT_EQ(Link->PendingInput(), 1U);
  At(10'417);
  EXPECT_EQ(Link->PendingInput(), 0U);
  At(11'458);
  EXPECT_EQ(Received(), "");
  At(11'459);  // the ACK's own byte time
  EXPECT_EQ(Received(), std::string(1, ACK));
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

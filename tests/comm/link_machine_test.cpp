/*
 * Drives the link state machine directly through a recording wire and a fake tick clock starting
 * at 100, with no port. Tests prepare a command, call SendRequest, feed reply bytes one at a time
 * and advance the clock before CheckTimeout, then inspect State, Result and what the wire
 * recorded. ReachState replays a short "rp" exchange up to a chosen state so the timeout and
 * ignored-byte tests start from the same point.
 */
#include "comm/link_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm_helpers.h"

namespace {

// The machine alone, without a port: what it sends and hands over is
// collected here, and the test feeds it bytes and moves its clock.
class TRecordingWire : public ILinkWire {
 public:
  void Send(std::string_view bytes) override { sent.emplace_back(bytes); }
  void Purge(bool waitForSilence) override { purges.push_back(waitForSilence); }
  void Deliver(std::string_view reply) override { delivered.emplace_back(reply); }

  std::vector<std::string> sent;
  std::vector<std::string> delivered;
  // Whether each purge waited for silence.
  std::vector<bool> purges;
};

class LinkMachineTest : public ::testing::Test {
 protected:
  // The machine takes one byte per call, as it would from a port.
  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      machine.Feed(static_cast<uint8_t>(c));
    }
  }

  // Brings a query for "rp" at address 1 into the state asked for.
  void ReachState(int state) {
    machine.Prepare(1, "rp", true);
    if (state >= kStateAwaitAck) {
      machine.SendRequest();
    }
    if (state >= kStateAwaitStx) {
      Feed(Byte(kAck));
    }
    if (state >= kStateReceiving) {
      Feed(Byte(kStx) + "4");
    }
    if (state >= kStateAwaitBcc) {
      Feed(Byte(kEtx));
    }
    if (state >= kStateAwaitEnd) {
      // The check covers the text and ETX, not the STX.
      Feed(Byte(BlockCheck("4" + Byte(kEtx))));
    }
    ASSERT_EQ(machine.State(), state);
  }

  TFakeTickClock clock{100};
  TLinkConfig config;
  TRecordingWire wire;
  TLinkMachine machine{wire, clock, config};
};

TEST_F(LinkMachineTest, FedAReplyByteByByte) {
  // Prepare alone puts nothing on the wire.
  machine.Prepare(1, "id", true);
  EXPECT_EQ(machine.State(), kStateIdle);
  EXPECT_TRUE(wire.sent.empty());
  machine.SendRequest();
  EXPECT_EQ(wire.purges.size(), 1u);
  Feed(Byte(kAck));
  Feed(ReplyBlock("61"));
  // The text is handed over as soon as its block check passes, before EOT arrives.
  EXPECT_EQ(machine.State(), kStateAwaitEnd);
  EXPECT_EQ(wire.delivered, std::vector<std::string>{"61"});
  Feed(Byte(kEot));
  EXPECT_EQ(machine.State(), kStateDone);
  EXPECT_EQ(machine.Result(), kLinkNoError);
  EXPECT_EQ(wire.purges.size(), 2u);
  // The poll follows the ACK to the request, and the ACK after the block goes out before EOT.
  EXPECT_EQ(wire.sent, (std::vector<std::string>{RequestFrame(1, "id"), PollFrame(1), Byte(kAck)}));
}

// Waiting 1 ms for silence before each request costs more than a third of a
// short transfer's wire time; it is needed only where the instrument may
// still be sending.
TEST_F(LinkMachineTest, PurgeWaitsForSilenceOnlyAfterTroubleOnTheLine) {
  const auto cleanQuery = [&] {
    machine.Prepare(1, "rp", true);
    machine.SendRequest();
    Feed(Byte(kAck) + ReplyBlock("4") + Byte(kEot));
    ASSERT_EQ(machine.Result(), kLinkNoError);
  };
  const auto cleanSend = [&] {
    machine.Prepare(1, "sp 4", false);
    machine.SendRequest();
    Feed(Byte(kAck));
    ASSERT_EQ(machine.Result(), kLinkNoError);
  };
  const auto nakThenAck = [&] {
    machine.Prepare(1, "sp 4", false);
    machine.SendRequest();
    Feed(Byte(kNak) + Byte(kAck));
  };
  const auto silentPoll = [&] {
    machine.Prepare(1, "rp", true);
    machine.SendRequest();
    Feed(Byte(kAck));
    clock.Advance(kAnswerTimeoutMs);
    machine.CheckTimeout();
    Feed(ReplyBlock("4") + Byte(kEot));
  };
  const auto badBlockCheck = [&] {
    machine.Prepare(1, "rp", true);
    machine.SendRequest();
    Feed(Byte(kAck) + ReplyBlock("4", false) + "x");
    ASSERT_EQ(machine.Result(), kLinkBadBlockcheck);
  };
  const auto noCleanup = [&] {
    machine.Prepare(1, "rp", true);
    machine.SendRequest();
    Feed(Byte(kAck) + ReplyBlock("4"));
    clock.Advance(kAnswerTimeoutMs);
    machine.CheckTimeout();
    ASSERT_EQ(machine.Result(), kLinkNoCleanup);
  };
  const auto omitted = [&] {
    machine.SetOmit("SP");
    machine.Prepare(1, "sp 4", false);
    machine.SetOmit("");
  };
  const auto disturbed = [&] { machine.LineDisturbed(); };
  const struct {
    const char* Name;
    std::function<void()> Before;
    // For example "NAK and repeat": the request's purge does not wait, the repeat after the NAK
    // does, then the clean query adds its two.
    std::vector<bool> Purges;  // of Before and of a clean query after it
  } cases[] = {
      {"clean query", cleanQuery, {false, false, false, false}},
      {"clean send", cleanSend, {false, false, false}},
      {"NAK and repeat", nakThenAck, {false, true, false, false}},
      {"repeated poll", silentPoll, {false, false, true, false, false}},
      {"bad block check", badBlockCheck, {false, false, true, false}},
      {"EOT missing", noCleanup, {false, false, true, false}},
      {"omitted command", omitted, {false, false}},
      {"port used directly", disturbed, {true, false}},
  };
  // Each case runs after a clean send, so any waiting purge comes from Before and not from the
  // previous case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    cleanSend();
    wire.purges.clear();
    c.Before();
    cleanQuery();
    EXPECT_EQ(wire.purges, c.Purges);
  }

  // A machine that has not yet finished a transfer knows nothing of the line.
  TLinkMachine fresh{wire, clock, config};
  wire.purges.clear();
  fresh.Prepare(1, "rp", true);
  fresh.SendRequest();
  EXPECT_EQ(wire.purges, std::vector<bool>{true});
}

TEST_F(LinkMachineTest, BytesAStateDoesNotNameChangeNothing) {
  const struct {
    int State;
    std::string Ignored;
  } cases[] = {
      {kStateAwaitAck, "x" + Byte(kStx) + Byte(kEot) + Byte(kEtx)},
      {kStateAwaitStx, "x" + Byte(kAck) + Byte(kNak) + Byte(kEot) + Byte(kEtx)},
      {kStateAwaitEnd, "x" + Byte(kAck) + Byte(kNak) + Byte(kEtx)},
  };
  // Each case checks that the state is unchanged and that the machine sent no extra byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.State);
    ReachState(c.State);
    const std::size_t sent = wire.sent.size();
    Feed(c.Ignored);
    EXPECT_EQ(machine.State(), c.State);
    EXPECT_EQ(wire.sent.size(), sent);
  }
}

// The 150 ms before "5" do not count: 150 ms after it the machine still receives, and only at 201
// ms after the last byte does it time out and send NAK.
TEST_F(LinkMachineTest, EveryReplyByteRenewsTheByteTimeout) {
  ReachState(kStateReceiving);
  clock.Advance(150);
  Feed("5");
  clock.Advance(150);
  machine.CheckTimeout();
  EXPECT_EQ(machine.State(), kStateReceiving);
  clock.Advance(51);
  machine.CheckTimeout();
  EXPECT_EQ(machine.State(), kStateDone);
  EXPECT_EQ(machine.Result(), kLinkTimeOut);
  EXPECT_EQ(wire.sent.back(), Byte(kNak));
}

TEST_F(LinkMachineTest, TimeOutsWaitForTheirDeadline) {
  const struct {
    int State;
    int Ms;
    int Result;
  } cases[] = {
      {kStateAwaitAck, 500, kLinkNoResponse},
      {kStateAwaitBcc, 200, kLinkNoError},  // switches to "wu": state 0
      {kStateAwaitEnd, 500, kLinkNoCleanup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.State);
    ReachState(c.State);
    // One millisecond short of the deadline nothing happens; the deadline itself ends the wait.
    clock.Advance(c.Ms - 1);
    machine.CheckTimeout();
    EXPECT_EQ(machine.State(), c.State);
    clock.Advance(1);
    machine.CheckTimeout();
    // At most Idle because the missing block check leaves the machine Idle with a command prepared
    // instead of Done.
    EXPECT_LE(machine.State(), kStateIdle);
    EXPECT_EQ(machine.Result(), c.Result);
  }
}

TEST_F(LinkMachineTest, MissingBlockCheckPreparesTheInterfaceCommand) {
  ReachState(kStateAwaitBcc);
  clock.Advance(200);
  machine.CheckTimeout();
  // The text is still delivered and acknowledged although no check came.
  EXPECT_EQ(wire.delivered, std::vector<std::string>{"4"});
  EXPECT_EQ(wire.sent.back(), Byte(kAck));
  EXPECT_EQ(machine.State(), kStateIdle);
  machine.SendRequest();
  // SendRequest sends the prepared interface command instead of the query.
  EXPECT_EQ(wire.sent.back(), RequestFrame(1, "wu 0 9600 0 0 1 1"));
  Feed(Byte(kAck));
  EXPECT_EQ(machine.State(), kStateDone);  // no poll: "wu" has no reply
}

// A block one byte longer than the buffer: read to its end so the line is
// quiet, then rejected whatever comes after its ETX; only a wrong block
// check keeps its own result.
TEST_F(LinkMachineTest, BlockBeyondTheBufferIsRejectedNotCut) {
  const std::string text(kLinkBufferSize + 1, 'v');
  const std::string kept = text.substr(0, kLinkBufferSize);
  const struct {
    const char* Name;
    bool Blockcheck;
    std::string AfterEtx;  // nothing: the instrument sends no block check
    int Result;
  } cases[] = {
      {"right check", true, Byte(BlockCheck(text + Byte(kEtx))), kLinkReplyTooLong},
      {"check over the kept part", true, Byte(BlockCheck(kept + Byte(kEtx))), kLinkBadBlockcheck},
      {"no check expected", false, "", kLinkReplyTooLong},
      {"no check sent", true, "", kLinkReplyTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Changed after the machine was built; the cases rely on the machine seeing it on the next
    // transfer.
    config.Blockcheck = c.Blockcheck;
    // A fresh wire so delivered and sent hold only this case.
    wire = TRecordingWire();
    machine.Prepare(1, "hg 1", true);
    machine.SendRequest();
    Feed(Byte(kAck) + Byte(kStx) + text + Byte(kEtx) + c.AfterEtx);
    // Lets the cases without a block check end on the byte timeout.
    clock.Advance(kByteTimeoutMs);
    machine.CheckTimeout();
    EXPECT_EQ(machine.State(), kStateDone);
    EXPECT_EQ(machine.Result(), c.Result);
    EXPECT_TRUE(wire.delivered.empty());
    EXPECT_EQ(wire.sent.back(), Byte(kNak));
  }
}

TEST_F(LinkMachineTest, FurtherBlockBeyondTheBufferEndsTheReply) {
  machine.Prepare(1, "gv", true);
  machine.SendRequest();
  // The STX after the first block moves the machine on to a further block.
  Feed(Byte(kAck) + ReplyBlock("0 2 3") + Byte(kStx));
  ASSERT_EQ(machine.State(), kStateMoreBlocks);
  machine.BeginReply();
  // The STX was already fed, so it is dropped; 300 bytes exceed the buffer.
  Feed(ReplyBlock(std::string(300, '1')).substr(1));
  EXPECT_EQ(machine.State(), kStateDone);
  EXPECT_EQ(machine.Result(), kLinkReplyTooLong);
  // The first block was delivered before the overflow and is the only delivery.
  EXPECT_EQ(wire.delivered, std::vector<std::string>{"0 2 3"});
}

}  // namespace

// The instrument's side of the block protocol, driven in process with an
// injected clock: frames, block check, polls, multi-block replies, time-outs
// and the line settings an instrument listens to.

#include "sim/link_engine.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/bus.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// Each integer is narrowed to a char, so values above 0x7F arrive as raw bytes in the string.
std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) {
    text += static_cast<char>(v);
  }
  return text;
}

// LinkTest takes Master and Add from BusTest; the separate name only groups these tests.
class LinkTest : public BusTest {};

}  // namespace

TEST(BlockCheckTest, MatchesTheDocumentedRequestBytes) {
  // "id" to address 1: 04 30 31 73 72 02 69 64 03 8E.
  EXPECT_EQ(BlockCheck(std::string("id") + '\x03'), 0x8E);
  EXPECT_EQ(RequestFrame(1, "id"),
            Bytes({0x04, 0x30, 0x31, 0x73, 0x72, 0x02, 0x69, 0x64, 0x03, 0x8E}));
  EXPECT_EQ(PollFrame(1), Bytes({0x04, 0x30, 0x31, 0x70, 0x6F, 0x05}));
  // Bit 7 is set even where the XOR alone leaves it clear, and a reply
  // block carries the same check as a request.
  std::string block = ReplyBlockBytes("gu", true);
  EXPECT_EQ(block.substr(0, 4), std::string("\x02gu\x03"));
  EXPECT_EQ(static_cast<uint8_t>(block[4]), Bcc(std::string("gu") + ETX));
  EXPECT_EQ(ReplyBlockBytes("gu", false), std::string("\x02gu\x03"));
}

TEST_F(LinkTest, DocumentedFramesGetAckAndTheIdentificationBlock) {
  Add(TestInstrument());
  // A complete request gets only an ACK. The reply text waits until the master polls.
  EXPECT_EQ(Master.Exchange(Bytes({0x04, 0x30, 0x31, 0x73, 0x72, 0x02, 0x69, 0x64, 0x03, 0x8E})),
            std::string(1, ACK));
  std::string reply = Master.Exchange(Bytes({0x04, 0x30, 0x31, 0x70, 0x6F, 0x05}));
  TBlock block = TakeBlock(reply, true);
  ASSERT_TRUE(block.Complete);
  EXPECT_TRUE(block.BccOk);
  // Length equal to the reply size shows that the poll answer is exactly one block, with nothing
  // after it.
  EXPECT_EQ(block.Length, reply.size());
  EXPECT_NE(block.Text.find("SN: 58203 "), std::string::npos);
  // An ACK of the only block ends the exchange with EOT.
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)), std::string(1, EOT));
}

TEST_F(LinkTest, ByteByByteFeedingGivesTheSameAnswers) {
  Add(TestInstrument());
  std::string all;
  for (char c : RequestFrame(1, "gu")) {
    // Advancing one ms before each byte keeps every pause below the frame gap, so the frame builds
    // up byte by byte. The single ACK arrives with the last byte.
    Master.Advance(1);
    all += Master.Exchange(std::string(1, c));
  }
  EXPECT_EQ(all, std::string(1, ACK));
  EXPECT_TRUE(TakeBlock(Master.Exchange(PollFrame(1)), true).BccOk);
}

TEST_F(LinkTest, BadBlockCheckIsRejectedAndTheCommandNotExecuted) {
  TSimInstrument& instrument = Add(TestInstrument());
  std::string frame = RequestFrame(1, "sp 5");
  // Flipping the lowest bit of the check byte is enough for a NAK. The program stays 0, and the
  // same command then works, so the rejected frame left nothing behind.
  frame.back() = static_cast<char>(frame.back() ^ 0x01);
  EXPECT_EQ(Master.Exchange(frame), std::string(1, NAK));
  EXPECT_EQ(instrument.ActiveProgram(), 0);
  EXPECT_TRUE(Master.Send(1, "sp 5"));
  EXPECT_EQ(instrument.ActiveProgram(), 5);
}

TEST_F(LinkTest, OnlyTheAddressedInstrumentAnswers) {
  Add(TestInstrument(6148, 200901, 3));
  Add(TestInstrument(2875, 200901, 7));
  // Frames for an address with no instrument get silence, not NAK.
  EXPECT_EQ(Master.Exchange(ProbeFrame(4)), "");
  EXPECT_EQ(Master.Exchange(ProbeFrame(3)), std::string(1, ACK));
  EXPECT_EQ(Master.Exchange(RequestFrame(5, "id")), "");
  EXPECT_NE(Master.Ask(7, "id").find("LEVANTIS 2875"), std::string::npos);
  EXPECT_NE(Master.Ask(3, "id").find("OKTAVIS 6148"), std::string::npos);
}

TEST_F(LinkTest, PollWithoutWaitingReplyGetsEot) {
  Add(TestInstrument());
  // A poll with no reply waiting gets EOT.
  EXPECT_EQ(Master.Exchange(PollFrame(1)), std::string(1, EOT));
  // A set command leaves no reply behind either.
  EXPECT_TRUE(Master.Send(1, "sp 2"));
  EXPECT_EQ(Master.Exchange(PollFrame(1)), std::string(1, EOT));
}

TEST_F(LinkTest, MultiBlockReplyEndsWithEotAfterTheLastAck) {
  TSimInstrument& instrument = Add(TestInstrument());
  // Trigger(0) measures one part, so "gv" has a curve to send.
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  // Query runs the request, the poll and the ACK of each block, and collects the block texts.
  TQueryResult curve = Master.Query(1, "gv");
  ASSERT_TRUE(curve.Ok) << curve.Failure;
  // Header plus ceil(200 / 20) rows.
  EXPECT_EQ(curve.Blocks.size(), 11U);
  // A single-block query ends after its one block.
  TQueryResult single = Master.Query(1, "rp");
  ASSERT_TRUE(single.Ok);
  EXPECT_EQ(single.Blocks.size(), 1U);
}

TEST_F(LinkTest, NakOfAReplyBlockDropsTheReply) {
  TSimInstrument& instrument = Add(TestInstrument());
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  // These steps do the query by hand. After the first block, an ACK brings the next block, which
  // starts with STX. A NAK gets silence and discards the rest, so the next poll finds only EOT.
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gv")), std::string(1, ACK));
  EXPECT_TRUE(TakeBlock(Master.Exchange(PollFrame(1)), true).Complete);
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)).substr(0, 1), std::string(1, STX));
  EXPECT_EQ(Master.Exchange(std::string(1, NAK)), "");
  EXPECT_EQ(Master.Exchange(PollFrame(1)), std::string(1, EOT));
}

TEST_F(LinkTest, RepeatedPollResendsTheUnacknowledgedBlock) {
  Add(TestInstrument());
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gu")), std::string(1, ACK));
  std::string first = Master.Exchange(PollFrame(1));
  // 500 ms stays within the reply time-out, so the block is still held and sent again byte for
  // byte.
  Master.Advance(500);
  EXPECT_EQ(Master.Exchange(PollFrame(1)), first);
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)), std::string(1, EOT));
}

TEST_F(LinkTest, ReplyWithoutAckIsDroppedAfterItsTimeOut) {
  Add(TestInstrument());
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "gu")), std::string(1, ACK));
  EXPECT_TRUE(TakeBlock(Master.Exchange(PollFrame(1)), true).Complete);
  // Waiting 100 ms past kReplyAckMs makes the instrument drop the held reply.
  Master.Advance(kReplyAckMs + 100);
  // The late ACK finds nothing to continue; a new poll finds nothing to send.
  EXPECT_EQ(Master.Exchange(std::string(1, ACK)), "");
  EXPECT_EQ(Master.Exchange(PollFrame(1)), std::string(1, EOT));
}

TEST_F(LinkTest, FrameWithALongPauseIsGivenUp) {
  TSimInstrument& instrument = Add(TestInstrument());
  std::string frame = RequestFrame(1, "sp 4");
  // Six bytes are not a whole frame, so they get no answer yet.
  EXPECT_EQ(Master.Exchange(frame.substr(0, 6)), "");
  // A pause longer than kFrameGapMs abandons the partial frame. The rest arrives alone, is not a
  // valid frame, and the program stays 0.
  Master.Advance(kFrameGapMs + 1);
  EXPECT_EQ(Master.Exchange(frame.substr(6)), "");
  EXPECT_EQ(instrument.ActiveProgram(), 0);
  // A pause shorter than the gap keeps the frame.
  EXPECT_EQ(Master.Exchange(frame.substr(0, 6)), "");
  Master.Advance(kFrameGapMs - 1);
  EXPECT_EQ(Master.Exchange(frame.substr(6)), std::string(1, ACK));
}

TEST_F(LinkTest, EotInTheMiddleOfAFrameStartsAFreshSelection) {
  Add(TestInstrument());
  // Only the first eight bytes of the request are sent. The probe that follows in the same
  // exchange is answered on its own, so the partial frame did not spoil it.
  std::string broken = RequestFrame(1, "gu").substr(0, 8);
  EXPECT_EQ(Master.Exchange(broken + ProbeFrame(1)), std::string(1, ACK));
}

TEST_F(LinkTest, WithoutBlockCheckRequestsEndAtEtxAndRepliesCarryNoCheck) {
  TInstrumentConfig config = TestInstrument();
  config.Interface.BlockCheck = false;
  Add(config);
  // The trailing check byte of the request is ignored, even a wrong one.
  std::string frame = RequestFrame(1, "gu");
  // 0xFF replaces the check byte to show that nothing after ETX is examined.
  frame.back() = static_cast<char>(0xFF);
  EXPECT_EQ(Master.Exchange(frame), std::string(1, ACK));
  std::string reply = Master.Exchange(PollFrame(1));
  TBlock block = TakeBlock(reply, false);
  ASSERT_TRUE(block.Complete);
  EXPECT_EQ(block.Length, reply.size());
  // The last field of "gu" is 0 here and 1 by default, matching the block check setting.
  EXPECT_EQ(block.Text, "0 9600 0 0 1 0");
}

TEST_F(LinkTest, OverlongCommandIsRefused) {
  Add(TestInstrument());
  // A 250-character name makes the frame overlong. It is refused with NAK, whereas an ordinary
  // long name is cut to 13 characters.
  EXPECT_EQ(Master.Exchange(RequestFrame(1, "sp 1 " + std::string(250, 'A'))), std::string(1, NAK));
}

// Name becomes the test suffix, and Hears says whether the probe should get an ACK.
struct TLineCase {
  const char* Name;
  int Baud;
  char Parity;
  bool Hears;
};

class LineSettingsTest : public LinkTest, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(LineSettingsTest, InstrumentHearsOnlyItsOwnBaudRateAndParity) {
  TInstrumentConfig config = TestInstrument();
  config.Interface.Baud = 19200;
  config.Interface.Parity = 'E';
  Add(config);
  // Master.Line sets the baud rate and parity the master sends with. A mismatch in either one gets
  // silence.
  Master.Line = {GetParam().Baud, GetParam().Parity};
  EXPECT_EQ(Master.Exchange(ProbeFrame(1)), GetParam().Hears ? std::string(1, ACK) : "");
}

INSTANTIATE_TEST_SUITE_P(Lines, LineSettingsTest,
                         ::testing::Values(TLineCase{"match", 19200, 'E', true},
                                           TLineCase{"slower", 9600, 'E', false},
                                           TLineCase{"faster", 57600, 'E', false},
                                           TLineCase{"no_parity", 19200, 'N', false},
                                           TLineCase{"odd_parity", 19200, 'O', false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LinkTest, ForeignSpeedGarbageLosesAFrameInProgress) {
  Add(TestInstrument());
  std::string frame = RequestFrame(1, "gu");
  EXPECT_EQ(Master.Exchange(frame.substr(0, 5)), "");
  // Bytes sent at 38400 arrive as garbage at 9600 and wreck the partial frame. The rest, sent back
  // at 9600, gets no answer.
  Master.Line.Baud = 38400;
  EXPECT_EQ(Master.Exchange("xx"), "");
  Master.Line.Baud = 9600;
  EXPECT_EQ(Master.Exchange(frame.substr(5)), "");
}

TEST_F(LinkTest, InterfaceCommandSwitchesAfterItsAcknowledgement) {
  TSimInstrument& instrument = Add(TestInstrument());
  // Default settings, with address 1 as the fifth field and the block check flag last.
  EXPECT_EQ(Master.Ask(1, "gu"), "0 9600 0 0 1 1");
  // Send returns true because the ACK still went out under the old settings. The switch has taken
  // effect by the next line.
  EXPECT_TRUE(Master.Send(1, "wu 1 57600 1 1 12 0"));
  EXPECT_EQ(instrument.Interface().Baud, 57600);
  // Old settings: silence; new baud but old address: silence.
  EXPECT_EQ(Master.Exchange(ProbeFrame(1)), "");
  EXPECT_EQ(Master.Exchange(ProbeFrame(12)), "");
  Master.Line = {57600, 'O'};
  // On the new line, the old address 1 is silent and only address 12 is answered.
  EXPECT_EQ(Master.Exchange(ProbeFrame(1)), "");
  EXPECT_EQ(Master.Exchange(ProbeFrame(12)), std::string(1, ACK));
  // Block check now off: the reply arrives without a check byte.
  TQueryResult settings = Master.Query(12, "gu", false);
  ASSERT_TRUE(settings.Ok) << settings.Failure;
  EXPECT_EQ(settings.Blocks[0], "1 57600 1 1 12 0");
  // A thorough search's "wu" brings it back to the program's settings.
  EXPECT_TRUE(Master.Send(12, "wu 0 9600 0 0 12 1"));
  // The master goes back to 9600 with no parity to match the settings just written.
  Master.Line = {9600, 'N'};
  EXPECT_EQ(Master.Ask(12, "gu"), "0 9600 0 0 12 1");
}

TEST_F(LinkTest, InvalidInterfaceSettingsAreRefusedAndKept) {
  TSimInstrument& instrument = Add(TestInstrument());
  // Each command changes one value to one this instrument refuses, gives too few or too many
  // fields, or is not numeric. Every one gets NAK.
  for (const char* command :
       {"wu 0 4800 0 0 1 1", "wu 3 9600 0 0 1 1", "wu 0 9600 0 1 1 1", "wu 0 9600 0 0 100 1",
        "wu 0 9600 0 0 1 2", "wu 0 9600 0 0 1", "wu 0 9600 0 0 1 1 7", "wu x 9600 0 0 1 1"}) {
    EXPECT_EQ(Master.Exchange(RequestFrame(1, command)), std::string(1, NAK)) << command;
  }
  // Baud rate and address keep their defaults after all the refusals.
  EXPECT_EQ(instrument.Interface().Baud, 9600);
  EXPECT_EQ(instrument.Interface().Address, 1);
}

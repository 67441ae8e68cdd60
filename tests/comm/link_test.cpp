/*
 * Tests TLink's frame helpers and its master side of the exchange: request answered by ACK or NAK,
 * poll for a reply block, ACK, then EOT, together with retries, timeouts and multi-block replies.
 * The fixture builds each port through the link's factory lambda, which stores the newest
 * TFakeSerialPort in port. Script installs a responder that checks each write against the next
 * TExchange and queues its answer. Time comes from TFakeTickClock, so timeout bounds are checked
 * as elapsed fake milliseconds. Open must run before Script, because the responder is installed on
 * the port that opening creates.
 */
#include "comm/link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/fake_serial_port.h"
#include "comm_helpers.h"
#include "common/reply_buffer.h"
#include "platform/log_message.h"
#include "platform/user_prompts.h"

namespace {

// Single-byte strings built once for use in the scripts.
const std::string kAckByte = Byte(kAck);
const std::string kNakByte = Byte(kNak);
const std::string kEotByte = Byte(kEot);

// One write the master is expected to make and what the instrument answers.
struct TExchange {
  std::string Expect;
  std::string Answer;
  // A non-zero value spreads the answer over time through QueueSpaced, which tests the limit
  // between reply bytes.
  int GapMs = 0;  // between the answer's bytes
};

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    // Settings are attached before any open, because opening and closing write the sample mode
    // into them.
    link.SetUserSettings(&settings);
    // Port 1, connection 0, 9600 baud, no parity, block check on, no abort on error. Tests that
    // need other values reconfigure before Open.
    link.ConfigureLink({1, 0, 9600, 'N', true, false});
  }

  // mode is passed through to OpenLink. retries counts repeats of the whole request after an error
  // result.
  void Open(int retries = 0, int mode = 1) {
    ASSERT_TRUE(link.OpenLink(retries, mode));
    ASSERT_NE(port, nullptr);
  }

  // The instrument answers the master's writes in this order; any other
  // write fails the test.
  void Script(std::vector<TExchange> exchanges) {
    script = std::move(exchanges);
    scriptPos = 0;
    // Runs on every write to the fake port. Answers are queued only after the write has been seen,
    // as an instrument would answer.
    port->SetResponder([this](TFakeSerialPort& p, std::string_view sent) {
      if (scriptPos >= script.size()) {
        ADD_FAILURE() << "unexpected write " << Hex(sent);
        return;
      }
      const TExchange& step = script[scriptPos++];
      // Compared as hex so a mismatch prints readable bytes. scriptPos is already incremented, so
      // the message numbers writes from 1.
      EXPECT_EQ(Hex(sent), Hex(step.Expect)) << "write " << scriptPos;
      if (step.GapMs > 0) {
        p.QueueSpaced(step.Answer, step.GapMs);
      } else if (!step.Answer.empty()) {
        p.Queue(step.Answer);
      }
    });
  }

  void ExpectScriptDone() const { EXPECT_EQ(scriptPos, script.size()) << "writes missing"; }

  uint32_t Elapsed(uint32_t since) const { return clock.Milliseconds() - since; }

  // The fake clock starts at 5000 ms. Elapsed subtracts, so the start value does not matter.
  TFakeTickClock clock{5000};
  TScriptedPrompts prompts;
  TLinkUserSettings settings;
  TLogRecorder log;
  TScopedLogTarget scopedLog{&log};
  TFakeSerialPort* port = nullptr;
  int portsMade = 0;
  // Declared after clock and prompts, which the link takes at construction, because members are
  // built in declaration order. Each OpenLink calls this factory, so port always points to the
  // newest port and portsMade counts them.
  TLink link{[this] {
               auto made = std::make_unique<TFakeSerialPort>(clock);
               port = made.get();
               ++portsMade;
               return made;
             },
             prompts, clock};
  std::vector<TExchange> script;
  std::size_t scriptPos = 0;
};

TEST(LinkFrameTest, RequestAndPollOfTheExampleAreByteExact) {
  // Pins every byte of the frames, including the trailing check byte, so any change to framing or
  // to the check computation shows up here. The request for "id" is 10 bytes: 8 bytes of frame
  // around the 2 command characters.
  EXPECT_EQ(Hex(RequestFrame(1, "id")), "04 30 31 73 72 02 69 64 03 8E");
  EXPECT_EQ(Hex(PollFrame(1)), "04 30 31 70 6F 05");
  EXPECT_EQ(Hex(ProbeFrame(42)), "04 34 32 73 72 05");
}

TEST(LinkFrameTest, AddressesHaveAtLeastTwoDigits) {
  const struct {
    int Address;
    const char* Text;
  } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {99, "99"}, {100, "100"}};
  // Addresses below 10 get a leading zero, and 100 keeps all three digits.
  for (const auto& c : cases) {
    EXPECT_EQ(AddressText(c.Address), c.Text) << c.Address;
  }
}

// Fields map as follows: connection, baud, a parity-enabled flag and an odd flag (N gives 0 0, E
// gives 1 0, O gives 1 1), the address, and the block-check flag as 1 or 0.
TEST(LinkFrameTest, InterfaceCommandCarriesTheProgramsSettings) {
  const struct {
    TLinkConfig Config;
    int Address;
    const char* Command;
  } cases[] = {
      {{1, 0, 9600, 'N', true, false}, 5, "wu 0 9600 0 0 5 1"},
      {{1, 1, 19200, 'E', false, false}, 12, "wu 1 19200 1 0 12 0"},
      {{1, 2, 57600, 'O', true, false}, 99, "wu 2 57600 1 1 99 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildInterfaceCommand(c.Config, c.Address), c.Command);
  }
}

TEST(LinkFrameTest, MultiBlockOnlyForTheBareCommandsInAnyCase) {
  const struct {
    const char* Command;
    bool Multi;
  } cases[] = {{"gv", true},    {"GV", true},  {"Qc", true}, {"kx", true}, {"KY", true},
               {"gv 1", false}, {"gw", false}, {"g", false}, {"", false},  {" gv", false}};
  // Only the bare command words, in any letter case, are multi-block. An argument, a different
  // word or a leading space makes the command single-block.
  for (const auto& c : cases) {
    EXPECT_EQ(IsMultiBlockCommand(c.Command), c.Multi) << c.Command;
  }
}

TEST(LinkResultTest, TextsAndErrorClasses) {
  const char* texts[] = {"NO ERROR",
                         "WARNING: NO BLOCKCHECK",
                         "WARNING: NO CLEANUP (EOT/STX MISSING)",
                         "WARNING: COMMAND NOT ACCEPTED",
                         "ERROR: BAD BLOCKCHECK",
                         "ERROR: TIME OUT (ETX MISSING)",
                         "ERROR: NO ANSWER (STX MISSING)",
                         "ERROR: NO RESPONSE (ACK MISSING)",
                         "ERROR: STACKED COMMAND",
                         "ERROR: REPLY TOO LONG"};
  for (int code = 0; code <= kLinkReplyTooLong; ++code) {
    EXPECT_EQ(LinkResultText(code), QString::fromLatin1(texts[code]));
    // Codes 0 to 3 are warnings and codes 4 to kLinkReplyTooLong are errors. Any code past that
    // has empty text.
    EXPECT_EQ(IsLinkError(code), code >= 4) << code;
  }
  EXPECT_TRUE(LinkResultText(kLinkReplyTooLong + 1).isEmpty());
}

TEST_F(LinkTest, QueryOfTheExampleRunsRequestPollAndAcknowledge) {
  Open();
  Script({{RequestFrame(1, "id"), kAckByte},
          {PollFrame(1), ReplyBlock("6148 12345 1.07")},
          {kAckByte, kEotByte}});
  EXPECT_TRUE(link.QueryCommand(1, "id"));
  ExpectScriptDone();
  EXPECT_EQ(link.LastLinkResult(), 0);
  EXPECT_EQ(ReplyText(), "6148 12345 1.07");
}

TEST_F(LinkTest, SendWithoutReplyEndsAtTheAcknowledge) {
  Open();
  Script({{RequestFrame(3, "sp 4"), kAckByte}});
  EXPECT_TRUE(link.SendCommand(3, "sp 4"));
  ExpectScriptDone();
  EXPECT_EQ(port->Writes().size(), 1u);
}

TEST_F(LinkTest, BytesAStateDoesNotNameAreIgnored) {
  Open();
  // Each answer carries bytes the current state is not waiting for: x and an EOT before the ACK,
  // an ACK and junk before STX, and a question mark before EOT.
  Script({{RequestFrame(1, "rp"), "x" + Byte(kEot) + kAckByte},
          {PollFrame(1), Byte(kAck) + "junk" + ReplyBlock("7")},
          {kAckByte, "?" + kEotByte}});
  EXPECT_TRUE(link.QueryCommand(1, "rp"));
  ExpectScriptDone();
  EXPECT_EQ(ReplyText(), "7");
}

TEST_F(LinkTest, ReplyBytesMayComeUpTo200msApart) {
  Open();
  // A 199 ms gap between reply bytes is accepted. The 202 ms gap below exceeds the limit, so the
  // master NAKs the unfinished block and reports a time-out.
  Script({{RequestFrame(1, "rp"), kAckByte},
          {PollFrame(1), ReplyBlock("12"), 199},
          {kAckByte, kEotByte}});
  EXPECT_TRUE(link.QueryCommand(1, "rp"));
  ExpectScriptDone();
  EXPECT_EQ(ReplyText(), "12");

  Script(
      {{RequestFrame(1, "rp"), kAckByte}, {PollFrame(1), ReplyBlock("12"), 202}, {kNakByte, ""}});
  EXPECT_FALSE(link.QueryCommand(1, "rp"));
  EXPECT_EQ(link.LastLinkResult(), kLinkTimeOut);
  ExpectScriptDone();
}

TEST_F(LinkTest, StaleBytesAreDrainedBeforeTheRequest) {
  Open();
  // An old ACK left on the line must not count as the answer.
  port->Queue(kAckByte);
  // The instrument stays silent, so only the stale ACK could make the send look successful.
  Script({{RequestFrame(1, "sp 1"), ""}});
  EXPECT_FALSE(link.SendCommand(1, "sp 1"));
  EXPECT_EQ(link.LastLinkResult(), kLinkNoResponse);
}

TEST_F(LinkTest, ThreeRejectionsGiveNotAcceptedWithoutRetries) {
  Open(2);
  const std::string request = RequestFrame(7, "ww 1");
  // All three NAKs fall within one attempt. Despite two retries only three writes happen, so a
  // not-accepted warning is not retried.
  Script({{request, kNakByte}, {request, kNakByte}, {request, kNakByte}});
  EXPECT_FALSE(link.SendCommand(7, "ww 1"));
  ExpectScriptDone();
  EXPECT_EQ(link.LastLinkResult(), kLinkNotAccepted);
}

TEST_F(LinkTest, RejectedRequestIsSentAgain) {
  Open();
  const std::string request = RequestFrame(7, "ww 1");
  // Even with no retries, two NAKs are followed by a third send, which succeeds.
  Script({{request, kNakByte}, {request, kNakByte}, {request, kAckByte}});
  EXPECT_TRUE(link.SendCommand(7, "ww 1"));
  ExpectScriptDone();
}

TEST_F(LinkTest, WrongBlockCheckIsRejectedAndRetried) {
  Open(1);
  std::string bad = ReplyBlock("5");
  // Flipping the low bit of the check byte makes the block bad. The one retry repeats the whole
  // request and poll.
  bad.back() = static_cast<char>(bad.back() ^ 0x01);
  const std::string request = RequestFrame(2, "rp");
  Script({{request, kAckByte},
          {PollFrame(2), bad},
          {kNakByte, ""},
          {request, kAckByte},
          {PollFrame(2), ReplyBlock("5")},
          {kAckByte, kEotByte}});
  EXPECT_TRUE(link.QueryCommand(2, "rp"));
  ExpectScriptDone();
  EXPECT_EQ(ReplyText(), "5");
}

TEST_F(LinkTest, WrongBlockCheckWithoutRetriesIsError4) {
  Open(0);
  std::string bad = ReplyBlock("5");
  bad.back() = static_cast<char>(0x80);
  Script({{RequestFrame(2, "rp"), kAckByte}, {PollFrame(2), bad}, {kNakByte, ""}});
  EXPECT_FALSE(link.QueryCommand(2, "rp"));
  ExpectScriptDone();
  EXPECT_EQ(link.LastLinkResult(), kLinkBadBlockcheck);
}

TEST_F(LinkTest, ReplyStoppingBeforeEtxTimesOutAfter200ms) {
  Open();
  // STX and two data bytes arrive, then silence, so the ETX never comes.
  Script({{RequestFrame(1, "rp"), kAckByte}, {PollFrame(1), Byte(kStx) + "12"}, {kNakByte, ""}});
  EXPECT_FALSE(link.QueryCommand(1, "rp"));
  ExpectScriptDone();
  EXPECT_EQ(link.LastLinkResult(), kLinkTimeOut);
}

TEST_F(LinkTest, TimeOutTable) {
  // What the instrument does, the writes that follow and the result.
  struct TCase {
    const char* Name;
    std::vector<TExchange> Script;
    int Retries;
    int Result;
    int MinMs;
    int MaxMs;
  };
  const std::string request = RequestFrame(4, "rp");
  const std::string poll = PollFrame(4);
  // Each silent wait lasts 500 ms. A missing ACK with two retries means three sends, 1500 ms.
  // Three silent polls also take 1500 ms. A reply on the third poll follows two silent polls, 1000
  // ms. A missing EOT is a warning, so even with two retries it ends after a single 500 ms wait.
  const TCase cases[] = {
      {"no ACK", {{request, ""}}, 0, kLinkNoResponse, 500, 510},
      {"no ACK, retried",
       {{request, ""}, {request, ""}, {request, ""}},
       2,
       kLinkNoResponse,
       1500,
       1530},
      {"no STX after three polls",
       {{request, kAckByte}, {poll, ""}, {poll, ""}, {poll, ""}},
       0,
       kLinkNoAnswer,
       1500,
       1530},
      {"STX on the third poll",
       {{request, kAckByte}, {poll, ""}, {poll, ""}, {poll, ReplyBlock("1")}, {kAckByte, kEotByte}},
       0,
       kLinkNoError,
       1000,
       1030},
      {"no end after the reply",
       {{request, kAckByte}, {poll, ReplyBlock("1")}, {kAckByte, ""}},
       2,
       kLinkNoCleanup,
       500,
       520},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Retries);
    Script(c.Script);
    const uint32_t start = clock.Milliseconds();
    // QueryCommand returns true only for kLinkNoError. Warnings such as kLinkNoCleanup also give
    // false.
    EXPECT_EQ(link.QueryCommand(4, "rp"), c.Result == kLinkNoError);
    ExpectScriptDone();
    EXPECT_EQ(link.LastLinkResult(), c.Result);
    EXPECT_GE(Elapsed(start), static_cast<uint32_t>(c.MinMs));
    EXPECT_LE(Elapsed(start), static_cast<uint32_t>(c.MaxMs));
    // Closed so the next case's Open makes a fresh port with its own responder.
    link.CloseLink();
  }
}

TEST_F(LinkTest, SecondBlockToASingleBlockCommandIsStacked) {
  Open();
  Script({{RequestFrame(1, "gv 1"), kAckByte},
          {PollFrame(1), ReplyBlock("a")},
          {kAckByte, ReplyBlock("b")}});
  // A second block where EOT belongs, on a single-block command, gives kLinkStacked. After that
  // nothing more can be received.
  EXPECT_FALSE(link.QueryCommand(1, "gv 1"));
  ExpectScriptDone();
  EXPECT_EQ(link.LastLinkResult(), kLinkStacked);
  EXPECT_EQ(link.ReceiveNextBlock(), 0);
}

TEST_F(LinkTest, MultiBlockReplyIsTakenBlockByBlockUntilEot) {
  Open();
  Script({{RequestFrame(1, "GV"), kAckByte},
          {PollFrame(1), ReplyBlock("0 3")},
          {kAckByte, ReplyBlock("1 2")},
          {kAckByte, ReplyBlock("3 4")},
          {kAckByte, ReplyBlock("5 6")},
          {kAckByte, kEotByte}});
  ASSERT_TRUE(link.QueryCommand(1, "GV"));
  EXPECT_EQ(ReplyText(), "0 3");
  std::vector<std::string> rows;
  int got = 0;
  // ReceiveNextBlock returns 1 for each block and puts it in the reply buffer, then 0 once EOT
  // ends the reply. The first block already came with QueryCommand.
  while ((got = link.ReceiveNextBlock()) == 1) {
    rows.push_back(ReplyText());
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(rows, (std::vector<std::string>{"1 2", "3 4", "5 6"}));
  ExpectScriptDone();
}

TEST_F(LinkTest, FailedFurtherBlockReportsMinusOne) {
  Open();
  std::string bad = ReplyBlock("1 2");
  bad.back() = static_cast<char>(0x80);
  Script({{RequestFrame(1, "qc"), kAckByte},
          {PollFrame(1), ReplyBlock("h")},
          {kAckByte, bad},
          {kNakByte, ""}});
  ASSERT_TRUE(link.QueryCommand(1, "qc"));
  // -1 reports a failed further block and sets the result. The reply is over after that, so the
  // next call gives 0.
  EXPECT_EQ(link.ReceiveNextBlock(), -1);
  EXPECT_EQ(link.LastLinkResult(), kLinkBadBlockcheck);
  EXPECT_EQ(link.ReceiveNextBlock(), 0);
  ExpectScriptDone();
}

TEST_F(LinkTest, InstrumentWithoutBlockCheckIsSwitchedOverByWu) {
  Open();
  // The reply block lacks its check byte, as the logged notice shows. The master still
  // acknowledges it and gets no EOT, then sends wu with block-check flag 1 to the instrument.
  const std::string wu = RequestFrame(9, "wu 0 9600 0 0 9 1");
  Script({{RequestFrame(9, "id"), kAckByte},
          {PollFrame(9), ReplyBlock("6148 1", false)},
          {kAckByte, ""},
          {wu, kAckByte}});
  EXPECT_TRUE(link.QueryCommand(9, "id"));
  ExpectScriptDone();
  EXPECT_EQ(ReplyText(), "6148 1");
  EXPECT_EQ(log.Texts(kLevelNotice), std::vector<std::string>{"Protocol: NO BLOCKCHECK"});
}

TEST_F(LinkTest, WithBlockCheckOffTheReplyEndsAtEtx) {
  // With block check off, the same block is complete at ETX, and nothing is sent afterwards or
  // logged.
  link.ConfigureLink({1, 0, 9600, 'N', false, false});
  Open();
  Script({{RequestFrame(9, "id"), kAckByte},
          {PollFrame(9), ReplyBlock("6148 1", false)},
          {kAckByte, kEotByte}});
  EXPECT_TRUE(link.QueryCommand(9, "id"));
  ExpectScriptDone();
  EXPECT_TRUE(log.Texts(kLevelNotice).empty());
}

TEST_F(LinkTest, OmittedCommandSucceedsWithoutTraffic) {
  // Omitted commands are matched by their first word regardless of case, so "Id 3" matches id and
  // succeeds with no write.
  settings.SetOmit("xx,id");
  Open();
  Script({});
  EXPECT_TRUE(link.QueryCommand(1, "Id 3"));
  EXPECT_EQ(link.LastLinkResult(), 0);
  EXPECT_TRUE(port->Sent().empty());
}

TEST_F(LinkTest, CommandsBeyond247CharactersAreRefusedUnsent) {
  Open();
  // 247 characters is the longest command. Its frame fills exactly kLinkBufferSize bytes: 247 plus
  // 8 framing bytes is 255.
  const std::string longest = "ws " + std::string(244, '1');
  ASSERT_EQ(longest.size(), 247u);
  ASSERT_EQ(RequestFrame(1, longest).size(), kLinkBufferSize);
  Script({{RequestFrame(1, longest), kAckByte}});
  EXPECT_TRUE(link.SendCommand(1, longest));
  ExpectScriptDone();

  port->ClearSent();
  Script({});
  // One character more is refused as not accepted before any write.
  EXPECT_FALSE(link.SendCommand(1, longest + "1"));
  EXPECT_EQ(link.LastLinkResult(), kLinkNotAccepted);
  EXPECT_TRUE(port->Sent().empty());
}

TEST_F(LinkTest, ReplyLongerThanTheBufferFailsAndIsRetried) {
  Open(1);
  // A reply of exactly kLinkBufferSize characters still fits.
  const std::string longest(kLinkBufferSize, 'v');
  Script({{RequestFrame(1, "hg 1"), kAckByte},
          {PollFrame(1), ReplyBlock(longest)},
          {kAckByte, kEotByte}});
  EXPECT_TRUE(link.QueryCommand(1, "hg 1"));
  EXPECT_EQ(ReplyText(), longest);
  ExpectScriptDone();

  // One byte more would have been cut off and the rest passed on as if
  // whole; it is rejected instead, and a retry may get it right.
  SetReply("earlier reply");
  // The earlier reply was set so the test can see that a rejected reply leaves the buffer as it
  // was.
  const std::string tooLong = longest + "w";
  Script({{RequestFrame(1, "hg 1"), kAckByte},
          {PollFrame(1), ReplyBlock(tooLong)},
          {kNakByte, ""},
          {RequestFrame(1, "hg 1"), kAckByte},
          {PollFrame(1), ReplyBlock(tooLong)},
          {kNakByte, ""}});
  EXPECT_FALSE(link.QueryCommand(1, "hg 1"));
  EXPECT_EQ(link.LastLinkResult(), kLinkReplyTooLong);
  EXPECT_EQ(ReplyText(), "earlier reply");
  ExpectScriptDone();
  // Each of the two attempts logs the length it received: kLinkBufferSize plus one, which is 256.
  EXPECT_EQ(log.Texts(kLevelError),
            (std::vector<std::string>{"Protocol: REPLY TOO LONG (256 bytes)",
                                      "Protocol: REPLY TOO LONG (256 bytes)"}));
}

TEST_F(LinkTest, ProbeSucceedsOnAnyByte) {
  Open();
  Script({{ProbeFrame(3), kNakByte}});
  EXPECT_TRUE(link.ProbeAddress(3));
  ExpectScriptDone();

  // A silent probe costs one 500 ms wait, within 5 ms.
  Script({{ProbeFrame(4), ""}});
  const uint32_t start = clock.Milliseconds();
  EXPECT_FALSE(link.ProbeAddress(4));
  EXPECT_GE(Elapsed(start), 500u);
  EXPECT_LE(Elapsed(start), 505u);
}

TEST_F(LinkTest, AdaptInterfaceSendsWuOnlyToAnInstrumentThatAnswers) {
  link.ConfigureLink({1, 2, 38400, 'E', true, false});
  Open();
  // The wu command carries connection 2, 38400 baud, even parity as 1 0, address 6 and block check
  // 1.
  Script({{ProbeFrame(6), kAckByte}, {RequestFrame(6, "wu 2 38400 1 0 6 1"), kAckByte}});
  EXPECT_TRUE(link.AdaptInterface(6));
  ExpectScriptDone();

  // A silent probe means no wu is sent.
  Script({{ProbeFrame(8), ""}});
  EXPECT_FALSE(link.AdaptInterface(8));
  ExpectScriptDone();
}

TEST_F(LinkTest, ReselectProgramSelectsTheCurrentProgramAgain) {
  Open();
  // The first token of the rp reply, 17, is sent back as sp 17.
  Script({{RequestFrame(1, "rp"), kAckByte},
          {PollFrame(1), ReplyBlock("17 x")},
          {kAckByte, kEotByte},
          {RequestFrame(1, "sp 17"), kAckByte}});
  link.ReselectProgram(1);
  ExpectScriptDone();
}

TEST_F(LinkTest, InitialiseProgramWritesTenWindowsOnlyWhenRejected) {
  Open();
  Script({{RequestFrame(2, "ip"), kAckByte}});
  link.InitialiseProgram(2);
  ExpectScriptDone();

  // A rejected ip is replaced by ten ww commands, one per window number, all with the same fixed
  // parameters.
  std::vector<TExchange> rejected = {{RequestFrame(2, "ip"), kNakByte}};
  for (int i = 1; i <= 10; ++i) {
    rejected.push_back({RequestFrame(2, "ww " + std::to_string(i) +
                                            " 1 0.000000 1.000000 0.000000 1.000000 0 1 0"),
                        kAckByte});
  }
  Script(rejected);
  link.InitialiseProgram(2);
  ExpectScriptDone();

  // With no answer to ip, the call takes at least 2000 ms on the clock and sends nothing else.
  Script({{RequestFrame(2, "ip"), ""}});
  const uint32_t start = clock.Milliseconds();
  link.InitialiseProgram(2);
  EXPECT_GE(Elapsed(start), 2000u);
  ExpectScriptDone();
}

TEST_F(LinkTest, OpenConfiguresThePortAndPublishesTheSampleMode) {
  link.ConfigureLink({12, 1, 57600, 'O', true, false});
  ASSERT_TRUE(link.OpenLink(2, 0));
  EXPECT_EQ(port->PortNumber(), 12);
  EXPECT_EQ(port->Baud(), 57600);
  EXPECT_EQ(port->DataBits(), 8);
  EXPECT_EQ(port->Parity(), 'O');
  EXPECT_EQ(port->StopBits(), kOneStopBit);
  EXPECT_TRUE(port->RtsToggle());
  EXPECT_TRUE(link.LinkOpen());
  EXPECT_TRUE(link.Armed());
  // The sample mode reads -1 while the link is open and 0 after it closes.
  EXPECT_EQ(settings.SampleMode(), -1);

  link.SetLinkBaud(9600);
  EXPECT_EQ(port->Baud(), 9600);
  // -1 restores the configured baud.
  link.SetLinkBaud(-1);
  EXPECT_EQ(port->Baud(), 57600);

  link.CloseLink();
  EXPECT_FALSE(link.LinkOpen());
  EXPECT_FALSE(link.Armed());
  EXPECT_EQ(settings.SampleMode(), 0);
}

TEST_F(LinkTest, FourWireAndRs232DoNotToggleRts) {
  // Connections 0 and 2 leave RTS toggling off, while connection 1 in the previous test turns it
  // on.
  for (int connection : {0, 2}) {
    link.ConfigureLink({1, connection, 9600, 'N', true, false});
    Open();
    EXPECT_FALSE(port->RtsToggle()) << connection;
  }
}

// At program end the recorder may go before the link: once withdrawn it is
// not called again, also not by the port closing with the link.
TEST_F(LinkTest, WithdrawnRecorderIsNotCalledByTheOpenPort) {
  auto recorder = std::make_unique<TEventRecorder>();
  link.SetRecorder(recorder.get());
  Open();
  Script({{RequestFrame(1, "sp 1"), kAckByte}});
  EXPECT_TRUE(link.SendCommand(1, "sp 1"));
  const std::size_t recorded = recorder->events.size();
  EXPECT_GT(recorded, 0u);

  link.SetRecorder(nullptr);
  Script({{RequestFrame(1, "sp 2"), kAckByte}});
  EXPECT_TRUE(link.SendCommand(1, "sp 2"));
  link.CloseLink();
  EXPECT_EQ(recorder->events.size(), recorded);

  // And a recorder set while the link is open records from then on.
  Open();
  link.SetRecorder(recorder.get());
  Script({{RequestFrame(1, "sp 3"), kAckByte}});
  EXPECT_TRUE(link.SendCommand(1, "sp 3"));
  EXPECT_GT(recorder->events.size(), recorded);
  // The recorder is withdrawn while it still exists, before it is freed.
  link.SetRecorder(nullptr);
  recorder.reset();
}

TEST_F(LinkTest, PortZeroOpensNothingAndTransfersFail) {
  // Port 0 is refused before the factory runs, and every transfer then fails.
  link.ConfigureLink({0, 0, 9600, 'N', true, false});
  EXPECT_FALSE(link.OpenLink(0, 0));
  EXPECT_EQ(portsMade, 0);
  EXPECT_FALSE(link.LinkOpen());
  EXPECT_FALSE(link.SendCommand(1, "sp 1"));
  EXPECT_FALSE(link.QueryCommand(1, "id"));
  EXPECT_FALSE(link.ProbeAddress(1));
}

TEST_F(LinkTest, PortThatWillNotOpenIsReportedAndLeftClosed) {
  // Fail the open of the port the link makes next.
  TLink failing{[this] {
                  auto made = std::make_unique<TFakeSerialPort>(clock);
                  made->FailOpen(13);
                  return made;
                },
                prompts, clock};
  failing.SetUserSettings(&settings);
  // A non-zero sample mode shows that the failed open resets it to 0.
  settings.SetSampleMode(5);
  EXPECT_FALSE(failing.OpenLink(0, 0));
  EXPECT_FALSE(failing.LinkOpen());
  EXPECT_FALSE(failing.SendCommand(1, "id"));
  EXPECT_EQ(settings.SampleMode(), 0);
  EXPECT_EQ(prompts.beeps, 1);
  ASSERT_EQ(prompts.asked.size(), 1u);
  // The error code 13 appears twice in the message. After a beep, the same text is also logged as
  // a warning.
  EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Schnittstellenfehler!\n\nFehlercode: 13 / 13"));
  EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Error);
  EXPECT_EQ(prompts.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(log.Texts(kLevelWarning),
            std::vector<std::string>{"Schnittstellenfehler!\n\nFehlercode: 13 / 13"});
}

TEST_F(LinkTest, ReopeningMakesAFreshPort) {
  Open();
  // The second open discards the first port, and the new port has been opened once.
  Open();
  EXPECT_EQ(portsMade, 2);
  EXPECT_EQ(port->Opens(), 1);
}

TEST_F(LinkTest, DisarmedLinkFailsWithoutTraffic) {
  Open();
  // A disarmed link fails transfers before writing anything.
  link.SetArmed(false);
  EXPECT_FALSE(link.SendCommand(1, "sp 1"));
  EXPECT_TRUE(port->Sent().empty());
}

TEST_F(LinkTest, PollPauseSpendsAMillisecondPerStep) {
  // Mode 0 keeps searches from spinning: the same silent instrument takes
  // longer on the clock than in mode 1 because every step sleeps first.
  uint32_t spent[2] = {};
  for (int mode : {0, 1}) {
    // Each mode gets a fresh port and a fresh responder through Open.
    Open(0, mode);
    Script({{RequestFrame(1, "sp 1"), kAckByte}});
    const uint32_t start = clock.Milliseconds();
    EXPECT_TRUE(link.SendCommand(1, "sp 1"));
    spent[mode] = Elapsed(start);
  }
  EXPECT_GT(spent[0], spent[1]);
}

TEST_F(LinkTest, RepliesGoToTheCallingThreadsBuffer) {
  Open();
  SetReply("before");
  Script({{RequestFrame(1, "rd"), kAckByte},
          {PollFrame(1), ReplyBlock("24.12.2024")},
          {kAckByte, kEotByte}});
  ASSERT_TRUE(link.QueryCommand(1, "rd"));
  // NextToken reads the same buffer the reply went to, so "before" was replaced.
  EXPECT_EQ(NextToken(), "24.12.2024");
}

}  // namespace

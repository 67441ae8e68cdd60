// The transcript: every frame of the master once, with the line settings
// it came at, and every byte an instrument sent, each line with the bytes
// in hexadecimal exactly as they were on the line.

#include "sim/transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "sim/bus.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// Upper-case two-digit hex for each byte, single spaces between them and none at the end; the cast
// through uint8_t makes 0x8E print as "8E" rather than a sign-extended value.
std::string Hex(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
    text += (text.empty() ? "" : " ") + std::string(pair);
  }
  return text;
}

class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Instrument = Add(TestInstrument(6148, 200901, 1));
    // The timestamp is ignored here; the writer test checks how times are formatted.
    Bus.SetTranscript([this](TMillis, std::string_view line) { Lines.emplace_back(line); });
  }
  TSimInstrument* Add(const TInstrumentConfig& config) {
    auto instrument = std::make_unique<TSimInstrument>(config);
    TSimInstrument* ref = instrument.get();
    EXPECT_TRUE(Bus.Add(std::move(instrument)));
    return ref;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    // The swap leaves Lines empty, so each Take returns only the lines that came since the
    // previous one.
    lines.swap(Lines);
    return lines;
  }

  TSimBus Bus;
  TSimInstrument* Instrument = nullptr;
  TTestMaster Master{Bus};
  std::vector<std::string> Lines;
};

}  // namespace

TEST_F(TranscriptTest, EveryFrameWithItsBytesInHex) {
  std::string ack = Master.Exchange(RequestFrame(1, "id"));
  std::string block = Master.Exchange(PollFrame(1));
  std::string end = Master.Exchange(std::string(1, ACK));
  ASSERT_EQ(ack, std::string(1, ACK));
  ASSERT_EQ(end, std::string(1, EOT));
  // Master lines show the line settings the frame came at, "9600-N" for the master's default Line;
  // instrument lines start with the serial number in brackets, and the block line is built from
  // the bytes actually received.
  std::vector<std::string> expected = {
      "rx 9600-N 04 30 31 73 72 02 69 64 03 8E  request to 01: \"id\"",
      "[58203] tx 06  ACK \"id\", reply of 1 block(s) waits",
      "rx 9600-N 04 30 31 70 6F 05  poll to 01",
      "[58203] tx " + Hex(block) + "  block 1 of 1 \"" + TakeBlock(block, true).Text + "\"",
      "rx 9600-N 06  ACK",
      "[58203] tx 04  EOT: reply complete",
  };
  EXPECT_EQ(Take(), expected);
}

TEST_F(TranscriptTest, FramesNobodyAnswersAreWrittenOnce) {
  Add(TestInstrument(2875, 200901, 2));
  // No instrument has address 5, and the probe to 01 arrives at 19200-E; both get an rx line and
  // no reply.
  Master.Exchange(ProbeFrame(5));
  Master.Line = {19200, 'E'};
  Master.Exchange(ProbeFrame(1));
  Master.Line = {9600, 'N'};
  // A damaged request: its block check is flipped.
  std::string bad = RequestFrame(2, "gu");
  // Flipping the lowest bit of the check byte makes the block check fail, and the instrument at
  // address 2 answers NAK.
  bad.back() = static_cast<char>(bad.back() ^ 0x01);
  Master.Exchange(bad);
  std::vector<std::string> expected = {
      "rx 9600-N 04 30 35 73 72 05  probe to 05",
      "rx 19200-E 04 30 31 73 72 05  probe to 01",
      "rx 9600-N " + Hex(bad) + "  request to 02: \"gu\" (bad block check)",
      "[77001] tx 15  NAK \"gu\": bad block check",
  };
  EXPECT_EQ(Take(), expected);
}

TEST_F(TranscriptTest, ByteByByteGivesTheSameLinesAndRequestsComeBeforeTheirAnswer) {
  TInstrumentConfig config = TestInstrument(6148, 200901, 3);
  config.Interface.BlockCheck = false;  // answers at ETX, before the master's check byte
  Add(config);
  std::string frame = RequestFrame(3, "sp 1");
  for (char c : frame) {
    // Fed one byte per Exchange, with the clock unchanged between them.
    Master.Exchange(std::string(1, c));
  }
  std::vector<std::string> single = Take();
  Master.Exchange(frame);
  std::vector<std::string> whole = Take();
  std::vector<std::string> expected = {"rx 9600-N " + Hex(frame) + "  request to 03: \"sp 1\"",
                                       "[58203] tx 06  ACK \"sp 1\""};
  EXPECT_EQ(whole, expected);
  // Fed alone, the block check byte is unknown when the instrument answers
  // at ETX; the frame line follows with the check byte once it came.
  ASSERT_EQ(single.size(), 2U);
  EXPECT_EQ(single[0], expected[1]);
  EXPECT_EQ(single[1], expected[0]);
}

TEST_F(TranscriptTest, LineFaultsShowTheBytesThatReallyWent) {
  TFaultRule corrupt;
  corrupt.Kind = TFaultKind::CorruptByte;
  corrupt.Command = "sp";
  Instrument->Faults().Add(corrupt);
  TFaultRule lose;
  lose.Kind = TFaultKind::LoseByte;
  lose.Command = "sp";
  Instrument->Faults().Add(lose);
  Master.Exchange(RequestFrame(1, "sp 1"));  // the ACK is lost
  Master.Exchange(RequestFrame(1, "sp 2"));  // the ACK has bit 4 flipped
  std::vector<std::string> lines = Take();
  // lines[0] and lines[2] are the rx lines of the two requests.
  ASSERT_EQ(lines.size(), 4U);
  // A lost byte shows as "--", and the corrupted ACK shows as the byte that was really sent.
  EXPECT_EQ(lines[1], "[58203] tx --  ACK \"sp 1\" (line fault)");
  EXPECT_EQ(lines[3], "[58203] tx 16  ACK \"sp 2\" (line fault)");
}

TEST_F(TranscriptTest, UnfinishedFramesAreWrittenAfterAPause) {
  Master.Exchange(std::string("\x04") + "01s");
  // A frame that has stopped halfway is held back until kTranscriptFlushMs has passed without more
  // bytes.
  EXPECT_TRUE(Take().empty());
  Master.Advance(kTranscriptFlushMs);
  EXPECT_EQ(Take(), (std::vector<std::string>{"rx 9600-N 04 30 31 73  frame broken off"}));
  Master.Exchange("xyz");
  Master.Exchange(std::string(1, NAK));
  // Stray bytes and a lone NAK are written at once, each on a line of its own, with no pause.
  EXPECT_EQ(Take(), (std::vector<std::string>{"rx 9600-N 78 79 7A  bytes outside a frame",
                                              "rx 9600-N 15  NAK"}));
}

TEST(TranscriptWriterTest, LinesCarrySecondsAndMilliseconds) {
  std::ostringstream out;
  TTranscriptWriter writer(out);
  writer.Write(1234, "rx 9600-N 06  ACK");
  writer.Write(3'600'007, "tx 04");
  // Times are milliseconds shown as seconds with three decimals, right-aligned to 14 characters
  // and followed by one space: 1234 gives "1.234" and 3600007 gives "3600.007".
  EXPECT_EQ(out.str(), "         1.234 rx 9600-N 06  ACK\n      3600.007 tx 04\n");
}

#include "platform/snoopy_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/system_times.h"
#include "support/temp_folder.h"

namespace {

TSystemTime AfterNine(int ms) {
  return TestTime(9, ms / 60000, ms / 1000 % 60, ms % 1000);
}

class SnoopyWriterTest : public ::testing::Test {
 protected:
  TTempFolder folder;
  TSystemTime now = TestTime(9, 0, 0, 0);
  TSnoopyWriter writer{[this] { return now; }};
  std::string file = folder.File("trace.spy");
};

// Every kind, line changes with settling, two events in one millisecond, a
// gap of over a minute, an unknown kind and kind 0.
TEST_F(SnoopyWriterTest, ScriptedSequenceMatchesGoldenFile) {
  struct TEvent {
    int ms;
    int kind;
    uint8_t value;
  };
  const TEvent events[] = {
      {0, kSnoopyOutputLines, 0x03},
      {1, kSnoopySent, 0x41},
      {1, kSnoopySent, 0x42},
      {6, kSnoopySentMarked, 0x0D},
      {26, kSnoopyOutputLines, 0x00},
      {66, kSnoopyInputLines, 0x0B},
      {1066, kSnoopyReceived, 0x06},
      {1069, kSnoopyReceivedMarked, 0x03},
      {71069, kSnoopyInputLines, 0x00},
      {71070, 9, 0x55},
      {71070, 0, 0x77},
  };
  ASSERT_TRUE(writer.StartRecording(file));
  for (const TEvent& event : events) {
    now = AfterNine(event.ms);
    writer.RecordEvent(event.kind, event.value);
  }
  writer.StopRecording();
  writer.RecordEvent(kSnoopySent, 0x11);  // after the stop: not recorded

  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(TRIVALON_TEST_DATA "/snoopy_sequence.spy"));
}

TEST_F(SnoopyWriterTest, FirstRecordCarriesEveryByteThatDiffersFromThree) {
  // 14226 ms after midnight are 259.0078 units: the low time byte is 3.
  now = TestTime(0, 0, 14, 226);
  ASSERT_TRUE(writer.StartRecording(file));
  writer.RecordEvent(kSnoopySent, 0x03);

  const std::string bytes = ReadFileBytes(file);
  // 0xFF, mask 0xFBFD (all but byte 1 = 0x03 and byte 10 = 0x03), 14 bytes.
  const std::string expected{
      "\xFF"
      "\xFD\xFB"
      "\x82"                      // flags: byte sent
      "\x01\x01\x01\x01\x01\x01"  // six lines low
      "\x00"                      // levels
      "\x00"                      // no gap since the start
      "\x01\x00\x00"              // units 259 without their low byte
      "\xFB\x01",                 // 0.0077 * 65535 = 507
      17};
  EXPECT_EQ(bytes, expected);
}

TEST(SnoopyGapCode, FollowsTheLogarithmicScale) {
  const struct {
    int64_t gap;
    int code;
  } cases[] = {
      {0, 0}, {1, 24}, {2, 29}, {3, 32}, {10, 40}, {55, 52}, {1000, 72}, {86399999, 151},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSnoopyWriter::GapCode(c.gap), c.code) << "gap " << c.gap;
  }
}

// Lines rise and fall over two events: the event that changes a line marks
// it rising (2) or falling (4), the next event of any kind settles it.
TEST_F(SnoopyWriterTest, LineStatesSettleOnTheNextEvent) {
  struct TStep {
    int kind;
    uint8_t value;
    // DTR, DSR, RTS, CTS, RI, DCD, then the level byte
    std::vector<uint8_t> lines;
  };
  const TStep steps[] = {
      {kSnoopyOutputLines, 0x01, {1, 1, 2, 1, 1, 1, 0x08}},  // RTS rises
      {kSnoopyOutputLines, 0x01, {1, 1, 3, 1, 1, 1, 0x08}},  // stays high
      {kSnoopyOutputLines, 0x00, {1, 1, 4, 1, 1, 1, 0x00}},  // RTS falls
      {kSnoopySent, 0x00, {1, 1, 1, 1, 1, 1, 0x00}},         // settled low
      {kSnoopyInputLines, 0x0B, {1, 2, 1, 2, 1, 2, 0x15}},   // CTS, DSR, DCD rise
      {kSnoopyOutputLines, 0x0A, {2, 3, 1, 3, 2, 3, 0x37}},  // DTR, RI rise
      {kSnoopyReceived, 0x00, {3, 3, 1, 3, 3, 3, 0x37}},
      {kSnoopyInputLines, 0x02, {3, 3, 1, 4, 3, 4, 0x32}},  // CTS, DCD fall
      {7, 0x00, {3, 3, 1, 4, 3, 4, 0x32}},                  // unknown kind settles nothing
  };
  ASSERT_TRUE(writer.StartRecording(file));
  int step = 0;
  for (const TStep& s : steps) {
    writer.RecordEvent(s.kind, s.value);
    const auto& state = writer.State();
    const std::vector<uint8_t> lines(state.begin() + 2, state.begin() + 9);
    EXPECT_EQ(lines, s.lines) << "step " << step;
    ++step;
  }
}

TEST_F(SnoopyWriterTest, StartReplacesTheFileAndFailsOnAMissingFolder) {
  ASSERT_TRUE(WriteFileBytes(file, "old content that must go"));
  ASSERT_TRUE(writer.StartRecording(file));
  EXPECT_TRUE(writer.Recording());
  writer.StopRecording();
  EXPECT_EQ(ReadFileBytes(file), "\xFF");

  EXPECT_FALSE(writer.StartRecording(folder.File("missing/trace.spy")));
  EXPECT_FALSE(writer.Recording());
  writer.RecordEvent(kSnoopySent, 0x41);
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing/trace.spy")));
}

}  // namespace

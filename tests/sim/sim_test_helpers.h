#pragma once

// A minimal master for the simulator's tests. It builds frames and checks
// block check characters with its own code, so that a fault in the
// simulator's framing cannot hide behind a shared helper.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bus.h"
#include "sim/instrument.h"
#include "sim/instrument_config.h"

namespace simtest {

inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;

uint8_t Bcc(std::string_view textAndEtx);
std::string RequestFrame(int address, std::string_view command);
std::string PollFrame(int address);
std::string ProbeFrame(int address);

// One reply block taken from the front of line bytes.
struct TBlock {
  bool Complete = false;  // STX .. ETX seen
  bool HasBcc = false;
  bool BccOk = false;
  std::string Text;
  std::size_t Length = 0;  // bytes used
};
TBlock TakeBlock(std::string_view bytes, bool withBcc);

struct TQueryResult {
  bool Ok = false;
  std::string Failure;              // what went wrong, for the test's message
  std::vector<std::string> Blocks;  // reply texts in order
};

// Drives a bus in process with an injected clock, the way the program's
// link does: request, ACK, poll, blocks acknowledged one by one, EOT.
class TTestMaster {
 public:
  explicit TTestMaster(trivalon::sim::TSimBus& bus) : Bus(bus) {}

  // Feeds bytes at the current time and returns what the bus answered.
  std::string Exchange(std::string_view bytes);
  void Advance(trivalon::sim::TMillis ms);

  // A set command: true when acknowledged.
  bool Send(int address, std::string_view command);
  TQueryResult Query(int address, std::string_view command, bool withBcc = true);
  // Reply text of a single-block query, or "<failed: ...>".
  std::string Ask(int address, std::string_view command);

  trivalon::sim::TLineSettings Line;
  trivalon::sim::TMillis Now = 1000;

 private:
  trivalon::sim::TSimBus& Bus;
};

// A bus with a test master on it; tests add the instruments they need.
class BusTest : public ::testing::Test {
 protected:
  trivalon::sim::TSimInstrument& Add(const trivalon::sim::TInstrumentConfig& config) {
    auto instrument = std::make_unique<trivalon::sim::TSimInstrument>(config);
    trivalon::sim::TSimInstrument& ref = *instrument;
    EXPECT_TRUE(Bus.Add(std::move(instrument)));
    return ref;
  }

  trivalon::sim::TSimBus Bus;
  TTestMaster Master{Bus};
};

// Blank-separated tokens of a reply.
std::vector<std::string> Tokens(const std::string& text);

// An instrument configuration for tests: an OKTAVIS at address 1 unless changed.
trivalon::sim::TInstrumentConfig TestInstrument(int family = 6148, int firmware = 200901,
                                                int address = 1);

// Decoders of the curve rows, written from the row formats.
int32_t DecodeSextetsForTest(std::string_view text);
int32_t SignExtendForTest(uint32_t value, int bit);
// Raw (x, y) pairs of a row in format 0, 2, 3 or 4.
std::vector<std::pair<int32_t, int32_t>> DecodeRowForTest(std::string_view row, int format);
// Values of delta rows, in order.
std::vector<int32_t> DecodeDeltaRowsForTest(const std::vector<std::string>& rows);

}  // namespace simtest

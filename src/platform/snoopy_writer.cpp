/*
 * Records bus traffic and control-line changes into a file as differences of a 16-byte event
 * state. StartRecording must come first: it resets the state, seeds the previous state and writes
 * the header byte. Each RecordEvent then sets the flags, data and line bytes for its kind,
 * StampTime adds the gap code and time of day, and WriteDifference writes a change mask plus the
 * changed bytes before keeping the state as the new previous one. A rising or falling line state
 * lasts one record, because SettleLines turns it into high or low at the next event.
 */
#include "platform/snoopy_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Byte layout: 0 flags, 1 data byte, 2..7 one state per line, 8 line levels as bits, 9 gap code,
// 10..13 tick count and 14..15 tick fraction, both little-endian.
constexpr int kFlagsByte = 0;
constexpr int kDataByte = 1;
constexpr int kFirstLineByte = 2;
constexpr int kLevelsByte = 8;
constexpr int kGapByte = 9;
constexpr int kTimeByte = 10;
constexpr int kFractionByte = 14;

constexpr uint8_t kFlagAlways = 0x80;
constexpr uint8_t kFlagLine = 0x01;
constexpr uint8_t kFlagSent = 0x02;
constexpr uint8_t kFlagReceived = 0x04;
constexpr uint8_t kFlagMark = 0x08;

// The time unit of the record file: one tick of the old PC timer.
constexpr double kTimeUnitMs = 54.925;

// Every byte that differs from 3 shows in the first record.
constexpr uint8_t kInitialPrevious = 3;

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; other values round to the nearest
// whole number.
double RoundHalfEven(double x) {
  const double low = std::floor(x);
  const double rest = x - low;
  if (rest > 0.5) {
    return low + 1;
  }
  if (rest < 0.5) {
    return low;
  }
  return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

void WriteAll(int file, const uint8_t* data, std::size_t size) {
  // Loops because write may store fewer bytes than asked.
  while (size > 0) {
    const ssize_t written = write(file, data, size);
    if (written <= 0) {
      return;  // a full disk ends the record silently, like every log
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

TSnoopyWriter::TSnoopyWriter(TLocalClock clock) : clock_(ClockOrDefault(std::move(clock))) {}

TSnoopyWriter::~TSnoopyWriter() {
  StopRecording();
}

uint8_t TSnoopyWriter::GapCode(int64_t gapMs) {
  if (gapMs <= 0) {
    return 0;
  }
  // Example: a 100 ms gap gives 6.95 * ln 100, about 32.0, rounded to 32, plus 24 is 56; a 1 ms
  // gap gives 24.
  return static_cast<uint8_t>(RoundHalfEven(6.95 * std::log(static_cast<double>(gapMs))) + 24);
}

void TSnoopyWriter::ClearState() {
  state_.fill(0);
  // All six lines start low; every other byte is zero.
  for (int i = 0; i < 6; ++i) {
    state_[kFirstLineByte + i] = kLineLow;
  }
}

bool TSnoopyWriter::StartRecording(const std::string& path) {
  StopRecording();
  ClearState();
  previous_.fill(kInitialPrevious);
  file_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file_ < 0) {
    return false;
  }
  const uint8_t header = 0xFF;
  WriteAll(file_, &header, 1);
  // The first event's gap counts from the start of recording.
  lastTime_ = TimeOfDayMs(clock_());
  return true;
}

void TSnoopyWriter::StopRecording() {
  if (file_ >= 0) {
    close(file_);
    file_ = -1;
    ClearState();
  }
}

// Before each event a rising line becomes high and a falling line low, so an edge shows in exactly
// one record.
void TSnoopyWriter::SettleLines() {
  for (int i = 0; i < 6; ++i) {
    uint8_t& line = state_[kFirstLineByte + i];
    if (line == kLineFalling) {
      line = kLineLow;
    } else if (line == kLineRising) {
      line = kLineHigh;
    }
  }
}

void TSnoopyWriter::ApplyLine(TLine line, bool high) {
  uint8_t& lineState = state_[kFirstLineByte + line];
  // kDtr maps to bit 5 and kDcd to bit 0 of the levels byte.
  const auto levelBit = static_cast<uint8_t>(1u << (5 - line));
  if (high) {
    state_[kLevelsByte] |= levelBit;
    // From low or falling the line becomes rising; from rising or high it becomes high, and the
    // falling branch mirrors this.
    lineState = (lineState == kLineLow || lineState == kLineFalling) ? kLineRising : kLineHigh;
  } else {
    state_[kLevelsByte] &= static_cast<uint8_t>(~levelBit);
    lineState = (lineState == kLineRising || lineState == kLineHigh) ? kLineFalling : kLineLow;
  }
}

void TSnoopyWriter::StampTime() {
  const int now = TimeOfDayMs(clock_());
  // The absolute difference keeps the gap positive when the time of day is earlier than the last
  // stamp.
  state_[kGapByte] = GapCode(std::abs(lastTime_ - now));
  const double units = now / kTimeUnitMs;
  const double whole = std::trunc(units);
  const auto ticks = static_cast<uint32_t>(static_cast<int32_t>(whole));
  // Example: at 1000 ms units is about 18.2066, so ticks is 18 and fraction about 0.2066 * 65535,
  // near 13540.
  const auto fraction = static_cast<uint16_t>(std::trunc((units - whole) * 65535));
  for (int i = 0; i < 4; ++i) {
    state_[kTimeByte + i] = static_cast<uint8_t>(ticks >> (8 * i));
  }
  state_[kFractionByte] = static_cast<uint8_t>(fraction);
  state_[kFractionByte + 1] = static_cast<uint8_t>(fraction >> 8);
  lastTime_ = now;
}

void TSnoopyWriter::WriteDifference() {
  uint8_t record[2 + 16];
  std::size_t size = 2;
  uint16_t mask = 0;
  // Bit i of the mask marks byte i as changed, and the changed bytes follow in index order; an
  // event changing flags, data and the low time byte gives mask 0x0403 and a 5-byte record.
  for (int i = 0; i < 16; ++i) {
    if (state_[i] != previous_[i]) {
      mask = static_cast<uint16_t>(mask | (1u << i));
      record[size++] = state_[i];
    }
  }
  record[0] = static_cast<uint8_t>(mask);
  record[1] = static_cast<uint8_t>(mask >> 8);
  // One write per record keeps the file complete up to the last event even
  // when the program dies.
  WriteAll(file_, record, size);
  previous_ = state_;
}

void TSnoopyWriter::RecordEvent(int kind, uint8_t value) {
  if (file_ < 0 || kind < 1) {
    return;
  }
  uint8_t& flags = state_[kFlagsByte];
  // Flags restart at kFlagAlways for every event, while the data byte keeps its last value unless
  // a byte is sent or received.
  flags = kFlagAlways;
  switch (kind) {
    case kSnoopySent:
    case kSnoopySentMarked:
    case kSnoopyReceived:
    case kSnoopyReceivedMarked:
      // Kinds 1 and 3 are sent bytes, 4 and 6 received ones.
      flags |= kind <= kSnoopySentMarked ? kFlagSent : kFlagReceived;
      if (kind == kSnoopySentMarked || kind == kSnoopyReceivedMarked) {
        flags |= kFlagMark;
      }
      state_[kDataByte] = value;
      SettleLines();
      break;
    case kSnoopyOutputLines:
      flags |= kFlagLine;
      SettleLines();
      // Only bits 0, 1 and 3 of value are read.
      ApplyLine(kRts, (value & 0x01) != 0);
      ApplyLine(kDtr, (value & 0x02) != 0);
      ApplyLine(kRi, (value & 0x08) != 0);
      break;
    case kSnoopyInputLines:
      flags |= kFlagLine;
      SettleLines();
      ApplyLine(kCts, (value & 0x01) != 0);
      ApplyLine(kDsr, (value & 0x02) != 0);
      ApplyLine(kDcd, (value & 0x08) != 0);
      break;
    // Other kinds leave the lines unsettled and set only kFlagAlways.
    default:
      break;
  }
  StampTime();
  WriteDifference();
}

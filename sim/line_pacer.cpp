#include "sim/line_pacer.h"

#include <algorithm>

namespace trivalon::sim {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

int ValidBaud(int baud) {
  return std::max(baud, 300);
}

}  // namespace

TMicros TLinePacer::ByteTime(int64_t index) const {
  if (Baud == 0) {
    return Start;
  }
  // Rounded up: a byte never leaves before its exact time.
  int64_t bits = index * kBitsPerByte * kMicrosPerSecond;
  return Start + (bits + Baud - 1) / Baud;
}

TMicros TLinePacer::DueTime(int64_t index) const {
  return ByteTime(Edge == TPacingEdge::Arrive ? index + 1 : index);
}

void TLinePacer::Align(int baud, TMicros now) {
  baud = ValidBaud(baud);
  TMicros end = ByteTime(Count);  // when the line is free again
  if (Baud == 0 || (baud == Baud && !Backlog && now >= end)) {
    Start = now;
  } else if (baud != Baud) {
    Start = std::max(now, end);
  } else {
    return;
  }
  Count = 0;
  Baud = baud;
}

std::size_t TLinePacer::Allowed(std::size_t pending, int baud, TMicros now) {
  Align(baud, now);
  std::size_t allowed = 0;
  if (now >= Start) {
    // Byte k may leave once k * 10 bit times have passed since Start (and
    // arrives once k + 1 have).
    int64_t last = (now - Start) * Baud / (kBitsPerByte * kMicrosPerSecond);
    if (Edge == TPacingEdge::Arrive) {
      --last;
    }
    if (last + 1 > Count) {
      allowed = std::min(pending, static_cast<std::size_t>(last + 1 - Count));
    }
  }
  Backlog = allowed < pending;
  return allowed;
}

TMicros TLinePacer::Wait(int baud, TMicros now) {
  Align(baud, now);
  return std::max<TMicros>(0, DueTime(Count) - now);
}

}  // namespace trivalon::sim

#pragma once

// The link's clock: milliseconds on a 30-bit counter that wraps about every
// twelve days. Deadlines are compared by their distance on the circle, so a
// deadline up to 2^29 ms ahead or behind is judged right across the wrap.
//
// Time comes from a TTickClock so that tests drive it without waiting.

#include <cstdint>

inline constexpr uint32_t kTickMask = (1u << 30) - 1;
inline constexpr uint32_t kTickHalf = 1u << 29;

class TTickClock {
 public:
  virtual ~TTickClock() = default;
  // The raw millisecond count; only its low 30 bits matter.
  virtual uint32_t Milliseconds() const;
  // Waits; a test clock advances instead.
  virtual void Sleep(int ms);
};

// The process's monotonic clock.
TTickClock& SystemTickClock();

// A clock that moves only when told to (or when something sleeps on it).
class TFakeTickClock : public TTickClock {
 public:
  explicit TFakeTickClock(uint32_t start = 0) : now_(start) {}
  uint32_t Milliseconds() const override { return now_; }
  void Sleep(int ms) override { Advance(ms); }
  void Advance(int ms) { now_ += static_cast<uint32_t>(ms); }
  void Set(uint32_t ms) { now_ = ms; }

 private:
  uint32_t now_;
};

// Pure forms on a given tick.
constexpr uint32_t DeadlineAt(uint32_t now, int ms) {
  return (now + static_cast<uint32_t>(ms)) & kTickMask;
}
constexpr bool DeadlinePassedAt(uint32_t now, uint32_t deadline) {
  return ((now - deadline) & kTickMask) <= kTickHalf;
}

uint32_t TickNow(const TTickClock& clock = SystemTickClock());
uint32_t Deadline(int ms, const TTickClock& clock = SystemTickClock());
bool DeadlinePassed(uint32_t deadline, const TTickClock& clock = SystemTickClock());

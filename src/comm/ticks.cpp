/*
 * Reads the monotonic clock in milliseconds, cut to 32 bits. TickNow masks this to the 30-bit
 * tick, and the deadline helpers apply the pure forms to it.
 */
#include "comm/ticks.h"

#include <chrono>
#include <thread>

uint32_t TTickClock::Milliseconds() const {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TTickClock::Sleep(int ms) {
  // Zero and negative waits return at once.
  if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

TTickClock& SystemTickClock() {
  // One shared instance, built on first use.
  static TTickClock clock;
  return clock;
}

uint32_t TickNow(const TTickClock& clock) {
  return clock.Milliseconds() & kTickMask;
}

uint32_t Deadline(int ms, const TTickClock& clock) {
  return DeadlineAt(TickNow(clock), ms);
}

bool DeadlinePassed(uint32_t deadline, const TTickClock& clock) {
  return DeadlinePassedAt(TickNow(clock), deadline);
}

#pragma once

// The logs read the local wall clock through a function so that tests can
// drive the time without waiting.

#include <functional>
#include <utility>

#include "common/time_utils.h"

using TLocalClock = std::function<TSystemTime()>;

inline TSystemTime LocalClockNow() {
  return ReadClock(false);
}

// An empty clock means the real one.
inline TLocalClock ClockOrDefault(TLocalClock clock) {
  return clock ? std::move(clock) : TLocalClock(&LocalClockNow);
}

// Milliseconds since midnight.
inline int TimeOfDayMs(const TSystemTime& time) {
  return ((time.Hour * 60 + time.Minute) * 60 + time.Second) * 1000 + time.Milliseconds;
}

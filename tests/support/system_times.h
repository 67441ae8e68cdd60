#pragma once

// Fixed clock readings for tests of what writes times into files.

#include <cstdint>

#include "common/time_utils.h"

// 15 March 2024 unless told otherwise; the weekday is left 0.
inline TSystemTime TestTime(int hour, int minute, int second, int milliseconds, int day = 15,
                            int month = 3, int year = 2024) {
  TSystemTime time;
  time.Year = static_cast<uint16_t>(year);
  time.Month = static_cast<uint16_t>(month);
  time.Day = static_cast<uint16_t>(day);
  time.Hour = static_cast<uint16_t>(hour);
  time.Minute = static_cast<uint16_t>(minute);
  time.Second = static_cast<uint16_t>(second);
  time.Milliseconds = static_cast<uint16_t>(milliseconds);
  return time;
}

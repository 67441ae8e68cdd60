#pragma once

// The system's time base: a seconds stamp counted from 1980-01-01 00:00:00
// of the local clock (no zone, no daylight-saving correction), the calendar
// record the clock fills, and the date and time texts built from it.
//
// The stamp is kept in 32 bits because files and instrument clocks store it
// so. A signed count would end in January 2048, short of the years
// 1980..2079 that FullYear allows; the readers therefore take the 32 bits as
// an unsigned count (DateToSeconds wraps into the negative from 2048 on and
// SecondsToDate reads it back), which covers 1980..2115.
//
// Day-number dates are days since 1899-12-30 with the time of day as
// fraction (what the user interface shows).
//
// Nothing here throws; nonsense fields give deterministic nonsense results.

#include <cstdint>
#include <string>
#include <string_view>

// Same field order as the Windows system-time layout the files came from.
struct TSystemTime {
  uint16_t Year = 0;
  uint16_t Month = 0;      // 1..12
  uint16_t DayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
  uint16_t Day = 0;        // 1..31
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Milliseconds = 0;

  friend bool operator==(const TSystemTime&, const TSystemTime&) = default;
};

// Local time, or UTC when utc is true.
TSystemTime ReadClock(bool utc);
void ReadClock(bool utc, TSystemTime& record);
int32_t NowSeconds(bool utc);

// Milliseconds and DayOfWeek are ignored. Year, Month and Day all 0 give a
// pure time of day (seconds since midnight).
int32_t DateToSeconds(const TSystemTime& record);
// DayOfWeek filled, Milliseconds 0.
TSystemTime SecondsToDate(int32_t stamp);
double SecondsToDateTime(int32_t stamp);

// Two-digit years: 80..99 -> 1980..1999, 0..79 -> 2000..2079; four-digit
// years go by their last two digits.
int FullYear(int year);
// 1 for 1 January.
int DayOfYear(const TSystemTime& record);
int QuarterOf(const TSystemTime& record);
// Weeks begin on FirstWeekday (0 = Sunday, taken modulo 7). Week 1 begins on
// the first such weekday of the year when that is 1..4 January, otherwise 7
// days earlier. No wrap to the neighbouring year: early January may be week
// 0, late December week 53.
int WeekOfYear(const TSystemTime& record, int firstWeekday);
// Carries overflowing fields and corrects DayOfWeek.
void NormalizeDate(TSystemTime& record, bool keepMilliseconds);

// Both styles 0: text is a pattern for ExpandDatePattern. Otherwise the date
// part, then text as separator when both styles are non-zero, then the time
// part. Styles 0..11; any other style gives an empty part. Month and day
// names are German, in Windows-1252.
std::string DateTimeText(const TSystemTime& record, int dateStyle, int timeStyle,
                         std::string_view text);
// Tokens ("%YYYY", "%MMM", "%hh", ...) are replaced one token after the
// other, each everywhere, longer tokens before their prefixes.
std::string ExpandDatePattern(std::string_view pattern, const TSystemTime& record);

// Day-number date to calendar record, rounded to the millisecond; the time
// of day of a negative date is its fraction's absolute value. A value that
// is not finite or lies outside the years 1..9999 gives an all-zero record.
TSystemTime DateTimeToSystemTime(double dateTime);
// Calendar record to day-number date (Year taken as it is). Year 0, Month
// outside 1..12 or Day outside 1..31 give 0.0; a day past the month's end
// runs into the next month.
double SystemTimeToDateTime(const TSystemTime& record);

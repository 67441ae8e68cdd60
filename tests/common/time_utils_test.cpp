/*
 * Checks the date and time helpers of common/time_utils.h against a calendar built independently,
 * one day at a time from 1980-01-01. Stamps are seconds since 1980-01-01, held as an unsigned
 * count in an int32, so from 2048 on they are negative. Day-number dates count days from
 * 1899-12-30 and carry the time as the fraction. The tests cover stamp round trips, two-digit
 * years, normalization of overflowing fields, week numbers, text styles and pattern tokens. They
 * also feed in nonsense records that must not fail.
 */
#include "common/time_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

// The calendar walked one day at a time from Tuesday 1980-01-01, as an
// independent reference for the arithmetic under test.
struct TRefDay {
  int Year;
  int Month;
  int Day;
  int Weekday;    // 0 = Sunday
  int DayInYear;  // 0-based
};

// The Gregorian rule, so 1900 is not a leap year while 2000 is.
bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Built once on first use and shared by every test. Each entry's index is its day count since
// 1980-01-01, which the stamp tests rely on when they compute expected seconds as index times
// 86400.
const std::vector<TRefDay>& ReferenceCalendar() {
  static const std::vector<TRefDay> days = [] {
    std::vector<TRefDay> all;
    TRefDay d{1980, 1, 1, 2, 0};
    // Far enough for every unsigned 32-bit stamp.
    while (d.Year <= 2116) {
      // Each entry is stored before the day advances, so the last stored entry is 2116-12-31.
      all.push_back(d);
      d.Weekday = (d.Weekday + 1) % 7;
      ++d.DayInYear;
      if (++d.Day > DaysInMonth(d.Year, d.Month)) {
        d.Day = 1;
        if (++d.Month > 12) {
          d.Month = 1;
          ++d.Year;
          // DayInYear restarts only at a new year; without this reset the increment above would
          // run past 365.
          d.DayInYear = 0;
        }
      }
    }
    return all;
  }();
  return days;
}

// Fields left out are 0, which tests use for a pure time of day or for an unset weekday.
TSystemTime Record(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                   int milliseconds = 0, int dayOfWeek = 0) {
  TSystemTime r;
  r.Year = static_cast<uint16_t>(year);
  r.Month = static_cast<uint16_t>(month);
  r.DayOfWeek = static_cast<uint16_t>(dayOfWeek);
  r.Day = static_cast<uint16_t>(day);
  r.Hour = static_cast<uint16_t>(hour);
  r.Minute = static_cast<uint16_t>(minute);
  r.Second = static_cast<uint16_t>(second);
  r.Milliseconds = static_cast<uint16_t>(milliseconds);
  return r;
}

// Formats a record for failure messages only: the fields are unpadded and the weekday stands in
// parentheses.
std::string Show(const TSystemTime& r) {
  return std::to_string(r.Year) + "-" + std::to_string(r.Month) + "-" + std::to_string(r.Day) +
         " (" + std::to_string(r.DayOfWeek) + ") " + std::to_string(r.Hour) + ":" +
         std::to_string(r.Minute) + ":" + std::to_string(r.Second) + "." +
         std::to_string(r.Milliseconds);
}

}  // namespace

// Each day from 1980 to 2079 gets a varied time taken from its index; index 25, for example, gives
// 01:55:25. The input's weekday 6 and 999 milliseconds must be ignored. The record coming back
// must have milliseconds 0 and the calendar's weekday.
TEST(SecondsStamp, EveryDayOf1980To2079RoundTrips) {
  for (std::size_t i = 0; i < ReferenceCalendar().size(); ++i) {
    const TRefDay& d = ReferenceCalendar()[i];
    if (d.Year > 2079) {
      break;
    }
    const int hour = static_cast<int>(i % 24);
    const int minute = static_cast<int>(i * 7 % 60);
    const int second = static_cast<int>(i * 13 % 60);
    // DayOfWeek and milliseconds of the input must not matter.
    const TSystemTime input = Record(d.Year, d.Month, d.Day, hour, minute, second, 999, 6);
    // The expected count is the index times 86400 plus the time of day. It passes 2^31 in 2048, so
    // the comparison is done unsigned.
    const uint32_t expected = static_cast<uint32_t>(i * 86400 + hour * 3600 + minute * 60 + second);
    const int32_t stamp = DateToSeconds(input);
    ASSERT_EQ(static_cast<uint32_t>(stamp), expected) << Show(input);

    const TSystemTime back = SecondsToDate(stamp);
    ASSERT_EQ(back, Record(d.Year, d.Month, d.Day, hour, minute, second, 0, d.Weekday))
        << Show(back);
    ASSERT_EQ(DayOfYear(input), d.DayInYear + 1) << Show(input);
    ASSERT_EQ(QuarterOf(input), (d.Month - 1) / 3 + 1);
  }
}

TEST(SecondsStamp, SecondsToDateCoversTheWholeUnsignedRange) {
  // Negative stamps are the years from 2048 on, up to 2116-02-07 06:28:15.
  const auto& calendar = ReferenceCalendar();
  // 0xFFFFFFFF / 86400 is 49710, the last day a stamp can reach. Odd days test the day's last
  // second and even days its first, so both day boundaries are hit.
  for (uint64_t days = 0; days <= 0xFFFFFFFFull / 86400; ++days) {
    const TRefDay& d = calendar[days];
    const uint32_t count = static_cast<uint32_t>(days * 86400 + 86399 * (days % 2));
    const TSystemTime r = SecondsToDate(static_cast<int32_t>(count));
    ASSERT_EQ(r.Year, d.Year);
    ASSERT_EQ(r.Month, d.Month);
    ASSERT_EQ(r.Day, d.Day);
    ASSERT_EQ(r.DayOfWeek, d.Weekday);
  }
  // -1 is the largest unsigned count. The int32 maximum and minimum sit one second apart on
  // 2048-01-19, where the count crosses 2^31.
  EXPECT_EQ(SecondsToDate(-1), Record(2116, 2, 7, 6, 28, 15, 0, 5));
  EXPECT_EQ(SecondsToDate(std::numeric_limits<int32_t>::max()),
            Record(2048, 1, 19, 3, 14, 7, 0, 0));
  EXPECT_EQ(SecondsToDate(std::numeric_limits<int32_t>::min()),
            Record(2048, 1, 19, 3, 14, 8, 0, 0));
}

// 2000-03-01 is 7305 days for 1980 to 1999 plus 60 for January and February, 7365 days or
// 636336000 seconds. With year, month and day all zero, the record counts as a pure time of day
// from 0.
TEST(SecondsStamp, NamedValues) {
  struct Case {
    TSystemTime Input;
    int64_t Expected;  // as an unsigned count
  } const cases[] = {
      {Record(1980, 1, 1), 0},
      {Record(1980, 1, 2), 86400},
      {Record(2000, 3, 1), 636336000},
      {Record(1985, 7, 9, 12, 30, 1), 174227401},
      {Record(2085, 7, 9, 12, 30, 1), 174227401},  // 2085 reads as 1985
      {Record(85, 7, 9, 12, 30, 1), 174227401},
      {Record(0, 3, 1), 636336000},                         // year 0 is 2000
      {Record(0, 0, 0, 13, 5, 7), 13 * 3600 + 5 * 60 + 7},  // pure time of day
      {Record(0, 0, 0, 0, 0, 0), 0},
      {Record(2079, 12, 31, 23, 59, 59), 3155759999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(DateToSeconds(c.Input)), c.Expected) << Show(c.Input);
  }
  // Midnight on 2079-12-31 lies beyond 2^31 seconds, so the signed stamp is negative.
  EXPECT_LT(DateToSeconds(Record(2079, 12, 31)), 0) << "stored stamps wrap in 2048";
}

// Years 0 to 79 map to 2000 to 2079, and 80 to 99 map to the 1900s. 2085 folds back to 1985, and
// -1 reads as 1999.
TEST(SecondsStamp, FullYearMapsTwoDigitYears) {
  const std::pair<int, int> cases[] = {{80, 1980},   {99, 1999},   {0, 2000},    {79, 2079},
                                       {1985, 1985}, {2085, 1985}, {2024, 2024}, {-1, 1999}};
  for (const auto& [year, full] : cases) {
    EXPECT_EQ(FullYear(year), full) << year;
  }
}

// 29221 is the day number of 1980-01-01, so a stamp of one and a half days gives 29222.5.
TEST(SecondsStamp, DayNumberDate) {
  EXPECT_DOUBLE_EQ(SecondsToDateTime(0), 29221.0);
  EXPECT_DOUBLE_EQ(SecondsToDateTime(86400 + 43200), 29222.5);
  // From 2048 on the stamp is negative but still a date.
  EXPECT_DOUBLE_EQ(SecondsToDateTime(-1), 29221.0 + 4294967295.0 / 86400.0);
}

// Every third day up to 2079 checks that stamp, day number and record convert into one another
// without drift.
TEST(SecondsStamp, DayNumberDateBackToCalendarRecord) {
  for (std::size_t i = 0; i < ReferenceCalendar().size(); i += 3) {
    const TRefDay& d = ReferenceCalendar()[i];
    if (d.Year > 2079) {
      break;
    }
    const int32_t stamp = DateToSeconds(
        Record(d.Year, d.Month, d.Day, int(i % 24), int(i * 7 % 60), int(i * 13 % 60)));
    const double dateTime = SecondsToDateTime(stamp);
    ASSERT_EQ(DateTimeToSystemTime(dateTime), SecondsToDate(stamp)) << dateTime;
    ASSERT_NEAR(SystemTimeToDateTime(SecondsToDate(stamp)), dateTime, 1e-9);
  }
}

// Day 0 is Saturday 1899-12-30. For a negative number the whole days count back and the fraction
// counts forward, so -1.25 is day -1 plus a quarter: 06:00 on 1899-12-29. Times round to the
// millisecond, so 0.495 ms stays on midnight and 45000.9999999999 becomes the next day. Numbers
// outside 0001-01-01 to 9999-12-31, NaN and the infinities give an all-zero record.
TEST(SecondsStamp, DayNumberDateEdges) {
  struct Case {
    double DateTime;
    TSystemTime Expected;
  } const cases[] = {
      {0.0, Record(1899, 12, 30, 0, 0, 0, 0, 6)},
      {2.5, Record(1900, 1, 1, 12, 0, 0, 0, 1)},
      {-1.25, Record(1899, 12, 29, 6, 0, 0, 0, 5)},  // fraction taken as positive
      {45000.0 + 0.5 / 86400000.0 * 0.99, Record(2023, 3, 15, 0, 0, 0, 0, 3)},
      {45000.9999999999, Record(2023, 3, 16, 0, 0, 0, 0, 4)},  // rounds into the next day
      {45000.0 + 1234.0 / 86400000.0, Record(2023, 3, 15, 0, 0, 1, 234, 3)},
      {2958465.5, Record(9999, 12, 31, 12, 0, 0, 0, 5)},
      {-693593.0, Record(1, 1, 1, 0, 0, 0, 0, 1)},
      {2958466.0, TSystemTime{}},
      {-693594.0, TSystemTime{}},
      {1e300, TSystemTime{}},
      {std::numeric_limits<double>::quiet_NaN(), TSystemTime{}},
      {-std::numeric_limits<double>::infinity(), TSystemTime{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToSystemTime(c.DateTime), c.Expected) << c.DateTime;
  }
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(Record(1899, 12, 29, 6, 0, 0)), -1.25);
  // A record with an invalid month or with year 0 gives 0.0.
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(Record(2024, 13, 1)), 0.0);
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(Record(0, 1, 1)), 0.0);
}

// Surplus days, months, hours, minutes and seconds carry into the next field; 25:61:61 becomes
// 02:02:01 on the next day. Day 0 means the last day of the previous month. A two-digit year is
// widened, and the weekday is recomputed, replacing the given 3 with 6.
TEST(SecondsStamp, NormalizeDateCarriesOverflowingFields) {
  struct Case {
    TSystemTime Input;
    TSystemTime Expected;
  } const cases[] = {
      {Record(2024, 1, 32), Record(2024, 2, 1, 0, 0, 0, 0, 4)},
      {Record(2024, 2, 30), Record(2024, 3, 1, 0, 0, 0, 0, 5)},
      {Record(2024, 3, 0), Record(2024, 2, 29, 0, 0, 0, 0, 4)},
      {Record(2023, 3, 0), Record(2023, 2, 28, 0, 0, 0, 0, 2)},
      {Record(2024, 13, 1), Record(2025, 1, 1, 0, 0, 0, 0, 3)},
      {Record(2023, 12, 31, 23, 59, 60), Record(2024, 1, 1, 0, 0, 0, 0, 1)},
      {Record(2024, 6, 15, 25, 61, 61), Record(2024, 6, 16, 2, 2, 1, 0, 0)},
      {Record(24, 6, 15, 8, 0, 0, 0, 3), Record(2024, 6, 15, 8, 0, 0, 0, 6)},
  };
  for (const Case& c : cases) {
    TSystemTime r = c.Input;
    NormalizeDate(r, false);
    EXPECT_EQ(r, c.Expected) << Show(c.Input);
  }
  // With true, the time fields and the milliseconds survive while the date carries over.
  TSystemTime kept = Record(2024, 2, 30, 1, 2, 3, 456);
  NormalizeDate(kept, true);
  EXPECT_EQ(kept, Record(2024, 3, 1, 1, 2, 3, 456, 5));
}

// Each helper must return for any record, including one with every field at 65535 and ones with
// zero months or days.
TEST(SecondsStamp, NonsenseFieldsGiveDeterministicResultsWithoutFailing) {
  const TSystemTime records[] = {
      Record(65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535),
      Record(2024, 0, 0),
      Record(0, 65535, 1),
      Record(1980, 1, 0),
  };
  for (const TSystemTime& r : records) {
    // Run every operation on the record; sanitizer builds catch what a
    // plain run would not.
    DateToSeconds(r);
    WeekOfYear(r, 1);
    DayOfYear(r);
    SystemTimeToDateTime(r);
    for (int style = 0; style <= 12; ++style) {
      DateTimeText(r, style, style, "%YYYY %MMM %NNN %WW %CCC %Q %HH %lll");
    }
    // Whatever the input, NormalizeDate must leave a valid month and weekday.
    TSystemTime n = r;
    NormalizeDate(n, true);
    EXPECT_GE(n.Month, 1);
    EXPECT_LE(n.Month, 12);
    EXPECT_LE(n.DayOfWeek, 6);
  }
  // Names of months and days that do not exist are empty.
  EXPECT_EQ(DateTimeText(Record(2024, 13, 5, 0, 0, 0, 0, 7), 11, 0, ""), ", 5.  2024");
  EXPECT_EQ(ExpandDatePattern("[%MMM][%NNN]", Record(2024, 0, 5, 0, 0, 0, 0, 9)), "[][]");
}

// Both clock reads sit between two time() calls, so the UTC record, converted back with timegm,
// must fall between them.
TEST(Clock, ReadClockMatchesTheSystemClock) {
  const time_t before = time(nullptr);
  const TSystemTime utc = ReadClock(true);
  const TSystemTime local = ReadClock(false);
  const int32_t now = NowSeconds(true);
  const time_t after = time(nullptr);

  std::tm tm{};
  tm.tm_year = utc.Year - 1900;
  tm.tm_mon = utc.Month - 1;
  tm.tm_mday = utc.Day;
  tm.tm_hour = utc.Hour;
  tm.tm_min = utc.Minute;
  tm.tm_sec = utc.Second;
  const time_t utcSeconds = timegm(&tm);
  EXPECT_GE(utcSeconds, before);
  EXPECT_LE(utcSeconds, after);
  EXPECT_EQ(utc.DayOfWeek, tm.tm_wday);
  EXPECT_LT(utc.Milliseconds, 1000);

  // 1980-01-01 00:00:00 UTC is 315532800 on the Unix clock.
  EXPECT_GE(now, before - 315532800);
  EXPECT_LE(now, after - 315532800);

  // The local clock may tick over a second between the reads, so matching either bracketing time
  // is enough.
  bool matchesOne = false;
  for (const time_t t : {before, after}) {
    std::tm lt{};
    localtime_r(&t, &lt);
    matchesOne |= local.Year == lt.tm_year + 1900 && local.Month == lt.tm_mon + 1 &&
                  local.Day == lt.tm_mday && local.DayOfWeek == lt.tm_wday &&
                  local.Hour == lt.tm_hour && local.Minute == lt.tm_min &&
                  local.Second == lt.tm_sec;
  }
  EXPECT_TRUE(matchesOne) << Show(local);
}

// WeekOfYear's rule done the plain way: walk the year to the first chosen
// weekday, step back a week when it is past 4 January.
int ReferenceWeek(const std::vector<TRefDay>& year, int dayInYear, int firstWeekday) {
  // Finds the index of the first day of the year that has the chosen weekday, which is at most 6.
  int first = 0;
  while (year[first].Weekday != firstWeekday) {
    ++first;
  }
  // If that first day falls within the first four days, week 1 starts there. A later first day
  // means week 1 began a week earlier, possibly in the previous year. In 2015 the first Monday has
  // index 4, so week 1 starts at -3 and 1 January is in week 1. In 2021 it has index 3, so 1 to 3
  // January fall in week 0.
  const int week1 = first <= 3 ? first : first - 7;
  return dayInYear < week1 ? 0 : (dayInYear - week1) / 7 + 1;
}

// Days are gathered until 31 December, then every day of that year is checked for each of the
// seven first weekdays. 1980 to 2079 gives the 100 years counted.
TEST(WeekOfYear, FollowsTheRuleForEveryDayAndEveryFirstWeekday) {
  std::vector<TRefDay> year;
  int yearsChecked = 0;
  for (const TRefDay& d : ReferenceCalendar()) {
    if (d.Year > 2079) {
      break;
    }
    year.push_back(d);
    if (d.Month != 12 || d.Day != 31) {
      continue;
    }
    for (const TRefDay& day : year) {
      for (int first = 0; first < 7; ++first) {
        const int expected = ReferenceWeek(year, day.DayInYear, first);
        ASSERT_EQ(WeekOfYear(Record(day.Year, day.Month, day.Day), first), expected)
            << day.Year << "-" << day.Month << "-" << day.Day << " first " << first;
      }
    }
    ++yearsChecked;
    year.clear();
  }
  EXPECT_EQ(yearsChecked, 100);
}

// The first weekday is taken modulo 7, so 7 means Sunday and -6 means Monday. Week numbers never
// wrap to week 1 of the next year.
TEST(WeekOfYear, NamedDates) {
  struct Case {
    TSystemTime Date;
    int FirstWeekday;
    int Week;
  } const cases[] = {
      {Record(2015, 1, 1), 1, 1},     // week 1 began on Monday 29 December 2014
      {Record(2021, 1, 1), 1, 0},     // Friday
      {Record(2021, 1, 3), 1, 0},     // Sunday
      {Record(2021, 1, 4), 1, 1},     // Monday
      {Record(2024, 12, 30), 1, 53},  // no wrap into the next year
      {Record(2024, 1, 1), 1, 1},    {Record(2024, 12, 31), 7, 53},  // weekday 7 is Sunday again
      {Record(2024, 12, 31), 0, 53}, {Record(2024, 1, 1), -6, 1},    // -6 is Monday
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeekOfYear(c.Date, c.FirstWeekday), c.Week) << Show(c.Date) << " " << c.FirstWeekday;
  }
}

// With both styles set, the text is the separator between date and time; with one style at 0 it is
// left out. With both at 0, the text is a pattern expanded as ExpandDatePattern does. An unknown
// style gives an empty part but keeps the separator. Styles 10 and 11 use German names and an
// unpadded day or hour, and styles 6 and 7 write the hour 12 as 00.
TEST(DateTimeText, AllDateAndTimeStyles) {
  // Tuesday, 5 March 2024, 09:07:03.045
  const TSystemTime a = Record(2024, 3, 5, 9, 7, 3, 45, 2);
  struct Case {
    TSystemTime Record;
    int DateStyle;
    int TimeStyle;
    const char* Text;
    const char* Expected;
  } const cases[] = {
      {a, 1, 0, "x", "2024-03-05"},
      {a, 2, 0, "x", "2024-03"},
      {a, 3, 0, "x", "2024"},
      {a, 4, 0, "x", "202403"},
      {a, 5, 0, "x", "20240305"},
      {a, 6, 0, "x", "03-05"},
      {a, 7, 0, "x", "0305"},
      {a, 8, 0, "x", "05.03.2024"},
      {a, 9, 0, "x", "05.03.24"},
      {a, 10, 0, "x", "5. M\xE4rz 2024"},
      {a, 11, 0, "x", "Dienstag, 5. M\xE4rz 2024"},
      {a, 0, 1, "x", "09:07:03"},
      {a, 0, 2, "x", "09:07"},
      {a, 0, 3, "x", "09"},
      {a, 0, 4, "x", "0907"},
      {a, 0, 5, "x", "090703"},
      {a, 0, 6, "x", "09:07:03 am"},
      {a, 0, 7, "x", "09:07 am"},
      {a, 0, 8, "x", "09.07.03"},
      {a, 0, 9, "x", "09.07"},
      {a, 0, 10, "x", "9 Uhr 07"},
      {a, 0, 11, "x", "9 Uhr 07 und 03 Sekunden"},
      {a, 8, 1, " ", "05.03.2024 09:07:03"},
      {a, 1, 2, " / ", "2024-03-05 / 09:07"},
      {Record(2024, 3, 15, 9, 30, 5), 5, 5, "T", "20240315T093005"},
      {a, 0, 0, "%YYYY%MM%DD", "20240305"},
      {a, 12, 1, "|", "|09:07:03"},  // an unknown style gives an empty part
      {Record(24, 3, 5), 1, 0, "", "2024-03-05"},
      {Record(2007, 1, 9), 9, 0, "", "09.01.07"},
      {Record(2024, 12, 28, 0, 0, 0, 0, 6), 11, 0, "", "Samstag, 28. Dezember 2024"},
      {Record(2024, 10, 27, 0, 0, 0, 0, 0), 11, 0, "", "Sonntag, 27. Oktober 2024"},
      {Record(2024, 1, 1, 12, 0, 0), 0, 6, "", "00:00:00 pm"},  // noon
      {Record(2024, 1, 1, 0, 0, 0), 0, 6, "", "00:00:00 am"},   // midnight
      {Record(2024, 1, 1, 11, 59, 0), 0, 7, "", "11:59 am"},
      {Record(2024, 1, 1, 23, 59, 0), 0, 7, "", "11:59 pm"},
      {Record(2024, 1, 1, 21, 4, 9), 0, 11, "", "21 Uhr 04 und 09 Sekunden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeText(c.Record, c.DateStyle, c.TimeStyle, c.Text), c.Expected)
        << c.DateStyle << "/" << c.TimeStyle;
  }
}

// The weekday name comes from DayOfWeek as given, not from the date, so any weekday can be printed
// for 2 January 2030.
TEST(DateTimeText, MonthAndDayNames) {
  const char* const months[] = {"Januar",    "Februar", "M\xE4rz",  "April",
                                "Mai",       "Juni",    "Juli",     "August",
                                "September", "Oktober", "November", "Dezember"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(DateTimeText(Record(2030, m, 1), 10, 0, ""),
              std::string("1. ") + months[m - 1] + " 2030");
  }
  const char* const days[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                              "Donnerstag", "Freitag", "Samstag"};
  for (int w = 0; w < 7; ++w) {
    EXPECT_EQ(DateTimeText(Record(2030, 1, 2, 0, 0, 0, 0, w), 11, 0, ""),
              std::string(days[w]) + ", 2. Januar 2030");
  }
}

// %HH and %H use the 12-hour clock. %ll and %l are the first two digits and the first digit of the
// zero-padded milliseconds. %C is the day of the year and %Q the quarter.
TEST(ExpandDatePattern, Tokens) {
  // Tuesday, 5 March 2024, 09:07:03.045: week 10, day 65
  const TSystemTime a = Record(2024, 3, 5, 9, 7, 3, 45, 2);
  // Monday, 30 December 2024, 15:04:09.987: week 53, day 365
  const TSystemTime b = Record(2024, 12, 30, 15, 4, 9, 987, 1);
  // Monday, 8 January 2024: week 2
  const TSystemTime c = Record(2024, 1, 8, 0, 0, 0, 0, 1);
  struct Case {
    TSystemTime Record;
    const char* Pattern;
    const char* Expected;
  } const cases[] = {
      {a, "%MMM %DD %hh:%mm:%ss", "Mar 05 09:07:03"},
      {a, "%YYYY-%YY", "2024-24"},
      {a, "%MMM|%MM|%M", "Mar|03|3"},
      {a, "%DD|%D", "05|5"},
      {a, "%Q", "1"},
      {b, "%Q", "4"},
      {c, "%WW|%W", "02|2"},
      {b, "%WW|%W", "53|53"},
      {a, "%CCC|%C", "065|65"},
      {b, "%CCC|%C", "365|365"},
      {a, "%NNN", "Tue"},
      {b, "%NNN", "Mon"},
      {a, "%hh|%h|%HH|%H", "09|9|09|9"},
      {b, "%hh|%h|%HH|%H", "15|15|03|3"},
      {a, "%mm|%m", "07|7"},
      {a, "%ss|%s", "03|3"},
      {a, "%lll|%ll|%l", "045|04|0"},
      {b, "%lll|%ll|%l", "987|98|9"},
      {b, "%YYYY%MM%DD-%hh%mm%ss", "20241230-150409"},
      {Record(85, 7, 1), "%YYYY %YY", "1985 85"},
      // Longer tokens first, each token everywhere, one token after the other.
      {a, "%MMMM", "MarM"},
      {a, "%YYYYY", "2024Y"},
      {a, "%YYY", "24Y"},
      {a, "%mmm", "07m"},
      {a, "%sss", "03s"},
      {a, "%llll", "045l"},
      {a, "%D%D%DD", "5505"},
      {a, "%%MMM", "3ar"},   // "%MMM" leaves "%Mar", whose "%M" is replaced later
      {b, "%%MMM", "30ec"},  // "%Dec": its "%D" is a day token
      {b, "%%NNN", "%Mon"},  // "%M" was replaced before "%NNN"
      {a, "no tokens, 100%", "no tokens, 100%"},
      {a, "", ""},
  };
  // DateTimeText with both styles at 0 must give the same text as ExpandDatePattern.
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandDatePattern(c.Pattern, c.Record), c.Expected) << c.Pattern;
    EXPECT_EQ(DateTimeText(c.Record, 0, 0, c.Pattern), c.Expected) << c.Pattern;
  }
}

// Month names in patterns are English three-letter abbreviations, unlike the German names of the
// text styles.
TEST(ExpandDatePattern, ShortMonthNames) {
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(ExpandDatePattern("%MMM", Record(2024, m, 1)), months[m - 1]);
  }
}

/*
 * Converts between the system's 32-bit seconds stamps, calendar records and day-number dates, and
 * formats records as date and time texts. Stamps are encoded through DayNumber, a day count since
 * 1980-01-01 that passes every year through FullYear. Decoding and the day-number conversions use
 * the proleptic Gregorian pair DaysFromCivil and CivilFromDays on days since 1970-01-01, and the
 * epoch constants shift between the three origins. Texts are built from zero-padded fields, either
 * by the fixed styles of DatePart and TimePart or by token replacement in ExpandDatePattern.
 * Nothing keeps state; only ReadClock reads the system clock.
 */
#include "common/time_utils.h"

#include <array>
#include <cmath>
#include <ctime>
#include <utility>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Day-number date of 1980-01-01.
constexpr int64_t kEpochDateNumber = 29221;
// Days from 1970-01-01 to 1980-01-01.
constexpr int64_t kEpochUnixDays = 3652;

// NameOf reads these tables with Month 1..12. The long tables hold the German names and the short
// tables three-letter forms.
constexpr std::array<const char*, 12> kLongMonths = {
    "Januar", "Februar", "M\xE4rz",   "April",   "Mai",      "Juni",
    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
// Day tables start with Sunday, so DayOfWeek 0..6 is read as index 1..7 through NameOf(...,
// DayOfWeek + 1).
constexpr std::array<const char*, 7> kLongDays = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                                  "Donnerstag", "Freitag", "Samstag"};
constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Decimal text with zeros in front up to width; a '-' goes in front of the
// zeros, as the number texts of the system do it.
std::string Padded(int64_t value, int width) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude does not fit in
  // int64_t.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  // Width counts digits only, so Padded(-5, 3) gives "-005", four characters.
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  if (negative) {
    digits.insert(digits.begin(), '-');
  }
  return digits;
}

std::string Plain(int64_t value) {
  return Padded(value, 0);
}

template <std::size_t N>
std::string NameOf(const std::array<const char*, N>& names, int oneBasedIndex) {
  // An index outside 1..N, such as Month 0 or 13, gives the empty text instead of reading outside
  // the table.
  if (oneBasedIndex < 1 || oneBasedIndex > static_cast<int>(N)) {
    return {};
  }
  return names[static_cast<std::size_t>(oneBasedIndex - 1)];
}

// Floor division keeps weekday and week arithmetic right for days before the
// epoch (which nonsense fields can produce).
int64_t FloorMod(int64_t a, int64_t b) {
  // % truncates toward zero, so -1 % 7 is -1, and adding b turns it into 6.
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// The day count of DateToSeconds: days since 1980-01-01, exactly the rule the
// stored files were written with (including its behaviour for odd fields).
int64_t DayNumber(int year, int month, int day) {
  // The year passes through FullYear first, so 2080 counts as 1980. January and February count as
  // months 13 and 14 of the previous year, which puts the leap day at the end of the counted year,
  // and trunc((m + 1) * 30.60001) supplies the days before month m. For 1980-01-01: y is 1979, m
  // is 13, t is 428, and 494 + 4 + 428 + 1 + 722335 - 19 - 723243 is 0.
  int64_t y = FullYear(year);
  int64_t m = month;
  if (m == 1 || m == 2) {
    m += 12;
    y -= 1;
  }
  const auto t = static_cast<int64_t>(std::trunc(static_cast<double>(m + 1) * 30.60001));
  return y / 4 + y / 400 + t + day + 365 * y - y / 100 - 723243;
}

int WeekdayOfDayNumber(int64_t days) {
  // Day 0 (1980-01-01) gives 723123 mod 7 = 2, a Tuesday; FloorMod keeps negative day counts in
  // 0..6.
  return static_cast<int>(FloorMod(days + 723123, 7));
}

// Proleptic Gregorian conversions on days since 1970-01-01.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counting years from March puts the leap day last. An era is 400 years of 146097 days, and
  // 719468 moves the origin from 0000-03-01 to 1970-01-01. DaysFromCivil(1980, 1, 1) gives 3652,
  // which is kEpochUnixDays.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil splits the count into era, year of era and March-based day of year.
// It then maps back to a January-based month and adds one to the year for January and February.
void CivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// tm counts years from 1900 and months from 0, while the record holds the calendar values
// themselves.
TSystemTime FromTm(const std::tm& tm, long nanoseconds) {
  TSystemTime r;
  r.Year = static_cast<uint16_t>(tm.tm_year + 1900);
  r.Month = static_cast<uint16_t>(tm.tm_mon + 1);
  r.DayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  r.Day = static_cast<uint16_t>(tm.tm_mday);
  r.Hour = static_cast<uint16_t>(tm.tm_hour);
  r.Minute = static_cast<uint16_t>(tm.tm_min);
  // A leap second shows as 60; the record has no room for it.
  r.Second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  // Nanoseconds below a whole millisecond are truncated.
  r.Milliseconds = static_cast<uint16_t>(nanoseconds / 1000000);
  return r;
}

std::string DatePart(const TSystemTime& r, int style) {
  // The four-digit year goes through FullYear, while style 9 takes the stored Year modulo 100
  // directly. For 2024-03-05, style 1 gives "2024-03-05" and style 8 gives "05.03.2024".
  const std::string yyyy = Padded(FullYear(r.Year), 4);
  const std::string mm = Padded(r.Month, 2);
  const std::string dd = Padded(r.Day, 2);
  switch (style) {
    case 1:
      return yyyy + "-" + mm + "-" + dd;
    case 2:
      return yyyy + "-" + mm;
    case 3:
      return yyyy;
    case 4:
      return yyyy + mm;
    case 5:
      return yyyy + mm + dd;
    case 6:
      return mm + "-" + dd;
    case 7:
      return mm + dd;
    case 8:
      return dd + "." + mm + "." + yyyy;
    case 9:
      return dd + "." + mm + "." + Padded(r.Year % 100, 2);
    case 10:
      return Plain(r.Day) + ". " + NameOf(kLongMonths, r.Month) + " " + yyyy;
    case 11:
      // DayOfWeek 0 (Sunday) maps to index 1 of the day table.
      return NameOf(kLongDays, r.DayOfWeek + 1) + ", " + Plain(r.Day) + ". " +
             NameOf(kLongMonths, r.Month) + " " + yyyy;
    default:
      return {};
  }
}

std::string TimePart(const TSystemTime& r, int style) {
  const std::string hh = Padded(r.Hour, 2);
  const std::string mm = Padded(r.Minute, 2);
  const std::string ss = Padded(r.Second, 2);
  // Hour % 12 writes noon and midnight as "00", so 12:00:00 in style 6 is "00:00:00 pm" and
  // 13:05:09 is "01:05:09 pm".
  const std::string hh12 = Padded(r.Hour % 12, 2);
  const char* ampm = r.Hour > 11 ? " pm" : " am";
  switch (style) {
    case 1:
      return hh + ":" + mm + ":" + ss;
    case 2:
      return hh + ":" + mm;
    case 3:
      return hh;
    case 4:
      return hh + mm;
    case 5:
      return hh + mm + ss;
    case 6:
      return hh12 + ":" + mm + ":" + ss + ampm;
    case 7:
      return hh12 + ":" + mm + ampm;
    case 8:
      return hh + "." + mm + "." + ss;
    case 9:
      return hh + "." + mm;
    case 10:
      // Styles 10 and 11 write the hour without padding, for example "9 Uhr 05".
      return Plain(r.Hour) + " Uhr " + mm;
    case 11:
      return Plain(r.Hour) + " Uhr " + mm + " und " + ss + " Sekunden";
    default:
      return {};
  }
}

void ReplaceAll(std::string& text, std::string_view token, const std::string& replacement) {
  std::size_t pos = 0;
  while ((pos = text.find(token, pos)) != std::string::npos) {
    text.replace(pos, token.size(), replacement);
    // Searching on after the inserted text keeps a replacement that contains the token from being
    // replaced again without end.
    pos += replacement.size();
  }
}

}  // namespace

void ReadClock(bool utc, TSystemTime& record) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  // If the conversion fails, the result is an all-zero record and never a partly filled one.
  const bool ok =
      utc ? gmtime_r(&now.tv_sec, &tm) != nullptr : localtime_r(&now.tv_sec, &tm) != nullptr;
  record = ok ? FromTm(tm, now.tv_nsec) : TSystemTime{};
}

TSystemTime ReadClock(bool utc) {
  TSystemTime record;
  ReadClock(utc, record);
  return record;
}

int32_t NowSeconds(bool utc) {
  return DateToSeconds(ReadClock(utc));
}

int32_t DateToSeconds(const TSystemTime& r) {
  // Example: 1980-01-02 12:00:00 has DayNumber 1, giving 86400 + 43200 = 129600.
  const int64_t timeOfDay = int64_t{r.Hour} * 3600 + int64_t{r.Minute} * 60 + r.Second;
  if (r.Year == 0 && r.Month == 0 && r.Day == 0) {
    return static_cast<int32_t>(timeOfDay);
  }
  // Wraps modulo 2^32 (defined since C++20); see the header.
  return static_cast<int32_t>(DayNumber(r.Year, r.Month, r.Day) * kSecondsPerDay + timeOfDay);
}

TSystemTime SecondsToDate(int32_t stamp) {
  // Reading the stamp as unsigned places the wrapped stamps of 2048 and later after 2^31 seconds
  // instead of before 1980.
  const auto count = static_cast<uint32_t>(stamp);
  const int64_t days = count / kSecondsPerDay;
  const int64_t secondOfDay = count % kSecondsPerDay;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  // CivilFromDays counts from 1970, so the day count is shifted by kEpochUnixDays, while the
  // weekday uses the 1980-based count. Stamp 129600 gives day 1 and second 43200, which is
  // 1980-01-02 12:00:00, a Wednesday (3).
  CivilFromDays(days + kEpochUnixDays, year, month, day);
  TSystemTime r;
  r.Year = static_cast<uint16_t>(year);
  r.Month = static_cast<uint16_t>(month);
  r.Day = static_cast<uint16_t>(day);
  r.DayOfWeek = static_cast<uint16_t>(WeekdayOfDayNumber(days));
  r.Hour = static_cast<uint16_t>(secondOfDay / 3600);
  r.Minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  r.Second = static_cast<uint16_t>(secondOfDay % 60);
  return r;
}

double SecondsToDateTime(int32_t stamp) {
  // Example: stamp 129600 is 1.5 days, giving 29222.5.
  return static_cast<double>(static_cast<uint32_t>(stamp)) / kSecondsPerDay + kEpochDateNumber;
}

int FullYear(int year) {
  // FloorMod keeps negative years in 0..99. 2024 gives 2024, but 1975 gives 2075, because only the
  // last two digits count.
  const int yy = static_cast<int>(FloorMod(year, 100));
  return yy >= 80 ? 1900 + yy : 2000 + yy;
}

int DayOfYear(const TSystemTime& r) {
  // Uses the same DayNumber as the stamps. 1980-03-01 gives 60 - 0 + 1 = 61, counting the leap
  // day.
  return static_cast<int>(DayNumber(r.Year, r.Month, r.Day) - DayNumber(r.Year, 1, 1) + 1);
}

int QuarterOf(const TSystemTime& r) {
  // Months 1..3 give 1 and months 10..12 give 4.
  return (r.Month - 1) / 3 + 1;
}

int WeekOfYear(const TSystemTime& r, int firstWeekday) {
  const int64_t january1 = DayNumber(r.Year, 1, 1);
  // Offset is the number of days after 1 January on which the first chosen weekday falls. For 1980
  // with Monday (1), 1 January is a Tuesday (2), so the offset is FloorMod(-1, 7) = 6. Week 1 then
  // starts on 31 December 1979, and 1 January 1980 is in week 1.
  const int64_t offset = FloorMod(FloorMod(firstWeekday, 7) - WeekdayOfDayNumber(january1), 7);
  // offset 0..3: the first such weekday is 1..4 January.
  const int64_t week1 = offset <= 3 ? january1 + offset : january1 + offset - 7;
  const int64_t date = DayNumber(r.Year, r.Month, r.Day);
  if (date < week1) {
    return 0;
  }
  return static_cast<int>((date - week1) / 7 + 1);
}

void NormalizeDate(TSystemTime& record, bool keepMilliseconds) {
  // SecondsToDate always gives Milliseconds 0, so the value is kept aside first.
  const uint16_t milliseconds = record.Milliseconds;
  // The round trip through a stamp carries every overflow. 1980-13-01 counts as January 1981 in
  // DayNumber, and Hour 25 adds a day. The result keeps only what a stamp can hold, with the year
  // taken through FullYear.
  record = SecondsToDate(DateToSeconds(record));
  record.Milliseconds = keepMilliseconds ? milliseconds : 0;
}

std::string DateTimeText(const TSystemTime& record, int dateStyle, int timeStyle,
                         std::string_view text) {
  if (dateStyle == 0 && timeStyle == 0) {
    return ExpandDatePattern(text, record);
  }
  std::string result = DatePart(record, dateStyle);
  if (dateStyle != 0 && timeStyle != 0) {
    result += text;
  }
  result += TimePart(record, timeStyle);
  return result;
}

std::string ExpandDatePattern(std::string_view pattern, const TSystemTime& r) {
  const int hour12 = r.Hour % 12;
  // Weeks in patterns always start on Monday.
  const int week = WeekOfYear(r, 1);
  const int dayOfYear = DayOfYear(r);
  // Order matters: a token must come before every token that is its prefix.
  const std::array<std::pair<std::string_view, std::string>, 24> tokens = {{
      {"%YYYY", Padded(FullYear(r.Year), 4)},
      {"%YY", Padded(r.Year % 100, 2)},
      {"%MMM", NameOf(kShortMonths, r.Month)},
      {"%MM", Padded(r.Month, 2)},
      {"%M", Plain(r.Month)},
      {"%DD", Padded(r.Day, 2)},
      {"%D", Plain(r.Day)},
      {"%Q", Padded(QuarterOf(r), 1)},
      {"%WW", Padded(week, 2)},
      {"%W", Plain(week)},
      {"%CCC", Padded(dayOfYear, 3)},
      {"%C", Plain(dayOfYear)},
      {"%NNN", NameOf(kShortDays, r.DayOfWeek + 1)},
      {"%hh", Padded(r.Hour, 2)},
      {"%h", Plain(r.Hour)},
      {"%HH", Padded(hour12, 2)},
      {"%H", Plain(hour12)},
      {"%mm", Padded(r.Minute, 2)},
      {"%m", Plain(r.Minute)},
      {"%ss", Padded(r.Second, 2)},
      {"%s", Plain(r.Second)},
      {"%lll", Padded(r.Milliseconds, 3)},
      {"%ll", Padded(r.Milliseconds / 10, 2)},
      {"%l", Padded(r.Milliseconds / 100, 1)},
  }};
  std::string result(pattern);
  // Each token is replaced in table order on the text built so far. For a March record, "%MMM"
  // becomes the short month name before "%MM" could turn it into "03M". "%YY" uses the stored Year
  // modulo 100, not FullYear.
  for (const auto& [token, replacement] : tokens) {
    ReplaceAll(result, token, replacement);
  }
  return result;
}

TSystemTime DateTimeToSystemTime(double dateTime) {
  // 0001-01-01 and 10000-01-01 as day-number dates.
  constexpr double kFirst = -693593.0;
  constexpr double kEnd = 2958466.0;
  // A negative date's day is its truncated part, so values down to just above kFirst - 1 still
  // fall on 0001-01-01.
  if (!std::isfinite(dateTime) || dateTime <= kFirst - 1.0 || dateTime >= kEnd) {
    return {};
  }
  int64_t dayNumber = static_cast<int64_t>(std::trunc(dateTime));
  // The time of day is the fraction's absolute value in milliseconds, so -1.25 gives day -1 at
  // 06:00:00.000.
  auto millisecond = static_cast<int64_t>(
      std::llround(std::fabs(dateTime - std::trunc(dateTime)) * kSecondsPerDay * 1000.0));
  // Rounding can reach a whole day: 0.99999999999 rounds to 86400000 ms, which moves one day away
  // from zero and restarts at midnight.
  if (millisecond >= kSecondsPerDay * 1000) {
    millisecond -= kSecondsPerDay * 1000;
    dayNumber += dateTime < 0 ? -1 : 1;
  }
  // Day number 0 (1899-12-30) becomes day -25569 since 1970.
  const int64_t unixDays = dayNumber - kEpochDateNumber + kEpochUnixDays;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(unixDays, year, month, day);
  // A carry from the last millisecond of 9999-12-31 reaches year 10000 and is caught here.
  if (year < 1 || year > 9999) {
    return {};
  }
  TSystemTime r;
  r.Year = static_cast<uint16_t>(year);
  r.Month = static_cast<uint16_t>(month);
  r.Day = static_cast<uint16_t>(day);
  r.DayOfWeek = static_cast<uint16_t>(FloorMod(unixDays + 4, 7));  // 1970-01-01 was a Thursday
  r.Hour = static_cast<uint16_t>(millisecond / 3600000);
  r.Minute = static_cast<uint16_t>(millisecond / 60000 % 60);
  r.Second = static_cast<uint16_t>(millisecond / 1000 % 60);
  r.Milliseconds = static_cast<uint16_t>(millisecond % 1000);
  return r;
}

double SystemTimeToDateTime(const TSystemTime& r) {
  if (r.Year == 0 || r.Month < 1 || r.Month > 12 || r.Day < 1 || r.Day > 31) {
    return 0.0;
  }
  const int64_t dayNumber =
      DaysFromCivil(r.Year, r.Month, 1) + (r.Day - 1) - kEpochUnixDays + kEpochDateNumber;
  const double fraction =
      ((r.Hour * 60.0 + r.Minute) * 60.0 + r.Second + r.Milliseconds / 1000.0) / kSecondsPerDay;
  // Negative dates carry the time of day as a positive fraction.
  return dayNumber >= 0 ? static_cast<double>(dayNumber) + fraction
                        : static_cast<double>(dayNumber) - fraction;
}

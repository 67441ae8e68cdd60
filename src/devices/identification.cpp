#include "devices/identification.h"

#include <algorithm>
#include <cctype>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "platform/translation.h"

namespace {

constexpr std::string_view kVersionMarker = "VERSION:";
constexpr std::string_view kSerialMarker = "SN:";
constexpr std::string_view kCalibrationMarker = "CAL.DAT.:";
constexpr std::string_view kHardwareMarker = "HW: 0X";

constexpr std::size_t kVersionDigits = 6;
constexpr std::size_t kDateLength = 10;  // DD.MM.YYYY

// Upper case of one Windows-1252 byte, as the code page pairs its letters.
char UpperAnsi(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 'a' && code <= 'z') {
    return static_cast<char>(code - 32);
  }
  if (code >= 0xE0 && code <= 0xFE && code != 0xF7) {
    return static_cast<char>(code - 32);
  }
  switch (code) {
    case 0x9A:  // š
    case 0x9C:  // œ
    case 0x9E:  // ž
      return static_cast<char>(code - 16);
    case 0xFF:  // ÿ
      return static_cast<char>(0x9F);
    default:
      return c;
  }
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Drops everything up to and including the first character of the marker,
// then everything before the next digit. False, with the text untouched,
// when the marker is missing.
bool SkipToValue(std::string_view& rest, std::string_view marker) {
  const std::size_t at = rest.find(marker);
  if (at == std::string_view::npos) {
    return false;
  }
  rest.remove_prefix(at + 1);
  while (!rest.empty() && !IsDigit(rest.front())) {
    rest.remove_prefix(1);
  }
  return true;
}

std::string_view Take(std::string_view& rest, std::size_t count) {
  const std::string_view taken = rest.substr(0, count);
  rest.remove_prefix(taken.size());
  return taken;
}

// Takes at most MaxLength characters, but never past one that ends the value,
// so a short value cannot swallow the marker after it.
template <typename Pred>
std::string_view TakeWhile(std::string_view& rest, std::size_t maxLength, Pred belongs) {
  std::size_t length = 0;
  while (length < rest.size() && length < maxLength && belongs(rest[length])) {
    ++length;
  }
  return Take(rest, length);
}

int32_t Field(std::string_view text, std::size_t from, std::size_t length) {
  return from < text.size() ? TextToInt(text.substr(from, length)) : 0;
}

// DD.MM.YYYY as a stamp at midnight; 0 for a date the stamp cannot hold.
int32_t CalibrationStamp(std::string_view date) {
  const int32_t day = Field(date, 0, 2);
  const int32_t month = Field(date, 3, 2);
  const int32_t year = Field(date, 6, 4);
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1980 || year > 2079) {
    return 0;
  }
  TSystemTime record;
  record.Year = static_cast<uint16_t>(year);
  record.Month = static_cast<uint16_t>(month);
  record.Day = static_cast<uint16_t>(day);
  return DateToSeconds(record);
}

}  // namespace

TIdentification ParseIdentification(std::string_view text) {
  TIdentification result;
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAnsi);

  if (upper.find("LEVANTIS") != std::string::npos) {
    result.Family = kFamilyLevantis;
  }
  if (upper.find("FELD") != std::string::npos || upper.find("DEMO/F") != std::string::npos) {
    result.Hardware = 1;
  }

  std::string_view rest = upper;
  if (SkipToValue(rest, kVersionMarker)) {
    result.FirmwareVersion = TextToInt(TakeWhile(rest, kVersionDigits, IsDigit));
  }

  if (SkipToValue(rest, kSerialMarker)) {
    // An instrument that ends its reply with the serial number has no blank
    // after it; the rest of the text is then the serial number.
    const std::size_t blank = rest.find(' ');
    const std::string_view serial =
        Take(rest, blank == std::string_view::npos ? rest.size() : blank);
    result.SerialNumber = CutText(TokenToText(serial), kShortTextLength);
  }

  if (SkipToValue(rest, kCalibrationMarker)) {
    result.CalibrationDate =
        CalibrationStamp(TakeWhile(rest, kDateLength, [](char c) { return c != ' '; }));
  }

  const std::size_t hardware = rest.find(kHardwareMarker);
  if (hardware != std::string_view::npos) {
    const std::string_view digits = rest.substr(hardware + kHardwareMarker.size());
    std::size_t length = 0;
    while (length < digits.size() && std::isxdigit(static_cast<unsigned char>(digits[length]))) {
      ++length;
    }
    // Without a digit the marker says nothing; the code found so far stays.
    if (length > 0) {
      result.Hardware =
          static_cast<uint16_t>(static_cast<uint32_t>(HexTextToInt(digits.substr(0, length))));
    }
  }
  return result;
}

int DeviceGeneration(const TDeviceEntry& entry, int fallback) {
  if (fallback >= 0) {
    return std::min(fallback, 3);
  }
  if (entry.Family == kFamilyLevantis) {
    return 3;
  }
  if (entry.FirmwareVersion > 200201 && (entry.Hardware & 1u) != 0) {
    return 2;
  }
  return entry.FirmwareVersion > 200100 ? 1 : 0;
}

QString HardwareOptionText(int bit) {
  switch (bit) {
    case 0:
      return Translate(QStringLiteral("Feldbusfähige Hardware"));
    case 1:
      return Translate(QStringLiteral("Piezo erkannt"));
    case 2:
      return Translate(QStringLiteral("Neue Piezo-HW erkannt"));
    case 3:
      return Translate(QStringLiteral("Optionsplatine LVDT erkannt"));
    case 4:
      return Translate(QStringLiteral("Optionsplatine PROFIBUS erkannt"));
    case 5:
      return Translate(QStringLiteral("Optionsplatine CAN erkannt"));
    default:
      return Translate(QStringLiteral("Unbekannte Option"));
  }
}

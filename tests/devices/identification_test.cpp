/*
 * Checks the parsing of identification replies into TIdentification, then the firmware support
 * check, the generation rules and the translated hardware option texts. Expected calibration dates
 * come from Midnight, which uses the standard chrono calendar. Each table row is parsed
 * independently, and each field is compared on its own so that a failure names both the case and
 * the field.
 */
#include "devices/identification.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "platform/translation.h"

namespace {

// Seconds since 1980-01-01 at midnight of the date, computed apart from the
// program's own calendar code.
int32_t Midnight(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // For example, 1980-01-02 is one day after the epoch and gives 86400.
  const auto days = sys_days(std::chrono::year(year) / month / day) - sys_days(1980y / 1 / 1);
  // Seconds are held in int32_t, which limits dates to about 68 years after 1980.
  return static_cast<int32_t>(days.count() * 86400);
}

struct TParseCase {
  const char* name;
  std::string reply;
  TIdentification expected;
};

// Arguments follow the field order of TIdentification: serial, family, hardware, firmware, date.
TIdentification Id(std::string serial, int family, uint16_t hardware, int32_t version,
                   int32_t date) {
  return {std::move(serial), static_cast<int16_t>(family), hardware, version, date};
}

}  // namespace

TEST(IdentificationTest, ParsesRepliesStepByStep) {
  const int32_t march15 = Midnight(2024, 3, 15);
  // The table shows these rules. The family defaults to 6148. FELD, FELDBUS or DEMO/F give
  // hardware 1 unless HW gives readable hex, and only the low 16 bits are kept (0x12345 gives
  // 0x2345). The serial starts at its first digit, is upper-cased, turns underscores into blanks
  // and is cut to 13 characters. An invalid date gives 0. A marker found out of order loses only
  // its own field.
  const TParseCase cases[] = {
      {"oktavis", "OKTAVIS 6148 VERSION: 200901 SN: 58203 CAL.DAT.: 15.03.2024 HW: 0x0011",
       Id("58203", 6148, 0x11, 200901, march15)},
      {"levantis", "LEVANTIS 2875 VERSION: 200501 SN: 7001 CAL.DAT.: 01.12.2019 HW: 0x0000",
       Id("7001", 2875, 0, 200501, Midnight(2019, 12, 1))},
      {"lower case counts, underscores become blanks",
       "levantis 2875 version: 200601 sn: 12ab_c cal.dat.: 31.01.2005 hw: 0xffff",
       Id("12AB C", 2875, 0xFFFF, 200601, Midnight(2005, 1, 31))},
      {"FELD without HW gives hardware 1",
       "OKTAVIS 6148 FELD VERSION: 200301 SN: 4711 CAL.DAT.: 02.02.2002",
       Id("4711", 6148, 1, 200301, Midnight(2002, 2, 2))},
      {"DEMO/F without HW gives hardware 1",
       "DEMO/F VERSION: 200301 SN: 4712 CAL.DAT.: 02.02.2002 ",
       Id("4712", 6148, 1, 200301, Midnight(2002, 2, 2))},
      {"HW overrides FELD", "FELDBUS VERSION: 200301 SN: 4713 CAL.DAT.: 02.02.2002 HW: 0x0004",
       Id("4713", 6148, 4, 200301, Midnight(2002, 2, 2))},
      {"HW marker without digits keeps FELD",
       "FELD VERSION: 200301 SN: 4714 CAL.DAT.: 02.02.2002 HW: 0xZZ",
       Id("4714", 6148, 1, 200301, Midnight(2002, 2, 2))},
      {"DEMO alone is no field bus", "DEMO VERSION: 200301 SN: 4715 CAL.DAT.: 02.02.2002",
       Id("4715", 6148, 0, 200301, Midnight(2002, 2, 2))},
      {"hardware keeps 16 bits", "VERSION: 200901 SN: 1 CAL.DAT.: 15.03.2024 HW: 0x12345",
       Id("1", 6148, 0x2345, 200901, march15)},
      {"no blank after the serial: the rest is the serial",
       "OKTAVIS 6148 VERSION: 200901 SN: 58203", Id("58203", 6148, 0, 200901, 0)},
      {"no blank after a token serial", "VERSION: 200901 SN: 58_203_",
       Id("58 203", 6148, 0, 200901, 0)},
      {"serial cut to 13", "VERSION: 200901 SN: 12345678901234567 CAL.DAT.: 15.03.2024",
       Id("1234567890123", 6148, 0, 200901, march15)},
      {"serial begins at its first digit", "VERSION: 200901 SN: ABC123 CAL.DAT.: 15.03.2024",
       Id("123", 6148, 0, 200901, march15)},
      {"Windows-1252 letters upper-cased", "VERSION: 200901 SN: 1\xE4x CAL.DAT.: 15.03.2024",
       Id("1\xC4X", 6148, 0, 200901, march15)},
      {"short version does not swallow the serial marker", "VERSION: 2009 SN: 5 ",
       Id("5", 6148, 0, 2009, 0)},
      {"missing VERSION", "OKTAVIS 6148 SN: 58203 CAL.DAT.: 15.03.2024 HW: 0x0011",
       Id("58203", 6148, 0x11, 0, march15)},
      {"missing SN gives no serial, the rest still parses",
       "OKTAVIS 6148 VERSION: 200901 CAL.DAT.: 15.03.2024 HW: 0x0011",
       Id("", 6148, 0x11, 200901, march15)},
      {"missing CAL.DAT. keeps the hardware", "OKTAVIS 6148 VERSION: 200901 SN: 58203 HW: 0x0011",
       Id("58203", 6148, 0x11, 200901, 0)},
      {"missing HW", "OKTAVIS 6148 VERSION: 200901 SN: 58203 CAL.DAT.: 15.03.2024",
       Id("58203", 6148, 0, 200901, march15)},
      {"markers out of order lose the serial",
       "SN: 58203 VERSION: 200901 CAL.DAT.: 15.03.2024 HW: 0x0011",
       Id("", 6148, 0x11, 200901, march15)},
      {"impossible date", "VERSION: 200901 SN: 1 CAL.DAT.: 32.13.2024 HW: 0x0001",
       Id("1", 6148, 1, 200901, 0)},
      {"empty reply", "", Id("", 6148, 0, 0, 0)},
      {"garbage", std::string("\x01\xFF\x00zz~", 6), Id("", 6148, 0, 0, 0)},
  };
  for (const TParseCase& c : cases) {
    const TIdentification id = ParseIdentification(c.reply);
    EXPECT_EQ(id.SerialNumber, c.expected.SerialNumber) << c.name;
    EXPECT_EQ(id.Family, c.expected.Family) << c.name;
    EXPECT_EQ(id.Hardware, c.expected.Hardware) << c.name;
    EXPECT_EQ(id.FirmwareVersion, c.expected.FirmwareVersion) << c.name;
    EXPECT_EQ(id.CalibrationDate, c.expected.CalibrationDate) << c.name;
  }
}

TEST(IdentificationTest, FirmwareSupportFromParsedReplies) {
  struct TCase {
    const char* reply;
    bool supported;
  };
  // These boundaries place the LEVANTIS minimum at firmware 200500 and the OKTAVIS minimum at
  // 200101.
  const TCase cases[] = {
      {"LEVANTIS 2875 VERSION: 200499 SN: 1 ", false},
      {"LEVANTIS 2875 VERSION: 200500 SN: 1 ", true},
      {"OKTAVIS 6148 VERSION: 200101 SN: 1 ", true},
      {"OKTAVIS 6148 VERSION: 200100 SN: 1 ", false},
  };
  for (const TCase& c : cases) {
    const TIdentification id = ParseIdentification(c.reply);
    // Only family and firmware are set; every other field keeps its default.
    TDeviceEntry entry;
    entry.Family = id.Family;
    entry.FirmwareVersion = id.FirmwareVersion;
    EXPECT_EQ(FirmwareSupported(entry), c.supported) << c.reply;
  }
}

TEST(IdentificationTest, GenerationFollowsFamilyFirmwareAndFallback) {
  struct TCase {
    int family;
    int32_t firmware;
    uint16_t hardware;
    int fallback;
    int generation;
  };
  // A fallback of -1 derives the generation. LEVANTIS 200501 gives 3. OKTAVIS 200202 gives 2 with
  // hardware 1 or 3 but 1 with hardware 2. 200201 and 200101 give 1, and 200100 gives 0. A
  // fallback of 0 or more replaces the derived value, and 9 gives 3.
  const TCase cases[] = {
      {2875, 200501, 0, -1, 3}, {6148, 200202, 1, -1, 2}, {6148, 200202, 3, -1, 2},
      {6148, 200201, 1, -1, 1}, {6148, 200202, 2, -1, 1}, {6148, 200101, 0, -1, 1},
      {6148, 200100, 1, -1, 0}, {2875, 200501, 1, 0, 0},  {6148, 200901, 1, 0, 0},
      {6148, 200000, 0, 2, 2},  {6148, 200000, 0, 9, 3},
  };
  for (const TCase& c : cases) {
    TDeviceEntry entry;
    entry.Family = static_cast<int16_t>(c.family);
    entry.FirmwareVersion = c.firmware;
    entry.Hardware = c.hardware;
    EXPECT_EQ(DeviceGeneration(entry, c.fallback), c.generation)
        << c.family << " " << c.firmware << " hw " << c.hardware << " fallback " << c.fallback;
  }
}

TEST(IdentificationTest, HardwareOptionTextsAreTranslated) {
  TTranslator translator;
  // The translation file is found relative to the test data directory.
  ASSERT_TRUE(translator.LoadFromFile(QStringLiteral(TRIVALON_TEST_DATA) +
                                      QStringLiteral("/../../../resources/Trivalon.mld")));
  translator.SetLanguage(TTranslator::kEnglish);
  // The translator is installed program-wide and is removed before any check runs.
  SetProgramTranslator(&translator);
  std::set<QString> known;
  // Bits 0 to 5 must give six distinct texts. Bits 6, 15 and 16 must all fall back to the same
  // "Unknown option" text.
  for (int bit = 0; bit <= 5; ++bit) {
    known.insert(HardwareOptionText(bit));
  }
  const QString unknown = HardwareOptionText(6);
  const QString outside = HardwareOptionText(16);
  const QString fifteen = HardwareOptionText(15);
  const QString first = HardwareOptionText(0);
  SetProgramTranslator(nullptr);

  EXPECT_EQ(known.size(), 6u);
  EXPECT_EQ(known.count(unknown), 0u);
  EXPECT_EQ(unknown, QStringLiteral("Unknown option"));
  EXPECT_EQ(fifteen, unknown);
  EXPECT_EQ(outside, unknown);
  EXPECT_EQ(first, QStringLiteral("Fieldbus-capable hardware"));
}

// The instrument's own commands: identification, program selection and
// naming, initialisation, calibration, help texts, clock, and the features
// that depend on family, firmware and hardware.

#include <gtest/gtest.h>

#include <memory>

#include "sim/bus.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

class InstrumentTest : public BusTest {};

// The fields the program takes from an identification reply, read the way
// it reads them: upper case, markers in order VERSION, SN, CAL.DAT., HW.
struct TParsedIdent {
  // Family stays 6148 unless the upper-cased reply contains LEVANTIS, so any other identification
  // counts as the 6148 family.
  int Family = 6148;
  int Version = 0;
  std::string Serial;
  int Day = 0, Month = 0, Year = 0;
  int Hardware = 0;
};

// Cuts the text up to and including the first character of the marker, then returns everything
// from the first digit onward. A missing marker leaves the text whole, and text with no digit
// gives an empty string. Each call searches only what the previous call left, so the markers must
// come in this order. Example: "X VERSION: 200101 SN" with marker "VERSION:" becomes "ERSION:
// 200101 SN", then "200101 SN".
std::string SkipToDigit(std::string text, const std::string& marker) {
  std::size_t at = text.find(marker);
  if (at != std::string::npos) {
    text.erase(0, at + 1);
  }
  std::size_t digit = text.find_first_of("0123456789");
  return digit == std::string::npos ? "" : text.substr(digit);
}

TParsedIdent ParseIdent(std::string text) {
  TParsedIdent p;
  // Upper-casing first lets every marker match in capitals, including the lower-case "0x" that a
  // hardware field may carry.
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (text.find("LEVANTIS") != std::string::npos) {
    p.Family = 2875;
  }
  text = SkipToDigit(text, "VERSION:");
  // At most six characters are read; stoi stops at the first non-digit and throws if SkipToDigit
  // found no digit at all.
  p.Version = std::stoi(text.substr(0, 6));
  text = SkipToDigit(text, "SN:");
  // The serial runs to the next blank, or to the end of the text if there is none.
  p.Serial = text.substr(0, text.find(' '));
  text = SkipToDigit(text, "CAL.DAT.:");
  // The date is read as DD.MM.YYYY at fixed offsets 0, 3 and 6, and the separators are not
  // checked: "07.11.2023" gives 7, 11 and 2023.
  p.Day = std::stoi(text.substr(0, 2));
  p.Month = std::stoi(text.substr(3, 2));
  p.Year = std::stoi(text.substr(6, 4));
  // The hardware field is searched only in the text after the date and read as hex, so "HW: 0X11"
  // gives 17. If it is absent, Hardware stays 0.
  std::size_t hw = text.find("HW: 0X");
  if (hw != std::string::npos) {
    p.Hardware = std::stoi(text.substr(hw + 6), nullptr, 16);
  }
  return p;
}

}  // namespace

TEST_F(InstrumentTest, IdentificationCarriesEveryFieldInTheParsedOrder) {
  struct TCase {
    int Family;
    int Firmware;
    const char* Serial;
    int Hardware;
  };
  // The cases cover both families and several hardware values, so a field the parser took from the
  // wrong place would show up.
  const TCase cases[] = {{6148, 200101, "58203", 0x0001},
                         {6148, 200901, "60117", 0x0011},
                         {2875, 200601, "77001", 0x0004}};
  // Each case adds an instrument at its own address and keeps the earlier ones on the bus, so the
  // ask reaches only the instrument just added.
  int address = 1;
  for (const auto& c : cases) {
    TInstrumentConfig config = TestInstrument(c.Family, c.Firmware, address);
    config.Identity.SerialNumber = c.Serial;
    config.Identity.Hardware = c.Hardware;
    config.Identity.CalibrationDay = 7;
    config.Identity.CalibrationMonth = 11;
    config.Identity.CalibrationYear = 2023;
    Add(config);
    TParsedIdent p = ParseIdent(Master.Ask(address, "id"));
    EXPECT_EQ(p.Family, c.Family);
    EXPECT_EQ(p.Version, c.Firmware);
    EXPECT_EQ(p.Serial, c.Serial);
    EXPECT_EQ(p.Day, 7);
    EXPECT_EQ(p.Month, 11);
    EXPECT_EQ(p.Year, 2023);
    EXPECT_EQ(p.Hardware, c.Hardware);
    ++address;
  }
}

TEST_F(InstrumentTest, ConfiguredIdentificationTextIsSentAsItIs) {
  TInstrumentConfig config = TestInstrument();
  // The configured text replaces the generated reply exactly, even though it has no hardware
  // field.
  config.Identity.IdentText = "OKTAVIS 6148 DEMO/F VERSION: 200301 SN: 1 CAL.DAT.: 01.02.2003";
  Add(config);
  EXPECT_EQ(Master.Ask(1, "id"), config.Identity.IdentText);
}

TEST_F(InstrumentTest, ProgramSelectionAndNaming) {
  TSimInstrument& instrument = Add(TestInstrument());
  // A fresh instrument reports program 0 with a dash placeholder name.
  EXPECT_EQ(Master.Ask(1, "rp"), "0 -------------");
  EXPECT_TRUE(Master.Send(1, "sp 12 Welle_A_links_und_rechts"));
  EXPECT_EQ(instrument.ActiveProgram(), 12);
  EXPECT_EQ(Master.Ask(1, "rp"), "12 Welle_A_links");  // 13 characters kept
  // Selecting without a name leaves program 3 unnamed, and going back to 12 shows that its name
  // was kept.
  EXPECT_TRUE(Master.Send(1, "sp 3"));
  EXPECT_EQ(Master.Ask(1, "rp"), "3 -------------");
  EXPECT_TRUE(Master.Send(1, "sp 12"));
  EXPECT_EQ(Master.Ask(1, "rp"), "12 Welle_A_links");
  // A missing number, 32, a negative number and non-numeric text are each answered with NAK.
  for (const char* bad : {"sp", "sp 32", "sp -1", "sp x"}) {
    EXPECT_FALSE(Master.Send(1, bad)) << bad;
  }
}

TEST_F(InstrumentTest, InitialiseRefusesAnUninitialisedProgramOnlyUntilItIsWritten) {
  TSimInstrument& instrument = Add(TestInstrument());
  // Marking program 4 initialised directly lets "ip" succeed without any window write.
  instrument.Parameters().Program(4).Initialised = true;
  EXPECT_TRUE(Master.Send(1, "sp 4"));
  EXPECT_TRUE(Master.Send(1, "ip"));

  EXPECT_TRUE(Master.Send(1, "sp 5"));
  EXPECT_TRUE(Master.Send(1, "wz 1 2 3 4"));
  // After "wz", the flag is forced back to false to show that "wz" alone does not make "ip"
  // acceptable.
  instrument.Parameters().Program(5).Initialised = false;
  EXPECT_FALSE(Master.Send(1, "ip"));  // NAK: the master writes the default windows
  EXPECT_EQ(Master.Ask(1, "gz"), "0.000000 4095.000000 0.000000 4095.000000");  // cleared
  // Writing a window with "ww" marks the program as written, and only then does "ip" succeed.
  EXPECT_TRUE(Master.Send(1, "ww 1 1 0.000000 1.000000 0.000000 1.000000 0 1 0"));
  EXPECT_TRUE(Master.Send(1, "ip"));
}

TEST_F(InstrumentTest, CalibrationIntervalAndDate) {
  TSimInstrument& instrument = Add(TestInstrument());
  // A fixed wall clock makes "dc" store a known date, which then shows up as month 3 and year 2024
  // in the "ir" reply.
  instrument.SetWallClock([] { return int64_t{1710504000}; });  // 2024-03-15 12:00 UTC
  // The default interval is 12, and the date fields are zero until "dc".
  EXPECT_EQ(Master.Ask(1, "ir"), "12 0 0 0");
  EXPECT_TRUE(Master.Send(1, "iw 6"));
  EXPECT_EQ(Master.Ask(1, "ir"), "6 0 0 0");
  EXPECT_TRUE(Master.Send(1, "dc"));
  std::string reply = Master.Ask(1, "ir");
  EXPECT_EQ(reply.substr(0, 2), "6 ");
  EXPECT_NE(reply.find(" 3 2024"), std::string::npos) << reply;
  // "iw" takes exactly one argument: none and two are both refused.
  EXPECT_FALSE(Master.Send(1, "iw"));
  EXPECT_FALSE(Master.Send(1, "iw 6 1"));
}

TEST_F(InstrumentTest, HelpTextPiecesKeepBlanksAndLoseTheClosingNul) {
  Add(TestInstrument());
  // Each piece is sent with a trailing NUL that the stored text does not keep, while inner blanks
  // are kept.
  EXPECT_TRUE(Master.Send(1, std::string("hs 7 2 0 Kraft zu hoch:") + '\0'));
  EXPECT_TRUE(Master.Send(1, std::string("hs 7 2 1 Presse_pruefen") + '\0'));
  // A piece made only of a blank reads back empty.
  EXPECT_TRUE(Master.Send(1, std::string("hs 7 2 9 ") + '\0'));
  EXPECT_EQ(Master.Ask(1, "hg 7 2 0"), "Kraft zu hoch:");
  EXPECT_EQ(Master.Ask(1, "hg 7 2 1"), "Presse_pruefen");
  EXPECT_EQ(Master.Ask(1, "hg 7 2 9"), "");
  // A piece that was never written reads back empty rather than failing.
  EXPECT_EQ(Master.Ask(1, "hg 7 3 0"), "");
  EXPECT_EQ(Master.Ask(1, "hg 6 2 0"), "");  // help texts belong to their slot
  // Valid ranges as shown here: the second number runs 1 to 10, the third 0 to 9 and the slot
  // stops below 32. Three arguments are required. A failure shows up in the Ask reply as text
  // containing "<failed".
  for (const char* bad : {"hg 7 0 0", "hg 7 11 0", "hg 7 2 10", "hg 32 1 0", "hg 7 2"}) {
    EXPECT_NE(Master.Ask(1, bad).find("<failed"), std::string::npos) << bad;
  }
}

TEST_F(InstrumentTest, ClockIsSetAndReadInItsOwnFields) {
  TSimInstrument& instrument = Add(TestInstrument());
  // The lambda captures wall by reference, so moving wall later moves the instrument's time
  // source.
  int64_t wall = 1710504000;
  instrument.SetWallClock([&wall] { return wall; });
  EXPECT_TRUE(Master.Send(1, "sd 24 12 2031"));
  EXPECT_TRUE(Master.Send(1, "st 18 30 5"));
  EXPECT_EQ(Master.Ask(1, "rd"), "24 12 2031");
  EXPECT_EQ(Master.Ask(1, "rt"), "18 30 5");
  // The wall clock moves from 12:00 to 18:00 UTC. The instrument's clock, set to 18:30:05, moves
  // the same six hours to 00:30:05, and its date rolls from 24 to 25 December.
  wall += 3600 * 6;  // the instrument's clock runs on
  EXPECT_EQ(Master.Ask(1, "rd"), "25 12 2031");
  EXPECT_EQ(Master.Ask(1, "rt"), "0 30 5");
  // Day 32, month 13, hour 24, minute 60 and a time with only two fields are each refused.
  for (const char* bad : {"sd 32 1 2024", "sd 1 13 2024", "st 24 0 0", "st 1 60 0", "st 1 2"}) {
    EXPECT_FALSE(Master.Send(1, bad)) << bad;
  }
}

TEST_F(InstrumentTest, FeaturesFollowFamilyFirmwareAndHardware) {
  struct TCase {
    int Family;
    int Firmware;
    int Hardware;
    const char* Command;
    bool Answered;
  };
  // Each row states whether one command is answered on an instrument of the given family, firmware
  // and hardware.
  const TCase cases[] = {
      {6148, 200101, 0, "rn 1", false},  // level 0: no display value selection
      {6148, 200200, 0, "ig", false},    {6148, 200250, 0, "rn 1", true},  // level 1
      {6148, 200250, 0, "xr", false},                                      // limit needs level 2
      {6148, 200350, 0, "xr", true},     {6148, 200750, 0, "mr", false},   // limit2 needs level 4
      {6148, 200800, 0, "mr", true},     {6148, 200901, 0, "ry", true},
      {2875, 200901, 0, "ry", false},    // numeric4 is OKTAVIS only
      {6148, 200901, 0, "zr 1", false},  // values-5 is LEVANTIS only
      {2875, 200901, 0, "zr 1", true},   {2875, 200901, 0, "za", true},
      {6148, 200901, 0x01, "pf", false},  // PROFIBUS needs its option board
      {6148, 200901, 0x11, "pf", true},  {6148, 200901, 0x11, "pi", true},
      {6148, 200901, 0, "xy", false},    // not a command
      {6148, 200901, 0, "rl 1", false},  // a query takes no argument
  };
  // Addresses start at 0 here, so address 0 is also a usable instrument address.
  int address = 0;
  for (const auto& c : cases) {
    TInstrumentConfig config = TestInstrument(c.Family, c.Firmware, address);
    config.Identity.Hardware = c.Hardware;
    Add(config);
    // A command counts as answered when the reply carries no "<failed" text. An unknown command
    // and a badly formed query count as not answered, like a missing feature.
    bool answered = Master.Ask(address, c.Command).find("<failed") == std::string::npos;
    EXPECT_EQ(answered, c.Answered) << c.Family << " " << c.Firmware << " " << c.Command;
    ++address;
  }
}

TEST_F(InstrumentTest, DisplayFlagsHaveTheFamilysCount) {
  Add(TestInstrument(6148, 200901, 1));
  Add(TestInstrument(2875, 200901, 2));
  // Family 6148 has six display flags and 2875 has eight, so an eight-flag write is refused by the
  // 6148 instrument.
  EXPECT_EQ(Master.Ask(1, "gd"), "1 1 1 1 1 1");
  EXPECT_EQ(Master.Ask(2, "gd"), "1 1 1 1 1 1 1 1");
  EXPECT_TRUE(Master.Send(2, "wd 1 0 1 0 1 0 1 0"));
  EXPECT_FALSE(Master.Send(1, "wd 1 0 1 0 1 0 1 0"));
  EXPECT_EQ(Master.Ask(2, "gd"), "1 0 1 0 1 0 1 0");
}

TEST_F(InstrumentTest, WindowKindsAllAtOnce) {
  Add(TestInstrument());
  // Writing window 3 with kind 5 shows up as the third of the ten kinds that "ke" lists.
  EXPECT_TRUE(Master.Send(1, "ww 3 5 1.0 2.0 3.0 4.0 0 1 0"));
  EXPECT_EQ(Master.Ask(1, "ke"), "0 0 5 0 0 0 0 0 0 0");
  // "kb" sets all ten kinds at once, and window 3's limits survive it.
  EXPECT_TRUE(Master.Send(1, "kb 1 2 3 4 5 6 7 10 11 0"));
  EXPECT_EQ(Master.Ask(1, "gw 3"), "3 1.000000 2.000000 3.000000 4.000000 0 1 0");
  EXPECT_EQ(Master.Ask(1, "ke"), "1 2 3 4 5 6 7 10 11 0");
  // Fewer than ten kinds, or a kind of 12, is refused, while 11 was accepted above.
  EXPECT_FALSE(Master.Send(1, "kb 1 2 3"));
  EXPECT_FALSE(Master.Send(1, "kb 1 2 3 4 5 6 7 10 12 0"));
}

/*
 * Checks the key tables and the text conversions for measuring programs and common settings. It
 * covers table order and lookup, which keys a file holds per family and level, how values are
 * formatted, and how they are parsed leniently. It also covers the findings a checked parse
 * reports, round trips through format and parse, the file and wire forms of common settings, and
 * how help text splits into pieces. Each case starts from the default program of the newest
 * firmware level, so every comparison isolates the one key under test.
 */
#include "parameters/parameter_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "common/scramble.h"
#include "common/time_utils.h"

namespace {

// The baseline record for each case: the family's default program at the newest firmware level.
TProgramRec Current(int family = kFamilyOktavis) {
  return DefaultProgram(family, kNewestFirmwareLevel);
}

// Seconds for a calendar date, with the time-of-day fields left at their defaults; this matches
// how a parsed calibration date is stored.
int32_t Stamp(int day, int month, int year) {
  TSystemTime date;
  date.Year = static_cast<uint16_t>(year);
  date.Month = static_cast<uint16_t>(month);
  date.Day = static_cast<uint16_t>(day);
  return DateToSeconds(date);
}

}  // namespace

// Every key occurs once, and lookup returns the table entry itself. Lookup ignores case, so
// "LIMIT2" finds "limit2", and a key not in the table gives nullptr.
TEST(ParameterKeysTest, TableHoldsEveryKeyOnceInFileOrder) {
  std::set<std::string_view> seen;
  for (const TProgramKeyDef& def : ProgramKeys()) {
    EXPECT_TRUE(seen.insert(def.Key).second) << def.Key;
    EXPECT_EQ(FindProgramKey(def.Key), &def);
  }
  // Fixed indices pin the file order: 56 keys, with the window keys from 18, "statistics" at 28
  // and the help keys from 29.
  ASSERT_EQ(ProgramKeys().size(), 56u);
  EXPECT_EQ(ProgramKeys().front().Key, "name");
  EXPECT_EQ(ProgramKeys()[18].Key, "window01");
  EXPECT_EQ(ProgramKeys()[28].Key, "statistics");
  EXPECT_EQ(ProgramKeys()[29].Key, "help01");
  EXPECT_EQ(ProgramKeys().back().Key, "switch-test4");
  EXPECT_EQ(FindProgramKey("LIMIT2")->MinLevel, 4);
  EXPECT_EQ(FindProgramKey("limit")->MinLevel, 2);
  EXPECT_EQ(FindProgramKey("tara-x"), nullptr);

  // The common keys joined with a trailing blank each, in table order.
  std::string common;
  for (const TCommonKeyDef& def : CommonKeys()) {
    common += std::string(def.Key) + ' ';
  }
  EXPECT_EQ(common,
            "address language reset contrast inverse display units passwords access profibus "
            "program ");
}

TEST(ParameterKeysTest, KeysInFileByFamilyFunctionAndHelpSetting) {
  const TProgramKeyDef& window = *FindProgramKey("window03");
  const TProgramKeyDef& help = *FindProgramKey("help10");
  const TProgramKeyDef& numeric4 = *FindProgramKey("numeric4");
  const TProgramKeyDef& test1 = *FindProgramKey("switch-test1");
  // window03 is written for OKTAVIS with a third argument of 3 but not 4. help10 is written only
  // when the help flag is true, and not with 5 in place of 0.
  EXPECT_TRUE(ProgramKeyInFile(window, kFamilyOktavis, 3, false));
  EXPECT_FALSE(ProgramKeyInFile(window, kFamilyOktavis, 4, false));
  EXPECT_TRUE(ProgramKeyInFile(help, kFamilyLevantis, 0, true));
  EXPECT_FALSE(ProgramKeyInFile(help, kFamilyLevantis, 0, false));
  EXPECT_FALSE(ProgramKeyInFile(help, kFamilyLevantis, 5, true));
  EXPECT_TRUE(ProgramKeyInFile(numeric4, kFamilyOktavis, 4, false));
  EXPECT_FALSE(ProgramKeyInFile(numeric4, kFamilyLevantis, 0, false));
  // Writing and reading are separate rules: switch-test1 is never written for OKTAVIS, yet it is
  // still read from such a file.
  EXPECT_FALSE(ProgramKeyReadFromFile(numeric4, kFamilyLevantis, 0, false));
  EXPECT_FALSE(ProgramKeyInFile(test1, kFamilyOktavis, 0, false));
  // LEVANTIS keys are read from any file; missing ones give zeros.
  EXPECT_TRUE(ProgramKeyReadFromFile(test1, kFamilyOktavis, 0, false));
}

// Value texts as the program writes them, for file, wire and backup alike.
TEST(ParameterKeysTest, FormattedValueTexts) {
  // Each case formats one key after a single change to the baseline. Blanks become underscores,
  // names are cut to 13 characters, and doubles print with six decimals. -1e-9 prints as
  // "0.000000" rather than a negative zero. An interval or timeout of -1 gives an empty text.
  const struct {
    const char* what;
    std::function<void(TProgramRec&)> change;
    const char* key;
    int family;
    const char* text;
  } cases[] = {
      {"blank in name", [](TProgramRec& p) { p.Name = "A B"; }, "name", kFamilyOktavis, "A_B"},
      {"long name", [](TProgramRec& p) { p.Name = "Zwanzig_Zeichen_lang"; }, "name", kFamilyOktavis,
       "Zwanzig_Zeich"},
      {"defaults", [](TProgramRec&) {}, "input-x", kFamilyOktavis, "3 1 1"},
      {"float", [](TProgramRec& p) { p.ReferenceX = -1.0; }, "reference-x", kFamilyOktavis,
       "-1.000000"},
      {"near zero", [](TProgramRec& p) { p.ReferenceY = -1e-9; }, "reference-y", kFamilyOktavis,
       "0.000000"},
      {"filters (4,4)", [](TProgramRec&) {}, "mode", kFamilyOktavis,
       "0 1 0 0 0 0.000000 0.500000 0.000000 1.000000"},
      {"filters (3,5)",
       [](TProgramRec& p) {
         p.FilterX = 3;
         p.FilterY = 5;
       },
       "mode", kFamilyOktavis, "0 189 0 0 0 0.000000 0.500000 0.000000 1.000000"},
      {"filters (0,0)",
       [](TProgramRec& p) {
         p.FilterX = 0;
         p.FilterY = 0;
         p.Function = 2;
         p.StartMode = 1;
         p.ReferenceMode = 4;
       },
       "mode", kFamilyOktavis, "2 0 1 0 4 0.000000 0.500000 0.000000 1.000000"},
      {"classifier",
       [](TProgramRec& p) {
         p.Function = 4;
         p.ClassifierParameter = 3;
         p.Classifier = {1.0, 2.0, 3.0, 4.0};
       },
       "mode", kFamilyOktavis, "4 3 0 0 0 1.000000 2.000000 3.000000 4.000000"},
      {"calibration", [](TProgramRec&) {}, "calibration", kFamilyOktavis, "12"},
      {"no calibration", [](TProgramRec& p) { p.CalibrationInterval = -1; }, "calibration",
       kFamilyOktavis, ""},
      {"no timeout", [](TProgramRec& p) { p.Timeout = -1.0; }, "timeout", kFamilyOktavis, ""},
      {"timeout", [](TProgramRec& p) { p.Timeout = 2.5; }, "timeout", kFamilyOktavis, "2.500000"},
      {"incremental X",
       [](TProgramRec& p) {
         p.SensorX = 8;
         p.CalibrationX = {0.02, 5.0, 7.0, 7.0};
         p.CountNegative = true;
       },
       "calibration-x", kFamilyOktavis, "0.020000 1 0 5.000000"},
      {"window",
       [](TProgramRec& p) {
         p.Windows[1] = {2, {1, 2, 3, 4}, 2, 3, 1, true, ""};
       },
       "window02", kFamilyOktavis, "2 1.000000 2.000000 3.000000 4.000000 2 3 1"},
      {"statistics",
       [](TProgramRec& p) {
         p.Windows[0].Kind = 1;
         p.Windows[0].Statistics = true;
         p.Windows[1].Kind = 3;
       },
       "statistics", kFamilyOktavis, "1,0,_,_,_,_,_,_,_,_"},
      {"switch", [](TProgramRec& p) { p.Switches[1].ChannelY = true; }, "switch", kFamilyOktavis,
       "0.000000 1.000000 2.000000 3.000000 0 1 0 0 1 1 1 1 0 0 0 0"},
      {"output OKTAVIS", [](TProgramRec& p) { p.OutputFlags = {1, 0, 1, 0, 1, 1}; }, "output",
       kFamilyOktavis, "3 1 1 1 20 1 0 1 0 1 1"},
      {"output LEVANTIS",
       [](TProgramRec& p) {
         p.OutputFlags = {1, 0, 1, 1, 1, 1};
         p.Numeric4Page = 1;
         p.Numeric5Page = 0;
       },
       "output", kFamilyLevantis, "3 1 1 1 20 1 0 1 1 0 0"},
      {"display values",
       [](TProgramRec& p) {
         p.ValuesG = {9, -1, 147};
       },
       "values-g", kFamilyOktavis, "9,-1,147"},
      {"switch test 3",
       [](TProgramRec& p) {
         p.BounceLimits[0] = {true, 0.0, 5.0};
       },
       "switch-test3", kFamilyLevantis, "1 5.000000 0 0.000000"},
  };
  // The family drives both the baseline and the formatting, since some keys differ between OKTAVIS
  // and LEVANTIS.
  for (const auto& c : cases) {
    TProgramRec program = Current(c.family);
    c.change(program);
    EXPECT_EQ(FormatProgramValue(program, c.key, c.family), c.text) << c.what;
  }
}

TEST(ParameterKeysTest, ParsedValueTexts) {
  const struct {
    const char* what;
    const char* key;
    int family;
    const char* text;
    std::function<void(TProgramRec&)> expect;
    // Optional state applied before parsing. SensorX 9, for example, makes "calibration-x" read as
    // an incremental sensor instead of an analog one.
    std::function<void(TProgramRec&)> given = {};
  } cases[] = {
      {"name keeps underscores, cut to 13", "name", kFamilyOktavis, "Zwanzig_Zeichen_lang",
       [](TProgramRec& p) { p.Name = "Zwanzig_Zeich"; }},
      {"code 3 reads as (7,7)", "mode", kFamilyOktavis, "0 3",
       [](TProgramRec& p) {
         p.FilterX = p.FilterY = 7;
         p.StartMode = 0;
         p.ReferenceMode = 0;
         p.TriggerPoint = p.SampleStep = p.StartThreshold = p.EndThreshold = 0.0;
       }},
      {"calibration with date", "calibration", kFamilyOktavis, "6 15 3 2024",
       [](TProgramRec& p) {
         p.CalibrationInterval = 6;
         p.CalibrationDate = Stamp(15, 3, 2024);
       }},
      {"empty calibration", "calibration", kFamilyOktavis, "",
       [](TProgramRec& p) { p.CalibrationInterval = 0; }},
      {"missing calibration", "calibration", kFamilyOktavis, "-1",
       [](TProgramRec& p) { p.CalibrationInterval = -1; }},
      {"empty timeout", "timeout", kFamilyOktavis, "", [](TProgramRec& p) { p.Timeout = 0.0; }},
      {"missing timeout", "timeout", kFamilyOktavis, "-1.0",
       [](TProgramRec& p) { p.Timeout = -1.0; }},
      {"number texts", "zoom", kFamilyOktavis, "1,5E2 -2.5e-1 3^2 7",
       [](TProgramRec& p) {
         // A comma is accepted as the decimal point, so "1,5E2" gives 150, and "3^2" is expected
         // to read as 300.
         p.Zoom = {150.0, -0.25, 300.0, 7.0};
       }},
      {"missing fields", "input-y", kFamilyOktavis, "2",
       [](TProgramRec& p) {
         // Fields missing from the text read as 0.
         p.SensorY = 2;
         p.RangeY = 0;
         p.SupplyY = 0;
       }},
      {"several blanks", "units", kFamilyOktavis, "  3    41 ",
       [](TProgramRec& p) {
         p.UnitX = 3;
         p.UnitY = 41;
       }},
      {"incremental X", "calibration-x", kFamilyOktavis, "0.02 1 1 5",
       [](TProgramRec& p) {
         p.SensorX = 9;
         p.CalibrationX[0] = 0.02;
         p.CalibrationX[1] = 5.0;
         p.CountNegative = true;
         p.ReferenceMark = true;
       },
       [](TProgramRec& p) { p.SensorX = 9; }},
      {"analog X", "calibration-x", kFamilyOktavis, "0.02 1 1 5",
       [](TProgramRec& p) {
         p.CalibrationX = {0.02, 1.0, 1.0, 5.0};
       }},
      {"only 1 is on", "statistics", kFamilyOktavis, "1|0 2,1",
       [](TProgramRec& p) {
         p.Windows[0].Statistics = true;
         p.Windows[3].Statistics = true;
       }},
      {"list of one", "values-n", kFamilyOktavis, "-1", [](TProgramRec& p) { p.ValuesN = {-1}; }},
      {"list with blanks", "values-g", kFamilyOktavis, "1 2 3",
       [](TProgramRec& p) {
         p.ValuesG = {1, 2, 3};
       }},
      {"output LEVANTIS", "output", kFamilyLevantis, "2 3 1 4 30 1 1 0 1 1 1",
       [](TProgramRec& p) {
         p.OutputMedium = 2;
         p.OutputOf = 3;
         p.OutputInterval = 4;
         p.PrinterDelay = 30;
         p.OutputFlags[0] = p.OutputFlags[1] = true;
         p.Numeric4Page = 1;
         p.Numeric5Page = 1;
       }},
      {"no numeric-4 page", "numeric4", kFamilyOktavis, "",
       [](TProgramRec& p) { p.Numeric4Page = -1; }},
      {"no transfer limit", "limit", kFamilyOktavis, " ",
       [](TProgramRec& p) { p.TransferLimit = -1; }},
      {"no reduction", "limit2", kFamilyOktavis, "",
       [](TProgramRec& p) { p.ReductionFactor = -1; }},
      {"switch test 1", "switch-test1", kFamilyLevantis, "1 0.1 0.9 0 0 0 1",
       [](TProgramRec& p) {
         p.TravelLimits[0] = {true, 0.1, 0.9};
         p.TravelLimits[2].Monitor = true;
       }},
  };
  // Whole records are compared, so a parse must leave every field outside its key untouched. An
  // empty calibration gives 0, while "-1" keeps the missing marker -1.
  for (const auto& c : cases) {
    TProgramRec parsed = Current(c.family);
    if (c.given) {
      c.given(parsed);
    }
    ParseProgramValue(parsed, c.key, c.text, c.family);
    TProgramRec expected = Current(c.family);
    c.expect(expected);
    EXPECT_EQ(parsed, expected) << c.what;
  }
}

// Every key is formatted from a record with non-default values and parsed into a fresh baseline.
// The checker must find nothing in the program's own output, and the rebuilt record must equal the
// original.
TEST(ParameterKeysTest, EveryKeyReadsBackWhatItWrote) {
  for (const int family : {kFamilyOktavis, kFamilyLevantis}) {
    TProgramRec program = Current(family);
    program.Name = "Lager_6204";
    program.FilterX = 2;
    program.FilterY = 6;
    program.CalibrationY = {-1.5, 12.25, 0.125, 99.0};
    program.Windows[4] = {11, {0.5, 1.5, -2.0, 3.0}, 1, 0, 1, true, "a|b_c"};
    program.Values5 = {129, 130, 0, 0, 0, 0, 0, 0, 0, 147};
    program.ForceLimits[2] = {true, -4.0, 4.0};
    program.AdditionalTests[1].Monitor = true;
    program.ElectricWindows = {3, 4};
    program.OutputFlags = {true, false, true, false, false, false};
    program.Numeric4Page = 1;
    if (IsLevantis(family)) {
      // Set only for LEVANTIS, because only that family round-trips this page.
      program.Numeric5Page = 1;
    }
    TProgramRec copy = Current(family);
    for (const TProgramKeyDef& def : ProgramKeys()) {
      ParseProgramValue(copy, def, FormatProgramValue(program, def, family), family);
      EXPECT_EQ(CheckProgramValue(def.Key, FormatProgramValue(program, def, family), family), "")
          << def.Key;
    }
    EXPECT_EQ(copy, program) << family;
  }
}

// Findings name the field or item number and the problem, joined by "; " when there are several.
// Fine input gives an empty string, and an empty value or a help key is never flagged.
TEST(ParameterKeysTest, CheckedParseNamesWhatALenientReadHides) {
  const struct {
    const char* key;
    const char* text;
    const char* finding;
  } cases[] = {
      {"input-x", "3 x 1", "field 2: not a number"},
      {"input-x", "1 1 1", "field 1: 1 outside its table"},
      {"input-x", "4 6 1", "field 2: 6 outside its table"},
      {"input-y", "1 4 9", ""},  // Piezo: supply not used
      {"input-y", "1 3 0", "field 2: 3 outside its table"},
      {"reference-x", "1.5kN", "field 1: not a number"},
      {"reference-x", "1.000.5", "field 1: not a number"},
      {"tolerance-y", "1e999", "field 1: not finite"},
      {"tolerance-y", "-INF", "field 1: not finite"},
      {"zoom", "0 1000000000 0 -1e9", "field 2: 1e9 or more; field 4: 1e9 or more"},
      {"zoom", "0 999999999.9", ""},
      {"shunt", "7", "field 1: 7 outside its table"},
      {"units", "9 43", "field 2: 43 outside its table"},
      {"calibration", "300", "field 1: 300 out of range"},
      {"calibration", "12 32 1 2024", "field 2: 32 out of range"},
      {"mode", "0 17 0 0 0 0 0.5 0 1", "field 2: 17 outside its table"},
      {"mode", "6", "field 1: 6 outside its table"},
      {"mode", "4 3 x y z 1 2 3 4", ""},  // fields 3..5 are ignored
      {"window01", "8 0 1 0 1 0 1 0", "field 1: 8 outside its table"},
      {"window01", "10 0 1 0 1 4 1 0", "field 6: 4 outside its table"},
      {"switch", "0 1 2 3 0 0 2 0", "field 7: flag not 0/1"},
      {"statistics", "1,0,_,-,2", "item 5: flag not 0/1"},
      {"values-g", "1,x,148", "item 2: not a number; item 3: 148 outside its table"},
      {"output", "0 1 1 1 20", "field 1: 0 outside its table"},
      {"output", "3 1 1 70000 300", "field 4: 70000 out of range; field 5: 300 out of range"},
      {"numeric4", "2", "field 1: 2 outside its table"},
      {"lines", "99999999999", "field 1: 99999999999 out of range"},
      {"input-x", "", ""},  // an empty value is as good as a missing key
      {"help01", "anything at all", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckProgramValue(c.key, c.text, kFamilyOktavis), c.finding)
        << c.key << "=" << c.text;
  }
  // The program takes the lenient result all the same.
  TProgramRec program = Current();
  // The checked parse returns the finding but still stores the lenient value, so UnitY becomes 43.
  EXPECT_EQ(ParseProgramValueChecked(program, *FindProgramKey("units"), "9 43", kFamilyOktavis),
            "field 2: 43 outside its table");
  EXPECT_EQ(program.UnitY, 43);
}

TEST(ParameterKeysTest, CommonValueTextsInFileAndWireForm) {
  TCommonSettings common;
  common.Address = " 7 ";
  common.Master = 12;
  common.User1 = 5816;
  common.User2 = 0;
  common.PasswordsActive = true;
  common.Unit1 = "";
  common.Unit2 = "m m";
  common.Negative = true;
  common.Display = {true, false, true, false, true, false, true, false, true};
  common.ActiveProgram = "05";
  common.ProfibusSource = 7;

  // File form is fixed to LEVANTIS here; wire form takes the family per call.
  const auto file = [&](const char* key) {
    return FormatCommonValue(common, key, TValueForm::File, kFamilyLevantis);
  };
  const auto wire = [&](const char* key, int family) {
    return FormatCommonValue(common, key, TValueForm::Wire, family);
  };
  // The address is trimmed, an empty unit becomes "XXXX", blanks become underscores, and "05" is
  // written as "5".
  EXPECT_EQ(file("address"), "7");
  EXPECT_EQ(file("inverse"), "3");
  EXPECT_EQ(file("units"), "XXXX m_m");
  EXPECT_EQ(file("program"), "5");
  EXPECT_EQ(file("profibus"), "0 0 1");
  // Passwords are scrambled in file form with four digits each, and plain and unpadded in wire
  // form.
  EXPECT_EQ(UnscrambleText(file("passwords")), "0012 5816 0000 1");
  EXPECT_EQ(wire("passwords", kFamilyOktavis), "12 5816 0 1");
  EXPECT_EQ(file("display"), "1 0 1 0 1 0 1 0 1");
  // Instruments: OKTAVIS the first six; LEVANTIS numeric 4, 5, switch test,
  // then statistics.
  EXPECT_EQ(wire("display", kFamilyOktavis), "1 0 1 0 1 0");
  EXPECT_EQ(wire("display", kFamilyLevantis), "1 0 1 0 0 0 1 1");
  common.ActiveProgram = "";
  // An empty active program gives an empty text.
  EXPECT_EQ(file("program"), "");
}

TEST(ParameterKeysTest, LevantisDisplayFlagsRoundTripInBothOrders) {
  // Steps through the combinations of kDisplayFlags bits in strides of 37 rather than trying every
  // one.
  for (int bits = 0; bits < (1 << kDisplayFlags); bits += 37) {
    TCommonSettings common;
    for (int i = 0; i < kDisplayFlags; ++i) {
      common.Display[static_cast<std::size_t>(i)] = (bits >> i) & 1;
    }
    for (const TValueForm form : {TValueForm::File, TValueForm::Wire}) {
      TCommonSettings back;
      back.Display[kDisplayCurveFamily] = common.Display[kDisplayCurveFamily];  // own command
      ASSERT_TRUE(ParseCommonValue(back, "display",
                                   FormatCommonValue(common, "display", form, kFamilyLevantis),
                                   form, kFamilyLevantis));
      EXPECT_EQ(back.Display, common.Display) << bits;
    }
  }
}

TEST(ParameterKeysTest, ParsedCommonValues) {
  TCommonSettings common;
  // Underscores in file form become blanks, and an empty units value resets both units to "XXXX".
  ASSERT_TRUE(ParseCommonValue(common, "units", "N_m XXXX", TValueForm::File, kFamilyOktavis));
  EXPECT_EQ(common.Unit1, "N m");
  EXPECT_EQ(common.Unit2, "XXXX");
  ASSERT_TRUE(ParseCommonValue(common, "units", "", TValueForm::File, kFamilyOktavis));
  EXPECT_EQ(common.Unit1, "XXXX");

  ASSERT_TRUE(ParseCommonValue(common, "passwords", ScrambleText("0042 0001 9999 1"),
                               TValueForm::File, kFamilyOktavis));
  EXPECT_EQ(common.Master, 42);
  EXPECT_EQ(common.User1, 1);
  EXPECT_EQ(common.User2, 9999);
  EXPECT_TRUE(common.PasswordsActive);
  // Wire form takes passwords unscrambled.
  ASSERT_TRUE(ParseCommonValue(common, "passwords", "1 2 3 0", TValueForm::Wire, kFamilyOktavis));
  EXPECT_EQ(common.User2, 3);

  // A damaged value: zero passwords, inactive.
  EXPECT_FALSE(ParseCommonValue(common, "passwords", "1 2 3 1", TValueForm::File, kFamilyOktavis));
  EXPECT_EQ(common.Master, 0);
  EXPECT_EQ(common.User1, 0);
  EXPECT_EQ(common.User2, 0);
  EXPECT_FALSE(common.PasswordsActive);

  ASSERT_TRUE(ParseCommonValue(common, "profibus", "99 1 2", TValueForm::Wire, kFamilyOktavis));
  EXPECT_EQ(common.ProfibusAddress, 99);
  EXPECT_TRUE(common.ProfibusWatch);
  EXPECT_EQ(common.ProfibusSource, 2);
  // A wire value of "2" reads as Negative false.
  ASSERT_TRUE(ParseCommonValue(common, "inverse", "2", TValueForm::Wire, kFamilyOktavis));
  EXPECT_FALSE(common.Negative);
  // "rp" answers the number and the name.
  ASSERT_TRUE(
      ParseCommonValue(common, "program", "7 Lager_6204", TValueForm::Wire, kFamilyOktavis));
  EXPECT_EQ(common.ActiveProgram, "7");

  const struct {
    const char* key;
    const char* text;
    const char* finding;
  } checks[] = {
      {"language", "7", "field 1: 7 outside its table"},
      {"contrast", "100", "field 1: 100 out of range"},
      {"inverse", "1", "field 1: 1 outside its table"},
      {"access", "1 1 0 x", "field 4: flag not 0/1"},
      {"profibus", "128 1 3", "field 1: 128 out of range; field 3: 3 outside its table"},
      {"passwords", "garbage", "passwords unreadable"},
      {"address", "x7", "field 1: not a number"},
      {"program", "32", "field 1: 32 out of range"},
  };
  for (const auto& c : checks) {
    EXPECT_EQ(CheckCommonValue(c.key, c.text, TValueForm::File, kFamilyOktavis), c.finding)
        << c.key;
  }
  // The scrambled text is unscrambled before checking, so range and flag findings on its fields
  // still appear.
  EXPECT_EQ(
      CheckCommonValue("passwords", ScrambleText("12345 0 0 2"), TValueForm::File, kFamilyOktavis),
      "field 1: 12345 out of range; field 4: flag not 0/1");
}

TEST(ParameterKeysTest, HelpTextPieces) {
  // Splits into a fixed array of kHelpPieces. Pieces that are missing stay empty, and text beyond
  // the tenth piece is dropped, so "11" is lost while index 9 holds "10".
  const std::array<std::string, kHelpPieces> three = SplitHelpText("Kraft|Teil_pruefen|");
  EXPECT_EQ(three[0], "Kraft");
  EXPECT_EQ(three[1], "Teil_pruefen");
  EXPECT_EQ(three[2], "");
  EXPECT_EQ(three[9], "");
  EXPECT_EQ(SplitHelpText("1|2|3|4|5|6|7|8|9|10|11")[9], "10");

  // Blanks become underscores, the non-ASCII byte and the '|' each become '~', and trailing blanks
  // and tabs are dropped. A reply of only blanks gives an empty piece.
  EXPECT_EQ(HelpPieceFromReply("Teil pr\xfc"
                               "fen|jetzt  \t"),
            "Teil_pr~fen~jetzt");
  EXPECT_EQ(HelpPieceFromReply("   "), "");

  const std::string pieces[] = {"a", "", "b_c", "", ""};
  // Trailing empty pieces are dropped and inner ones kept, so all-empty input gives "" and split
  // followed by join returns the original text.
  EXPECT_EQ(JoinHelpPieces(pieces), "a||b_c");
  const std::string none[] = {"", "", ""};
  EXPECT_EQ(JoinHelpPieces(none), "");
  const auto split = SplitHelpText("a||b_c");
  EXPECT_EQ(JoinHelpPieces(split), "a||b_c");
}

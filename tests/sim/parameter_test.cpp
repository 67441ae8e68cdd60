// Every query/set pair of the parameter table: a value set is what the
// matching query returns, in the instrument's own value text, per program
// where the parameter belongs to a program.

#include <gtest/gtest.h>

#include <memory>

#include "sim/bus.h"
#include "sim/parameter_table.h"
#include "sim_test_helpers.h"

using namespace trivalon::sim;
using namespace simtest;

namespace {

// A value that differs from every default: integers and floats from a
// running number, flags alternating, unit texts of four letters. Floats are
// sent in loose forms that the instrument must normalise.
void MakeValue(std::string_view layout, int seed, std::string& sent, std::string& expected) {
  // Both strings are rebuilt from empty on each call. Layout has one letter per field, and field i
  // uses n = seed + i, so the next seed shifts every field. Example: layout "if" with seed 3 gives
  // field 0 as 3 % 5 + 2 = "5" and field 1 as n = 4, so sent is "5 4,25" and expected is "5
  // 4.250000".
  sent.clear();
  expected.clear();
  for (std::size_t i = 0; i < layout.size(); ++i) {
    std::string s, e;
    int n = seed + static_cast<int>(i);
    switch (layout[i]) {
      case 'i':
        // The value stays in 2..6 for any non-negative n.
        s = e = std::to_string(n % 5 + 2);  // sensor types stay analog
        break;
      case 'b':
        // Even n gives "1" and odd n gives "0", so neighbouring flag fields of one value differ.
        s = e = (n % 2 == 0) ? "1" : "0";
        break;
      case 'f':
        // The comma form goes out, and the reply must use a point and six decimals.
        s = std::to_string(n) + ",25";
        e = std::to_string(n) + ".250000";
        break;
      case 'u':
        // Unit fields do not depend on the seed, so every unit field of every value is the same
        // text.
        s = "kNcm";
        e = "kNcm";
        break;
      default:
        // Any letter other than i, b, f or u is treated as free text, which the running number
        // keeps distinct.
        s = e = "Text_" + std::to_string(n);
        break;
    }
    // The first field gets no leading space; later fields are joined by single spaces.
    sent += (i == 0 ? "" : " ") + s;
    expected += (i == 0 ? "" : " ") + e;
  }
}

// A fixed Selector takes precedence over a numbered entry. With neither, the command goes out
// bare. Example: a definition with Entries 10, no selector and entry 3 turns command "x" into "x
// 3".
std::string WithArgument(std::string_view command, const TParameterDef& def, int entry) {
  std::string text(command);
  if (!def.Selector.empty()) {
    text += " " + std::string(def.Selector);
  } else if (def.Entries > 0) {
    text += " " + std::to_string(entry);
  }
  return text;
}

// Address 1 holds a kFamilyOktavis instrument with config level 1, and address 2 a kFamilyLevantis
// one with level 2. Both run firmware 200901 with hardware 0x11.
class ParameterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int family : {kFamilyOktavis, kFamilyLevantis}) {
      TInstrumentConfig config = TestInstrument(family, 200901, family == kFamilyOktavis ? 1 : 2);
      config.Identity.Hardware = 0x11;  // with PROFIBUS
      auto instrument = std::make_unique<TSimInstrument>(config);
      ASSERT_TRUE(Bus.Add(std::move(instrument)));
    }
  }
  // Any parameter whose mask includes kForOktavis is tested on address 1. Only the others go to
  // address 2, so pairs shared by both families run on address 1 alone.
  int AddressOf(const TParameterDef& def) const {
    return (def.Families & kForOktavis) != 0 ? 1 : 2;
  }

  TSimBus Bus;
  TTestMaster Master{Bus};
};

}  // namespace

// For each table row that has a query, and for each of its entries, a fresh value is set and read
// back. Seed increases across the whole run, so no two sets use the same numbers. Rows with an
// empty Query are not exercised here.
TEST_F(ParameterTest, EverySetValueComesBackFromItsQuery) {
  int pairs = 0;
  int seed = 3;
  for (const TParameterDef& def : ParameterTable()) {
    if (def.Query.empty()) {
      continue;
    }
    int address = AddressOf(def);
    // Entries of 0 marks an unnumbered parameter, which is tested once with no argument.
    int entries = def.Entries > 0 ? def.Entries : 1;
    for (int entry = 1; entry <= entries; ++entry) {
      std::string sent, expected;
      MakeValue(def.Layout, seed++, sent, expected);
      std::string set = WithArgument(def.Set, def, entry) + " " + sent;
      std::string query = WithArgument(def.Query, def, entry);
      // The set must be accepted before its query is compared, so a refused set is reported as
      // itself rather than as a wrong value.
      ASSERT_TRUE(Master.Send(address, set)) << def.Key << ": " << set;
      EXPECT_EQ(Master.Ask(address, query), expected) << def.Key << ": " << query;
      ++pairs;
    }
  }
  // The lower bound keeps a table that lost rows, or a loop that skips most of them, from passing.
  EXPECT_GE(pairs, 80);
}

// Zoom and window values written under program 2 do not appear under program 9, which shows the
// defaults. Language, set under program 2, still reads 3 under program 9. Switching back to
// program 2 brings its values back.
TEST_F(ParameterTest, ProgramValuesBelongToTheirProgramAndCommonValuesToAll) {
  ASSERT_TRUE(Master.Send(1, "sp 2"));
  ASSERT_TRUE(Master.Send(1, "wz 1 2 3 4"));
  ASSERT_TRUE(Master.Send(1, "ww 4 1 0.5 1.5 2 3 0 1 0"));
  ASSERT_TRUE(Master.Send(1, "sl 3"));
  ASSERT_TRUE(Master.Send(1, "sp 9"));
  EXPECT_EQ(Master.Ask(1, "gz"), "0.000000 4095.000000 0.000000 4095.000000");
  EXPECT_EQ(Master.Ask(1, "gw 4"), "0 0.000000 1.000000 0.000000 1.000000 0 1 0");
  EXPECT_EQ(Master.Ask(1, "rl"), "3");
  ASSERT_TRUE(Master.Send(1, "sp 2"));
  EXPECT_EQ(Master.Ask(1, "gz"), "1.000000 2.000000 3.000000 4.000000");
  EXPECT_EQ(Master.Ask(1, "gw 4"), "1 0.500000 1.500000 2.000000 3.000000 0 1 0");
}

// Every malformed command must be refused. Zoom and language must still hold their defaults
// afterwards, so a refused set may not change any field of the stored value.
TEST_F(ParameterTest, ValuesThatDoNotFitAreRefusedAndLeaveTheOldValue) {
  const char* bad[] = {
      "wz 1 2 3",              // a field missing
      "wz 1 2 3 4 5",          // a field too many
      "wz 1 2 x 4",            // not a number
      "sl 1.5",                // an integer field with a fraction
      "ks 2",                  // a flag that is neither 0 nor 1
      "ww 0 1 0 1 0 1 0 1 0",  // window numbers are 1..10
      "ww 11 1 0 1 0 1 0 1 0",
      "rz 2 1.0",  // no sensor 2
      "wg 4 1",    // values-g has three entries
  };
  for (const char* command : bad) {
    EXPECT_FALSE(Master.Send(1, command)) << command;
  }
  EXPECT_EQ(Master.Ask(1, "gz"), "0.000000 4095.000000 0.000000 4095.000000");
  EXPECT_EQ(Master.Ask(1, "rl"), "0");
}

// The calibration layout follows the input setting. With "si 0 8 0 0" the second and third fields
// are integers, so 0.5 is refused. After "si 0 3 1 1" all four fields are floats.
TEST_F(ParameterTest, IncrementalSensorChangesTheCalibrationLayout) {
  ASSERT_TRUE(Master.Send(1, "si 0 8 0 0"));
  ASSERT_TRUE(Master.Send(1, "wc 0 0.02 1 1 12.5"));
  EXPECT_EQ(Master.Ask(1, "gc 0"), "0.020000 1 1 12.500000");
  EXPECT_FALSE(Master.Send(1, "wc 0 0.02 0.5 1 12.5"));  // direction is an integer
  ASSERT_TRUE(Master.Send(1, "si 0 3 1 1"));
  ASSERT_TRUE(Master.Send(1, "wc 0 0 10 0.5 9.5"));
  EXPECT_EQ(Master.Ask(1, "gc 0"), "0.000000 10.000000 0.500000 9.500000");
}

// Address 1 takes all ten values of "vn" in one command, and "rn 10" reads back the last one.
// Address 2 accepts ten values for "zv" and refuses a set of three.
TEST_F(ParameterTest, AllTenDisplayValuesAtOnce) {
  ASSERT_TRUE(Master.Send(1, "vn 1 2 3 4 5 6 7 8 9 10"));
  EXPECT_EQ(Master.Ask(1, "rn 10"), "10");
  EXPECT_FALSE(Master.Send(1, "zv 1 2 3 4 5 6 7 8 9 10"));  // OKTAVIS has no "Numerisch 5"
  ASSERT_TRUE(Master.Send(2, "zv 11 12 13 14 15 16 17 18 19 20"));
  EXPECT_EQ(Master.Ask(2, "zr 1"), "11");
  EXPECT_FALSE(Master.Send(2, "zv 1 2 3"));
}

// Every default must already be in its normalised form. For any two rows sharing a family bit,
// where the first row has a query, neither the query nor the set command may repeat with the same
// selector. A row with no query is skipped only as the first of the two.
TEST(ParameterTableTest, EveryPairIsUniqueAndEveryDefaultFitsItsLayout) {
  const auto& table = ParameterTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TParameterDef& a = table[i];
    std::string normal;
    EXPECT_TRUE(NormaliseValue(a.Layout, a.Default, normal)) << a.Key;
    EXPECT_EQ(normal, a.Default) << a.Key << " default is not in the instrument's own form";
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      const TParameterDef& b = table[j];
      if (a.Query.empty() || (a.Families & b.Families) == 0) {
        continue;
      }
      EXPECT_FALSE(a.Query == b.Query && a.Selector == b.Selector) << a.Key << " / " << b.Key;
      EXPECT_FALSE(a.Set == b.Set && a.Selector == b.Selector) << a.Key << " / " << b.Key;
    }
  }
}

// The command pairs the program's parameter transfer uses, written down from
// the transfer's own list rather than from the simulator's table, so that a
// pair the table lacks shows here. Every instrument of a bus of both
// families and all firmware levels runs the rows in order on program 5; "%a"
// stands for the instrument's address.
namespace {

using namespace std::string_view_literals;

// Each row gives the command to send, the query to read it back, and the exact reply. Families and
// MinLevel decide whether an instrument must accept the row at all.
struct TPairCase {
  std::string_view Key;
  std::string_view Set;
  std::string_view Query;
  std::string_view Expected;  // the instrument's normalised value text
  unsigned Families = kForBoth;
  // Compared against the variant's Level, which is FirmwareLevel of its firmware.
  int MinLevel = 0;
  // Both families have the pair; only this value's layout is the family's.
  bool LayoutOnly = false;
};

// clang-format off
const TPairCase kPairs[] = {
    {"name",            "sp 5 Lager_6204_links", "rp",  "5 Lager_6204_li"},
    {"input-x",         "si 0 4 2 1",           "ri 0", "4 2 1"},
    {"input-y",         "si 1 1 5 0",           "ri 1", "1 5 0"},
    {"reference-x",     "rz 0 1,5",             "sz 0", "1.500000"},
    {"reference-y",     "rz 1 -2",              "sz 1", "-2.000000"},
    {"tolerance-x",     "vz 0 0.25",            "lz 0", "0.250000"},
    {"tolerance-y",     "vz 1 3",               "lz 1", "3.000000"},
    {"units",           "su 9 2",               "ru",   "9 2"},
    {"calibration-x",   "wc 0 0 20 0 1.5",      "gc 0", "0.000000 20.000000 0.000000 1.500000"},
    {"calibration-y",   "wc 1 0 10 0 2",        "gc 1", "0.000000 10.000000 0.000000 2.000000"},
    {"incremental",     "is 1 2,5",             "ig",   "1 2.500000", kForBoth, 1},
    {"shunt",           "ss 2",                 "rs",   "2"},
    {"calibration",     "iw 6",                 "ir",   "6 0 0 0"},
    {"calibration",     "dc",                   "ir",   "6 15 3 2024"},
    {"mode",            "wp 0 1 1 0 0 0 0.5 0 1", "gp", "0 1 1 0 0 0.000000 0.500000 0.000000 1.000000"},
    {"sample",          "sm 1",                 "gm",   "1"},
    {"return",          "sk 1",                 "fk",   "1"},
    {"timeout",         "tw 2.5",               "tr",   "2.500000"},
    {"zoom",            "wz 0 25 0 10",         "gz",   "0.000000 25.000000 0.000000 10.000000"},
    {"window03",        "ww 3 2 1,5 2.5 0 6 0 1 0", "gw 3", "2 1.500000 2.500000 0.000000 6.000000 0 1 0"},
    {"statistics",      "dk 3 1",               "df 3", "1"},
    {"help03",          "hs 5 3 1 Kraft zu hoch\0"sv, "hg 5 3 1", "Kraft zu hoch"},
    {"help03",          "hs 5 3 2 \0"sv,        "hg 5 3 2", ""},
    {"switch",          "ws 1 2 3 4 1 0 1 0 0 1 0 1 1 1 0 0", "gs",
                        "1.000000 2.000000 3.000000 4.000000 1 0 1 0 0 1 0 1 1 1 0 0"},
    {"output",          "wo 1 3 2 10 50 1 0 1 0 1 0", "go", "1 3 2 10 50 1 0 1 0 1 0"},
    {"numeric4",        "wy 1",                 "ry",   "1", kForOktavis, 1},
    {"page",            "pw 1",                 "pr",   "1", kForBoth, 1},
    {"lines",           "lw 066",               "lr",   "66", kForBoth, 1},
    {"values-g",        "wg 2 7",               "rg 2", "7", kForBoth, 1},
    {"values-n",        "wn 10 88",             "rn 10", "88", kForBoth, 1},
    {"limit",           "xw 500",               "xr",   "500", kForBoth, 2},
    {"limit2",          "es 4",                 "mr",   "4", kForBoth, 4},
    {"values-5",        "zw 10 135",            "zr 10", "135", kForLevantis},
    {"switch-window",   "zb 1 2 3 4",           "za",   "1 2 3 4", kForLevantis},
    {"switch-electric", "nq 3 4",               "mq",   "3 4", kForLevantis},
    {"switch-minmax",   "kd 0.5 1",             "kr",   "0.500000 1.000000", kForLevantis},
    {"switch-test1",    "zd 1 0.1 0.2 0 0 0 1 1 2 0 0 0 1 3 4 0 5 6", "zc",
                        "1 0.100000 0.200000 0 0.000000 0.000000 1 1.000000 2.000000 "
                        "0 0.000000 0.000000 1 3.000000 4.000000 0 5.000000 6.000000", kForLevantis},
    {"switch-test2",    "zf 1 10 20 0 0 0 1 5 6", "ze",
                        "1 10.000000 20.000000 0 0.000000 0.000000 1 5.000000 6.000000", kForLevantis},
    {"switch-test3",    "zh 1 0.5 0 1",         "zg",   "1 0.500000 0 1.000000", kForLevantis},
    {"switch-test4",    "sq 1 50 80 0 0 0 1 0.1 0.3", "lq",
                        "1 50.000000 80.000000 0 0.000000 0.000000 1 0.100000 0.300000", kForLevantis},
    // Common settings.
    {"language",        "sl 3",                 "rl",   "3"},
    {"reset",           "wr 1",                 "rr",   "1"},
    {"contrast",        "sc 45",                "rc",   "45"},
    {"inverse",         "dw 3",                 "dl",   "3", kForBoth, 1},
    {"display",         "wd 1 0 1 0 1 0",       "gd",   "1 0 1 0 1 0", kForOktavis, 0, true},
    {"display",         "wd 1 0 1 0 1 0 1 1",   "gd",   "1 0 1 0 1 0 1 1", kForLevantis, 0, true},
    {"curve-family",    "ks 1",                 "kl",   "1", kForBoth, 1},
    {"units",           "du kNcm2 mm",          "uu",   "kNcm mm"},
    {"passwords",       "wk 0042 1234 0 1",     "gk",   "42 1234 0 1"},
    {"access",          "wa 1 0 1 0 1 0 1 0 1 0 1 1 0 1 0 1 0 1 0 1 0 0", "ga",
                        "1 0 1 0 1 0 1 0 1 0 1 1 0 1 0 1 0 1 0 1 0 0"},
    {"profibus",        "ps 12 1 2",            "pf",   "12 1 2"},
    {"program",         "sp 5",                 "rp",   "5 Lager_6204_li"},
    {"date",            "sd 24 12 2031",        "rd",   "24 12 2031"},
    {"time",            "st 18 30 5",           "rt",   "18 30 5"},
    {"address",         "wu 1 9600 0 0 %a 1",   "gu",   "1 9600 0 0 %a 1"},
};
// clang-format on

struct TVariant {
  // One instrument on the pair-test bus; its address is its position in kVariants, counting from
  // 1.
  int Family;
  int Firmware;
  // The level FirmwareLevel is expected to give for Firmware; the test asserts this before relying
  // on it.
  int Level;
};

const TVariant kVariants[] = {
    {kFamilyOktavis, 200105, 0}, {kFamilyOktavis, 200250, 1},  {kFamilyOktavis, 200350, 2},
    {kFamilyOktavis, 200901, 4}, {kFamilyLevantis, 200601, 3}, {kFamilyLevantis, 200901, 4},
};

// Only the first "%a" is replaced, by the address in decimal. Text without it is returned
// unchanged.
std::string ForAddress(std::string_view text, int address) {
  std::string out(text);
  std::size_t at = out.find("%a");
  if (at != std::string::npos) {
    out.replace(at, 2, std::to_string(address));
  }
  return out;
}

}  // namespace

// Rows run in array order, and some replies depend on earlier rows. The second "calibration" reply
// carries the 6 from "iw 6", and "program" carries the name set by the first row. The fixed wall
// clock makes the date stamped by "dc" predictable.
TEST(ParameterPairTest, EveryTransferPairAnswersByFamilyAndLevel) {
  TSimBus bus;
  TTestMaster master(bus);
  int address = 0;
  for (const TVariant& v : kVariants) {
    // Pre-increment numbers the instruments 1..6 in kVariants order, which the second loop
    // repeats.
    TInstrumentConfig config = TestInstrument(v.Family, v.Firmware, ++address);
    config.Identity.Hardware = 0x11;  // with PROFIBUS
    auto instrument = std::make_unique<TSimInstrument>(config);
    instrument->SetWallClock([] { return int64_t{1710504000}; });  // 2024-03-15 12:00 UTC
    ASSERT_EQ(FirmwareLevel(v.Firmware), v.Level);
    ASSERT_TRUE(bus.Add(std::move(instrument)));
  }
  // The counter is reset so the second loop addresses the same instruments in the same order.
  address = 0;
  for (const TVariant& v : kVariants) {
    ++address;
    SCOPED_TRACE(std::to_string(v.Family) + " level " + std::to_string(v.Level));
    ASSERT_TRUE(master.Send(address, "em 0"));
    for (const TPairCase& c : kPairs) {
      unsigned family = v.Family == kFamilyLevantis ? kForLevantis : kForOktavis;
      // A row applies only when its family mask includes this instrument's family and the firmware
      // level reaches MinLevel.
      bool has = (c.Families & family) != 0 && v.Level >= c.MinLevel;
      std::string set = ForAddress(c.Set, address);
      std::string query = ForAddress(c.Query, address);
      // Acceptance must match availability exactly. An instrument that lacks the pair has to
      // refuse the set.
      EXPECT_EQ(master.Send(address, set), has) << c.Key << ": " << set;
      // The query is sent even when the pair does not apply, so refusal of the query is checked
      // too.
      std::string reply = master.Ask(address, query);
      if (has) {
        EXPECT_EQ(reply, ForAddress(c.Expected, address)) << c.Key << ": " << query;
      } else if (c.LayoutOnly) {
        EXPECT_NE(reply, ForAddress(c.Expected, address)) << c.Key << ": " << query;
        EXPECT_EQ(reply.find("<failed"), std::string::npos) << c.Key << ": " << query;
      } else {
        // The query must be refused, so the reply has to begin with the failure prefix.
        EXPECT_EQ(reply.rfind("<failed: request answered with", 0), 0U)
            << c.Key << ": " << query << " gave " << reply;
      }
    }
    // A written program is initialised: "ip" needs nothing more.
    EXPECT_TRUE(master.Send(address, "ip"));
    // Each instrument's rows are bracketed by "em 0" and "em 1", and both must be accepted.
    EXPECT_TRUE(master.Send(address, "em 1"));
  }
}

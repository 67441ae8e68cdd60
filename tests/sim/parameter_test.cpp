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
  sent.clear();
  expected.clear();
  for (std::size_t i = 0; i < layout.size(); ++i) {
    std::string s, e;
    int n = seed + static_cast<int>(i);
    switch (layout[i]) {
      case 'i':
        s = e = std::to_string(n % 5 + 2);  // sensor types stay analog
        break;
      case 'b':
        s = e = (n % 2 == 0) ? "1" : "0";
        break;
      case 'f':
        s = std::to_string(n) + ",25";
        e = std::to_string(n) + ".250000";
        break;
      case 'u':
        s = "kNcm";
        e = "kNcm";
        break;
      default:
        s = e = "Text_" + std::to_string(n);
        break;
    }
    sent += (i == 0 ? "" : " ") + s;
    expected += (i == 0 ? "" : " ") + e;
  }
}

std::string WithArgument(std::string_view command, const TParameterDef& def, int entry) {
  std::string text(command);
  if (!def.Selector.empty()) {
    text += " " + std::string(def.Selector);
  } else if (def.Entries > 0) {
    text += " " + std::to_string(entry);
  }
  return text;
}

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
  int AddressOf(const TParameterDef& def) const {
    return (def.Families & kForOktavis) != 0 ? 1 : 2;
  }

  TSimBus Bus;
  TTestMaster Master{Bus};
};

}  // namespace

TEST_F(ParameterTest, EverySetValueComesBackFromItsQuery) {
  int pairs = 0;
  int seed = 3;
  for (const TParameterDef& def : ParameterTable()) {
    if (def.Query.empty()) {
      continue;
    }
    int address = AddressOf(def);
    int entries = def.Entries > 0 ? def.Entries : 1;
    for (int entry = 1; entry <= entries; ++entry) {
      std::string sent, expected;
      MakeValue(def.Layout, seed++, sent, expected);
      std::string set = WithArgument(def.Set, def, entry) + " " + sent;
      std::string query = WithArgument(def.Query, def, entry);
      ASSERT_TRUE(Master.Send(address, set)) << def.Key << ": " << set;
      EXPECT_EQ(Master.Ask(address, query), expected) << def.Key << ": " << query;
      ++pairs;
    }
  }
  EXPECT_GE(pairs, 80);
}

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

TEST_F(ParameterTest, IncrementalSensorChangesTheCalibrationLayout) {
  ASSERT_TRUE(Master.Send(1, "si 0 8 0 0"));
  ASSERT_TRUE(Master.Send(1, "wc 0 0.02 1 1 12.5"));
  EXPECT_EQ(Master.Ask(1, "gc 0"), "0.020000 1 1 12.500000");
  EXPECT_FALSE(Master.Send(1, "wc 0 0.02 0.5 1 12.5"));  // direction is an integer
  ASSERT_TRUE(Master.Send(1, "si 0 3 1 1"));
  ASSERT_TRUE(Master.Send(1, "wc 0 0 10 0.5 9.5"));
  EXPECT_EQ(Master.Ask(1, "gc 0"), "0.000000 10.000000 0.500000 9.500000");
}

TEST_F(ParameterTest, AllTenDisplayValuesAtOnce) {
  ASSERT_TRUE(Master.Send(1, "vn 1 2 3 4 5 6 7 8 9 10"));
  EXPECT_EQ(Master.Ask(1, "rn 10"), "10");
  EXPECT_FALSE(Master.Send(1, "zv 1 2 3 4 5 6 7 8 9 10"));  // OKTAVIS has no "Numerisch 5"
  ASSERT_TRUE(Master.Send(2, "zv 11 12 13 14 15 16 17 18 19 20"));
  EXPECT_EQ(Master.Ask(2, "zr 1"), "11");
  EXPECT_FALSE(Master.Send(2, "zv 1 2 3"));
}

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

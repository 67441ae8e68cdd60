#include "parameters/parameter_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ini_store.h"
#include "common/scramble.h"

namespace {

TIniStore Store(const std::string& text) {
  TIniStore store;
  store.LoadFromText(text);
  return store;
}

}  // namespace

TEST(ParameterDiffTest, ValuesCompareAsTheProgramReadsThem) {
  const struct {
    const char* section;
    const char* key;
    const char* left;
    const char* right;
    bool differs;
  } cases[] = {
      {"COMMON", "contrast", "60", "60", false},
      {"COMMON", "contrast", "60", "61", true},
      {"COMMON", "contrast", " 60 ", "60", false},
      {"PROGRAM 00", "zoom", "0.000000 4095.000000 0 4095", "0 4095.0 0.0 4.095e3", false},
      {"PROGRAM 00", "zoom", "0.000000 4095.000000 0 4095", "0 4095 0 4096", true},
      {"PROGRAM 00", "reference-x", "1,5", "1.500000", false},
      {"PROGRAM 00", "reference-x", "1.5", "1.500001", true},
      // A missing trailing field reads as 0, so does an empty value.
      {"PROGRAM 00", "incremental", "1 0.000000", "1", false},
      {"PROGRAM 00", "incremental", "1 0.5", "1", true},
      {"PROGRAM 00", "shunt", "", "0", false},
      // The calibration date is a field like any other.
      {"PROGRAM 00", "calibration", "12 1 3 2024", "12", true},
      {"PROGRAM 00", "statistics", "1,0,_,_,_,_,_,_,_,_", "1|0|_ _ _ _ _ _ _ _", false},
      {"PROGRAM 00", "statistics", "1,0,_", "1,_,_", true},
      {"PROGRAM 00", "values-n", "9,10", "9,10,0,0", false},
      // Texts: no number rules, no case folding.
      {"PROGRAM 00", "name", "Welle_A", "Welle A", true},
      {"PROGRAM 00", "name", "007", "7", true},
      {"PROGRAM 00", "help01", "Bei_1|x", "Bei_1|x", false},
      {"PROGRAM 00", "help01", "Bei_1|x", "bei_1|x", true},
      {"COMMON", "units", "mm XXXX", "MM XXXX", true},
      // Program units are codes, not texts.
      {"PROGRAM 00", "units", "09 1", "9 1", false},
      {"PROGRAM 00", "mode", "0 1 0 0 0 0.0 0.5 0.0 1.0", "0 1 0 0 0 0 0.500000 0 1", false},
      {"PROGRAM 00", "mode", "0 1 0", "0 1 x", true},
  };
  for (const auto& c : cases) {
    const std::string head = std::string("[") + c.section + "]\r\n" + c.key + "=";
    const auto rows =
        CompareParameterStores(Store(head + c.left + "\r\n"), Store(head + c.right + "\r\n"));
    ASSERT_EQ(rows.size(), 1u) << c.key;
    EXPECT_EQ(rows[0].Differs, c.differs)
        << c.section << "/" << c.key << ": \"" << c.left << "\" vs \"" << c.right << "\"";
    EXPECT_EQ(rows[0].Section, c.section);
    EXPECT_EQ(rows[0].Key, c.key);
  }
}

TEST(ParameterDiffTest, RowsFollowLeftThenWhatOnlyRightHasAndSkipOtherSections) {
  const TIniStore left = Store(
      "[COMMON]\r\nlanguage=0\r\ncontrast=60\r\nprogram=1\r\n\r\n"
      "[PROGRAM 03]\r\nname=Lager\r\nshunt=0\r\n\r\n"
      "[SECURITY]\r\nInfo=OKTAVIS 6148\r\nDate=100\r\nSignature=5\r\n\r\n"
      "[tara]\r\nx=1\r\n\r\n");
  const TIniStore right = Store(
      "[program 07]\r\nname=Welle\r\n\r\n"
      "[common]\r\nProgram=1\r\nCONTRAST=61\r\nreset=1\r\n\r\n"
      "[SECURITY]\r\nInfo=LEVANTIS 2875\r\nDate=200\r\n\r\n"
      "[tara]\r\nx=2\r\n\r\n");
  const std::vector<TParameterDifference> expected = {
      {"COMMON", "language", "0", "", true},     {"COMMON", "contrast", "60", "61", true},
      {"COMMON", "program", "1", "1", false},    {"COMMON", "reset", "", "1", true},
      {"PROGRAM 03", "name", "Lager", "", true}, {"PROGRAM 03", "shunt", "0", "", true},
      {"PROGRAM 07", "name", "", "Welle", true},
  };
  EXPECT_EQ(CompareParameterStores(left, right), expected);
  EXPECT_TRUE(AnyDifference(expected));

  // The same store against itself: every row equal, SECURITY never looked at.
  const auto same = CompareParameterStores(left, left);
  EXPECT_EQ(same.size(), 5u);
  EXPECT_FALSE(AnyDifference(same));
}

TEST(ParameterDiffTest, SingleProgramSectionAndDuplicateKeys) {
  // A duplicate key means nothing to the store (the first is read), so it
  // gives no row of its own.
  const auto rows = CompareParameterStores(Store("[PROGRAM]\r\nname=A\r\nname=B\r\n\r\n"),
                                           Store("[PROGRAM]\r\nname=A\r\n\r\n"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (TParameterDifference{"PROGRAM", "name", "A", "A", false}));
}

TEST(ParameterDiffTest, PasswordsAreComparedUnscrambledAndNeverShown) {
  const std::string same1 = ScrambleText("0123 5816 6925 1");
  const std::string same2 = ScrambleText("123 5816 6925 1");
  const std::string other = ScrambleText("0124 5816 6925 1");
  ASSERT_NE(same1, same2);
  const auto Row = [](const std::string& left, const std::string& right) {
    auto head = [](const std::string& value) {
      return value == "-" ? std::string("[COMMON]\r\nlanguage=0\r\n")
                          : "[COMMON]\r\npasswords=" + value + "\r\n";
    };
    const auto rows = CompareParameterStores(Store(head(left)), Store(head(right)));
    EXPECT_EQ(rows.size(), left == "-" || right == "-" ? 2u : 1u);
    for (const TParameterDifference& row : rows) {
      if (row.Key == "passwords") {
        return row;
      }
    }
    return TParameterDifference{};
  };

  EXPECT_EQ(Row(same1, same2),
            (TParameterDifference{"COMMON", "passwords", "(gleich)", "(gleich)", false}));
  const TParameterDifference changed = Row(same1, other);
  EXPECT_EQ(changed,
            (TParameterDifference{"COMMON", "passwords", "(verschieden)", "(verschieden)", true}));
  // Missing on one side: differs, and the side that has it still shows no
  // digits.
  EXPECT_EQ(Row(same1, "-"),
            (TParameterDifference{"COMMON", "passwords", "(verschieden)", "", true}));
  // A damaged value reads as no passwords: it differs from real ones, and
  // two damaged values differ only when their texts do.
  EXPECT_TRUE(Row("garbage", same1).Differs);
  EXPECT_FALSE(Row("garbage", "garbage").Differs);
  EXPECT_TRUE(Row("garbage", "rubbish").Differs);

  // The cleartext appears nowhere in what would be printed or shown.
  for (const TParameterDifference& row :
       CompareParameterStores(Store("[COMMON]\r\npasswords=" + same1 + "\r\n"),
                              Store("[COMMON]\r\npasswords=" + other + "\r\n"))) {
    EXPECT_EQ(row.Left.find("0123"), std::string::npos);
    EXPECT_EQ(row.Right.find("0124"), std::string::npos);
    EXPECT_EQ(row.Left.find(same1), std::string::npos);
  }
}

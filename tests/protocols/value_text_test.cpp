/*
 * Checks the program-wide value formatting: decimals chosen from significant figures and a range,
 * numbers with a decimal character and unit, per-axis decimals, the limits SetDisplayFormat keeps,
 * reading display text back, rounding to a nice value, and the fixed result, window-type and
 * numeric-ident texts. The fixture puts a default format in place before each test and the saved
 * one back after it. It also holds no translator, so every text comes out untranslated unless a
 * test installs one through TTranslatorScope.
 */
#include "protocols/value_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <limits>

#include "platform/translation.h"
#include "settings/setup_logic.h"

namespace {

// Installs a translator for its own lifetime and puts back whichever was active before, so nested
// scopes unwind in reverse order.
class TTranslatorScope {
 public:
  explicit TTranslatorScope(const TTranslator* translator) : previous_(ProgramTranslator()) {
    SetProgramTranslator(translator);
  }
  ~TTranslatorScope() { SetProgramTranslator(previous_); }

 private:
  const TTranslator* previous_;
};

// The format is program-wide; every test leaves it as it found it.
class ValueTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetValueTextFormat(TValueTextFormat{}); }
  void TearDown() override { SetValueTextFormat(saved_); }

 private:
  // Captured when the fixture is built, before SetUp replaces the format, so TearDown can restore
  // what the program had.
  TValueTextFormat saved_ = ValueTextFormat();
  // A null translator for the whole test, restored when the fixture is destroyed after TearDown.
  TTranslatorScope untranslated_{nullptr};
};

// The decimals follow the distance between A and B: with six significant figures a distance of 100
// leaves 3 and 1000 leaves 2, and the count never drops below 0. A negative significant count, a
// zero distance or an infinite one give -1.
TEST_F(ValueTextTest, AutoDecimals) {
  const struct {
    int Significant;
    double A, B;
    int Decimals;
  } cases[] = {
      {6, 100, 0, 3},      {4, 20000, 0, 0},
      {6, 0, 1000, 2},     {4, 100000, 0, 0},
      {6, 0.5, 0, 5},      {4, 0, 0.05, 4},
      {-1, 100, 0, -1},    {6, 5, 5, -1},
      {6, -2.5, -2.5, -1}, {6, 0, std::numeric_limits<double>::infinity(), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutoDecimals(c.Significant, c.A, c.B), c.Decimals)
        << c.Significant << " " << c.A << " " << c.B;
  }
}

// Negative decimals mean at most that many with trailing zeros dropped (1.5 gives "1,5"), and
// positive ones a fixed count. A value that rounds to zero loses its sign, and a non-empty unit
// follows after a space.
TEST_F(ValueTextTest, ValueTextDecimals) {
  const struct {
    char DecimalChar;
    int Decimals;
    const char* Unit;
    double Value;
    const char* Text;
  } cases[] = {
      {',', -3, "kN", 1.5, "1,5 kN"},
      {',', 2, "", 1.0, "1,00"},
      {'.', -3, "", 2.0, "2"},
      {',', -6, "", 100.0, "100"},  // zeros before the point stay
      {',', -3, "", 1234.5678, "1234,568"},
      {'.', -2, "mm", -0.001, "0 mm"},
      {'.', 0, "N", 7.0, "7 N"},
      {',', 3, "", -12.3456, "-12,346"},
  };
  for (const auto& c : cases) {
    // Only the decimal character varies here; the decimals come from each case.
    SetDisplayFormat(c.DecimalChar, 6, -1);
    EXPECT_EQ(ValueTextDecimals(c.Decimals, QString::fromLatin1(c.Unit), c.Value),
              QString::fromLatin1(c.Text))
        << c.Value;
  }
}

TEST_F(ValueTextTest, ValueTextTakesAxisDecimalsOnlyWhenSet) {
  SetDisplayFormat(',', -3, 6);
  SetAxisDecimals(0, 100, 0, 20000);  // X 3 decimals, Y 1
  EXPECT_EQ(ValueText(QString(), kAxisX, 1.26), QStringLiteral("1,260"));
  EXPECT_EQ(ValueText(QStringLiteral("kN"), kAxisY, 1.26), QStringLiteral("1,3 kN"));
  // Axis 0 is neither X nor Y, so it keeps the default of up to three decimals.
  EXPECT_EQ(ValueText(QString(), 0, 1.26), QStringLiteral("1,26"));

  // A zero range leaves the axis on the default decimals.
  SetAxisDecimals(5, 5, 0, 20000);
  // A zero X range gives AutoDecimals -1, so X falls back to the default while Y keeps its single
  // decimal.
  EXPECT_EQ(ValueText(QString(), kAxisX, 1.26), QStringLiteral("1,26"));
  EXPECT_EQ(ValueText(QString(), kAxisY, 1.26), QStringLiteral("1,3"));

  // Without significant figures both axes take the default.
  SetDisplayFormat('.', 2, -1);
  SetAxisDecimals(0, 100, 0, 20000);
  EXPECT_EQ(ValueText(QString(), kAxisX, 1.26), QStringLiteral("1.26"));
  EXPECT_EQ(ValueText(QString(), kAxisY, 1.26), QStringLiteral("1.26"));
}

// A decimal character other than point or comma becomes a comma, and decimals are held to -6..6.
// Significant figures of 2 rise to 4, 11 falls to 10 and -5 becomes -1.
TEST_F(ValueTextTest, SetDisplayFormatKeepsValuesInTheirRanges) {
  const struct {
    char DecimalChar;
    int Decimals, Significant;
    TValueTextFormat Expected;
  } cases[] = {
      {'.', 3, 8, {'.', 3, 8}},     {',', -6, 4, {',', -6, 4}}, {';', 9, 2, {',', 6, 4}},
      {'.', -9, -5, {'.', -6, -1}}, {'.', 0, 11, {'.', 0, 10}},
  };
  for (const auto& c : cases) {
    SetDisplayFormat(c.DecimalChar, c.Decimals, c.Significant);
    EXPECT_EQ(ValueTextFormat(), c.Expected) << c.DecimalChar << c.Decimals << c.Significant;
  }
  SetDisplayFormat(TDisplayFormat{'.', -2, 5});
  EXPECT_EQ(ValueTextFormat(), (TValueTextFormat{'.', -2, 5}));
}

// Text is read leniently: the active decimal character counts as the point, and with a comma
// active a point does too. Other commas, spaces, letters and the unit are skipped, and a second
// point is dropped, so "2,5,1" gives 2.51. Text with no readable number, such as "abc" or "--1",
// gives 0.
TEST_F(ValueTextTest, DisplayTextToFloat) {
  const struct {
    char DecimalChar;
    const char* Text;
    double Value;
  } cases[] = {
      {',', "1,5", 1.5},    {',', "-2,25 kN", -2.25}, {',', "", 0.0},
      {',', "abc", 0.0},    {',', "1.5", 1.5},        {',', "1 234,5", 1234.5},
      {',', "2,5,1", 2.51}, {'.', "1,5", 15.0},       {'.', " -0.125 mm", -0.125},
      {'.', "--1", 0.0},    {',', "1e3", 13.0},
  };
  for (const auto& c : cases) {
    SetDisplayFormat(c.DecimalChar, 6, -1);
    EXPECT_DOUBLE_EQ(DisplayTextToFloat(QString::fromLatin1(c.Text)), c.Value) << c.Text;
  }
}

// The rounding step grows with the size of the range, whose sign is ignored: 12.34 becomes 12 over
// 100 and 12.5 over 500, and 123.4 becomes 120 over 1000 and 125 over 2500. A zero range leaves
// the value as it is.
TEST_F(ValueTextTest, NiceValue) {
  const struct {
    double Range, Value, Nice;
  } cases[] = {
      {100, 12.34, 12},       {80, 12.34, 12},    {500, 12.34, 12.5}, {0, 3.3, 3.3},
      {1000, 123.4, 120},     {2500, 123.4, 125}, {100, -12.34, -12}, {-100, 12.34, 12},
      {0.05, 0.01234, 0.012}, {9, 1.26, 1.3},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(NiceValue(c.Range, c.Value), c.Nice, 1e-12) << c.Range << " " << c.Value;
  }
}

// Code -1 has no result text, 0 reads IO, and 3 and -7 read NIO; the code in brackets is appended
// even when the text is empty.
TEST_F(ValueTextTest, ResultAndErrorCodeTexts) {
  const struct {
    int Code;
    const char* Result;
    const char* WithCode;
  } cases[] = {
      {-1, "", " (-1)"},
      {0, "IO", "IO (0)"},
      {3, "NIO", "NIO (3)"},
      {-7, "NIO", "NIO (-7)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultText(c.Code), QString::fromLatin1(c.Result)) << c.Code;
    EXPECT_EQ(ResultCodeText(c.Code), QString::fromLatin1(c.WithCode)) << c.Code;
  }
  // Error codes print as 0x and eight lowercase hex digits, so -2 shows as its unsigned 32-bit
  // value.
  EXPECT_EQ(ErrorCodeText(0x2A), QStringLiteral("0x0000002a"));
  EXPECT_EQ(ErrorCodeText(0xFFFFFFFFu), QStringLiteral("0xffffffff"));
  EXPECT_EQ(ErrorCodeText(static_cast<uint32_t>(-2)), QStringLiteral("0xfffffffe"));
}

// Types 8, 9, 12 and -1 have neither name nor letter, and type 0 has a name but no letter.
TEST_F(ValueTextTest, WindowTypeTexts) {
  const struct {
    int Type;
    const char* Name;
    const char* Letter;
  } cases[] = {
      {0, "Aus", ""},
      {1, "Durchlauf", "(D)"},
      {2, "Hysterese", "(H)"},
      {3, "Gradient", "(G)"},
      {6, "Nicht", "(N)"},
      {7, "Letzt", "(L)"},
      {10, "S-Positiv", "(+)"},
      {11, "S-Negativ", "(-)"},
      {8, "", ""},
      {9, "", ""},
      {12, "", ""},
      {-1, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowTypeName(c.Type), QString::fromUtf8(c.Name)) << c.Type;
    EXPECT_EQ(WindowTypeLetter(c.Type), QString::fromUtf8(c.Letter)) << c.Type;
  }
}

// With English selected, the third tab-separated column of a matching line is returned; the code
// in brackets and the F1 prefix stay outside the translated text.
TEST_F(ValueTextTest, TextsFollowTheLanguage) {
  TTranslator english;
  english.LoadFromText(
      "Hysterese\tHysterese\tHysteresis\n(D)\t(D)\t(P)\nNIO\tNIO\tNOK\n"
      "Eintritt (X)\tEintritt (X)\tEntry (X)\n");
  english.SetLanguage(TTranslator::kEnglish);
  TTranslatorScope scope(&english);
  EXPECT_EQ(WindowTypeName(2), QStringLiteral("Hysteresis"));
  EXPECT_EQ(WindowTypeLetter(1), QStringLiteral("(P)"));
  EXPECT_EQ(ResultCodeText(2), QStringLiteral("NOK (2)"));
  EXPECT_EQ(NumericIdentName(9), QStringLiteral("F1 Entry (X)"));
}

// Ids 9 to 88 form ten blocks of eight, so 17 opens F2 and 88 closes F10. Ids 89 to 128 alternate
// X and Y for twenty switching events, 129 to 147 each have a single name, and 148 has none.
TEST_F(ValueTextTest, NumericIdentNames) {
  const struct {
    int Id;
    const char* Name;
  } cases[] = {
      {0, "Keine Anzeige"},
      {2, "Y-Minimum (Y)"},
      {8, "Letzter Wert (Y)"},
      {9, "F1 Eintritt (X)"},
      {16, "F1 Maximum (Y)"},
      {17, "F2 Eintritt (X)"},
      {88, "F10 Maximum (Y)"},
      {89, "1. Schaltvorgang (X)"},
      {90, "1. Schaltvorgang (Y)"},
      {128, "20. Schaltvorgang (Y)"},
      {129, "Vorlaufweg"},
      {138, "Differenzkraft"},
      {142, "1. Schaltvorg. rücklaufende Kurve (Y)"},
      {147, "Differenzweg (elektrisch)"},
      {148, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumericIdentName(c.Id), QString::fromUtf8(c.Name)) << c.Id;
  }
}

// Ids tied to the X or Y axis take the unit passed in for that axis, while 143 to 145 have their
// own units whatever is passed.
TEST_F(ValueTextTest, NumericIdentUnits) {
  const QString x = QStringLiteral("mm");
  const QString y = QStringLiteral("kN");
  const struct {
    int Id;
    const char* Unit;
  } cases[] = {
      {0, ""},     {1, "mm"},      {2, "kN"},   {9, "mm"},       {88, "kN"},
      {89, "mm"},  {128, "kN"},    {129, "mm"}, {134, "mm"},     {135, "kN"},
      {138, "kN"}, {139, "mm"},    {142, "kN"}, {143, "t/[ms]"}, {144, "t/[ms]"},
      {145, "%"},  {146, "kN/mm"}, {147, "mm"}, {148, ""},       {-1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumericIdentUnit(c.Id, x, y), QString::fromLatin1(c.Unit)) << c.Id;
  }
}

}  // namespace

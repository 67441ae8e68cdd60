/*
 * Checks FormatTrace's text rules for each kind of argument, and how LogMessage and LogTrace reach
 * the installed log target. Scoped targets nest: the innermost one receives messages until its
 * scope ends, and with no target installed messages are dropped. A target whose Accepts refuses
 * the trace level receives no trace writes.
 */
#include "platform/log_message.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

// Outside the anonymous namespace so that the class name reads plainly.
class TTraceBase {
 public:
  // The virtual destructor makes the class polymorphic, so a base pointer to a TTraceForm reports
  // the derived class name, as the expectations require.
  virtual ~TTraceBase() = default;
};
class TTraceForm : public TTraceBase {};

namespace {

// Curve has the value 3 rather than 1, which shows that an enum prints its underlying number and
// not its position.
enum class TSampleMode { Off = 0, Curve = 3 };

TEST(LogTraceFormat, ArgumentsFollowTheirTypeRules) {
  const TTraceForm form;
  const TTraceBase* base = &form;
  const TTraceBase* none = nullptr;
  QObject object;
  const std::string text = "Wert";
  const char* nullText = nullptr;

  // The name is followed by ": " and the arguments joined with ", ", and with no arguments the
  // colon is left out. Characters and person-facing texts are converted to the log's single-byte
  // code page, and a character it cannot hold, such as the last one in the character case, becomes
  // "?". Null pointers and null texts print nothing between their commas. Numbers switch to a
  // capital-E exponent at 1e15 but not at 123456789012345, and negative zero prints as 0.
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      {FormatTrace("TSetupForm.LoadInit"), "TSetupForm.LoadInit"},
      {FormatTrace("TUserIni.WriteString", "GENERAL", text, std::string_view("x y")),
       "TUserIni.WriteString: GENERAL, Wert, x y"},
      // integers, 64-bit integers, bytes are numbers, booleans
      {FormatTrace("T.I", 42, -7, std::numeric_limits<int64_t>::min(),
                   std::numeric_limits<uint64_t>::max(), uint8_t{200}, int8_t{-3}),
       "T.I: 42, -7, -9223372036854775808, 18446744073709551615, 200, -3"},
      {FormatTrace("T.B", true, false), "T.B: 1, 0"},
      {FormatTrace("T.E", TSampleMode::Curve), "T.E: 3"},
      // characters as themselves, in the code page of the log
      {FormatTrace("T.C", 'x', '\xE4', U'\u00FC', QChar(0x20AC), U'\u4E2D'),
       "T.C: x, \xE4, \xFC, \x80, ?"},
      // shortest general form
      {FormatTrace("T.F", 0.1, 1.5, 100.0, -2.25, 0.1f, 1.0 / 3.0),
       "T.F: 0.1, 1.5, 100, -2.25, 0.1, 0.3333333333333333"},
      {FormatTrace("T.F", 123456789012345.0, 1e15, 1e-5, 1.5e-6, -0.0, 2.5e300),
       "T.F: 123456789012345, 1E15, 0.00001, 1.5E-6, 0, 2.5E300"},
      {FormatTrace("T.F", std::nan(""), -INFINITY), "T.F: NAN, -INF"},
      // texts unchanged; person-facing texts arrive in the log's code page
      {FormatTrace("T.S", QString::fromUtf8("Größe"), std::filesystem::path("/tmp/Bänder"),
                   nullText, ""),
       "T.S: Gr\xF6\xDF"
       "e, /tmp/B\xE4nder, , "},
      // objects and classes by their class name
      {FormatTrace("T.O", &form, base, none, typeid(TTraceForm), &object,
                   &QObject::staticMetaObject),
       "T.O: TTraceForm, TTraceForm, , TTraceForm, QObject, QObject"},
      {FormatTrace("T.O", form), "T.O: TTraceForm"},
      // variants by their text form
      {FormatTrace("T.V", QVariant(42), QVariant(QString("abc")), QVariant(true)),
       "T.V: 42, abc, true"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

class TRefusingTarget : public ILogTarget {
 public:
  // Counts every write whatever its level, so the count shows whether a trace was passed on at
  // all.
  void Write(int, std::string_view) override { ++writes; }
  // Refuses kTraceLevel and above, so traces are refused while ordinary levels such as 4 still
  // pass.
  bool Accepts(int level) const override { return level < kTraceLevel; }
  int writes = 0;
};

TEST(LogTarget, MessagesReachTheInstalledTargetOnly) {
  LogMessage(1, "no target: dropped");
  TLogRecorder outer;
  TLogRecorder inner;
  {
    TScopedLogTarget first(&outer);
    LogMessage(4, "to outer");
    {
      TScopedLogTarget second(&inner);
      // LogTrace sends its text at kTraceLevel, formatted as in FormatTrace, which is why the
      // inner recorder holds "TLoop.ReadData: 3" at that level.
      LogTrace("TLoop.ReadData", 3);
    }
    LogMessage(5, "to outer again");
  }
  LogMessage(1, "dropped again");

  using E = TLogRecorder::TEntry;
  EXPECT_EQ(outer.Entries(), (std::vector<E>{{4, "to outer"}, {5, "to outer again"}}));
  EXPECT_EQ(inner.Entries(), (std::vector<E>{{kTraceLevel, "TLoop.ReadData: 3"}}));
}

TEST(LogTarget, TracesAreSkippedWhenTheTargetRefusesTheirLevel) {
  TRefusingTarget target;
  TScopedLogTarget installed(&target);
  LogTrace("TLoop.Execute");
  EXPECT_EQ(target.writes, 0);
  LogMessage(4, "warning");
  EXPECT_EQ(target.writes, 1);
}

}  // namespace

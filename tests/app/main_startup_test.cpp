/*
 * Checks the start-up helpers that read the command line and time the window's minimising.
 * ParseCommandLineMarkers turns the arguments into a start override and a star flag.
 * StartsMeasuringAfterStart combines that override with the stored setting. TMinimiseCounter
 * counts timer ticks after a request.
 */
#include "app/main_startup.h"

#include <gtest/gtest.h>

TEST(CommandLineMarkersTest, LaterArgumentsOverrideEarlierOnes) {
  struct TCase {
    QStringList arguments;
    TCommandLineMarkers markers;
  };
  // Within one argument a minus wins wherever it stands, so "+-" and "-+" both give -1. Across
  // arguments the last one with a sign decides. A star sets the flag alone or mixed with a sign,
  // as in "/start+*", and plain words change nothing.
  const TCase cases[] = {
      {{}, {0, false}},
      {{QStringLiteral("+")}, {1, false}},
      {{QStringLiteral("-")}, {-1, false}},
      {{QStringLiteral("+-")}, {-1, false}},
      {{QStringLiteral("-+")}, {-1, false}},
      {{QStringLiteral("+"), QStringLiteral("-")}, {-1, false}},
      {{QStringLiteral("-"), QStringLiteral("+")}, {1, false}},
      {{QStringLiteral("*")}, {0, true}},
      {{QStringLiteral("/start+*")}, {1, true}},
      {{QStringLiteral("*"), QStringLiteral("plain")}, {0, true}},
      {{QStringLiteral("file.inf")}, {0, false}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParseCommandLineMarkers(c.arguments), c.markers)
        << c.arguments.join(' ').toStdString();
  }
}

TEST(CommandLineMarkersTest, AutostartSettingAppliesOnlyWithoutAMarker) {
  struct TCase {
    int override;
    bool setting;
    bool starts;
  };
  // Override 1 always starts and -1 never does; only 0 leaves the choice to the setting.
  for (const TCase c : {TCase{0, false, false},
                        {0, true, true},
                        {1, false, true},
                        {1, true, true},
                        {-1, true, false},
                        {-1, false, false}}) {
    EXPECT_EQ(StartsMeasuringAfterStart(c.override, c.setting), c.starts)
        << c.override << " " << c.setting;
  }
}

TEST(MinimiseCounterTest, MinimisesNineteenTicksAfterTheRequestIsSeen) {
  TMinimiseCounter counter;
  for (int tick = 0; tick < 50; ++tick) {
    EXPECT_FALSE(counter.Tick());
  }
  counter.Request();
  EXPECT_FALSE(counter.Tick());  // the tick that takes the request
  int ticks = 0;
  while (!counter.Tick()) {
    ASSERT_LT(++ticks, 100);
  }
  // The count runs from the tick after the one that takes the request. A true on the nineteenth
  // such tick leaves ticks at 18, and 18 + 1 equals kMinimiseTicks.
  EXPECT_EQ(ticks + 1, kMinimiseTicks);
  EXPECT_EQ(kMinimiseTicks, 19);
  for (int tick = 0; tick < 50; ++tick) {
    EXPECT_FALSE(counter.Tick()) << "only once per request";
  }
}

TEST(MinimiseCounterTest, RequestDuringTheCountRestartsIt) {
  TMinimiseCounter counter;
  counter.Request();
  counter.Tick();
  for (int tick = 0; tick < 10; ++tick) {
    counter.Tick();
  }
  // A second request during the count is taken on the next tick, and the full nineteen ticks start
  // again from there, so the first count never fires.
  counter.Request();
  EXPECT_FALSE(counter.Tick());
  for (int tick = 1; tick < kMinimiseTicks; ++tick) {
    EXPECT_FALSE(counter.Tick()) << tick;
  }
  EXPECT_TRUE(counter.Tick());
}

/*
 * Checks the tick arithmetic on a 30-bit counter with a fake clock: TickNow keeps the low 30 bits
 * of the clock, Deadline adds a delay that wraps in that range, and DeadlinePassed compares on the
 * circle, counting a deadline as passed from the moment it is reached until half the circle later.
 */
#include "comm/ticks.h"

#include <gtest/gtest.h>

namespace {

TEST(TicksTest, TickNowKeepsTheLow30Bits) {
  TFakeTickClock clock(0xC0000005u);
  EXPECT_EQ(TickNow(clock), 5u);
  clock.Set(kTickMask);
  EXPECT_EQ(TickNow(clock), kTickMask);
}

TEST(TicksTest, DeadlineSetBeforeTheWrapPassesAfterIt) {
  // Ten ms before the 30-bit counter wraps; the deadline lies 20 ms ahead.
  TFakeTickClock clock(kTickMask - 9);
  const uint32_t deadline = Deadline(20, clock);
  // (kTickMask − 9) + 20 runs past kTickMask, which is followed by 0, so the deadline lands at 10.
  EXPECT_EQ(deadline, 10u);
  const struct {
    uint32_t Now;
    bool Passed;
  } cases[] = {
      {kTickMask - 9, false},  {kTickMask, false},     {kTickMask + 1, false},  // wrapped to 0
      {kTickMask + 10, false}, {kTickMask + 11, true},                          // 10
      {kTickMask + 12, true},
  };
  for (const auto& c : cases) {
    clock.Set(c.Now);
    EXPECT_EQ(DeadlinePassed(deadline, clock), c.Passed) << "at " << TickNow(clock);
  }
}

TEST(TicksTest, DeadlinesAreJudgedUpToHalfTheCircleEitherWay) {
  const struct {
    uint32_t Now;
    uint32_t Deadline;
    bool Passed;
  } cases[] = {
      {100, 100, true},
      {99, 100, false},
      {100 + kTickHalf, 100, true},
      {100 + kTickHalf + 1, 100, false},  // reads as far ahead again
      {5, kTickMask - 5, true},           // 11 ms after, across the wrap
      {kTickMask - 5, 5, false},          // 11 ms before, across the wrap
  };
  for (const auto& c : cases) {
    // Now is masked so that values above kTickMask are compared as the clock would deliver them.
    EXPECT_EQ(DeadlinePassedAt(c.Now & kTickMask, c.Deadline), c.Passed)
        << c.Now << " vs " << c.Deadline;
  }
}

TEST(TicksTest, SystemClockMovesForward) {
  const uint32_t deadline = Deadline(0);
  EXPECT_TRUE(DeadlinePassed(deadline));
  EXPECT_FALSE(DeadlinePassed(Deadline(60000)));
}

}  // namespace

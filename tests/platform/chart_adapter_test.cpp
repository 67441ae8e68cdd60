/*
 * Tests the chart adapter. IntegerAxisRange picks a value axis with whole-number steps that
 * includes zero in every tested case. TChartAdapter applies that axis to its bar series, stacked
 * or not, and resets it on Clear. It also converts between values and pixels inside its plot area.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/chart_adapter_ui.h"

TEST(ChartAdapterTest, IntegerAxisRangeKeepsZeroAndWholeSteps) {
  struct Case {
    double min;
    double max;
    TIntegerAxisRange expected;
  };
  // For example, 0..7 gets step 2 and rises to 8, and 1..11 is pulled down to 0 and reaches 15 in
  // steps of 5. An empty 0..0 still gets the unit range 0..1.
  const Case cases[] = {
      {0, 0, {0, 1, 1}},   {0, 3, {0, 3, 1}},
      {0, 5, {0, 5, 1}},   {0, 7, {0, 8, 2}},
      {1, 11, {0, 15, 5}}, {0, 101, {0, 150, 50}},
      {-3, 4, {-4, 4, 2}}, {-9, -2, {-10, 0, 2}},
      {0, 0.4, {0, 1, 1}}, {0, 49999, {0, 50000, 10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
    const TIntegerAxisRange r = IntegerAxisRange(c.min, c.max, 6);
    EXPECT_EQ(r, c.expected);
    // At most six ticks, and every value inside.
    EXPECT_LE((r.Max - r.Min) / r.Step, 5.0);
    EXPECT_LE(r.Min, c.min);
    EXPECT_GE(r.Max, c.max);
  }
}

TEST(ChartAdapterTest, BarSeriesSetTheValueAxisAndClearEmptiesTheChart) {
  TChartAdapter chart;
  chart.SetCategories({"0", "1", "2"}, "Uhrzeit");
  chart.AddBarSeries("IO", {1, 7, 3}, Qt::green);
  chart.AddBarSeries("NIO", {0, 2, 0}, Qt::red);
  EXPECT_EQ(chart.SeriesCount(), 2);
  // Unstacked, the tallest single bar, 7, sets the axis to 0..8.
  EXPECT_EQ(chart.ValueRange(), (TIntegerAxisRange{0, 8, 2}));
  chart.Clear();
  EXPECT_EQ(chart.SeriesCount(), 0);
  EXPECT_EQ(chart.ValueRange(), (TIntegerAxisRange{0, 1, 1}));
}

// Stacked, the value axis must reach the sum of each category's bars.
TEST(ChartAdapterTest, StackedBarsScaleTheAxisToTheirSums) {
  TChartAdapter chart;
  chart.SetStacked(true);
  chart.SetCategories({"0", "1", "2"}, "Uhrzeit");
  chart.AddBarSeries("IO", {1, 7, 3}, Qt::green);
  chart.AddBarSeries("NIO", {0, 2, 9}, Qt::red);
  EXPECT_EQ(chart.SeriesCount(), 2);
  // The stacked sums are 1, 9 and 12, so the axis runs to 15 in steps of 5.
  EXPECT_EQ(chart.ValueRange(), (TIntegerAxisRange{0, 15, 5}));
  chart.Clear();
  chart.AddBarSeries("IO", {2}, Qt::green);
  EXPECT_EQ(chart.ValueRange(), (TIntegerAxisRange{0, 2, 1}));
}

TEST(ChartAdapterTest, ValueAndPixelConvertBothWaysInsideThePlotArea) {
  TChartAdapter chart;
  chart.resize(400, 300);
  chart.SetCategories({"0", "1", "2", "3"}, "Programm-Nr");
  chart.AddBarSeries("IO", {10, 20, 30, 40}, Qt::green);
  chart.show();
  // Lets the shown chart lay itself out before the plot area is read.
  QApplication::processEvents();
  const QRectF area = chart.PlotArea();
  ASSERT_GT(area.width(), 100);
  ASSERT_GT(area.height(), 100);
  EXPECT_TRUE(QRectF(chart.rect()).contains(area));
  // The axis ends lie on the plot area's edges.
  const QPointF bottomLeft = chart.ValueToPixel({-0.5, 0});
  const QPointF topRight = chart.ValueToPixel({3.5, 40});
  EXPECT_NEAR(bottomLeft.x(), area.left(), 0.01);
  EXPECT_NEAR(bottomLeft.y(), area.bottom(), 0.01);
  EXPECT_NEAR(topRight.x(), area.right(), 0.01);
  EXPECT_NEAR(topRight.y(), area.top(), 0.01);
  for (const QPointF value : {QPointF(0, 10), QPointF(2, 25), QPointF(3, 40)}) {
    const QPointF back = chart.PixelToValue(chart.ValueToPixel(value));
    EXPECT_NEAR(back.x(), value.x(), 1e-9);
    EXPECT_NEAR(back.y(), value.y(), 1e-9);
  }
}

#include "measurement/sample_details.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "devices/device_entry.h"
#include "platform/translation.h"
#include "protocols/value_text.h"
#include "support/temp_folder.h"

namespace {

// A protocol as the writer leaves it, small enough to read: units only in
// CHART, two windows, numeric displays in both reply forms, two switching
// edges. Curve Tag makes the first point's X Tag / 1000.
std::string ProtocolText(int result, int tag, const std::string& zoom) {
  char rows[128];
  std::snprintf(rows, sizeof rows, "Row1=%04X 064 %04X 0C8\r\nRow2=%04X 12C\r\n", tag, tag + 1,
                tag + 2);
  return "[BASIC]\r\nResult=" + std::to_string(result) +
         "\r\nDevice=58203\r\nFamily=6148\r\nZoom=" + zoom +
         "\r\n\r\n"
         "[WINDOW]\r\n"
         "Window1=1 8.000000 12.000000 0.000000 6.000000 0 1 0\r\n"
         "Window4=5 19.000000 21.000000 6.000000 10.000000 4 4 0\r\n\r\n"
         "[CHART]\r\nUnitX=mm\r\nUnitY=kN\r\n"
         "Param=0.000000 0.000000 0.001000 0.005000 0.000000 0.000000 3\r\n" +
         rows +
         "\r\n"
         "[NUMERIC]\r\n"
         "Ident4=5 0 6 11 0 0 0 0 0 0\r\n"
         "Value4=1.25 0 2.5 3.75 0 0 0 0 0 0\r\n"
         "Ident5=147 0 146 0 0 0 0 0 0 0\r\n"
         "Value5=4.5 0.25\r\n\r\n"
         "[SWITCH]\r\nSlope1=1 2.5 3.5\r\nSlope3=2 4.000000 5.000000\r\n";
}

// Rows of a run as the session builds them, over entries that stay put.
struct TRun {
  std::deque<TDeviceEntry> Entries;
  std::vector<TProductionRow> Rows;

  TDeviceEntry& Add(const std::string& serial, const std::string& station,
                    const std::string& partner = {}, bool inRun = true) {
    TDeviceEntry& entry = Entries.emplace_back(NewDeviceEntry(serial, kFamilyOktavis, 1));
    entry.StationName = station;
    entry.DuoPartner = partner;
    if (inRun) {
      TProductionRow row;
      row.Entry = &entry;
      Rows.push_back(row);
    }
    return entry;
  }
};

class SampleDetailsTest : public ::testing::Test {
 protected:
  SampleDetailsTest() : saved_(ValueTextFormat()), details_(first_, second_) {
    SetProgramTranslator(nullptr);
    SetDisplayFormat('.', 2, -1);
  }
  ~SampleDetailsTest() override { SetValueTextFormat(saved_); }

  std::string Protocol(const std::string& name, int result, int tag,
                       const std::string& zoom = "0.000000 22.000000 0.000000 10.000000") {
    const std::string file = temp_.File(name);
    EXPECT_TRUE(WriteFileBytes(file, ProtocolText(result, tag, zoom)));
    return file;
  }

  TValueTextFormat saved_;
  TTempFolder temp_;
  TChartData first_;
  TChartData second_;
  TSampleDetails details_;
};

TEST_F(SampleDetailsTest, EachChartHasTenSeriesFromTheStart) {
  for (int chart = 0; chart < kDetailCharts; ++chart) {
    EXPECT_EQ(details_.Chart(chart).SeriesCount(), kDetailSeries);
    EXPECT_EQ(details_.Title(chart), QStringLiteral("---"));
  }
  EXPECT_FALSE(details_.DuoEnabled());
  EXPECT_TRUE(details_.DuoChoice());
}

// Titles, "Duo-Anzeige" and its hint by the selected row: no row, no
// partner, a partner outside the run, a partner in the run (ticked as the
// operator last chose).
TEST_F(SampleDetailsTest, ResetChartsSetsTitlesAndDuoByThePartner) {
  TRun run;
  run.Add("58203", "Presse 1", "41877");
  run.Add("41877", "Presse 2");
  run.Add("77001", "Presse 3", "99999");
  run.Add("99999", "Presse 9", {}, false);
  const QString noDuo = QStringLiteral(
      "Keine DUO-Anzeige zugeordnet. Aktivieren Sie die Anzeige unter "
      "\"Geräteeigenschaften -> Messbetrieb -> DUO-Anzeige\"");
  const QString missing = QStringLiteral(
      "Gerät für die DUO-Anzeige (99999) nicht verfügbar. Bitte kontrolieren Sie, ob es "
      "eingeschaltet ist. Starten Sie den Messbetrieb ggf. neu.");
  struct TCase {
    int Selected;
    bool Choice;
    QString Title1, Title2;
    bool Enabled, Checked;
    QString Hint;
  };
  const TCase cases[] = {
      {-1, true, "---", "---", false, false, noDuo},
      {1, true, "Presse 2", "---", false, false, noDuo},
      {2, true, "Presse 3", "---", false, false, missing},
      {0, true, "Presse 1", "Presse 2", true, true, QString()},
      {0, false, "Presse 1", "Presse 2", true, false, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected);
    details_.SetDuoChoice(c.Choice);
    details_.ResetCharts(run.Rows, c.Selected);
    EXPECT_EQ(details_.Title(0), c.Title1);
    EXPECT_EQ(details_.Title(1), c.Title2);
    EXPECT_EQ(details_.DuoEnabled(), c.Enabled);
    EXPECT_EQ(details_.DuoChecked(), c.Checked);
    EXPECT_EQ(details_.DuoHint(), c.Hint);
  }
  // Every appearance starts ticked again.
  details_.Showing();
  details_.ResetCharts(run.Rows, 0);
  EXPECT_TRUE(details_.DuoChecked());
  // A click while it is disabled is remembered, not shown.
  details_.ResetCharts(run.Rows, 1);
  details_.SetDuoChoice(false);
  EXPECT_FALSE(details_.DuoChecked());
  details_.ResetCharts(run.Rows, 0);
  EXPECT_FALSE(details_.DuoChecked());
}

TEST_F(SampleDetailsTest, ChartForNamesTheSelectedRowAndItsPartner) {
  TRun run;
  TDeviceEntry& a = run.Add("58203", "Presse 1", "41877");
  TDeviceEntry& b = run.Add("41877", "Presse 2");
  TDeviceEntry& c = run.Add("77001", "Presse 3");
  EXPECT_EQ(details_.ChartFor(run.Rows, 0, a), kChartSelected);
  EXPECT_EQ(details_.ChartFor(run.Rows, 0, b), kChartPartner);
  EXPECT_EQ(details_.ChartFor(run.Rows, 0, c), kChartNone);
  // The partner selected shows only itself: the relation is one-way.
  EXPECT_EQ(details_.ChartFor(run.Rows, 1, a), kChartNone);
  EXPECT_EQ(details_.ChartFor(run.Rows, 1, b), kChartSelected);
  EXPECT_EQ(details_.ChartFor(run.Rows, -1, a), kChartNone);
  EXPECT_EQ(details_.ChartFor({}, 0, a), kChartNone);
}

// One protocol on the first chart: the grid rows with their units (those
// of CHART, as BASIC has none), the curve, the zoom, the ten windows and
// the 20 switching edges; the second chart stays as it was.
TEST_F(SampleDetailsTest, ShowProtocolFillsGridCurveZoomWindowsAndSlopes) {
  ASSERT_TRUE(details_.ShowProtocol(Protocol("a.txt", 0, 1, "2 30 -1 12"), kChartSelected, 0));

  EXPECT_EQ(details_.UnitX(0), QStringLiteral("mm"));
  EXPECT_EQ(details_.UnitY(0), QStringLiteral("kN"));
  const TNumericGrid& grid = details_.Grid(0);
  const std::vector<std::array<QString, 2>> rows = {
      {NumericIdentName(5), QStringLiteral("1.25 mm")},
      {NumericIdentName(6), QStringLiteral("2.50 kN")},
      {NumericIdentName(11), QStringLiteral("3.75 mm")},
      // Values for the non-zero identifiers only.
      {NumericIdentName(147), QStringLiteral("4.50 mm")},
      {NumericIdentName(146), QStringLiteral("0.25 kN/mm")},
  };
  for (std::size_t r = 0; r < grid.size(); ++r) {
    const std::array<QString, 2> expected = r < rows.size() ? rows[r] : std::array<QString, 2>{};
    EXPECT_EQ(grid[r], expected) << r;
  }
  EXPECT_FALSE(NumericIdentName(147).isEmpty());

  const TChartData& chart = details_.Chart(0);
  ASSERT_EQ(chart.SeriesCount(), kDetailSeries);
  const TChartSeries& curve = chart.Series(0);
  ASSERT_EQ(curve.Points.size(), 3u);
  EXPECT_DOUBLE_EQ(curve.Points[0].X, 0.001);
  EXPECT_DOUBLE_EQ(curve.Points[2].Y, 1.5);
  EXPECT_EQ(curve.Tag, 0);
  EXPECT_EQ(chart.Zoom(), (TChartRect{2, 30, -1, 12}));
  EXPECT_EQ(chart.Axes(), (TChartRect{2, 30, -1, 12}));
  EXPECT_EQ(chart.Window(1).Kind, 1);
  EXPECT_EQ(chart.Window(1).Values, (std::array<double, 4>{8, 12, 0, 6}));
  EXPECT_EQ(chart.Window(4).Kind, 5);
  EXPECT_EQ(chart.Window(2), EmptyWindow());
  EXPECT_EQ(chart.Window(10), EmptyWindow());
  EXPECT_EQ(chart.Slopes()[0], (SlopeMark{1, 2.5, 3.5}));
  EXPECT_EQ(chart.Slopes()[1], SlopeMark{});
  EXPECT_EQ(chart.Slopes()[2], (SlopeMark{2, 4.0, 5.0}));
  EXPECT_EQ(chart.Slopes()[19], SlopeMark{});

  EXPECT_TRUE(details_.Chart(1).Series(0).Points.empty());
  EXPECT_EQ(details_.Grid(1)[0][0], QString());
  EXPECT_FALSE(details_.ShowProtocol(Protocol("b.txt", 0, 1), 3, 0));

  // A reset empties both again.
  details_.ResetCharts({}, -1);
  EXPECT_TRUE(details_.Chart(0).Series(0).Points.empty());
  EXPECT_EQ(details_.Grid(0)[0][0], QString());
  EXPECT_EQ(details_.Chart(0).Window(1), EmptyWindow());
  EXPECT_EQ(details_.Chart(0).Slopes()[0], SlopeMark{});
}

// "History" 2: the newest curve on series 2 in the result's colour; the
// older ones keep their places in the older curves' colours, the oldest
// giving way.
TEST_F(SampleDetailsTest, HistoryKeepsOlderCurvesInTheirPlaces) {
  TCurveColors colors;
  colors.Good = 0x00AA00;
  colors.Bad = 0x0000BB;
  colors.OldGood = 0x111111;
  colors.OldBad = 0x222222;
  details_.SetColors(colors);
  const int tags[] = {0x10, 0x20, 0x30, 0x40};
  const int results[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(details_.ShowProtocol(
        Protocol("p" + std::to_string(i) + ".txt", results[i], tags[i]), kChartPartner, 2));
  }
  const TChartData& chart = details_.Chart(1);
  const auto firstX = [&chart](int series) {
    const TChartSeries& s = chart.Series(series);
    return s.Points.empty() ? -1.0 : s.Points[0].X * 1000.0;
  };
  EXPECT_DOUBLE_EQ(firstX(0), 0x20);
  EXPECT_DOUBLE_EQ(firstX(1), 0x30);
  EXPECT_DOUBLE_EQ(firstX(2), 0x40);
  EXPECT_EQ(chart.Series(2).Color, colors.Bad);
  EXPECT_EQ(chart.Series(0).Color, colors.OldBad);
  EXPECT_EQ(chart.Series(1).Color, colors.OldGood);
  for (int series = 3; series < kDetailSeries; ++series) {
    EXPECT_TRUE(chart.Series(series).Points.empty()) << series;
  }
  // The first chart was not touched.
  EXPECT_TRUE(details_.Chart(0).Series(2).Points.empty());

  // Without history every protocol replaces the one curve.
  ASSERT_TRUE(details_.ShowProtocol(Protocol("q.txt", 0, 0x50), kChartSelected, 0));
  ASSERT_TRUE(details_.ShowProtocol(Protocol("r.txt", 0, 0x60), kChartSelected, 0));
  EXPECT_DOUBLE_EQ(details_.Chart(0).Series(0).Points[0].X * 1000.0, 0x60);
  EXPECT_TRUE(details_.Chart(0).Series(1).Points.empty());
}

// The zoom moves edge by edge, each axis widened first: no step has a
// minimum above its maximum, whichever way the new zoom lies.
TEST(ZoomStepsTest, WidenBeforeNarrowing) {
  struct TCase {
    TChartRect From, To;
  };
  const TCase cases[] = {
      {{0, 10, 0, 10}, {20, 30, 20, 30}},    // both beyond the maximum
      {{0, 10, 0, 10}, {-30, -20, -5, -1}},  // both below the minimum
      {{0, 10, 0, 10}, {2, 8, 3, 4}},        // narrower
      {{0, 10, 0, 10}, {-5, 15, -1, 11}},    // wider
      {{0, 10, 0, 10}, {30, 20, 12, 11}},    // inverted: taken in order
      {{5, 5, 5, 5}, {5, 5, 5, 5}},          // unchanged
  };
  for (const TCase& c : cases) {
    TChartRect zoom = c.From;
    for (const TZoomStep& step : ZoomSteps(c.From, c.To)) {
      switch (step.Edge) {
        case TZoomEdge::XMin:
          zoom.XMin = step.Value;
          break;
        case TZoomEdge::XMax:
          zoom.XMax = step.Value;
          break;
        case TZoomEdge::YMin:
          zoom.YMin = step.Value;
          break;
        case TZoomEdge::YMax:
          zoom.YMax = step.Value;
          break;
      }
      EXPECT_LE(zoom.XMin, zoom.XMax) << c.To.XMin;
      EXPECT_LE(zoom.YMin, zoom.YMax) << c.To.YMin;
    }
    EXPECT_EQ(zoom, (TChartRect{std::min(c.To.XMin, c.To.XMax), std::max(c.To.XMin, c.To.XMax),
                                std::min(c.To.YMin, c.To.YMax), std::max(c.To.YMin, c.To.YMax)}));
  }
}

TEST(StatisticsBarsTest, HourAndProgramCountersOfTheEntry) {
  SetProgramTranslator(nullptr);
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 1);
  entry.DailyStatistics.Counts[3] = {5, 1};
  entry.DailyStatistics.Counts[23] = {2, 0};
  entry.DailyStatistics.Counts[kHourCounters + 7] = {4, 3};
  entry.DailyStatistics.Counts[kHourCounters + 31] = {0, 9};

  const TStatisticsBars hours = StatisticsBars(&entry, TStatisticsPage::Hours);
  ASSERT_EQ(hours.Categories.size(), 24);
  EXPECT_EQ(hours.Categories.front(), QStringLiteral("0"));
  EXPECT_EQ(hours.Categories.back(), QStringLiteral("23"));
  ASSERT_EQ(hours.Io.size(), 24u);
  EXPECT_EQ(hours.Io[3], 5);
  EXPECT_EQ(hours.Nio[3], 1);
  EXPECT_EQ(hours.Io[23], 2);
  EXPECT_EQ(hours.Io[7], 0);
  EXPECT_EQ(hours.AxisX, QStringLiteral("Uhrzeit"));
  EXPECT_EQ(hours.AxisY, QStringLiteral("Stück IO / NIO"));

  const TStatisticsBars programs = StatisticsBars(&entry, TStatisticsPage::Programs);
  ASSERT_EQ(programs.Categories.size(), 32);
  ASSERT_EQ(programs.Nio.size(), 32u);
  EXPECT_EQ(programs.Io[7], 4);
  EXPECT_EQ(programs.Nio[7], 3);
  EXPECT_EQ(programs.Nio[31], 9);
  EXPECT_EQ(programs.Io[3], 0);
  EXPECT_EQ(programs.AxisX, QStringLiteral("Programm-Nr"));

  const TStatisticsBars none = StatisticsBars(nullptr, TStatisticsPage::Programs);
  EXPECT_TRUE(none.Categories.isEmpty());
  EXPECT_TRUE(none.Io.empty());
  EXPECT_EQ(none.AxisX, QStringLiteral("Programm-Nr"));
}

}  // namespace

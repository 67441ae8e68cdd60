/*
 * Tests TChartData, the model behind a chart view. Setters record what they changed as bits of a
 * change mask. ApplyChanges puts reversed edges in order, hands the axes to the view, calls the
 * OnChange callback with the mask and then clears it. Windows and slope marks are picked by
 * wrapping indices, Hysterese and Gradient checks are computed from the curves, and colours follow
 * the scheme and each series' tag. Curves are saved to and loaded from INI files. TFakeChartView
 * stands in for the view and records what the chart asks of it.
 */
#include "protocols/chart_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "common/ini_store.h"
#include "settings/program_settings.h"
#include "support/temp_folder.h"

namespace {

// Counts repaints and beeps and keeps the last cursor name and axes. Its plot area starts at pixel
// (50, 10) and is 400 by 200 pixels, the figures the pixel conversion test traces.
class TFakeChartView : public IChartView {
 public:
  void Repaint() override { ++Repaints; }
  void Beep() override { ++Beeps; }
  void SetCursor(std::string_view name) override { Cursor = std::string(name); }
  void ShowAxes(const TChartRect& axes) override { Shown = axes; }
  TPlotArea PlotArea() const override { return Area; }

  int Repaints = 0;
  int Beeps = 0;
  std::string Cursor = "unset";
  TChartRect Shown;
  TPlotArea Area{50, 10, 400, 200};
};

// Builds a mask as the union of ChangeBit of each given bit number, so the cases can list bits by
// number.
uint32_t Bits(std::initializer_list<int> bits) {
  uint32_t set = 0;
  for (const int bit : bits) {
    set |= ChangeBit(bit);
  }
  return set;
}

// The four values are stored in the order XMin, XMax, YMin, YMax; every other field comes from
// EmptyWindow.
TWindowDefinition MakeWindow(int kind, double xMin, double xMax, double yMin, double yMax) {
  TWindowDefinition window = EmptyWindow();
  window.Kind = kind;
  window.Values = {xMin, xMax, yMin, yMax};
  return window;
}

std::vector<TCurvePoint> Curve(std::initializer_list<TCurvePoint> points) {
  return points;
}

// AddSeries returns the new series count, so the new series has index count - 1. The ASSERT only
// ends this helper, not the calling test.
void AddCurve(TChartData& chart, const std::vector<TCurvePoint>& points, int tag = 0) {
  TChartSeries* series = chart.PrepareSeries(chart.AddSeries() - 1, tag);
  ASSERT_NE(series, nullptr);
  series->Points = points;
}

// Every case starts from windows 1 and 2, window 1 selected and the zoom mode set, with the
// changes applied. Changes() then holds only what the action adds. A setter given the current
// value adds nothing. Zoom setters add bit 30 only in zoom mode 0, and window edge setters add it
// only in mode 3.
TEST(ChartDataTest, SettersSetTheirChangeBits) {
  const uint32_t shape = Bits({kChangeCheck, kChangeRepaint});
  const struct {
    const char* Name;
    int ZoomMode;
    std::function<void(TChartData&)> Action;
    uint32_t Expected;
  } cases[] = {
      {"mode", 0, [](TChartData& c) { c.SetMode(1); }, Bits({kChangeMode, kChangeRepaint})},
      {"same mode", 0, [](TChartData& c) { c.SetMode(0); }, 0},
      {"zoom mode", 0, [](TChartData& c) { c.SetZoomMode(2); }, Bits({5, 30})},
      {"same zoom mode", 0, [](TChartData& c) { c.SetZoomMode(0); }, 0},
      {"reset zoom mode", 0, [](TChartData& c) { c.ResetZoomMode(); }, Bits({5, 30, 31})},
      {"zoom xmin, mode 0", 0, [](TChartData& c) { c.SetZoomXMin(5); }, Bits({1, 30})},
      {"zoom xmax, mode 1", 1, [](TChartData& c) { c.SetZoomXMax(5); }, Bits({2})},
      {"zoom ymin, mode 3", 3, [](TChartData& c) { c.SetZoomYMin(5); }, Bits({3})},
      {"zoom ymax same", 0, [](TChartData& c) { c.SetZoomYMax(4096); }, 0},
      {"zoom all", 0,
       [](TChartData& c) {
         c.SetZoom({1, 2, 3, 4});
       },
       Bits({1, 2, 3, 4, 30})},
      {"type", 0, [](TChartData& c) { c.SetWindowType(3); }, Bits({7}) | shape},
      {"type, mode 3", 3, [](TChartData& c) { c.SetWindowType(3); }, Bits({7, 30}) | shape},
      {"xmin", 0, [](TChartData& c) { c.SetWindowXMin(-1); }, Bits({8}) | shape},
      {"xmax", 1, [](TChartData& c) { c.SetWindowXMax(7); }, Bits({9}) | shape},
      {"ymin", 0, [](TChartData& c) { c.SetWindowYMin(0.5); }, Bits({10}) | shape},
      {"ymax, mode 3", 3, [](TChartData& c) { c.SetWindowYMax(9); }, Bits({11, 30}) | shape},
      {"same xmin", 3, [](TChartData& c) { c.SetWindowXMin(1); }, 0},
      {"entry", 0, [](TChartData& c) { c.SetWindowEntry(2); }, Bits({12})},
      {"exit", 3, [](TChartData& c) { c.SetWindowExit(1); }, Bits({13})},
      {"direction", 0, [](TChartData& c) { c.SetWindowDirection(1); }, Bits({14, 31})},
      {"statistics", 0, [](TChartData& c) { c.SetWindowStatistics(true); }, Bits({15})},
      {"help", 0, [](TChartData& c) { c.SetWindowHelpText("Hilfe"); }, Bits({16})},
      {"no active window", 0,
       [](TChartData& c) {
         // Once window 0 (none) is selected and applied, the window setters have no window to
         // change and set no bits.
         c.SelectWindow(0);
         c.ApplyChanges();
         c.SetWindowType(3);
         c.SetWindowXMin(9);
         c.SetWindowHelpText("x");
       },
       0},
      // Windows 1 and 2 differ in XMin and the help text only.
      {"select 2", 0, [](TChartData& c) { c.SelectWindow(2); }, Bits({6, 8, 16}) | shape},
      {"select 2, mode 3", 3, [](TChartData& c) { c.SelectWindow(2); },
       Bits({6, 8, 16, 30}) | shape},
      {"select none", 0, [](TChartData& c) { c.SelectWindow(0); },
       Bits({6}) | kWindowFieldChanges | shape},
      {"select same", 0, [](TChartData& c) { c.SelectWindow(12); }, 0},
      {"reference point", 0, [](TChartData& c) { c.SetReferencePoint(1, 2); }, Bits({17, 31})},
      {"crosshair", 0, [](TChartData& c) { c.SetCrosshair(true); }, Bits({17, 31})},
      {"same crosshair", 0, [](TChartData& c) { c.SetCrosshair(false); }, 0},
      // Window 1 sets type, XMin, XMax, YMax and the help text.
      {"clear windows", 0, [](TChartData& c) { c.ClearWindows(); },
       Bits({7, 8, 9, 11, 16}) | shape},
      {"undo windows, mode 2", 2, [](TChartData& c) { c.UndoWindows(); },
       Bits({7, 8, 9, 11, 16, 30}) | shape},
      {"undo windows, mode 0", 0, [](TChartData& c) { c.UndoWindows(); },
       Bits({7, 8, 9, 11, 16}) | shape},
  };
  // A fresh chart per case, so no bit or selection carries over from an earlier action.
  for (const auto& c : cases) {
    TChartData chart;
    TWindowDefinitions windows;
    windows.fill(EmptyWindow());
    windows[0] = MakeWindow(1, 1, 2, 0, 4);
    windows[0].Help = "H";
    windows[1] = MakeWindow(1, 1.5, 2, 0, 4);
    chart.SetWindows(windows);
    chart.SelectWindow(1);
    chart.SetZoomMode(c.ZoomMode);
    // Clears the bits left by the setup, so the expected mask is exactly what Action adds.
    chart.ApplyChanges();
    c.Action(chart);
    EXPECT_EQ(chart.Changes(), c.Expected) << c.Name << std::hex << " got " << chart.Changes();
  }
}

// Each mode sets its own cursor name, mode 0 an empty one. Every switch leaves no grip handle and
// no mouse button held.
TEST(ChartDataTest, ModeSetsCursorAndDropsTheGrip) {
  TFakeChartView view;
  TChartData chart(&view);
  const struct {
    int Mode;
    const char* Cursor;
  } cases[] = {{1, "crZoomStd"}, {2, "crCrossHair"}, {3, "crCrossHair"}, {0, ""}};
  for (const auto& c : cases) {
    chart.SetMode(c.Mode);
    EXPECT_EQ(view.Cursor, c.Cursor) << c.Mode;
    EXPECT_EQ(chart.Handle(), 0);
    EXPECT_FALSE(chart.MouseDown());
  }
}

// Window indices wrap modulo 11 and the number of wraps is returned: 25 selects window 3 with rest
// 2, and 11 selects none with rest 1. Slope indices wrap modulo 21: 44 gives 2, rest 2. A negative
// index selects nothing with rest 0, down to INT_MIN.
TEST(ChartDataTest, SelectIndicesWrapAndNegativeSelectsNone) {
  const struct {
    int N;
    int Selected;
    int Rest;
  } windows[] = {{3, 3, 0}, {11, 0, 1}, {25, 3, 2}, {-1, 0, 0}, {-12, 0, 0}, {INT_MIN, 0, 0}};
  for (const auto& c : windows) {
    TChartData chart;
    TWindowDefinitions all;
    all.fill(MakeWindow(1, 0, 1, 0, 1));
    chart.SetWindows(all);
    chart.SelectWindow(5);
    EXPECT_EQ(chart.SelectWindow(c.N), c.Rest) << c.N;
    EXPECT_EQ(chart.ActiveWindow(), c.Selected) << c.N;
    // The type goes only to the selected window. With none selected, WindowType reads 0 and every
    // window keeps kind 1.
    chart.SetWindowType(4);
    EXPECT_EQ(chart.WindowType(), c.Selected == 0 ? 0 : 4) << c.N;
    for (int n = 1; n <= kProgramWindows; ++n) {
      EXPECT_EQ(chart.Window(n).Kind, n == c.Selected ? 4 : 1) << c.N << " window " << n;
    }
  }
  const struct {
    int N;
    int Selected;
    int Rest;
  } slopes[] = {{5, 5, 0}, {21, 0, 1}, {44, 2, 2}, {-1, 0, 0}, {-22, 0, 0}};
  for (const auto& c : slopes) {
    TChartData chart;
    EXPECT_EQ(chart.SelectSlope(c.N), c.Rest) << c.N;
    EXPECT_EQ(chart.SlopeIndex(), c.Selected) << c.N;
    chart.SetSlopeState(1);
    chart.SetSlopeX(2.5);
    chart.SetSlopeY(-3);
    for (int n = 1; n <= kSlopeMarks; ++n) {
      const SlopeMark expected = n == c.Selected ? SlopeMark{1, 2.5, -3} : SlopeMark{};
      EXPECT_EQ(chart.Slopes()[n - 1], expected) << c.N << " slope " << n;
    }
    // ClearSlopes empties the selected mark. With no selection it checks slope 1, which was never
    // set.
    chart.ClearSlopes();
    EXPECT_EQ(chart.Slopes()[c.Selected > 0 ? c.Selected - 1 : 0], SlopeMark{});
  }
}

// Reversed edges are swapped, each pair with one beep. Zoom {5, 1, 0, 1} becomes {1, 5, 0, 1} with
// bits 1 and 2. A swapped window adds bit 18. A Hysterese window swaps only Y, and a window of
// kind 0 is left as it is. The callback runs once with the earlier bits and the swap bits
// together, or not at all on an empty mask.
TEST(ChartDataTest, ApplyChangesPutsEdgesInOrderWithABeepEach) {
  const struct {
    const char* Name;
    TChartRect Zoom;
    TWindowDefinition Window;
    int Beeps;
    uint32_t Bits;
    TChartRect ZoomAfter;
    std::array<double, 4> WindowAfter;
  } cases[] = {
      {"in order", {0, 1, 0, 1}, MakeWindow(1, 0, 1, 0, 1), 0, 0, {0, 1, 0, 1}, {0, 1, 0, 1}},
      {"zoom x",
       {5, 1, 0, 1},
       MakeWindow(1, 0, 1, 0, 1),
       1,
       Bits({1, 2}),
       {1, 5, 0, 1},
       {0, 1, 0, 1}},
      {"zoom x and y",
       {5, 1, 9, 2},
       MakeWindow(1, 0, 1, 0, 1),
       2,
       Bits({1, 2, 3, 4}),
       {1, 5, 2, 9},
       {0, 1, 0, 1}},
      {"window x and y",
       {0, 1, 0, 1},
       MakeWindow(3, 4, 2, 8, 6),
       2,
       Bits({8, 9, 10, 11, 18}),
       {0, 1, 0, 1},
       {2, 4, 6, 8}},
      // A Hysterese window keeps its X; only the Y edges count.
      {"hysterese",
       {0, 1, 0, 1},
       MakeWindow(2, 4, 2, 8, 6),
       1,
       Bits({10, 11, 18}),
       {0, 1, 0, 1},
       {4, 2, 6, 8}},
      {"type off", {0, 1, 0, 1}, MakeWindow(0, 4, 2, 8, 6), 0, 0, {0, 1, 0, 1}, {4, 2, 8, 6}},
      {"all four",
       {3, 2, 1, 0},
       MakeWindow(5, 4, 2, 8, 6),
       4,
       Bits({1, 2, 3, 4, 8, 9, 10, 11, 18}),
       {2, 3, 0, 1},
       {2, 4, 6, 8}},
  };
  for (const auto& c : cases) {
    TFakeChartView view;
    TChartData chart(&view);
    chart.SetZoomMode(1);  // no axis change from the zoom setters
    // An empty set of windows, applied, makes the later SetWindows and SetZoom the only sources of
    // bits in before.
    chart.SetWindows({});
    chart.SelectWindow(1);
    chart.ApplyChanges();
    TWindowDefinitions windows;
    windows.fill(EmptyWindow());
    windows[0] = c.Window;
    chart.SetWindows(windows);
    chart.SetZoom(c.Zoom);
    const uint32_t before = chart.Changes();
    std::vector<uint32_t> calls;
    chart.SetOnChange([&calls](uint32_t changes) { calls.push_back(changes); });
    view.Beeps = 0;
    chart.ApplyChanges();
    EXPECT_EQ(view.Beeps, c.Beeps) << c.Name;
    EXPECT_EQ(chart.Zoom(), c.ZoomAfter) << c.Name;
    EXPECT_EQ(chart.Window(1).Values, c.WindowAfter) << c.Name;
    const uint32_t expected = before | c.Bits;
    if (expected == 0) {
      EXPECT_TRUE(calls.empty()) << c.Name;
    } else {
      EXPECT_EQ(calls, std::vector<uint32_t>{expected}) << c.Name << std::hex << " " << expected;
    }
    EXPECT_EQ(chart.Changes(), 0u) << c.Name;
  }
}

// In zoom mode 0 the axes follow the zoom, and a zoom change alone does not repaint. A change made
// inside the callback is not delivered in the same round. It stays in Changes() and reaches the
// callback on the next ApplyChanges. NotifyAll reports every bit and leaves the mask empty.
TEST(ChartDataTest, ApplyChangesSetsAxesByZoomModeAndRepaints) {
  TFakeChartView view;
  TChartData chart(&view);
  EXPECT_EQ(view.Shown, (TChartRect{0, 4096, 0, 4096}));  // axes start at Zoom
  chart.SetZoom({10, 20, 30, 40});
  chart.ApplyChanges();
  EXPECT_EQ(view.Shown, (TChartRect{10, 20, 30, 40}));
  EXPECT_EQ(view.Repaints, 0);

  std::vector<uint32_t> calls;
  chart.SetOnChange([&](uint32_t changes) {
    calls.push_back(changes);
    chart.SetCrosshair(true);  // kept for the next round
  });
  chart.SetReferencePoint(1, 1);
  chart.ApplyChanges();
  EXPECT_EQ(view.Repaints, 1);
  EXPECT_EQ(chart.Changes(), Bits({17, 31}));
  chart.ApplyChanges();
  EXPECT_EQ(calls.size(), 2u);

  chart.NotifyAll();
  EXPECT_EQ(calls.back(), kAllChanges);
  EXPECT_EQ(chart.Changes(), 0u);
}

// The range is widened by a tenth on each side, then each edge is rounded to the nearest multiple
// of the step. X -20..1000 widens by 102 to -122..1102, which gives -120..1100 with step 20. Y
// -200..70 widens by 27 to -227..97, which gives -227.5..97.5 with step 2.5. Empty curves add
// nothing, and neither do windows of kind 0.
TEST(ChartDataTest, AutoScaleWidensByATenthAndRoundsNicely) {
  TFakeChartView view;
  TChartData chart(&view);
  AddCurve(chart, Curve({{0, -10}, {100, 50}, {40, 20}}));
  AddCurve(chart, Curve({}));
  TWindowDefinitions windows;
  windows.fill(EmptyWindow());
  windows[0] = MakeWindow(2, 500, 900, 60, 70);     // Hysterese: only its Y
  windows[1] = MakeWindow(3, -20, 30, 1000, 2000);  // Gradient: only its X
  windows[4] = MakeWindow(0, -1e6, 1e6, -1e6, 1e6);
  chart.SetWindows(windows);

  // X 0..100: range 100, step 2; Y -10..50: range 60, step 1.
  chart.SetZoomMode(kZoomCurves);
  chart.ApplyChanges();
  EXPECT_EQ(view.Shown, (TChartRect{-10, 110, -16, 56}));
  EXPECT_EQ(chart.Axes(), view.Shown);

  // X -20..100: range 120, step 2; Y -10..70: range 80, step 1.
  chart.SetZoomMode(kZoomCurvesAndWindows);
  chart.ApplyChanges();
  EXPECT_EQ(view.Shown, (TChartRect{-32, 112, -18, 78}));

  windows[2] = MakeWindow(1, 0, 1000, -200, 0);  // X 0..1000 step 20; Y -200..70
  chart.SetWindows(windows);
  // AutoScale takes the new window 3 at once, without an ApplyChanges in between.
  chart.AutoScale(true, true);
  // X -20..1000: range 1020, step 20; Y -200..70: range 270, step 2.5.
  EXPECT_EQ(view.Shown, (TChartRect{-120, 1100, -227.5, 97.5}));
}

// A box of width 10 and height 10 widens by 1 on each side. A Hysterese window sets only Y and a
// Gradient window only X, and the other axis keeps the zoom. Reversed edges give the same axes.
// Kind 0, zero width or height, or no active window leave the axes at the zoom.
TEST(ChartDataTest, ZoomToActiveWindow) {
  const TChartRect zoom{0, 100, 0, 50};
  const struct {
    const char* Name;
    TWindowDefinition Window;
    int Active;
    TChartRect Axes;
  } cases[] = {
      {"box", MakeWindow(1, 10, 20, 5, 15), 1, {9, 21, 4, 16}},
      {"hysterese", MakeWindow(2, 10, 20, 5, 15), 1, {0, 100, 4, 16}},
      {"gradient", MakeWindow(3, 10, 20, 5, 15), 1, {9, 21, 0, 50}},
      {"reversed", MakeWindow(6, 20, 10, 15, 5), 1, {9, 21, 4, 16}},
      {"type off", MakeWindow(0, 10, 20, 5, 15), 1, zoom},
      {"no width", MakeWindow(1, 10, 10, 5, 15), 1, zoom},
      {"no height", MakeWindow(4, 10, 20, 5, 5), 1, zoom},
      {"none active", MakeWindow(1, 10, 20, 5, 15), 0, zoom},
  };
  for (const auto& c : cases) {
    TFakeChartView view;
    TChartData chart(&view);
    chart.SetZoom(zoom);
    TWindowDefinitions windows;
    windows.fill(EmptyWindow());
    windows[0] = c.Window;
    chart.SetWindows(windows);
    chart.SelectWindow(c.Active);
    chart.ZoomToActiveWindow();
    EXPECT_DOUBLE_EQ(view.Shown.XMin, c.Axes.XMin) << c.Name;
    EXPECT_DOUBLE_EQ(view.Shown.XMax, c.Axes.XMax) << c.Name;
    EXPECT_DOUBLE_EQ(view.Shown.YMin, c.Axes.YMin) << c.Name;
    EXPECT_DOUBLE_EQ(view.Shown.YMax, c.Axes.YMax) << c.Name;
  }
}

// The window's XMin is the position. For each curve, the forward value is at the first point at or
// beyond it and the return value at the last. That gives 10 - 3 = 7 and 5 - 2 = 3, so min 3 and
// max 7. Curves that never return, start beyond the position, never reach it or are empty give no
// value.
TEST(ChartDataTest, HystereseCheckComparesForwardAndReturnAtThePosition) {
  TChartData chart;
  // Out beyond X 5 and back: forward (6, 3), return (6, 10).
  AddCurve(chart, Curve({{0, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 4}, {6, 10}, {4, 11}, {0, 13}}));
  // Forward (5, 2), return (5, 5).
  AddCurve(chart, Curve({{1, 0}, {5, 2}, {7, 4}, {5, 5}, {1, 6}}));
  AddCurve(chart, Curve({{0, 0}, {10, 100}}));         // does not come back
  AddCurve(chart, Curve({{6, 0}, {0, 50}}));           // starts beyond
  AddCurve(chart, Curve({{0, 0}, {3, 100}, {0, 2}}));  // never gets there
  AddCurve(chart, Curve({}));
  TWindowDefinitions windows;
  windows.fill(EmptyWindow());
  windows[0] = MakeWindow(2, 5, 0, 0, 1);
  chart.SetWindows(windows);
  chart.SelectWindow(1);
  EXPECT_EQ(chart.CheckKind(), kCheckHysterese);
  EXPECT_DOUBLE_EQ(chart.CheckMin(), 3);
  EXPECT_DOUBLE_EQ(chart.CheckMax(), 7);
  // Selecting the window already set the check bit; the check is computed when its window changes.
  EXPECT_TRUE(chart.Changes() & ChangeBit(kChangeCheck));

  // Beyond every curve: nothing to compare, start values.
  chart.SetWindowXMin(50);
  EXPECT_EQ(chart.CheckKind(), kCheckNone);
  EXPECT_EQ(chart.CheckMin(), kCheckStartMin);
  EXPECT_EQ(chart.CheckMax(), kCheckStartMax);
}

// The slope is the exit value minus the entry value, divided by the window width XMax - XMin, here
// 4. Curves that start inside the interval or never reach XMax give no value, and with XMin equal
// to XMax there is no interval.
TEST(ChartDataTest, GradientCheckTakesSlopeOverTheInterval) {
  TChartData chart;
  AddCurve(chart, Curve({{0, 0}, {2, 4}, {4, 6}, {6, 12}, {8, 0}}));  // (12 - 4) / 4
  // Zero entry values are replaced until one is not zero: (14 - 2) / 4.
  AddCurve(chart, Curve({{0, 0}, {2, 0}, {3, 0}, {4, 2}, {7, 14}}));
  AddCurve(chart, Curve({{3, 0}, {7, 100}}));          // starts inside
  AddCurve(chart, Curve({{0, 0}, {2, 1}, {5, 100}}));  // never reaches XMax
  TWindowDefinitions windows;
  windows.fill(EmptyWindow());
  windows[0] = MakeWindow(3, 2, 6, 0, 1);
  windows[1] = MakeWindow(3, 2, 2, 0, 1);
  windows[2] = MakeWindow(1, 2, 6, 0, 1);
  chart.SetWindows(windows);
  const struct {
    int Window;
    int Kind;
    double Min, Max;
  } cases[] = {
      {1, kCheckGradient, 2, 3},
      {2, kCheckNone, kCheckStartMin, kCheckStartMax},  // no interval
      {3, kCheckNone, kCheckStartMin, kCheckStartMax},  // not a Gradient window
      {0, kCheckNone, kCheckStartMin, kCheckStartMax},
  };
  for (const auto& c : cases) {
    chart.SelectWindow(c.Window);
    EXPECT_EQ(chart.CheckKind(), c.Kind) << c.Window;
    EXPECT_DOUBLE_EQ(chart.CheckMin(), c.Min) << c.Window;
    EXPECT_DOUBLE_EQ(chart.CheckMax(), c.Max) << c.Window;
  }
  // A new type recomputes.
  chart.SelectWindow(3);
  chart.SetWindowType(3);
  EXPECT_EQ(chart.CheckKind(), kCheckGradient);
}

// The black scheme makes every colour 0, the settings scheme copies CurveColorsFrom, and the grey
// scheme uses fixed values. PrepareSeries colours tag 0 with the good colour and tag 7 with the
// bad one, and leaves tag 8 alone. ClearSeries(true) leaves exactly one series, so index 1 and -1
// give nullptr.
TEST(ChartDataTest, ColoursBySchemeAndResult) {
  TProgramSettings settings;
  settings.Good1 = 0x010203;
  settings.Bad1 = 0x040506;
  settings.Good2 = 0x070809;
  settings.Bad2 = 0x0A0B0C;
  const TCurveColors fromSettings = CurveColorsFrom(settings);
  const struct {
    int Scheme;
    TCurveColors Colors;
  } cases[] = {
      {kColorSchemeBlack, {0, 0, 0, 0}},
      {kColorSchemeSettings, {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
      {kColorSchemeGrey, {0xA0A0A0, 0xD0D0D0, 0xF0F0F0, 0xF0F0F0}},
  };
  for (const auto& c : cases) {
    TChartData chart;
    chart.SetSettingsColors(fromSettings);
    chart.SetColorScheme(c.Scheme);
    EXPECT_EQ((TCurveColors{chart.GoodColor(), chart.BadColor(), chart.OldGoodColor(),
                            chart.OldBadColor()}),
              c.Colors)
        << c.Scheme;
    chart.ClearSeries(true);
    EXPECT_EQ(chart.PrepareSeries(0, 0)->Color, c.Colors.Good);
    EXPECT_EQ(chart.PrepareSeries(0, 7)->Color, c.Colors.Bad);
    chart.Series(0).Color = 0x123456;
    EXPECT_EQ(chart.PrepareSeries(0, 8)->Color, 0x123456u);  // neither: keeps its colour
    EXPECT_EQ(chart.PrepareSeries(1, 0), nullptr);
    EXPECT_EQ(chart.PrepareSeries(-1, 0), nullptr);
  }
}

// The id of a curve of the bundle test: its only point's X; -1 when empty.
int CurveId(const TChartSeries& series) {
  return series.Points.empty() ? -1 : static_cast<int>(series.Points[0].X);
}

// The bundle keeps kCount older series plus the newest at index kCount. Each call empties the
// newest and colours it by result: good 1 when result is 0, else bad 2. The older ring then holds
// the previous kCount curves, recoloured old good 3 or old bad 4 by their tag. Slots not yet
// filled hold empty curves, id -1.
TEST(ChartDataTest, BundleIsARingThatReusesTheOldestCurve) {
  TChartData chart;
  chart.SetSettingsColors({1, 2, 3, 4});
  chart.ClearSeries(false);  // the bundle must add the series it lacks
  constexpr int kCount = 3;
  for (int id = 1; id <= 8; ++id) {
    const int result = id % 3 == 0 ? 2 : 0;
    TChartSeries* newest = chart.PrepareBundleSeries(kCount, result);
    ASSERT_NE(newest, nullptr);
    ASSERT_EQ(chart.SeriesCount(), kCount + 1);
    EXPECT_EQ(newest, &chart.Series(kCount));
    EXPECT_TRUE(newest->Points.empty());
    newest->Points = {{static_cast<double>(id), 0}};
    EXPECT_EQ(newest->Color, result == 0 ? 1u : 2u) << id;

    std::set<int> ids;
    for (int i = 0; i < kCount; ++i) {
      const TChartSeries& older = chart.Series(i);
      ids.insert(CurveId(older));
      if (CurveId(older) > 0) {
        EXPECT_EQ(older.Color, older.Tag == 0 ? 3u : 4u) << id << " at " << i;
      }
    }
    std::set<int> expected;
    for (int older = id - kCount; older < id; ++older) {
      expected.insert(older < 1 ? -1 : older);
    }
    EXPECT_EQ(ids, expected) << "after curve " << id;
  }

  // A smaller bundle (its ring position left at 2 by the larger one) keeps
  // working on the series it has.
  EXPECT_EQ(chart.BundlePosition(), 2);
  for (int id = 9; id <= 12; ++id) {
    chart.PrepareBundleSeries(1, 0)->Points = {{static_cast<double>(id), 0}};
    EXPECT_EQ(CurveId(chart.Series(1)), id);
    if (id > 9) {
      EXPECT_EQ(CurveId(chart.Series(0)), id - 1);
    }
    EXPECT_EQ(chart.BundlePosition(), 0);
  }
  // After ClearSeries with one series left the bundle adds the others.
  chart.ClearSeries(true);
  EXPECT_NE(chart.PrepareBundleSeries(5, 1), nullptr);
  EXPECT_EQ(chart.SeriesCount(), 6);
  EXPECT_EQ(chart.Series(5).Tag, 1);
  // A negative count is treated as no older curves, so the newest series is index 0.
  EXPECT_EQ(chart.PrepareBundleSeries(-2, 0), &chart.Series(0));
}

// Only tag-0 curves are saved, one CHART section each, and the file is replaced as a whole. Each
// point takes 4 characters and a row holds at most 20 points: 45 points give rows of 80, 80 and
// 20. Values are stored in 4096 steps over the combined range of the saved curves, so on loading
// each coordinate is within range / 4095.
TEST(ChartDataTest, CurveFileRoundTrip) {
  TTempFolder folder;
  const std::string file = folder.File("reference.crv");
  TChartData chart;
  chart.SetAxes({-5, 25, -60, 60});
  std::vector<TCurvePoint> first, second;
  for (int i = 0; i < 45; ++i) {
    first.push_back({i * 0.37 - 3, std::sin(i * 0.5) * 50});
  }
  for (int i = 0; i < 20; ++i) {
    second.push_back({20.0 - i, i * 1.5});
  }
  AddCurve(chart, first);
  AddCurve(chart, Curve({{1000, 1000}}), 3);  // NIO: not saved, not in the range
  AddCurve(chart, second);
  ASSERT_TRUE(WriteFileBytes(file, "[CHART3]\r\nRow1=AAAA\r\n"));  // replaced wholly
  ASSERT_EQ(chart.SaveCurves(file), TCurveSaveResult::Saved);

  // The folder holds only the file: no temporary left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
  TIniStore store;
  ASSERT_TRUE(store.LoadFromFile(file));
  EXPECT_EQ(store.ReadSections(), (std::vector<std::string>{"BASIC", "CHART1", "CHART2"}));
  EXPECT_EQ(store.ReadString("BASIC", "Charts", ""), "2");
  EXPECT_EQ(store.ReadString("BASIC", "Zoom", ""), "-5.000000 25.000000 -60.000000 60.000000");
  const struct {
    const char* Section;
    std::vector<std::size_t> Lengths;
  } rows[] = {{"CHART1", {80, 80, 20}}, {"CHART2", {80}}};
  for (const auto& r : rows) {
    std::vector<std::size_t> lengths;
    for (int n = 1; store.ValueExists(r.Section, "Row" + std::to_string(n)); ++n) {
      lengths.push_back(store.ReadString(r.Section, "Row" + std::to_string(n), "").size());
    }
    EXPECT_EQ(lengths, r.Lengths) << r.Section;
  }

  TFakeChartView view;
  TChartData loaded(&view);
  loaded.SetZoom({1, 2, 3, 4});
  loaded.ApplyChanges();
  ASSERT_TRUE(loaded.LoadCurves(file));
  // Loading keeps the earlier zoom as SavedZoom and shows the file's Zoom, marked by the zoom and
  // axes bits.
  EXPECT_EQ(loaded.SavedZoom(), (TChartRect{1, 2, 3, 4}));
  EXPECT_EQ(loaded.Zoom(), (TChartRect{-5, 25, -60, 60}));
  EXPECT_EQ(loaded.Changes(), kZoomChanges | ChangeBit(kChangeAxes));
  ASSERT_EQ(loaded.SeriesCount(), 2);
  double xLow = 1e9, xHigh = -1e9, yLow = 1e9, yHigh = -1e9;
  for (const auto* curve : {&first, &second}) {
    for (const TCurvePoint& p : *curve) {
      xLow = std::min(xLow, p.X), xHigh = std::max(xHigh, p.X);
      yLow = std::min(yLow, p.Y), yHigh = std::max(yHigh, p.Y);
    }
  }
  const double xStep = (xHigh - xLow) / 4095;
  const double yStep = (yHigh - yLow) / 4095;
  const std::vector<TCurvePoint>* originals[] = {&first, &second};
  for (int k = 0; k < 2; ++k) {
    const TChartSeries& series = loaded.Series(k);
    EXPECT_EQ(series.Tag, 0);
    ASSERT_EQ(series.Points.size(), originals[k]->size()) << k;
    for (std::size_t i = 0; i < series.Points.size(); ++i) {
      EXPECT_NEAR(series.Points[i].X, (*originals[k])[i].X, xStep) << k << " " << i;
      EXPECT_NEAR(series.Points[i].Y, (*originals[k])[i].Y, yStep) << k << " " << i;
    }
  }
  loaded.ApplyChanges();
  EXPECT_EQ(view.Shown, (TChartRect{-5, 25, -60, 60}));
}

// With no tag-0 curve there is nothing to save. An existing file is removed, and saving again
// stays Nothing.
TEST(ChartDataTest, SavingWithoutIoCurvesLeavesNoFile) {
  TTempFolder folder;
  const std::string file = folder.File("reference.crv");
  ASSERT_TRUE(WriteFileBytes(file, "[BASIC]\r\nCharts=1\r\n"));
  TChartData chart;
  AddCurve(chart, Curve({{1, 1}}), 1);
  AddCurve(chart, Curve({{2, 2}}), 9);
  EXPECT_EQ(chart.SaveCurves(file), TCurveSaveResult::Nothing);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(chart.SaveCurves(file), TCurveSaveResult::Nothing);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Missing section numbers are skipped rather than turned into empty series, so a huge count yields
// only the sections present. A count below the sections drops the extra ones. A [CHART] section
// without a Charts count is read as a protocol whose row values are hexadecimal: 10 gives 16 and
// 20 gives 32.
TEST(ChartDataTest, LoadCurvesTakesOnlySectionsPresentUpToTheCount) {
  const struct {
    const char* Name;
    const char* Text;
    std::vector<std::vector<TCurvePoint>> Curves;
  } cases[] = {
      {"huge count",
       "[BASIC]\nCharts=2000000000\nZoom=0 1 0 1\nParam=0 10 0 20\n"
       "[CHART3]\nRow1=AAAA\n[CHART1]\nRow1=////AAAA\nRow2=//\n[CHART03]\nRow1=AAAA\n",
       {{{10, 20}, {0, 0}, {10, 0}}, {{0, 0}}}},
      {"count below sections",
       "[BASIC]\nCharts=1\nParam=0 10 0 20\n[CHART1]\nRow1=////\n[CHART2]\nRow1=AAAA\n",
       {{{10, 20}}}},
      {"empty section", "[BASIC]\nCharts=3\nParam=0 10 0 20\n[CHART2]\nRow1=\n", {{}}},
      // A measurement protocol: format 0, raw values as they are.
      {"protocol",
       "[BASIC]\nZoom=0 100 0 50\n[CHART]\nParam=0 0 1 1 0 0 3\nRow1=10 20 11 21 12 22\n",
       {{{16, 32}, {17, 33}, {18, 34}}}},
      {"protocol without curve", "[BASIC]\nZoom=0 100 0 50\n", {}},
  };
  for (const auto& c : cases) {
    TTempFolder folder;
    const std::string file = folder.File("curves.txt");
    ASSERT_TRUE(WriteFileBytes(file, c.Text));
    TChartData chart;
    ASSERT_TRUE(chart.LoadCurves(file)) << c.Name;
    ASSERT_EQ(chart.SeriesCount(), static_cast<int>(c.Curves.size())) << c.Name;
    for (std::size_t k = 0; k < c.Curves.size(); ++k) {
      EXPECT_EQ(chart.Series(static_cast<int>(k)).Points, c.Curves[k]) << c.Name << " " << k;
      EXPECT_EQ(chart.Series(static_cast<int>(k)).Tag, 0);
    }
  }
}

// A missing file returns false before any state is touched: no zoom change, no series, no bits.
TEST(ChartDataTest, LoadCurvesOfAMissingFileChangesNothing) {
  TTempFolder folder;
  TChartData chart;
  chart.SetZoom({1, 2, 3, 4});
  chart.ApplyChanges();
  EXPECT_FALSE(chart.LoadCurves(folder.File("missing.crv")));
  EXPECT_EQ(chart.Zoom(), (TChartRect{1, 2, 3, 4}));
  EXPECT_EQ(chart.SeriesCount(), 0);
  EXPECT_EQ(chart.Changes(), 0u);
}

// Only tag-0 curves are copied. The other chart's axes arrive with their edges in order, so {4, 3,
// 2, 1} becomes {3, 4, 1, 2}, and the earlier zoom is kept as SavedZoom.
TEST(ChartDataTest, CopyFromChartTakesIoCurvesAndTheOtherAxes) {
  TChartData other;
  other.SetAxes({4, 3, 2, 1});
  AddCurve(other, Curve({{1, 2}, {3, 4}}));
  AddCurve(other, Curve({{5, 6}}), 2);
  AddCurve(other, Curve({{7, 8}}));
  TChartData chart;
  chart.SetZoom({10, 20, 30, 40});
  chart.ApplyChanges();
  chart.CopyFromChart(other);
  EXPECT_EQ(chart.SavedZoom(), (TChartRect{10, 20, 30, 40}));
  EXPECT_EQ(chart.Zoom(), (TChartRect{3, 4, 1, 2}));
  EXPECT_EQ(chart.Changes(), kZoomChanges | ChangeBit(kChangeAxes));
  ASSERT_EQ(chart.SeriesCount(), 2);
  EXPECT_EQ(chart.Series(0).Points, Curve({{1, 2}, {3, 4}}));
  EXPECT_EQ(chart.Series(1).Points, Curve({{7, 8}}));
}

// X 0..100 spans 400 pixels from x = 50, which is 4 pixels per unit, so pixel 133 gives 83 / 4 =
// 20.75. Y 50..-50 spans 200 pixels from y = 10, so pixel 133 gives 50 - 123 / 2 = -11.5. Nice
// rounds down to a whole number in these cases: 20.75 gives 20 and -3.25 gives -4. Pixels outside
// the area are extended, not clamped.
TEST(ChartDataTest, PixelToAxisValues) {
  TFakeChartView view;  // plot area from (50, 10), 400 x 200 pixels
  TChartData chart(&view);
  chart.SetAxes({0, 100, -50, 50});
  const struct {
    int Pixel;
    bool Nice;
    double X, Y;
  } cases[] = {
      {50, false, 0, 30},         {10, false, -10, 50}, {210, false, 40, -50},
      {133, false, 20.75, -11.5}, {133, true, 20, -12}, {37, true, -4, 36},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(chart.PixelToX(c.Pixel, c.Nice), c.X) << c.Pixel;
    EXPECT_DOUBLE_EQ(chart.PixelToY(c.Pixel, c.Nice), c.Y) << c.Pixel;
  }
}

}  // namespace

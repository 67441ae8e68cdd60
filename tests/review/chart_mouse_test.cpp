/*
 * Tests the mouse handling of TChartData through MouseDown, MouseMove and MouseUp, using a fake
 * view with a fixed plot area. Mode 1 zooms and pans the axes, mode 2 edits measuring windows
 * through grips and drags, and mode 3 sets a reference point and crosshair. MoveWindow and
 * CenterAt are also called directly. The fixture ORs every change set the chart reports into seen.
 * StartEditing runs after SetWindow, so the windows are painted and their grips exist before a
 * drag. Expected values come from the ten-units-a-pixel mapping through ValueX and ValueY.
 */
#include "review/chart_mouse.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <initializer_list>
#include <string>
#include <vector>

#include "review/chart_overlay.h"

namespace {

// Plot area from (40, 20), 400 x 300 pixels over 0..4000 x 0..3000: ten
// units a pixel. Like the real chart it paints the overlay on Repaint, which
// is where the grips come from.
class TFakeChartView : public IChartView {
 public:
  void Repaint() override {
    // The measuring test compares this count before and after each click.
    ++Repaints;
    if (Chart != nullptr) {
      QImage image(480, 360, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      PaintOverlay(painter, *Chart, TChartMapping::Of(*Chart));
    }
  }
  // A beep marks a release the chart rejects, so tests compare the count.
  void Beep() override { ++Beeps; }
  // The last cursor name set, compared against the kCursor names.
  void SetCursor(std::string_view name) override { Cursor = std::string(name); }
  void ShowAxes(const TChartRect&) override {}
  TPlotArea PlotArea() const override { return {40, 20, 400, 300}; }

  TChartData* Chart = nullptr;
  int Repaints = 0;
  int Beeps = 0;
  std::string Cursor;
};

double ValueX(int pixel) {
  // Pixel 40 is value 0, and each pixel adds 10 units: pixel 140 is 1000.
  return (pixel - 40) * 10.0;
}
double ValueY(int pixel) {
  // Screen y grows downwards and the plot bottom at 320 is value 0, so pixel 120 is 2000.
  return (320 - pixel) * 10.0;
}

// ORs the ChangeBit mask of each given change number into one set.
uint32_t Bits(std::initializer_list<int> bits) {
  uint32_t set = 0;
  for (const int bit : bits) {
    set |= ChangeBit(bit);
  }
  return set;
}
constexpr uint32_t kEdgeBits = 0xF00;  // bits 8..11

TMouseShift Keys(bool ctrl, bool alt) {
  TMouseShift shift;
  shift.Ctrl = ctrl;
  shift.Alt = alt;
  return shift;
}

struct TMouseFixture : ::testing::Test {
  TMouseFixture() {
    view.Chart = &chart;
    chart.SetAxes({0, 4000, 0, 3000});
    // Tests reset seen before the step they check, so it holds only that step's bits.
    chart.SetOnChange([this](uint32_t changes) { seen |= changes; });
  }

  void SetWindow(int n, int type, TChartRect rect) {
    TWindowDefinitions windows = chart.Windows();
    // Windows are numbered from 1, so window n sits at index n - 1.
    TWindowDefinition& window = windows[static_cast<std::size_t>(n - 1)];
    window = EmptyWindow();
    window.Kind = type;
    // The value order is XMin, XMax, YMin, YMax.
    window.Values = {rect.XMin, rect.XMax, rect.YMin, rect.YMax};
    chart.SetWindows(windows);
  }
  TChartRect WindowRect(int n) const {
    const auto& v = chart.Window(n).Values;
    return {v[0], v[1], v[2], v[3]};
  }
  // Edit mode with window 1 active and painted (grips set).
  void StartEditing() {
    chart.SetMode(2);
    chart.SelectWindow(1);
    chart.ApplyChanges();
    // Cleared so the changes made by the setup itself do not count.
    seen = 0;
  }
  // Press, move and release with one button.
  void Drag(TMouseButton button, TMouseShift keys, int x0, int y0, int x1, int y1) {
    MouseDown(chart, button, keys, x0, y0);
    MouseMove(chart, keys, x1, y1);
    MouseUp(chart, button, keys, x1, y1);
  }

  TFakeChartView view;
  TChartData chart{&view};
  uint32_t seen = 0;
};

TChartRect Centred(double x, double y, double percent) {
  // The visible range shrinks to 100 / percent of 4000 x 3000. At 110 % it is about 3636.4 x
  // 2727.3 wide around (x, y); at 90 % it is about 4444.4 x 3333.3.
  const double w = 4000 * 100 / percent;
  const double h = 3000 * 100 / percent;
  return {x - w / 2, x + w / 2, y - h / 2, y + h / 2};
}

void ExpectNear(const TChartRect& actual, const TChartRect& expected, const std::string& name) {
  EXPECT_NEAR(actual.XMin, expected.XMin, 1e-6) << name;
  EXPECT_NEAR(actual.XMax, expected.XMax, 1e-6) << name;
  EXPECT_NEAR(actual.YMin, expected.YMin, 1e-6) << name;
  EXPECT_NEAR(actual.YMax, expected.YMax, 1e-6) << name;
}

// Every case starts from 0..4000 x 0..3000. Pixels 140..240 x 120..220 give 1000..2000 in both
// directions, whichever corner the drag starts from. A 3-pixel move is already a drag, even with
// zero height. A 2-pixel move is a click, which zooms in to 110 % around the release point (242,
// 172), i.e. (2020, 1480). With Alt the zoom is 90 %, also around the release point, even for a
// long drag. With Ctrl the view is centred at (90, 70), i.e. (500, 2500), at 100 %.
TEST_F(TMouseFixture, ZoomModeClicksRectanglesAndPans) {
  const struct {
    const char* Name;
    TMouseButton Button;
    TMouseShift Keys;
    int X0, Y0, X1, Y1;
    TChartRect Axes;
  } cases[] = {
      {"rectangle", TMouseButton::Left, {}, 140, 120, 240, 220, {1000, 2000, 1000, 2000}},
      {"rectangle backwards", TMouseButton::Left, {}, 240, 220, 140, 120, {1000, 2000, 1000, 2000}},
      {"3 pixels is a drag", TMouseButton::Left, {}, 240, 170, 243, 170, {2000, 2030, 1500, 1500}},
      {"click zooms in", TMouseButton::Left, {}, 240, 170, 242, 172, Centred(2020, 1480, 110)},
      {"alt click zooms out", TMouseButton::Left, Keys(false, true), 240, 170, 240, 168,
       Centred(2000, 1520, 90)},
      {"alt drag zooms out too", TMouseButton::Left, Keys(false, true), 240, 170, 300, 100,
       Centred(2600, 2200, 90)},
      {"ctrl click centres", TMouseButton::Left, Keys(true, false), 90, 70, 90, 70,
       Centred(500, 2500, 100)},
      {"right drag pans", TMouseButton::Right, {}, 240, 170, 140, 120, {1000, 5000, -500, 2500}},
  };
  chart.SetMode(1);
  for (const auto& c : cases) {
    chart.SetAxes({0, 4000, 0, 3000});
    MouseDown(chart, c.Button, c.Keys, c.X0, c.Y0);
    MouseMove(chart, c.Keys, c.X1, c.Y1);
    // A right drag from (240, 170) to (140, 120) moves the mouse -1000 in x and +500 in y. The
    // axes shift the opposite way, to 1000..5000 x -500..2500, so the content follows the hand.
    if (c.Button == TMouseButton::Right) {
      EXPECT_EQ(view.Cursor, kCursorMoveHand) << c.Name;
    }
    MouseUp(chart, c.Button, c.Keys, c.X1, c.Y1);
    ExpectNear(chart.Axes(), c.Axes, c.Name);
    // After every release the zoom cursor returns and no button counts as held.
    EXPECT_EQ(view.Cursor, kCursorZoom) << c.Name;
    EXPECT_FALSE(chart.MouseDown()) << c.Name;
  }
  EXPECT_EQ(view.Beeps, 0);
}

TEST_F(TMouseFixture, MovingReportsTheCursorPoint) {
  const struct {
    int Mode;
    int X, Y;
    double ExpectedX, ExpectedY;
  } cases[] = {
      {1, 143, 117, ValueX(143), ValueY(117)},
      {3, 143, 117, ValueX(143), ValueY(117)},
      {2, 143, 117, 1025, 2025},  // rounded to steps of 25 over these ranges
  };
  for (const auto& c : cases) {
    chart.SetMode(c.Mode);
    seen = 0;
    MouseMove(chart, {}, c.X, c.Y);
    // Pixel (143, 117) is (1030, 2030). Modes 1 and 3 report that raw value, while mode 2 snaps it
    // to (1025, 2025).
    EXPECT_DOUBLE_EQ(chart.CursorPoint().X, c.ExpectedX) << c.Mode;
    EXPECT_DOUBLE_EQ(chart.CursorPoint().Y, c.ExpectedY) << c.Mode;
    EXPECT_TRUE(seen & ChangeBit(kChangeCursor)) << c.Mode;
  }
}

TEST_F(TMouseFixture, NewRectangleDrawnBackwardsIsOrderedAndUndone) {
  // A small placeholder window gives undo a known state to return to.
  SetWindow(1, 1, {0, 1, 0, 1});
  StartEditing();
  // Away from any grip the handle is 0 and the cursor a crosshair, so a left drag draws a new
  // rectangle.
  MouseMove(chart, {}, 240, 220);  // not over a grip
  ASSERT_EQ(chart.Handle(), 0);
  EXPECT_EQ(view.Cursor, kCursorCrossHair);
  Drag(TMouseButton::Left, {}, 240, 220, 140, 120);
  // The rectangle was drawn from bottom right to top left, yet it is stored with each minimum
  // below its maximum, and all four edge bits are reported.
  EXPECT_EQ(WindowRect(1), (TChartRect{1000, 2000, 1000, 2000}));
  EXPECT_EQ(seen & kEdgeBits, kEdgeBits);
  EXPECT_TRUE(seen & ChangeBit(kChangeRepaint));
  EXPECT_EQ(view.Beeps, 0);
  EXPECT_EQ(view.Cursor, kCursorCrossHair);
  // UndoWindows brings back the window as it was before the drag.
  chart.UndoWindows();
  EXPECT_EQ(WindowRect(1), (TChartRect{0, 1, 0, 1}));
}

TEST_F(TMouseFixture, EachGripMovesItsEdges) {
  // Window 1000..2000 x 1000..2000 lies at x 140..240, y 220..120.
  const struct {
    int Grip;
    int X, Y;
    bool XMin, XMax, YMin, YMax;
    std::string_view Cursor;
  } cases[] = {
      {1, 140, 120, true, false, false, true, kCursorSizeNWSE},
      {2, 240, 220, false, true, true, false, kCursorSizeNWSE},
      {3, 140, 220, true, false, true, false, kCursorSizeNESW},
      {4, 240, 120, false, true, false, true, kCursorSizeNESW},
      {5, 140, 170, true, false, false, false, kCursorSizeWE},
      {6, 240, 170, false, true, false, false, kCursorSizeWE},
      {7, 190, 220, false, false, true, false, kCursorSizeNS},
      {8, 190, 120, false, false, false, true, kCursorSizeNS},
  };
  // The hover point lies 1 px right of and above the grip point and still hits it. The drag goes
  // 20 px right and 30 px up, and only the grip's edges take the new values: grip 1 from (140,
  // 120) to (160, 90) sets XMin to 1200 and YMax to 2300. Only those edges' bits may be reported,
  // and PreviousWindows keeps the window as it was before the drag.
  for (const auto& c : cases) {
    const TChartRect before{1000, 2000, 1000, 2000};
    SetWindow(1, 1, before);
    StartEditing();
    MouseMove(chart, {}, c.X + 1, c.Y - 1);
    EXPECT_EQ(chart.Handle(), c.Grip);
    EXPECT_EQ(view.Cursor, c.Cursor) << c.Grip;
    const int toX = c.X + 20;
    const int toY = c.Y - 30;
    MouseDown(chart, TMouseButton::Left, {}, c.X, c.Y);
    MouseMove(chart, {}, toX, toY);
    MouseUp(chart, TMouseButton::Left, {}, toX, toY);
    TChartRect expected = before;
    uint32_t bits = 0;
    if (c.XMin) {
      expected.XMin = ValueX(toX);
      bits |= ChangeBit(kChangeWindowXMin);
    }
    if (c.XMax) {
      expected.XMax = ValueX(toX);
      bits |= ChangeBit(kChangeWindowXMax);
    }
    if (c.YMin) {
      expected.YMin = ValueY(toY);
      bits |= ChangeBit(kChangeWindowYMin);
    }
    if (c.YMax) {
      expected.YMax = ValueY(toY);
      bits |= ChangeBit(kChangeWindowYMax);
    }
    EXPECT_EQ(WindowRect(1), expected) << c.Grip;
    EXPECT_EQ(seen & kEdgeBits, bits) << c.Grip;
    EXPECT_EQ(chart.PreviousWindows()[0].Values, (std::array<double, 4>{1000, 2000, 1000, 2000}));
  }
}

TEST_F(TMouseFixture, HystereseAndGradientGripsKeepTheirYEdges) {
  // Gradient window 1's line lies 30 px above the bottom, at y 290.
  const struct {
    const char* Name;
    int Type;
    TChartRect Before;
    int X0, Y0, X1, Y1;
    int Grip;
    TChartRect After;
  } cases[] = {
      {"hysterese grip keeps width",
       kWindowHysterese,
       {1000, 1500, 3, 7},
       140,
       170,
       190,
       100,
       1,
       {1500, 2000, 3, 7}},
      {"hysterese new position",
       kWindowHysterese,
       {1000, 1500, 3, 7},
       290,
       100,
       340,
       50,
       0,
       {2500, 3000, 3, 7}},
      {"gradient right grip",
       kWindowGradient,
       {1000, 2000, -0.5, 0.5},
       240,
       290,
       290,
       50,
       2,
       {1000, 2500, -0.5, 0.5}},
      {"gradient left grip past the right",
       kWindowGradient,
       {1000, 2000, -0.5, 0.5},
       140,
       290,
       340,
       100,
       1,
       {2000, 3000, -0.5, 0.5}},
      {"gradient new interval",
       kWindowGradient,
       {1000, 2000, -0.5, 0.5},
       340,
       100,
       290,
       300,
       0,
       {2500, 3000, -0.5, 0.5}},
  };
  // A Hysterese grip dragged 50 px right moves the window by 500 units and keeps its width:
  // 1000..1500 becomes 1500..2000. A Gradient grip sets only its own edge: the right grip to pixel
  // 290 gives XMax 2500. The left grip dragged to 340, past the right edge, leaves the old XMax as
  // the new minimum: 2000..3000. Without a grip, both types end at 2500..3000. Whatever the
  // vertical motion, YMin and YMax stay as before.
  for (const auto& c : cases) {
    SetWindow(1, c.Type, c.Before);
    StartEditing();
    MouseMove(chart, {}, c.X0, c.Y0);
    ASSERT_EQ(chart.Handle(), c.Grip) << c.Name;
    // Each of these grips shows the horizontal resize cursor; off a grip the cursor is a
    // crosshair.
    EXPECT_EQ(view.Cursor, c.Grip == 0 ? kCursorCrossHair : kCursorSizeWE) << c.Name;
    Drag(TMouseButton::Left, {}, c.X0, c.Y0, c.X1, c.Y1);
    EXPECT_EQ(WindowRect(1), c.After) << c.Name;
    EXPECT_EQ(seen & (ChangeBit(kChangeWindowYMin) | ChangeBit(kChangeWindowYMax)), 0u) << c.Name;
  }
}

TEST_F(TMouseFixture, RightDragMovesTheActiveOrEveryWindow) {
  const TChartRect one{1000, 2000, 1000, 2000};
  const TChartRect two{2500, 3000, 500, 800};
  const TChartRect hysterese{500, 600, 3, 7};
  const auto shifted = [](TChartRect r, double dx, double dy) {
    return TChartRect{r.XMin + dx, r.XMax + dx, r.YMin + dy, r.YMax + dy};
  };
  const struct {
    const char* Name;
    TMouseShift Keys;
    TChartRect One, Two, Hysterese, Axes;
  } cases[] = {
      {"active", {}, shifted(one, 500, 500), two, hysterese, {0, 4000, 0, 3000}},
      {"ctrl: all",
       Keys(true, false),
       shifted(one, 500, 500),
       shifted(two, 500, 500),
       shifted(hysterese, 500, 0),
       {0, 4000, 0, 3000}},
      // With Alt the axes pan along and the windows stay on the screen.
      {"alt",
       Keys(false, true),
       shifted(one, -500, -500),
       two,
       hysterese,
       {-500, 3500, -500, 2500}},
      {"ctrl alt",
       Keys(true, true),
       shifted(one, -500, -500),
       shifted(two, -500, -500),
       shifted(hysterese, -500, 0),
       {-500, 3500, -500, 2500}},
  };
  // The right drag from (140, 220) to (190, 170) is +50 px each way, i.e. +500 units in x and y.
  // Without Alt the moved windows shift by +500 and +500, except the Hysterese window, which moves
  // only in x; Ctrl moves every window, otherwise only the active one. With Alt the axes and the
  // moved windows shift by -500 instead.
  for (const auto& c : cases) {
    chart.SetAxes({0, 4000, 0, 3000});
    SetWindow(1, 1, one);
    SetWindow(2, 1, two);
    SetWindow(3, kWindowHysterese, hysterese);
    StartEditing();
    const TChartMapping before = TChartMapping::Of(chart);
    MouseDown(chart, TMouseButton::Right, c.Keys, 140, 220);
    // Pressing the right button alone switches to the move-all cursor.
    EXPECT_EQ(view.Cursor, kCursorSizeAll) << c.Name;
    MouseMove(chart, c.Keys, 190, 170);
    MouseUp(chart, TMouseButton::Right, c.Keys, 190, 170);
    EXPECT_EQ(chart.Axes(), c.Axes) << c.Name;
    EXPECT_EQ(WindowRect(1), c.One) << c.Name;
    EXPECT_EQ(WindowRect(2), c.Two) << c.Name;
    EXPECT_EQ(WindowRect(3), c.Hysterese) << c.Name;
    // The active window's four edge bits are reported in every case.
    EXPECT_EQ(seen & kEdgeBits, kEdgeBits) << c.Name;
    EXPECT_EQ(view.Cursor, kCursorCrossHair) << c.Name;
    // With Alt, window 1's left and top edges stay at the same pixels, because the window and the
    // axes moved by the same amount.
    if (c.Keys.Alt) {
      const TChartMapping after = TChartMapping::Of(chart);
      EXPECT_DOUBLE_EQ(after.XToPixel(WindowRect(1).XMin), before.XToPixel(one.XMin)) << c.Name;
      EXPECT_DOUBLE_EQ(after.YToPixel(WindowRect(1).YMax), before.YToPixel(one.YMax)) << c.Name;
    }
    // Undo brings back every window the drag moved; the axes are reset at the start of the next
    // case.
    chart.UndoWindows();
    EXPECT_EQ(WindowRect(1), one) << c.Name;
    EXPECT_EQ(WindowRect(2), two) << c.Name;
  }
}

// With kZoomActiveWindow set, a release 2 px from the press counts as no movement for either
// button. It beeps and leaves the window alone, yet the repaint and axes bits are still reported.
// Zoom mode and axes are restored for the next button.
TEST_F(TMouseFixture, ReleaseWithoutMovementBeepsAndChangesNothing) {
  SetWindow(1, 1, {1000, 2000, 1000, 2000});
  for (const TMouseButton button : {TMouseButton::Left, TMouseButton::Right}) {
    StartEditing();
    chart.SetZoomMode(kZoomActiveWindow);
    const int beeps = view.Beeps;
    MouseDown(chart, button, {}, 300, 100);
    MouseMove(chart, {}, 302, 98);
    MouseUp(chart, button, {}, 302, 98);
    EXPECT_EQ(view.Beeps, beeps + 1);
    EXPECT_EQ(WindowRect(1), (TChartRect{1000, 2000, 1000, 2000}));
    EXPECT_EQ(seen & kEdgeBits, 0u);
    EXPECT_TRUE(seen & ChangeBit(kChangeRepaint));
    EXPECT_TRUE(seen & ChangeBit(kChangeAxes));
    chart.SetZoomMode(kZoomInstrument);
    chart.SetAxes({0, 4000, 0, 3000});
  }
}

// Every click sets the reference point at its value, whichever button is used. A right click
// toggles the crosshair and a left click leaves it unchanged. Each click reports the cursor bit
// and repaints.
TEST_F(TMouseFixture, MeasuringClicksSetTheReferencePoint) {
  chart.SetMode(3);
  const struct {
    TMouseButton Button;
    int X, Y;
    bool Crosshair;
  } steps[] = {
      {TMouseButton::Left, 100, 100, false},
      {TMouseButton::Right, 140, 220, true},
      {TMouseButton::Left, 240, 120, true},
      {TMouseButton::Right, 240, 120, false},
  };
  for (const auto& s : steps) {
    seen = 0;
    const int repaints = view.Repaints;
    MouseDown(chart, s.Button, {}, s.X, s.Y);
    MouseUp(chart, s.Button, {}, s.X, s.Y);
    EXPECT_EQ(chart.ReferencePoint(), (TCurvePoint{ValueX(s.X), ValueY(s.Y)}));
    EXPECT_EQ(chart.Crosshair(), s.Crosshair);
    EXPECT_TRUE(seen & ChangeBit(kChangeCursor));
    EXPECT_GT(view.Repaints, repaints) << s.X;
  }
}

TEST_F(TMouseFixture, MoveWindowAndCenterAtDirectly) {
  SetWindow(1, 1, {1000, 2000, 1000, 2000});
  SetWindow(2, 1, {0, 10, 0, 10});
  chart.SelectWindow(1);
  chart.ApplyChanges();
  // The last argument shifts x, and the one before shifts y with the opposite sign: (5, -3) moves
  // 0..10 x 0..10 to -3..7 x -5..5.
  MoveWindow(chart, 2, 5, -3);
  EXPECT_EQ(WindowRect(2), (TChartRect{-3, 7, -5, 5}));
  EXPECT_EQ(chart.Changes() & kEdgeBits, 0u);  // not the active window
  MoveWindow(chart, 1, 0, 1);
  // On the active window an x-only shift reports just the two X edge bits.
  EXPECT_EQ(chart.Changes() & kEdgeBits, Bits({kChangeWindowXMin, kChangeWindowXMax}));
  // Indexes 0, 11 and -1 lie outside the windows, and none of the four calls changes anything.
  for (const int index : {0, 4, 11, -1}) {  // window 4 has type 0
    const TWindowDefinitions windows = chart.Windows();
    MoveWindow(chart, index, 5, 5);
    EXPECT_EQ(chart.Windows(), windows) << index;
  }
  // At 200 % the range is half of 4000 x 3000, so centring at (100, 200) gives -900..1100 x
  // -550..950. At 0 % the current 2000 x 1500 size is kept, and the view is only moved to centre
  // on (0, 0).
  CenterAt(chart, 100, 200, 200);
  EXPECT_EQ(chart.Axes(), (TChartRect{-900, 1100, -550, 950}));
  CenterAt(chart, 0, 0, 0);  // no zoom rather than a division by zero
  EXPECT_EQ(chart.Axes(), (TChartRect{-1000, 1000, -750, 750}));
}

}  // namespace

#include "review/chart_overlay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "review/chart_mouse.h"

namespace {

// Plot area from (40, 20), 400 x 300 pixels; with the axes below one unit
// is one pixel: value (x, y) lies at pixel (40 + x, 320 - y).
class TFakeChartView : public IChartView {
 public:
  void Repaint() override {}
  void Beep() override {}
  void SetCursor(std::string_view) override {}
  void ShowAxes(const TChartRect&) override {}
  TPlotArea PlotArea() const override { return {40, 20, 400, 300}; }
};

constexpr int kBottom = 320;

struct TOverlayFixture : ::testing::Test {
  TOverlayFixture() { chart.SetAxes({0, 400, 0, 300}); }

  void SetWindow(int n, int type, TChartRect rect, int direction = 0) {
    TWindowDefinitions windows = chart.Windows();
    TWindowDefinition& window = windows[static_cast<std::size_t>(n - 1)];
    window = EmptyWindow();
    window.Kind = type;
    window.Values = {rect.XMin, rect.XMax, rect.YMin, rect.YMax};
    window.Direction = direction;
    chart.SetWindows(windows);
  }

  QImage Paint() {
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintOverlay(painter, chart, TChartMapping::Of(chart));
    return image;
  }

  TFakeChartView view;
  TChartData chart{&view};
};

bool IsWhite(const QImage& image, int x, int y) {
  return image.pixel(x, y) == qRgb(255, 255, 255);
}

QRgb Rgb(TColorRef bgr) {
  return ColorFromBgr(bgr).rgb();
}

TEST(ChartOverlayTest, BgrColoursAndThePolylineCodeTable) {
  EXPECT_EQ(ColorFromBgr(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ColorFromBgr(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(PolylineColor(1), QColor(128, 0, 0));  // maroon
  EXPECT_EQ(PolylineColor(14), QColor(0, 255, 255));
  EXPECT_EQ(PolylineStyle(3), Qt::DashDotLine);
  for (const int unknown : {-1, 16, 1000}) {
    EXPECT_FALSE(PolylineColor(unknown).has_value()) << unknown;
  }
  for (const int unknown : {-1, 5, 15}) {
    EXPECT_FALSE(PolylineStyle(unknown).has_value()) << unknown;
  }
}

TEST(ChartOverlayTest, ZeroWidthAxesAreWidenedAroundTheirValue) {
  const TChartMapping mapping({40, 20, 400, 300}, {5, 5, 0, 0});
  EXPECT_DOUBLE_EQ(mapping.XToPixel(5), 240);
  EXPECT_DOUBLE_EQ(mapping.YToPixel(0), 170);
  EXPECT_TRUE(std::isfinite(mapping.XToPixel(6)));
  EXPECT_DOUBLE_EQ(mapping.PixelToX(mapping.XToPixel(5.5)), 5.5);
  const TChartMapping huge({40, 20, 400, 300}, {1e20, 1e20, -3, -3});
  EXPECT_DOUBLE_EQ(huge.XToPixel(1e20), 240);
}

TEST_F(TOverlayFixture, GradientLinesStack14PixelsApartAboveTheBottom) {
  // Their Y edges (the allowed slope) play no part in the drawing.
  SetWindow(1, kWindowGradient, {100, 200, -5, 5});
  SetWindow(2, kWindowGradient, {100, 200, 1000, 2000});
  SetWindow(3, kWindowGradient, {100, 200, 0, 0});
  const QImage image = Paint();
  for (int n = 1; n <= 3; ++n) {
    const int y = kBottom - 16 - 14 * n;
    EXPECT_EQ(y, kBottom - 30 - 14 * (n - 1));
    EXPECT_EQ(image.pixel(190, y), qRgb(0, 0, 0)) << n;
    EXPECT_TRUE(IsWhite(image, 190, y - 7)) << n;
    EXPECT_TRUE(IsWhite(image, 130, y)) << n;
    // End ticks from y - 2 to y + 3.
    EXPECT_FALSE(IsWhite(image, 140, y + 3)) << n;
    EXPECT_FALSE(IsWhite(image, 240, y - 2)) << n;
    EXPECT_TRUE(IsWhite(image, 140, y - 5)) << n;
  }
}

TEST_F(TOverlayFixture, ShapesAndArrowheadsByTypeAndDirection) {
  // Window 100..200 x 100..200: x1 = 140, x2 = 240, y1 = 220, y2 = 120;
  // anchor (240, 120).
  struct TOffset {
    int DX, DY;
  };
  const struct {
    int Type;
    int Direction;
    bool Diagonals;
    std::vector<TOffset> Dark;  // relative to the anchor
    std::vector<TOffset> White;
  } cases[] = {
      {1, 0, false, {{7, 4}, {5, 4}}, {{2, 4}}},
      {1, 1, false, {{2, 4}, {4, 4}}, {{7, 4}}},
      {1, -1, false, {}, {{7, 4}, {2, 4}, {5, 4}}},
      {6, 0, true, {{7, 4}}, {{2, 4}}},
      {7, 0, false, {}, {{7, 4}, {2, 4}, {5, 4}}},
      // Up: the legs end 7 below the anchor; down: 2 below.
      {10, 0, false, {{-2, 7}}, {{-2, 2}, {7, 4}, {2, 4}}},
      {11, 1, false, {{-2, 2}}, {{-2, 7}, {7, 4}, {2, 4}}},
  };
  for (const auto& c : cases) {
    SetWindow(1, c.Type, {100, 200, 100, 200}, c.Direction);
    const QImage image = Paint();
    const std::string name =
        "type " + std::to_string(c.Type) + " dir " + std::to_string(c.Direction);
    for (const TOffset& o : c.Dark) {
      EXPECT_FALSE(IsWhite(image, 240 + o.DX, 120 + o.DY)) << name << " " << o.DX << "," << o.DY;
    }
    for (const TOffset& o : c.White) {
      EXPECT_TRUE(IsWhite(image, 240 + o.DX, 120 + o.DY)) << name << " " << o.DX << "," << o.DY;
    }
    // Edges, and the diagonals crossing in the middle.
    EXPECT_FALSE(IsWhite(image, 140, 170)) << name;
    EXPECT_FALSE(IsWhite(image, 190, 220)) << name;
    EXPECT_EQ(!IsWhite(image, 190, 170), c.Diagonals) << name;
    EXPECT_EQ(!IsWhite(image, 165, 145), c.Diagonals) << name;
  }
}

TEST_F(TOverlayFixture, TheActiveWindowInEditModeIsBlueWithAquaGrips) {
  struct TPoint {
    int X, Y;
  };
  const struct {
    int Type;
    std::vector<TPoint> Grips;  // grip n at index n - 1
    TPoint Line;                // on the window's line, away from grips
  } cases[] = {
      {1,
       {{140, 120},
        {240, 220},
        {140, 220},
        {240, 120},
        {140, 170},
        {240, 170},
        {190, 220},
        {190, 120}},
       {140, 150}},
      {kWindowHysterese, {{140, 170}}, {140, 150}},
      {kWindowGradient, {{140, kBottom - 30}, {240, kBottom - 30}}, {190, kBottom - 30}},
  };
  chart.SetMode(2);
  for (const auto& c : cases) {
    SetWindow(1, c.Type, {100, 200, 100, 200});
    SetWindow(2, 1, {250, 300, 10, 50});
    chart.SelectWindow(1);
    const QImage image = Paint();
    for (int n = 0; n < kGripCount; ++n) {
      const TGrip& grip = chart.Grips()[static_cast<std::size_t>(n)];
      if (n == 0 || n > static_cast<int>(c.Grips.size())) {
        EXPECT_FALSE(grip.Visible) << c.Type << " grip " << n;
        continue;
      }
      const TPoint p = c.Grips[static_cast<std::size_t>(n - 1)];
      EXPECT_EQ(grip, (TGrip{true, p.X - 2, p.Y - 2, p.X + 3, p.Y + 3})) << c.Type << " " << n;
      EXPECT_EQ(image.pixel(p.X + 2, p.Y - 2), Rgb(0xFFFF00)) << c.Type << " " << n;
    }
    EXPECT_EQ(image.pixel(c.Line.X, c.Line.Y), Rgb(0xFF0000)) << c.Type;
    EXPECT_EQ(image.pixel(340, 300), Rgb(0x000000)) << c.Type;  // window 2, black
  }
  // Outside mode 2 nothing is selected, and no old grip catches the mouse.
  chart.SetMode(1);
  Paint();
  for (const TGrip& grip : chart.Grips()) {
    EXPECT_FALSE(grip.Visible);
  }
}

TEST_F(TOverlayFixture, CrosshairRunsThroughTheReferencePoint) {
  chart.SetMode(3);
  // A right click at value (100, 100) sets the point and turns it on.
  MouseDown(chart, TMouseButton::Right, {}, 140, 220);
  MouseUp(chart, TMouseButton::Right, {}, 140, 220);
  ASSERT_TRUE(chart.Crosshair());
  QImage image = Paint();
  const QRgb blue = Rgb(0xFF0000);
  for (const int x : {41, 100, 300, 439}) {
    EXPECT_EQ(image.pixel(x, 220), blue) << x;
    EXPECT_TRUE(IsWhite(image, x, 219)) << x;
  }
  for (const int y : {21, 100, 300, 319}) {
    EXPECT_EQ(image.pixel(140, y), blue) << y;
    EXPECT_TRUE(IsWhite(image, 141, y)) << y;
  }
  MouseDown(chart, TMouseButton::Right, {}, 240, 170);
  MouseUp(chart, TMouseButton::Right, {}, 240, 170);
  image = Paint();
  EXPECT_FALSE(chart.Crosshair());
  EXPECT_TRUE(IsWhite(image, 140, 100));
  EXPECT_TRUE(IsWhite(image, 240, 100));
}

TEST_F(TOverlayFixture, PolylinesDrawUpToTheLastCompletePair) {
  // Blue, 1 px: (50, 50) -> (150, 50) -> (150, 250), then a lone X.
  chart.AddPolyline("1 12 0 50 50 150,0 50 150 250.0 999");
  // Unknown codes keep blue; width 50 is cut to 10.
  chart.AddPolyline("50 77 99 300 100 380 100");
  const QImage image = Paint();
  const QRgb blue = Rgb(0xFF0000);
  EXPECT_EQ(image.pixel(140, 270), blue);
  EXPECT_EQ(image.pixel(190, 170), blue);
  EXPECT_EQ(image.pixel(190, 71), blue);
  // No segment on to the lone coordinate (for example as (999, 0)).
  for (int x = 195; x < 440; x += 5) {
    const int y = static_cast<int>(70 + (x - 190) * 250.0 / 849.0);
    EXPECT_TRUE(IsWhite(image, x, y)) << x;
  }
  EXPECT_EQ(image.pixel(370, 220), blue);
  EXPECT_EQ(image.pixel(370, 224), blue);
  EXPECT_TRUE(IsWhite(image, 370, 227));
  EXPECT_TRUE(IsWhite(image, 370, 213));
}

TEST_F(TOverlayFixture, HugeAndNonFiniteCoordinatesAreClampedOrSkipped) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  chart.SetMode(2);
  SetWindow(1, 1, {100, 1e300, -1e300, 1e300});
  SetWindow(2, 6, {-kInf, kInf, -kInf, kInf});
  SetWindow(3, kWindowHysterese, {kNaN, 0, 0, 0});
  SetWindow(4, kWindowGradient, {-1e308, 1e308, 0, 0});
  SetWindow(5, 10, {kNaN, kNaN, kNaN, kNaN});
  chart.SelectWindow(1);
  const SlopeMark slopes[] = {{1, 1e308, 5}, {2, kNaN, 5}, {1, kInf, -kInf}, {2, 200, 100}};
  for (int i = 0; i < 4; ++i) {
    chart.SelectSlope(i + 1);
    chart.SetSlopeState(slopes[i].State);
    chart.SetSlopeX(slopes[i].X);
    chart.SetSlopeY(slopes[i].Y);
  }
  chart.AddPolyline("3 0 0 -1e308 150 1e308 150");
  chart.AddPolyline("0 0 0 0 0 1e300 1e300");
  chart.AddPolyline("0 0 0 NaN inf 1e300 -1e300 5e307 5e307");
  const QImage image = Paint();

  // Window 1: only its left edge lies inside, over the whole height.
  EXPECT_EQ(image.pixel(140, 60), Rgb(0xFF0000));
  EXPECT_EQ(image.pixel(140, 300), Rgb(0xFF0000));
  // Window 4: a Gradient line across the whole area.
  EXPECT_FALSE(IsWhite(image, 300, kBottom - 16 - 14 * 4));
  // Its grips sit just outside the area, not at overflowed pixels.
  for (const TGrip& grip : chart.Grips()) {
    if (grip.Visible) {
      EXPECT_GE(grip.Left, 40 - 20);
      EXPECT_LE(grip.Right, 440 + 20);
      EXPECT_GE(grip.Top, 20 - 20);
      EXPECT_LE(grip.Bottom, 320 + 20);
    }
  }
  // The finite slope mark is drawn (circle left of it, arrow below it).
  EXPECT_FALSE(IsWhite(image, 235, 220));
  EXPECT_FALSE(IsWhite(image, 240, 230));
  // Polylines: horizontal at y 150 across; a 45 degree line from (0, 0).
  EXPECT_FALSE(IsWhite(image, 300, 170));
  EXPECT_FALSE(IsWhite(image, 90, 270));
}

TEST_F(TOverlayFixture, MouseOverlaysFollowTheMode) {
  SetWindow(1, 1, {100, 200, 100, 200});
  SetWindow(2, 1, {250, 300, 200, 250});
  chart.SetMode(1);
  MouseDown(chart, TMouseButton::Left, {}, 60, 60);
  MouseMove(chart, {}, 100, 100);
  QImage image = Paint();
  // The rubber band shows on the white wall.
  EXPECT_FALSE(IsWhite(image, 80, 60));
  EXPECT_FALSE(IsWhite(image, 100, 80));
  MouseUp(chart, TMouseButton::Left, {}, 100, 100);
  chart.SetAxes({0, 400, 0, 300});

  // Mode 2, right drag with Ctrl: every window previewed 50 px further right.
  chart.SetMode(2);
  chart.SelectWindow(1);
  TMouseShift ctrl;
  ctrl.Ctrl = true;
  MouseDown(chart, TMouseButton::Right, ctrl, 200, 200);
  MouseMove(chart, ctrl, 250, 200);
  image = Paint();
  const auto anyDark = [&image](int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
      if (!IsWhite(image, x, y)) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(anyDark(190, 130, 140));     // window 1's left edge moved to 190
  EXPECT_TRUE(anyDark(390, 80, 100));      // window 2's right edge moved to 390
  EXPECT_FALSE(IsWhite(image, 225, 200));  // the drag line
  MouseUp(chart, TMouseButton::Right, ctrl, 250, 200);

  // Left drag: the edited rectangle, dotted.
  MouseDown(chart, TMouseButton::Left, {}, 60, 300);
  MouseMove(chart, {}, 100, 250);
  image = Paint();
  EXPECT_TRUE(anyDark(60, 260, 290));
  EXPECT_TRUE(anyDark(100, 260, 290));
}

}  // namespace

/*
 * Tests that TChartRenderer paints each series where the renderer's own TChartMapping puts its
 * values. Each test fills the fixture's TChartData through AddCurve and calls Render. Render
 * paints onto a black image, then asks the renderer for the mapping of the same size, data and
 * options. Pixels are then checked through PixelOf, Is and Near, so the checks hold whatever
 * margins or axis adjustments the renderer chooses. The cases cover line order, reduction of dense
 * data, point crosses, non-finite values, degenerate axes and the envelope fill.
 */
#include "review/chart_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Curve pixels are compared with Qt::red, so the tests rely on the renderer turning this value
// into pure red.
constexpr TColorRef kRed = 0x0000FF;  // BGR
const QSize kSize(400, 300);

// Keeps the image together with the mapping of the same render, so value-to-pixel lookups use the
// axes and plot area that were actually drawn.
struct TRendered {
  QImage Image;
  TChartMapping Mapping;
};

class ChartRendererTest : public ::testing::Test {
 protected:
  // Axes of 0..100 on both sides put every test value of 0..100 inside the plot area, unless a
  // test sets other axes.
  ChartRendererTest() { data.SetAxes({0.0, 100.0, 0.0, 100.0}); }

  TChartSeries& AddCurve(std::vector<TCurvePoint> points, bool line = true,
                         TColorRef color = kRed) {
    // The return value of AddSeries is used as the new series count, so the added series sits at
    // index n - 1.
    const int n = data.AddSeries();
    TChartSeries& series = data.Series(n - 1);
    series.Points = std::move(points);
    series.Line = line;
    series.Color = color;
    return series;
  }

  TRendered Render() {
    // The black fill shows any pixel the renderer leaves untouched, which
    // AbsurdAxesStillDrawAPlotArea counts.
    TRendered result{QImage(kSize, QImage::Format_RGB32), {}};
    result.Image.fill(Qt::black);
    QPainter painter(&result.Image);
    renderer.Render(painter, kSize, data, options);
    // Ends the painter so that all painting is in the image before it is returned.
    painter.end();
    // The mapping is computed again from the same inputs, so the tests assume it matches the one
    // Render used.
    result.Mapping = renderer.MappingFor(kSize, data, options);
    return result;
  }

  TChartData data;
  TChartRenderer renderer;
  TChartRenderOptions options;
};

QPoint PixelOf(const TChartMapping& mapping, double x, double y) {
  return {static_cast<int>(std::lround(mapping.XToPixel(x))),
          static_cast<int>(std::lround(mapping.YToPixel(y)))};
}

bool Is(const QImage& image, QPoint p, const QColor& color) {
  // The bounds check comes first, so tests may probe points at or beyond the image edge without
  // reading outside it.
  return image.rect().contains(p) && image.pixelColor(p) == color;
}

// Lines are not antialiased, so a point of a segment lies within a pixel
// of where the mapping puts it.
bool Near(const QImage& image, QPoint p, const QColor& color) {
  // Searches the 3x3 block around p.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (Is(image, p + QPoint(dx, dy), color)) {
        return true;
      }
    }
  }
  return false;
}

int CountColor(const QImage& image, const QRect& area, const QColor& color) {
  int count = 0;
  // QRect's bottom() and right() are inclusive, so every pixel of the area is counted once.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += image.pixelColor(x, y) == color ? 1 : 0;
    }
  }
  return count;
}

QRect Inside(const TChartMapping& mapping) {
  // Leaves out the border columns Left and Left + Width and rows Top and Top + Height. For
  // example, Left 40 and Width 300 give columns 41 to 339.
  return QRect(mapping.Area.Left + 1, mapping.Area.Top + 1, mapping.Area.Width - 1,
               mapping.Area.Height - 1);
}

TEST_F(ChartRendererTest, LineJoinsPointsInFileOrderWhereTheMappingSays) {
  // Forward, then back to the left: a line series is not sorted by X.
  const std::vector<TCurvePoint> zigzag{{10, 20}, {90, 20}, {10, 80}, {90, 80}};
  AddCurve(zigzag);
  const TRendered r = Render();
  const QColor red(Qt::red);
  for (std::size_t i = 1; i < zigzag.size(); ++i) {
    for (const double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      // Samples each segment at fractions t of its length. For the second segment, from (90,20) to
      // (10,80), t 0.5 gives (50,50).
      const double x = zigzag[i - 1].X + t * (zigzag[i].X - zigzag[i - 1].X);
      const double y = zigzag[i - 1].Y + t * (zigzag[i].Y - zigzag[i - 1].Y);
      EXPECT_TRUE(Near(r.Image, PixelOf(r.Mapping, x, y), red)) << "segment " << i << " t " << t;
    }
  }
  // Sorted by X the line would join (10,20) to (10,80) and (90,20) to (90,80).
  EXPECT_FALSE(Near(r.Image, PixelOf(r.Mapping, 10, 50), red));
  EXPECT_FALSE(Near(r.Image, PixelOf(r.Mapping, 90, 50), red));
  // The back wall is white, the curve the only colour inside.
  EXPECT_TRUE(Is(r.Image, PixelOf(r.Mapping, 45, 93), Qt::white));
}

TEST_F(ChartRendererTest, DensePointsAreReducedWithoutLosingTheirPeaks) {
  std::vector<TCurvePoint> dense;
  for (int i = 0; i < 8000; ++i) {
    // 8000 samples across 0..100 give at least 20 samples for each column of the 400-pixel image,
    // so reduction must happen.
    const double x = i * 100.0 / 8000;
    // Spikes that only the column's minimum and maximum keep.
    const double spike = i % 97 == 0 ? 35.0 : (i % 89 == 0 ? -35.0 : 0.0);
    dense.push_back({x, 50.0 + 10.0 * std::sin(i * 0.01) + spike});
  }
  AddCurve(dense);
  const TRendered r = Render();

  std::size_t drawn = 0;
  // Sums the points of every polyline the reduction yields for this data and mapping.
  for (const auto& line : ReducedPolylines(r.Mapping, dense)) {
    drawn += line.size();
  }
  // Allows four points for each plot column plus two columns of slack. For example, a 300-pixel
  // plot would allow 1208 points.
  EXPECT_LE(drawn, 4u * static_cast<std::size_t>(r.Mapping.Area.Width + 2));

  // Every pixel of the full polyline has a curve pixel next to it.
  QImage full(kSize, QImage::Format_RGB32);
  // The reference is drawn on white with every point and the same mapping, so its red pixels show
  // where the unreduced line runs.
  full.fill(Qt::white);
  {
    QPainter painter(&full);
    painter.setPen(QPen(Qt::red, 1));
    std::vector<QPointF> pixels;
    for (const TCurvePoint& p : dense) {
      pixels.emplace_back(r.Mapping.XToPixel(p.X), r.Mapping.YToPixel(p.Y));
    }
    painter.drawPolyline(pixels.data(), static_cast<int>(pixels.size()));
  }
  int missing = 0;
  int reference = 0;
  const QRect inside = Inside(r.Mapping);
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (full.pixelColor(x, y) == QColor(Qt::red)) {
        ++reference;
        // Near lets the reduced drawing sit one pixel off the full polyline.
        missing += Near(r.Image, {x, y}, Qt::red) ? 0 : 1;
      }
    }
  }
  // Keeps the check from passing on an empty reference: the full line must have more red pixels
  // than the plot has columns.
  EXPECT_GT(reference, r.Mapping.Area.Width);
  EXPECT_EQ(missing, 0);
  // The spikes reach their heights.
  const double top = r.Mapping.YToPixel(50.0 + 10.0 * std::sin(97 * 0.01) + 35.0);
  const int column = static_cast<int>(std::floor(r.Mapping.XToPixel(97 * 100.0 / 8000)));
  bool reached = false;
  // Looks in the spike's column and in each neighbouring column, since rounding of the column can
  // move the peak by one.
  for (int dx = -1; dx <= 1; ++dx) {
    reached =
        reached || Near(r.Image, QPoint(column + dx, static_cast<int>(std::lround(top))), Qt::red);
  }
  EXPECT_TRUE(reached);
}

TEST_F(ChartRendererTest, PointSeriesDrawsDiagonalCrosses) {
  AddCurve({{30, 40}, {70, 60}}, false);
  const TRendered r = Render();
  const QColor red(Qt::red);
  for (const TCurvePoint& point : {TCurvePoint{30, 40}, TCurvePoint{70, 60}}) {
    const QPoint c = PixelOf(r.Mapping, point.X, point.Y);
    // The cross covers the centre, all four diagonal neighbours, and the two pixels two steps away
    // to the left.
    for (const QPoint d : {QPoint(0, 0), QPoint(1, 1), QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1),
                           QPoint(-2, -2), QPoint(-2, 2)}) {
      EXPECT_TRUE(Is(r.Image, c + d, red)) << d.x() << "," << d.y();
    }
    // The orthogonal neighbours must stay unpainted, which tells a diagonal cross from a plus.
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
      EXPECT_FALSE(Is(r.Image, c + d, red)) << d.x() << "," << d.y();
    }
  }
  // Points are not joined.
  EXPECT_FALSE(Near(r.Image, PixelOf(r.Mapping, 50, 50), red));
}

TEST_F(ChartRendererTest, NonFiniteAndAbsurdValuesAreSkippedOrClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The NaN X and the infinite Y must break the line. The points near 1e300 and 1e308 must be
  // clamped, so the segments around them keep their direction.
  AddCurve({{10, 10},
            {20, 20},
            {nan, 50},
            {60, inf},
            {30, 30},
            {40, 40},
            {1e300, 30.0},
            {1e300, -1e300},
            {-1e308, 1e308},
            {50, 90},
            {80, 90}});
  const TRendered r = Render();
  const QColor red(Qt::red);
  EXPECT_TRUE(Near(r.Image, PixelOf(r.Mapping, 15, 15), red));
  EXPECT_TRUE(Near(r.Image, PixelOf(r.Mapping, 35, 35), red));
  // Towards a point far out to the right the line keeps its direction.
  EXPECT_TRUE(Near(r.Image, PixelOf(r.Mapping, 70, 40), red));
  // The last segment, from (50,90) to (80,90), follows the extreme points and must still be drawn.
  EXPECT_TRUE(Near(r.Image, PixelOf(r.Mapping, 65, 90), red));
  // A non-finite point breaks the line: nothing joins (20,20) to (30,30).
  EXPECT_FALSE(Near(r.Image, PixelOf(r.Mapping, 25, 25), red));
}

TEST_F(ChartRendererTest, AbsurdAxesStillDrawAPlotArea) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The cases include an empty range, reversed ranges, the full double range, NaN and infinite
  // limits. Doubles near 1e15 are 0.125 apart, so 1e15 + 1e-3 rounds to 1e15 and that X range is
  // empty.
  const TChartRect cases[] = {
      {0, 0, 0, 0},     {5, 5, -3, -3},         {-1e308, 1e308, -1e308, 1e308},
      {nan, nan, 0, 1}, {-inf, inf, inf, -inf}, {1e15, 1e15 + 1e-3, 1, 1 + 1e-12},
  };
  for (const TChartRect& axes : cases) {
    // Removes the previous case's series, so each case draws only its own two curves.
    data.ClearSeries(false);
    data.SetAxes(axes);
    AddCurve({{0, 0}, {1, 1}, {1e300, 1e300}, {-1, 2}});
    // Places a point at the axes' own corner, which may be NaN or infinite.
    AddCurve({{0, 0}, {axes.XMin, axes.YMin}}, false);
    const TRendered r = Render();
    const TChartRect& drawn = r.Mapping.Axes;
    EXPECT_TRUE(std::isfinite(drawn.XMin) && std::isfinite(drawn.XMax));
    // A NaN makes EXPECT_LT fail, so these checks also rule out NaN limits in Y.
    EXPECT_LT(drawn.XMin, drawn.XMax);
    EXPECT_LT(drawn.YMin, drawn.YMax);
    // With the 400x300 image, the plot must be over 200 pixels wide and over 150 high.
    EXPECT_GT(r.Mapping.Area.Width, kSize.width() / 2);
    EXPECT_GT(r.Mapping.Area.Height, kSize.height() / 2);
    // The whole chart was painted over the black background.
    EXPECT_EQ(CountColor(r.Image, r.Image.rect(), Qt::black) < kSize.width() * kSize.height() / 20,
              true);
  }
}

TEST_F(ChartRendererTest, ZeroWidthZoomDrawsAroundTheValue) {
  // All-zero axes give no range at all; the test expects the renderer to draw a range around the
  // value with 0 at the centre.
  data.SetAxes({0, 0, 0, 0});
  AddCurve({{0, 0}}, false);
  AddCurve({{-0.5, 0.25}, {0.5, 0.25}});
  const TRendered r = Render();
  const QPoint centre = PixelOf(r.Mapping, 0, 0);
  const TPlotArea& area = r.Mapping.Area;
  EXPECT_NEAR(centre.x(), area.Left + area.Width / 2.0, 1.0);
  EXPECT_NEAR(centre.y(), area.Top + area.Height / 2.0, 1.0);
  EXPECT_TRUE(Is(r.Image, centre, Qt::red));
  // The line at 0.25 must still be visible, so the range made from the zero zoom reaches at least
  // 0.25 each way.
  EXPECT_TRUE(Near(r.Image, PixelOf(r.Mapping, 0.25, 0.25), Qt::red));
}

TEST_F(ChartRendererTest, EnvelopeFillsBetweenTheLowestAndHighestCurve) {
  AddCurve({{0, 10}, {100, 90}});
  AddCurve({{0, 90}, {100, 10}});
  AddCurve({{0, 50}, {50, 60}, {100, 50}});
  // Renders first without the envelope to prove the envelope colour comes only from the option.
  // EXPECT is used because ASSERT needs a function that returns void.
  const QRect inside = [&] {
    options.Envelope = false;
    const TRendered r = Render();
    EXPECT_EQ(CountColor(r.Image, Inside(r.Mapping), kEnvelopeColor), 0);
    return Inside(r.Mapping);
  }();
  options.Envelope = true;
  const TRendered r = Render();
  for (const double x : {10.0, 25.0, 40.0, 75.0}) {
    // The first two curves are y = 10 + 0.8x and y = 90 - 0.8x, and the third stays between them.
    // At x 25 this gives low 30 and high 70.
    const double low = std::min(10 + 0.8 * x, 90 - 0.8 * x);
    const double high = std::max(10 + 0.8 * x, 90 - 0.8 * x);
    const int column = static_cast<int>(std::lround(r.Mapping.XToPixel(x)));
    const int top = static_cast<int>(std::lround(r.Mapping.YToPixel(high)));
    const int bottom = static_cast<int>(std::lround(r.Mapping.YToPixel(low)));
    // Counts grey pixels in one column. A pixel of tolerance is allowed outside the span, and up
    // to five pixels inside it may be hidden by curves.
    int band = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      const bool grey = r.Image.pixelColor(column, y) == kEnvelopeColor;
      if (y < top - 1 || y > bottom + 1) {
        EXPECT_FALSE(grey) << "x " << x << " pixel " << y << " outside " << top << ".." << bottom;
      }
      band += grey ? 1 : 0;
    }
    // The band fills the span but for the curves drawn over it.
    EXPECT_GE(band, bottom - top - 5) << "x " << x;
  }
}

}  // namespace

/*
 * Draws a complete chart onto a QPainter: a white background, ticked and labelled axes with a
 * light grid, an optional per-column envelope, each series as a line or as crosses, and optionally
 * the overlay. Render sets the order. MappingFor lays out the plot area from font metrics and the
 * drawable axes, and that one mapping goes to every draw step, so axes, curves and overlay agree
 * on pixels. Curves pass through ReducedPolylines, which turns values into clamped pixels, cuts
 * each pixel column down to at most four points with TColumnReducer, and clips the result to a
 * guard box with ClipSegment. A point that is not finite breaks the curve.
 */
#include "review/chart_renderer.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "protocols/value_text.h"

namespace {

// Beyond this an axis bound is cut: the pixel arithmetic of the widest axis
// stays finite.
constexpr double kAxisLimit = 1e150;
// Pixels are clamped to this before anything else; the raster engine's
// fixed-point coordinates would overflow long before.
constexpr double kPixelLimit = 1e9;
// Ticks per axis at most, whatever the range.
constexpr int kMaxTicks = 60;

const QColor kGridColor{0xEB, 0xEB, 0xEB};
const QColor kFrameColor{0x40, 0x40, 0x40};
constexpr int kTickLength = 4;
constexpr int kGap = 4;

// Makes one axis drawable: the bounds are cut to ±1e150 and put in order, and a span too small to
// step through is widened around its middle. Example: 5..5 has magnitude 5 and half max(1, 5e-6) =
// 1, so it becomes 4..6.
void DrawableRange(double& low, double& high) {
  low = std::clamp(low, -kAxisLimit, kAxisLimit);
  high = std::clamp(high, -kAxisLimit, kAxisLimit);
  if (low > high) {
    std::swap(low, high);
  }
  const double magnitude = std::max(std::abs(low), std::abs(high));
  // A range lost in the last digits of its bounds is as good as zero: the
  // ticks would not advance.
  if (high - low <= magnitude * 1e-12) {
    const double middle = low / 2 + high / 2;
    const double half = std::max(1.0, magnitude * 1e-6);
    low = middle - half;
    high = middle + half;
  }
}

// A cosmetic pen stays one device pixel wide whatever transform the painter has.
QPen CosmeticPen(const QColor& color) {
  QPen pen(color, 1);
  pen.setCosmetic(true);
  return pen;
}

double Clamped(double pixel) {
  // NaN (inf - inf) ends up at the limit instead of poisoning the line.
  if (std::isnan(pixel)) {
    return kPixelLimit;
  }
  return std::clamp(pixel, -kPixelLimit, kPixelLimit);
}

// Returns 1, 2 or 5 times a power of ten, the smallest such step not below range / ticks. Example:
// range 7 in 3 ticks gives raw 2.33 and power 1; 1 and 2 are too small, so the step is 5. The
// range must be positive and finite, which DrawableRange gives.
double NiceStep(double range, int ticks) {
  const double raw = range / std::max(1, ticks);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) {
      return m * power;
    }
  }
  return 10.0 * power;
}

// Tick positions and their label texts, index for index.
struct TTicks {
  std::vector<double> Values;
  std::vector<QString> Labels;
};

// Values from 1e7 up and steps below 1e-6 get six significant digits with the decimal character of
// ValueTextFormat; otherwise the number of decimals follows the step.
QString TickLabel(double value, double step) {
  const double magnitude = std::abs(value);
  const QChar decimal = QLatin1Char(ValueTextFormat().DecimalChar);
  if (magnitude >= 1e7 || step < 1e-6) {
    return QString::number(value, 'g', 6).replace(QLatin1Char('.'), decimal);
  }
  // The decimals are minus the step's decade: step 5 gives 0, 0.2 gives 1 and 0.001 gives 3. The
  // 1e-9 stops a log10 that lands just below a whole number from adding a decimal.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  return ValueTextDecimals(decimals, QString(), value);
}

// Returns the multiples of the nice step within low..high, at most kMaxTicks of them. Example:
// -1.3..2.1 with 3 wanted gives step 2 and first index ceil(-0.65) = 0, so the ticks are 0 and 2,
// and 4 passes the top.
TTicks TicksOf(double low, double high, int wanted) {
  TTicks ticks;
  const double step = NiceStep(high - low, wanted);
  // The tolerances here and below let a bound that is a multiple of the step up to rounding still
  // get its tick.
  const double first = std::ceil(low / step - 1e-9);
  for (int k = 0; k < kMaxTicks; ++k) {
    double value = (first + k) * step;
    if (value > high + step * 1e-9) {
      break;
    }
    // A value within a billionth of a step of zero, -0 included, is stored as exact 0, so its
    // label has no minus sign.
    if (std::abs(value) < step * 1e-9) {
      value = 0.0;
    }
    ticks.Values.push_back(value);
    ticks.Labels.push_back(TickLabel(value, step));
  }
  return ticks;
}

// About one X tick per 90 pixels of width and one Y tick per 40 pixels of height, never fewer than
// two.
int WantedTicksX(int width) {
  return std::max(2, width / 90);
}

int WantedTicksY(int height) {
  return std::max(2, height / 40);
}

// Liang-Barsky: the part of A..B inside Box; false when none.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& box) {
  // t0 and t1 bound the visible part along A + t·(B − A); each box edge raises t0 where the line
  // enters and lowers t1 where it leaves.
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                       box.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    // A zero p means the segment runs parallel to that edge: it is wholly outside if it starts
    // beyond the edge, and otherwise the edge sets no limit.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) {
        return false;
      }
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) {
      return false;
    }
  }
  // Both new ends are computed from the original A; an end whose t stays at 0 or 1 keeps its exact
  // input value.
  const QPointF start = a;
  if (t1 < 1.0) {
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
  }
  if (t0 > 0.0) {
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
  }
  return true;
}

// Runs of points within one pixel column cut to first, lowest, highest and
// last; Out gets the result appended.
class TColumnReducer {
 public:
  explicit TColumnReducer(std::vector<QPointF>& out) : out_(out) {}

  void Add(const QPointF& p) {
    // The column is the integer pixel column under x; a point in a new column first flushes the
    // run of the previous column.
    const auto column = static_cast<int64_t>(std::floor(p.x()));
    if (count_ == 0 || column != column_) {
      Flush();
      column_ = column;
      // The indices count points within the current run, so 0 is the first point.
      first_ = last_ = low_ = high_ = p;
      lowAt_ = highAt_ = lastAt_ = 0;
      count_ = 1;
      return;
    }
    last_ = p;
    // The strict comparisons keep the earliest of several tied extremes.
    if (p.y() < low_.y()) {
      low_ = p;
      lowAt_ = count_;
    }
    if (p.y() > high_.y()) {
      high_ = p;
      highAt_ = count_;
    }
    lastAt_ = count_;
    ++count_;
  }

  // Emits first, then the two extremes in the order they occurred, then last. Example: y values
  // 10, 3, 8, 15, 9 in one column give 10, 3, 15, 9. An extreme that is the first or last point
  // itself is not emitted twice, and neither is an extreme that is both low and high.
  void Flush() {
    if (count_ == 0) {
      return;
    }
    out_.push_back(first_);
    if (count_ > 1) {
      const bool lowFirst = lowAt_ <= highAt_;
      const QPointF& a = lowFirst ? low_ : high_;
      const QPointF& b = lowFirst ? high_ : low_;
      const int aAt = lowFirst ? lowAt_ : highAt_;
      const int bAt = lowFirst ? highAt_ : lowAt_;
      if (aAt != 0 && aAt != lastAt_) {
        out_.push_back(a);
      }
      if (bAt != 0 && bAt != lastAt_ && bAt != aAt) {
        out_.push_back(b);
      }
      out_.push_back(last_);
    }
    count_ = 0;
  }

 private:
  std::vector<QPointF>& out_;
  int64_t column_ = 0;
  QPointF first_, last_, low_, high_;
  int lowAt_ = 0;
  int highAt_ = 0;
  int lastAt_ = 0;
  int count_ = 0;
};

// The pixel box lines are clipped to: the plot area with room around it,
// so that clipped ends lie outside what is shown.
QRectF GuardBox(const TPlotArea& area) {
  // The margin is the larger side plus 16 pixels. A 600×400 area at (50, 10) gets margin 616, so
  // the box runs from x −566 to 1266.
  const double margin = std::max(area.Width, area.Height) + 16.0;
  return QRectF(area.Left - margin, area.Top - margin, area.Width + 2 * margin,
                area.Height + 2 * margin);
}

QRect PlotRect(const TPlotArea& area) {
  // XMax and YMin map onto Left + Width and Top + Height: one pixel more.
  return QRect(area.Left, area.Top, area.Width + 1, area.Height + 1);
}

// Clips the reduced line to the guard box, breaking it where it leaves.
void AppendClipped(const std::vector<QPointF>& line, const QRectF& box,
                   std::vector<std::vector<QPointF>>& out) {
  // A lone point is kept only if it lies in the box.
  if (line.empty()) {
    return;
  }
  if (line.size() == 1) {
    if (box.contains(line.front())) {
      out.push_back(line);
    }
    return;
  }
  std::vector<QPointF> current;
  for (std::size_t i = 1; i < line.size(); ++i) {
    QPointF a = line[i - 1];
    QPointF b = line[i];
    const bool aInside = box.contains(a);
    const bool bInside = box.contains(b);
    // Each output piece is one continuous polyline; a piece ends whenever the line leaves the box,
    // so no segment joins two separate passes through it.
    if (aInside && bInside) {
      if (current.empty()) {
        current.push_back(a);
      }
      current.push_back(b);
      continue;
    }
    // A segment that misses the box entirely ends the current piece.
    if (!ClipSegment(a, b, box)) {
      if (!current.empty()) {
        out.push_back(std::move(current));
        current.clear();
      }
      continue;
    }
    // An entry into the box, or the first segment of a piece, starts a new piece at A's clipped
    // position.
    if (!aInside || current.empty()) {
      if (!current.empty()) {
        out.push_back(std::move(current));
        current.clear();
      }
      current.push_back(a);
    }
    current.push_back(b);
    // B was cut at the box edge, so the line leaves here and the piece ends.
    if (!bInside) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) {
    out.push_back(std::move(current));
  }
}

}  // namespace

// The axes after WidenedAxes and DrawableRange on each axis: in order, bounded, and with a span
// the ticks can step through.
TChartRect DrawableAxes(const TChartRect& axes) {
  TChartRect result = WidenedAxes(axes);
  DrawableRange(result.XMin, result.XMax);
  DrawableRange(result.YMin, result.YMax);
  return result;
}

// dx and dy are fractions of the drawable span, so dx 0.1 moves 0..50 to 5..55; the result is made
// drawable again.
TChartRect PannedAxes(const TChartRect& axes, double dx, double dy) {
  const TChartRect drawable = DrawableAxes(axes);
  const double shiftX = (drawable.XMax - drawable.XMin) * dx;
  const double shiftY = (drawable.YMax - drawable.YMin) * dy;
  return DrawableAxes({drawable.XMin + shiftX, drawable.XMax + shiftX, drawable.YMin + shiftY,
                       drawable.YMax + shiftY});
}

// Each inner vector is one continuous run in pixel coordinates, possibly a single point.
std::vector<std::vector<QPointF>> ReducedPolylines(const TChartMapping& mapping,
                                                   const std::vector<TCurvePoint>& points) {
  std::vector<std::vector<QPointF>> result;
  const QRectF box = GuardBox(mapping.Area);
  std::vector<QPointF> reduced;
  // The reducer leaves at most four points per pixel column, so the reservation is capped by the
  // area width.
  reduced.reserve(std::min<std::size_t>(points.size(), 4 * (mapping.Area.Width + 2)));
  TColumnReducer reducer(reduced);
  // The reducer still holds the last column, so it must be flushed before clipping; otherwise that
  // column would be lost or run on into the next piece.
  auto finish = [&] {
    reducer.Flush();
    AppendClipped(reduced, box, result);
    reduced.clear();
  };
  for (const TCurvePoint& point : points) {
    if (!std::isfinite(point.X) || !std::isfinite(point.Y)) {
      finish();
      continue;
    }
    // The pixels are clamped before reducing, which keeps the column cast in TColumnReducer within
    // range.
    reducer.Add(QPointF(Clamped(mapping.XToPixel(point.X)), Clamped(mapping.YToPixel(point.Y))));
  }
  finish();
  return result;
}

// The font size is fixed in pixels rather than in points.
TChartRenderer::TChartRenderer() : font_(QStringLiteral("DejaVu Sans")) {
  font_.setPixelSize(11);
}

// Height is settled before Left because the left margin is measured from the Y labels that
// DrawAxes draws for that height.
TPlotArea TChartRenderer::PlotAreaFor(const QSize& size, const TChartRect& axes,
                                      const TChartRenderOptions& options) const {
  const QFontMetrics metrics(font_);
  const int line = metrics.height();
  const TChartRect drawable = DrawableAxes(axes);
  TPlotArea area;
  // Half a line above the plot leaves room for the upper half of the top Y label, which is centred
  // on its tick.
  area.Top = line / 2 + kGap;
  // Below the plot come the tick, a 2-pixel gap, the X labels, the X title line if any, and the
  // outer gap.
  const int bottom = kTickLength + 2 + line + (options.TitleX.isEmpty() ? 0 : line + 2) + kGap;
  area.Height = std::max(1, size.height() - area.Top - bottom);
  int labelWidth = 0;
  for (const QString& label :
       TicksOf(drawable.YMin, drawable.YMax, WantedTicksY(area.Height)).Labels) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
  }
  // From the left edge come the gap, the rotated Y title if any, the widest Y label, 2 pixels and
  // the tick.
  area.Left = kGap + (options.TitleY.isEmpty() ? 0 : line + kGap) + labelWidth + 2 + kTickLength;
  // Room for half of the last X label beyond the right edge.
  const int lastLabel =
      metrics.horizontalAdvance(TickLabel(drawable.XMax, (drawable.XMax - drawable.XMin) / 10));
  const int right = std::max(2 * kGap, lastLabel / 2 + kGap);
  // Width and height are kept at 1 or more, so even a tiny size still gives a mapping.
  area.Width = std::max(1, size.width() - area.Left - right);
  return area;
}

// The layout and the conversions use the same drawable axes, so the ticks measured and the ticks
// drawn agree.
TChartMapping TChartRenderer::MappingFor(const QSize& size, const TChartData& data,
                                         const TChartRenderOptions& options) const {
  const TChartRect axes = DrawableAxes(data.Axes());
  return TChartMapping(PlotAreaFor(size, axes, options), axes);
}

void TChartRenderer::DrawAxes(QPainter& painter, const TChartMapping& mapping,
                              const TChartRenderOptions& options) const {
  const TPlotArea& area = mapping.Area;
  const TChartRect& axes = mapping.Axes;
  const QRect plot = PlotRect(area);
  const QFontMetrics metrics(font_);
  const int line = metrics.height();
  painter.setFont(font_);
  painter.fillRect(plot, Qt::white);

  const TTicks xTicks = TicksOf(axes.XMin, axes.XMax, WantedTicksX(area.Width));
  const TTicks yTicks = TicksOf(axes.YMin, axes.YMax, WantedTicksY(area.Height));
  const int right = area.Left + area.Width;
  const int bottom = area.Top + area.Height;

  std::vector<QLineF> grid;
  std::vector<QLineF> marks;
  for (const double value : xTicks.Values) {
    // Tick pixels are rounded so that, with antialiasing off, each grid line and mark covers one
    // whole pixel column or row.
    const double x = std::round(mapping.XToPixel(value));
    grid.emplace_back(x, area.Top, x, bottom);
    marks.emplace_back(x, bottom, x, bottom + kTickLength);
  }
  for (const double value : yTicks.Values) {
    const double y = std::round(mapping.YToPixel(value));
    grid.emplace_back(area.Left, y, right, y);
    marks.emplace_back(area.Left - kTickLength, y, area.Left, y);
  }
  // The grid goes first, so the marks and the frame in the darker colour are drawn over it.
  painter.setPen(CosmeticPen(kGridColor));
  painter.drawLines(grid.data(), static_cast<int>(grid.size()));
  painter.setPen(CosmeticPen(kFrameColor));
  painter.drawLines(marks.data(), static_cast<int>(marks.size()));
  painter.drawRect(QRect(area.Left, area.Top, area.Width, area.Height));

  // Text by baseline point: the rectangle forms lay every label out again,
  // which costs more than the curve on each repaint.
  painter.setPen(Qt::black);
  const int labelTop = bottom + kTickLength + 2;
  const int ascent = metrics.ascent();
  for (std::size_t i = 0; i < xTicks.Values.size(); ++i) {
    const double x = mapping.XToPixel(xTicks.Values[i]);
    const int width = metrics.horizontalAdvance(xTicks.Labels[i]);
    // Each X label is centred under its tick.
    painter.drawText(QPointF(std::round(x - width / 2.0), labelTop + ascent), xTicks.Labels[i]);
  }
  const int labelRight = area.Left - kTickLength - 2;
  for (std::size_t i = 0; i < yTicks.Values.size(); ++i) {
    const double y = mapping.YToPixel(yTicks.Values[i]);
    const int width = metrics.horizontalAdvance(yTicks.Labels[i]);
    // Each Y label ends 2 pixels left of the tick marks and is centred vertically on its tick.
    painter.drawText(QPointF(labelRight - width, std::round(y - line / 2.0) + ascent),
                     yTicks.Labels[i]);
  }
  if (!options.TitleX.isEmpty()) {
    painter.drawText(QRectF(area.Left, labelTop + line + 2, area.Width, line),
                     Qt::AlignHCenter | Qt::AlignTop, options.TitleX);
  }
  if (!options.TitleY.isEmpty()) {
    painter.save();
    // The Y title is turned a quarter to the left about a point at the left gap halfway down the
    // plot, so it reads upwards, centred on the plot height.
    painter.translate(kGap, area.Top + area.Height / 2.0);
    painter.rotate(-90);
    painter.drawText(QRectF(-area.Height / 2.0, 0, area.Height, line),
                     Qt::AlignHCenter | Qt::AlignTop, options.TitleY);
    painter.restore();
  }
}

void TChartRenderer::DrawEnvelope(QPainter& painter, const TChartMapping& mapping,
                                  const std::vector<TChartSeries>& series) const {
  const TPlotArea& area = mapping.Area;
  // Keeps one low/high pair per pixel column of the plot rectangle, Width + 1 columns; a column
  // that no series reaches keeps low above high and is skipped.
  const int columns = area.Width + 1;
  std::vector<double> low(static_cast<std::size_t>(columns), std::numeric_limits<double>::max());
  std::vector<double> high(static_cast<std::size_t>(columns),
                           std::numeric_limits<double>::lowest());
  auto widen = [&](int column, double y) {
    const auto c = static_cast<std::size_t>(column - area.Left);
    low[c] = std::min(low[c], y);
    high[c] = std::max(high[c], y);
  };
  // Only x in [Left, Left + Width + 1) is measured; the 1e-9 below keeps the last column index at
  // Width.
  const double firstX = area.Left;
  const double lastX = area.Left + area.Width + 1.0;
  for (const TChartSeries& one : series) {
    for (const std::vector<QPointF>& line : ReducedPolylines(mapping, one.Points)) {
      for (std::size_t i = 0; i < line.size(); ++i) {
        QPointF a = line[i];
        // Line series use the segment to the next point; point series, and the last point of a
        // piece, use a zero-length segment at the point itself.
        QPointF b = one.Line && i + 1 < line.size() ? line[i + 1] : line[i];
        if (a.x() > b.x()) {
          std::swap(a, b);
        }
        const double from = std::max(a.x(), firstX);
        const double to = std::min(b.x(), lastX - 1e-9);
        if (from > to) {
          continue;
        }
        // Each column the segment crosses takes the y values where the segment enters and leaves
        // it. Example: (100.5, 20) to (102.5, 40) gives column 100 the range 20..25, column 101
        // 25..35 and column 102 35..40.
        const double slope = b.x() > a.x() ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
        auto yAt = [&](double x) { return b.x() > a.x() ? a.y() + (x - a.x()) * slope : a.y(); };
        const int firstColumn = static_cast<int>(std::floor(from));
        const int lastColumn = static_cast<int>(std::floor(to));
        for (int column = firstColumn; column <= lastColumn; ++column) {
          const double x0 = std::max(from, static_cast<double>(column));
          const double x1 = std::min(to, column + 1.0);
          widen(column, yAt(x0));
          widen(column, yAt(x1));
          // On a vertical segment yAt stays at A's y, so B's y is added here to cover the full
          // height.
          if (b.x() == a.x()) {
            widen(column, b.y());
          }
        }
      }
    }
  }
  const double top = area.Top;
  const double bottom = area.Top + area.Height;
  for (int i = 0; i < columns; ++i) {
    const auto c = static_cast<std::size_t>(i);
    if (low[c] > high[c]) {
      continue;
    }
    const int y0 = static_cast<int>(std::round(std::clamp(low[c], top, bottom)));
    const int y1 = static_cast<int>(std::round(std::clamp(high[c], top, bottom)));
    // Each reached column becomes a one-pixel bar from its lowest to its highest y, clamped to the
    // plot's top and bottom.
    painter.fillRect(QRect(area.Left + i, y0, 1, y1 - y0 + 1), kEnvelopeColor);
  }
}

void TChartRenderer::DrawSeries(QPainter& painter, const TChartMapping& mapping,
                                const TChartSeries& series) const {
  painter.setPen(CosmeticPen(ColorFromBgr(series.Color)));
  painter.setBrush(Qt::NoBrush);
  if (series.Line) {
    for (const std::vector<QPointF>& line : ReducedPolylines(mapping, series.Points)) {
      if (line.size() == 1) {
        painter.drawPoint(line.front());
      } else {
        painter.drawPolyline(line.data(), static_cast<int>(line.size()));
      }
    }
    return;
  }
  // Diagonal crosses 2 pixels each way; a pixel already marked is not
  // marked again, which keeps dense point clouds cheap.
  const QRect plot = PlotRect(mapping.Area).adjusted(-2, -2, 2, 2);
  // A point is dropped only when it rounds to the same pixel as the point kept just before it. The
  // rectangle is grown by the cross size, so crosses near the edge are still drawn in part.
  std::vector<QLine> crosses;
  // Starting at the lowest int means the first point never matches.
  QPoint previous(std::numeric_limits<int>::min(), 0);
  for (const TCurvePoint& point : series.Points) {
    if (!std::isfinite(point.X) || !std::isfinite(point.Y)) {
      continue;
    }
    const double x = Clamped(mapping.XToPixel(point.X));
    const double y = Clamped(mapping.YToPixel(point.Y));
    if (x < plot.left() || x > plot.right() || y < plot.top() || y > plot.bottom()) {
      continue;
    }
    const QPoint p(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    if (p == previous) {
      continue;
    }
    previous = p;
    crosses.emplace_back(p.x() - 2, p.y() - 2, p.x() + 2, p.y() + 2);
    crosses.emplace_back(p.x() - 2, p.y() + 2, p.x() + 2, p.y() - 2);
  }
  painter.drawLines(crosses.data(), static_cast<int>(crosses.size()));
}

void TChartRenderer::Render(QPainter& painter, const QSize& size, TChartData& data,
                            const TChartRenderOptions& options) const {
  // The saved state is restored at the end, so the pen, font, clip and render hints set here do
  // not carry over to the caller.
  painter.save();
  // With antialiasing off, the rounded grid lines and the one-pixel pens fall on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const TChartMapping mapping = MappingFor(size, data, options);
  DrawAxes(painter, mapping, options);
  // Clipping starts only after the axes, whose labels and titles lie outside the plot; the
  // envelope, curves and crosses are cut to the plot rectangle.
  painter.setClipRect(PlotRect(mapping.Area));
  // The envelope is drawn before the series so that the curves lie on top of it; each series lies
  // over those drawn before it.
  if (options.Envelope) {
    DrawEnvelope(painter, mapping, data.AllSeries());
  }
  for (const TChartSeries& series : data.AllSeries()) {
    DrawSeries(painter, mapping, series);
  }
  if (options.Overlay) {
    // Window numbers may stand beside the plot area; the overlay clamps
    // its own coordinates.
    painter.setClipping(false);
    PaintOverlay(painter, data, mapping);
  }
  painter.restore();
}

/*
 * Paints the overlay of a curve chart: the evaluation windows, the marks of switching edges, the
 * plug-in polylines, the mouse's drag previews and the crosshair. Every value goes through a
 * TChartMapping, which maps the chart's widened axes onto the view's plot area in pixels.
 * PaintOverlay is the entry point: it saves the painter, clips to the plot area plus a small
 * margin and draws in a fixed order, with the previews and crosshair last so they lie on top.
 * Drawing the selected window in mode 2 also writes the grip rectangles into the chart, and the
 * mouse code hit-tests those in MouseMove, so grips are only as current as the last paint.
 */
#include "review/chart_overlay.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <algorithm>
#include <array>
#include <cmath>

#include "common/reply_buffer.h"
#include "common/text_utils.h"
#include "review/chart_mouse.h"

namespace {

// Elements beyond the plot area are drawn at most this far out; the clip
// hides them, and the painter never walks a line of millions of pixels.
constexpr int kClampMargin = 8;
// The overlay may reach a little beyond the axes (grips, border lines).
constexpr int kClipMargin = 4;
// A Gradient window numbered n draws its line at bottom − 14·n − 16; window 3 therefore sits 58
// pixels above the bottom, and each number gets its own row.
constexpr int kGradientSpacing = 14;
constexpr int kGradientOffset = 16;
// A slope arrow's shaft runs from 15 to 5 pixels away from the mark, and its head is 7 pixels long
// and 11 wide.
constexpr int kSlopeArrowLength = 15;
constexpr int kSlopeArrowGap = 5;
constexpr int kSlopeArrowHead = 7;
constexpr int kSlopeArrowHalfWidth = 5;  // arrow width 11
// Slope marks whose pixel lies more than 20 pixels beyond the plot area are skipped entirely.
constexpr int kSlopeSkipMargin = 20;

const QColor kBlue = ColorFromBgr(0xFF0000);
const QColor kAqua = ColorFromBgr(0xFFFF00);
const QColor kBlack = ColorFromBgr(0x000000);
const QColor kWhite = ColorFromBgr(0xFFFFFF);

// Colour and pen style by code: codes 0..4 are styles too.
struct TPolylineCode {
  // A BGR value, turned into a QColor by ColorFromBgr.
  TColorRef Color;
  // Empty where the code sets no style; DrawPolylines then keeps the style of the line before.
  std::optional<Qt::PenStyle> Style;
};
// Indexed by the colour or style code read from a polyline, so valid codes are 0..15.
const std::array<TPolylineCode, 16> kPolylineCodes = {{
    {0x000000, Qt::SolidLine},       // black
    {0x000080, Qt::DashLine},        // maroon
    {0x008000, Qt::DotLine},         // green
    {0x008080, Qt::DashDotLine},     // olive
    {0x800000, Qt::DashDotDotLine},  // navy
    {0x800080, std::nullopt},        // purple
    {0x808000, std::nullopt},        // teal
    {0x808080, std::nullopt},        // grey
    {0xC0C0C0, std::nullopt},        // silver
    {0x0000FF, std::nullopt},        // red
    {0x00FF00, std::nullopt},        // lime
    {0x00FFFF, std::nullopt},        // yellow
    {0xFF0000, std::nullopt},        // blue
    {0xFF00FF, std::nullopt},        // fuchsia
    {0xFFFF00, std::nullopt},        // aqua
    {0xFFFFFF, std::nullopt},        // white
}};

// Null outside 0..15, which makes PolylineColor and PolylineStyle return nullopt.
const TPolylineCode* PolylineCode(int code) {
  return code >= 0 && code < static_cast<int>(kPolylineCodes.size())
             ? &kPolylineCodes[static_cast<std::size_t>(code)]
             : nullptr;
}

// A pixel held a few pixels beyond [Low, High]; false when not a number.
bool ClampPixel(double pixel, int low, int high, int& out) {
  // NaN passes std::clamp unchanged and its lround is unspecified, so it is rejected here;
  // infinities, on the other hand, are clamped like any other value.
  if (std::isnan(pixel)) {
    return false;
  }
  // With low 50 and high 600, a pixel of 1e9 becomes 608 and −infinity becomes 42.
  const double clamped = std::clamp(pixel, double(low - kClampMargin), double(high + kClampMargin));
  out = static_cast<int>(std::lround(clamped));
  return true;
}

// Callers drop the whole element when this fails, rather than drawing it at a guessed place.
bool PixelX(const TChartMapping& mapping, double value, int& out) {
  return ClampPixel(mapping.XToPixel(value), mapping.Area.Left, mapping.Right(), out);
}

bool PixelY(const TChartMapping& mapping, double value, int& out) {
  return ClampPixel(mapping.YToPixel(value), mapping.Area.Top, mapping.Bottom(), out);
}

QRect PlotRect(const TChartMapping& mapping) {
  return QRect(mapping.Area.Left, mapping.Area.Top, mapping.Area.Width, mapping.Area.Height);
}

// A white pen meant to show on the white back wall as well as on curves:
// where the device can blend, white is drawn as the difference.
void UseInvertingWhite(QPainter& painter, qreal width, Qt::PenStyle style) {
  QPen pen(kWhite, width, style);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QPaintEngine* engine = painter.paintEngine();
  if (engine != nullptr && engine->hasFeature(QPaintEngine::BlendModes)) {
    // The Difference mode stays on after this call; DrawWindows and PaintOverlay set SourceOver
    // again before drawing normally.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
  }
}

// The points are offsets from the anchor; every caller passes five, the last equal to the first,
// so the outline is closed.
void DrawArrow(QPainter& painter, QPoint anchor, const std::array<QPoint, 5>& points) {
  QPolygon polygon;
  for (const QPoint& p : points) {
    polygon << anchor + p;
  }
  painter.drawPolyline(polygon);
}

// Liang-Barsky: cuts the segment A-B to the rectangle; false when nothing
// of it is inside.
// Cohen-Sutherland, in long double: each cut lands exactly on a border and
// is computed from the offset to it, so a line between two huge points
// (horizontal from -1e308 to 1e308, say) keeps its place; a parametric cut
// would cancel all precision away. False when nothing of it is inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& rect) {
  using L = long double;
  // Outcodes: one bit for each border a point lies beyond.
  enum : int { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
  const L left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
  const auto code = [&](L x, L y) {
    return (x < left ? kLeft : 0) | (x > right ? kRight : 0) | (y < top ? kTop : 0) |
           (y > bottom ? kBottom : 0);
  };
  L x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
  // Each round puts one end on one more border: four rounds an end at most.
  for (int round = 0; round < 8; ++round) {
    const int c0 = code(x0, y0);
    const int c1 = code(x1, y1);
    // Both ends are inside, so the possibly cut segment is written back.
    if ((c0 | c1) == 0) {
      a = QPointF(double(x0), double(y0));
      b = QPointF(double(x1), double(y1));
      return true;
    }
    // Both ends lie beyond the same border, so the segment cannot cross the rectangle.
    if ((c0 & c1) != 0) {
      return false;
    }
    // One end outside is moved onto a border. A top or bottom bit means that end's y differs from
    // the other's, so no division by zero occurs here.
    const int c = c0 != 0 ? c0 : c1;
    L x = 0, y = 0;
    if ((c & kTop) != 0) {
      x = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
      y = top;
    } else if ((c & kBottom) != 0) {
      x = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
      y = bottom;
    } else if ((c & kRight) != 0) {
      y = y0 + (y1 - y0) * (right - x0) / (x1 - x0);
      x = right;
    } else {
      y = y0 + (y1 - y0) * (left - x0) / (x1 - x0);
      x = left;
    }
    // Infinite inputs can yield inf or NaN here, as in inf − inf; such a segment is treated as
    // invisible.
    if (!std::isfinite(x) || !std::isfinite(y)) {
      return false;
    }
    // Only the end that was outside is replaced; the other keeps its value for the next round.
    if (c == c0) {
      x0 = x;
      y0 = y;
    } else {
      x1 = x;
      y1 = y;
    }
  }
  // Not settled within the rounds: treated as invisible.
  return false;
}

QPoint Rounded(const QPointF& p) {
  return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

// Draws one "Poly" line's points as runs of connected visible segments.
void DrawClippedPolyline(QPainter& painter, const std::vector<QPointF>& points,
                         const QRectF& bounds) {
  // Collects consecutive connected points; flush draws them only when they form at least one
  // segment.
  QPolygon run;
  const auto flush = [&] {
    if (run.size() >= 2) {
      painter.drawPolyline(run);
    }
    run.clear();
  };
  // Each segment is checked on its own; a non-finite point breaks the line into separate runs.
  for (std::size_t i = 1; i < points.size(); ++i) {
    QPointF a = points[i - 1];
    QPointF b = points[i];
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
        !std::isfinite(b.y())) {
      flush();
      continue;
    }
    // The unclipped end is kept to tell whether the clip cut the segment's far end.
    const QPointF end = b;
    if (!ClipSegment(a, b, bounds)) {
      flush();
      continue;
    }
    // A new run starts when the clipped start does not join the run, for example when the line
    // re-enters the area at a border.
    if (run.isEmpty() || run.last() != Rounded(a)) {
      flush();
      run << Rounded(a);
    }
    run << Rounded(b);
    // The far end was cut, so the line leaves the area here; its next visible part must start a
    // new run.
    if (b != end) {
      flush();
    }
  }
  flush();
}

// The head's base lies 7 pixels back from the tip toward the tail. In DrawSlopes state 1, with
// tail y−15 and tip y−5, the base is y−12, so the arrow points down onto the mark.
void DrawSlopeArrow(QPainter& painter, int x, int tail, int tip) {
  painter.drawLine(x, tail, x, tip);
  const int base = tip + (tail > tip ? kSlopeArrowHead : -kSlopeArrowHead);
  const QPoint head[3] = {QPoint(x, tip), QPoint(x - kSlopeArrowHalfWidth, base),
                          QPoint(x + kSlopeArrowHalfWidth, base)};
  // The brush takes the pen colour only to fill the head, then is reset so later shapes stay
  // hollow.
  painter.setBrush(painter.pen().color());
  painter.drawPolygon(head, 3);
  painter.setBrush(Qt::NoBrush);
}

}  // namespace

// --- mapping

TChartMapping::TChartMapping(const TPlotArea& area, const TChartRect& axes)
    : Area(area), Axes(axes), widened_(WidenedAxes(axes)) {}

// Without a view, a default TPlotArea is used.
TChartMapping TChartMapping::Of(const TChartData& chart) {
  const IChartView* view = chart.View();
  return TChartMapping(view != nullptr ? view->PlotArea() : TPlotArea{}, chart.Axes());
}

// In long double: a difference of two huge values must not overflow into a
// pixel that is not finite when the pixel itself is representable.
double TChartMapping::XToPixel(double x) const {
  using L = long double;
  // The widened axes are used, not Axes. With Left 50, Width 500 and a widened X of 0..10, x = 4
  // maps to 50 + 4·500/10 = 250.
  return static_cast<double>(L(Area.Left) + (L(x) - L(widened_.XMin)) * L(Area.Width) /
                                                (L(widened_.XMax) - L(widened_.XMin)));
}

// With Top 20, Height 400 and a widened Y of 0..100, y = 75 maps to 20 + 25·400/100 = 120.
double TChartMapping::YToPixel(double y) const {
  using L = long double;
  // Pixels grow downwards, values upwards.
  return static_cast<double>(L(Area.Top) + (L(widened_.YMax) - L(y)) * L(Area.Height) /
                                               (L(widened_.YMax) - L(widened_.YMin)));
}

// The inverse of XToPixel: pixel 250 in the example above gives 4. An area of zero width returns
// XMin instead of dividing by zero.
double TChartMapping::PixelToX(double pixel) const {
  return Area.Width > 0
             ? widened_.XMin + (pixel - Area.Left) * (widened_.XMax - widened_.XMin) / Area.Width
             : widened_.XMin;
}

// An area of zero height returns YMin instead of dividing by zero.
double TChartMapping::PixelToY(double pixel) const {
  return Area.Height > 0
             ? widened_.YMax - (pixel - Area.Top) * (widened_.YMax - widened_.YMin) / Area.Height
             : widened_.YMin;
}

// --- colours

QColor ColorFromBgr(TColorRef bgr) {
  // The low byte is red, the next green, the third blue: 0x123456 gives red 0x56, green 0x34 and
  // blue 0x12.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

std::optional<QColor> PolylineColor(int code) {
  const TPolylineCode* entry = PolylineCode(code);
  return entry != nullptr ? std::optional<QColor>(ColorFromBgr(entry->Color)) : std::nullopt;
}

// Nullopt for unknown codes, and also for codes 5..15, which carry only a colour.
std::optional<Qt::PenStyle> PolylineStyle(int code) {
  const TPolylineCode* entry = PolylineCode(code);
  return entry != nullptr ? entry->Style : std::nullopt;
}

// Bold at 8 pixels; used for window numbers and, from PaintOverlay, for the previews.
QFont WindowNumberFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(8);
  font.setBold(true);
  return font;
}

// --- windows

void DrawWindow(QPainter& painter, TChartData& chart, const TChartMapping& mapping, int type,
                int number, bool selected, const TChartRect& rect, int direction) {
  // Clears the grips before SetGrip places this shape's grips, so grips left over from another
  // window type do not remain.
  if (selected) {
    chart.HideGrips();
  }
  const int top = mapping.Area.Top;
  const int bottom = mapping.Bottom();
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  QPoint anchor;
  // A Hysterese window is a full-height vertical line at XMin with a single grip at its middle;
  // its XMax and Y values are not drawn.
  if (type == kWindowHysterese) {
    if (!PixelX(mapping, rect.XMin, x1)) {
      return;
    }
    painter.drawLine(x1, top, x1, bottom);
    anchor = QPoint(x1, top);
    if (selected) {
      chart.SetGrip(1, x1, (top + bottom) / 2);
    }
  } else if (type == kWindowGradient) {
    // A Gradient window is a horizontal bar with end ticks; its Y values are not drawn.
    if (!PixelX(mapping, rect.XMin, x1) || !PixelX(mapping, rect.XMax, x2)) {
      return;
    }
    // Each Gradient window has its own line near the bottom.
    const int y = bottom - kGradientSpacing * number - kGradientOffset;
    painter.drawLine(x1, y, x2, y);
    painter.drawLine(x1, y - 2, x1, y + 3);
    painter.drawLine(x2, y - 2, x2, y + 3);
    anchor = QPoint(x2, y);
    if (selected) {
      chart.SetGrip(1, x1, y);
      chart.SetGrip(2, x2, y);
    }
  } else {
    // YMin gives the larger pixel, the lower edge on screen, because pixels grow downward. Grips
    // 1..8 take the places the grip table in chart_mouse gives them, with 1 at XMin/YMax as the
    // upper left.
    if (!PixelX(mapping, rect.XMin, x1) || !PixelX(mapping, rect.XMax, x2) ||
        !PixelY(mapping, rect.YMin, y1) || !PixelY(mapping, rect.YMax, y2)) {
      return;
    }
    const QPoint corners[5] = {{x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}, {x1, y2}};
    painter.drawPolyline(corners, 5);
    // Type 6 also gets both diagonals.
    if (type == 6) {
      painter.drawLine(x1, y1, x2, y2);
      painter.drawLine(x1, y2, x2, y1);
    }
    anchor = QPoint(x2, y2);
    if (selected) {
      const int midX = (x1 + x2) / 2;
      const int midY = (y1 + y2) / 2;
      chart.SetGrip(1, x1, y2);
      chart.SetGrip(2, x2, y1);
      chart.SetGrip(3, x1, y1);
      chart.SetGrip(4, x2, y2);
      chart.SetGrip(5, x1, midY);
      chart.SetGrip(6, x2, midY);
      chart.SetGrip(7, midX, y1);
      chart.SetGrip(8, midX, y2);
    }
  }
  // Types 10 and 11 get vertical arrows. Other types get a side arrow only for direction 0 or 1,
  // and type 7 never does; the previews pass −1, so they draw none.
  if (type == 10) {
    DrawArrow(painter, anchor, {{{0, 2}, {2, 7}, {0, 5}, {-2, 7}, {0, 2}}});
  } else if (type == 11) {
    DrawArrow(painter, anchor, {{{0, 7}, {2, 2}, {0, 5}, {-2, 2}, {0, 7}}});
  } else if (type != 7 && direction == 0) {
    DrawArrow(painter, anchor, {{{7, 4}, {2, 6}, {5, 4}, {2, 2}, {7, 4}}});
  } else if (type != 7 && direction == 1) {
    DrawArrow(painter, anchor, {{{2, 4}, {7, 6}, {4, 4}, {7, 2}, {2, 4}}});
  }
  // The number's top left corner at (anchor X + 8, anchor Y).
  const QFontMetrics metrics(painter.font());
  // drawText places text by its baseline, so the ascent is added to put the text's top at the
  // anchor's Y.
  painter.drawText(QPoint(anchor.x() + 8, anchor.y() + metrics.ascent()), QString::number(number));
}

void DrawWindows(QPainter& painter, TChartData& chart, const TChartMapping& mapping) {
  // Grips of a window no longer drawn selected must not catch the mouse.
  chart.HideGrips();
  painter.setBrush(Qt::NoBrush);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setFont(WindowNumberFont());
  // The palette's highlight marks the active window outside mode 2.
  const QColor highlight = QPalette().color(QPalette::Active, QPalette::Highlight);
  for (int n = 1; n <= kProgramWindows; ++n) {
    const TWindowDefinition& window = chart.Window(n);
    if (window.Kind <= 0) {
      continue;
    }
    // Values 0..3 are read as XMin, XMax, YMin and YMax.
    const TChartRect rect{window.Values[0], window.Values[1], window.Values[2], window.Values[3]};
    const bool active = n == chart.ActiveWindow();
    // Only in mode 2 is the active window drawn selected, with its grips filled.
    if (active && chart.Mode() == 2) {
      painter.setPen(QPen(kBlue, 1, Qt::SolidLine));
      DrawWindow(painter, chart, mapping, window.Kind, n, true, rect, window.Direction);
      for (const TGrip& grip : chart.Grips()) {
        if (grip.Visible) {
          // QRect built from two points includes both, so the grip's Right and Bottom are treated
          // as exclusive.
          painter.fillRect(
              QRect(QPoint(grip.Left, grip.Top), QPoint(grip.Right - 1, grip.Bottom - 1)), kAqua);
        }
      }
    } else {
      painter.setPen(QPen(active ? highlight : kBlack, 1, Qt::SolidLine));
      DrawWindow(painter, chart, mapping, window.Kind, n, false, rect, window.Direction);
    }
  }
}

// --- switching edges

void DrawSlopes(QPainter& painter, const TChartData& chart, const TChartMapping& mapping) {
  painter.setPen(QPen(kBlack, 1, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  const QRectF near =
      QRectF(PlotRect(mapping))
          .adjusted(-kSlopeSkipMargin, -kSlopeSkipMargin, kSlopeSkipMargin, kSlopeSkipMargin);
  for (const SlopeMark& slope : chart.Slopes()) {
    // Only states 1 and 2 are drawn: 1 with the arrow above the mark, 2 with the arrow below it.
    if (slope.State != 1 && slope.State != 2) {
      continue;
    }
    const QPointF pixel(mapping.XToPixel(slope.X), mapping.YToPixel(slope.Y));
    // Also false for values that are not finite.
    if (!near.contains(pixel)) {
      continue;
    }
    const int x = static_cast<int>(std::lround(pixel.x()));
    const int y = static_cast<int>(std::lround(pixel.y()));
    // A circle of radius 5 around the mark.
    painter.drawEllipse(QRect(QPoint(x - 5, y - 5), QPoint(x + 5, y + 5)));
    if (slope.State == 1) {
      DrawSlopeArrow(painter, x, y - kSlopeArrowLength, y - kSlopeArrowGap);
    } else {
      DrawSlopeArrow(painter, x, y + kSlopeArrowLength, y + kSlopeArrowGap);
    }
  }
}

// --- plug-in drawings

void DrawPolylines(QPainter& painter, const TChartData& chart, const TChartMapping& mapping) {
  // Colour and style carry over to the next line when its code is unknown.
  QColor color = kBlack;
  Qt::PenStyle style = Qt::SolidLine;
  std::vector<QPointF> points;
  for (const std::string& text : chart.Polylines()) {
    TReplyBuffer buffer;
    buffer.SetReply(text);
    // The width is clamped to 0..kPolylineMaxWidth; a Qt pen of width 0 draws a cosmetic one-pixel
    // line.
    const int width = std::clamp(buffer.NextInteger(), 0, kPolylineMaxWidth);
    if (const auto code = PolylineColor(buffer.NextInteger())) {
      color = *code;
    }
    if (const auto code = PolylineStyle(buffer.NextInteger())) {
      style = *code;
    }
    points.clear();
    // Pairs are read until a token is missing or kPolylineMaxPairs points are held; an odd
    // trailing token is dropped.
    while (static_cast<int>(points.size()) < kPolylineMaxPairs) {
      const std::string x = buffer.NextToken();
      const std::string y = buffer.NextToken();
      if (x.empty() || y.empty()) {
        break;
      }
      points.emplace_back(mapping.XToPixel(TextToFloat(x)), mapping.YToPixel(TextToFloat(y)));
    }
    QPen pen(color, width, style);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The cut bounds grow with the pen width and reach beyond the painter's clip, so a thick
    // line's cut ends fall outside it and the clip decides where the line visibly ends.
    const int margin = width + kClipMargin;
    DrawClippedPolyline(painter, points,
                        QRectF(PlotRect(mapping)).adjusted(-margin, -margin, margin, margin));
  }
}

// --- the whole overlay

void PaintOverlay(QPainter& painter, TChartData& chart, const TChartMapping& mapping) {
  // Save and restore keep the clip, hints, pen and composition mode from leaking into the chart's
  // other painting.
  painter.save();
  // Antialiasing is off, so lines and grips land on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setClipRect(
      PlotRect(mapping).adjusted(-kClipMargin, -kClipMargin, kClipMargin, kClipMargin));
  DrawWindows(painter, chart, mapping);
  DrawSlopes(painter, chart, mapping);
  DrawPolylines(painter, chart, mapping);

  const TMouseShift& held = chart.Shift();
  const bool down = chart.MouseDown();
  const TPixel start = chart.MouseStart();
  const TPixel now = chart.MouseNow();
  painter.setFont(WindowNumberFont());
  // Mode 1, left drag: the rubber band between the press pixel and the current pixel.
  if (chart.Mode() == 1 && down && held.Left) {
    UseInvertingWhite(painter, 1, Qt::SolidLine);
    const QPoint band[5] = {
        {start.X, start.Y}, {now.X, start.Y}, {now.X, now.Y}, {start.X, now.Y}, {start.X, start.Y}};
    painter.drawPolyline(band, 5);
  } else if (chart.Mode() == 2 && down && held.Right) {
    if (!held.Alt) {
      UseInvertingWhite(painter, 2, Qt::SolidLine);
      painter.drawLine(start.X, start.Y, now.X, now.Y);
    }
    UseInvertingWhite(painter, 1, Qt::DotLine);
    const TDragShift shift = RightDragShift(chart);
    for (int n = 1; n <= kProgramWindows; ++n) {
      const TWindowDefinition& window = chart.Window(n);
      if (window.Kind <= 0 || (!held.Ctrl && n != chart.ActiveWindow())) {
        continue;
      }
      const TChartRect rect{window.Values[0] + shift.DX, window.Values[1] + shift.DX,
                            window.Values[2] - shift.DY, window.Values[3] - shift.DY};
      DrawWindow(painter, chart, mapping, window.Kind, n, false, rect, -1);
    }
  } else if (chart.Mode() == 2 && down && held.Left && chart.ActiveWindow() > 0) {
    UseInvertingWhite(painter, 1, Qt::DotLine);
    DrawWindow(painter, chart, mapping, chart.WindowType(), chart.ActiveWindow(), false,
               chart.EditRect(), -1);
  }
  // So the crosshair is drawn in plain colour, not as a difference.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // The reference point is set by a release in mode 3; each of the two lines is drawn only when
  // its own coordinate falls within the area.
  if (chart.Crosshair()) {
    painter.setPen(QPen(kBlue, 1, Qt::SolidLine));
    const QPointF reference(mapping.XToPixel(chart.ReferencePoint().X),
                            mapping.YToPixel(chart.ReferencePoint().Y));
    const QRectF area = PlotRect(mapping);
    // A line outside the area (or not finite) is not drawn at all.
    if (reference.y() >= area.top() && reference.y() <= area.bottom()) {
      const int y = static_cast<int>(std::lround(reference.y()));
      painter.drawLine(mapping.Area.Left, y, mapping.Right(), y);
    }
    if (reference.x() >= area.left() && reference.x() <= area.right()) {
      const int x = static_cast<int>(std::lround(reference.x()));
      painter.drawLine(x, mapping.Area.Top, x, mapping.Bottom());
    }
  }
  painter.restore();
}

#pragma once

// What a curve chart draws on top of its curves: the evaluation windows
// with arrows, numbers and grips, the switching-edge marks, the plug-in
// drawings and the overlay of the mouse mode (rubber band, drag previews,
// the rectangle being edited, the crosshair). Paints on any QPaintDevice;
// no widgets.
//
// Coordinates that are huge or not finite are clamped just outside the plot
// area (or the element is skipped), so that the painter never rasterises
// lines millions of pixels long.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <optional>

#include "protocols/chart_data.h"

class QPainter;

// Value <-> pixel conversion over the plot area and the axis ranges. A
// zero-width axis range is widened (WidenedAxes), so nothing divides by zero.
struct TChartMapping {
  TPlotArea Area;
  TChartRect Axes;  // as given; the conversions use WidenedAxes(Axes)

  TChartMapping() = default;
  TChartMapping(const TPlotArea& area, const TChartRect& axes);
  // The view's plot area and the model's axes; an empty area without a view.
  static TChartMapping Of(const TChartData& chart);

  // Pixels as doubles: may be far outside the area or not finite.
  double XToPixel(double x) const;
  double YToPixel(double y) const;
  double PixelToX(double pixel) const;
  double PixelToY(double pixel) const;

  int Right() const { return Area.Left + Area.Width; }
  int Bottom() const { return Area.Top + Area.Height; }

 private:
  TChartRect widened_;
};

// A Windows colour value (0x00BBGGRR) as a QColor.
QColor ColorFromBgr(TColorRef bgr);

// Polyline codes of a plug-in's "Poly" line; nothing for an unknown code
// (the line keeps the previous line's colour or style).
std::optional<QColor> PolylineColor(int code);
std::optional<Qt::PenStyle> PolylineStyle(int code);
inline constexpr int kPolylineMaxWidth = 10;
inline constexpr int kPolylineMaxPairs = 8000;

// Windows, slopes and polylines, then the overlay of the mouse mode.
void PaintOverlay(QPainter& painter, TChartData& chart, const TChartMapping& mapping);

void DrawWindows(QPainter& painter, TChartData& chart, const TChartMapping& mapping);
// One window in the painter's current pen and font. Direction 0 or 1 draws
// the direction arrow, any other value (previews pass -1) none. Selected
// sets the grips of the model (all hidden first).
void DrawWindow(QPainter& painter, TChartData& chart, const TChartMapping& mapping, int type,
                int number, bool selected, const TChartRect& rect, int direction);
void DrawSlopes(QPainter& painter, const TChartData& chart, const TChartMapping& mapping);
void DrawPolylines(QPainter& painter, const TChartData& chart, const TChartMapping& mapping);

// The label font of the windows.
QFont WindowNumberFont();

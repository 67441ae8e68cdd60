#pragma once

// Draws a curve chart (axes, curves, envelope, overlay) of a TChartData onto
// any paint device: the screen, PNG and SVG files, printouts and the
// command-line tool all use this one renderer, so that they agree pixel for
// pixel on where a value lies.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSize>
#include <QString>
#include <vector>

#include "protocols/chart_data.h"
#include "review/chart_overlay.h"

class QPainter;

// Axes as they can be drawn: WidenedAxes (finite, never of zero width: an
// empty "Zoom" gives 0..0), ordered, and bounded so that no pixel
// computation overflows.
TChartRect DrawableAxes(const TChartRect& axes);

// The axis ranges shifted by fractions of their widths (0.1 = 10 % right
// or up).
TChartRect PannedAxes(const TChartRect& axes, double dx, double dy);

struct TChartRenderOptions {
  QString TitleX;  // the axis titles: the protocol's unit texts
  QString TitleY;
  // "Hüllkurve": the min/max band of all curves per pixel column, light
  // grey, behind them.
  bool Envelope = false;
  // Windows, slope marks, plug-in drawings and the mouse's marks on top.
  bool Overlay = true;
};

inline const QColor kEnvelopeColor{0xD8, 0xD8, 0xD8};

class TChartRenderer {
 public:
  TChartRenderer();

  // The plot area for a chart of that size: room for the tick labels of
  // these axes and for the titles.
  TPlotArea PlotAreaFor(const QSize& size, const TChartRect& axes,
                        const TChartRenderOptions& options) const;
  TChartMapping MappingFor(const QSize& size, const TChartData& data,
                           const TChartRenderOptions& options) const;

  // The whole chart at Size, from (0, 0) of the painter.
  // The overlay marks the grips of the active window in the model.
  void Render(QPainter& painter, const QSize& size, TChartData& data,
              const TChartRenderOptions& options) const;

  // The parts, for callers that lay out themselves (printouts).
  void DrawAxes(QPainter& painter, const TChartMapping& mapping,
                const TChartRenderOptions& options) const;
  void DrawEnvelope(QPainter& painter, const TChartMapping& mapping,
                    const std::vector<TChartSeries>& series) const;
  void DrawSeries(QPainter& painter, const TChartMapping& mapping,
                  const TChartSeries& series) const;

  const QFont& Font() const { return font_; }

 private:
  QFont font_;
};

// A line series as the pixels it is drawn with: mapped, non-finite points
// dropped, each run of consecutive points within one pixel column cut to
// its first, lowest, highest and last point (in their order), pixels
// clamped so that no coordinate overflows. A break in the line (a skipped
// point) starts a new polyline.
std::vector<std::vector<QPointF>> ReducedPolylines(const TChartMapping& mapping,
                                                   const std::vector<TCurvePoint>& points);

#pragma once

// The mouse on a curve chart, by the model's Mode: 1 zoom (click, rubber
// band) and pan (right drag), 2 drawing, resizing and moving evaluation
// windows, 3 measuring cursor with reference point and crosshair.
// The pixels are those of the model's IChartView (its PlotArea and the
// model's axes); MouseMove and MouseUp end with ApplyChanges. Buttons and
// Ctrl/Alt count as they were at the press (the model's Shift), so that the
// release does what the preview showed; a release without a press is
// ignored.
//
// Hysterese (type 2) and Gradient (type 3) windows: their Y edges hold the
// allowed difference or slope, not a place on the screen, so grips and new
// rectangles move only their X edges (a Hysterese window keeps its width).

#include "protocols/chart_data.h"

// Moved when more than this many pixels in X or in Y.
inline constexpr int kClickTolerance = 2;

void MouseDown(TChartData& chart, TMouseButton button, const TMouseShift& shift, int x, int y);
void MouseMove(TChartData& chart, const TMouseShift& shift, int x, int y);
void MouseUp(TChartData& chart, TMouseButton button, const TMouseShift& shift, int x, int y);

// Window Index (1..10) moved by DX and DY in axis units; YMin and YMax
// shrink by DY (DY is the press point's Y minus the release point's Y).
void MoveWindow(TChartData& chart, int index, double dy, double dx);

// Centres the axes on (X, Y); each axis width becomes width x 100 / Percent
// (110 zooms in by 10 percent, 90 out, 100 only centres).
void CenterAt(TChartData& chart, double x, double y, int percent);

// The shift of windows dragged with the right button in mode 2, in axis
// units: the mouse vector, or with Alt the change of the axes since the
// press. DY as MoveWindow takes it.
struct TDragShift {
  double DX = 0.0;
  double DY = 0.0;
};
TDragShift RightDragShift(const TChartData& chart);

// The cursor name for a grip held or hovered in mode 2 (0: none).
std::string_view GripCursor(int windowType, int grip);

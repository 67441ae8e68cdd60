#include "review/chart_mouse.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

// The edges of the edited rectangle that follow the mouse, by grip.
struct TGripEdges {
  bool XMin;
  bool XMax;
  bool YMin;
  bool YMax;
};
constexpr std::array<TGripEdges, 9> kGripEdges = {{
    {false, true, true, false},   // 0: a new rectangle, from the pressed point
    {true, false, false, true},   // 1: upper left
    {false, true, true, false},   // 2: lower right
    {true, false, true, false},   // 3: lower left
    {false, true, false, true},   // 4: upper right
    {true, false, false, false},  // 5: left edge
    {false, true, false, false},  // 6: right edge
    {false, false, true, false},  // 7: lower edge
    {false, false, false, true},  // 8: upper edge
}};

// Their Y edges are an allowed difference or slope, not a place on the
// screen.
bool KeepsYEdges(int type) {
  return type == kWindowHysterese || type == kWindowGradient;
}

void SetCursor(const TChartData& chart, std::string_view name) {
  if (IChartView* view = chart.View()) {
    view->SetCursor(name);
  }
}

void Beep(const TChartData& chart) {
  if (IChartView* view = chart.View()) {
    view->Beep();
  }
}

// Each axis range = its range at the press, shifted by the value of the
// press pixel minus that of the current one (widths stay, so the current
// axes give the same difference as those at the press).
void Pan(TChartData& chart) {
  const TPixel start = chart.MouseStart();
  const TPixel now = chart.MouseNow();
  const double dx = chart.PixelToX(start.X, false) - chart.PixelToX(now.X, false);
  const double dy = chart.PixelToY(start.Y, false) - chart.PixelToY(now.Y, false);
  const TChartRect& saved = chart.SavedZoom();
  chart.SetAxes({saved.XMin + dx, saved.XMax + dx, saved.YMin + dy, saved.YMax + dy});
  chart.AddChanges(ChangeBit(kChangeRepaint));
}

void Order(double& low, double& high) {
  if (low > high) {
    std::swap(low, high);
  }
}

void MoveEditRect(TChartData& chart, double x, double y) {
  const int grip = chart.Handle();
  if (grip < 0 || grip >= static_cast<int>(kGripEdges.size())) {
    return;
  }
  const TGripEdges& edges = kGripEdges[static_cast<std::size_t>(grip)];
  const bool moveY = !KeepsYEdges(chart.WindowType());
  TChartRect rect = chart.EditRect();
  if (edges.XMin) {
    rect.XMin = x;
  }
  if (edges.XMax) {
    rect.XMax = x;
  }
  if (moveY && edges.YMin) {
    rect.YMin = y;
  }
  if (moveY && edges.YMax) {
    rect.YMax = y;
  }
  chart.SetEditRect(rect);
}

// The edited rectangle becomes the active window's edges.
void ApplyEditRect(TChartData& chart) {
  const int type = chart.WindowType();
  TChartRect rect = chart.EditRect();
  if (KeepsYEdges(type)) {
    rect.YMin = chart.WindowYMin();
    rect.YMax = chart.WindowYMax();
  }
  if (type == kWindowHysterese) {
    // A position, not an interval: the width is kept as it was.
    rect.XMax = rect.XMin + (chart.WindowXMax() - chart.WindowXMin());
  } else {
    Order(rect.XMin, rect.XMax);
  }
  Order(rect.YMin, rect.YMax);
  chart.SetEditRect(rect);
  chart.SetWindowXMin(rect.XMin);
  chart.SetWindowXMax(rect.XMax);
  chart.SetWindowYMin(rect.YMin);
  chart.SetWindowYMax(rect.YMax);
}

}  // namespace

std::string_view GripCursor(int windowType, int grip) {
  if (grip <= 0 || grip > 8) {
    return kCursorCrossHair;
  }
  if (KeepsYEdges(windowType)) {
    return kCursorSizeWE;  // their grips move only X edges
  }
  switch (grip) {
    case 1:
    case 2:
      return kCursorSizeNWSE;
    case 3:
    case 4:
      return kCursorSizeNESW;
    case 5:
    case 6:
      return kCursorSizeWE;
    default:
      return kCursorSizeNS;
  }
}

TDragShift RightDragShift(const TChartData& chart) {
  if (chart.Shift().Alt) {
    // The axes were panned: the windows follow them and so stay in place
    // on the screen.
    const TChartRect& saved = chart.SavedZoom();
    const TChartRect& axes = chart.Axes();
    return {axes.XMin - saved.XMin, saved.YMin - axes.YMin};
  }
  const TPixel start = chart.MouseStart();
  const TPixel now = chart.MouseNow();
  return {chart.PixelToX(now.X, false) - chart.PixelToX(start.X, false),
          chart.PixelToY(start.Y, false) - chart.PixelToY(now.Y, false)};
}

void MouseDown(TChartData& chart, TMouseButton button, const TMouseShift& shift, int x, int y) {
  TMouseShift held = shift;
  held.Left |= button == TMouseButton::Left;
  held.Right |= button == TMouseButton::Right;
  held.Middle |= button == TMouseButton::Middle;
  chart.SetMouseDown(true);
  chart.SetShift(held);
  chart.SetMouseStart({x, y});
  chart.SetMouseNow({x, y});
  if (chart.Mode() == 1) {
    if (button == TMouseButton::Right) {
      chart.SetSavedZoom(chart.Axes());
      SetCursor(chart, kCursorMoveHand);
    }
  } else if (chart.Mode() == 2) {
    chart.SaveUndoPoint();
    if (button == TMouseButton::Right) {
      SetCursor(chart, kCursorSizeAll);
      if (held.Alt) {
        chart.SetSavedZoom(chart.Axes());
      }
    }
    if (chart.Handle() > 0 && chart.ActiveWindow() > 0) {
      chart.SetEditRect(
          {chart.WindowXMin(), chart.WindowXMax(), chart.WindowYMin(), chart.WindowYMax()});
    } else {
      chart.SetHandle(0);
      const double valueX = chart.PixelToX(x, true);
      const double valueY = chart.PixelToY(y, true);
      chart.SetEditRect({valueX, valueX, valueY, valueY});
    }
  }
}

void MouseMove(TChartData& chart, const TMouseShift& /*shift*/, int x, int y) {
  chart.SetMouseNow({x, y});
  const TMouseShift& held = chart.Shift();
  switch (chart.Mode()) {
    case 1:
      chart.SetCursorPoint(chart.PixelToX(x, false), chart.PixelToY(y, false));
      if (chart.MouseDown()) {
        if (held.Right) {
          Pan(chart);
        } else if (held.Left) {
          chart.AddChanges(ChangeBit(kChangeRepaint));  // the rubber band
        }
      }
      break;
    case 2: {
      const double valueX = chart.PixelToX(x, true);
      const double valueY = chart.PixelToY(y, true);
      chart.SetCursorPoint(valueX, valueY);
      if (chart.MouseDown()) {
        MoveEditRect(chart, valueX, valueY);
        if (held.Right && held.Alt) {
          Pan(chart);
        }
        chart.AddChanges(ChangeBit(kChangeRepaint));
      } else {
        int handle = 0;
        const TGrips& grips = chart.Grips();
        for (int n = 0; n < kGripCount; ++n) {
          if (grips[static_cast<std::size_t>(n)].Contains(x, y)) {
            handle = n;
          }
        }
        chart.SetHandle(handle);
        SetCursor(chart, GripCursor(chart.WindowType(), handle));
      }
      break;
    }
    case 3:
      chart.SetCursorPoint(chart.PixelToX(x, false), chart.PixelToY(y, false));
      break;
    default:
      break;
  }
  chart.AddChanges(ChangeBit(kChangeCursor));
  chart.ApplyChanges();
}

void MouseUp(TChartData& chart, TMouseButton button, const TMouseShift& /*shift*/, int x, int y) {
  // A release without a press of ours (pressed elsewhere, or the mode
  // changed meanwhile) has no start point to work from.
  if (!chart.MouseDown()) {
    return;
  }
  chart.SetMouseDown(false);
  chart.SetMouseNow({x, y});
  const TPixel start = chart.MouseStart();
  const bool moved =
      std::abs(x - start.X) > kClickTolerance || std::abs(y - start.Y) > kClickTolerance;
  // The keys as at the press, so that the release does what the preview
  // showed.
  const TMouseShift& held = chart.Shift();
  switch (chart.Mode()) {
    case 1:
      if (button == TMouseButton::Right) {
        SetCursor(chart, kCursorZoom);
      } else if (button == TMouseButton::Left) {
        if (!moved || held.Alt) {
          chart.SetCursorPoint(chart.PixelToX(x, false), chart.PixelToY(y, false));
          const int percent = held.Ctrl ? 100 : held.Alt ? 90 : 110;
          CenterAt(chart, chart.CursorPoint().X, chart.CursorPoint().Y, percent);
        } else {
          chart.SetAxes({chart.PixelToX(start.X, false), chart.PixelToX(x, false),
                         chart.PixelToY(start.Y, false), chart.PixelToY(y, false)});
        }
        chart.AddChanges(ChangeBit(kChangeRepaint));  // the rubber band goes
      }
      break;
    case 2:
      if (moved) {
        if (button == TMouseButton::Right) {
          const TDragShift shift = RightDragShift(chart);
          for (int n = 1; n <= kProgramWindows; ++n) {
            if (held.Ctrl || n == chart.ActiveWindow()) {
              MoveWindow(chart, n, shift.DY, shift.DX);
            }
          }
        } else if (button == TMouseButton::Left && chart.WindowType() > 0) {
          ApplyEditRect(chart);
        }
        chart.CheckActiveWindow();
      } else {
        Beep(chart);
      }
      if (chart.ZoomMode() == kZoomActiveWindow) {
        chart.AddChanges(ChangeBit(kChangeAxes));
      }
      chart.AddChanges(ChangeBit(kChangeRepaint));
      SetCursor(chart, kCursorCrossHair);
      break;
    case 3:
      chart.SetReferencePoint(chart.PixelToX(x, false), chart.PixelToY(y, false));
      chart.AddChanges(ChangeBit(kChangeCursor));
      if (button == TMouseButton::Right) {
        chart.SetCrosshair(!chart.Crosshair());
        chart.AddChanges(ChangeBit(kChangeRepaint));
      } else if (chart.Crosshair()) {
        chart.AddChanges(ChangeBit(kChangeRepaint));
      }
      break;
    default:
      break;
  }
  chart.ApplyChanges();
}

void MoveWindow(TChartData& chart, int index, double dy, double dx) {
  const TWindowDefinition& window = chart.Window(index);
  if (window.Kind <= 0) {
    return;  // also every index outside 1..10
  }
  // As with the grips: a drag does not change an allowed difference or slope.
  if (KeepsYEdges(window.Kind)) {
    dy = 0.0;
  }
  TWindowDefinitions windows = chart.Windows();
  auto& values = windows[static_cast<std::size_t>(index - 1)].Values;
  values[0] += dx;
  values[1] += dx;
  values[2] -= dy;
  values[3] -= dy;
  chart.SetWindows(windows);
  if (index == chart.ActiveWindow()) {
    if (dx != 0.0) {
      chart.AddChanges(ChangeBit(kChangeWindowXMin) | ChangeBit(kChangeWindowXMax));
    }
    if (dy != 0.0) {
      chart.AddChanges(ChangeBit(kChangeWindowYMin) | ChangeBit(kChangeWindowYMax));
    }
  }
}

void CenterAt(TChartData& chart, double x, double y, int percent) {
  if (percent <= 0) {
    percent = 100;  // no zoom rather than a division by zero or a flipped axis
  }
  const TChartRect& axes = chart.Axes();
  const double width = (axes.XMax - axes.XMin) * 100.0 / percent;
  const double height = (axes.YMax - axes.YMin) * 100.0 / percent;
  chart.SetAxes({x - width / 2, x + width / 2, y - height / 2, y + height / 2});
  chart.AddChanges(ChangeBit(kChangeRepaint));
}

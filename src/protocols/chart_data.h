#pragma once

// The model behind every curve chart: the curves as series, the
// instrument's zoom, the ten evaluation windows with the check of the
// active one, switching-edge marks, plug-in drawings, the measuring cursor,
// and the change flags that tell the owning window what changed. It also
// reads and writes the program's own curve files (reference curves).
//
// The model draws nothing itself. The chart it works on is reached through
// IChartView, which a chart adapter implements on the screen and tests fake.
// User interface thread only; the acquisition thread never touches it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/parameter_set.h"
#include "protocols/chart_decoder.h"
#include "protocols/protocol_data.h"

struct TProgramSettings;

// Windows colour value, 0x00BBGGRR.
using TColorRef = uint32_t;

// The four colour fields of the settings (IO, NIO, older IO, older NIO).
struct TCurveColors {
  TColorRef Good = 0x008000;
  TColorRef Bad = 0x0000FF;
  TColorRef OldGood = 0x808080;
  TColorRef OldBad = 0x808080;
  friend bool operator==(const TCurveColors&, const TCurveColors&) = default;
};
TCurveColors CurveColorsFrom(const TProgramSettings& settings);

inline constexpr int kColorSchemeBlack = 0;
inline constexpr int kColorSchemeSettings = 1;
inline constexpr int kColorSchemeGrey = 2;

// Axis ranges, a zoom or a window's edges.
struct TChartRect {
  double XMin = 0.0;
  double XMax = 0.0;
  double YMin = 0.0;
  double YMax = 0.0;
  friend bool operator==(const TChartRect&, const TChartRect&) = default;
};

// One curve. Tag is the result of its measurement: 0 IO, 1..7 NIO, anything
// else neither (it keeps the colour it has).
struct TChartSeries {
  std::vector<TCurvePoint> Points;
  int Tag = 0;
  TColorRef Color = 0;
  bool Line = true;  // else points drawn as small diagonal crosses
};

// The rectangle inside the axes, in the chart's pixels.
struct TPlotArea {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// The axis ranges as drawn and converted: a zero-width (or non-finite)
// range is widened around its value so that no conversion divides by zero.
TChartRect WidenedAxes(const TChartRect& axes);

// A pixel of the chart.
struct TPixel {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPixel&, const TPixel&) = default;
};

// The mouse buttons and keys held at a mouse event.
struct TMouseShift {
  bool Left = false;
  bool Right = false;
  bool Middle = false;
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  friend bool operator==(const TMouseShift&, const TMouseShift&) = default;
};

enum class TMouseButton { Left = 0, Right = 1, Middle = 2 };

// A grip of the active window in mode 2: a 5 x 5 pixel square around its
// point, Left/Top inclusive, Right/Bottom exclusive.
struct TGrip {
  bool Visible = false;
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool Contains(int x, int y) const {
    return Visible && x >= Left && x < Right && y >= Top && y < Bottom;
  }
  friend bool operator==(const TGrip&, const TGrip&) = default;
};
// Grips 0..9 by number; 1..8 are used (0 means "no grip" when held).
inline constexpr int kGripCount = 10;
using TGrips = std::array<TGrip, kGripCount>;

inline constexpr std::string_view kCursorZoom = "crZoomStd";
inline constexpr std::string_view kCursorCrossHair = "crCrossHair";
inline constexpr std::string_view kCursorMoveHand = "crMoveHand";
// The system's sizing cursors.
inline constexpr std::string_view kCursorSizeAll = "crSizeAll";
inline constexpr std::string_view kCursorSizeNWSE = "crSizeNWSE";
inline constexpr std::string_view kCursorSizeNESW = "crSizeNESW";
inline constexpr std::string_view kCursorSizeWE = "crSizeWE";
inline constexpr std::string_view kCursorSizeNS = "crSizeNS";

class IChartView {
 public:
  virtual ~IChartView() = default;
  // Draw curves and overlay again (series may have changed too).
  virtual void Repaint() = 0;
  virtual void Beep() = 0;
  // A program cursor by name; empty: the chart's default cursor.
  virtual void SetCursor(std::string_view name) = 0;
  // The axis ranges changed (always ordered, minimum <= maximum).
  virtual void ShowAxes(const TChartRect& axes) = 0;
  virtual TPlotArea PlotArea() const = 0;
};

// Change flags: bit numbers.
enum TChartChange : int {
  kChangeMode = 0,
  kChangeZoomXMin = 1,
  kChangeZoomXMax = 2,
  kChangeZoomYMin = 3,
  kChangeZoomYMax = 4,
  kChangeZoomMode = 5,
  kChangeActiveWindow = 6,
  kChangeWindowType = 7,
  kChangeWindowXMin = 8,
  kChangeWindowXMax = 9,
  kChangeWindowYMin = 10,
  kChangeWindowYMax = 11,
  kChangeWindowEntry = 12,
  kChangeWindowExit = 13,
  kChangeWindowDirection = 14,
  kChangeWindowStatistics = 15,
  kChangeWindowHelpText = 16,
  kChangeCursor = 17,  // CursorPoint, ReferencePoint or Crosshair
  kChangeCheck = 18,
  kChangeAxes = 30,
  kChangeRepaint = 31,
};
constexpr uint32_t ChangeBit(int bit) {
  return uint32_t{1} << bit;
}
inline constexpr uint32_t kZoomChanges = ChangeBit(kChangeZoomXMin) | ChangeBit(kChangeZoomXMax) |
                                         ChangeBit(kChangeZoomYMin) | ChangeBit(kChangeZoomYMax);
// Bits 7..16: the fields of the active window.
inline constexpr uint32_t kWindowFieldChanges = 0x1FF80;
// Bits 7..11: type and edges, what the window check depends on.
inline constexpr uint32_t kWindowShapeChanges = 0xF80;
inline constexpr uint32_t kAllChanges = 0xFFFFFFFF;

inline constexpr int kZoomInstrument = 0;
inline constexpr int kZoomCurves = 1;
inline constexpr int kZoomCurvesAndWindows = 2;
inline constexpr int kZoomActiveWindow = 3;

inline constexpr int kWindowHysterese = 2;
inline constexpr int kWindowGradient = 3;

// Windows 1..10 at indices 0..9, as a program keeps them.
using TWindowDefinitions = std::array<TWindowDefinition, kProgramWindows>;
// A window with every field zero or empty.
TWindowDefinition EmptyWindow();

inline constexpr int kSlopeMarks = kProtocolSlopes;

inline constexpr int kCheckNone = 0;
inline constexpr int kCheckHysterese = 1;
inline constexpr int kCheckGradient = 2;
inline constexpr double kCheckStartMin = 9999.0;
inline constexpr double kCheckStartMax = -9999.0;

enum class TCurveSaveResult {
  Saved,
  Nothing,  // no IO curve: no file written, an old one of that name removed
  Failed,
};

class TChartData {
 public:
  // View may be null (a model without a chart: printing, tools).
  explicit TChartData(IChartView* view = nullptr);

  // --- series
  int AddSeries();  // gives the new number of series
  // Null for an index outside the series.
  TChartSeries* PrepareSeries(int index, int result);
  TChartSeries* PrepareBundleSeries(int count, int result);
  void ClearSeries(bool addOne);
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  const std::vector<TChartSeries>& AllSeries() const { return series_; }
  const TChartSeries& Series(int index) const {
    return series_.at(static_cast<std::size_t>(index));
  }
  TChartSeries& Series(int index) { return series_.at(static_cast<std::size_t>(index)); }
  int BundlePosition() const { return bundlePosition_; }
  bool LineSeries() const { return lineSeries_; }
  void SetLineSeries(bool on) { lineSeries_ = on; }

  // --- colours
  int ColorScheme() const { return colorScheme_; }
  void SetColorScheme(int scheme) { colorScheme_ = scheme; }
  // The settings' colours, used by scheme 1.
  void SetSettingsColors(const TCurveColors& colors) { settingsColors_ = colors; }
  TColorRef GoodColor() const;
  TColorRef BadColor() const;
  TColorRef OldGoodColor() const;
  TColorRef OldBadColor() const;

  // --- mouse mode
  int Mode() const { return mode_; }
  void SetMode(int mode);
  int Handle() const { return handle_; }
  void SetHandle(int grip) { handle_ = grip; }
  bool MouseDown() const { return mouseDown_; }
  void SetMouseDown(bool down) { mouseDown_ = down; }
  // Buttons and keys at the time of the last press.
  const TMouseShift& Shift() const { return shift_; }
  void SetShift(const TMouseShift& shift) { shift_ = shift; }
  TPixel MouseStart() const { return mouseStart_; }
  void SetMouseStart(TPixel pixel) { mouseStart_ = pixel; }
  TPixel MouseNow() const { return mouseNow_; }
  void SetMouseNow(TPixel pixel) { mouseNow_ = pixel; }
  // The rectangle being drawn or dragged in mode 2.
  const TChartRect& EditRect() const { return editRect_; }
  void SetEditRect(const TChartRect& rect) { editRect_ = rect; }
  // Set by the overlay when it draws the active window selected.
  const TGrips& Grips() const { return grips_; }
  void HideGrips();
  void SetGrip(int n, int x, int y);  // the 5 x 5 square around (x, y)
  // The chart the model works on; null without one.
  IChartView* View() const { return view_; }

  // --- zoom and axes
  int ZoomMode() const { return zoomMode_; }
  void SetZoomMode(int mode);
  void ResetZoomMode();
  const TChartRect& Zoom() const { return zoom_; }
  const TChartRect& SavedZoom() const { return savedZoom_; }
  // The axis ranges at the start of a pan.
  void SetSavedZoom(const TChartRect& rect) { savedZoom_ = rect; }
  double ZoomXMin() const { return zoom_.XMin; }
  double ZoomXMax() const { return zoom_.XMax; }
  double ZoomYMin() const { return zoom_.YMin; }
  double ZoomYMax() const { return zoom_.YMax; }
  void SetZoomXMin(double value);
  void SetZoomXMax(double value);
  void SetZoomYMin(double value);
  void SetZoomYMax(double value);
  void SetZoom(const TChartRect& zoom);  // the four setters
  const TChartRect& Axes() const { return axes_; }
  void SetAxes(const TChartRect& rect);
  void AutoScale(bool curves, bool windows);
  void ZoomToActiveWindow();
  double PixelToX(int pixel, bool nice) const;
  double PixelToY(int pixel, bool nice) const;

  // --- windows (1..10; the field operations act on the active window)
  int ActiveWindow() const { return activeWindow_; }
  // Selects N mod 11 (0 = none) and gives N div 11; a negative N selects
  // none and gives 0.
  int SelectWindow(int n);
  const TWindowDefinitions& Windows() const { return windows_; }
  const TWindowDefinitions& PreviousWindows() const { return previousWindows_; }
  // PreviousWindows = Windows: the undo point of a mouse edit.
  void SaveUndoPoint() { previousWindows_ = windows_; }
  const TWindowDefinition& Window(int n) const;  // an empty one outside 1..10
  // Replaces every window (a program or protocol loaded).
  void SetWindows(const TWindowDefinitions& windows);
  int WindowType() const;
  double WindowXMin() const;
  double WindowXMax() const;
  double WindowYMin() const;
  double WindowYMax() const;
  int WindowEntry() const;
  int WindowExit() const;
  int WindowDirection() const;
  bool WindowStatistics() const;
  std::string WindowHelpText() const;
  void SetWindowType(int type);
  void SetWindowXMin(double value);
  void SetWindowXMax(double value);
  void SetWindowYMin(double value);
  void SetWindowYMax(double value);
  void SetWindowEntry(int value);
  void SetWindowExit(int value);
  void SetWindowDirection(int value);
  void SetWindowStatistics(bool value);
  void SetWindowHelpText(const std::string& value);
  void UndoWindows();
  void ClearWindows();

  // --- the check of the active window over the curves
  void CheckActiveWindow();
  int CheckKind() const { return checkKind_; }
  double CheckMin() const { return checkMin_; }
  double CheckMax() const { return checkMax_; }

  // --- switching edges 1..20
  int SelectSlope(int n);  // as SelectWindow, modulo 21
  int SlopeIndex() const { return slopeIndex_; }
  void SetSlopeState(int32_t state);
  void SetSlopeX(double x);
  void SetSlopeY(double y);
  void ClearSlopes();
  const std::array<SlopeMark, kSlopeMarks>& Slopes() const { return slopes_; }

  // --- plug-in drawings ("Poly" lines)
  void AddPolyline(const std::string& text) { polylines_.push_back(text); }
  void ClearPolylines() { polylines_.clear(); }
  const std::vector<std::string>& Polylines() const { return polylines_; }

  // --- measuring cursor
  const TCurvePoint& CursorPoint() const { return cursorPoint_; }
  const TCurvePoint& ReferencePoint() const { return referencePoint_; }
  // No change bits: the mouse handlers set bit 17 on every move.
  void SetCursorPoint(double x, double y) { cursorPoint_ = {x, y}; }
  void SetReferencePoint(double x, double y);
  bool Crosshair() const { return crosshair_; }
  void SetCrosshair(bool on);

  // --- changes
  uint32_t Changes() const { return changes_; }
  void AddChanges(uint32_t bits) { changes_ |= bits; }
  // Called by ApplyChanges with the collected flags.
  void SetOnChange(std::function<void(uint32_t changes)> onChange) {
    onChange_ = std::move(onChange);
  }
  void ApplyChanges();
  void NotifyAll();

  // --- curve files and copies
  TCurveSaveResult SaveCurves(const std::string& fileName) const;
  // A curve file, or a measurement protocol's curve. False when the file
  // cannot be read; the model is then unchanged.
  bool LoadCurves(const std::string& fileName);
  void CopyFromChart(const TChartData& other);

 private:
  // Black, the settings' field or the grey tone, by the colour scheme.
  TColorRef SchemeColor(TColorRef TCurveColors::*field, TColorRef grey) const;
  TWindowDefinition* Active();
  const TWindowDefinition* Active() const;
  // Bits 7..16 of the active window's fields that changed; a new type or
  // edge also recomputes the check, repaints and re-zooms in zoom mode 3.
  void WindowFieldsChanged(uint32_t bits);
  void SetEdge(int edge, double value);
  void SetWindowField(int bit, int32_t TWindowDefinition::*field, int value);
  void SetZoomEdge(double TChartRect::*edge, int bit, double value);
  SlopeMark* Slope();

  IChartView* view_;
  std::vector<TChartSeries> series_;
  int bundlePosition_ = 0;
  bool lineSeries_ = true;
  int colorScheme_ = kColorSchemeSettings;
  TCurveColors settingsColors_;

  int mode_ = 0;
  int handle_ = 0;
  bool mouseDown_ = false;
  TMouseShift shift_;
  TPixel mouseStart_;
  TPixel mouseNow_;
  TChartRect editRect_;
  TGrips grips_{};

  int zoomMode_ = kZoomInstrument;
  TChartRect zoom_{0.0, 4096.0, 0.0, 4096.0};
  TChartRect savedZoom_{0.0, 4096.0, 0.0, 4096.0};
  TChartRect axes_{0.0, 4096.0, 0.0, 4096.0};

  int activeWindow_ = 0;
  TWindowDefinitions windows_;
  TWindowDefinitions previousWindows_;

  int checkKind_ = kCheckNone;
  double checkMin_ = kCheckStartMin;
  double checkMax_ = kCheckStartMax;

  std::array<SlopeMark, kSlopeMarks> slopes_{};
  int slopeIndex_ = 0;
  std::vector<std::string> polylines_;

  TCurvePoint cursorPoint_;
  TCurvePoint referencePoint_;
  bool crosshair_ = false;

  uint32_t changes_ = 0;
  std::function<void(uint32_t)> onChange_;
};

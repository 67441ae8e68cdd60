/*
 * Holds a chart's curve series, its numbered evaluation windows with an undo copy, the zoom and
 * displayed axes, switching-edge marks and a measuring cursor, and reports to an optional
 * IChartView. Most setters do not act at once: they OR ChangeBit flags into changes_. ApplyChanges
 * later puts reversed ranges in order with one beep per swap, recomputes the axes according to
 * zoomMode_, repaints, and hands the collected bits to onChange_. Series are recoloured from the
 * current colour scheme when they are prepared, and the bundle rotates old curves through fixed
 * positions. Reference curves (Tag 0) can be saved to and loaded from an INI file of encoded rows.
 */
#include "protocols/chart_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "common/ini_store.h"
#include "common/reply_buffer.h"
#include "common/text_utils.h"
#include "protocols/value_text.h"
#include "settings/program_settings.h"

namespace {

// Start position of the bundle rotation, restored by ClearSeries.
constexpr int kBundleOldest = 0;
// Curve files store each coordinate in 12 bits scaled over the file's Param range and hold 20
// points per Row key; format 1 is the one handed to DecodePairs when reading.
constexpr int kCurveFileBits = 12;
constexpr int kCurveFileRowPoints = 20;
constexpr int kCurveFileFormat = 1;
// Start values for min/max searches: the low one starts high and the high one starts low, so the
// first value sets both. With no values at all they stay reversed, 9999 above -9999.
constexpr double kScaleStartLow = 9999.0;
constexpr double kScaleStartHigh = -9999.0;

// Folds the listed bit numbers into one mask: Bits({a, b}) equals ChangeBit(a) | ChangeBit(b).
uint32_t Bits(std::initializer_list<int> bits) {
  uint32_t set = 0;
  for (const int bit : bits) {
    set |= ChangeBit(bit);
  }
  return set;
}

// Bits 7..16 for the fields in which two windows differ.
uint32_t DifferingFields(const TWindowDefinition& a, const TWindowDefinition& b) {
  uint32_t set = 0;
  if (a.Kind != b.Kind) {
    set |= ChangeBit(kChangeWindowType);
  }
  // Edges 0..3 are XMin, XMax, YMin and YMax, and they map onto consecutive change bits starting
  // at kChangeWindowXMin.
  for (int edge = 0; edge < 4; ++edge) {
    if (a.Values[edge] != b.Values[edge]) {
      set |= ChangeBit(kChangeWindowXMin + edge);
    }
  }
  if (a.Entry != b.Entry) {
    set |= ChangeBit(kChangeWindowEntry);
  }
  if (a.Exit != b.Exit) {
    set |= ChangeBit(kChangeWindowExit);
  }
  if (a.Direction != b.Direction) {
    set |= ChangeBit(kChangeWindowDirection);
  }
  if (a.Statistics != b.Statistics) {
    set |= ChangeBit(kChangeWindowStatistics);
  }
  if (a.Help != b.Help) {
    set |= ChangeBit(kChangeWindowHelpText);
  }
  return set;
}

// Tag 0 is the good result and 1..7 are bad ones; PrepareSeries leaves the colour of a series with
// any other tag as it was.
bool IsResult(int tag) {
  return tag >= 0 && tag <= 7;
}

// "a b c d" of four floats; missing ones read as 0.
TChartRect ParseRect(std::string_view text) {
  TReplyBuffer buffer;
  buffer.SetReply(text);
  TChartRect rect;
  rect.XMin = buffer.NextFloat();
  rect.XMax = buffer.NextFloat();
  rect.YMin = buffer.NextFloat();
  rect.YMax = buffer.NextFloat();
  return rect;
}

// Writes the four edges in the order ParseRect reads them back.
std::string RectText(const TChartRect& rect) {
  return FloatToFixed(6, rect.XMin) + ' ' + FloatToFixed(6, rect.XMax) + ' ' +
         FloatToFixed(6, rect.YMin) + ' ' + FloatToFixed(6, rect.YMax);
}

std::string RowKey(int n) {
  return "Row" + std::to_string(n);
}

// The number k of a section "CHART"k (any case, k written without leading
// zeros as the writer does); 0 for any other name.
int CurveSectionNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "CHART";
  // Rejects a bare "CHART" and a leading zero, so "CHART01" is not taken as a second section 1.
  if (name.size() <= kPrefix.size() || name[kPrefix.size()] == '0') {
    return 0;
  }
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    // Clearing bit 0x20 maps 'c' to 'C' and leaves 'C' as it is, so only upper and lower case
    // forms of each prefix letter pass.
    if ((name[i] & ~0x20) != kPrefix[i]) {
      return 0;
    }
  }
  const std::string_view digits = name.substr(kPrefix.size());
  int k = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), k);
  // The digits must use up the rest of the name: "CHART3x" or a number too large for int gives 0.
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size() ? k : 0;
}

// Widens Low..High by Value.
void Widen(double value, double& low, double& high) {
  low = std::min(low, value);
  high = std::max(high, value);
}

}  // namespace

TCurveColors CurveColorsFrom(const TProgramSettings& settings) {
  return {static_cast<TColorRef>(settings.Good1), static_cast<TColorRef>(settings.Bad1),
          static_cast<TColorRef>(settings.Good2), static_cast<TColorRef>(settings.Bad2)};
}

namespace {

// One axis: a range that is empty, reversed by rounding or not finite would
// make every pixel the same value, or divide by zero the other way round.
void WidenAxis(double& low, double& high) {
  // A non-finite low becomes 0 and a non-finite high becomes low + 1, so NaN or infinity cannot
  // reach the divisions in PixelToX and PixelToY.
  if (!std::isfinite(low) || !std::isfinite(high)) {
    low = std::isfinite(low) ? low : 0.0;
    high = std::isfinite(high) ? high : low + 1.0;
  }
  if (high > low) {
    return;
  }
  // A reversed range is centred on low. Example: low = high = 5 gives half = 1 and the range 4..6;
  // low = high = 1e9 gives half = 1000.
  const double centre = low;
  // Relative for large values: 1e20 + 1 is 1e20 again.
  const double half = std::max(1.0, std::fabs(centre) * 1e-6);
  low = centre - half;
  high = centre + half;
}

}  // namespace

// Returns a widened copy; axes_ itself is not changed, and PixelToX and PixelToY use the copy so
// that they can divide by its width and height.
TChartRect WidenedAxes(const TChartRect& axes) {
  TChartRect rect = axes;
  WidenAxis(rect.XMin, rect.XMax);
  WidenAxis(rect.YMin, rect.YMax);
  return rect;
}

// Kind 0 marks an unused window: AutoScale skips it, ZoomToActiveWindow falls back to the zoom,
// and ApplyChanges does not order its edges.
TWindowDefinition EmptyWindow() {
  TWindowDefinition window;
  window.Kind = 0;
  window.Values = {0.0, 0.0, 0.0, 0.0};
  window.Entry = 0;
  window.Exit = 0;
  window.Direction = 0;
  window.Statistics = false;
  window.Help.clear();
  return window;
}

// Both the live and the undo windows start empty, so an immediate UndoWindows swaps empties for
// empties; the view is shown the initial axes at once.
TChartData::TChartData(IChartView* view) : view_(view) {
  windows_.fill(EmptyWindow());
  previousWindows_.fill(EmptyWindow());
  if (view_ != nullptr) {
    view_->ShowAxes(axes_);
  }
}

// --- series

int TChartData::AddSeries() {
  // A new series takes the current line style and good colour. The return value is the new count,
  // which is why callers use AddSeries() - 1 as its index.
  TChartSeries series;
  series.Line = lineSeries_;
  series.Color = GoodColor();
  series_.push_back(std::move(series));
  return SeriesCount();
}

// Empties a series for a new curve with result tag Result and recolours it by that tag; an index
// out of range gives null and changes nothing.
TChartSeries* TChartData::PrepareSeries(int index, int result) {
  if (index < 0 || index >= SeriesCount()) {
    return nullptr;
  }
  TChartSeries& series = series_[static_cast<std::size_t>(index)];
  series.Points.clear();
  series.Tag = result;
  if (result == 0) {
    series.Color = GoodColor();
  } else if (IsResult(result)) {
    series.Color = BadColor();
  }
  return &series;
}

// Keeps the last Count curves in positions 0..Count-1 and the current curve at position Count.
TChartSeries* TChartData::PrepareBundleSeries(int count, int result) {
  count = std::max(count, 0);
  // The bundle needs positions 0..Count; after ClearSeries or a larger
  // Count than before they are not all there.
  while (SeriesCount() <= count) {
    AddSeries();
  }
  if (count > 0) {
    // BundlePosition may stem from a larger bundle.
    bundlePosition_ = ((bundlePosition_ % count) + count) % count;
    // Rotation example with Count 3 and position 0: the curve at 3 takes its old colour and swaps
    // into slot 0, the previous slot-0 curve moves to 3 and is emptied for new data by
    // PrepareSeries, and the position moves on to 1, so the oldest curve is the one overwritten.
    // With Count 0 series 0 is simply reused.
    TChartSeries& newest = series_[static_cast<std::size_t>(count)];
    if (newest.Tag == 0) {
      newest.Color = OldGoodColor();
    } else if (IsResult(newest.Tag)) {
      newest.Color = OldBadColor();
    }
    std::swap(series_[static_cast<std::size_t>(count)],
              series_[static_cast<std::size_t>(bundlePosition_)]);
    bundlePosition_ = (bundlePosition_ + 1) % count;
  }
  return PrepareSeries(count, result);
}

// With AddOne one empty series is left at index 0, ready for PrepareSeries.
void TChartData::ClearSeries(bool addOne) {
  series_.clear();
  bundlePosition_ = kBundleOldest;
  if (addOne) {
    AddSeries();
  }
}

// --- colours

TColorRef TChartData::SchemeColor(TColorRef TCurveColors::*field, TColorRef grey) const {
  // The black scheme gives 0 for every role and the grey scheme gives the caller's fixed shade;
  // any other scheme takes the colour from the settings.
  switch (colorScheme_) {
    case kColorSchemeBlack:
      return 0;
    case kColorSchemeGrey:
      return grey;
    default:
      return settingsColors_.*field;
  }
}

TColorRef TChartData::GoodColor() const {
  return SchemeColor(&TCurveColors::Good, 0xA0A0A0);
}

TColorRef TChartData::BadColor() const {
  return SchemeColor(&TCurveColors::Bad, 0xD0D0D0);
}

TColorRef TChartData::OldGoodColor() const {
  return SchemeColor(&TCurveColors::OldGood, 0xF0F0F0);
}

TColorRef TChartData::OldBadColor() const {
  return SchemeColor(&TCurveColors::OldBad, 0xF0F0F0);
}

// --- mouse mode

void TChartData::SetMode(int mode) {
  // Switching mode drops any grip being dragged and any pressed button, and sets the cursor: zoom
  // for mode 1, crosshair for modes 2 and 3, the default for the rest.
  if (mode == mode_) {
    return;
  }
  mode_ = mode;
  handle_ = 0;
  mouseDown_ = false;
  changes_ |= Bits({kChangeMode, kChangeRepaint});
  if (view_ != nullptr) {
    if (mode == 1) {
      view_->SetCursor(kCursorZoom);
    } else if (mode == 2 || mode == 3) {
      view_->SetCursor(kCursorCrossHair);
    } else {
      view_->SetCursor({});
    }
  }
}

void TChartData::HideGrips() {
  grips_.fill(TGrip{});
}

void TChartData::SetGrip(int n, int x, int y) {
  if (n < 0 || n >= kGripCount) {
    return;
  }
  // Grip N becomes a visible square around (x, y), spanning x-2..x+3 and y-2..y+3; a number
  // outside 0..kGripCount-1 is ignored.
  grips_[static_cast<std::size_t>(n)] = {true, x - 2, y - 2, x + 3, y + 3};
}

// --- zoom and axes

void TChartData::SetZoomMode(int mode) {
  if (mode == zoomMode_) {
    return;
  }
  // Only flags the change; ApplyChanges recomputes the axes under the new mode.
  zoomMode_ = mode;
  changes_ |= Bits({kChangeZoomMode, kChangeAxes});
}

void TChartData::ResetZoomMode() {
  // Unlike SetZoomMode, this flags even when the mode is already kZoomInstrument, which forces the
  // axes back to the zoom range and a repaint.
  zoomMode_ = kZoomInstrument;
  changes_ |= Bits({kChangeZoomMode, kChangeAxes, kChangeRepaint});
}

// A zoom edge moves the displayed axes only in instrument mode; in the other modes the axes come
// from the curves or the windows.
void TChartData::SetZoomEdge(double TChartRect::*edge, int bit, double value) {
  if (zoom_.*edge == value) {
    return;
  }
  zoom_.*edge = value;
  changes_ |= ChangeBit(bit);
  if (zoomMode_ == kZoomInstrument) {
    changes_ |= ChangeBit(kChangeAxes);
  }
}

void TChartData::SetZoomXMin(double value) {
  SetZoomEdge(&TChartRect::XMin, kChangeZoomXMin, value);
}

void TChartData::SetZoomXMax(double value) {
  SetZoomEdge(&TChartRect::XMax, kChangeZoomXMax, value);
}

void TChartData::SetZoomYMin(double value) {
  SetZoomEdge(&TChartRect::YMin, kChangeZoomYMin, value);
}

void TChartData::SetZoomYMax(double value) {
  SetZoomEdge(&TChartRect::YMax, kChangeZoomYMax, value);
}

void TChartData::SetZoom(const TChartRect& zoom) {
  // The edges are set one by one and not ordered here; ApplyChanges swaps a reversed pair, with a
  // beep.
  SetZoomXMin(zoom.XMin);
  SetZoomXMax(zoom.XMax);
  SetZoomYMin(zoom.YMin);
  SetZoomYMax(zoom.YMax);
}

void TChartData::SetAxes(const TChartRect& rect) {
  // Each pair is sorted, so a reversed rectangle still gives min <= max; unlike most setters, this
  // shows the axes at once instead of waiting for ApplyChanges.
  axes_.XMin = std::min(rect.XMin, rect.XMax);
  axes_.XMax = std::max(rect.XMin, rect.XMax);
  axes_.YMin = std::min(rect.YMin, rect.YMax);
  axes_.YMax = std::max(rect.YMin, rect.YMax);
  if (view_ != nullptr) {
    view_->ShowAxes(axes_);
  }
}

// Finds the extent of the chosen content and pads it by a tenth of its range on each side, rounded
// by NiceValue. Gradient windows add only their X edges and Hysterese windows only their Y edges.
// Example: X values from 0 to 100 give range 100 and axes near -10..110. When nothing is found,
// the start values give roughly -8000..8000 after SetAxes sorts them.
void TChartData::AutoScale(bool curves, bool windows) {
  double xLow = kScaleStartLow, yLow = kScaleStartLow;
  double xHigh = kScaleStartHigh, yHigh = kScaleStartHigh;
  if (curves) {
    for (const TChartSeries& series : series_) {
      for (const TCurvePoint& point : series.Points) {
        Widen(point.X, xLow, xHigh);
        Widen(point.Y, yLow, yHigh);
      }
    }
  }
  if (windows) {
    for (const TWindowDefinition& window : windows_) {
      if (window.Kind == 0) {
        continue;
      }
      if (window.Kind != kWindowGradient) {
        Widen(window.Values[2], yLow, yHigh);
        Widen(window.Values[3], yLow, yHigh);
      }
      if (window.Kind != kWindowHysterese) {
        Widen(window.Values[0], xLow, xHigh);
        Widen(window.Values[1], xLow, xHigh);
      }
    }
  }
  const double xRange = std::fabs(xHigh - xLow);
  const double yRange = std::fabs(yHigh - yLow);
  SetAxes({NiceValue(xRange, xLow - xRange / 10), NiceValue(xRange, xHigh + xRange / 10),
           NiceValue(yRange, yLow - yRange / 10), NiceValue(yRange, yHigh + yRange / 10)});
}

// Shows the active window with a tenth of its size as margin; a Hysterese window keeps the zoom's
// X range and a Gradient window the zoom's Y range. With no window, an unused one, or zero width
// or height, the zoom range is shown.
void TChartData::ZoomToActiveWindow() {
  const TWindowDefinition* window = Active();
  if (window == nullptr || window->Kind == 0) {
    SetAxes(zoom_);
    return;
  }
  const auto& v = window->Values;
  const double width = v[1] - v[0];
  const double height = v[3] - v[2];
  if (width == 0.0 || height == 0.0) {
    SetAxes(zoom_);
    return;
  }
  const double dx = width / 10;
  const double dy = height / 10;
  TChartRect rect{v[0] - dx, v[1] + dx, v[2] - dy, v[3] + dy};
  if (window->Kind == kWindowHysterese) {
    rect.XMin = zoom_.XMin;
    rect.XMax = zoom_.XMax;
  } else if (window->Kind == kWindowGradient) {
    rect.YMin = zoom_.YMin;
    rect.YMax = zoom_.YMax;
  }
  SetAxes(rect);
}

// Maps a pixel linearly across the plot area: with axes 0..100, Left 50 and Width 200, pixel 150
// gives 50. Without a view or with zero width, the stored XMin is returned. With Nice the value is
// rounded by NiceValue over the axis range.
double TChartData::PixelToX(int pixel, bool nice) const {
  const TChartRect axes = WidenedAxes(axes_);
  const double range = axes.XMax - axes.XMin;
  const TPlotArea area = view_ != nullptr ? view_->PlotArea() : TPlotArea{};
  const double value =
      area.Width > 0 ? axes.XMin + (pixel - area.Left) * range / area.Width : axes_.XMin;
  return nice ? NiceValue(range, value) : value;
}

double TChartData::PixelToY(int pixel, bool nice) const {
  const TChartRect axes = WidenedAxes(axes_);
  const double range = axes.YMax - axes.YMin;
  const TPlotArea area = view_ != nullptr ? view_->PlotArea() : TPlotArea{};
  // Pixels grow downwards, values upwards.
  const double value =
      area.Height > 0 ? axes.YMax - (pixel - area.Top) * range / area.Height : axes_.YMin;
  return nice ? NiceValue(range, value) : value;
}

// --- windows

TWindowDefinition* TChartData::Active() {
  // Windows are numbered from 1 to kProgramWindows; 0 or any other number means none is active.
  return activeWindow_ >= 1 && activeWindow_ <= kProgramWindows
             ? &windows_[static_cast<std::size_t>(activeWindow_ - 1)]
             : nullptr;
}

const TWindowDefinition* TChartData::Active() const {
  return activeWindow_ >= 1 && activeWindow_ <= kProgramWindows
             ? &windows_[static_cast<std::size_t>(activeWindow_ - 1)]
             : nullptr;
}

int TChartData::SelectWindow(int n) {
  // A negative N would select no existing window by the remainder rule and
  // index outside the windows.
  const int window = n < 0 ? 0 : n % (kProgramWindows + 1);
  const int rest = n < 0 ? 0 : n / (kProgramWindows + 1);
  if (window == activeWindow_) {
    return rest;
  }
  const TWindowDefinition& before = Window(activeWindow_);
  const TWindowDefinition& after = Window(window);
  // Entering or leaving the no-window state flags every window field; moving between two windows
  // flags only the fields that differ, so the owner rereads just those.
  changes_ |=
      activeWindow_ == 0 || window == 0 ? kWindowFieldChanges : DifferingFields(before, after);
  activeWindow_ = window;
  changes_ |= ChangeBit(kChangeActiveWindow) | ChangeBit(kChangeRepaint);
  // The check values belong to the window, so they are recomputed for the new one.
  CheckActiveWindow();
  if (zoomMode_ == kZoomActiveWindow) {
    changes_ |= ChangeBit(kChangeAxes);
  }
  return rest;
}

const TWindowDefinition& TChartData::Window(int n) const {
  // Numbers out of range all read as one shared empty window, so the WindowXxx getters also work
  // with no window active.
  static const TWindowDefinition kEmpty = EmptyWindow();
  return n >= 1 && n <= kProgramWindows ? windows_[static_cast<std::size_t>(n - 1)] : kEmpty;
}

void TChartData::SetWindows(const TWindowDefinitions& windows) {
  // Copied before the assignment because Window returns a reference into windows_, whose contents
  // are about to change.
  const TWindowDefinition before = Window(activeWindow_);
  windows_ = windows;
  if (Active() != nullptr) {
    WindowFieldsChanged(DifferingFields(before, *Active()));
  }
}

int TChartData::WindowType() const {
  return Window(activeWindow_).Kind;
}
double TChartData::WindowXMin() const {
  return Window(activeWindow_).Values[0];
}
double TChartData::WindowXMax() const {
  return Window(activeWindow_).Values[1];
}
double TChartData::WindowYMin() const {
  return Window(activeWindow_).Values[2];
}
double TChartData::WindowYMax() const {
  return Window(activeWindow_).Values[3];
}
int TChartData::WindowEntry() const {
  return Window(activeWindow_).Entry;
}
int TChartData::WindowExit() const {
  return Window(activeWindow_).Exit;
}
int TChartData::WindowDirection() const {
  return Window(activeWindow_).Direction;
}
bool TChartData::WindowStatistics() const {
  return Window(activeWindow_).Statistics;
}
std::string TChartData::WindowHelpText() const {
  return Window(activeWindow_).Help;
}

void TChartData::WindowFieldsChanged(uint32_t bits) {
  changes_ |= bits;
  // Only shape changes repaint, rerun the check and, in active-window zoom, rescale the axes.
  if ((bits & kWindowShapeChanges) == 0) {
    return;
  }
  changes_ |= ChangeBit(kChangeRepaint);
  CheckActiveWindow();
  if (zoomMode_ == kZoomActiveWindow) {
    changes_ |= ChangeBit(kChangeAxes);
  }
}

void TChartData::SetWindowType(int type) {
  TWindowDefinition* window = Active();
  if (window == nullptr || window->Kind == type) {
    return;
  }
  window->Kind = type;
  WindowFieldsChanged(ChangeBit(kChangeWindowType));
}

void TChartData::SetEdge(int edge, double value) {
  TWindowDefinition* window = Active();
  if (window == nullptr || window->Values[edge] == value) {
    return;
  }
  window->Values[edge] = value;
  WindowFieldsChanged(ChangeBit(kChangeWindowXMin + edge));
}

void TChartData::SetWindowXMin(double value) {
  SetEdge(0, value);
}
void TChartData::SetWindowXMax(double value) {
  SetEdge(1, value);
}
void TChartData::SetWindowYMin(double value) {
  SetEdge(2, value);
}
void TChartData::SetWindowYMax(double value) {
  SetEdge(3, value);
}

// Entry and exit flag only their own bit; they neither repaint nor rerun the check.
void TChartData::SetWindowField(int bit, int32_t TWindowDefinition::*field, int value) {
  TWindowDefinition* window = Active();
  if (window == nullptr || window->*field == value) {
    return;
  }
  window->*field = value;
  changes_ |= ChangeBit(bit);
}

void TChartData::SetWindowEntry(int value) {
  SetWindowField(kChangeWindowEntry, &TWindowDefinition::Entry, value);
}

void TChartData::SetWindowExit(int value) {
  SetWindowField(kChangeWindowExit, &TWindowDefinition::Exit, value);
}

void TChartData::SetWindowDirection(int value) {
  TWindowDefinition* window = Active();
  if (window == nullptr || window->Direction == value) {
    return;
  }
  window->Direction = value;
  changes_ |= Bits({kChangeWindowDirection, kChangeRepaint});  // the arrow turns
}

void TChartData::SetWindowStatistics(bool value) {
  TWindowDefinition* window = Active();
  if (window == nullptr || window->Statistics == value) {
    return;
  }
  window->Statistics = value;
  changes_ |= ChangeBit(kChangeWindowStatistics);
}

void TChartData::SetWindowHelpText(const std::string& value) {
  TWindowDefinition* window = Active();
  if (window == nullptr || window->Help == value) {
    return;
  }
  window->Help = value;
  changes_ |= ChangeBit(kChangeWindowHelpText);
}

void TChartData::UndoWindows() {
  // A copy, because swapping the arrays changes what a reference into windows_ would show. The
  // swap makes undo its own redo: a second call brings back what the first replaced.
  const TWindowDefinition before = Window(activeWindow_);
  std::swap(windows_, previousWindows_);
  const TWindowDefinition& after = Window(activeWindow_);
  if (Active() != nullptr) {
    WindowFieldsChanged(DifferingFields(before, after));
  }
  changes_ |= ChangeBit(kChangeRepaint);
  // Flagged in every mode except instrument, including the curve modes.
  if (zoomMode_ != kZoomInstrument) {
    changes_ |= ChangeBit(kChangeAxes);
  }
}

void TChartData::ClearWindows() {
  // The undo copy is emptied as well, so UndoWindows after ClearWindows brings back only empty
  // windows.
  previousWindows_.fill(EmptyWindow());
  const TWindowDefinition before = Window(activeWindow_);
  windows_.fill(EmptyWindow());
  if (Active() != nullptr) {
    // The fields that were set are the ones that differ from an empty window.
    WindowFieldsChanged(DifferingFields(before, EmptyWindow()));
  }
}

// --- window check

void TChartData::CheckActiveWindow() {
  // Starts each run from kCheckNone and the start range; with no window, or a kind other than
  // Hysterese or Gradient, these values stay as they are.
  checkKind_ = kCheckNone;
  checkMin_ = kCheckStartMin;
  checkMax_ = kCheckStartMax;
  changes_ |= ChangeBit(kChangeCheck);
  const TWindowDefinition* window = Active();
  if (window == nullptr) {
    return;
  }
  const double xMin = window->Values[0];
  const double xMax = window->Values[1];
  const auto note = [this](double value, int kind) {
    checkMin_ = std::min(checkMin_, value);
    checkMax_ = std::max(checkMax_, value);
    checkKind_ = kind;
  };
  if (window->Kind == kWindowHysterese) {
    // Only curves that go out beyond the position and come back.
    for (const TChartSeries& series : series_) {
      const auto& points = series.Points;
      // A curve counts only if it starts and ends at or left of the position xMin. The check is
      // then |Y| between the first point at X >= xMin and the last such point. Example: (0,1),
      // (5,2), (10,3), (5,4), (0,5) with position 5 give |4 - 2| = 2.
      if (points.empty() || points.front().X > xMin || points.back().X > xMin) {
        continue;
      }
      const auto reached = [xMin](const TCurvePoint& p) { return p.X >= xMin; };
      const auto forward = std::find_if(points.begin(), points.end(), reached);
      if (forward == points.end()) {
        continue;  // never reaches the position: nothing to compare
      }
      const auto backward = std::find_if(points.rbegin(), points.rend(), reached);
      note(std::fabs(backward->Y - forward->Y), kCheckHysterese);
    }
  } else if (window->Kind == kWindowGradient) {
    for (const TChartSeries& series : series_) {
      const auto& points = series.Points;
      // Slope from the first point at X >= xMin to the first at X >= xMax, divided by the window
      // width rather than by the points' X distance. Example: window 0..10 with Y 2 at entry and 7
      // at exit gives 0.5.
      if (points.empty() || points.front().X > xMin) {
        continue;
      }
      bool entered = false;
      double entry = 0.0;
      for (const TCurvePoint& point : points) {
        if (point.X < xMin) {
          continue;
        }
        // A zero entry value is taken as not yet measured.
        if (!entered || entry == 0.0) {
          entry = point.Y;
          entered = true;
        }
        if (point.X >= xMax) {
          if (xMax - xMin != 0.0) {
            note((point.Y - entry) / (xMax - xMin), kCheckGradient);
          }
          break;
        }
      }
    }
  }
}

// --- switching edges

int TChartData::SelectSlope(int n) {
  // Uses the same packing as SelectWindow; index 0 selects no mark, and the slope setters then do
  // nothing.
  slopeIndex_ = n < 0 ? 0 : n % (kSlopeMarks + 1);
  return n < 0 ? 0 : n / (kSlopeMarks + 1);
}

SlopeMark* TChartData::Slope() {
  return slopeIndex_ >= 1 && slopeIndex_ <= kSlopeMarks
             ? &slopes_[static_cast<std::size_t>(slopeIndex_ - 1)]
             : nullptr;
}

void TChartData::SetSlopeState(int32_t state) {
  if (SlopeMark* slope = Slope()) {
    slope->State = state;
  }
}

void TChartData::SetSlopeX(double x) {
  if (SlopeMark* slope = Slope()) {
    slope->X = x;
  }
}

void TChartData::SetSlopeY(double y) {
  if (SlopeMark* slope = Slope()) {
    slope->Y = y;
  }
}

void TChartData::ClearSlopes() {
  slopes_.fill(SlopeMark{});
}

// --- measuring cursor

void TChartData::SetReferencePoint(double x, double y) {
  if (referencePoint_.X == x && referencePoint_.Y == y) {
    return;
  }
  referencePoint_ = {x, y};
  changes_ |= Bits({kChangeCursor, kChangeRepaint});
}

void TChartData::SetCrosshair(bool on) {
  if (crosshair_ == on) {
    return;
  }
  crosshair_ = on;
  changes_ |= Bits({kChangeCursor, kChangeRepaint});
}

// --- changes

void TChartData::ApplyChanges() {
  // Order matters: ranges are put in order first, so that the axes are computed from sorted edges;
  // the repaint follows, and the owner gets the collected bits last. There is one beep per swapped
  // pair, up to four.
  int beeps = 0;
  if (zoom_.XMin > zoom_.XMax) {
    std::swap(zoom_.XMin, zoom_.XMax);
    changes_ |= Bits({kChangeZoomXMin, kChangeZoomXMax});
    ++beeps;
  }
  if (zoom_.YMin > zoom_.YMax) {
    std::swap(zoom_.YMin, zoom_.YMax);
    changes_ |= Bits({kChangeZoomYMin, kChangeZoomYMax});
    ++beeps;
  }
  TWindowDefinition* window = Active();
  if (window != nullptr && window->Kind > 0) {
    auto& v = window->Values;
    bool swapped = false;
    // A Hysterese window has a position, not an X interval.
    if (window->Kind != kWindowHysterese && v[0] > v[1]) {
      std::swap(v[0], v[1]);
      changes_ |= Bits({kChangeWindowXMin, kChangeWindowXMax});
      ++beeps;
      swapped = true;
    }
    if (v[2] > v[3]) {
      std::swap(v[2], v[3]);
      changes_ |= Bits({kChangeWindowYMin, kChangeWindowYMax});
      ++beeps;
      swapped = true;
    }
    if (swapped) {
      // The check ran on the reversed edges, so it runs again on the swapped ones.
      CheckActiveWindow();
    }
  }
  if (view_ != nullptr) {
    for (int i = 0; i < beeps; ++i) {
      view_->Beep();
    }
  }
  if ((changes_ & ChangeBit(kChangeAxes)) != 0) {
    switch (zoomMode_) {
      case kZoomCurves:
        AutoScale(true, false);
        break;
      case kZoomCurvesAndWindows:
        AutoScale(true, true);
        break;
      case kZoomActiveWindow:
        ZoomToActiveWindow();
        break;
      default:
        SetAxes(zoom_);
        break;
    }
  }
  if ((changes_ & ChangeBit(kChangeRepaint)) != 0 && view_ != nullptr) {
    view_->Repaint();
  }
  // Emptied before the call, so that what the owner changes in its handler
  // is kept for the next round instead of being lost.
  const uint32_t changes = std::exchange(changes_, 0);
  if (onChange_ && changes != 0) {
    onChange_(changes);
  }
}

void TChartData::NotifyAll() {
  // Pending bits are dropped without recomputing the axes or repainting; the owner gets every bit
  // instead.
  changes_ = 0;
  if (onChange_) {
    onChange_(kAllChanges);
  }
}

// --- curve files

TCurveSaveResult TChartData::SaveCurves(const std::string& fileName) const {
  // Only reference curves (Tag 0) are saved. Their joint extent is stored as Param and sets the
  // scale of both coordinates; Zoom holds the current axes, which LoadCurves reads back as the
  // zoom.
  std::vector<const TChartSeries*> saved;
  double xLow = kScaleStartLow, yLow = kScaleStartLow;
  double xHigh = kScaleStartHigh, yHigh = kScaleStartHigh;
  for (const TChartSeries& series : series_) {
    if (series.Tag != 0) {
      continue;
    }
    saved.push_back(&series);
    for (const TCurvePoint& point : series.Points) {
      Widen(point.X, xLow, xHigh);
      Widen(point.Y, yLow, yHigh);
    }
  }
  if (saved.empty()) {
    // No reference curve: an old file of that name must not stand for one.
    std::error_code error;
    std::filesystem::remove(fileName, error);
    return error ? TCurveSaveResult::Failed : TCurveSaveResult::Nothing;
  }
  const TChartRect range{xLow, xHigh, yLow, yHigh};
  const TScaledFloat xScale(kCurveFileBits, range.XMin, range.XMax);
  const TScaledFloat yScale(kCurveFileBits, range.YMin, range.YMax);
  TIniStore store;
  store.WriteInteger("BASIC", "Charts", static_cast<int64_t>(saved.size()));
  store.WriteString("BASIC", "Zoom", RectText(axes_));
  store.WriteString("BASIC", "Param", RectText(range));
  for (std::size_t k = 0; k < saved.size(); ++k) {
    const std::string section = "CHART" + std::to_string(k + 1);
    const auto& points = saved[k]->Points;
    int rowNumber = 0;
    // Each RowN key holds up to 20 points: 45 points give Row1 and Row2 with 20 each and Row3 with
    // 5.
    for (std::size_t first = 0; first < points.size(); first += kCurveFileRowPoints) {
      std::string row;
      const std::size_t last = std::min(points.size(), first + kCurveFileRowPoints);
      for (std::size_t i = first; i < last; ++i) {
        row += EncodeSextets(xScale.ToRaw(points[i].X), kCurveFileBits);
        row += EncodeSextets(yScale.ToRaw(points[i].Y), kCurveFileBits);
      }
      store.WriteString(section, RowKey(++rowNumber), row);
    }
  }
  // Replaced atomically: a failed save leaves the previous curves intact.
  return store.SaveToFile(fileName) ? TCurveSaveResult::Saved : TCurveSaveResult::Failed;
}

bool TChartData::LoadCurves(const std::string& fileName) {
  TIniStore store;
  if (!store.LoadFromFile(fileName)) {
    return false;
  }
  // The previous zoom is kept in savedZoom_. Loaded curves are appended after the existing series,
  // and a missing Zoom key reads as four zeros.
  savedZoom_ = zoom_;
  zoom_ = ParseRect(store.ReadString("BASIC", "Zoom", ""));
  const int32_t charts = store.ReadInteger("BASIC", "Charts", 0);
  if (charts > 0) {
    const TChartRect range = ParseRect(store.ReadString("BASIC", "Param", ""));
    const TScaledFloat xScale(kCurveFileBits, range.XMin, range.XMax);
    const TScaledFloat yScale(kCurveFileBits, range.YMin, range.YMax);
    // The sections that are there, not the count the file claims: a damaged
    // count must not make us allocate or search millions of curves.
    std::vector<std::pair<int, std::string>> sections;
    for (const std::string& name : store.ReadSections()) {
      const int k = CurveSectionNumber(name);
      if (k >= 1 && k <= charts) {
        sections.emplace_back(k, name);
      }
    }
    // Sorted by number, with duplicates dropped: "CHART2" and "chart2" both give 2, and only the
    // one whose name sorts first is read.
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   sections.end());
    for (const auto& [k, name] : sections) {
      TChartSeries* series = PrepareSeries(AddSeries() - 1, 0);
      // Rows are read from Row1 upward and stop at the first row for which DecodePairs returns 0.
      for (int n = 1;; ++n) {
        TRowPairs pairs;
        if (DecodePairs(store.ReadString(name, RowKey(n), ""), kCurveFileFormat, pairs) == 0) {
          break;
        }
        for (const TRawPair& pair : pairs) {
          series->Points.push_back({xScale.ToValue(pair.X), yScale.ToValue(pair.Y)});
        }
      }
    }
  } else if (store.ValueExists("CHART", "Param")) {
    const TCurveHeader header = ParseCurveHeader(store.ReadString("CHART", "Param", ""));
    TChartSeries* series = PrepareSeries(AddSeries() - 1, 0);
    TChartDecoder decoder(series->Points, header);
    for (int n = 1; decoder.DecodeRow(store.ReadString("CHART", RowKey(n), "")); ++n) {
    }
    decoder.Finish();
  }
  // The zoom was replaced even when the file held no curves, so the zoom bits and the axes are
  // flagged for ApplyChanges.
  changes_ |= kZoomChanges | ChangeBit(kChangeAxes);
  return true;
}

// Takes the other chart's displayed axes as this chart's zoom and appends copies of its reference
// curves; Other is only read.
void TChartData::CopyFromChart(const TChartData& other) {
  savedZoom_ = zoom_;
  zoom_ = other.Axes();
  for (const TChartSeries& source : other.AllSeries()) {
    if (source.Tag != 0) {
      continue;
    }
    TChartSeries* copy = PrepareSeries(AddSeries() - 1, 0);
    copy->Points = source.Points;
  }
  changes_ |= kZoomChanges | ChangeBit(kChangeAxes);
}

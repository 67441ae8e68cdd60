#pragma once

// The protocol browser without its widgets: the list of protocol files, the
// protocol shown on the chart model and on the pages, the tools and the
// live mode of measurement operation. What the window shows is kept here
// as plain data (TBrowserView, the list items, the points grid), so that
// the window only copies it into its controls.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocols/chart_data.h"
#include "protocols/protocol_data.h"

// Images of the browser's image list.
inline constexpr int kImageIO = 0;
inline constexpr int kImageNIO = 1;
inline constexpr int kImageAbsent = 2;
inline constexpr int kImageSortUp = 3;
inline constexpr int kImageSortDown = 4;
inline constexpr int kImageNone = -1;

// List columns, in order.
enum TBrowserColumn : int {
  kColumnResult = 0,
  kColumnTime = 1,
  kColumnComponent = 2,
  kColumnBatch = 3,
  kColumnIndex = 4,
  kColumnProgram = 5,
  kColumnDevice = 6,
  kColumnCaption = 7,
  kColumnRemark = 8,
};
inline constexpr int kBrowserColumns = 9;
// The translated column captions.
QString BrowserColumnCaption(int column);

// One listed protocol.
struct TBrowserItem {
  int Id = 0;            // stays with the item when the list is sorted
  std::string FileName;  // UTF-8
  int32_t Time = 0;
  int Image = kImageIO;
  std::array<QString, kBrowserColumns> Columns;
  // Why the file is damaged, incomplete or unreadable; empty when it is not.
  QString ToolTip;
  bool Unreadable = false;
};

// One window of the shown protocol: its result line in the file.
struct TWindowBlock {
  int Type = 0;
  int Result = -1;
  QString Caption;     // "Fenster 1 Durchlauf"
  QString ResultText;  // "IO", "NIO", empty
  // Entry X/Y, exit X/Y, minimum X/Y, maximum X/Y, characteristic value.
  std::array<QString, 9> Values;
};

// A row of the window page or the plug-in page.
struct TPageRow {
  bool Visible = false;
  QString Label;
  QString Value1;
  QString Value2;
  bool TwoValues = false;
};
inline constexpr int kWindowPageRows = 5;

struct TPluginValue {
  QString Text;  // value and unit
  QString Caption;
};

struct TPluginTab {
  QString Caption;
  int Image = kImageNone;
  std::array<TPluginValue, 6> Values;
};

// Page "Schaltertest": indicators 1..15 and 21..23.
inline constexpr int kSwitchIndicators = 18;
inline constexpr int kNumericRows = 20;

struct TBrowserView {
  // "Kurvenwerte": last value, X maximum, Y minimum, Y maximum, each X, Y.
  std::array<QString, 8> CurveValues;
  // "Fensterergebnisse".
  std::array<TWindowBlock, kProtocolWindows> Windows;
  std::array<QString, kProtocolWindows> WindowTabCaptions;
  std::array<int, kProtocolWindows> WindowTabImages{};
  QString WindowPageCaption;
  std::array<TPageRow, kWindowPageRows> WindowPage;
  // "Plug-In Ergebnis".
  bool PluginPageVisible = false;
  std::vector<TPluginTab> PluginTabs;
  std::array<TPageRow, 6> PluginPage;  // two definition rows, four result rows
  // "Extras".
  QString TotalResult;
  QString InstrumentResult;
  QString PluginResult;
  QString ErrorCode;
  QStringList ErrorHints;  // the error code edit's hint, one line each
  QString Checksum;
  QString Creator;
  int TotalImage = kImageAbsent;
  int InstrumentImage = kImageAbsent;
  int PluginImage = kImageAbsent;
  int ErrorImage = kImageAbsent;
  int ChecksumImage = kImageAbsent;
  // "Schaltertest".
  bool SwitchPageVisible = false;
  std::array<int, kSwitchIndicators> SwitchImages{};
  // "Numerisch": name and value text.
  bool NumericPageVisible = false;
  std::array<std::array<QString, 2>, kNumericRows> NumericRows;
  // The three status panels.
  std::array<QString, 3> Status;
  QString UnitX;
  QString UnitY;
};

// The six edits beside the chart and the tool boxes that follow the model.
struct TCursorView {
  QString CursorX;
  QString CursorY;
  QString ReferenceX;
  QString ReferenceY;
  QString DistanceX;
  QString DistanceY;
};

// Names of the switch indicators on the page, in the order of SwitchImages.
QString SwitchIndicatorName(int index);

// What changed for the window (bits given to TProtocolBrowser::SetOnUpdate).
enum TBrowserUpdate : uint32_t {
  kUpdateList = 1u << 0,      // items added, removed or sorted
  kUpdateProtocol = 1u << 1,  // the pages and panels
  kUpdateCursor = 1u << 2,    // the six edits, "Fadenkreuz"
  kUpdateZoomBox = 1u << 3,   // "Zoomeinstellung"
  kUpdateTools = 1u << 4,     // tools, "Bündeln", the list's enabled state
  kUpdateGrid = 1u << 5,      // the points grid rows
};

// Printing (6.5) or export (6.4) of the listed protocols.
class IProtocolOutput {
 public:
  virtual ~IProtocolOutput() = default;
  // Its dialog; false when cancelled. All: every listed protocol rather
  // than the selected ones.
  virtual bool Prepare(bool& all) = 0;
  // One protocol; false stops the run.
  virtual bool Process(const std::string& fileName) = 0;
  virtual void Finish() = 0;
};

struct TBrowserOptions {
  // "Compare" of the manual settings: bundles take every listed protocol.
  std::function<int()> Compare;
  // The colour fields of the settings, read for every protocol shown.
  std::function<TCurveColors()> Colors;
};

enum class TShowFileAction {
  None,         // nothing to do (closed, or not a protocol)
  SelectShown,  // the window shows: select the new item (ShownIndex)
  ShowLive,     // show the window without blocking, the item selected
};

enum class TLineStyle { Line = 0, Marks = 1 };

class TProtocolBrowser {
 public:
  // The model of the browser's chart (the chart view owns it; tests give
  // one without a view). It must outlive the browser.
  explicit TProtocolBrowser(TChartData& chart, TBrowserOptions options = {});

  TChartData& Chart() { return chart_; }
  const TChartData& Chart() const { return chart_; }
  // Told what changed after every operation that changes something.
  void SetOnUpdate(std::function<void(uint32_t what)> onUpdate) { onUpdate_ = std::move(onUpdate); }

  // --- the list
  // Trace "TBrowserForm.ShowDataFiles". True when at least one protocol was
  // listed: the window then shows modally with the first item selected.
  bool ShowDataFiles(const std::vector<std::string>& files);
  // Trace "TBrowserForm.ShowDataFile".
  TShowFileAction ShowDataFile(const std::string& fileName);
  // Trace "TBrowserForm.ClearShowStatus".
  void ClearShowStatus();
  // False for a file without section BASIC.
  bool AddProtocol(const std::string& fileName);
  void ClearList();
  const std::vector<TBrowserItem>& Items() const { return items_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  int IndexOfId(int id) const;
  // The item of the last ShowDataFile, or -1.
  int ShownIndex() const { return IndexOfId(lastAddedId_); }

  // --- sorting
  void SortByColumn(int column);
  // Ascending by "Messdatum", as after loading.
  void SortByDate();
  // kImageSortUp, kImageSortDown or kImageNone.
  int ColumnImage(int column) const;

  // --- the shown protocol
  // The person selected an item (-1: none): shown unless bundling holds
  // the list; a live item of the bundle's component joins the bundle.
  void SelectItem(int index);
  int SelectedIndex() const { return IndexOfId(selectedId_); }
  // Nothing unless the window shows. False when the file could not be
  // read as a protocol (the pages are emptied when Full).
  bool ShowProtocol(int index, bool bundle, bool full);
  const TBrowserView& View() const { return view_; }
  const TCursorView& CursorView() const { return cursor_; }

  // --- the pages
  void SelectWindowTab(int tab);
  int WindowTab() const { return windowTab_; }
  void SelectPluginTab(int tab);
  int PluginTab() const { return pluginTab_; }

  // --- the points grid (row 0 is the heading, as a string grid has it)
  void SetGridVisible(bool visible);
  bool GridVisible() const { return gridVisible_; }
  int GridRowCount() const { return gridRows_; }
  // Number, "X-Wert", "Y-Wert" of grid row Row >= 1; empty beyond the points.
  QString GridCell(int row, int column) const;
  int GridSelectedRow() const { return gridRow_; }
  void GridRowClick(int row);
  void GridRowDoubleClick(int row);

  // --- tools
  void SetMeasureTool();
  void SetZoomTool();
  bool ZoomTool() const { return zoomTool_; }
  void SetCrosshairBox(bool on);
  bool CrosshairBox() const { return crosshairBox_; }
  void SetLineStyle(TLineStyle style);
  TLineStyle LineStyle() const { return lineStyle_; }
  void SetZoomBox(int index);
  int ZoomBox() const { return zoomBox_; }
  void SetBundle(bool on);
  bool Bundle() const { return bundle_; }
  // The list takes input (not while bundling).
  bool ListEnabled() const { return !bundle_; }
  void Reset();

  // --- window state
  void SetShowing(bool showing) { showing_ = showing; }
  bool Showing() const { return showing_; }
  bool Busy() const { return busy_; }
  bool Live() const { return live_; }
  bool Closed() const { return closed_; }
  // "Schließen": new live protocols wait for ClearShowStatus.
  void CloseClick();
  // The window closes: bundling off, the list emptied.
  void WindowClosed();
  // The title; in live mode every call alternates with the operation note.
  QString TitleTick();
  QString Title() const;

  // --- printing and export
  // Works through the items (All) or the selected ones; KeepAlive runs
  // between files and gives false to stop after the current one.
  // Progress(n) counts the files done. False when the dialog was cancelled.
  bool RunOutput(IProtocolOutput& output, const std::vector<int>& selected,
                 const std::function<void(int done, int total)>& progress,
                 const std::function<bool()>& keepAlive);
  bool OutputRunning() const { return outputRunning_; }

 private:
  void Notify(uint32_t what);
  void ChartChanged(uint32_t changes);
  void UpdateCursorView();
  void ClearPages();
  void FillExtras(const TProtocolData& data);
  void FillWindows(const TProtocolData& data);
  void FillPlugins(const TProtocolData& data);
  void FillNumeric(const TProtocolData& data);
  void FillSwitch(const TProtocolData& data);
  void FillGrid(const TProtocolData& data);
  void RefreshWindowPage();
  void RefreshPluginPage();
  void ShowSelected();
  void BundleOff();
  void BuildBundle();
  bool InBundle(const TBrowserItem& item) const;

  TChartData& chart_;
  TBrowserOptions options_;
  std::function<void(uint32_t)> onUpdate_;

  std::vector<TBrowserItem> items_;
  int nextId_ = 1;
  int lastAddedId_ = 0;
  int selectedId_ = 0;
  std::array<int, kBrowserColumns> columnImages_{};

  TBrowserView view_;
  TCursorView cursor_;
  int windowTab_ = 0;
  int pluginTab_ = 0;
  std::array<WindowResult, kProtocolWindows> results_{};

  bool gridVisible_ = true;
  int gridRows_ = 100;
  int gridRow_ = 1;
  std::vector<TCurvePoint> gridPoints_;

  bool zoomTool_ = false;
  bool crosshairBox_ = false;
  TLineStyle lineStyle_ = TLineStyle::Line;
  int zoomBox_ = 0;
  bool bundle_ = false;
  std::string bundleComponent_;

  bool showing_ = false;
  bool busy_ = false;
  bool live_ = false;
  bool closed_ = false;
  bool titleNote_ = false;
  bool outputRunning_ = false;
};

#pragma once

// The details area of the measurement window without its widgets: the two
// curve charts (the selected instrument's and its DUO partner's) with their
// titles, numeric grids and older curves, the "Duo-Anzeige" state with its
// hint, and the bars of the statistics pages. The window binds controls to
// it; tests drive it with plain chart models.

#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "measurement/loop_host.h"
#include "protocols/chart_data.h"
#include "settings/window_placement.h"

class TUserIni;
struct TDeviceEntry;

inline constexpr int kDetailCharts = 2;
// The newest curve and up to nine older ones ("History" 0..9).
inline constexpr int kDetailSeries = 10;
inline constexpr int kNumericGridRows = 20;
// "Ident4" and "Ident5" name at most ten displays each.
inline constexpr int kNumericIdents = 10;

// Name and value of each row of a "Werte Numerisch 4/5" grid.
using TNumericGrid = std::array<std::array<QString, 2>, kNumericGridRows>;

// ChartFor: which chart shows an instrument's protocols.
inline constexpr int kChartNone = 0;
inline constexpr int kChartSelected = 1;
inline constexpr int kChartPartner = 2;

enum class TZoomEdge { XMin, XMax, YMin, YMax };
struct TZoomStep {
  TZoomEdge Edge = TZoomEdge::XMin;
  double Value = 0.0;
  friend bool operator==(const TZoomStep&, const TZoomStep&) = default;
};
// The edges set one at a time from From to To, each axis widened before it
// is narrowed, so that no step leaves a minimum above its maximum. An
// inverted target axis is taken in order.
std::array<TZoomStep, 4> ZoomSteps(const TChartRect& from, const TChartRect& to);

enum class TStatisticsPage { Hours, Programs };

// One statistics page: stacked bars "IO" and "NIO" per category.
struct TStatisticsBars {
  QStringList Categories;  // empty: nothing selected, the chart is cleared
  std::vector<double> Io;
  std::vector<double> Nio;
  QString AxisX;  // "Uhrzeit" or "Programm-Nr"
  QString AxisY;  // "Stück IO / NIO"
};
// The selected instrument's counters of today (hours 0..23 or programs
// 0..31); no entry gives empty bars.
TStatisticsBars StatisticsBars(const TDeviceEntry* entry, TStatisticsPage page);

// "Position.Sample": the window's placement, its active details page
// ("Page") and whether the details are shown ("Detail").
inline constexpr char kSamplePlacementSection[] = "Position.Sample";
struct TSamplePlacement {
  TWindowPlacement Window;
  bool Detail = false;
  friend bool operator==(const TSamplePlacement&, const TSamplePlacement&) = default;
};
// Under the rules of every window's placement: read only when positions are
// restored and the section exists, written only when they are saved.
bool LoadSamplePlacement(const TUserIni& userIni, TSamplePlacement& placement);
void SaveSamplePlacement(TUserIni& userIni, const TSamplePlacement& placement);

// The hint of "Duo-Anzeige" when the selected instrument has no partner.
QString NoDuoHint();
// The hint when its partner takes no part in measurement operation.
QString DuoMissingHint(const std::string& partnerSerial);

class TSampleDetails {
 public:
  // The two charts' models (the first for the selected instrument, the
  // second for its partner); each gets its ten series here.
  TSampleDetails(TChartData& first, TChartData& second);

  TChartData& Chart(int index) { return *charts_.at(static_cast<std::size_t>(index)); }
  const TChartData& Chart(int index) const { return *charts_.at(static_cast<std::size_t>(index)); }
  // Index 0 or 1.
  const QString& Title(int index) const { return titles_.at(static_cast<std::size_t>(index)); }
  const TNumericGrid& Grid(int index) const { return grids_.at(static_cast<std::size_t>(index)); }
  // The axis titles: the units of the protocol shown last.
  const QString& UnitX(int index) const { return unitX_.at(static_cast<std::size_t>(index)); }
  const QString& UnitY(int index) const { return unitY_.at(static_cast<std::size_t>(index)); }

  bool DuoEnabled() const { return duoEnabled_; }
  bool DuoChecked() const { return duoChecked_; }
  const QString& DuoHint() const { return duoHint_; }
  // The operator's last choice; ticked again at every appearance.
  bool DuoChoice() const { return duoChoice_; }
  void Showing() { duoChoice_ = true; }
  // The operator ticked or cleared "Duo-Anzeige".
  void SetDuoChoice(bool checked);

  void SetColors(const TCurveColors& colors);

  // Rows: the production rows of the run (none while there is none);
  // Selected: the selected row, -1 for none.
  int ChartFor(std::span<const TProductionRow> rows, int selected, const TDeviceEntry& entry) const;
  void ResetCharts(std::span<const TProductionRow> rows, int selected);
  // Chart 1 or 2; History: the number of older curves kept (0..9). False
  // for another chart number.
  bool ShowProtocol(const std::string& fileName, int chart, int history);

 private:
  std::array<TChartData*, kDetailCharts> charts_;
  std::array<QString, kDetailCharts> titles_;
  std::array<TNumericGrid, kDetailCharts> grids_{};
  std::array<QString, kDetailCharts> unitX_;
  std::array<QString, kDetailCharts> unitY_;
  bool duoEnabled_ = false;
  bool duoChecked_ = false;
  bool duoChoice_ = true;
  QString duoHint_;
};

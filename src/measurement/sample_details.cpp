/*
 * Turns instruments, protocol files and settings into the plain state of the details area.
 * ZoomSteps and AxisSteps order zoom edge changes, FillNumeric fills a numeric grid from
 * "Ident"/"Value" pairs, and StatisticsBars reads the day's counters. TSampleDetails holds
 * pointers to two chart models. ResetCharts blanks both charts and works out titles and the DUO
 * state from the selected row and its partner. ChartFor names the chart (1 or 2) whose protocols
 * ShowProtocol then loads into chart index chart - 1.
 */
#include "measurement/sample_details.h"

#include <algorithm>
#include <utility>

#include "common/ansi.h"
#include "devices/device_entry.h"
#include "devices/station_properties.h"
#include "platform/translation.h"
#include "protocols/protocol_data.h"
#include "protocols/value_text.h"
#include "settings/user_ini.h"

namespace {

// One axis: the edge that widens goes first, so the pair stays ordered
// after each step (given ordered ends before and after).
void AxisSteps(double fromMax, double toMin, double toMax, TZoomEdge minEdge, TZoomEdge maxEdge,
               TZoomStep* steps) {
  // An inverted target such as 10..2 is taken as 2..10.
  if (toMin > toMax) {
    std::swap(toMin, toMax);
  }
  // Example: from 0..5 to 6..7 sets the maximum first (0..7, then 6..7); to 1..3 sets the minimum
  // first (1..5, then 1..3).
  if (toMax >= fromMax) {
    steps[0] = {maxEdge, toMax};
    steps[1] = {minEdge, toMin};
  } else {
    steps[0] = {minEdge, toMin};
    steps[1] = {maxEdge, toMax};
  }
}

// Each of the four edges has its case, so every step reaches the chart.
void ApplyZoomStep(TChartData& chart, const TZoomStep& step) {
  switch (step.Edge) {
    case TZoomEdge::XMin:
      chart.SetZoomXMin(step.Value);
      break;
    case TZoomEdge::XMax:
      chart.SetZoomXMax(step.Value);
      break;
    case TZoomEdge::YMin:
      chart.SetZoomYMin(step.Value);
      break;
    case TZoomEdge::YMax:
      chart.SetZoomYMax(step.Value);
      break;
  }
}

// Count 24 gives "0" to "23".
QStringList NumberLabels(std::size_t count) {
  QStringList labels;
  for (std::size_t i = 0; i < count; ++i) {
    labels << QString::number(i);
  }
  return labels;
}

// The rows of one "Ident"/"Value" pair from Row on. Instruments reply in
// two forms: a value for every identifier (zeros included), or values for
// the identifiers above zero only.
void FillNumeric(const TProtocolValues& idents, const TProtocolValues& values, const QString& unitX,
                 const QString& unitY, TNumericGrid& grid, std::size_t& row) {
  // Identifiers past the tenth are ignored.
  const std::size_t count =
      std::min(idents.Numbers.size(), static_cast<std::size_t>(kNumericIdents));
  // Equal sizes mean one value per identifier. Otherwise values are consumed in order for
  // identifiers above zero only: idents {3,0,7} with values {a,b} give 3→a and 7→b, while values
  // {a,b,c} give 7→c.
  const bool byPosition = values.Numbers.size() == idents.Numbers.size();
  std::size_t next = 0;
  // Row is shared by both calls, so the "Ident5" rows follow the "Ident4" rows; filling stops when
  // the grid is full.
  for (std::size_t i = 0; i < count && row < grid.size(); ++i) {
    const int id = idents.IntAt(i);
    if (id <= 0) {
      continue;
    }
    const std::size_t valueIndex = byPosition ? i : next++;
    grid[row++] = {NumericIdentName(id),
                   ValueText(NumericIdentUnit(id, unitX, unitY), 0, values.At(valueIndex))};
  }
}

}  // namespace

std::array<TZoomStep, 4> ZoomSteps(const TChartRect& from, const TChartRect& to) {
  std::array<TZoomStep, 4> steps{};
  AxisSteps(from.XMax, to.XMin, to.XMax, TZoomEdge::XMin, TZoomEdge::XMax, &steps[0]);
  AxisSteps(from.YMax, to.YMin, to.YMax, TZoomEdge::YMin, TZoomEdge::YMax, &steps[2]);
  return steps;
}

TStatisticsBars StatisticsBars(const TDeviceEntry* entry, TStatisticsPage page) {
  TStatisticsBars bars;
  const bool hours = page == TStatisticsPage::Hours;
  bars.AxisX =
      hours ? Translate(QStringLiteral("Uhrzeit")) : Translate(QStringLiteral("Programm-Nr"));
  bars.AxisY = Translate(QStringLiteral("Stück IO / NIO"));
  if (entry == nullptr) {
    return bars;
  }
  const TStationProperties counters(*entry, {});
  bars.Categories = NumberLabels(hours ? kHourCounters : kProgramCounters);
  bars.Io = hours ? counters.HourValues(false) : counters.ProgramValues(false);
  bars.Nio = hours ? counters.HourValues(true) : counters.ProgramValues(true);
  return bars;
}

bool LoadSamplePlacement(const TUserIni& userIni, TSamplePlacement& placement) {
  // Raised to 0 before loading, so the page is not negative even when loading returns false.
  if (placement.Window.Page < 0) {
    placement.Window.Page = 0;
  }
  if (!LoadWindowPlacement(userIni, kSamplePlacementSection, placement.Window)) {
    return false;
  }
  placement.Detail = userIni.ReadBool(kSamplePlacementSection, "Detail", placement.Detail);
  return true;
}

void SaveSamplePlacement(TUserIni& userIni, const TSamplePlacement& placement) {
  // Nothing is written unless positions are saved.
  if (!userIni.SavePositions()) {
    return;
  }
  userIni.WriteBool(kSamplePlacementSection, "Detail", placement.Detail);
  SaveWindowPlacement(userIni, kSamplePlacementSection, placement.Window);
}

QString NoDuoHint() {
  return Translate(
      QStringLiteral("Keine DUO-Anzeige zugeordnet. Aktivieren Sie die Anzeige unter "
                     "\"Geräteeigenschaften -> Messbetrieb -> DUO-Anzeige\""));
}

QString DuoMissingHint(const std::string& partnerSerial) {
  return Translate(QStringLiteral("Gerät für die DUO-Anzeige (")) + AnsiToQString(partnerSerial) +
         Translate(QStringLiteral(") nicht verfügbar. Bitte kontrolieren Sie, ob es eingeschaltet "
                                  "ist. Starten Sie den Messbetrieb ggf. neu."));
}

TSampleDetails::TSampleDetails(TChartData& first, TChartData& second) : charts_{&first, &second} {
  for (TChartData* chart : charts_) {
    while (chart->SeriesCount() < kDetailSeries) {
      chart->AddSeries();
    }
  }
  titles_.fill(QStringLiteral("---"));
}

// The choice is always kept; it reaches the checkbox only while DUO is enabled, otherwise
// ResetCharts applies it once a partner is found.
void TSampleDetails::SetDuoChoice(bool checked) {
  duoChoice_ = checked;
  if (duoEnabled_) {
    duoChecked_ = checked;
  }
}

void TSampleDetails::SetColors(const TCurveColors& colors) {
  for (TChartData* chart : charts_) {
    chart->SetSettingsColors(colors);
  }
}

int TSampleDetails::ChartFor(std::span<const TProductionRow> rows, int selected,
                             const TDeviceEntry& entry) const {
  // -1 and any index past the rows give kChartNone.
  if (selected < 0 || selected >= static_cast<int>(rows.size())) {
    return kChartNone;
  }
  const TDeviceEntry* shown = rows[static_cast<std::size_t>(selected)].Entry;
  if (shown == nullptr) {
    return kChartNone;
  }
  if (shown == &entry) {
    return kChartSelected;
  }
  // The empty check keeps an instrument with no partner from matching one whose serial number is
  // empty.
  if (!shown->DuoPartner.empty() && shown->DuoPartner == entry.SerialNumber) {
    return kChartPartner;
  }
  return kChartNone;
}

void TSampleDetails::ResetCharts(std::span<const TProductionRow> rows, int selected) {
  // Everything is cleared first, so each early return leaves "---" titles, empty grids, no DUO and
  // the no-partner hint.
  titles_.fill(QStringLiteral("---"));
  for (TChartData* chart : charts_) {
    for (int i = 0; i < chart->SeriesCount(); ++i) {
      chart->PrepareSeries(i, 0);
    }
    chart->SelectWindow(0);
    chart->ClearWindows();
    chart->ClearSlopes();
    chart->ClearPolylines();
    chart->AddChanges(ChangeBit(kChangeRepaint));
    chart->ApplyChanges();
  }
  for (TNumericGrid& grid : grids_) {
    grid = {};
  }
  duoEnabled_ = false;
  duoChecked_ = false;
  duoHint_ = NoDuoHint();

  if (selected < 0 || selected >= static_cast<int>(rows.size())) {
    return;
  }
  const TDeviceEntry* entry = rows[static_cast<std::size_t>(selected)].Entry;
  if (entry == nullptr) {
    return;
  }
  titles_[0] = AnsiToQString(entry->StationName);
  if (entry->DuoPartner.empty()) {
    return;
  }
  // Set before the search; it stays when the partner is not among the rows.
  duoHint_ = DuoMissingHint(entry->DuoPartner);
  const auto partner = std::find_if(rows.begin(), rows.end(), [entry](const TProductionRow& row) {
    return row.Entry != nullptr && row.Entry->SerialNumber == entry->DuoPartner;
  });
  if (partner == rows.end()) {
    return;
  }
  titles_[1] = AnsiToQString(partner->Entry->StationName);
  duoEnabled_ = true;
  // The operator's last choice is ticked again now that a partner is shown.
  duoChecked_ = duoChoice_;
  duoHint_.clear();
}

bool TSampleDetails::ShowProtocol(const std::string& fileName, int chart, int history) {
  if (chart != kChartSelected && chart != kChartPartner) {
    return false;
  }
  // Chart 1 maps to index 0, chart 2 to index 1.
  const auto index = static_cast<std::size_t>(chart - 1);
  TChartData& data = *charts_[index];
  TProtocolData protocol = LoadProtocolFile(fileName);
  // The loader has taken the units from "CHART" where "BASIC" has none.
  const QString unitX = AnsiToQString(protocol.UnitX);
  const QString unitY = AnsiToQString(protocol.UnitY);

  // Without numeric data the grid keeps the earlier protocol's rows; with it, rows beyond the
  // filled ones are emptied.
  if (protocol.HasNumeric) {
    TNumericGrid& grid = grids_[index];
    std::size_t row = 0;
    FillNumeric(protocol.Ident4, protocol.Value4, unitX, unitY, grid, row);
    FillNumeric(protocol.Ident5, protocol.Value5, unitX, unitY, grid, row);
    for (; row < grid.size(); ++row) {
      grid[row] = {};
    }
  }

  if (protocol.HasCurve) {
    // History outside 0..9 is clamped, e.g. 15 becomes 9.
    TChartSeries* series =
        data.PrepareBundleSeries(std::clamp(history, 0, kDetailSeries - 1), protocol.Result);
    if (series != nullptr) {
      series->Points = std::move(protocol.Points);
    }
    unitX_[index] = unitX;
    unitY_[index] = unitY;
    const TChartRect zoom{protocol.Zoom[0], protocol.Zoom[1], protocol.Zoom[2], protocol.Zoom[3]};
    // Stepping from the chart's current zoom keeps each axis ordered after every single setter
    // call.
    for (const TZoomStep& step : ZoomSteps(data.Zoom(), zoom)) {
      ApplyZoomStep(data, step);
    }
    TWindowDefinitions windows{};
    std::copy(protocol.Windows.begin(), protocol.Windows.end(), windows.begin());
    data.SetWindows(windows);
    // A zoom the operator made with the keys gives way to the new part's.
    data.AddChanges(ChangeBit(kChangeAxes));
  }

  // Every slope mark is rewritten, also for protocols without a curve; selecting 0 afterwards
  // leaves no mark selected.
  for (int n = 1; n <= kSlopeMarks; ++n) {
    const SlopeMark& slope = protocol.Slopes[static_cast<std::size_t>(n - 1)];
    data.SelectSlope(n);
    data.SetSlopeState(slope.State);
    data.SetSlopeX(slope.X);
    data.SetSlopeY(slope.Y);
  }
  data.SelectSlope(0);
  data.AddChanges(ChangeBit(kChangeRepaint));
  data.ApplyChanges();
  return true;
}

// The measurement window's share of one measurement, offscreen: the time
// the user interface thread spends on what the loop hands it for one part
// of the selected instrument (row state "reading" painted, count, row
// cells, a message, the protocol of 8000 points on the first chart with
// "History" 9, i.e. ten curves of 8000 points, the statistics refresh, the
// row state back) until everything is painted. Target: at most 30 ms.
//
// Two cases: the page "Messkurven" in front (the curves are painted, the
// statistics are not refreshed), and the page "Statistik Uhrzeit" in front
// (the stacked bars are refilled and painted, the curves go into the hidden
// chart's model). The window is 1000 x 700 with details shown; the run is
// started on a simulated instrument in process and paused, so that the
// acquisition thread holds and the bench makes the loop's calls itself.
// Beside the median, the part of the protocol alone (load and model, and
// the paint of the curves).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_protocols.h"
#include "comm/link.h"
#include "comm/ticks.h"
#include "devices/device_entry.h"
#include "devices/device_verify.h"
#include "measurement/sample_form.h"
#include "measurement/sample_session.h"
#include "platform/user_prompts.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "support/sim_bus_port.h"

namespace {

namespace fs = std::filesystem;
namespace sim = trivalon::sim;
using TClock = std::chrono::steady_clock;

constexpr int kPoints = 8000;
constexpr int kHistory = 9;
constexpr int kProtocols = 10;
constexpr int kMeasurements = 40;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "sample_window_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
}

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::unique_ptr<sim::TSimInstrument> Instrument() {
  sim::TInstrumentConfig config;
  config.Identity.Family = kFamilyOktavis;
  config.Identity.SerialNumber = "58203";
  config.Identity.FirmwareVersion = 200901;
  config.Interface.Connection = 1;
  config.Interface.Address = 1;
  config.Programs = {{0, true, {{"name", "Lager 6204"}, {"zoom", "0 22 0 10"}}, {}}};
  config.Measurement.PartsPerMinute = 0;
  auto instrument = std::make_unique<sim::TSimInstrument>(config);
  std::string error;
  instrument->ApplyParameters(config, error);
  return instrument;
}

void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void RunWindow(benchmark::State& state, int page) {
  EnsureApplication();
  const fs::path folder =
      fs::temp_directory_path() / ("trivalon-sample-window-bench-" + std::to_string(getpid()));
  fs::create_directories(folder / "protocols");
  const std::vector<std::string> files =
      WriteProtocols((folder / "protocols").string() + "/", kProtocols, kPoints);
  if (files.empty()) {
    state.SkipWithError("the writer failed");
    return;
  }

  sim::TSimBus bus;
  bus.Add(Instrument());
  TFakeTickClock clock(1000);
  TScriptedPrompts prompts;
  TLink link([&] { return std::make_unique<TSimBusPort>(bus, clock); }, prompts, clock);
  link.ConfigureLink({1, 1, 9600, 'N', true, false});
  std::deque<TDeviceEntry> entries;
  TDeviceEntry& entry = entries.emplace_back(NewDeviceEntry("58203", kFamilyOktavis, 1));
  entry.FirmwareVersion = 200901;
  entry.Active = true;
  entry.StationName = "Presse 1";
  entry.GroupMaster = entry.SerialNumber;
  TSampleSettings settings;
  settings.History = kHistory;
  settings.Loop.Protocol.DataFolder = (folder / "data").string() + "/";
  settings.Loop.Protocol.Ticks = &clock;
  settings.Loop.Ticks = &clock;

  TSampleContext context;
  context.Link = &link;
  context.Prompts = &prompts;
  context.Entries = [&entries] { return std::vector<TDeviceEntry*>{&entries.front()}; };
  context.Verify = [](const TDeviceEntry&) { return static_cast<int>(kVerifyMatch); };
  context.Settings = [&settings] { return settings; };

  TSampleForm form(std::move(context), {});
  form.SetDetails(true);
  form.resize(1000, 700);
  form.Pages()->setCurrentIndex(page);
  if (!form.StartSampling()) {
    state.SkipWithError("the session did not start");
    return;
  }
  form.Session().SetPaused(true);
  Settle();
  TSampleSession& host = form.Session();
  if (host.ChartFor(entry) != 1) {
    state.SkipWithError("the instrument is not the selected one");
    return;
  }
  // A full bundle before the figures count.
  for (const std::string& file : files) {
    host.ShowProtocol(file, 1);
  }
  Settle();

  TRowCells cells;
  cells.Program = QStringLiteral("0");
  cells.Component = QStringLiteral("Lager_6204");
  cells.Batch = QStringLiteral("K12~S000042");
  cells.Result = QStringLiteral("IO");
  cells.CurveValues = QString::number(kPoints);
  cells.TransferTime = QStringLiteral("1,23 s");
  cells.CurveTime = QStringLiteral("0,50 s");
  cells.ErrorCode = QStringLiteral("0x00000000");

  std::vector<double> whole;
  std::vector<double> protocol;
  int n = 0;
  for (auto _ : state) {
    const std::string& file = files[static_cast<std::size_t>(n % kProtocols)];
    ++entry.DailyStatistics.Counts[static_cast<std::size_t>(n % 24)].Io;
    const auto t0 = TClock::now();
    host.ShowRowState(0, kRowReading);
    Settle();
    host.ShowStatus(1, QStringLiteral("%1 Messungen").arg(n + 1));
    host.ShowRowCells(0, cells);
    host.AddMessage(5, QStringLiteral("Messung %1: Hinweis").arg(n + 1));
    const auto p0 = TClock::now();
    host.ShowProtocol(file, host.ChartFor(entry));
    if (page == kPageCurves) {
      form.CurveChart(0)->repaint();
    }
    const auto p1 = TClock::now();
    host.RefreshStatistics(entry);
    host.ShowRowState(0, kRowWaiting);
    host.ShowRowState(0, kRowIdle);
    Settle();
    const auto t1 = TClock::now();
    whole.push_back(Ms(t1 - t0));
    protocol.push_back(Ms(p1 - p0));
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++n;
  }
  const double median = Median(whole);
  state.counters["median_ms"] = median;
  state.counters["max_ms"] = whole.empty() ? 0 : *std::max_element(whole.begin(), whole.end());
  state.counters["protocol_ms"] = Median(protocol);
  state.counters["curves"] = static_cast<double>(std::count_if(
      form.Details().Chart(0).AllSeries().begin(), form.Details().Chart(0).AllSeries().end(),
      [](const TChartSeries& s) { return !s.Points.empty(); }));
  state.counters["ratio_to_30ms"] = median / 30.0;
  form.close();
  std::error_code ec;
  fs::remove_all(folder, ec);
}

void BM_MeasurementCurvesPage(benchmark::State& state) {
  RunWindow(state, kPageCurves);
}

void BM_MeasurementHoursPage(benchmark::State& state) {
  RunWindow(state, kPageHours);
}

}  // namespace

BENCHMARK(BM_MeasurementCurvesPage)
    ->UseManualTime()
    ->Iterations(kMeasurements)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasurementHoursPage)
    ->UseManualTime()
    ->Iterations(kMeasurements)
    ->Unit(benchmark::kMillisecond);

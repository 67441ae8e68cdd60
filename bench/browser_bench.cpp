// The curve chart of the protocol browser, offscreen at 800 x 500.
//
// (a) Select: one protocol of 8000 points loaded, put into the chart model
//     and painted. Target: at most 30 ms.
// (b) Bundle: 500 protocols of 1000 points loaded, one series each, and
//     painted once. Target: at most 1 s.
// (c) Repaint after an axis change, against the least any chart can do:
//     the same 8000 points transformed to pixels and drawn as one polyline
//     with a 1 px cosmetic pen on an image of the same size. Target: a
//     ratio of at most 1.5.
//
// Measured on the chart model and the renderer (load + fill + render into a
// QImage), which is what the browser's chart does when it paints; the
// browser form's own list and pages are not part of the figures.
//
// The protocols are written by the protocol writer from replies scripted
// with the simulator's own curve generator and encoders, as measurement
// operation writes them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_protocols.h"
#include "devices/device_entry.h"
#include "protocols/chart_data.h"
#include "protocols/measurement_queries.h"
#include "protocols/protocol_data.h"
#include "protocols/protocol_writer.h"
#include "review/chart_renderer.h"
#include "scripted_replies.h"
#include "sim/curve.h"
#include "sim/curve_transfer.h"

namespace {

namespace sim = trivalon::sim;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

const QSize kSize(800, 500);
constexpr int kSelectPoints = 8000;
constexpr int kBundleProtocols = 500;
constexpr int kBundlePoints = 1000;

std::string BenchFolder() {
  const fs::path folder =
      fs::temp_directory_path() / ("trivalon-browser-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  return folder.string() + "/";
}

// What showing a protocol puts into the model: its curve as the next
// series, and for the one shown in full its windows, zoom and axes.
void Show(const TProtocolData& data, bool full, TChartData& chart) {
  const int index = chart.AddSeries() - 1;
  chart.PrepareSeries(index, data.Result < 0 ? -1 : data.Result & 3)->Points = data.Points;
  if (!full) {
    return;
  }
  TWindowDefinitions windows{};
  std::copy(data.Windows.begin(), data.Windows.end(), windows.begin());
  chart.SetWindows(windows);
  chart.SetZoom({data.Zoom[0], data.Zoom[1], data.Zoom[2], data.Zoom[3]});
  chart.AddChanges(ChangeBit(kChangeAxes) | ChangeBit(kChangeRepaint));
  chart.ApplyChanges();
}

void Paint(TChartData& chart, QImage& image, const TChartRenderOptions& options) {
  QPainter painter(&image);
  TChartRenderer().Render(painter, kSize, chart, options);
}

double Seconds(TClock::time_point since) {
  return std::chrono::duration<double>(TClock::now() - since).count();
}

TChartRenderOptions Titles() {
  TChartRenderOptions options;
  options.TitleX = QStringLiteral("mm");
  options.TitleY = QStringLiteral("kN");
  return options;
}

void BM_SelectProtocol(benchmark::State& state) {
  EnsureGui();
  const std::string folder = BenchFolder() + "select/";
  fs::create_directories(folder);
  const std::vector<std::string> files = WriteProtocols(folder, 1, kSelectPoints);
  if (files.empty()) {
    state.SkipWithError("the writer failed");
    return;
  }
  QImage image(kSize, QImage::Format_RGB32);
  TChartData chart;
  const TChartRenderOptions options = Titles();
  double total = 0.0;
  std::size_t points = 0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    const TProtocolData data = LoadProtocolFile(files.front());
    chart.ClearSeries(false);
    Show(data, true, chart);
    Paint(chart, image, options);
    const double seconds = Seconds(t0);
    total += seconds;
    state.SetIterationTime(seconds);
    points = data.Points.size();
  }
  if (points != static_cast<std::size_t>(kSelectPoints)) {
    state.SkipWithError("the protocol does not hold every point");
  }
  const double ms = total / static_cast<double>(state.iterations()) * 1e3;
  state.counters["a_select_ms"] = ms;
  state.counters["ratio_to_30ms"] = ms / 30.0;
  fs::remove_all(folder);
}

void BM_BundleProtocols(benchmark::State& state) {
  EnsureGui();
  const std::string folder = BenchFolder() + "bundle/";
  fs::create_directories(folder);
  const std::vector<std::string> files = WriteProtocols(folder, kBundleProtocols, kBundlePoints);
  if (files.empty()) {
    state.SkipWithError("the writer failed");
    return;
  }
  QImage image(kSize, QImage::Format_RGB32);
  TChartData chart;
  const TChartRenderOptions options = Titles();
  double total = 0.0;
  double paint = 0.0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    chart.ClearSeries(false);
    for (std::size_t i = 0; i < files.size(); ++i) {
      Show(LoadProtocolFile(files[i]), i + 1 == files.size(), chart);
    }
    const auto t1 = TClock::now();
    Paint(chart, image, options);
    paint += Seconds(t1);
    const double seconds = Seconds(t0);
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["b_bundle_ms"] = total / n * 1e3;
  state.counters["paint_ms"] = paint / n * 1e3;
  state.counters["ratio_to_1s"] = total / n;
  fs::remove_all(folder);
}

void BM_RepaintAfterAxisChange(benchmark::State& state) {
  EnsureGui();
  std::mt19937_64 random(5);
  sim::TCurveSettings settings;
  settings.Points = kSelectPoints;
  const sim::TCurve curve = sim::GenerateCurve(settings, false, random);
  TChartData chart;
  chart.AddSeries();
  TChartSeries& series = *chart.PrepareSeries(0, 0);
  for (std::size_t i = 0; i < curve.Size(); ++i) {
    series.Points.push_back({curve.X(i), curve.Y(i)});
  }
  const TChartRenderOptions options = Titles();
  // Two zooms in turn, so that every repaint follows an axis change.
  const TChartRect axes[] = {{0, 22, 0, 10}, {2, 21, -1, 9}};
  QImage image(kSize, QImage::Format_RGB32);
  QImage plain(kSize, QImage::Format_RGB32);
  plain.fill(Qt::white);
  const TChartRenderer renderer;
  double repaint = 0.0;
  double polyline = 0.0;
  std::vector<QPointF> pixels(series.Points.size());
  int turn = 0;
  for (auto _ : state) {
    const TChartRect& next = axes[turn++ % 2];
    const auto t0 = TClock::now();
    chart.SetAxes(next);
    {
      QPainter painter(&image);
      renderer.Render(painter, kSize, chart, options);
    }
    const double seconds = Seconds(t0);
    repaint += seconds;
    state.SetIterationTime(seconds);

    const TChartMapping mapping = renderer.MappingFor(kSize, chart, options);
    const auto t1 = TClock::now();
    {
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] =
            QPointF(mapping.XToPixel(series.Points[i].X), mapping.YToPixel(series.Points[i].Y));
      }
      QPainter painter(&plain);
      QPen pen(Qt::black, 1);
      pen.setCosmetic(true);
      painter.setPen(pen);
      painter.drawPolyline(pixels.data(), static_cast<int>(pixels.size()));
    }
    polyline += Seconds(t1);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["repaint_ms"] = repaint / n * 1e3;
  state.counters["polyline_ms"] = polyline / n * 1e3;
  state.counters["c_ratio"] = repaint / polyline;
}

BENCHMARK(BM_SelectProtocol)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BundleProtocols)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RepaintAfterAxisChange)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

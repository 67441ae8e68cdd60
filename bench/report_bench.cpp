// The printed protocol reports, written as PDF files offscreen on A4.
//
// (a) Page: the "Messprotokoll" page of one protocol of 8000 points, laid
//     out and written. Target: at most 100 ms.
// (b) List: the "Übersicht" of 1000 protocols against reading their BASIC
//     sections alone (each file read line by line up to the next section).
//     Target: a ratio of at most 1.5. Printed twice: the whole report to
//     PDF (b_ratio) and its reading of the lines alone (lines_ratio), as
//     putting 22 pages of text into a PDF costs more than the reading.
// (c) Curve family: 500 protocols of 1000 points in one chart, decimated to
//     the device's columns by the renderer. Target: at most 1 s.
//
// Prints the times and the PDF sizes. The protocols are written by the
// protocol writer from replies scripted with the simulator's curve
// generator and encoders, as measurement operation writes them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_protocols.h"
#include "devices/device_entry.h"
#include "protocols/measurement_queries.h"
#include "protocols/protocol_writer.h"
#include "review/protocol_print.h"
#include "review/protocol_reports.h"
#include "scripted_replies.h"
#include "sim/curve.h"
#include "sim/curve_transfer.h"

namespace {

namespace sim = trivalon::sim;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kPagePoints = 8000;
constexpr int kListProtocols = 1000;
constexpr int kFamilyProtocols = 500;
constexpr int kFamilyPoints = 1000;

std::string BenchFolder() {
  const fs::path folder =
      fs::temp_directory_path() / ("trivalon-report-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  return folder.string() + "/";
}

double Seconds(TClock::time_point since) {
  return std::chrono::duration<double>(TClock::now() - since).count();
}

// Lays the report out and writes it; the PDF's size in bytes, -1 on failure.
double PrintReport(TReportKind kind, const std::vector<std::string>& files,
                   const std::string& pdf) {
  TProtocolReport report(kind, files, {});
  TPrintSetup setup;
  setup.Paper = PdfFilePrinter().Papers.front();
  setup.PdfPath = QString::fromStdString(pdf);
  TPdfPrintSink sink;
  if (sink.Print(report, setup, {}) != TPaintResult::Done) {
    return -1.0;
  }
  return static_cast<double>(fs::file_size(pdf));
}

// The least a list can do: each file read up to the end of its BASIC section.
std::size_t ReadBasicSections(const std::vector<std::string>& files) {
  std::size_t lines = 0;
  std::string line;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    bool inBasic = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.front() == '[') {
        if (inBasic) {
          break;
        }
        inBasic = line.rfind("[BASIC]", 0) == 0;
      } else if (inBasic) {
        lines += line.find('=') != std::string::npos ? 1 : 0;
      }
    }
  }
  return lines;
}

void BM_ProtocolPage(benchmark::State& state) {
  EnsureGui();
  const std::string folder = BenchFolder() + "page/";
  fs::create_directories(folder);
  const std::vector<std::string> files = WriteProtocols(folder, 1, kPagePoints);
  if (files.empty()) {
    state.SkipWithError("the writer failed");
    return;
  }
  double total = 0.0;
  double bytes = 0.0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    bytes = PrintReport(TReportKind::Page, files, folder + "page.pdf");
    const double seconds = Seconds(t0);
    total += seconds;
    state.SetIterationTime(seconds);
  }
  if (bytes < 0.0) {
    state.SkipWithError("the PDF could not be written");
  }
  const double ms = total / static_cast<double>(state.iterations()) * 1e3;
  state.counters["a_page_ms"] = ms;
  state.counters["ratio_to_100ms"] = ms / 100.0;
  state.counters["pdf_kB"] = bytes / 1024.0;
  fs::remove_all(folder);
}

void BM_ProtocolList(benchmark::State& state) {
  EnsureGui();
  const std::string folder = BenchFolder() + "list/";
  fs::create_directories(folder);
  const std::vector<std::string> files = WriteProtocols(folder, kListProtocols, kFamilyPoints);
  if (files.empty()) {
    state.SkipWithError("the writer failed");
    return;
  }
  double list = 0.0;
  double layoutTime = 0.0;
  double basic = 0.0;
  double bytes = 0.0;
  std::size_t entries = 0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    bytes = PrintReport(TReportKind::List, files, folder + "list.pdf");
    const double seconds = Seconds(t0);
    list += seconds;
    state.SetIterationTime(seconds);
    {
      const auto l0 = TClock::now();
      TProtocolReport layout(TReportKind::List, files, {});
      layout.Layout();
      layoutTime += Seconds(l0);
    }
    const auto t1 = TClock::now();
    entries += ReadBasicSections(files);
    basic += Seconds(t1);
  }
  if (bytes < 0.0 || entries == 0) {
    state.SkipWithError("the PDF could not be written");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["list_ms"] = list / n * 1e3;
  state.counters["basic_ms"] = basic / n * 1e3;
  state.counters["lines_ms"] = layoutTime / n * 1e3;
  state.counters["lines_ratio"] = layoutTime / basic;
  state.counters["b_ratio"] = list / basic;
  state.counters["pdf_kB"] = bytes / 1024.0;
  fs::remove_all(folder);
}

void BM_CurveFamily(benchmark::State& state) {
  EnsureGui();
  const std::string folder = BenchFolder() + "family/";
  fs::create_directories(folder);
  const std::vector<std::string> files = WriteProtocols(folder, kFamilyProtocols, kFamilyPoints);
  if (files.empty()) {
    state.SkipWithError("the writer failed");
    return;
  }
  double total = 0.0;
  double bytes = 0.0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    bytes = PrintReport(TReportKind::Family, files, folder + "family.pdf");
    const double seconds = Seconds(t0);
    total += seconds;
    state.SetIterationTime(seconds);
  }
  if (bytes < 0.0) {
    state.SkipWithError("the PDF could not be written");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["c_family_ms"] = total / n * 1e3;
  state.counters["ratio_to_1s"] = total / n;
  state.counters["pdf_kB"] = bytes / 1024.0;
  fs::remove_all(folder);
}

BENCHMARK(BM_ProtocolPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_ProtocolList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CurveFamily)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

// Measurement protocol files with a curve of 8000 points in each transfer
// form: "gv" (format 0), "qc" in formats 2, 3 and 4, and "ka" (deltas).
//
// Write: the writer as measurement operation drives it (result, sections,
// publish with fsync, the checksum pass with fsync) on replies scripted in
// process from the simulator's own encoders, so that the figure is the
// writer's and not the line's. Load: LoadProtocolFile (read, parse,
// checksum, decode).
//
// Target: at most 1 ms per file each. Counters: wall and CPU time per file,
// the file's size and the ratio to a plain read() of the same bytes (and,
// for the write, to a plain write() + fsync of them).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_entry.h"
#include "protocols/measurement_queries.h"
#include "protocols/protocol_data.h"
#include "protocols/protocol_writer.h"
#include "scripted_replies.h"
#include "sim/curve.h"
#include "sim/curve_transfer.h"

namespace {

namespace sim = trivalon::sim;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// BM_LoadProtocol also checks that the loaded curve holds exactly this many points.
constexpr int kPoints = 8000;

// The order must match kFormNames, which is indexed by the enum's integer value.
enum class TForm { Gv, Qc2, Qc3, Qc4, Ka };

// A press-fit of 8000 points whose raw values span XMax and YMax counts:
// small spans fit format 2, a wide X needs 3, both wide need 4.
sim::TCurve PressFit(int32_t xMax, int32_t yMax) {
  sim::TCurve curve;
  curve.ScaleX = {0.0, 20.0 / xMax, 0.0};
  curve.ScaleY = {0.0, 8.0 / yMax, 0.0};
  // The first 7200 points rise and the last 800 fall back.
  const int forward = kPoints * 9 / 10;
  for (int i = 0; i < kPoints; ++i) {
    // t climbs from 0 to nearly 1 over the forward part, then drops linearly. At i = 7200 it is
    // 1.0, and at i = 7999 it is 1 - 0.08 * 799 / 800 = 0.9201.
    const double t = i < forward ? static_cast<double>(i) / forward
                                 : 1.0 - 0.08 * (i - forward) / (kPoints - forward);
    // A ripple of amplitude 0.02 rides on the cubic rise. It can push force below zero near the
    // start: at i = 9, force is about -0.0037, which is raw -7 for yMax 2000.
    const double force = t * t * t + 0.02 * std::sin(i * 0.37);
    // Values are rounded to integer counts. For example, t = 0.5 with xMax 2000 gives raw 1000.
    curve.RawX.push_back(static_cast<int32_t>(std::lround(t * xMax)));
    curve.RawY.push_back(static_cast<int32_t>(std::lround(force * yMax)));
  }
  return curve;
}

// Holds the device entry and the scripted replies that are handed together to the protocol writer.
// Both are filled by ScriptStation.
struct TStation {
  TDeviceEntry Entry;
  TScriptedQueries Queries;
};

void ScriptStation(TForm form, TStation& station) {
  TDeviceEntry& e = station.Entry;
  e = NewDeviceEntry("58203", kFamilyOktavis, 1);
  e.Hardware = 1;  // field bus: generation 2
  // Only the ka form gets firmware 200901; the others get 200501.
  e.FirmwareVersion = form == TForm::Ka ? 200901 : 200501;
  e.StationName = "Presse 1";
  e.ComponentMode = 0;
  e.BatchMode = 3;
  e.IndexMode = 0;
  e.LastProgram = -1;
  // Bits 1 through 10 are set and bit 0 is clear. These are the same window numbers that get
  // replies below.
  e.WindowsToQuery = 0x7FE;
  // Both windows and curves, "Numerisch 4", compressed curves, the cache.
  e.AcquisitionFlags = 0x0F | (1u << 4) | (1u << 6) | (1u << 7);
  if (form == TForm::Gv) {
    // Clearing bit 6 leaves 0x9F, so the gv form goes without the compressed-curves flag.
    e.AcquisitionFlags &= ~(1u << 6);
  }

  // Each key is a command with its argument, and each value is the list of replies scripted for
  // it.
  auto& r = station.Queries.Replies;
  r["br"] = {"0 Lager_6204 42 0 K12 S000042"};
  r["gz"] = {"0.000000 22.000000 0.000000 10.000000"};
  r["ei"] = {"mm kN"};
  r["fc"] = {"19.200000 1.100000 20.000000 8.000000 0.000000 0.000000 20.000000 8.000000"};
  for (int n = 1; n <= 10; ++n) {
    const std::string arg = " " + std::to_string(n);
    // Only windows 1 and 2 reply with a definition that starts with 1. Windows 3 to 10 reply "0".
    r["gw" + arg] = {n <= 2 ? "1 8.000000 12.000000 0.000000 6.000000 0 1 0" : "0"};
    r["gr" + arg] = {
        "1 0 8.000000 0.512000 12.000000 1.730000 8.000000 0.512000 12.000000 "
        "1.730000 0.000000"};
    // Window n replies n + 4, so window 5 gets "9 1".
    r["rn" + arg] = {std::to_string(n + 4) + " 1"};
  }
  r["zz"] = {
      "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
      "9.000000 10.000000"};

  const std::string units = "mm kN";
  // The raw spans pick the transfer form as described above PressFit. Qc2 uses 2000 by 2000, Qc3
  // uses 30000 by 2000, and Qc4 and Ka use 30000 by 30000. Gv uses Qc3's spans.
  switch (form) {
    case TForm::Gv:
      r["gv"] = sim::GvBlocks(PressFit(30000, 2000), units);
      break;
    case TForm::Qc2:
      r["qc"] = sim::QcBlocks(PressFit(2000, 2000), units, kPoints);
      break;
    case TForm::Qc3:
      r["qc"] = sim::QcBlocks(PressFit(30000, 2000), units, kPoints);
      break;
    case TForm::Qc4:
      r["qc"] = sim::QcBlocks(PressFit(30000, 30000), units, kPoints);
      break;
    // Ka scripts a header plus separate X and Y delta block lists, all from one curve. The braces
    // scope that local.
    case TForm::Ka: {
      const sim::TCurve curve = PressFit(30000, 30000);
      r["ka"] = {sim::KaHeader(curve, units, 1)};
      r["kx"] = sim::DeltaBlocks(curve, 1, false);
      r["ky"] = sim::DeltaBlocks(curve, 1, true);
      break;
    }
  }
}

// Indexed by TForm's value. The names appear in the folder names and the benchmark names.
const char* const kFormNames[] = {"gv", "qc2", "qc3", "qc4", "ka"};

TProtocolContext Settings(const std::string& folder) {
  TProtocolContext context;
  context.DataFolder = folder;
  context.UserName = "Bench";
  return context;
}

// The folder is <temp>/trivalon-protocol-bench-<pid>/<what>-<form>/. It is returned with a
// trailing slash so callers can append file names directly.
std::string BenchFolder(const char* what, TForm form) {
  const fs::path folder = fs::temp_directory_path() /
                          ("trivalon-protocol-bench-" + std::to_string(getpid())) /
                          (std::string(what) + "-" + kFormNames[static_cast<int>(form)]);
  fs::create_directories(folder);
  return folder.string() + "/";
}

// The form's folder, and the bench's when it is the last.
void RemoveFolder(const std::string& folder) {
  std::error_code error;
  // The folder string ends in '/', so its parent_path is the form's folder itself, and that
  // folder's parent is the bench folder. Removing the bench folder fails through error while
  // another form's folder is still in it.
  const fs::path form = fs::path(folder).parent_path();
  fs::remove_all(form, error);
  fs::remove(form.parent_path(), error);
}

// User plus system CPU time of the whole process in seconds, with microseconds scaled by 1e6.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One protocol as the acquisition writes and seals it; the path, empty when
// it failed.
std::string WriteOne(TStation& station, const std::string& folder) {
  // The three steps run in this order, and the first failure returns an empty path.
  TProtocolWriter writer(station.Queries, station.Entry, Settings(folder));
  if (!writer.ReadResult() || writer.WriteProtocol() != TProtocolStatus::Written ||
      writer.FinishProtocol() != TProtocolStatus::Written) {
    return {};
  }
  return writer.FileName();
}

// Times the open, the sizing and the read loop. bytes receives the file's contents, which the
// plain write then reuses.
double PlainReadSeconds(const std::string& path, std::string& bytes) {
  const auto t0 = TClock::now();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bytes.resize(static_cast<std::size_t>(fs::file_size(path)));
  std::size_t got = 0;
  // Reading ends when the full size is read, at end of file, or on an error.
  while (fd >= 0 && got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (fd >= 0) {
    close(fd);
  }
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

// The fsync is included so the comparison covers the writer's synced publish as well.
double PlainWriteSeconds(const std::string& path, const std::string& bytes) {
  const auto t0 = TClock::now();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    std::size_t put = 0;
    while (put < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
      if (n <= 0) {
        break;
      }
      put += static_cast<std::size_t>(n);
    }
    fsync(fd);
    close(fd);
  }
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

// Each iteration times WriteOne. It then pauses the timer for the plain read and plain write of
// the same bytes and removes the protocol. UseRealTime makes the framework's figure the unpaused
// wall time.
void BM_WriteProtocol(benchmark::State& state, TForm form) {
  TStation station;
  ScriptStation(form, station);
  const std::string folder = BenchFolder("write", form);
  double wall = 0.0;
  double cpu = 0.0;
  double plainRead = 0.0;
  double plainWrite = 0.0;
  std::string bytes;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    const double c0 = CpuSeconds();
    const std::string path = WriteOne(station, folder);
    cpu += CpuSeconds() - c0;
    wall += std::chrono::duration<double>(TClock::now() - t0).count();
    state.PauseTiming();
    if (path.empty()) {
      state.SkipWithError("the writer failed");
      break;
    }
    plainRead += PlainReadSeconds(path, bytes);
    plainWrite += PlainWriteSeconds(folder + "plain.bin", bytes);
    // Removing the protocol keeps the folder from growing across iterations. plain.bin is
    // truncated on each write.
    fs::remove(path);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["points"] = static_cast<double>(station.Entry.CurveValueCount);
  state.counters["wall_ms"] = wall / n * 1e3;
  state.counters["cpu_ms"] = cpu / n * 1e3;
  state.counters["read_ms"] = plainRead / n * 1e3;
  // The sums cover the same iterations, so n cancels. For example, 0.8 ms written against 0.2 ms
  // plainly read gives 4.
  state.counters["ratio_read"] = wall / plainRead;
  state.counters["ratio_write_fsync"] = wall / plainWrite;
  RemoveFolder(folder);
}

// One protocol is written before the loop. Each iteration plain-reads it untimed, then times
// LoadProtocolFile, and that load time alone is the manual iteration time.
void BM_LoadProtocol(benchmark::State& state, TForm form) {
  TStation station;
  ScriptStation(form, station);
  const std::string folder = BenchFolder("load", form);
  const std::string path = WriteOne(station, folder);
  if (path.empty()) {
    state.SkipWithError("the writer failed");
    return;
  }
  double load = 0.0;
  double cpu = 0.0;
  double plainRead = 0.0;
  std::size_t points = 0;
  std::string bytes;
  for (auto _ : state) {
    plainRead += PlainReadSeconds(path, bytes);
    const auto t0 = TClock::now();
    const double c0 = CpuSeconds();
    const TProtocolData data = LoadProtocolFile(path);
    cpu += CpuSeconds() - c0;
    const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
    load += seconds;
    state.SetIterationTime(seconds);
    points = data.Points.size();
    benchmark::DoNotOptimize(points);
  }
  // Only the count from the last iteration is checked.
  if (points != static_cast<std::size_t>(kPoints)) {
    state.SkipWithError("the loaded curve does not hold every point");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["points"] = static_cast<double>(points);
  state.counters["load_ms"] = load / n * 1e3;
  state.counters["cpu_ms"] = cpu / n * 1e3;
  state.counters["read_ms"] = plainRead / n * 1e3;
  state.counters["ratio_read"] = load / plainRead;
  RemoveFolder(folder);
}
// One of each per form, named after it.
[[maybe_unused]] const bool kRegistered = [] {
  for (const TForm form : {TForm::Gv, TForm::Qc2, TForm::Qc3, TForm::Qc4, TForm::Ka}) {
    const std::string name = kFormNames[static_cast<int>(form)];
    benchmark::RegisterBenchmark(("BM_WriteProtocol/" + name).c_str(), BM_WriteProtocol, form)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  for (const TForm form : {TForm::Gv, TForm::Qc2, TForm::Qc3, TForm::Qc4, TForm::Ka}) {
    const std::string name = kFormNames[static_cast<int>(form)];
    benchmark::RegisterBenchmark(("BM_LoadProtocol/" + name).c_str(), BM_LoadProtocol, form)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
  }
  return true;
}();

}  // namespace

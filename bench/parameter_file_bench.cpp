// Parameter files: the editor opens one with 32 LEVANTIS programs and help
// texts (about 70 KB) and the operator waits for it; a save and the
// signature check of a backup run as often.
//
// Target: LoadParameterFile at most 1 ms and at most 3x a bare TIniStore load
// of the same file. The load benchmark reports both and their ratio as
// counters.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/ini_store.h"
#include "parameters/parameter_file.h"

namespace {

TParameterFileOptions Options() {
  TParameterFileOptions options;
  options.HelpTexts = true;
  options.Now = [] { return 1395000000; };
  return options;
}

// Every slot in use, every window defined and explained.
TParameterSet FullLevantisSet() {
  TParameterSet set;
  set.Family = kFamilyLevantis;
  set.Level = kNewestFirmwareLevel;
  set.Groups.fill(true);
  set.SelectGroup(TGroup::DateTime, false);
  for (int n = 0; n < kProgramSlots; ++n) {
    TProgramSlot& slot = set.Slots[static_cast<std::size_t>(n)];
    slot.Program = DefaultProgram(set.Family, set.Level);
    slot.Present = slot.Selected = true;
    TProgramRec& p = slot.Program;
    p.Name = "Taster_T" + std::to_string(n);
    p.ReferenceY = 0.25 * n;
    p.Zoom = {0.0, 4.0 + n, 0.0, 12.5};
    for (int w = 0; w < kProgramWindows; ++w) {
      TWindowDefinition& window = p.Windows[static_cast<std::size_t>(w)];
      window.Kind = w < 2 ? 10 + w : 1 + w % 7;
      window.Values = {0.5 * w, 0.5 * w + 1.25, 2.0 + n, 6.75};
      window.Statistics = w % 2 == 0;
      window.Help = "Fenster_" + std::to_string(w + 1) +
                    "_pr~fen|Kraft_und_Weg_kontrollieren|Teil_aussortieren";
    }
    p.Values5 = {129, 130, 131, 132, 133, 134, 135, 136, 137, 138};
    for (TLimitCheck& limit : p.TravelLimits) {
      limit = {true, 0.125 * n, 4.5};
    }
  }
  return set;
}

std::string TempFile(const char* stem) {
  return (std::filesystem::temp_directory_path() /
          (std::string("trivalon-bench-") + stem + "-" + std::to_string(getpid()) + ".txt"))
      .string();
}

std::string WriteFullFile(const char* stem) {
  const std::string path = TempFile(stem);
  std::remove(path.c_str());
  SaveParameterFile(path, FullLevantisSet(), Options());
  return path;
}

void BM_LoadParameterFile(benchmark::State& state) {
  const std::string path = WriteFullFile("load");
  using TClock = std::chrono::steady_clock;
  TClock::duration bare{};
  TClock::duration full{};
  for (auto _ : state) {
    const auto t0 = TClock::now();
    TIniStore ini;
    ini.LoadFromFile(path);
    benchmark::DoNotOptimize(ini.ReadString("PROGRAM 31", "name", ""));
    const auto t1 = TClock::now();
    TParameterSet set;
    benchmark::DoNotOptimize(LoadParameterFile(path, set, Options()));
    const auto t2 = TClock::now();
    bare += t1 - t0;
    full += t2 - t1;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double bareMs = std::chrono::duration<double, std::milli>(bare).count() / iterations;
  const double fullMs = std::chrono::duration<double, std::milli>(full).count() / iterations;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["load_ms"] = fullMs;
  state.counters["ini_ms"] = bareMs;
  state.counters["ratio"] = fullMs / bareMs;
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadParameterFile)->Unit(benchmark::kMicrosecond);

// The in-memory half of a save: merge the set into the file's content.
void BM_StoreParameterSet(benchmark::State& state) {
  const std::string path = WriteFullFile("store");
  TIniStore existing;
  existing.LoadFromFile(path);
  const TParameterSet set = FullLevantisSet();
  for (auto _ : state) {
    TIniStore file = existing;
    StoreParameterSet(file, set, Options());
    benchmark::DoNotOptimize(file);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_StoreParameterSet)->Unit(benchmark::kMicrosecond);

// Includes reading the old file and the crash-safe write with fsync.
void BM_SaveParameterFile(benchmark::State& state) {
  const std::string path = WriteFullFile("save");
  const TParameterSet set = FullLevantisSet();
  for (auto _ : state) {
    benchmark::DoNotOptimize(SaveParameterFile(path, set, Options()));
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveParameterFile)->Unit(benchmark::kMicrosecond);

void BM_VerifySignature(benchmark::State& state) {
  const std::string path = WriteFullFile("verify");
  TIniStore file;
  file.LoadFromFile(path);
  file.WriteInteger("SECURITY", "Signature", ComputeSignature(file));
  for (auto _ : state) {
    benchmark::DoNotOptimize(VerifySignature(file));
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_VerifySignature)->Unit(benchmark::kMicrosecond);

void BM_VerifySignatureFile(benchmark::State& state) {
  const std::string path = WriteFullFile("verify-file");
  TIniStore file;
  file.LoadFromFile(path);
  file.WriteInteger("SECURITY", "Signature", ComputeSignature(file));
  file.SaveToFile(path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(VerifySignatureFile(path));
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_VerifySignatureFile)->Unit(benchmark::kMicrosecond);

}  // namespace

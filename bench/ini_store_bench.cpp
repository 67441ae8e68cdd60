// Load and save of a measurement protocol of 8000 curve points: the
// acquisition writes one per part, the browser reads hundreds of them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/ini_store.h"

namespace {

// About the shape of a real protocol: a few result sections and 400 rows of
// 20 raw X/Y pairs each (the curve transfer's block size).
TIniStore MakeProtocol() {
  TIniStore ini;
  ini.WriteString("GENERAL", "Creator", "V1.0.0.1");
  ini.WriteInteger("GENERAL", "Time", 1394871005);
  for (int w = 1; w <= 10; ++w) {
    ini.WriteString("BASIC", "Window" + std::to_string(w),
                    "1 12.500000 25.000000 100.000000 250.000000 1 2 0");
  }
  ini.WriteString("CHART", "UnitX", "mm");
  ini.WriteString("CHART", "UnitY", "kN");
  ini.WriteString("CHART", "Param", "0 0.001 0 0 0.01 0 8000 0");
  for (int row = 1; row <= 400; ++row) {
    std::string value;
    for (int p = 0; p < 20; ++p) {
      const int i = (row - 1) * 20 + p;
      value += std::to_string(i * 3) + ' ' + std::to_string((i * 37) % 20000) + ' ';
    }
    value.pop_back();
    ini.WriteString("CHART", "Row" + std::to_string(row), value);
  }
  return ini;
}

std::string TempFile() {
  return (std::filesystem::temp_directory_path() /
          ("trivalon-bench-" + std::to_string(getpid()) + ".txt"))
      .string();
}

void BM_IniLoadProtocol(benchmark::State& state) {
  const std::string text = MakeProtocol().ToText();
  for (auto _ : state) {
    TIniStore ini;
    ini.LoadFromText(text);
    benchmark::DoNotOptimize(ini.ReadString("CHART", "Row400", ""));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IniLoadProtocol)->Unit(benchmark::kMicrosecond);

void BM_IniLoadProtocolFile(benchmark::State& state) {
  const std::string file = TempFile();
  MakeProtocol().SaveToFile(file);
  for (auto _ : state) {
    TIniStore ini;
    ini.LoadFromFile(file);
    benchmark::DoNotOptimize(ini.ReadString("CHART", "Row400", ""));
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_IniLoadProtocolFile)->Unit(benchmark::kMicrosecond);

void BM_IniReadAllRows(benchmark::State& state) {
  const TIniStore ini = MakeProtocol();
  for (auto _ : state) {
    std::size_t total = 0;
    for (int row = 1; row <= 400; ++row) {
      total += ini.ReadString("chart", "row" + std::to_string(row), "").size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_IniReadAllRows)->Unit(benchmark::kMicrosecond);

void BM_IniComposeProtocol(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(MakeProtocol());
  }
}
BENCHMARK(BM_IniComposeProtocol)->Unit(benchmark::kMicrosecond);

// Includes fsync: what a crash-safe write of one protocol really costs.
void BM_IniSaveProtocolFile(benchmark::State& state) {
  const std::string file = TempFile();
  const TIniStore ini = MakeProtocol();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ini.SaveToFile(file));
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_IniSaveProtocolFile)->Unit(benchmark::kMicrosecond);

}  // namespace

// The event list of Message from a 5 MB event file whose plug-in never wrote
// an ETX: searching for the next ETX at every field made this take minutes,
// and the window could not close meanwhile.

#include <benchmark/benchmark.h>

#include <string>

#include "message/event_file.h"
#include "message/event_text.h"

namespace {

std::string FieldsWithoutEtx(std::size_t size) {
  std::string text(1, kEventStx);
  for (std::size_t field = 0; text.size() < size; ++field) {
    text += "Feld" + std::to_string(field) + kEventTab;
  }
  return text;
}

std::string ExportEvents(std::size_t size) {
  const TExportEvent event{
      "12.03.2024", "06:41:17",           101,
      -1,           "Zieldatei gesperrt", "Daten/2024/03-12/Presse_1/4711~000123.txt"};
  const std::string record = EventRecord(ExportEventFields(event));
  std::string text;
  while (text.size() < size) {
    text += record;
  }
  return text;
}

void BM_EventListWithoutEtx(benchmark::State& state) {
  const std::string text = FieldsWithoutEtx(5 * 1024 * 1024);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EventDisplayText(text, [](int) {}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EventListWithoutEtx)->Unit(benchmark::kMillisecond);

// A file at its trimmed size, as the list usually sees it.
void BM_EventListOfExportEvents(benchmark::State& state) {
  const std::string text = ExportEvents(kEventFileLimit);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EventDisplayText(text, [](int) {}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EventListOfExportEvents)->Unit(benchmark::kMicrosecond);

}  // namespace

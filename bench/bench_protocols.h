#pragma once

// Protocols for the review benches: a press station whose parts give
// curves of a chosen length, written by the real protocol writer from
// scripted replies, and the offscreen GUI the painters need.

#include <QGuiApplication>
#include <random>
#include <string>
#include <vector>

#include "devices/device_entry.h"
#include "protocols/protocol_writer.h"
#include "scripted_replies.h"
#include "sim/curve.h"
#include "sim/curve_transfer.h"

namespace bench_protocols {
namespace sim = trivalon::sim;

inline void EnsureGui() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

// A press station with two windows whose part gives a curve of Points.
inline void ScriptStation(int points, bool faulty, std::mt19937_64& random, TDeviceEntry& entry,
                          TScriptedQueries& queries) {
  entry = NewDeviceEntry("58203", kFamilyOktavis, 1);
  entry.Hardware = 1;
  entry.FirmwareVersion = 200501;
  entry.StationName = "Presse 1";
  entry.LastProgram = -1;
  entry.WindowsToQuery = 0x7FE;
  entry.AcquisitionFlags = 0x0F | (1u << 4) | (1u << 6) | (1u << 7);
  auto& r = queries.Replies;
  r["br"] = {std::string(faulty ? "1" : "0") + " Lager_6204 42 0 K12 S000042"};
  r["gz"] = {"0.000000 22.000000 0.000000 10.000000"};
  r["ei"] = {"mm kN"};
  r["fc"] = {"19.200000 1.100000 20.000000 8.000000 0.000000 0.000000 20.000000 8.000000"};
  for (int n = 1; n <= 10; ++n) {
    const std::string arg = " " + std::to_string(n);
    r["gw" + arg] = {n <= 2 ? "1 8.000000 12.000000 0.000000 6.000000 0 1 0" : "0"};
    r["gr" + arg] = {
        "1 0 8.000000 0.512000 12.000000 1.730000 8.000000 0.512000 12.000000 "
        "1.730000 0.000000"};
    r["rn" + arg] = {std::to_string(n + 4) + " 1"};
  }
  r["zz"] = {"1 2 3 4 5 6 7 8 9 10"};
  sim::TCurveSettings settings;
  settings.Points = points;
  r["qc"] = sim::QcBlocks(sim::GenerateCurve(settings, faulty, random), "mm kN", points);
}

// Count protocols of Points each; the paths, empty when the writer failed.
inline std::vector<std::string> WriteProtocols(const std::string& folder, int count, int points) {
  std::mt19937_64 random(17);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    TDeviceEntry entry;
    TScriptedQueries queries;
    ScriptStation(points, i % 7 == 3, random, entry, queries);
    TProtocolContext context;
    context.DataFolder = folder;
    context.UserName = "Bench";
    TProtocolWriter writer(queries, entry, context);
    if (!writer.ReadResult() || writer.WriteProtocol() != TProtocolStatus::Written ||
        writer.FinishProtocol() != TProtocolStatus::Written) {
      return {};
    }
    files.push_back(writer.FileName());
  }
  return files;
}

}  // namespace bench_protocols

using bench_protocols::EnsureGui;
using bench_protocols::ScriptStation;
using bench_protocols::WriteProtocols;

#pragma once

// What a simulated instrument is made of before it starts: plain records
// filled from the bus configuration or by tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/curve.h"
#include "sim/faults.h"

namespace trivalon::sim {

struct TIdentity {
  int Family = 6148;
  std::string SerialNumber = "10001";
  int FirmwareVersion = 200901;
  int Hardware = 0;
  int CalibrationDay = 1;
  int CalibrationMonth = 1;
  int CalibrationYear = 2024;
  // Replaces the generated identification reply when not empty.
  std::string IdentText;
};

// Interface settings as "wu" sets them and "gu" reports them.
struct TInterfaceSettings {
  int Connection = 0;  // 0 RS-232, 1 RS-485 2-wire, 2 RS-485 4-wire
  int Baud = 9600;
  char Parity = 'N';  // 'N', 'E', 'O'
  int Address = 1;
  bool BlockCheck = true;
};

struct TProgramConfig {
  int Slot = 0;
  bool Initialised = true;
  std::vector<std::pair<std::string, std::string>> Values;  // key, value text
  // Help texts: window 1..10, pieces joined by '|'.
  std::vector<std::pair<int, std::string>> Help;
};

struct TMeasurementConfig {
  TCurveSettings Curve;
  double PartsPerMinute = 0.0;  // 0: only on a trigger
  double NioRate = 0.0;         // share of faulty parts
  std::string Batch = "1";      // batch token until "qa" sets one
  int StatisticsCapacity = 1000;
};

struct TInstrumentConfig {
  TIdentity Identity;
  TInterfaceSettings Interface;
  TMeasurementConfig Measurement;
  int ActiveProgram = 0;
  std::vector<std::pair<std::string, std::string>> Common;
  std::vector<TProgramConfig> Programs;
  std::vector<TFaultRule> Faults;
  uint64_t Seed = 1;
};

}  // namespace trivalon::sim

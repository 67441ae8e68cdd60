#pragma once

// The measuring side of an instrument: when parts are measured, what the
// last measurement gave, ready mode, the statistics memory, and the replies
// of every command that reads a measurement. Producing measurements lives
// in measurement.cpp, answering the commands in measurement_commands.cpp.

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/curve.h"
#include "sim/curve_transfer.h"
#include "sim/evaluation.h"
#include "sim/instrument_config.h"
#include "sim/link_engine.h"
#include "sim/parameter_store.h"
#include "sim/statistics_memory.h"

namespace trivalon::sim {

struct TMeasurement {
  bool Valid = false;
  int Program = 0;
  std::string Name;
  int Piece = 0;
  int Result = 0;  // 0 IO, 1 NIO
  std::string Batch;
  std::string Serial;
  std::string UnitX, UnitY;
  TCurve Curve;
  TCurvePoints Points;
  std::vector<TSlope> Slopes;
  std::array<TWindowResult, kWindowCount> Windows;
  int Function = 0;  // measurement function of the program when the part was measured
  TClassification Classification;
};

// Firmware from which the delta curve transfer ("ka", "kx", "ky") exists.
inline constexpr int kDeltaTransferFirmware = 200900;
// Highest display value code ("Numerisch 4/5", values-g, "av").
inline constexpr int kLastDisplayCode = 147;

class TMeasurementUnit {
 public:
  TMeasurementUnit(const TMeasurementConfig& config, TParameterStore& store,
                   const TIdentity& identity, uint64_t seed);

  // Parts arrive on the timer (parts per minute) while measuring is enabled
  // and the instrument is not held by ready mode.
  void Tick(TMillis now, int program);
  // A part now; false when the instrument is not ready for one.
  bool Trigger(int program);
  // The next measurement is IO (0) or NIO (1) whatever its windows say; -1 undoes.
  void ForceNext(int result) { Forced = result; }
  void SetPartsPerMinute(double rate);

  // The measurement commands; false when the code is not one of them.
  bool Handle(std::string_view code, const std::vector<std::string>& args, int program,
              TCommandResult& result);
  // Selecting a program takes the finished measurement off the status.
  void OnProgramSelected() { Pending = false; }
  // A changed window definition or statistics flag starts its statistics afresh.
  void ClearStatistics(int program, int window) { Memory.Clear(program, window); }
  void ClearProgramStatistics(int program) { Memory.ClearProgram(program); }

  bool IsPending() const { return Pending; }
  bool IsHeld() const { return Held; }
  bool IsReady() const { return Enabled && !Held; }
  const TMeasurement& Last() const { return Current; }
  std::string StateText() const;

  // Value of a display code ("Numerisch 4/5", values-g, "av") for the last measurement.
  double DisplayValue(int code) const;
  // What the sensor of a channel (0 X, 1 Y) gives at rest, in the units of
  // its calibration values; false for an incremental X sensor.
  bool RestSignal(int program, int channel, double& signal);

 private:
  void Measure(int program);
  void Evaluate(int program, bool faulty, TMeasurement& m) const;
  TWindowDef WindowOf(int program, int window) const;
  bool StatisticsEnabled(int program, int window) const;
  std::pair<std::string, std::string> UnitTexts(int program) const;

  // Replies (measurement_commands.cpp).
  TCommandResult CurveTransfer(std::string_view code, int program);
  TCommandResult NormalisedTransfer(std::string_view code, int program);
  TCommandResult StatisticsReply(const std::vector<std::string>& args, int program) const;
  TCommandResult WindowStatisticsReply(const std::vector<std::string>& args, int program) const;
  TCommandResult ClassifierReply() const;
  TCommandResult CalibrationValueReply(const std::vector<std::string>& args, int program);
  TCommandResult DisplayValuesReply(std::string_view code, int program) const;
  TCommandResult SwitchReply(std::string_view code, const std::vector<std::string>& args) const;

  TMeasurementConfig Config;
  TParameterStore& Store;
  const TIdentity& Identity;
  std::mt19937_64 Random;

  bool Enabled = true;
  bool ReadyMode = false;
  bool Held = false;
  bool Pending = false;
  int Forced = -1;
  int Piece = 0;
  std::string DataFieldA;
  std::string DataFieldB;
  TMillis NextPart = -1;
  TMeasurement Current;
  TStatisticsMemory Memory;
  TNormalisedTransfer Normalised;
};

}  // namespace trivalon::sim

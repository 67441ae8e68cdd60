#pragma once

// One simulated OKTAVIS 6148 or LEVANTIS 2875 on the bus: identity,
// interface settings, parameter set, measuring unit, fault plan and its own
// protocol engine. Commands are dispatched by table: the instrument's own
// commands first, then the measuring unit's, then the generic query/set
// pairs of the parameter table; anything else is refused with NAK.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/faults.h"
#include "sim/instrument_config.h"
#include "sim/link_engine.h"
#include "sim/measurement.h"
#include "sim/parameter_store.h"

namespace trivalon::sim {

// Seconds since 1970-01-01 UTC; tests inject a fixed clock.
using TWallClock = std::function<int64_t()>;

class TSimInstrument : public ICommandTarget {
 public:
  explicit TSimInstrument(const TInstrumentConfig& config);
  TSimInstrument(const TSimInstrument&) = delete;
  TSimInstrument& operator=(const TSimInstrument&) = delete;

  // The configuration's common settings, program values and help texts;
  // false with a message for a value that does not fit its parameter.
  bool ApplyParameters(const TInstrumentConfig& config, std::string& error);

  TCommandResult Execute(std::string_view command, TMillis now) override;

  // Line bytes as they arrive with the line's settings: the instrument hears
  // them only at its own baud rate and parity.
  void Receive(std::string_view bytes, int lineBaud, char lineParity, TMillis now);
  void Tick(TMillis now);
  std::string TakeOutput() { return Link.TakeOutput(); }
  bool Hears(int lineBaud, char lineParity) const;

  const TIdentity& Identity() const { return Ident; }
  const TInterfaceSettings& Interface() const { return Settings; }
  void SetInterface(const TInterfaceSettings& settings);
  std::string IdentificationText() const;
  int ActiveProgram() const { return Program; }
  // The operator chooses a program at the instrument itself; false for a
  // slot out of range.
  bool SelectProgram(int slot);

  TParameterStore& Parameters() { return Store; }
  TMeasurementUnit& Measuring() { return Unit; }
  TFaultPlan& Faults() { return FaultPlan; }
  TLinkEngine& Engine() { return Link; }

  void SetWallClock(TWallClock clock) { WallClock = std::move(clock); }
  void SetTranscript(TTranscriptSink sink);
  std::string StateText() const;

 private:
  using THandler = bool (TSimInstrument::*)(const std::vector<std::string>& args,
                                            TCommandResult& result);
  struct TCommand {
    std::string_view Code;
    THandler Handler;
  };
  static const std::vector<TCommand>& Commands();

  bool ParameterCommand(std::string_view code, const std::vector<std::string>& args,
                        TCommandResult& result);
  bool Available(const TParameterDef& def) const;

  bool CmdIdentify(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReadInterface(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteInterface(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReadProgram(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdSelectProgram(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdInitialise(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdCopyProgram(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdCopyCalibration(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReadCalibration(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteCalibration(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdCalibrate(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReadHelp(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteHelp(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReadDate(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReadTime(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteDate(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteTime(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteAllNumeric4(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteAllNumeric5(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReadKinds(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdWriteKinds(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdProfibusVersion(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdErrorStatus(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdDisplayUnits(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdAutoscale(const std::vector<std::string>& args, TCommandResult& result);
  bool CmdReset(const std::vector<std::string>& args, TCommandResult& result);

  bool WriteAllEntries(std::string_view key, const std::vector<std::string>& args);
  // The instrument's local clock as broken-down seconds (UTC arithmetic on
  // local fields).
  int64_t LocalSeconds() const;
  bool HasProfibus() const { return (Ident.Hardware & 0x10) != 0; }
  void Touch() { Store.Program(Program).Initialised = true; }

  TIdentity Ident;
  TInterfaceSettings Settings;
  TLinkSettings LinkSettings;
  TParameterStore Store;
  TMeasurementUnit Unit;
  TFaultPlan FaultPlan;
  TLinkEngine Link;
  int Program = 0;
  int64_t ClockOffset = 0;
  TWallClock WallClock;
  std::string RawCommandText;  // the whole request text, for commands that take it as is
};

}  // namespace trivalon::sim

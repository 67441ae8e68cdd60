#pragma once

// The bus configuration file (JSON): the kind of bus and its instruments
// with identity, interface, measurement, parameters and faults. The format
// is described in sim/README.md.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bus.h"
#include "sim/instrument_config.h"

namespace trivalon::sim {

struct TBusConfig {
  TBusKind Kind = TBusKind::Rs485;
  uint64_t Seed = 1;
  bool Pacing = false;
  std::vector<TInstrumentConfig> Instruments;
};

// False with a message naming the offending entry when the text is not a
// valid configuration.
bool ParseBusConfig(const QByteArray& json, TBusConfig& config, std::string& error);
bool LoadBusConfig(const QString& path, TBusConfig& config, std::string& error);

// Builds the instruments, applies their parameters and adds them to the bus.
bool BuildBus(const TBusConfig& config, TSimBus& bus, std::string& error);

// A fault rule from its text form "kind [command] [count] [probability] [param]",
// with "skip=N" anywhere after the kind: "no-ack gw -1 skip=199".
bool ParseFaultRule(const std::vector<std::string>& fields, TFaultRule& rule, std::string& error);
// The same as the control interface takes it, with the reply text after a
// lone "--": "reply rl 1 -- 3 x" (the text keeps its blanks).
bool ParseFaultLine(std::string_view line, TFaultRule& rule, std::string& error);
// The line form of a rule, as ParseFaultLine reads it back.
std::string FaultRuleText(const TFaultRule& rule);

}  // namespace trivalon::sim

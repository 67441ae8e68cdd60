#pragma once

// The simulated bus: every instrument hears every byte the master writes
// (RS-485), or the only instrument does (RS-232). Bytes are tagged with the
// line settings the master used, so that an instrument set to another baud
// rate or parity hears only garbage. The bus is driven by the transport (or
// a test) with bytes and the clock; it keeps no thread and no port.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/instrument.h"
#include "sim/link_engine.h"
#include "sim/transcript.h"

namespace trivalon::sim {

enum class TBusKind { Rs232, Rs485 };

class TSimBus {
 public:
  explicit TSimBus(TBusKind kind = TBusKind::Rs485) : Kind(kind) {}

  TBusKind BusKind() const { return Kind; }
  // False when the bus cannot take it: a second instrument on RS-232, or an
  // address that another instrument already uses.
  bool Add(std::unique_ptr<TSimInstrument> instrument, std::string* error = nullptr);
  std::size_t Size() const { return Instruments.size(); }
  TSimInstrument& At(std::size_t index) { return *Instruments[index]; }
  // The instrument at a bus address, or null.
  TSimInstrument* AtAddress(int address);

  void Feed(std::string_view bytes, const TLineSettings& line, TMillis now);
  void Tick(TMillis now);
  // Everything the instruments answered since the last call.
  std::string TakeOutput();

  // The master's frames and, prefixed with the serial number, what every
  // instrument sent (see transcript.h).
  void SetTranscript(TTranscriptSink sink);
  std::string StateText() const;

 private:
  TBusKind Kind;
  std::vector<std::unique_ptr<TSimInstrument>> Instruments;
  TTranscriptSink Transcript;
  TMasterFrameLog Frames;
};

}  // namespace trivalon::sim

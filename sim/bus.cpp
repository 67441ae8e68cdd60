/*
 * Holds the simulated instruments of one bus and passes the master's traffic to them. Add enforces
 * the RS-232 limit and unique addresses in 0..99. Feed and Tick hand bytes and the clock first to
 * the master frame log and then to every instrument. TakeOutput gathers what the instruments
 * answered. SetTranscript shares one sink between the frame log and all instruments, and wraps
 * each instrument's copy with its serial number.
 */
#include "sim/bus.h"

#include "sim/sim_text.h"

namespace trivalon::sim {

bool TSimBus::Add(std::unique_ptr<TSimInstrument> instrument, std::string* error) {
  auto fail = [&](std::string text) {
    if (error != nullptr) {
      *error = std::move(text);
    }
    return false;
  };
  // This is checked before the instrument is looked at, so on RS-232 even a valid second
  // instrument is refused.
  if (Kind == TBusKind::Rs232 && !Instruments.empty()) {
    return fail("an RS-232 link holds one instrument");
  }
  int address = instrument->Interface().Address;
  if (address < 0 || address > 99) {
    return fail("address " + Decimal(address) + " is outside 0..99");
  }
  for (const auto& other : Instruments) {
    if (other->Interface().Address == address) {
      return fail("address " + Decimal(address) + " is used twice");
    }
  }
  Instruments.push_back(std::move(instrument));
  // Re-wrapping every instrument also gives the new one its serial-number prefix. Without this, an
  // instrument added after SetTranscript would write nothing to the transcript.
  if (Transcript) {
    SetTranscript(Transcript);
  }
  return true;
}

TSimInstrument* TSimBus::AtAddress(int address) {
  for (auto& instrument : Instruments) {
    if (instrument->Interface().Address == address) {
      return instrument.get();
    }
  }
  return nullptr;
}

void TSimBus::Feed(std::string_view bytes, const TLineSettings& line, TMillis now) {
  if (!Frames.Enabled()) {
    for (auto& instrument : Instruments) {
      instrument->Receive(bytes, line.Baud, line.Parity, now);
    }
    return;
  }
  // Byte by byte, so that the transcript has the master's frame before the
  // lines of the instruments that answer it.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Lookahead for the frame log: the byte after this one in the chunk, or -1 at the chunk's end.
    int next = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : -1;
    Frames.Feed(static_cast<uint8_t>(bytes[i]), next, line, now);
    for (auto& instrument : Instruments) {
      instrument->Receive(bytes.substr(i, 1), line.Baud, line.Parity, now);
    }
  }
}

void TSimBus::Tick(TMillis now) {
  Frames.Tick(now);
  for (auto& instrument : Instruments) {
    instrument->Tick(now);
  }
}

std::string TSimBus::TakeOutput() {
  std::string out;
  // The answers are joined in the order the instruments were added, not in the order they
  // answered.
  for (auto& instrument : Instruments) {
    out += instrument->TakeOutput();
  }
  return out;
}

void TSimBus::SetTranscript(TTranscriptSink sink) {
  Transcript = std::move(sink);
  Frames.SetSink(Transcript);
  for (auto& instrument : Instruments) {
    if (!Transcript) {
      instrument->SetTranscript(nullptr);
      continue;
    }
    // The prefix is fixed when the sink is set, and the lambda keeps its own copies of the sink
    // and the prefix.
    std::string prefix = "[" + instrument->Identity().SerialNumber + "] ";
    TTranscriptSink outer = Transcript;
    instrument->SetTranscript([outer, prefix](TMillis now, std::string_view event) {
      outer(now, prefix + std::string(event));
    });
  }
}

std::string TSimBus::StateText() const {
  std::string text = std::string(Kind == TBusKind::Rs232 ? "RS-232" : "RS-485") + " bus, " +
                     Decimal(static_cast<int64_t>(Instruments.size())) + " instrument(s)\n";
  for (const auto& instrument : Instruments) {
    text += instrument->StateText() + "\n";
  }
  return text;
}

}  // namespace trivalon::sim

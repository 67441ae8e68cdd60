/*
 * Carries out one line of the simulator's text control interface against a TSimBus and returns the
 * reply text; a blank line gives an empty reply. The first field picks the command,
 * case-insensitively. Commands that name an instrument share one address lookup, which leaves a
 * message ending in a line break when it fails. The fault command reads its rule from the raw line
 * so that a reply text keeps its blanks. Quit only sets the Quit flag and replies.
 */
#include "sim/control.h"

#include <vector>

#include "sim/bus_config.h"
#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

// The fault syntax shown here is the one ParseFaultLine reads and FaultRuleText writes after the
// address.
constexpr std::string_view kHelp =
    "commands:\n"
    "  state [ADDR]                     bus or instrument state\n"
    "  trigger ADDR|all                 measure a part now (when the instrument is ready)\n"
    "  io ADDR | nio ADDR               the next measurement is IO / NIO\n"
    "  rate ADDR PARTS_PER_MINUTE       measuring rhythm (0 = trigger only)\n"
    "  program ADDR N                   the operator selects program N at the instrument\n"
    "  fault ADDR KIND [CMD|*] [COUNT] [PROBABILITY] [PARAM] [skip=N] [-- TEXT]\n"
    "                                   add a fault rule (COUNT -1 = unlimited;\n"
    "                                   skip=N: the first N occasions pass untouched;\n"
    "                                   TEXT: the reply of a reply fault)\n"
    "  faults ADDR [clear]              list or remove the fault rules\n"
    "  quit                             end the simulator\n"
    "fault kinds: nak no-ack no-reply corrupt-bcc no-bcc break-off stacked-stx "
    "lose-byte corrupt-byte reply\n";

// The raw rest of a line after its first `count` blank-separated fields.
std::string_view AfterFields(std::string_view line, int count) {
  // Only spaces separate fields, and the rest starts at the blank before the next field. For
  // example, AfterFields("fault 3 nak gw", 2) gives " nak gw".
  std::size_t at = 0;
  for (int k = 0; k < count; ++k) {
    while (at < line.size() && line[at] == ' ') {
      ++at;
    }
    while (at < line.size() && line[at] != ' ') {
      ++at;
    }
  }
  return line.substr(at);
}

}  // namespace

std::string TControl::Execute(std::string_view line) {
  std::vector<std::string> f = SplitFields(Trimmed(line));
  if (f.empty()) {
    return {};
  }
  // The command is lower-cased only for matching; the unknown-command reply echoes f[0] as typed.
  std::string command = LowerAscii(f[0]);
  auto instrumentAt = [&](std::size_t index, std::string& error) -> TSimInstrument* {
    int64_t address = -1;
    // A missing and a non-numeric address get the same message, while a number with no instrument
    // behind it gets its own.
    if (index >= f.size() || !ParseInteger(f[index], address)) {
      error = "an address is needed\n";
      return nullptr;
    }
    TSimInstrument* instrument = Bus.AtAddress(static_cast<int>(address));
    if (instrument == nullptr) {
      error = "no instrument at address " + Decimal(address) + "\n";
    }
    return instrument;
  };
  std::string error;

  if (command == "help" || command == "?") {
    return std::string(kHelp);
  }
  if (command == "quit" || command == "exit") {
    Quit = true;
    return "bye\n";
  }
  if (command == "state") {
    if (f.size() == 1) {
      return Bus.StateText();
    }
    TSimInstrument* instrument = instrumentAt(1, error);
    return instrument != nullptr ? instrument->StateText() + "\n" : error;
  }
  if (command == "trigger") {
    if (f.size() > 1 && LowerAscii(f[1]) == "all") {
      std::string reply;
      for (std::size_t i = 0; i < Bus.Size(); ++i) {
        TSimInstrument& instrument = Bus.At(i);
        // Instruments are taken in bus order, each measured with its own active program, and the
        // reply has one line per instrument.
        bool done = instrument.Measuring().Trigger(instrument.ActiveProgram());
        reply += "address " + Decimal(instrument.Interface().Address) +
                 (done ? ": measured\n" : ": not ready\n");
      }
      return reply;
    }
    TSimInstrument* instrument = instrumentAt(1, error);
    if (instrument == nullptr) {
      return error;
    }
    return instrument->Measuring().Trigger(instrument->ActiveProgram())
               ? "measured\n"
               : "not ready (measuring disabled or held until \"rf\")\n";
  }
  if (command == "io" || command == "nio") {
    TSimInstrument* instrument = instrumentAt(1, error);
    if (instrument == nullptr) {
      return error;
    }
    instrument->Measuring().ForceNext(command == "io" ? 0 : 1);
    return "the next measurement is " + LowerAscii(command) + "\n";
  }
  if (command == "rate") {
    // The address is checked before the rate, so an unknown address wins over a bad rate. A rate
    // of 0 is accepted; negative rates are not.
    TSimInstrument* instrument = instrumentAt(1, error);
    double rate = 0;
    if (instrument == nullptr) {
      return error;
    }
    if (f.size() < 3 || !ParseFloat(f[2], rate) || rate < 0) {
      return "a rate in parts per minute is needed\n";
    }
    instrument->Measuring().SetPartsPerMinute(rate);
    return "ok\n";
  }
  if (command == "program") {
    TSimInstrument* instrument = instrumentAt(1, error);
    int64_t slot = -1;
    if (instrument == nullptr) {
      return error;
    }
    // A number that SelectProgram refuses gets the same reply as a missing or non-numeric one.
    if (f.size() < 3 || !ParseInteger(f[2], slot) ||
        !instrument->SelectProgram(static_cast<int>(slot))) {
      return "a program number 0..31 is needed\n";
    }
    return "program " + Decimal(slot) + "\n";
  }
  if (command == "fault") {
    TSimInstrument* instrument = instrumentAt(1, error);
    if (instrument == nullptr) {
      return error;
    }
    TFaultRule rule;
    // A reply text keeps its blanks: the rule is read from the raw line,
    // without the line end a socket client may leave.
    std::string_view raw = line;
    // Only the line end is stripped; the text's own trailing blanks stay.
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) {
      raw.remove_suffix(1);
    }
    // The command and the address are skipped. For example, "fault 3 reply rl 1 -- 3 x" passes "
    // reply rl 1 -- 3 x", which is a reply rule for rl with the text "3 x".
    if (!ParseFaultLine(AfterFields(raw, 2), rule, error)) {
      return error + "\n";
    }
    instrument->Faults().Add(rule);
    return "ok\n";
  }
  if (command == "faults") {
    TSimInstrument* instrument = instrumentAt(1, error);
    if (instrument == nullptr) {
      return error;
    }
    if (f.size() > 2 && LowerAscii(f[2]) == "clear") {
      instrument->Faults().Clear();
      return "ok\n";
    }
    std::string reply;
    // Each rule is listed in FaultRuleText's form, which the fault command accepts again after the
    // address.
    for (const TFaultRule& rule : instrument->Faults().AllRules()) {
      reply += FaultRuleText(rule) + "\n";
    }
    return reply.empty() ? "no fault rules\n" : reply;
  }
  return "unknown command \"" + f[0] + "\" (try help)\n";
}

}  // namespace trivalon::sim

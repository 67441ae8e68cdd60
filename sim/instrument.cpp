/*
 * Implements one simulated instrument: the constructor wires identity, parameter store, measuring
 * unit and fault plan together and hands the instrument itself to its link engine as the command
 * target. Receive passes line bytes to the engine only at the instrument's own baud rate and
 * parity, otherwise as noise; Tick drives the engine and then the measuring unit on the active
 * program. Execute reduces a request to a two-letter code and fields, then tries the fixed command
 * table, the measuring unit and the parameter table in that order. ApplyParameters loads
 * configured values into the store, and StateText summarises the state.
 */
#include "sim/instrument.h"

#include <algorithm>
#include <ctime>

#include "sim/sim_text.h"

namespace trivalon::sim {

// Members are built in declaration order, so Store exists before Unit and FaultPlan before Link,
// which receive them. The fault seed is the configured seed XOR a constant, so its draws differ
// from the unit's for the same seed; an active program out of range falls back to slot 0.
TSimInstrument::TSimInstrument(const TInstrumentConfig& config)
    : Ident(config.Identity),
      Settings(config.Interface),
      Store(config.Identity.Family),
      Unit(config.Measurement, Store, Ident, config.Seed),
      FaultPlan(config.Seed ^ 0x5eedULL),
      Link(*this, LinkSettings, FaultPlan),
      Program(config.ActiveProgram >= 0 && config.ActiveProgram < kProgramCount
                  ? config.ActiveProgram
                  : 0),
      WallClock([] { return static_cast<int64_t>(std::time(nullptr)); }) {
  // Fills LinkSettings, handed to Link above, with the configured address, block check and baud
  // rate.
  SetInterface(config.Interface);
  for (const auto& rule : config.Faults) {
    FaultPlan.Add(rule);
  }
}

bool TSimInstrument::ApplyParameters(const TInstrumentConfig& config, std::string& error) {
  // Stops at the first value that does not fit; values stored before it stay in the store.
  for (const auto& [key, value] : config.Common) {
    // The common key "units" holds the two user units.
    if (!Store.Set(key, kCommonSlot, value)) {
      error = "common \"" + key + "\" = \"" + value + "\" does not fit";
      return false;
    }
  }
  for (const TProgramConfig& p : config.Programs) {
    if (p.Slot < 0 || p.Slot >= kProgramCount) {
      error = "program slot " + Decimal(p.Slot);
      return false;
    }
    for (const auto& [key, value] : p.Values) {
      bool ok = true;
      // The name bypasses Set's check: it is stored with Put after ToToken and cut to 13
      // characters.
      if (key == "name") {
        Store.Put("name", p.Slot, ToToken(value).substr(0, 13));
      } else {
        ok = Store.Set(key, p.Slot, value);
      }
      if (!ok) {
        error = "program " + Decimal(p.Slot) + " \"" + key + "\" = \"" + value + "\" does not fit";
        return false;
      }
    }
    for (const auto& [window, text] : p.Help) {
      if (window < 1 || window > kWindowCount) {
        error = "help text of window " + Decimal(window);
        return false;
      }
      // Pieces are joined by '|', as in a parameter file.
      auto& pieces = Store.Program(p.Slot).Help[static_cast<std::size_t>(window - 1)];
      // Example: "a|b" for a window with three pieces sets piece 0 to "a" and piece 1 to "b" and
      // leaves piece 2 as it was; text beyond the last piece is dropped and each piece is cut to
      // 40 characters.
      std::size_t piece = 0;
      std::size_t start = 0;
      while (piece < pieces.size()) {
        std::size_t bar = text.find('|', start);
        std::size_t end = bar == std::string::npos ? text.size() : bar;
        pieces[piece++] = text.substr(start, std::min<std::size_t>(end - start, 40));
        if (bar == std::string::npos) {
          break;
        }
        start = bar + 1;
      }
    }
    // Taken from the configuration as is, not from whether any values were set.
    Store.Program(p.Slot).Initialised = p.Initialised;
  }
  return true;
}

void TSimInstrument::SetInterface(const TInterfaceSettings& settings) {
  Settings = settings;
  LinkSettings.Address = settings.Address;
  LinkSettings.BlockCheck = settings.BlockCheck;
  LinkSettings.Baud = settings.Baud;
}

void TSimInstrument::SetTranscript(TTranscriptSink sink) {
  Link.SetTranscript(std::move(sink));
}

// Both baud rate and parity must match exactly; otherwise Receive reports the bytes to the link as
// line noise.
bool TSimInstrument::Hears(int lineBaud, char lineParity) const {
  return lineBaud == Settings.Baud && lineParity == Settings.Parity;
}

void TSimInstrument::Receive(std::string_view bytes, int lineBaud, char lineParity, TMillis now) {
  // Empty input counts neither as data nor as noise.
  if (bytes.empty()) {
    return;
  }
  if (Hears(lineBaud, lineParity)) {
    Link.Feed(bytes, now);
  } else {
    Link.LineNoise(now);
  }
}

void TSimInstrument::Tick(TMillis now) {
  Link.Tick(now);
  Unit.Tick(now, Program);
}

bool TSimInstrument::SelectProgram(int slot) {
  if (slot < 0 || slot >= kProgramCount) {
    return false;
  }
  Program = slot;
  Unit.OnProgramSelected();
  return true;
}

std::string TSimInstrument::IdentificationText() const {
  // A configured identification text replaces the built one entirely.
  if (!Ident.IdentText.empty()) {
    return Ident.IdentText;
  }
  std::string family = Ident.Family == kFamilyLevantis ? "LEVANTIS 2875" : "OKTAVIS 6148";
  return family + " VERSION: " + Decimal(Ident.FirmwareVersion) +
         " SN: " + ToToken(Ident.SerialNumber) + " CAL.DAT.: " + TwoDigits(Ident.CalibrationDay) +
         "." + TwoDigits(Ident.CalibrationMonth) + "." + Decimal(Ident.CalibrationYear) +
         " HW: 0x" + HexDigits(Ident.Hardware, 4);
}

// Built once on first use; codes are lower case because Execute lowers the request's code before
// lookup. A code here shadows any unit or parameter command with the same code.
const std::vector<TSimInstrument::TCommand>& TSimInstrument::Commands() {
  // clang-format off
  static const std::vector<TCommand> table = {
      {"id", &TSimInstrument::CmdIdentify},
      {"gu", &TSimInstrument::CmdReadInterface},
      {"wu", &TSimInstrument::CmdWriteInterface},
      {"rp", &TSimInstrument::CmdReadProgram},
      {"sp", &TSimInstrument::CmdSelectProgram},
      {"ip", &TSimInstrument::CmdInitialise},
      {"jp", &TSimInstrument::CmdCopyProgram},
      {"jk", &TSimInstrument::CmdCopyCalibration},
      {"ir", &TSimInstrument::CmdReadCalibration},
      {"iw", &TSimInstrument::CmdWriteCalibration},
      {"dc", &TSimInstrument::CmdCalibrate},
      {"hg", &TSimInstrument::CmdReadHelp},
      {"hs", &TSimInstrument::CmdWriteHelp},
      {"rd", &TSimInstrument::CmdReadDate},
      {"rt", &TSimInstrument::CmdReadTime},
      {"sd", &TSimInstrument::CmdWriteDate},
      {"st", &TSimInstrument::CmdWriteTime},
      {"vn", &TSimInstrument::CmdWriteAllNumeric4},
      {"zv", &TSimInstrument::CmdWriteAllNumeric5},
      {"ke", &TSimInstrument::CmdReadKinds},
      {"kb", &TSimInstrument::CmdWriteKinds},
      {"pi", &TSimInstrument::CmdProfibusVersion},
      {"er", &TSimInstrument::CmdErrorStatus},
      {"ae", &TSimInstrument::CmdDisplayUnits},
      {"as", &TSimInstrument::CmdAutoscale},
      {"re", &TSimInstrument::CmdReset},
  };
  // clang-format on
  return table;
}

TCommandResult TSimInstrument::Execute(std::string_view command, TMillis /*now*/) {
  // "hs" ends its text with a NUL that is not part of the help text.
  while (!command.empty() && command.back() == '\0') {
    command.remove_suffix(1);
  }
  // The code must stand alone or be followed by a space, so "idx" is refused while "id" and "id 1"
  // pass.
  if (command.size() < 2 || (command.size() > 2 && command[2] != ' ')) {
    return TCommandResult::Refused();
  }
  std::string code = LowerAscii(command.substr(0, 2));
  // Kept after the NUL trimming and before splitting, for handlers that need the text unsplit.
  RawCommandText = std::string(command);
  std::vector<std::string> args = SplitFields(command.substr(2));
  TCommandResult result = TCommandResult::Refused();
  for (const auto& entry : Commands()) {
    // The handler's bool return is ignored; whatever it wrote into result, starting from Refused,
    // is the answer.
    if (entry.Code == code) {
      (this->*entry.Handler)(args, result);
      return result;
    }
  }
  if (Unit.Handle(code, args, Program, result)) {
    return result;
  }
  if (ParameterCommand(code, args, result)) {
    return result;
  }
  return TCommandResult::Refused();
}

bool TSimInstrument::Available(const TParameterDef& def) const {
  if (FirmwareLevel(Ident.FirmwareVersion) < def.MinLevel) {
    return false;
  }
  return !def.NeedsProfibus || HasProfibus();
}

bool TSimInstrument::ParameterCommand(std::string_view code, const std::vector<std::string>& args,
                                      TCommandResult& result) {
  std::string_view first = args.empty() ? std::string_view() : std::string_view(args[0]);
  // The query form is tried before the set form, with the same code and first field.
  for (bool isQuery : {true, false}) {
    const TParameterDef* def = FindParameterByCommand(code, first, isQuery, Ident.Family);
    if (def == nullptr) {
      continue;
    }
    // Once a definition matches, the command counts as handled even when refused, so no further
    // lookup follows.
    result = TCommandResult::Refused();
    if (!Available(*def)) {
      return true;
    }
    int slot = def->Scope == TScope::Common ? kCommonSlot : Program;
    std::string key(def->Key);
    std::size_t used = 0;
    // With a selector the first field picked the definition, so it is not part of the value; with
    // entries it must be a number from 1 to Entries and selects a per-entry key.
    if (!def->Selector.empty()) {
      used = 1;
    } else if (def->Entries > 0) {
      int64_t entry = 0;
      if (!IntegerArgument(args, 0, 1, def->Entries, entry)) {
        return true;
      }
      key = EntryKey(def->Key, static_cast<int>(entry));
      used = 1;
    }
    if (isQuery) {
      // A query with more fields than the selector or entry number is refused.
      if (args.size() == used) {
        result = TCommandResult::Text(Store.Get(key, slot));
      }
      return true;
    }
    std::vector<std::string> value(args.begin() + static_cast<std::ptrdiff_t>(used), args.end());
    if (!Store.Set(key, slot, JoinFields(value))) {
      return true;
    }
    // Only program values mark the active program as initialised; common values leave it as it
    // was.
    if (slot != kCommonSlot) {
      Touch();
    }
    // A change to a window or its statistics clears the collected statistics of that entry in the
    // active program.
    if (def->Key == "window" || def->Key == "statistics") {
      int64_t entry = 0;
      ParseInteger(args[0], entry);
      Unit.ClearStatistics(Program, static_cast<int>(entry));
    }
    result = TCommandResult::Accepted();
    return true;
  }
  return false;
}

std::string TSimInstrument::StateText() const {
  // Any parity other than 'E' or 'O' is shown as N.
  const char* parity = Settings.Parity == 'E' ? "E" : Settings.Parity == 'O' ? "O" : "N";
  return "address " + TwoDigits(Settings.Address) + ": " + IdentificationText() + "\n  interface " +
         Decimal(Settings.Connection) + ", " + Decimal(Settings.Baud) + " baud, parity " + parity +
         ", block check " + (Settings.BlockCheck ? "on" : "off") + "; program " + Decimal(Program) +
         " \"" + Store.Get("name", Program) + "\"" +
         (Store.Get("lcd-update", kCommonSlot) == "0" ? "; display update off (\"de 0\")" : "") +
         "\n  " + Unit.StateText() +
         "\n  faults: " + Decimal(static_cast<int64_t>(FaultPlan.AllRules().size())) + " rule(s)";
}

}  // namespace trivalon::sim

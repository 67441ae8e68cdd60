#include "sim/instrument.h"

#include <algorithm>
#include <ctime>

#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

bool IntArgument(const std::vector<std::string>& args, std::size_t index, int64_t low, int64_t high,
                 int64_t& value) {
  return index < args.size() && ParseInteger(args[index], value) && value >= low && value <= high;
}

std::string TwoDigits(int value) {
  std::string text = Decimal(value);
  return text.size() < 2 ? "0" + text : text;
}

bool ValidBaud(int64_t baud) {
  return baud == 9600 || baud == 19200 || baud == 38400 || baud == 57600;
}

std::tm BrokenDown(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm fields{};
  gmtime_r(&t, &fields);
  return fields;
}

}  // namespace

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
  SetInterface(config.Interface);
  for (const auto& rule : config.Faults) {
    FaultPlan.Add(rule);
  }
}

bool TSimInstrument::ApplyParameters(const TInstrumentConfig& config, std::string& error) {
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

bool TSimInstrument::Hears(int lineBaud, char lineParity) const {
  return lineBaud == Settings.Baud && lineParity == Settings.Parity;
}

void TSimInstrument::Receive(std::string_view bytes, int lineBaud, char lineParity, TMillis now) {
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

std::string TSimInstrument::IdentificationText() const {
  if (!Ident.IdentText.empty()) {
    return Ident.IdentText;
  }
  std::string family = Ident.Family == kFamilyLevantis ? "LEVANTIS 2875" : "OKTAVIS 6148";
  return family + " VERSION: " + Decimal(Ident.FirmwareVersion) +
         " SN: " + ToToken(Ident.SerialNumber) + " CAL.DAT.: " + TwoDigits(Ident.CalibrationDay) +
         "." + TwoDigits(Ident.CalibrationMonth) + "." + Decimal(Ident.CalibrationYear) +
         " HW: 0x" + HexDigits(Ident.Hardware, 4);
}

const std::vector<TSimInstrument::TCommand>& TSimInstrument::Commands() {
  // clang-format off
  static const std::vector<TCommand> table = {
      {"id", &TSimInstrument::CmdIdentify},
      {"gu", &TSimInstrument::CmdReadInterface},
      {"wu", &TSimInstrument::CmdWriteInterface},
      {"rp", &TSimInstrument::CmdReadProgram},
      {"sp", &TSimInstrument::CmdSelectProgram},
      {"ip", &TSimInstrument::CmdInitialise},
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
  if (command.size() < 2 || (command.size() > 2 && command[2] != ' ')) {
    return TCommandResult::Refused();
  }
  std::string code = LowerAscii(command.substr(0, 2));
  RawCommandText = std::string(command);
  std::vector<std::string> args = SplitFields(command.substr(2));
  TCommandResult result = TCommandResult::Refused();
  for (const auto& entry : Commands()) {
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
  for (bool isQuery : {true, false}) {
    const TParameterDef* def = FindParameterByCommand(code, first, isQuery, Ident.Family);
    if (def == nullptr) {
      continue;
    }
    result = TCommandResult::Refused();
    if (!Available(*def)) {
      return true;
    }
    int slot = def->Scope == TScope::Common ? kCommonSlot : Program;
    std::string key(def->Key);
    std::size_t used = 0;
    if (!def->Selector.empty()) {
      used = 1;
    } else if (def->Entries > 0) {
      int64_t entry = 0;
      if (!IntArgument(args, 0, 1, def->Entries, entry)) {
        return true;
      }
      key = EntryKey(def->Key, static_cast<int>(entry));
      used = 1;
    }
    if (isQuery) {
      if (args.size() == used) {
        result = TCommandResult::Text(Store.Get(key, slot));
      }
      return true;
    }
    std::vector<std::string> value(args.begin() + static_cast<std::ptrdiff_t>(used), args.end());
    if (!Store.Set(key, slot, JoinFields(value))) {
      return true;
    }
    if (slot != kCommonSlot) {
      Touch();
    }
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

bool TSimInstrument::CmdIdentify(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    result = TCommandResult::Text(IdentificationText());
  }
  return true;
}

bool TSimInstrument::CmdReadInterface(const std::vector<std::string>& args,
                                      TCommandResult& result) {
  if (!args.empty()) {
    return true;
  }
  const char* parity = Settings.Parity == 'E' ? "1 0" : Settings.Parity == 'O' ? "1 1" : "0 0";
  result = TCommandResult::Text(Decimal(Settings.Connection) + ' ' + Decimal(Settings.Baud) + ' ' +
                                parity + ' ' + Decimal(Settings.Address) + ' ' +
                                (Settings.BlockCheck ? "1" : "0"));
  return true;
}

bool TSimInstrument::CmdWriteInterface(const std::vector<std::string>& args,
                                       TCommandResult& result) {
  int64_t connection = 0, baud = 0, parityOn = 0, parityOdd = 0, address = 0, blockCheck = 0;
  if (args.size() != 6 || !IntArgument(args, 0, 0, 2, connection) ||
      !IntArgument(args, 1, 0, 1000000, baud) || !ValidBaud(baud) ||
      !IntArgument(args, 2, 0, 1, parityOn) || !IntArgument(args, 3, 0, 1, parityOdd) ||
      (parityOn == 0 && parityOdd == 1) || !IntArgument(args, 4, 0, 99, address) ||
      !IntArgument(args, 5, 0, 1, blockCheck)) {
    return true;
  }
  // The engine sends the ACK after this returns, on the line the master
  // spoke on; every later frame must arrive at the new settings.
  TInterfaceSettings next;
  next.Connection = static_cast<int>(connection);
  next.Baud = static_cast<int>(baud);
  next.Parity = parityOn == 0 ? 'N' : (parityOdd == 1 ? 'O' : 'E');
  next.Address = static_cast<int>(address);
  next.BlockCheck = blockCheck == 1;
  SetInterface(next);
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdReadProgram(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    result = TCommandResult::Text(Decimal(Program) + ' ' + Store.Get("name", Program));
  }
  return true;
}

bool TSimInstrument::CmdSelectProgram(const std::vector<std::string>& args,
                                      TCommandResult& result) {
  int64_t slot = 0;
  if (args.empty() || !IntArgument(args, 0, 0, kProgramCount - 1, slot)) {
    return true;
  }
  Program = static_cast<int>(slot);
  Unit.OnProgramSelected();
  if (args.size() > 1) {
    // The name is the rest of the command; blanks travel as '_'.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    std::string name = ToToken(JoinFields(rest));
    Store.Put("name", Program, name.substr(0, 13));
    Touch();
  }
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdInitialise(const std::vector<std::string>& args, TCommandResult& result) {
  if (!args.empty()) {
    return true;
  }
  TProgramData& program = Store.Program(Program);
  if (program.Initialised) {
    result = TCommandResult::Accepted();
    return true;
  }
  // An uninitialised program is cleared and refused, so that the master
  // writes the ten default windows; the first value written makes it
  // initialised.
  Store.ClearProgram(Program);
  for (int n = 1; n <= kWindowCount; ++n) {
    Unit.ClearStatistics(Program, n);
  }
  return true;
}

bool TSimInstrument::CmdReadCalibration(const std::vector<std::string>& args,
                                        TCommandResult& result) {
  if (args.empty()) {
    result = TCommandResult::Text(Store.Get("calibration", Program));
  }
  return true;
}

bool TSimInstrument::CmdWriteCalibration(const std::vector<std::string>& args,
                                         TCommandResult& result) {
  int64_t interval = 0;
  if (args.size() != 1 || !IntArgument(args, 0, -1, 127, interval)) {
    return true;
  }
  std::vector<std::string> fields = SplitFields(Store.Get("calibration", Program));
  fields.resize(4, "0");
  fields[0] = Decimal(interval);
  Store.Put("calibration", Program, JoinFields(fields));
  Touch();
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdCalibrate(const std::vector<std::string>& args, TCommandResult& result) {
  if (!args.empty()) {
    return true;
  }
  std::tm today = BrokenDown(LocalSeconds());
  std::vector<std::string> fields = SplitFields(Store.Get("calibration", Program));
  fields.resize(4, "0");
  fields[1] = Decimal(today.tm_mday);
  fields[2] = Decimal(today.tm_mon + 1);
  fields[3] = Decimal(today.tm_year + 1900);
  Store.Put("calibration", Program, JoinFields(fields));
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdReadHelp(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t slot = 0, window = 0, piece = 0;
  if (args.size() != 3 || !IntArgument(args, 0, 0, kProgramCount - 1, slot) ||
      !IntArgument(args, 1, 1, kWindowCount, window) ||
      !IntArgument(args, 2, 0, kHelpPieces - 1, piece)) {
    return true;
  }
  const auto& help = Store.Program(static_cast<int>(slot)).Help;
  result = TCommandResult::Text(
      help[static_cast<std::size_t>(window - 1)][static_cast<std::size_t>(piece)]);
  return true;
}

bool TSimInstrument::CmdWriteHelp(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t slot = 0, window = 0, piece = 0;
  if (args.size() < 3 || !IntArgument(args, 0, 0, kProgramCount - 1, slot) ||
      !IntArgument(args, 1, 1, kWindowCount, window) ||
      !IntArgument(args, 2, 0, kHelpPieces - 1, piece)) {
    return true;
  }
  // The text is everything after the third argument as sent, blanks
  // included; an instrument line holds 40 characters.
  std::string_view rest = RawCommandText;
  rest.remove_prefix(2);
  for (int k = 0; k < 3; ++k) {
    while (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
    }
    while (!rest.empty() && rest.front() != ' ') {
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty()) {
    rest.remove_prefix(1);
  }
  std::string text(rest.substr(0, 40));
  Store.Program(static_cast<int>(slot))
      .Help[static_cast<std::size_t>(window - 1)][static_cast<std::size_t>(piece)] = text;
  result = TCommandResult::Accepted();
  return true;
}

int64_t TSimInstrument::LocalSeconds() const {
  std::time_t t = static_cast<std::time_t>(WallClock());
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int64_t>(timegm(&local)) + ClockOffset;
}

bool TSimInstrument::CmdReadDate(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    std::tm now = BrokenDown(LocalSeconds());
    result = TCommandResult::Text(Decimal(now.tm_mday) + ' ' + Decimal(now.tm_mon + 1) + ' ' +
                                  Decimal(now.tm_year + 1900));
  }
  return true;
}

bool TSimInstrument::CmdReadTime(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    std::tm now = BrokenDown(LocalSeconds());
    result = TCommandResult::Text(Decimal(now.tm_hour) + ' ' + Decimal(now.tm_min) + ' ' +
                                  Decimal(now.tm_sec));
  }
  return true;
}

bool TSimInstrument::CmdWriteDate(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t day = 0, month = 0, year = 0;
  if (args.size() != 3 || !IntArgument(args, 0, 1, 31, day) ||
      !IntArgument(args, 1, 1, 12, month) || !IntArgument(args, 2, 1980, 2079, year)) {
    return true;
  }
  int64_t before = LocalSeconds();
  std::tm fields = BrokenDown(before);
  fields.tm_mday = static_cast<int>(day);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_year = static_cast<int>(year - 1900);
  ClockOffset += static_cast<int64_t>(timegm(&fields)) - before;
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdWriteTime(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t hour = 0, minute = 0, second = 0;
  if (args.size() != 3 || !IntArgument(args, 0, 0, 23, hour) ||
      !IntArgument(args, 1, 0, 59, minute) || !IntArgument(args, 2, 0, 59, second)) {
    return true;
  }
  int64_t before = LocalSeconds();
  std::tm fields = BrokenDown(before);
  fields.tm_hour = static_cast<int>(hour);
  fields.tm_min = static_cast<int>(minute);
  fields.tm_sec = static_cast<int>(second);
  ClockOffset += static_cast<int64_t>(timegm(&fields)) - before;
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::WriteAllEntries(std::string_view key, const std::vector<std::string>& args) {
  if (args.size() != 10) {
    return false;
  }
  std::vector<std::string> normal(10);
  for (std::size_t i = 0; i < 10; ++i) {
    if (!NormaliseValue("i", args[i], normal[i])) {
      return false;
    }
  }
  for (std::size_t i = 0; i < 10; ++i) {
    Store.Put(EntryKey(key, static_cast<int>(i + 1)), Program, normal[i]);
  }
  Touch();
  return true;
}

bool TSimInstrument::CmdWriteAllNumeric4(const std::vector<std::string>& args,
                                         TCommandResult& result) {
  if (FirmwareLevel(Ident.FirmwareVersion) >= 1 && WriteAllEntries("values-n", args)) {
    result = TCommandResult::Accepted();
  }
  return true;
}

bool TSimInstrument::CmdWriteAllNumeric5(const std::vector<std::string>& args,
                                         TCommandResult& result) {
  if (Ident.Family == kFamilyLevantis && WriteAllEntries("values-5", args)) {
    result = TCommandResult::Accepted();
  }
  return true;
}

bool TSimInstrument::CmdReadKinds(const std::vector<std::string>& args, TCommandResult& result) {
  if (!args.empty()) {
    return true;
  }
  std::vector<std::string> kinds;
  for (int n = 1; n <= kWindowCount; ++n) {
    std::vector<std::string> fields = SplitFields(Store.Get(EntryKey("window", n), Program));
    kinds.push_back(fields.empty() ? "0" : fields[0]);
  }
  result = TCommandResult::Text(JoinFields(kinds));
  return true;
}

bool TSimInstrument::CmdWriteKinds(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.size() != kWindowCount) {
    return true;
  }
  std::vector<int64_t> kinds(kWindowCount);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!ParseInteger(args[i], kinds[i]) || kinds[i] < 0 || kinds[i] > 11) {
      return true;
    }
  }
  for (int n = 1; n <= kWindowCount; ++n) {
    std::vector<std::string> fields = SplitFields(Store.Get(EntryKey("window", n), Program));
    fields[0] = Decimal(kinds[static_cast<std::size_t>(n - 1)]);
    Store.Put(EntryKey("window", n), Program, JoinFields(fields));
    Unit.ClearStatistics(Program, n);
  }
  Touch();
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdProfibusVersion(const std::vector<std::string>& args,
                                        TCommandResult& result) {
  if (args.empty() && HasProfibus()) {
    result = TCommandResult::Text("DPV0 1.20");
  }
  return true;
}

bool TSimInstrument::CmdErrorStatus(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    result = TCommandResult::Text("0");
  }
  return true;
}

bool TSimInstrument::CmdDisplayUnits(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    result = TCommandResult::Text(Store.Get("units", Program));
  }
  return true;
}

bool TSimInstrument::CmdAutoscale(const std::vector<std::string>& args, TCommandResult& result) {
  if (!args.empty()) {
    return true;
  }
  // The display zoom takes the last curve's range; without a curve the
  // zoom stays as it is.
  const TMeasurement& last = Unit.Last();
  if (last.Valid && last.Curve.Size() > 0) {
    double xLow = last.Curve.X(0), xHigh = xLow, yLow = last.Curve.Y(0), yHigh = yLow;
    for (std::size_t i = 1; i < last.Curve.Size(); ++i) {
      xLow = std::min(xLow, last.Curve.X(i));
      xHigh = std::max(xHigh, last.Curve.X(i));
      yLow = std::min(yLow, last.Curve.Y(i));
      yHigh = std::max(yHigh, last.Curve.Y(i));
    }
    Store.Put("zoom", Program,
              Fixed6(xLow) + ' ' + Fixed6(xHigh) + ' ' + Fixed6(yLow) + ' ' + Fixed6(yHigh));
  }
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdReset(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    result = TCommandResult::Accepted();
  }
  return true;
}

std::string TSimInstrument::StateText() const {
  const char* parity = Settings.Parity == 'E' ? "E" : Settings.Parity == 'O' ? "O" : "N";
  return "address " + TwoDigits(Settings.Address) + ": " + IdentificationText() + "\n  interface " +
         Decimal(Settings.Connection) + ", " + Decimal(Settings.Baud) + " baud, parity " + parity +
         ", block check " + (Settings.BlockCheck ? "on" : "off") + "; program " + Decimal(Program) +
         " \"" + Store.Get("name", Program) + "\"\n  " + Unit.StateText() +
         "\n  faults: " + Decimal(static_cast<int64_t>(FaultPlan.AllRules().size())) + " rule(s)";
}

}  // namespace trivalon::sim

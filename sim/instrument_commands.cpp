// The instrument's own commands: those with a shape of their own that the
// generic query/set pairs of the parameter table do not cover.

#include <algorithm>
#include <ctime>

#include "sim/instrument.h"
#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

// Only these four rates pass; CmdWriteInterface applies this after the range check, so 4800 or
// 115200 leave the settings unchanged.
bool ValidBaud(int64_t baud) {
  return baud == 9600 || baud == 19200 || baud == 38400 || baud == 57600;
}

// Splits seconds into calendar fields read as UTC; fed from LocalSeconds, which already carries
// the local offset, the fields come out as the simulated local date and time.
std::tm BrokenDown(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm fields{};
  gmtime_r(&t, &fields);
  return fields;
}

}  // namespace

// With any argument the result is left as the caller passed it; only the bare command gets the
// identification text.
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
  // Parity is reported as the two flags "wu" takes, enabled then odd: 'E' gives "1 0", 'O' gives
  // "1 1" and 'N' gives "0 0".
  const char* parity = Settings.Parity == 'E' ? "1 0" : Settings.Parity == 'O' ? "1 1" : "0 0";
  result = TCommandResult::Text(Decimal(Settings.Connection) + ' ' + Decimal(Settings.Baud) + ' ' +
                                parity + ' ' + Decimal(Settings.Address) + ' ' +
                                (Settings.BlockCheck ? "1" : "0"));
  return true;
}

bool TSimInstrument::CmdWriteInterface(const std::vector<std::string>& args,
                                       TCommandResult& result) {
  int64_t connection = 0, baud = 0, parityOn = 0, parityOdd = 0, address = 0, blockCheck = 0;
  // Every argument is checked before anything changes; a rate inside 0..1000000 that is not one of
  // the four still fails, and odd parity without parity enabled is refused.
  if (args.size() != 6 || !IntegerArgument(args, 0, 0, 2, connection) ||
      !IntegerArgument(args, 1, 0, 1000000, baud) || !ValidBaud(baud) ||
      !IntegerArgument(args, 2, 0, 1, parityOn) || !IntegerArgument(args, 3, 0, 1, parityOdd) ||
      (parityOn == 0 && parityOdd == 1) || !IntegerArgument(args, 4, 0, 99, address) ||
      !IntegerArgument(args, 5, 0, 1, blockCheck)) {
    return true;
  }
  // The engine sends the ACK after this returns, on the line the master
  // spoke on; every later frame must arrive at the new settings.
  TInterfaceSettings next;
  next.Connection = static_cast<int>(connection);
  next.Baud = static_cast<int>(baud);
  // Example: arguments 1 19200 1 1 5 0 give parity 'O', address 5 and no block check; the parity
  // pair 1 0 gives 'E'.
  next.Parity = parityOn == 0 ? 'N' : (parityOdd == 1 ? 'O' : 'E');
  next.Address = static_cast<int>(address);
  next.BlockCheck = blockCheck == 1;
  SetInterface(next);
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdReadProgram(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    // The reply is the slot number, a blank and the name stored for that slot.
    result = TCommandResult::Text(Decimal(Program) + ' ' + Store.Get("name", Program));
  }
  return true;
}

bool TSimInstrument::CmdSelectProgram(const std::vector<std::string>& args,
                                      TCommandResult& result) {
  int64_t slot = 0;
  // A missing or out-of-range slot leaves the selection and the result untouched.
  if (args.empty() || !IntegerArgument(args, 0, 0, kProgramCount - 1, slot)) {
    return true;
  }
  // The name below is stored for the program current after this call, and only when text follows
  // the slot.
  SelectProgram(static_cast<int>(slot));
  if (args.size() > 1) {
    // The name is the rest of the command; blanks travel as '_'.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    std::string name = ToToken(JoinFields(rest));
    // Names longer than 13 characters are cut, and Touch follows the stored name.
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
  // An initialised program is acknowledged as it is; nothing is cleared.
  if (program.Initialised) {
    result = TCommandResult::Accepted();
    return true;
  }
  // An uninitialised program is cleared and refused, so that the master
  // writes the ten default windows; the first value written makes it
  // initialised.
  Store.ClearProgram(Program);
  // The program's statistics go with its values, and the result stays as passed in.
  Unit.ClearProgramStatistics(Program);
  return true;
}

bool TSimInstrument::CmdCopyProgram(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t from = 0, to = 0;
  if (args.size() != 2 || !IntegerArgument(args, 0, 0, kProgramCount - 1, from) ||
      !IntegerArgument(args, 1, 0, kProgramCount - 1, to)) {
    return true;
  }
  // Copying a slot onto itself is acknowledged without touching values or statistics.
  if (from != to) {
    Store.CopyProgram(static_cast<int>(from), static_cast<int>(to));
    // The copied windows are other windows: their statistics start afresh.
    Unit.ClearProgramStatistics(static_cast<int>(to));
  }
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdCopyCalibration(const std::vector<std::string>& args,
                                        TCommandResult& result) {
  int64_t from = 0, to = 0;
  if (args.size() != 2 || !IntegerArgument(args, 0, 0, kProgramCount - 1, from) ||
      !IntegerArgument(args, 1, 0, kProgramCount - 1, to)) {
    return true;
  }
  // A calibration holds only together with the sensor settings it was made
  // with, so those travel with it.
  static constexpr std::string_view kCalibrationKeys[] = {
      "input-x",       "input-y",     "shunt",  "calibration-x",
      "calibration-y", "calibration", "tara-x", "tara-y"};
  // Each key is copied from the source slot even when both slots are the same; the target is then
  // marked initialised, so CmdInitialise no longer clears it.
  for (std::string_view key : kCalibrationKeys) {
    Store.Put(key, static_cast<int>(to), Store.Get(key, static_cast<int>(from)));
  }
  Store.Program(static_cast<int>(to)).Initialised = true;
  result = TCommandResult::Accepted();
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
  // The stored calibration holds four fields: this interval, then the day, month and year that
  // CmdCalibrate writes.
  if (args.size() != 1 || !IntegerArgument(args, 0, -1, 127, interval)) {
    return true;
  }
  std::vector<std::string> fields = SplitFields(Store.Get("calibration", Program));
  // Pads a short or empty entry with "0" fields and drops any beyond four; a stored "12" written
  // with interval 6 ends as the fields 6, 0, 0, 0.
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
  // The date comes from the simulated clock, so an earlier date or time write shifts it too.
  std::tm today = BrokenDown(LocalSeconds());
  std::vector<std::string> fields = SplitFields(Store.Get("calibration", Program));
  fields.resize(4, "0");
  fields[1] = Decimal(today.tm_mday);
  // tm_mon counts from 0 and tm_year from 1900: March 2025 is tm_mon 2 and tm_year 125, stored as
  // 3 and 2025.
  fields[2] = Decimal(today.tm_mon + 1);
  fields[3] = Decimal(today.tm_year + 1900);
  Store.Put("calibration", Program, JoinFields(fields));
  Touch();
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdReadHelp(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t slot = 0, window = 0, piece = 0;
  if (args.size() != 3 || !IntegerArgument(args, 0, 0, kProgramCount - 1, slot) ||
      !IntegerArgument(args, 1, 1, kWindowCount, window) ||
      !IntegerArgument(args, 2, 0, kHelpPieces - 1, piece)) {
    return true;
  }
  // The window arrives 1-based and is indexed from 0; the piece is 0-based throughout.
  const auto& help = Store.Program(static_cast<int>(slot)).Help;
  result = TCommandResult::Text(
      help[static_cast<std::size_t>(window - 1)][static_cast<std::size_t>(piece)]);
  return true;
}

bool TSimInstrument::CmdWriteHelp(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t slot = 0, window = 0, piece = 0;
  if (args.size() < 3 || !IntegerArgument(args, 0, 0, kProgramCount - 1, slot) ||
      !IntegerArgument(args, 1, 1, kWindowCount, window) ||
      !IntegerArgument(args, 2, 0, kHelpPieces - 1, piece)) {
    return true;
  }
  // The text is everything after the third argument as sent, blanks
  // included; an instrument line holds 40 characters.
  std::string_view rest = RawCommandText;
  // Skips the two-letter command code.
  rest.remove_prefix(2);
  // Each pass skips blanks and then one token: slot, window, then piece.
  for (int k = 0; k < 3; ++k) {
    while (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
    }
    while (!rest.empty() && rest.front() != ' ') {
      rest.remove_prefix(1);
    }
  }
  // Only the single separator after the piece goes; "wh 2 5 0 Press  start" stores "Press  start",
  // while a second blank before the text would be kept.
  if (!rest.empty()) {
    rest.remove_prefix(1);
  }
  // Anything past 40 characters is cut.
  std::string text(rest.substr(0, 40));
  Store.Program(static_cast<int>(slot))
      .Help[static_cast<std::size_t>(window - 1)][static_cast<std::size_t>(piece)] = text;
  result = TCommandResult::Accepted();
  return true;
}

// localtime_r then timegm gives the local wall-clock time counted as if it were UTC, so BrokenDown
// reads the local fields back without any zone; ClockOffset adds the shift set by the date and
// time commands.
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
  if (args.size() != 3 || !IntegerArgument(args, 0, 1, 31, day) ||
      !IntegerArgument(args, 1, 1, 12, month) || !IntegerArgument(args, 2, 1980, 2079, year)) {
    return true;
  }
  // Only the date fields change; the time of day comes from the current reading.
  int64_t before = LocalSeconds();
  std::tm fields = BrokenDown(before);
  fields.tm_mday = static_cast<int>(day);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_year = static_cast<int>(year - 1900);
  // The offset grows by the difference between the new and old readings, so the clock runs on from
  // the new date; setting the next day adds 86400 seconds.
  ClockOffset += static_cast<int64_t>(timegm(&fields)) - before;
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdWriteTime(const std::vector<std::string>& args, TCommandResult& result) {
  int64_t hour = 0, minute = 0, second = 0;
  if (args.size() != 3 || !IntegerArgument(args, 0, 0, 23, hour) ||
      !IntegerArgument(args, 1, 0, 59, minute) || !IntegerArgument(args, 2, 0, 59, second)) {
    return true;
  }
  int64_t before = LocalSeconds();
  std::tm fields = BrokenDown(before);
  fields.tm_hour = static_cast<int>(hour);
  fields.tm_min = static_cast<int>(minute);
  fields.tm_sec = static_cast<int>(second);
  // Moving from 10:00:00 to 10:30:00 adds 1800 seconds here, and the date is kept.
  ClockOffset += static_cast<int64_t>(timegm(&fields)) - before;
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::WriteAllEntries(std::string_view key, const std::vector<std::string>& args) {
  if (args.size() != 10) {
    return false;
  }
  // Every one of the ten values is normalised before any is stored, so one bad value leaves all
  // ten entries as they were; the entries are numbered 1 to 10 under the given key.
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
  // The command is taken only from firmware level 1 on; below that, or with a bad value, the
  // result stays as passed in.
  if (FirmwareLevel(Ident.FirmwareVersion) >= 1 && WriteAllEntries("values-n", args)) {
    result = TCommandResult::Accepted();
  }
  return true;
}

bool TSimInstrument::CmdWriteAllNumeric5(const std::vector<std::string>& args,
                                         TCommandResult& result) {
  // Only instruments whose family is kFamilyLevantis take this command.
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
    // The kind is the first field of each window entry; an empty entry reports "0".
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
    // Every kind must lie in 0..11 before any window changes.
    if (!ParseInteger(args[i], kinds[i]) || kinds[i] < 0 || kinds[i] > 11) {
      return true;
    }
  }
  for (int n = 1; n <= kWindowCount; ++n) {
    std::vector<std::string> fields = SplitFields(Store.Get(EntryKey("window", n), Program));
    fields[0] = Decimal(kinds[static_cast<std::size_t>(n - 1)]);
    Store.Put(EntryKey("window", n), Program, JoinFields(fields));
    // The window's statistics are cleared for every window, even where the kind is unchanged.
    Unit.ClearStatistics(Program, n);
  }
  Touch();
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdProfibusVersion(const std::vector<std::string>& args,
                                        TCommandResult& result) {
  // Without Profibus the command gets no reply text.
  if (args.empty() && HasProfibus()) {
    result = TCommandResult::Text("DPV0 1.20");
  }
  return true;
}

bool TSimInstrument::CmdErrorStatus(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    // The reply is always "0"; nothing is checked.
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
  // Min and max are taken over every curve point, separately for x and y; points (0,1), (2,-3) and
  // (5,4) give the zoom 0 5 -3 4 in Fixed6 form.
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
  // Acknowledged whether or not the zoom changed.
  result = TCommandResult::Accepted();
  return true;
}

bool TSimInstrument::CmdReset(const std::vector<std::string>& args, TCommandResult& result) {
  if (args.empty()) {
    // Only acknowledges; no state is reset here.
    result = TCommandResult::Accepted();
  }
  return true;
}

}  // namespace trivalon::sim

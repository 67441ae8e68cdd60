// The replies of the commands that read or steer measurements.

#include <algorithm>

#include "sim/measurement.h"
#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

// True only when index lies within args and ParseInteger accepts that argument.
bool ArgumentInt(const std::vector<std::string>& args, std::size_t index, int64_t& value) {
  return index < args.size() && ParseInteger(args[index], value);
}

// One argument, an integer in low..high.
bool SingleArgument(const std::vector<std::string>& args, int64_t low, int64_t high,
                    int64_t& value) {
  // Exactly one argument is required; for example "em 2" or "em 1 1" is refused.
  return args.size() == 1 && ArgumentInt(args, 0, value) && value >= low && value <= high;
}

// Four six-decimal numbers joined by spaces: mean, deviation, minimum and maximum.
std::string SummaryText(const TValueSummary& s) {
  return Fixed6(s.Mean) + ' ' + Fixed6(s.Deviation) + ' ' + Fixed6(s.Min) + ' ' + Fixed6(s.Max);
}

}  // namespace

// Returns false only for a code it does not know; otherwise true with result set to a reply or a
// refusal. The replies "br", "ge", "gv", "qc", "ka" and "xs" clear Pending; "fc", "gr", "av" and
// the others leave it set.
bool TMeasurementUnit::Handle(std::string_view code, const std::vector<std::string>& args,
                              int program, TCommandResult& result) {
  const TMeasurement& m = Current;
  const TCommandResult refused = TCommandResult::Refused();
  int64_t n = 0;

  if (code == "ms") {
    // Reports the pending flag, the program passed in and the running piece count, for example "1
    // 3 42"; any argument is refused.
    result = args.empty() ? TCommandResult::Text(Decimal(Pending ? 1 : 0) + ' ' + Decimal(program) +
                                                 ' ' + Decimal(Piece))
                          : refused;
  } else if (code == "em" || code == "sr") {
    if (!SingleArgument(args, 0, 1, n)) {
      result = refused;
    } else if (code == "em") {
      // Disabling measuring makes IsReady false, so Tick drops parts and Trigger refuses them.
      Enabled = n == 1;
      result = TCommandResult::Accepted();
    } else {
      ReadyMode = n == 1;
      // Leaving ready mode releases any hold at once, so parts are accepted again without a
      // separate "rf".
      if (!ReadyMode) {
        Held = false;
      }
      result = TCommandResult::Accepted();
    }
  } else if (code == "fr") {
    result = TCommandResult::Text(ReadyMode ? "1" : "0");
  } else if (code == "rf") {
    // Releases the hold that Measure sets in ready mode; ReadyMode is unchanged, so the next
    // measurement holds again.
    Held = false;
    result = TCommandResult::Accepted();
  } else if (code == "qa" || code == "qb") {
    // Arguments are joined and tokenised, then cut to 63 characters; an empty text makes the next
    // Measure fall back to the configured batch or to the generated serial.
    std::string text = ToToken(JoinFields(args));
    (code == "qa" ? DataFieldA : DataFieldB) = text.substr(0, 63);
    result = TCommandResult::Accepted();
  } else if (code == "ei") {
    auto [x, y] = UnitTexts(program);
    result = TCommandResult::Text(x + ' ' + y);
  } else if (code == "br" || code == "ge") {
    if (!m.Valid) {
      result = refused;
    } else {
      // Reading the measurement clears Pending, which "ms" then reports as 0.
      Pending = false;
      if (code == "br") {
        result = TCommandResult::Text(Decimal(m.Program) + ' ' + ToToken(m.Name) + ' ' +
                                      Decimal(m.Piece) + ' ' + Decimal(m.Result) + ' ' + m.Batch +
                                      ' ' + m.Serial);
      } else {
        result = TCommandResult::Text(Decimal(m.Piece) + ' ' + Decimal(m.Program) + ' ' +
                                      Decimal(static_cast<int64_t>(m.Curve.Size())) + ' ' +
                                      Decimal(m.Result));
      }
    }
  } else if (code == "fc") {
    const TCurvePoints& p = m.Points;
    // The order is LastX/Y, MaxXX/XY, MinYX/YY, MaxYX/YY, which differs from the order of display
    // codes 1 to 8.
    result = m.Valid ? TCommandResult::Text(Fixed6(p.LastX) + ' ' + Fixed6(p.LastY) + ' ' +
                                            Fixed6(p.MaxXX) + ' ' + Fixed6(p.MaxXY) + ' ' +
                                            Fixed6(p.MinYX) + ' ' + Fixed6(p.MinYY) + ' ' +
                                            Fixed6(p.MaxYX) + ' ' + Fixed6(p.MaxYY))
                     : refused;
  } else if (code == "gr") {
    // Window numbers are 1-based; window n reads m.Windows[n - 1].
    result =
        m.Valid && SingleArgument(args, 1, kWindowCount, n)
            ? TCommandResult::Text(WindowResultText(m.Windows[static_cast<std::size_t>(n - 1)]))
            : refused;
  } else if (code == "av") {
    // Code 0 is accepted and answers DisplayValue's 0.
    result = m.Valid && SingleArgument(args, 0, kLastDisplayCode, n)
                 ? TCommandResult::Text(Fixed6(DisplayValue(static_cast<int>(n))))
                 : refused;
  } else if (code == "rk") {
    result = args.empty() ? ClassifierReply() : refused;
  } else if (code == "gv" || code == "qc" || code == "ka" || code == "kx" || code == "ky") {
    result = args.empty() ? CurveTransfer(code, program) : refused;
  } else if (code == "xs" || code == "xn" || code == "xl") {
    result = args.empty() ? NormalisedTransfer(code, program) : refused;
  } else if (code == "zz" || code == "yy") {
    result = args.empty() ? DisplayValuesReply(code, program) : refused;
  } else if (code == "le" || code == "eq" || code == "se") {
    result = SwitchReply(code, args);
  } else if (code == "dr") {
    result = StatisticsReply(args, program);
  } else if (code == "gx") {
    result = WindowStatisticsReply(args, program);
  } else if (code == "mc") {
    result = CalibrationValueReply(args, program);
  } else {
    return false;
  }
  return true;
}

TCommandResult TMeasurementUnit::CurveTransfer(std::string_view code, int program) {
  const TMeasurement& m = Current;
  const int level = FirmwareLevel(Identity.FirmwareVersion);
  // "gv" always, "qc" from firmware level 1, and every transfer code including "ka", "kx" and "ky"
  // from kDeltaTransferFirmware on; a refused transfer leaves Pending as it is.
  bool available = code == "gv" || (code == "qc" && level >= 1) ||
                   Identity.FirmwareVersion >= kDeltaTransferFirmware;
  if (!m.Valid || !available) {
    return TCommandResult::Refused();
  }
  const std::string units = m.UnitX + ' ' + m.UnitY;
  if (code == "gv") {
    Pending = false;
    return TCommandResult::MultiBlock(GvBlocks(m.Curve, units));
  }
  if (code == "qc") {
    Pending = false;
    // The point limit is kMaxCurvePoints unless firmware level 2 or higher reads the program's
    // "limit" entry.
    int64_t requested = kMaxCurvePoints;
    if (level >= 2) {
      ParseInteger(Store.Get("limit", program), requested);
    }
    return TCommandResult::MultiBlock(QcBlocks(m.Curve, units, requested));
  }
  // The delta factor is 1 unless firmware level 4 or higher reads "limit2".
  int64_t factor = 1;
  if (level >= 4) {
    ParseInteger(Store.Get("limit2", program), factor);
  }
  if (code == "ka") {
    Pending = false;
    return TCommandResult::Text(KaHeader(m.Curve, units, factor));
  }
  // "kx" and "ky" send the delta blocks of one axis, "ky" selecting Y, and leave Pending set,
  // unlike "ka".
  return TCommandResult::MultiBlock(DeltaBlocks(m.Curve, factor, code == "ky"));
}

// "xs" starts a new transfer of the current curve and returns its first row; "xn" and "xl" step
// through or repeat rows kept in Normalised and are refused when Normalised reports false.
TCommandResult TMeasurementUnit::NormalisedTransfer(std::string_view code, int program) {
  // The transfer shares the pairs count "xr"/"xw" and so its firmware level.
  if (FirmwareLevel(Identity.FirmwareVersion) < 2) {
    return TCommandResult::Refused();
  }
  std::string row;
  if (code == "xs") {
    if (!Current.Valid) {
      return TCommandResult::Refused();
    }
    int64_t requested = kMaxCurvePoints;
    // Unlike "qc", "limit" is always read here because level 2 is already required.
    ParseInteger(Store.Get("limit", program), requested);
    Pending = false;
    return TCommandResult::Text(
        Normalised.Start(Current.Curve, Current.UnitX + ' ' + Current.UnitY, requested));
  }
  bool ok = code == "xn" ? Normalised.Next(row) : Normalised.Repeat(row);
  return ok ? TCommandResult::Text(row) : TCommandResult::Refused();
}

TCommandResult TMeasurementUnit::DisplayValuesReply(std::string_view code, int program) const {
  // "zz" needs firmware level 1 and "yy" the Levantis family; each answers ten values whose
  // display codes come from entries 1 to 10 of "values-n" or "values-5".
  bool available = code == "zz" ? FirmwareLevel(Identity.FirmwareVersion) >= 1
                                : Store.FamilyCode() == kFamilyLevantis;
  if (!Current.Valid || !available) {
    return TCommandResult::Refused();
  }
  std::vector<std::string> values;
  for (int k = 1; k <= 10; ++k) {
    int64_t id = 0;
    ParseInteger(Store.Get(EntryKey(code == "zz" ? "values-n" : "values-5", k), program), id);
    // A stored id of 0 or below gives 0 through DisplayValue.
    values.push_back(Fixed6(DisplayValue(static_cast<int>(id))));
  }
  return TCommandResult::Text(JoinFields(values));
}

TCommandResult TMeasurementUnit::SwitchReply(std::string_view code,
                                             const std::vector<std::string>& args) const {
  const TMeasurement& m = Current;
  if (!m.Valid || Store.FamilyCode() != kFamilyLevantis) {
    return TCommandResult::Refused();
  }
  if (code == "se") {
    int64_t n = 0;
    // Slope numbers run 1 to 20, matching the twenty slope pairs of DisplayValue.
    if (!SingleArgument(args, 1, 20, n)) {
      return TCommandResult::Refused();
    }
    if (static_cast<std::size_t>(n) > m.Slopes.size()) {
      // A slope number beyond those found answers zeros instead of a refusal.
      return TCommandResult::Text("0 0.000000 0.000000");
    }
    const TSlope& s = m.Slopes[static_cast<std::size_t>(n - 1)];
    return TCommandResult::Text(Decimal(s.State) + ' ' + Fixed6(s.X) + ' ' + Fixed6(s.Y));
  }
  if (!args.empty()) {
    return TCommandResult::Refused();
  }
  // "le" answers codes 129 to 138 and "eq" 139 to 147, after a status that is 0 only when at least
  // two slopes exist and the part is IO.
  int first = code == "le" ? 129 : 139;
  int last = code == "le" ? 138 : 147;
  bool bothEdges = m.Slopes.size() >= 2;
  std::string text = Decimal(bothEdges && m.Result == 0 ? 0 : 1);
  for (int id = first; id <= last; ++id) {
    text += ' ' + Fixed6(DisplayValue(id));
  }
  return TCommandResult::Text(text);
}

TCommandResult TMeasurementUnit::StatisticsReply(const std::vector<std::string>& args,
                                                 int program) const {
  int64_t window = 0, record = 0;
  // Two arguments are required: a window from 0 to kWindowCount and a record number of 0 or more.
  if (args.size() != 2 || !ParseInteger(args[0], window) || !ParseInteger(args[1], record) ||
      window < 0 || window > kWindowCount || record < 0) {
    return TCommandResult::Refused();
  }
  // Window 0 with record 0 gives the unit tokens and the scale text built from both gains.
  if (window == 0) {
    if (record != 0) {
      return TCommandResult::Refused();
    }
    auto [x, y] = UnitTexts(program);
    return TCommandResult::Text(x + ' ' + y + ' ' +
                                ScaleText({0, Config.Curve.XGain, 0}, {0, Config.Curve.YGain, 0}));
  }
  const auto& records = Memory.Records(program, static_cast<int>(window));
  bool enabled = StatisticsEnabled(program, static_cast<int>(window));
  // Record 0 gives a summary of window, enabled flag, capacity, stored count, IO count and NIO
  // count; for example 50 records with 3 non-zero results report 47 IO and 3 NIO.
  if (record == 0) {
    int64_t nio = std::count_if(records.begin(), records.end(),
                                [](const TStatisticRecord& r) { return r.Result != 0; });
    auto count = static_cast<int64_t>(records.size());
    return TCommandResult::Text(Decimal(window) + ' ' + Decimal(enabled ? 1 : 0) + ' ' +
                                Decimal(Memory.Capacity()) + ' ' + Decimal(count) + ' ' +
                                Decimal(count - nio) + ' ' + Decimal(nio));
  }
  // Single records are 1-based and are refused while the window's statistics are disabled, even if
  // records remain in memory.
  if (!enabled || record > static_cast<int64_t>(records.size())) {
    return TCommandResult::Refused();
  }
  const TStatisticRecord& r = records[static_cast<std::size_t>(record - 1)];
  return TCommandResult::Text(Decimal(r.Result) + ' ' + Decimal(r.Raw1) + ' ' + Decimal(r.Raw2));
}

TCommandResult TMeasurementUnit::WindowStatisticsReply(const std::vector<std::string>& args,
                                                       int program) const {
  int64_t window = 0;
  if (!SingleArgument(args, 1, kWindowCount, window)) {
    return TCommandResult::Refused();
  }
  int n = static_cast<int>(window);
  TWindowSummary s =
      Memory.Summary(program, n, WindowOf(program, n), Config.Curve.XGain, Config.Curve.YGain);
  return TCommandResult::Text(Decimal(window) + ' ' + Decimal(s.Count) + ' ' + Decimal(s.Io) + ' ' +
                              Decimal(s.Nio) + ' ' + SummaryText(s.First) + ' ' +
                              SummaryText(s.Second));
}

TCommandResult TMeasurementUnit::ClassifierReply() const {
  const TMeasurement& m = Current;
  // Only a measurement taken under a classifier function carries a classification; others are
  // refused.
  if (!m.Valid || (m.Function != kFunctionClassifyX && m.Function != kFunctionClassifyY)) {
    return TCommandResult::Refused();
  }
  return TCommandResult::Text(Decimal(m.Classification.Class) + ' ' +
                              Fixed6(m.Classification.Value));
}

TCommandResult TMeasurementUnit::CalibrationValueReply(const std::vector<std::string>& args,
                                                       int program) {
  int64_t channel = 0;
  double signal = 0;
  // Channel must be 0 or 1, and a channel-0 incremental sensor is refused through RestSignal.
  if (!SingleArgument(args, 0, 1, channel) ||
      !RestSignal(program, static_cast<int>(channel), signal)) {
    return TCommandResult::Refused();
  }
  return TCommandResult::Text(Fixed6(signal));
}

}  // namespace trivalon::sim

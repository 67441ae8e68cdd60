/*
 * Produces the measurements of a simulated instrument and reads values back out of the latest one.
 * Tick paces parts at the configured parts-per-minute rate and hands each due part to Trigger,
 * which measures only while measuring is enabled and ready mode does not hold the instrument.
 * Measure builds a curve and lets Evaluate judge it by the program's classifier or windows. It
 * then appends window records to the statistics memory and stores the result as Current with
 * Pending set. Per-program settings are read from the shared parameter store on each call, so
 * edits apply from the next part on.
 */
#include "sim/measurement.h"

#include <algorithm>
#include <cmath>

#include "common/units.h"
#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

double RoundTo6(double value) {
  return std::nearbyint(value * 1e6) / 1e6;
}

}  // namespace

TMeasurementUnit::TMeasurementUnit(const TMeasurementConfig& config, TParameterStore& store,
                                   const TIdentity& identity, uint64_t seed)
    : Config(config),
      Store(store),
      Identity(identity),
      Random(seed),
      Memory(config.StatisticsCapacity) {
  // The gains travel with six decimals; measuring with exactly those keeps
  // the master's scaling and ours identical.
  Config.Curve.XGain = RoundTo6(Config.Curve.XGain);
  Config.Curve.YGain = RoundTo6(Config.Curve.YGain);
  // Rounding comes first, so a gain below half a millionth such as 0.0000004 becomes 0 here and,
  // like any zero or negative gain, falls back to the default of TCurveSettings.
  if (Config.Curve.XGain <= 0) {
    Config.Curve.XGain = TCurveSettings().XGain;
  }
  if (Config.Curve.YGain <= 0) {
    Config.Curve.YGain = TCurveSettings().YGain;
  }
}

void TMeasurementUnit::SetPartsPerMinute(double rate) {
  Config.PartsPerMinute = rate;
  // Resetting NextPart makes the next Tick start a fresh rhythm with the new period instead of
  // keeping a slot computed from the old rate.
  NextPart = -1;
}

void TMeasurementUnit::Tick(TMillis now, int program) {
  if (Config.PartsPerMinute <= 0) {
    return;
  }
  // The period is truncated to whole milliseconds: 30 parts per minute gives 2000, 7 gives 8571;
  // rates above 60000 per minute would give 0 and are clamped to 1.
  auto period = static_cast<TMillis>(60000.0 / Config.PartsPerMinute);
  if (period < 1) {
    period = 1;
  }
  // Example with NextPart 10000 and period 2000: a tick at 12001 counts as a jump and reschedules
  // to 14001 without a part, while a tick from 10000 to 12000 fires the part and moves NextPart to
  // 12000.
  if (NextPart < 0 || now > NextPart + period) {
    // First start, or the clock jumped: the line starts its rhythm afresh.
    NextPart = now + period;
    return;
  }
  if (now >= NextPart) {
    // NextPart advances before Trigger, so the slot is consumed whether or not the instrument
    // accepts the part.
    NextPart += period;
    // A part that arrives while the instrument is not ready waits for the
    // next slot of the line's rhythm.
    Trigger(program);
  }
}

bool TMeasurementUnit::Trigger(int program) {
  if (!IsReady()) {
    return false;
  }
  Measure(program);
  return true;
}

void TMeasurementUnit::Measure(int program) {
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  // A forced result also decides the curve's quality: 1 generates a faulty curve, 0 a good one;
  // otherwise each part is faulty with probability NioRate, drawn from the seeded generator so one
  // seed repeats one sequence.
  bool faulty = Forced >= 0 ? Forced != 0 : draw(Random) < Config.NioRate;

  TMeasurement m;
  m.Valid = true;
  m.Program = program;
  m.Name = Store.Get("name", program);
  // Piece counts every measurement of this unit across all programs and is not reset here.
  m.Piece = ++Piece;
  // A batch set by "qa" replaces the configured one; the "0" fallback keeps the batch token
  // non-empty.
  m.Batch = DataFieldA.empty() ? ToToken(Config.Batch) : DataFieldA;
  if (m.Batch.empty()) {
    m.Batch = "0";
  }
  // The serial token of a part without data field B: "S" and six digits.
  m.Serial = DataFieldB.empty() ? "S" + Decimal(1000000 + m.Piece % 1000000).substr(1) : DataFieldB;
  auto [unitX, unitY] = UnitTexts(program);
  m.UnitX = unitX;
  m.UnitY = unitY;
  // The same generator feeds the fault draw, the curve and the rest-signal noise, so the order of
  // these calls changes later values.
  m.Curve = GenerateCurve(Config.Curve, faulty, Random);
  m.Points = FindCurvePoints(m.Curve);
  // Slopes are found only for the Levantis family; elsewhere m.Slopes stays empty, so slope
  // display codes read 0.
  if (Store.FamilyCode() == kFamilyLevantis) {
    m.Slopes = FindSlopes(m.Curve);
  }
  // Evaluate runs before Forced is reset because it reads Forced to override the result.
  Evaluate(program, faulty, m);
  Forced = -1;

  // Records are added after Evaluate since each is built from a filled window result, and only for
  // windows that StatisticsEnabled accepts: a non-zero kind and a statistics flag of exactly "1".
  for (int n = 1; n <= kWindowCount; ++n) {
    if (StatisticsEnabled(program, n)) {
      Memory.Add(
          program, n,
          MakeStatisticRecord(WindowOf(program, n), m.Windows[static_cast<std::size_t>(n - 1)],
                              Config.Curve.XGain, Config.Curve.YGain));
    }
  }
  Current = std::move(m);
  // Pending stays set until a reply that reads the measurement or a program selection clears it.
  Pending = true;
  // In ready mode each measurement holds the instrument, so IsReady stays false until the hold is
  // released.
  if (ReadyMode) {
    Held = true;
  }
}

// Fills Function, Classification, the window results and Result of m from the program's "mode"
// entry; an empty entry leaves function 0.
void TMeasurementUnit::Evaluate(int program, bool faulty, TMeasurement& m) const {
  std::vector<std::string> mode = SplitFields(Store.Get("mode", program));
  int64_t function = 0;
  if (!mode.empty()) {
    ParseInteger(mode[0], function);
  }
  m.Function = static_cast<int>(function);
  bool nio = faulty;
  if (function == kFunctionClassifyX || function == kFunctionClassifyY) {
    // A classifier program has no windows; its class decides.
    int64_t parameter = 0;
    std::array<double, 4> limits{};
    // The classifier parameter and four limits are read only when mode has exactly nine fields,
    // from field 1 and fields 5 to 8; otherwise all stay 0.
    if (mode.size() == 9) {
      ParseInteger(mode[1], parameter);
      for (std::size_t i = 0; i < limits.size(); ++i) {
        ParseFloat(mode[5 + i], limits[i]);
      }
    }
    m.Classification = Classify(m.Curve, m.Function, static_cast<int>(parameter), limits);
    // Class 0 makes the part NIO and any other class IO, whatever faulty said.
    nio = m.Classification.Class == 0;
  } else {
    bool anyWindow = false;
    bool windowNio = false;
    for (int n = 1; n <= kWindowCount; ++n) {
      TWindowDef def = WindowOf(program, n);
      TWindowResult& r = m.Windows[static_cast<std::size_t>(n - 1)];
      r = EvaluateWindow(def, m.Curve, m.Slopes);
      // Every window is evaluated and stored, but only those with a non-zero kind count; one
      // failing defined window makes the part NIO.
      if (def.Kind != 0) {
        anyWindow = true;
        windowNio = windowNio || r.Result != 0;
      }
    }
    // Without any window the part's own quality decides, so that a bare
    // instrument still reports the occasional NIO part.
    if (anyWindow) {
      nio = windowNio;
    }
  }
  // A forced value is stored as given, so Result is whatever ForceNext last received.
  m.Result = Forced >= 0 ? Forced : (nio ? 1 : 0);
}

// The program's "units" entry gives two numeric unit codes; the common slot's "units" entry gives
// two user texts handed to UnitText, "XXXX" where absent.
std::pair<std::string, std::string> TMeasurementUnit::UnitTexts(int program) const {
  std::vector<std::string> codes = SplitFields(Store.Get("units", program));
  std::vector<std::string> users = SplitFields(Store.Get("units", kCommonSlot));
  std::string user1 = users.size() > 0 ? users[0] : "XXXX";
  std::string user2 = users.size() > 1 ? users[1] : "XXXX";
  // Codes 9 and 1 apply when the program entry has fewer than two fields.
  int64_t ux = 9, uy = 1;
  if (codes.size() >= 2) {
    ParseInteger(codes[0], ux);
    ParseInteger(codes[1], uy);
  }
  std::string x = ToToken(::UnitText(static_cast<int>(ux), user1, user2));
  std::string y = ToToken(::UnitText(static_cast<int>(uy), user1, user2));
  // An empty token would shift every later token of a reply.
  return {x.empty() ? "-" : x, y.empty() ? "-" : y};
}

TWindowDef TMeasurementUnit::WindowOf(int program, int window) const {
  TWindowDef def;
  // A definition that does not parse is replaced by a default-constructed one, so callers never
  // get a partly filled definition.
  if (!ParseWindowDef(Store.Get(EntryKey("window", window), program), def)) {
    def = TWindowDef();
  }
  return def;
}

bool TMeasurementUnit::StatisticsEnabled(int program, int window) const {
  return WindowOf(program, window).Kind != 0 &&
         Store.Get(EntryKey("statistics", window), program) == "1";
}

// An invalid measurement or a code of 0 or below gives 0, as does any code not handled below.
double TMeasurementUnit::DisplayValue(int code) const {
  const TMeasurement& m = Current;
  if (!m.Valid || code <= 0) {
    return 0.0;
  }
  const TCurvePoints& p = m.Points;
  switch (code) {
    case 1:
      return p.MinYX;
    case 2:
      return p.MinYY;
    case 3:
      return p.MaxYX;
    case 4:
      return p.MaxYY;
    case 5:
      return p.MaxXX;
    case 6:
      return p.MaxXY;
    case 7:
      return p.LastX;
    case 8:
      return p.LastY;
    default:
      break;
  }
  // Codes 9 to 88 are eight values per window: code 27 gives (27-9)/8 = 2, the third window, and
  // (27-9)%8 = 2, its ExitX.
  if (code <= 88) {
    const TWindowResult& r = m.Windows[static_cast<std::size_t>((code - 9) / 8)];
    const double values[8] = {r.EntryX, r.EntryY, r.ExitX, r.ExitY, r.MinX, r.MinY, r.MaxX, r.MaxY};
    return values[(code - 9) % 8];
  }
  if (code <= 128) {
    // Codes 89 to 128 are X/Y pairs of up to twenty slopes: code 89 gives k = 45-44 = 1 and, being
    // odd, slope 1's X; code 128 gives k = 64-44 = 20 and its Y. Slopes not found give 0.
    std::size_t k = static_cast<std::size_t>((code + 1) / 2 - 44);
    if (k == 0 || k > m.Slopes.size()) {
      return 0.0;
    }
    return code % 2 == 1 ? m.Slopes[k - 1].X : m.Slopes[k - 1].Y;
  }
  // Switch test results of a LEVANTIS: derived from the two edges.
  TSlope forward, back;
  // Forward is the first slope in state 1, back the first in state 2; the loop treats State 0 as
  // not yet found, and a missing edge keeps a default TSlope.
  for (const auto& s : m.Slopes) {
    if (s.State == 1 && forward.State == 0) {
      forward = s;
    }
    if (s.State == 2 && back.State == 0) {
      back = s;
    }
  }
  switch (code) {
    case 129:
      return forward.X;
    case 130:
      return p.MaxXX - forward.X;
    case 131:
      return p.MaxXX * 0.05;
    case 132:
      return p.MaxXX - back.X;
    case 133:
      return p.MaxXX;
    case 134:
      return forward.X - back.X;
    case 135:
      return forward.Y;
    case 136:
      return p.MaxYY;
    case 137:
      return back.Y;
    case 138:
      return forward.Y - back.Y;
    case 139:
      return forward.X;
    case 140:
      return forward.Y;
    case 141:
      return back.X;
    case 142:
      return back.Y;
    case 143:
      return 0.8;
    case 144:
      return 1.1;
    case 145:
      // Percentage drop of Y from forward to back: forward.Y 50 and back.Y 40 give 20; a zero
      // forward Y gives 0 instead of dividing.
      return forward.Y != 0 ? (forward.Y - back.Y) / forward.Y * 100.0 : 0.0;
    case 146:
      return forward.X != 0 ? forward.Y / forward.X : 0.0;
    case 147:
      return (forward.X - back.X) * 0.95;
    default:
      return 0.0;
  }
}

// Any channel other than 0 is read as the Y channel, with its own input and calibration keys.
bool TMeasurementUnit::RestSignal(int program, int channel, double& signal) {
  std::vector<std::string> input =
      SplitFields(Store.Get(channel == 0 ? "input-x" : "input-y", program));
  int64_t type = 0;
  if (channel == 0 && !input.empty() && ParseInteger(input[0], type) && type >= 7 && type <= 9) {
    return false;  // an incremental sensor counts; there is nothing to calibrate
  }
  // At rest the channel reads 0 in its units (the force channel with its
  // noise); the calibration line maps the scale values onto the sensor
  // signals measured for them.
  double physical = 0.0;
  // Only the Y channel gets noise, with standard deviation Noise times Force; X reads exactly 0.
  if (channel == 1 && Config.Curve.Noise > 0) {
    std::normal_distribution<double> noise(0.0, Config.Curve.Noise * Config.Curve.Force);
    physical = noise(Random);
  }
  std::vector<std::string> fields =
      SplitFields(Store.Get(channel == 0 ? "calibration-x" : "calibration-y", program));
  // The default line maps 0..10 onto 0..10 unchanged; stored fields overwrite it in order and
  // missing ones keep their defaults.
  double line[4] = {0, 10, 0, 10};
  for (std::size_t i = 0; i < 4 && i < fields.size(); ++i) {
    ParseFloat(fields[i], line[i]);
  }
  // Linear map of physical onto the line: with 0, 100, 4, 20 a physical 0 gives 4 and 50 gives 12;
  // equal scale values return line[2] instead of dividing by zero.
  signal = line[1] == line[0]
               ? line[2]
               : line[2] + (physical - line[0]) * (line[3] - line[2]) / (line[1] - line[0]);
  return true;
}

std::string TMeasurementUnit::StateText() const {
  std::string text = std::string("measuring ") + (Enabled ? "enabled" : "disabled") +
                     ", ready mode " + (ReadyMode ? "on" : "off") + (Held ? " (held)" : "") +
                     ", parts/min " + Fixed6(Config.PartsPerMinute) + ", pieces " + Decimal(Piece) +
                     (Pending ? ", a measurement waits" : "");
  // Program, piece, verdict and point count are added only once a measurement exists.
  if (Current.Valid) {
    text += ", last: program " + Decimal(Current.Program) + " piece " + Decimal(Current.Piece) +
            (Current.Result == 0 ? " IO" : " NIO") + ", " +
            Decimal(static_cast<int64_t>(Current.Curve.Size())) + " points";
  }
  return text;
}

}  // namespace trivalon::sim

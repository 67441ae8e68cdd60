#include "sim/measurement.h"

#include <algorithm>
#include <cmath>

#include "common/units.h"
#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

bool ArgumentInt(const std::vector<std::string>& args, std::size_t index, int64_t& value) {
  return index < args.size() && ParseInteger(args[index], value);
}

int64_t ToRaw(double value, const TRawScale& scale) {
  if (scale.Gain == 0) {
    return 0;
  }
  return std::llround((value + scale.Zero) / scale.Gain - scale.Offset);
}

double RoundTo6(double value) {
  return std::nearbyint(value * 1e6) / 1e6;
}

}  // namespace

TMeasurementUnit::TMeasurementUnit(const TMeasurementConfig& config, TParameterStore& store,
                                   const TIdentity& identity, uint64_t seed)
    : Config(config), Store(store), Identity(identity), Random(seed) {
  // The gains travel with six decimals; measuring with exactly those keeps
  // the master's scaling and ours identical.
  Config.Curve.XGain = RoundTo6(Config.Curve.XGain);
  Config.Curve.YGain = RoundTo6(Config.Curve.YGain);
  if (Config.Curve.XGain <= 0) {
    Config.Curve.XGain = TCurveSettings().XGain;
  }
  if (Config.Curve.YGain <= 0) {
    Config.Curve.YGain = TCurveSettings().YGain;
  }
}

void TMeasurementUnit::SetPartsPerMinute(double rate) {
  Config.PartsPerMinute = rate;
  NextPart = -1;
}

void TMeasurementUnit::Tick(TMillis now, int program) {
  if (Config.PartsPerMinute <= 0) {
    return;
  }
  auto period = static_cast<TMillis>(60000.0 / Config.PartsPerMinute);
  if (period < 1) {
    period = 1;
  }
  if (NextPart < 0 || now > NextPart + period) {
    // First start, or the clock jumped: the line starts its rhythm afresh.
    NextPart = now + period;
    return;
  }
  if (now >= NextPart) {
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
  bool faulty = Forced >= 0 ? Forced != 0 : draw(Random) < Config.NioRate;

  TMeasurement m;
  m.Valid = true;
  m.Program = program;
  m.Name = Store.Get("name", program);
  m.Piece = ++Piece;
  m.Batch = DataFieldA.empty() ? ToToken(Config.Batch) : DataFieldA;
  if (m.Batch.empty()) {
    m.Batch = "0";
  }
  // The serial token of a part without data field B: "S" and six digits.
  m.Serial = DataFieldB.empty() ? "S" + Decimal(1000000 + m.Piece % 1000000).substr(1) : DataFieldB;
  auto [unitX, unitY] = UnitTexts(program);
  m.UnitX = unitX;
  m.UnitY = unitY;
  m.Curve = GenerateCurve(Config.Curve, faulty, Random);
  m.Points = FindCurvePoints(m.Curve);
  if (Store.FamilyCode() == kFamilyLevantis) {
    m.Slopes = FindSlopes(m.Curve);
  }
  bool anyWindow = false;
  bool windowNio = false;
  for (int n = 1; n <= kWindowCount; ++n) {
    TWindowDef def = WindowOf(program, n);
    TWindowResult& r = m.Windows[static_cast<std::size_t>(n - 1)];
    r = EvaluateWindow(def, m.Curve, m.Slopes);
    if (def.Kind != 0) {
      anyWindow = true;
      windowNio = windowNio || r.Result != 0;
    }
  }
  // Without any window the part's own quality decides, so that a bare
  // instrument still reports the occasional NIO part.
  if (Forced >= 0) {
    m.Result = Forced;
  } else if (anyWindow) {
    m.Result = windowNio ? 1 : 0;
  } else {
    m.Result = faulty ? 1 : 0;
  }
  Forced = -1;

  for (int n = 1; n <= kWindowCount; ++n) {
    if (!StatisticsEnabled(program, n)) {
      continue;
    }
    auto& records = Statistics[static_cast<std::size_t>(program)][static_cast<std::size_t>(n - 1)];
    records.push_back(RecordOf(WindowOf(program, n), m.Windows[static_cast<std::size_t>(n - 1)]));
    while (static_cast<int>(records.size()) > std::max(Config.StatisticsCapacity, 1)) {
      records.pop_front();
    }
  }
  Current = std::move(m);
  Pending = true;
  if (ReadyMode) {
    Held = true;
  }
}

std::pair<std::string, std::string> TMeasurementUnit::UnitTexts(int program) const {
  std::vector<std::string> codes = SplitFields(Store.Get("units", program));
  std::vector<std::string> users = SplitFields(Store.Get("units", kCommonSlot));
  std::string user1 = users.size() > 0 ? users[0] : "XXXX";
  std::string user2 = users.size() > 1 ? users[1] : "XXXX";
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
  if (!ParseWindowDef(Store.Get(EntryKey("window", window), program), def)) {
    def = TWindowDef();
  }
  return def;
}

bool TMeasurementUnit::StatisticsEnabled(int program, int window) const {
  return WindowOf(program, window).Kind != 0 &&
         Store.Get(EntryKey("statistics", window), program) == "1";
}

void TMeasurementUnit::ClearStatistics(int program, int window) {
  if (program >= 0 && program < kProgramCount && window >= 1 && window <= kWindowCount) {
    Statistics[static_cast<std::size_t>(program)][static_cast<std::size_t>(window - 1)].clear();
  }
}

TStatisticRecord TMeasurementUnit::RecordOf(const TWindowDef& def, const TWindowResult& r) const {
  TRawScale scaleX{0, Config.Curve.XGain, 0};
  TRawScale scaleY{0, Config.Curve.YGain, 0};
  TStatisticRecord record;
  record.Result = r.Result < 0 ? 0 : r.Result;
  auto sideValue = [&](int side, double x, double y) -> int64_t {
    if (side == kSideLeft || side == kSideRight) {
      return ToRaw(y, scaleY);
    }
    if (side == kSideTop || side == kSideBottom) {
      return ToRaw(x, scaleX);
    }
    return 0;
  };
  switch (def.Kind) {
    case 1:
      record.Raw1 = sideValue(def.Entry, r.EntryX, r.EntryY);
      record.Raw2 = sideValue(def.Exit, r.ExitX, r.ExitY);
      break;
    case 2:
      record.Raw1 = r.RawDy;
      break;
    case 3:
      record.Raw1 = r.RawDy;
      record.Raw2 = r.RawDx;
      break;
    case 4:
      record.Raw1 = ToRaw(r.EntryY, scaleY);
      record.Raw2 = ToRaw(r.ExitY, scaleY);
      break;
    case 5:
      record.Raw1 = ToRaw(r.MaxX, scaleX);
      record.Raw2 = ToRaw(r.MaxY, scaleY);
      break;
    default:
      break;
  }
  return record;
}

std::string TMeasurementUnit::ScaleText() const {
  return Fixed6(0) + ' ' + Fixed6(0) + ' ' + Fixed6(Config.Curve.XGain) + ' ' +
         Fixed6(Config.Curve.YGain) + ' ' + Fixed6(0) + ' ' + Fixed6(0);
}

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
  if (code <= 88) {
    const TWindowResult& r = m.Windows[static_cast<std::size_t>((code - 9) / 8)];
    const double values[8] = {r.EntryX, r.EntryY, r.ExitX, r.ExitY, r.MinX, r.MinY, r.MaxX, r.MaxY};
    return values[(code - 9) % 8];
  }
  if (code <= 128) {
    std::size_t k = static_cast<std::size_t>((code + 1) / 2 - 44);
    if (k == 0 || k > m.Slopes.size()) {
      return 0.0;
    }
    return code % 2 == 1 ? m.Slopes[k - 1].X : m.Slopes[k - 1].Y;
  }
  // Switch test results of a LEVANTIS: derived from the two edges.
  TSlope forward, back;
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
      return forward.Y != 0 ? (forward.Y - back.Y) / forward.Y * 100.0 : 0.0;
    case 146:
      return forward.X != 0 ? forward.Y / forward.X : 0.0;
    case 147:
      return (forward.X - back.X) * 0.95;
    default:
      return 0.0;
  }
}

std::string TMeasurementUnit::CurveHeader(const TCurve& curve) const {
  return ScaleText() + ' ' + Decimal(static_cast<int64_t>(curve.Size()));
}

bool TMeasurementUnit::Handle(std::string_view code, const std::vector<std::string>& args,
                              int program, TCommandResult& result) {
  const TMeasurement& m = Current;
  const bool levantis = Store.FamilyCode() == kFamilyLevantis;
  const int level = FirmwareLevel(Identity.FirmwareVersion);
  const TCommandResult refused = TCommandResult::Refused();
  int64_t n = 0;

  if (code == "ms") {
    result = TCommandResult::Text(Decimal(Pending ? 1 : 0) + ' ' + Decimal(program) + ' ' +
                                  Decimal(Piece));
  } else if (code == "em" || code == "sr") {
    if (!ArgumentInt(args, 0, n) || (n != 0 && n != 1) || args.size() != 1) {
      result = refused;
    } else if (code == "em") {
      Enabled = n == 1;
      result = TCommandResult::Accepted();
    } else {
      ReadyMode = n == 1;
      if (!ReadyMode) {
        Held = false;
      }
      result = TCommandResult::Accepted();
    }
  } else if (code == "fr") {
    result = TCommandResult::Text(ReadyMode ? "1" : "0");
  } else if (code == "rf") {
    Held = false;
    result = TCommandResult::Accepted();
  } else if (code == "qa" || code == "qb") {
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
    result = m.Valid ? TCommandResult::Text(Fixed6(p.LastX) + ' ' + Fixed6(p.LastY) + ' ' +
                                            Fixed6(p.MaxXX) + ' ' + Fixed6(p.MaxXY) + ' ' +
                                            Fixed6(p.MinYX) + ' ' + Fixed6(p.MinYY) + ' ' +
                                            Fixed6(p.MaxYX) + ' ' + Fixed6(p.MaxYY))
                     : refused;
  } else if (code == "gr") {
    if (!m.Valid || !ArgumentInt(args, 0, n) || n < 1 || n > kWindowCount) {
      result = refused;
    } else {
      result = TCommandResult::Text(WindowResultText(m.Windows[static_cast<std::size_t>(n - 1)]));
    }
  } else if (code == "gv" || code == "qc" || code == "ka" || code == "kx" || code == "ky") {
    bool available = code == "gv" || (code == "qc" && level >= 1) ||
                     Identity.FirmwareVersion >= kDeltaTransferFirmware;
    if (!args.empty() || !m.Valid || !available) {
      result = refused;
    } else {
      if (code == "gv" || code == "qc" || code == "ka") {
        Pending = false;
      }
      result = CurveTransfer(code, program);
    }
  } else if (code == "zz" || code == "yy") {
    bool available = code == "zz" ? level >= 1 : levantis;
    if (!m.Valid || !available) {
      result = refused;
    } else {
      std::vector<std::string> values;
      for (int k = 1; k <= 10; ++k) {
        int64_t id = 0;
        ParseInteger(Store.Get(EntryKey(code == "zz" ? "values-n" : "values-5", k), program), id);
        values.push_back(Fixed6(DisplayValue(static_cast<int>(id))));
      }
      result = TCommandResult::Text(JoinFields(values));
    }
  } else if (code == "le" || code == "eq") {
    if (!m.Valid || !levantis) {
      result = refused;
    } else {
      int first = code == "le" ? 129 : 139;
      int last = code == "le" ? 138 : 147;
      bool bothEdges = m.Slopes.size() >= 2;
      std::string text = Decimal(bothEdges && m.Result == 0 ? 0 : 1);
      for (int id = first; id <= last; ++id) {
        text += ' ' + Fixed6(DisplayValue(id));
      }
      result = TCommandResult::Text(text);
    }
  } else if (code == "se") {
    if (!m.Valid || !levantis || !ArgumentInt(args, 0, n) || n < 1 || n > 20) {
      result = refused;
    } else if (static_cast<std::size_t>(n) <= m.Slopes.size()) {
      const TSlope& s = m.Slopes[static_cast<std::size_t>(n - 1)];
      result = TCommandResult::Text(Decimal(s.State) + ' ' + Fixed6(s.X) + ' ' + Fixed6(s.Y));
    } else {
      result = TCommandResult::Text("0 0.000000 0.000000");
    }
  } else if (code == "dr") {
    result = StatisticsReply(args, program);
  } else {
    return false;
  }
  return true;
}

TCommandResult TMeasurementUnit::CurveTransfer(std::string_view code, int program) const {
  const TMeasurement& m = Current;
  const std::string units = m.UnitX + ' ' + m.UnitY;
  const auto held = static_cast<int64_t>(m.Curve.Size());
  std::vector<std::string> blocks;
  if (code == "gv") {
    std::vector<std::string> rows = EncodeRows(m.Curve, 0);
    blocks.push_back(Decimal(static_cast<int64_t>(rows.size())) + ' ' + units + ' ' +
                     CurveHeader(m.Curve));
    blocks.insert(blocks.end(), rows.begin(), rows.end());
    return TCommandResult::MultiBlock(std::move(blocks));
  }
  if (code == "qc") {
    int64_t requested = kMaxCurvePoints;
    if (FirmwareLevel(Identity.FirmwareVersion) >= 2) {
      ParseInteger(Store.Get("limit", program), requested);
    }
    requested = std::clamp<int64_t>(requested, 1, kMaxCurvePoints);
    int64_t step = (held + requested - 1) / requested;
    TCurve reduced = ReduceCurve(m.Curve, static_cast<int>(std::max<int64_t>(step, 1)));
    int format = ChooseSextetFormat(reduced);
    std::vector<std::string> rows = EncodeRows(reduced, format);
    blocks.push_back(Decimal(static_cast<int64_t>(rows.size())) + ' ' + units + ' ' +
                     CurveHeader(m.Curve) + " B64 " + Decimal(std::max<int64_t>(step, 1)) + ' ' +
                     Decimal(requested) + ' ' + Decimal(format));
    blocks.insert(blocks.end(), rows.begin(), rows.end());
    return TCommandResult::MultiBlock(std::move(blocks));
  }
  int64_t factor = 1;
  if (FirmwareLevel(Identity.FirmwareVersion) >= 4) {
    ParseInteger(Store.Get("limit2", program), factor);
  }
  factor = std::clamp<int64_t>(factor, 1, kMaxCurvePoints);
  TCurve reduced = ReduceCurve(m.Curve, static_cast<int>(factor));
  if (code == "ka") {
    return TCommandResult::Text(units + ' ' + CurveHeader(m.Curve) + " DLT " + Decimal(factor) +
                                ' ' + Decimal(static_cast<int64_t>(reduced.Size())) + " 0");
  }
  blocks = EncodeDeltaRows(code == "kx" ? reduced.RawX : reduced.RawY);
  if (blocks.empty()) {
    blocks.emplace_back();
  }
  return TCommandResult::MultiBlock(std::move(blocks));
}

TCommandResult TMeasurementUnit::StatisticsReply(const std::vector<std::string>& args,
                                                 int program) const {
  int64_t window = 0, record = 0;
  if (args.size() != 2 || !ParseInteger(args[0], window) || !ParseInteger(args[1], record) ||
      window < 0 || window > kWindowCount || record < 0) {
    return TCommandResult::Refused();
  }
  if (window == 0) {
    if (record != 0) {
      return TCommandResult::Refused();
    }
    auto [x, y] = UnitTexts(program);
    return TCommandResult::Text(x + ' ' + y + ' ' + ScaleText());
  }
  const auto& records =
      Statistics[static_cast<std::size_t>(program)][static_cast<std::size_t>(window - 1)];
  bool enabled = StatisticsEnabled(program, static_cast<int>(window));
  if (record == 0) {
    int64_t nio = std::count_if(records.begin(), records.end(),
                                [](const TStatisticRecord& r) { return r.Result != 0; });
    auto count = static_cast<int64_t>(records.size());
    return TCommandResult::Text(Decimal(window) + ' ' + Decimal(enabled ? 1 : 0) + ' ' +
                                Decimal(Config.StatisticsCapacity) + ' ' + Decimal(count) + ' ' +
                                Decimal(count - nio) + ' ' + Decimal(nio));
  }
  if (!enabled || record > static_cast<int64_t>(records.size())) {
    return TCommandResult::Refused();
  }
  const TStatisticRecord& r = records[static_cast<std::size_t>(record - 1)];
  return TCommandResult::Text(Decimal(r.Result) + ' ' + Decimal(r.Raw1) + ' ' + Decimal(r.Raw2));
}

std::string TMeasurementUnit::StateText() const {
  std::string text = std::string("measuring ") + (Enabled ? "enabled" : "disabled") +
                     ", ready mode " + (ReadyMode ? "on" : "off") + (Held ? " (held)" : "") +
                     ", parts/min " + Fixed6(Config.PartsPerMinute) + ", pieces " + Decimal(Piece) +
                     (Pending ? ", a measurement waits" : "");
  if (Current.Valid) {
    text += ", last: program " + Decimal(Current.Program) + " piece " + Decimal(Current.Piece) +
            (Current.Result == 0 ? " IO" : " NIO") + ", " +
            Decimal(static_cast<int64_t>(Current.Curve.Size())) + " points";
  }
  return text;
}

}  // namespace trivalon::sim

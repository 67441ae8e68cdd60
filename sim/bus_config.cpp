/*
 * Reads the JSON bus configuration into a TBusConfig and turns that into instruments on a TSimBus.
 * It also reads and writes the text form of fault rules. An absent optional JSON field keeps the
 * value already in the target struct, so the struct defaults act as the file's defaults. Checks
 * stop at the first failure, and ParseBusConfig prefixes the message with the instrument number.
 * FaultRuleText writes the positional fields in the order ParseFaultRule reads them, so a listed
 * rule can be entered again.
 */
#include "sim/bus_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>

#include "common/ansi.h"
#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

// The token of a rule's skip count in the text form: "no-ack gw -1 skip=199".
constexpr std::string_view kSkipPrefix = "skip=";

std::string Text(const QJsonValue& value) {
  // A whole number such as 12.0 becomes "12", while 12.5 goes through Fixed6. This lets numeric
  // serials or batches stand in the file without quotes.
  if (value.isDouble()) {
    double number = value.toDouble();
    if (number == static_cast<double>(static_cast<int64_t>(number))) {
      return Decimal(static_cast<int64_t>(number));
    }
    return Fixed6(number);
  }
  // Texts for the instrument are Windows-1252 bytes.
  return QStringToAnsi(value.toString());
}

bool ParseDate(const QString& text, TIdentity& identity) {
  // "YYYY-MM-DD"
  QStringList parts = text.split('-');
  if (parts.size() != 3) {
    return false;
  }
  bool ok1 = false, ok2 = false, ok3 = false;
  int year = parts[0].toInt(&ok1);
  int month = parts[1].toInt(&ok2);
  int day = parts[2].toInt(&ok3);
  // Month and day are only checked against 1..12 and 1..31, not against each other, and the year
  // takes any integer. The identity is written only if all three parts pass.
  if (!ok1 || !ok2 || !ok3 || month < 1 || month > 12 || day < 1 || day > 31) {
    return false;
  }
  identity.CalibrationYear = year;
  identity.CalibrationMonth = month;
  identity.CalibrationDay = day;
  return true;
}

bool ParseInterface(const QJsonObject& object, TInterfaceSettings& settings, std::string& error) {
  // Connection, baud and address are written before the checks below, so a failing call can leave
  // settings partly changed. The address is range-checked later, by TSimBus::Add.
  settings.Connection = object.value("connection").toInt(settings.Connection);
  settings.Baud = object.value("baud").toInt(settings.Baud);
  settings.Address = object.value("address").toInt(settings.Address);
  settings.BlockCheck = object.value("blockCheck").toBool(settings.BlockCheck);
  // Matching is case-insensitive, so "e" is taken as "E". An absent key keeps the current parity,
  // but an empty string fails.
  QString parity = object.value("parity").toString(QString(QChar(settings.Parity))).toUpper();
  if (parity != "N" && parity != "E" && parity != "O") {
    error = "parity must be \"N\", \"E\" or \"O\"";
    return false;
  }
  settings.Parity = static_cast<char>(parity.at(0).toLatin1());
  if (settings.Baud != 9600 && settings.Baud != 19200 && settings.Baud != 38400 &&
      settings.Baud != 57600) {
    error = "baud must be 9600, 19200, 38400 or 57600";
    return false;
  }
  if (settings.Connection < 0 || settings.Connection > 2) {
    error = "connection must be 0, 1 or 2";
    return false;
  }
  return true;
}

void ParseMeasurement(const QJsonObject& object, int family, TMeasurementConfig& m) {
  m.PartsPerMinute = object.value("partsPerMinute").toDouble(m.PartsPerMinute);
  m.NioRate = object.value("nioRate").toDouble(m.NioRate);
  if (object.contains("batch")) {
    m.Batch = Text(object.value("batch"));
  }
  m.StatisticsCapacity = object.value("statisticsCapacity").toInt(m.StatisticsCapacity);
  TCurveSettings& c = m.Curve;
  c.Points = object.value("points").toInt(c.Points);
  c.Stroke = object.value("stroke").toDouble(c.Stroke);
  c.Force = object.value("force").toDouble(c.Force);
  c.Noise = object.value("noise").toDouble(c.Noise);
  c.XGain = object.value("xGain").toDouble(c.XGain);
  c.YGain = object.value("yGain").toDouble(c.YGain);
  // A switch test runs the whole way back, a press-fit only springs back.
  if (family == kFamilyLevantis) {
    c.ReturnShare = 0.5;
    c.ReturnDepth = 1.0;
  }
  c.ReturnShare = object.value("returnShare").toDouble(c.ReturnShare);
  c.ReturnDepth = object.value("returnDepth").toDouble(c.ReturnDepth);
}

// A reply text goes into a frame as it is: a control character would end
// the block early, and the frame would no longer be the valid one intended.
bool CheckFaultText(const TFaultRule& rule, std::string& error) {
  if (!rule.Text.empty() && rule.Kind != TFaultKind::Reply) {
    error = "only a reply fault takes a text";
    return false;
  }
  // Tab counts as a control character too. Bytes from 0x80 up pass because of the unsigned cast.
  for (char c : rule.Text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      error = "a reply text holds no control characters";
      return false;
    }
  }
  return true;
}

bool ParseFaultObject(const QJsonObject& object, TFaultRule& rule, std::string& error) {
  std::string kind = QStringToAnsi(object.value("kind").toString());
  if (!FaultKindFromName(kind, rule.Kind)) {
    error = "unknown fault kind \"" + kind + "\"";
    return false;
  }
  // Commands are stored lower-case. An absent count, probability or param defaults to 1, 1.0 or 0.
  rule.Command = LowerAscii(QStringToAnsi(object.value("command").toString()));
  rule.Count = object.value("count").toInt(1);
  rule.Probability = object.value("probability").toDouble(1.0);
  rule.Param = object.value("param").toInt(0);
  if (object.contains("skip")) {
    const QJsonValue skip = object.value("skip");
    // A fraction such as 2.5 fails because no int equals it, and a string such as "3" fails the
    // number test. An absent skip keeps the rule's current value.
    if (!skip.isDouble() || skip.toDouble() != static_cast<double>(skip.toInt(-1)) ||
        skip.toInt(-1) < 0) {
      error = "skip must be a whole number of at least 0";
      return false;
    }
    rule.Skip = skip.toInt();
  }
  if (object.contains("text")) {
    rule.Text = Text(object.value("text"));
  }
  return CheckFaultText(rule, error);
}

bool ParseInstrument(const QJsonObject& object, TInstrumentConfig& config, std::string& error) {
  TIdentity& id = config.Identity;
  // Family is checked first because ParseMeasurement picks its return defaults by family.
  id.Family = object.value("family").toInt(id.Family);
  if (id.Family != kFamilyOktavis && id.Family != kFamilyLevantis) {
    error = "family must be 6148 or 2875";
    return false;
  }
  if (object.contains("serial")) {
    id.SerialNumber = Text(object.value("serial"));
  }
  id.FirmwareVersion = object.value("firmware").toInt(id.FirmwareVersion);
  id.Hardware = object.value("hardware").toInt(id.Hardware);
  if (object.contains("calibrationDate") &&
      !ParseDate(object.value("calibrationDate").toString(), id)) {
    error = "calibrationDate must be YYYY-MM-DD";
    return false;
  }
  if (object.contains("ident")) {
    id.IdentText = Text(object.value("ident"));
  }
  // An absent interface object reads as empty, so every interface field keeps its default.
  if (!ParseInterface(object.value("interface").toObject(), config.Interface, error)) {
    return false;
  }
  ParseMeasurement(object.value("measurement").toObject(), id.Family, config.Measurement);
  // Unlike most fields, this one defaults to 0 rather than to the value already in config.
  config.ActiveProgram = object.value("program").toInt(0);
  if (config.ActiveProgram < 0 || config.ActiveProgram >= kProgramCount) {
    error = "program must be 0..31";
    return false;
  }
  // Entries are appended in QJsonObject's iteration order, which need not be the order in the
  // file.
  QJsonObject common = object.value("common").toObject();
  for (auto it = common.begin(); it != common.end(); ++it) {
    config.Common.emplace_back(QStringToAnsi(it.key()), Text(it.value()));
  }
  const QJsonArray programs = object.value("programs").toArray();
  for (const QJsonValue& value : programs) {
    QJsonObject p = value.toObject();
    TProgramConfig program;
    program.Slot = p.value("slot").toInt(-1);
    if (program.Slot < 0 || program.Slot >= kProgramCount) {
      error = "a program needs a slot 0..31";
      return false;
    }
    program.Initialised = p.value("initialised").toBool(true);
    QJsonObject values = p.value("values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
      program.Values.emplace_back(QStringToAnsi(it.key()), Text(it.value()));
    }
    QJsonObject help = p.value("help").toObject();
    for (auto it = help.begin(); it != help.end(); ++it) {
      // Help keys are numbers written as JSON keys, and QString::toInt yields 0 for a key that is
      // not a number.
      program.Help.emplace_back(it.key().toInt(), Text(it.value()));
    }
    config.Programs.push_back(std::move(program));
  }
  const QJsonArray faults = object.value("faults").toArray();
  for (const QJsonValue& value : faults) {
    TFaultRule rule;
    if (!ParseFaultObject(value.toObject(), rule, error)) {
      return false;
    }
    config.Faults.push_back(rule);
  }
  return true;
}

}  // namespace

bool ParseBusConfig(const QByteArray& json, TBusConfig& config, std::string& error) {
  QJsonParseError parseError;
  QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (document.isNull() || !document.isObject()) {
    error = "not a JSON object: " + QStringToAnsi(parseError.errorString());
    return false;
  }
  QJsonObject root = document.object();
  QString bus = root.value("bus").toString("rs485").toLower();
  if (bus != "rs485" && bus != "rs232") {
    error = "bus must be \"rs485\" or \"rs232\"";
    return false;
  }
  config.Kind = bus == "rs232" ? TBusKind::Rs232 : TBusKind::Rs485;
  config.Seed = static_cast<uint64_t>(root.value("seed").toDouble(1));
  config.Pacing = root.value("pacing").toBool(false);
  const QJsonArray instruments = root.value("instruments").toArray();
  int index = 0;
  for (const QJsonValue& value : instruments) {
    TInstrumentConfig instrument;
    // Each instrument's seed comes from the bus seed and its zero-based index, so seed 1 gives
    // 1000003, 1000004 and so on. ParseInstrument leaves Seed alone, so the file cannot set it.
    instrument.Seed = config.Seed * 1000003ULL + static_cast<uint64_t>(index);
    if (!ParseInstrument(value.toObject(), instrument, error)) {
      error = "instrument " + Decimal(index + 1) + ": " + error;
      return false;
    }
    config.Instruments.push_back(std::move(instrument));
    ++index;
  }
  // A missing or non-array "instruments" reads as an empty array and fails here.
  if (config.Instruments.empty()) {
    error = "the bus has no instruments";
    return false;
  }
  return true;
}

bool LoadBusConfig(const QString& path, TBusConfig& config, std::string& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read " + QStringToAnsi(path);
    return false;
  }
  return ParseBusConfig(file.readAll(), config, error);
}

bool BuildBus(const TBusConfig& config, TSimBus& bus, std::string& error) {
  int index = 0;
  for (const TInstrumentConfig& c : config.Instruments) {
    // The index is incremented first, so numbering starts at 1 and matches the messages of
    // ParseBusConfig.
    ++index;
    auto instrument = std::make_unique<TSimInstrument>(c);
    auto fail = [&](const std::string& what) {
      error = "instrument " + Decimal(index) + ": " + what;
      return false;
    };
    std::string applyError;
    if (!instrument->ApplyParameters(c, applyError)) {
      return fail(applyError);
    }
    std::string addError;
    // Address clashes and a second RS-232 instrument are first caught here, not while parsing.
    // Instruments added before a failure stay on the bus.
    if (!bus.Add(std::move(instrument), &addError)) {
      return fail(addError);
    }
  }
  return true;
}

bool ParseFaultRule(const std::vector<std::string>& allFields, TFaultRule& rule,
                    std::string& error) {
  if (allFields.empty() || !FaultKindFromName(allFields[0], rule.Kind)) {
    error = "unknown fault kind";
    return false;
  }
  // Every field but Kind is reset, so a reused rule carries nothing over. ParseFaultLine may set
  // Text afterwards.
  rule.Text.clear();
  rule.Command.clear();
  rule.Count = 1;
  rule.Probability = 1.0;
  rule.Param = 0;
  rule.Skip = 0;
  // "skip=N" may stand anywhere after the kind; the other fields keep their
  // order, so every older rule text reads as before.
  std::vector<std::string> fields{allFields.front()};
  for (std::size_t k = 1; k < allFields.size(); ++k) {
    const std::string& field = allFields[k];
    if (field.rfind(kSkipPrefix, 0) != 0) {
      fields.push_back(field);
      continue;
    }
    int64_t skip = -1;
    if (!ParseInteger(field.substr(kSkipPrefix.size()), skip) || skip < 0 ||
        skip > std::numeric_limits<int>::max()) {
      error = "skip must be given as skip=N with N a whole number of at least 0";
      return false;
    }
    rule.Skip = static_cast<int>(skip);
  }
  std::size_t i = 1;
  // A command is a two-character field that starts with neither a digit nor '-', so "gw" is a
  // command while "12" and "-1" are counts. "*" stands for any command and leaves Command empty.
  // For example, "no-ack gw -1 skip=199" gives command gw, count -1, probability 1.0, param 0 and
  // Skip 199.
  if (i < fields.size() && fields[i] != "*" && fields[i].size() == 2 &&
      !(fields[i][0] >= '0' && fields[i][0] <= '9') && fields[i][0] != '-') {
    rule.Command = LowerAscii(fields[i]);
    ++i;
  } else if (i < fields.size() && fields[i] == "*") {
    ++i;
  }
  int64_t count = 1;
  // The fields are positional: a probability can only follow a count, and a param can only follow
  // both.
  if (i < fields.size()) {
    if (!ParseInteger(fields[i], count)) {
      error = "count must be an integer";
      return false;
    }
    rule.Count = static_cast<int>(count);
    ++i;
  }
  if (i < fields.size()) {
    if (!ParseFloat(fields[i], rule.Probability)) {
      error = "probability must be a number";
      return false;
    }
    ++i;
  }
  if (i < fields.size()) {
    int64_t param = 0;
    if (!ParseInteger(fields[i], param)) {
      error = "param must be an integer";
      return false;
    }
    rule.Param = static_cast<int>(param);
    ++i;
  }
  if (i < fields.size()) {
    error = "too many fields: \"" + fields[i] + "\"";
    return false;
  }
  return true;
}

bool ParseFaultLine(std::string_view line, TFaultRule& rule, std::string& error) {
  // The text follows a lone "--" and keeps its blanks; the rule before it
  // has the field form.
  std::string_view head = line;
  std::string_view text;
  bool hasText = false;
  // Only a "--" with a blank or the line's edge on each side counts, so "a--b" and "---" are
  // passed over.
  for (std::size_t at = line.find("--"); at != std::string_view::npos;
       at = line.find("--", at + 1)) {
    bool startsField = at == 0 || line[at - 1] == ' ';
    bool endsField = at + 2 == line.size() || line[at + 2] == ' ';
    if (startsField && endsField) {
      head = line.substr(0, at);
      // at + 3 skips the "--" and exactly one blank, so any further leading blanks stay in the
      // text. For example, "reply rl 1 -- 3 x" gives the head "reply rl 1 " and the text "3 x".
      text = line.substr(std::min(at + 3, line.size()));
      hasText = true;
      break;
    }
  }
  if (!ParseFaultRule(SplitFields(head), rule, error)) {
    return false;
  }
  if (hasText) {
    rule.Text = std::string(text);
  }
  // A non-reply rule followed by a non-empty text is refused here.
  return CheckFaultText(rule, error);
}

std::string FaultRuleText(const TFaultRule& rule) {
  // All five positional fields are always written, with "*" for an empty command, so each lands in
  // its place when read back. Skip appears only when it is above 0.
  std::string text = std::string(FaultKindName(rule.Kind)) + " " +
                     (rule.Command.empty() ? std::string("*") : rule.Command) + " " +
                     Decimal(rule.Count) + " " + Fixed6(rule.Probability) + " " +
                     Decimal(rule.Param);
  if (rule.Skip > 0) {
    text += " " + std::string(kSkipPrefix) + Decimal(rule.Skip);
  }
  if (rule.Kind == TFaultKind::Reply) {
    // The single blank after "--" is the one ParseFaultLine skips, so the text's own leading
    // blanks survive a round trip.
    text += " -- " + rule.Text;
  }
  return text;
}

}  // namespace trivalon::sim

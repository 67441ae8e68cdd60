/*
 * Reads a measurement protocol file into TProtocolData. LoadProtocolFile reads the bytes with a
 * size cap, parses them into a store and hands off to LoadProtocol. LoadProtocol fills the BASIC,
 * WINDOW, NUMERIC and SWITCH, plugin and checksum parts, then decodes the curve last. Each finding
 * is recorded as a bit in the shared TLoadState rather than stopping the load, so a damaged file
 * still yields what could be read. The text functions at the end turn those bits into translated
 * messages, worst first in the order of TLoadProblem.
 */
#include "protocols/protocol_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "common/ini_store.h"
#include "common/reply_buffer.h"
#include "common/text_utils.h"
#include "parameters/parameter_keys.h"
#include "platform/translation.h"

namespace {

constexpr uint32_t Bit(int bit) {
  return uint32_t{1} << bit;
}

// Appends n in decimal without padding, so ("Row", 12) gives "Row12"; the 12-byte buffer fits any
// int, minus sign included.
std::string NumberedKey(std::string_view stem, int n) {
  std::string key(stem);
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  key.append(digits, end);
  return key;
}

// Only the text side is lowered, and only ASCII letters, so the prefix must already be lower case:
// "PLUGIN3" matches "plugin", but a prefix "Plugin" would never match.
bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lower != prefix[i]) {
      return false;
    }
  }
  return true;
}

// The number of a name such as "Row12" or "PLUGIN3" (prefix given in lower
// case); -1 when the rest is not a plain decimal number.
int NumberAfter(std::string_view name, std::string_view prefix) {
  if (!StartsWithFolded(name, prefix)) {
    return -1;
  }
  const std::string_view digits = name.substr(prefix.size());
  // Leading zeros and more than nine digits are rejected, so "Row012" and "Row0" give -1 and any
  // accepted value fits an int.
  if (digits.empty() || digits.size() > 9 || digits.front() == '0') {
    return -1;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole rest must parse: "Row12a" stops at 'a' and yields -1.
  return (ec == std::errc() && end == digits.data() + digits.size()) ? value : -1;
}

// Keeps the raw text and splits it with the reply tokenizer until an empty token, converting each
// token with TextToFloat; a missing key gives empty text and no numbers.
TProtocolValues ReadValueList(const TIniStore& store, std::string_view section, std::string_view key) {
  TProtocolValues list;
  list.Text = store.ReadString(section, key, "");
  TReplyBuffer buffer;
  buffer.SetReply(list.Text);
  for (std::string token = buffer.NextToken(); !token.empty(); token = buffer.NextToken()) {
    list.Numbers.push_back(TextToFloat(token));
  }
  return list;
}

// Fills all N slots in order, one NextFloat each, whatever the text holds; values beyond N are
// ignored.
template <std::size_t N>
void ReadFloats(const TIniStore& store, std::string_view section, std::string_view key,
                std::array<double, N>& values) {
  TReplyBuffer buffer;
  buffer.SetReply(store.ReadString(section, key, ""));
  for (double& value : values) {
    value = buffer.NextFloat();
  }
}

void ReadBasic(const TIniStore& store, TProtocolData& data) {
  constexpr std::string_view kBasic = "BASIC";
  // Result defaults to -1, as its field does; the other missing keys read as 0 or empty text.
  data.Result = store.ReadInteger(kBasic, "Result", -1);
  data.Time = store.ReadInteger(kBasic, "Time", 0);
  data.Component = store.ReadString(kBasic, "Component", "");
  data.Batch = store.ReadString(kBasic, "Batch", "");
  data.Index = store.ReadString(kBasic, "Index", "");
  data.Creator = store.ReadString(kBasic, "Creator", "");
  data.User = store.ReadString(kBasic, "User", "");
  data.Device = store.ReadString(kBasic, "Device", "");
  data.Caption = store.ReadString(kBasic, "Caption", "");
  data.Family = store.ReadInteger(kBasic, "Family", 0);
  data.Hardware = store.ReadInteger(kBasic, "Hardware", 0);
  data.Version = store.ReadInteger(kBasic, "Version", 0);
  data.Generation = store.ReadInteger(kBasic, "Generation", 0);
  data.Program = store.ReadInteger(kBasic, "Program", 0);
  data.Remark = store.ReadString(kBasic, "Remark", "");
  // Presence is kept apart because a written 0 and a missing key both read as 0; LoadProtocol
  // checks the error bits only when the key exists.
  data.HasErrorcode = store.ValueExists(kBasic, "Errorcode");
  data.Errorcode = static_cast<uint32_t>(store.ReadInteger(kBasic, "Errorcode", 0));
  data.UnitX = store.ReadString(kBasic, "UnitX", "");
  // The units fall back to CHART's keys when BASIC has none or holds empty text.
  if (data.UnitX.empty()) {
    data.UnitX = store.ReadString("CHART", "UnitX", "");
  }
  data.UnitY = store.ReadString(kBasic, "UnitY", "");
  if (data.UnitY.empty()) {
    data.UnitY = store.ReadString("CHART", "UnitY", "");
  }
  ReadFloats(store, kBasic, "Zoom", data.Zoom);
  // HasCurveResults tells a missing Curve key from one written as zeros, since ReadFloats fills
  // Curve either way.
  data.HasCurveResults = store.ValueExists(kBasic, "Curve");
  ReadFloats(store, kBasic, "Curve", data.Curve);
  data.Plugins = store.ReadInteger(kBasic, "Plugins", 0);
}

// A "Window"n value is the instrument's "gw" reply, the same text the
// parameter files keep under "window01".."window10": one parser for both.
void ReadWindows(const TIniStore& store, TProtocolData& data) {
  constexpr std::string_view kWindow = "WINDOW";
  // Read even without the section, so that every missing window is the
  // same all-zero window.
  data.HasWindows = !store.ReadSection(kWindow).empty();
  // One program record serves all windows: only slot index of program.Windows is copied out after
  // each parse.
  TProgramRec program;
  for (int n = 1; n <= kProtocolWindows; ++n) {
    const auto index = static_cast<std::size_t>(n - 1);
    const std::string definition = store.ReadString(kWindow, NumberedKey("Window", n), "");
    // Parameter keys use two digits ("window01" to "window10") while protocol keys do not
    // ("Window1"), so n below 10 gets the extra 0 in the stem.
    const TProgramKeyDef* def = FindProgramKey(NumberedKey(n < 10 ? "window0" : "window", n));
    if (def != nullptr && !definition.empty()) {
      // The parse depends on data.Family, so ReadBasic must have run first.
      ParseProgramValue(program, *def, definition, data.Family);
      data.Windows[index] = program.Windows[index];
      // Statistics and Help are cleared after the copy, so a parsed definition never carries them
      // into the protocol data.
      data.Windows[index].Statistics = false;
      data.Windows[index].Help.clear();
    } else {
      // A window with no text or no known key becomes the all-zero definition, the same as one
      // absent from the file.
      data.Windows[index] = TWindowDefinition{0, {0.0, 0.0, 0.0, 0.0}, 0, 0, 0, false, {}};
    }

    TReplyBuffer buffer;
    buffer.SetReply(store.ReadString(kWindow, NumberedKey("Result", n), ""));
    WindowResult& result = data.Results[index];
    result.Type = buffer.NextInteger();
    const std::string verdict = buffer.NextToken();
    // A Type of 0 or a missing verdict token gives -1, so "3 0 ..." yields Result 0 while "0 1
    // ..." yields -1 whatever follows.
    result.Result = (result.Type == 0 || verdict.empty()) ? -1 : TextToInt(verdict);
    // The remaining nine numbers are read in this fixed order: entry point, exit point, minimum,
    // maximum, then the single value.
    for (double* value : {&result.EntryX, &result.EntryY, &result.ExitX, &result.ExitY,
                          &result.MinX, &result.MinY, &result.MaxX, &result.MaxY, &result.Value}) {
      *value = buffer.NextFloat();
    }
  }
}

void ReadNumericAndSwitch(const TIniStore& store, TProtocolData& data) {
  // The four NUMERIC lists stay empty when the section is absent or has no keys.
  data.HasNumeric = !store.ReadSection("NUMERIC").empty();
  if (data.HasNumeric) {
    data.Ident4 = ReadValueList(store, "NUMERIC", "Ident4");
    data.Value4 = ReadValueList(store, "NUMERIC", "Value4");
    data.Ident5 = ReadValueList(store, "NUMERIC", "Ident5");
    data.Value5 = ReadValueList(store, "NUMERIC", "Value5");
  }
  data.HasSwitch = !store.ReadSection("SWITCH").empty();
  if (!data.HasSwitch) {
    return;
  }
  data.SwitchResult = ReadValueList(store, "SWITCH", "Result");
  data.SwitchResult2 = ReadValueList(store, "SWITCH", "Result2");
  TReplyBuffer buffer;
  for (int n = 1; n <= kProtocolSlopes; ++n) {
    // The buffer is reset for each slope; a missing key reads as "0", so that mark gets State 0.
    buffer.SetReply(store.ReadString("SWITCH", NumberedKey("Slope", n), "0"));
    SlopeMark& slope = data.Slopes[static_cast<std::size_t>(n - 1)];
    slope.State = buffer.NextInteger();
    slope.X = buffer.NextFloat();
    slope.Y = buffer.NextFloat();
  }
}

// Takes every section named PLUGIN plus a positive number, in any case, so "plugin2" counts while
// "PLUGIN", "PLUGIN0" and "PLUGIN01" do not.
void ReadPlugins(const TIniStore& store, TProtocolData& data) {
  for (const std::string& name : store.ReadSections()) {
    if (NumberAfter(name, "plugin") < 1) {
      continue;
    }
    TPluginSection section;
    section.Name = name;
    for (const std::string& line : store.ReadSectionValues(name)) {
      // Splits at the first '=', so a value may itself contain '='; a line without one becomes a
      // key with an empty value.
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) {
        section.Entries.emplace_back(line, std::string());
      } else {
        section.Entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
      }
    }
    data.PluginSections.push_back(std::move(section));
  }
}

void ReadCurve(const TIniStore& store, TProtocolData& data) {
  constexpr std::string_view kChart = "CHART";
  TLoadState& state = data.State;
  // A section written empty (the flags called for it, nothing came) counts
  // as missing.
  const std::vector<std::string> keys = store.ReadSection(kChart);
  data.HasCurve = !keys.empty();
  if (!data.HasCurve) {
    state.Set(TLoadProblem::NoCurve);
    return;
  }
  // lastRow is the highest well-formed RowN key present, which may exceed the rows actually
  // stored; other keys give -1 and never raise it.
  int lastRow = 0;
  for (const std::string& key : keys) {
    lastRow = std::max(lastRow, NumberAfter(key, "row"));
  }

  // An incomplete header marks the curve damaged at row 0, which LoadProblemText reports as
  // damaged curve parameters.
  data.Header = ParseCurveHeader(store.ReadString(kChart, "Param", ""));
  if (!data.Header.Complete) {
    state.Set(TLoadProblem::CurveDamaged);
    state.DefectRow = 0;
  }
  if (data.Header.UnknownFormat) {
    state.Set(TLoadProblem::UnknownFormat);
  }
  // The reservation is capped at kMaxCurvePoints, so a large Held value in the header reserves no
  // more than that.
  if (data.Header.Held > 0) {
    data.Points.reserve(static_cast<std::size_t>(std::min(data.Header.Held, kMaxCurvePoints)));
  }

  TChartDecoder decoder(data.Points, data.Header);
  // Rows are decoded from 1 upward until DecodeRow rejects one; stopping before lastRow is
  // reported below as a gap at that row.
  int row = 1;
  for (; row <= lastRow; ++row) {
    if (!decoder.DecodeRow(store.ReadString(kChart, NumberedKey("Row", row), ""))) {
      break;
    }
  }
  // Finish comes before Findings and PointCount are read, also after an early stop.
  decoder.Finish();
  if (row <= lastRow) {
    state.GapRow = row;
    state.SetCause(TIncompleteCause::RowGap);
  }

  const TDecodeFindings& findings = decoder.Findings();
  // A damaged header has already set DefectRow 0; keeping it means the reported damage is the
  // first in file order.
  if (findings.Defect != TRowDefect::None && !state.Has(TLoadProblem::CurveDamaged)) {
    state.Set(TLoadProblem::CurveDamaged);
    state.DefectRow = findings.DefectRow;
    state.Defect = findings.Defect;
  }
  if (findings.MissingY > 0) {
    state.SetCause(TIncompleteCause::MissingY);
  }
  // More Y values than points means X values are absent, hence the MissingX cause.
  if (findings.ExtraY > 0) {
    state.SetCause(TIncompleteCause::MissingX);
  }
  if (findings.UnknownRows > 0) {
    state.Set(TLoadProblem::UnknownFormat);
  }
  state.DecodedPoints = decoder.PointCount();
  // Only the plain transfer promises every held value; the others reduce.
  if (data.Header.Complete && data.Header.Text.empty()) {
    // Example: a header with Held 500 whose rows decode to 480 points gives FewerPoints, shown as
    // 480 of 500.
    state.ExpectedPoints = data.Header.Held;
    if (state.DecodedPoints < state.ExpectedPoints) {
      state.SetCause(TIncompleteCause::FewerPoints);
    }
  }
}

// The whole file, or false when it is missing, not a regular file, larger
// than the limit or cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& bytes) {
  // O_CLOEXEC keeps the descriptor out of any process started while it is open.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  // fstat on the open descriptor checks the very file that is read, and S_ISREG excludes
  // directories, devices and pipes.
  bool ok =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxProtocolFileSize;
  if (ok) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    // Read to the end rather than trust the size: the file may grow.
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      // A read interrupted by a signal is retried; any other error or end of file ends the loop,
      // with success only at end of file.
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(n));
      // Growing past the limit during the read also fails, so at most one chunk beyond
      // kMaxProtocolFileSize is ever held.
      if (bytes.size() > static_cast<std::size_t>(kMaxProtocolFileSize)) {
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  // On failure the caller gets empty bytes, never part of a file.
  if (!ok) {
    bytes.clear();
  }
  return ok;
}

// Puts the n-th argument in place of both "%n:d" and "%n:s", so a translation may use either form;
// "Zeile %0:d" with {"7"} gives "Zeile 7".
QString FormatIndexed(QString pattern, std::initializer_list<QString> args) {
  int n = 0;
  for (const QString& arg : args) {
    const QString marker = QLatin1Char('%') + QString::number(n) + QLatin1Char(':');
    pattern.replace(marker + QLatin1Char('d'), arg).replace(marker + QLatin1Char('s'), arg);
    ++n;
  }
  return pattern;
}

QString DefectText(TRowDefect defect) {
  switch (defect) {
    case TRowDefect::BadToken:
      return Translate(QStringLiteral("ungültiger Wert"));
    case TRowDefect::OddCount:
      return Translate(QStringLiteral("X-Wert ohne Y-Wert"));
    case TRowDefect::ShortGroup:
      return Translate(QStringLiteral("unvollständige Gruppe"));
    case TRowDefect::BadRepeat:
      return Translate(QStringLiteral("ungültige Wiederholung"));
    case TRowDefect::TooManyPoints:
      return Translate(QStringLiteral("zu viele Messwerte"));
    case TRowDefect::None:
      break;
  }
  return {};
}

// Only the first set cause in this order is named, even when several are set.
QString IncompleteText(const TLoadState& state) {
  if (state.HasCause(TIncompleteCause::RowGap)) {
    return FormatIndexed(Translate(QStringLiteral("Messkurve unvollständig (Zeile %0:d fehlt)")),
                         {QString::number(state.GapRow)});
  }
  if (state.HasCause(TIncompleteCause::MissingY)) {
    return Translate(QStringLiteral("Messkurve unvollständig (Y-Werte fehlen)"));
  }
  if (state.HasCause(TIncompleteCause::MissingX)) {
    return Translate(QStringLiteral("Messkurve unvollständig (X-Werte fehlen)"));
  }
  if (state.HasCause(TIncompleteCause::FewerPoints)) {
    return FormatIndexed(
        Translate(QStringLiteral("Messkurve unvollständig (%0:d von %1:d Messwerten)")),
        {QString::number(state.DecodedPoints), QString::number(state.ExpectedPoints)});
  }
  // ErrorBits has no text of its own and ends here, as does any state without a cause.
  return Translate(QStringLiteral("Messkurve unvollständig"));
}

}  // namespace

int32_t TProtocolValues::IntAt(std::size_t index) const {
  const double value = At(index);
  // NaN and values outside the int32 range give 0; the bounds are exclusive, so -2147483648.9
  // still truncates to -2147483648.
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

double TProtocolValues::At(std::size_t index) const {
  return index < Numbers.size() ? Numbers[index] : 0.0;
}

bool TLoadState::Has(TLoadProblem problem) const {
  return (Problems & Bit(static_cast<int>(problem))) != 0;
}

void TLoadState::Set(TLoadProblem problem) {
  Problems |= Bit(static_cast<int>(problem));
}

bool TLoadState::HasCause(TIncompleteCause cause) const {
  return (IncompleteCauses & Bit(static_cast<int>(cause))) != 0;
}

// Every cause also sets CurveIncomplete, so a cause bit never appears without that problem.
void TLoadState::SetCause(TIncompleteCause cause) {
  IncompleteCauses |= Bit(static_cast<int>(cause));
  Set(TLoadProblem::CurveIncomplete);
}

TProtocolData LoadProtocol(const TIniStore& store) {
  TProtocolData data;
  // A missing BASIC section is recorded but loading goes on, so the other sections are still read.
  if (!store.SectionExists("BASIC")) {
    data.State.Set(TLoadProblem::NotProtocol);
  }
  ReadBasic(store, data);
  // Bits 24 and 25 are 0x01000000 and 0x02000000; either one marks the curve incomplete.
  if (data.HasErrorcode && (data.Errorcode & (Bit(24) | Bit(25))) != 0) {
    data.State.SetCause(TIncompleteCause::ErrorBits);
  }
  ReadWindows(store, data);
  ReadNumericAndSwitch(store, data);
  ReadPlugins(store, data);
  data.Checksum = CheckProtocolFile(store);
  if (data.Checksum == TChecksumState::Changed) {
    data.State.Set(TLoadProblem::ChecksumChanged);
  } else if (data.Checksum == TChecksumState::Missing) {
    data.State.Set(TLoadProblem::ChecksumMissing);
  }
  ReadCurve(store, data);
  return data;
}

TProtocolData LoadProtocolFile(const std::string& fileName) {
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) {
    TProtocolData data;
    data.State.Set(TLoadProblem::Unreadable);
    return data;
  }
  TIniStore store;
  store.LoadFromText(bytes);
  TProtocolData data = LoadProtocol(store);
  // A last byte that is neither '\n' nor '\r' means the final line was cut off; an empty file is
  // not flagged here.
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') {
    data.State.Set(TLoadProblem::Truncated);
  }
  return data;
}

// Returns the lowest-numbered set problem, which the enum orders worst first; with no bits set it
// returns NoCurve, so callers check Ok first as LoadStateText does.
TLoadProblem WorstLoadProblem(const TLoadState& state) {
  for (int k = 0; k < kLoadProblemCount; ++k) {
    if (state.Has(static_cast<TLoadProblem>(k))) {
      return static_cast<TLoadProblem>(k);
    }
  }
  return TLoadProblem::NoCurve;
}

QString LoadProblemText(const TLoadState& state, TLoadProblem problem) {
  switch (problem) {
    case TLoadProblem::Unreadable:
      return Translate(QStringLiteral("Datei nicht lesbar"));
    case TLoadProblem::NotProtocol:
      return Translate(QStringLiteral("Kein Messprotokoll"));
    case TLoadProblem::Truncated:
      return Translate(QStringLiteral("Datei unvollständig (abgeschnitten)"));
    case TLoadProblem::ChecksumChanged:
      return ChecksumStateText(TChecksumState::Changed);
    case TLoadProblem::CurveDamaged:
      // DefectRow 0 means the Param header was damaged, so no row number or defect is named.
      if (state.DefectRow == 0) {
        return Translate(QStringLiteral("Kurvenparameter beschädigt"));
      }
      return FormatIndexed(Translate(QStringLiteral("Messkurve beschädigt (Zeile %0:d: %1:s)")),
                           {QString::number(state.DefectRow), DefectText(state.Defect)});
    case TLoadProblem::CurveIncomplete:
      return IncompleteText(state);
    case TLoadProblem::UnknownFormat:
      return Translate(QStringLiteral("Unbekanntes Kurvenformat"));
    case TLoadProblem::ChecksumMissing:
      return Translate(QStringLiteral("Keine Prüfsumme"));
    case TLoadProblem::NoCurve:
      return Translate(QStringLiteral("Keine Messkurve aufgezeichnet."));
  }
  return {};
}

QString LoadStateText(const TLoadState& state) {
  return state.Ok() ? QString() : LoadProblemText(state, WorstLoadProblem(state));
}

// Walks the problems in enum order, so the list starts with the worst; a state without problems
// gives an empty list.
QStringList LoadStateTexts(const TLoadState& state) {
  QStringList texts;
  for (int k = 0; k < kLoadProblemCount; ++k) {
    const auto problem = static_cast<TLoadProblem>(k);
    if (state.Has(problem)) {
      texts << LoadProblemText(state, problem);
    }
  }
  return texts;
}

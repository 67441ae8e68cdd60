/*
 * Maps key names to fields of a program record and of the common settings, and converts each field
 * group between the record and a value text of blank-separated fields or comma-separated lists.
 * Program keys come from one table whose rows pair an internal id with a public definition. The
 * public array is copied from that table so that a definition's address can be turned back into
 * its row. Formatting goes through FormatRow and TFieldWriter, and parsing through ParseRow and
 * TFieldReader; given a findings string, the reader reports ill-formed or out-of-range fields but
 * still stores the lenient value. Common keys are dispatched by their key string, passwords are
 * scrambled in file form, and help texts are split into and joined from bar-separated pieces.
 */
#include "parameters/parameter_keys.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "common/scramble.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "common/units.h"
#include "common/value_list.h"

namespace {

// Internal selector for the switches in FormatRow and ParseRow; the ten Window rows and the ten
// Help rows share one id each and differ only by their Def.Window number.
enum class TKeyId {
  Name,
  InputX,
  InputY,
  ReferenceX,
  ReferenceY,
  ToleranceX,
  ToleranceY,
  Units,
  Shunt,
  Incremental,
  CalibrationX,
  CalibrationY,
  Calibration,
  Mode,
  Sample,
  Return,
  Timeout,
  Zoom,
  Window,
  Statistics,
  Help,
  Switch,
  Output,
  Numeric4,
  Page,
  Lines,
  ValuesG,
  ValuesN,
  Limit,
  Limit2,
  Values5,
  SwitchWindow,
  SwitchElectric,
  SwitchMinMax,
  SwitchTest1,
  SwitchTest2,
  SwitchTest3,
  SwitchTest4,
};

// Pairs the selector with the public definition; only Def leaves this file, through
// kProgramKeyDefs.
struct TProgramKeyRow {
  TKeyId Id;
  TProgramKeyDef Def;
};

using C = TKeyCondition;

// File order. The query and set letters are those of the instrument; where a
// command needs more than the fixed selector (a slot, a window, a piece, a
// list entry) the sequence adds it.
constexpr TProgramKeyRow kProgramKeyRows[] = {
    {TKeyId::Name, {"name", "rp", "sp", "", 0, C::Always, 0, ""}},
    {TKeyId::InputX, {"input-x", "ri", "si", "0", 0, C::Always, 0, ""}},
    {TKeyId::InputY, {"input-y", "ri", "si", "1", 0, C::Always, 0, ""}},
    {TKeyId::ReferenceX, {"reference-x", "sz", "rz", "0", 0, C::Always, 0, ""}},
    {TKeyId::ReferenceY, {"reference-y", "sz", "rz", "1", 0, C::Always, 0, ""}},
    {TKeyId::ToleranceX, {"tolerance-x", "lz", "vz", "0", 0, C::Always, 0, ""}},
    {TKeyId::ToleranceY, {"tolerance-y", "lz", "vz", "1", 0, C::Always, 0, ""}},
    {TKeyId::Units, {"units", "ru", "su", "", 0, C::Always, 0, ""}},
    {TKeyId::Shunt, {"shunt", "rs", "ss", "", 0, C::Always, 0, ""}},
    {TKeyId::Incremental, {"incremental", "ig", "is", "", 0, C::Always, 0, "-1"}},
    {TKeyId::CalibrationX, {"calibration-x", "gc", "wc", "0", 0, C::Always, 0, ""}},
    {TKeyId::CalibrationY, {"calibration-y", "gc", "wc", "1", 0, C::Always, 0, ""}},
    {TKeyId::Calibration, {"calibration", "ir", "iw", "", 0, C::Always, 0, "-1"}},
    {TKeyId::Mode, {"mode", "gp", "wp", "", 0, C::Always, 0, ""}},
    {TKeyId::Sample, {"sample", "gm", "sm", "", 0, C::Always, 0, ""}},
    {TKeyId::Return, {"return", "fk", "sk", "", 0, C::Always, 0, ""}},
    {TKeyId::Timeout, {"timeout", "tr", "tw", "", 0, C::Always, 0, "-1.0"}},
    {TKeyId::Zoom, {"zoom", "gz", "wz", "", 0, C::Always, 0, ""}},
    {TKeyId::Window, {"window01", "gw", "ww", "", 1, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window02", "gw", "ww", "", 2, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window03", "gw", "ww", "", 3, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window04", "gw", "ww", "", 4, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window05", "gw", "ww", "", 5, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window06", "gw", "ww", "", 6, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window07", "gw", "ww", "", 7, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window08", "gw", "ww", "", 8, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window09", "gw", "ww", "", 9, C::WindowFunctions, 0, ""}},
    {TKeyId::Window, {"window10", "gw", "ww", "", 10, C::WindowFunctions, 0, ""}},
    {TKeyId::Statistics, {"statistics", "df", "dk", "", 0, C::WindowFunctions, 0, ""}},
    {TKeyId::Help, {"help01", "hg", "hs", "", 1, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help02", "hg", "hs", "", 2, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help03", "hg", "hs", "", 3, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help04", "hg", "hs", "", 4, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help05", "hg", "hs", "", 5, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help06", "hg", "hs", "", 6, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help07", "hg", "hs", "", 7, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help08", "hg", "hs", "", 8, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help09", "hg", "hs", "", 9, C::HelpTexts, 0, ""}},
    {TKeyId::Help, {"help10", "hg", "hs", "", 10, C::HelpTexts, 0, ""}},
    {TKeyId::Switch, {"switch", "gs", "ws", "", 0, C::Always, 0, ""}},
    {TKeyId::Output, {"output", "go", "wo", "", 0, C::Always, 0, ""}},
    {TKeyId::Numeric4, {"numeric4", "ry", "wy", "", 0, C::OktavisOnly, 0, "-1"}},
    {TKeyId::Page, {"page", "pr", "pw", "", 0, C::Always, 0, ""}},
    {TKeyId::Lines, {"lines", "lr", "lw", "", 0, C::Always, 0, ""}},
    {TKeyId::ValuesG, {"values-g", "rg", "wg", "", 0, C::Always, 0, "-1"}},
    {TKeyId::ValuesN, {"values-n", "rn", "wn", "", 0, C::Always, 0, "-1"}},
    {TKeyId::Limit, {"limit", "xr", "xw", "", 0, C::Always, 2, "-1"}},
    {TKeyId::Limit2, {"limit2", "mr", "es", "", 0, C::Always, 4, "-1"}},
    {TKeyId::Values5, {"values-5", "zr", "zw", "", 0, C::LevantisOnly, 0, "-1"}},
    {TKeyId::SwitchWindow, {"switch-window", "za", "zb", "", 0, C::LevantisOnly, 0, ""}},
    {TKeyId::SwitchElectric, {"switch-electric", "mq", "nq", "", 0, C::LevantisOnly, 0, ""}},
    {TKeyId::SwitchMinMax, {"switch-minmax", "kr", "kd", "", 0, C::LevantisOnly, 0, ""}},
    {TKeyId::SwitchTest1, {"switch-test1", "zc", "zd", "", 0, C::LevantisOnly, 0, ""}},
    {TKeyId::SwitchTest2, {"switch-test2", "ze", "zf", "", 0, C::LevantisOnly, 0, ""}},
    {TKeyId::SwitchTest3, {"switch-test3", "zg", "zh", "", 0, C::LevantisOnly, 0, ""}},
    {TKeyId::SwitchTest4, {"switch-test4", "lq", "sq", "", 0, C::LevantisOnly, 0, ""}},
};
// Number of program keys, counting each window and help row separately.
constexpr std::size_t kProgramKeyCount = std::size(kProgramKeyRows);

// Copies the definitions out of the rows at compile time so ProgramKeys can hand out one
// contiguous span; because both arrays share indexes, RowOf maps a definition back to its row by
// pointer difference.
constexpr auto kProgramKeyDefs = [] {
  std::array<TProgramKeyDef, kProgramKeyCount> defs{};
  for (std::size_t i = 0; i < kProgramKeyCount; ++i) {
    defs[i] = kProgramKeyRows[i].Def;
  }
  return defs;
}();

// The window rows must name their windows in order, or a window's value
// would land in another window.
constexpr bool WindowRowsInOrder() {
  // Window and Help rows are counted separately, and each must carry the next number starting at
  // 1; a duplicated window03 would meet counter 4 and fail, and a missing or extra row leaves a
  // count other than kProgramWindows.
  int window = 0;
  int help = 0;
  for (const TProgramKeyRow& row : kProgramKeyRows) {
    if (row.Id == TKeyId::Window && row.Def.Window != ++window) {
      return false;
    }
    if (row.Id == TKeyId::Help && row.Def.Window != ++help) {
      return false;
    }
  }
  return window == kProgramWindows && help == kProgramWindows;
}
// Breaks the build instead of letting a misnumbered row through.
static_assert(WindowRowsInOrder());

// "none" in the read default column: a missing key leaves the value alone.
constexpr TCommonKeyDef kCommonKeyDefs[] = {
    {"address", "", "wu", TGroup::Address, true, "", false},
    {"language", "rl", "sl", TGroup::Language, true, "0", false},
    {"reset", "rr", "wr", TGroup::Reset, true, "0", false},
    {"contrast", "rc", "sc", TGroup::Display, true, "60", false},
    {"inverse", "dl", "dw", TGroup::Display, true, "2", false},
    {"display", "gd", "wd", TGroup::Menu, true, "", true},
    {"units", "uu", "du", TGroup::Units, true, "", false},
    {"passwords", "gk", "wk", TGroup::Passwords, true, "", false},
    {"access", "ga", "wa", TGroup::Access, true, "", true},
    {"profibus", "pf", "ps", TGroup::Profibus, true, "", true},
    {"program", "rp", "sp", TGroup::DateTime, false, "", false},
};

// The instruments' own orders of the display flags, as indexes of the
// editor's order.
constexpr int kOktavisDisplayOrder[] = {kDisplayGraphic,  kDisplayNumeric1,   kDisplayNumeric2,
                                        kDisplayNumeric3, kDisplayStatistics, kDisplayNumeric4};
// Position by position, the lists give which editor flag the instrument sends there; in wire form,
// flags absent from a family's list are neither written nor read.
constexpr int kLevantisDisplayOrder[] = {kDisplayGraphic,    kDisplayNumeric1,  kDisplayNumeric2,
                                         kDisplayNumeric3,   kDisplayNumeric4,  kDisplayNumeric5,
                                         kDisplaySwitchTest, kDisplayStatistics};

// Highest code accepted for each item of a code list; the lowest is -1.
constexpr int kDisplayCodeLast = 147;
// Magnitude at which FloatProblem reports a value.
constexpr double kFloatLimit = 1e9;
// Largest password accepted; also the clamp for the four-digit file form.
constexpr int kPasswordLimit = 9999;

// Case-insensitive compare that folds only ASCII A–Z by adding 32; every other byte must match
// exactly, and unequal lengths fail before any byte is compared.
bool EqualFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

// Sensor codes 7 to 9 switch the calibration-x value to its four-field layout with count direction
// and reference mark.
bool IsIncrementalSensor(int type) {
  return type >= 7 && type <= 9;
}

// Function codes 4 and 5 switch the mode value to the classifier layout.
bool IsClassifier(int function) {
  return function == 4 || function == 5;
}

// Empty text also counts as blank, because all_of holds on an empty range.
bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Appends "where index: what", joined to earlier findings by "; ", e.g. "field 3: not a number;
// field 5: 300 out of range".
void AddFinding(std::string& findings, std::string_view where, int index, std::string_view what) {
  if (!findings.empty()) {
    findings += "; ";
  }
  findings += where;
  findings += ' ';
  findings += std::to_string(index);
  findings += ": ";
  findings += what;
}

// Plain decimal, as every writer of these values writes it.
bool IsIntegerText(std::string_view text) {
  // One leading sign is allowed, then at least one digit and nothing else: "" and "-" fail, "+12"
  // passes, and "1.0" fails.
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size()) {
    return false;
  }
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), IsDigit);
}

// For an integer text: whether its value lies in First..Last (TextToInt
// would clamp what does not fit 32 bits).
bool InRange(std::string_view text, int64_t first, int64_t last) {
  // from_chars rejects a leading '+' but parses '-' itself, so only '+' is dropped; text beyond
  // int64 yields an error and counts as out of range, and "+300" against 0..255 fails.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= first &&
         value <= last;
}

// What is wrong with a float text by the number rules of the value texts
// (a point or comma, exponent 'E', 'e' or '^'); nullptr when nothing.
const char* FloatProblem(std::string_view text) {
  // INF and NAN are caught in any letter case before the digit scan, which would otherwise call
  // them not a number.
  const std::size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  const std::string_view unsigned_ = text.substr(sign);
  if (EqualFolded(unsigned_, "INF") || EqualFolded(unsigned_, "NAN")) {
    return "not finite";
  }
  std::size_t i = sign;
  int digits = 0;
  int integerDigits = 0;
  int separators = 0;
  // Digits and separators are counted together; integerDigits stops at the first point or comma,
  // so "123,45" gives 5 digits, 3 integer digits and 1 separator.
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.' || text[i] == ','); ++i) {
    if (!IsDigit(text[i])) {
      ++separators;
      continue;
    }
    ++digits;
    if (separators == 0) {
      ++integerDigits;
    }
  }
  // Needs at least one digit and at most one separator, so "." and "1.2.3" both fail.
  if (digits == 0 || separators > 1) {
    return "not a number";
  }
  const std::size_t mantissaEnd = i;
  // An exponent needs its marker, an optional sign and at least one digit; "1e" and "1e+" fail
  // here.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == '^')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) {
      ++i;
    }
    if (i == start) {
      return "not a number";
    }
  }
  // Any character left after the mantissa and exponent makes the text not a number, e.g. "12 kg".
  if (i != text.size()) {
    return "not a number";
  }
  // Fixed notation with fewer than ten digits before the point (what every
  // writer writes) is finite and below 1e9 without converting it.
  if (mantissaEnd == text.size() && integerDigits < 10) {
    return nullptr;
  }
  // The text is normalized so strtod can read it: "2,5^3" becomes "2.5e3", which is 2500 and
  // passes; "1234567890" has ten integer digits, reaches this point, and is reported as 1e9 or
  // more.
  std::string normal(text);
  std::replace(normal.begin(), normal.end(), ',', '.');
  std::replace(normal.begin(), normal.end(), '^', 'e');
  const double value = std::strtod(normal.c_str(), nullptr);
  // An exponent too large for a double, such as "1e999", makes strtod return infinity, which is
  // reported here.
  if (!std::isfinite(value)) {
    return "not finite";
  }
  if (std::fabs(value) >= kFloatLimit) {
    return "1e9 or more";
  }
  return nullptr;
}

// Takes a value text apart field by field with the reply token buffer; with
// Findings given it also notes what the lenient reading hides.
class TFieldReader {
 public:
  // Findings may be null; every report is then suppressed, and only the lenient reading happens.
  TFieldReader(std::string_view text, std::string* findings) : findings_(findings) {
    buffer_.SetReply(text);
  }

  // The field number is advanced before the token is taken, so the first field is reported as
  // field 1.
  std::string Token() {
    ++field_;
    return buffer_.NextToken();
  }
  // Skipping still advances the field number, so later findings keep pointing at the right field.
  void Skip() { Token(); }

  int32_t Int() { return Ranged(INT32_MIN, INT32_MAX, "out of range"); }
  // A number whose meaning comes from a code table.
  int32_t Code(int first, int last) { return Ranged(first, last, "outside its table"); }
  // Same check as Code, with a different wording in the finding.
  int32_t Range(int first, int last) { return Ranged(first, last, "out of range"); }
  // A code table with gaps.
  template <typename Valid>
  int32_t CodeWhere(Valid valid) {
    // When the text is outside int32, || short-circuits and the predicate is never called on the
    // clamped value; the value is returned even when it is reported.
    const std::string token = Token();
    const int32_t value = TextToInt(token);
    if (CheckInteger(token) && (!InRange(token, INT32_MIN, INT32_MAX) || !valid(value))) {
      Report(token + " outside its table");
    }
    return value;
  }

  // An empty token is not reported, and every token other than "1" reads as false; "2" is reported
  // and stored as off.
  bool Flag() {
    const std::string token = Token();
    if (findings_ != nullptr && !token.empty() && token != "0" && token != "1") {
      Report("flag not 0/1");
    }
    return token == "1";
  }

  // An empty token passes without a report; TextToFloat's result is stored whether or not a
  // problem was found.
  double Float() {
    const std::string token = Token();
    if (findings_ != nullptr && !token.empty()) {
      if (const char* problem = FloatProblem(token)) {
        Report(problem);
      }
    }
    return TextToFloat(token);
  }

  std::string Rest() { return buffer_.RestOfReply(); }

 private:
  // Returns true only when checking is on and the token is integer text, so callers range-check
  // just then; empty tokens, meaning missing fields, pass silently.
  bool CheckInteger(const std::string& token) {
    if (findings_ == nullptr || token.empty()) {
      return false;
    }
    if (!IsIntegerText(token)) {
      Report("not a number");
      return false;
    }
    return true;
  }

  // The finding quotes the token, e.g. "300 out of range" for 0..255, yet TextToInt(token) is
  // still returned and is not clamped to first..last.
  int32_t Ranged(int first, int last, std::string_view what) {
    const std::string token = Token();
    if (CheckInteger(token) && !InRange(token, first, last)) {
      Report(token + ' ' + std::string(what));
    }
    return TextToInt(token);
  }

  // Dereferences findings_; each caller reaches this only after testing that it is non-null.
  void Report(std::string_view what) { AddFinding(*findings_, "field", field_, what); }

  TReplyBuffer buffer_;
  std::string* findings_;
  // One-based number of the last token taken, used as the index of each finding.
  int field_ = 0;
};

// Items of a comma list, checked like fields.
class TListReader {
 public:
  // Same contract as TFieldReader, but over comma-list items, reported as "item N".
  TListReader(std::string_view text, std::string* findings) : findings_(findings) {
    list_.SetListText(text);
  }

  std::string Item() {
    ++item_;
    return list_.ListNext();
  }

  // A non-integer item is reported as not a number; an integer outside first..last is reported as
  // outside its table; an empty item passes silently.
  int32_t Code(int first, int last) {
    const std::string item = Item();
    if (findings_ != nullptr && !item.empty()) {
      if (!IsIntegerText(item)) {
        Report("not a number");
      } else if (!InRange(item, first, last)) {
        Report(item + " outside its table");
      }
    }
    return TextToInt(item);
  }

  // Statistics: "1" on, "0" off, "_" an undefined window, "-" a failed
  // query of the instrument.
  bool StatisticsFlag() {
    // "_" and "-" are accepted without a report but read as off, like "0".
    const std::string item = Item();
    if (findings_ != nullptr && !item.empty() && item != "0" && item != "1" && item != "_" &&
        item != "-") {
      Report("flag not 0/1");
    }
    return item == "1";
  }

 private:
  void Report(std::string_view what) { AddFinding(*findings_, "item", item_, what); }

  TValueList list_;
  std::string* findings_;
  // One-based number of the last item taken.
  int item_ = 0;
};

// Builds a value text with the append operations of the reply token buffer,
// without the blank they put in front of the first field.
class TFieldWriter {
 public:
  void Int(int64_t value) { buffer_.AppendInteger(value); }
  void Flag(bool on) { buffer_.AppendToken(on ? "1" : "0"); }
  void Float(double value) { buffer_.AppendFloat(value); }
  void Text(std::string_view text) { buffer_.AppendToken(TextToToken(text)); }
  // An empty buffer stays empty; otherwise the first character, the leading blank, is cut, so the
  // flags 1 and 0 come out as "1 0".
  std::string Take() const {
    const std::string_view text = buffer_.Text();
    return std::string(text.empty() ? text : text.substr(1));
  }

 private:
  TReplyBuffer buffer_;
};

// One comma-list item per array slot, in slot order.
template <std::size_t N>
std::string FormatCodeList(const std::array<int32_t, N>& codes) {
  TValueList list;
  for (const int32_t code : codes) {
    list.ListAppendInteger(code);
  }
  return list.TakeListText();
}

// Each slot takes the next item in turn, checked against -1..kDisplayCodeLast when findings are
// kept.
template <std::size_t N>
void ParseCodeList(std::array<int32_t, N>& codes, std::string_view text, std::string* findings) {
  TListReader list(text, findings);
  for (int32_t& code : codes) {
    code = list.Code(-1, kDisplayCodeLast);
  }
}

// For each limit: monitor flag, then min when withMin is set, then max, so two limits with min
// give six fields; ParseLimits must be called with the same withMin.
void FormatLimits(TFieldWriter& out, std::span<const TLimitCheck> limits, bool withMin) {
  for (const TLimitCheck& limit : limits) {
    out.Flag(limit.Monitor);
    if (withMin) {
      out.Float(limit.Min);
    }
    out.Float(limit.Max);
  }
}

// Reads fields in exactly the order FormatLimits writes them.
void ParseLimits(TFieldReader& in, std::span<TLimitCheck> limits, bool withMin) {
  for (TLimitCheck& limit : limits) {
    limit.Monitor = in.Flag();
    if (withMin) {
      limit.Min = in.Float();
    }
    limit.Max = in.Float();
  }
}

// One float field per array element.
template <std::size_t N>
void FormatFloats(TFieldWriter& out, const std::array<double, N>& values) {
  for (const double value : values) {
    out.Float(value);
  }
}

// Mirror of FormatFloats, one float field per element.
template <std::size_t N>
void ParseFloats(TFieldReader& in, std::array<double, N>& values) {
  for (double& value : values) {
    value = in.Float();
  }
}

// Fast path for a definition inside kProgramKeyDefs; otherwise it looks the key up by name. That
// lookup returns an element of the same array, so the recursion ends after one step, and an
// unknown key gives nullptr.
const TProgramKeyRow* RowOf(const TProgramKeyDef& def) {
  const TProgramKeyDef* first = kProgramKeyDefs.data();
  if (&def >= first && &def < first + kProgramKeyCount) {
    return &kProgramKeyRows[static_cast<std::size_t>(&def - first)];
  }
  const TProgramKeyDef* found = FindProgramKey(def.Key);
  return found == nullptr ? nullptr : RowOf(*found);
}

// Turns the 1-based Def.Window into an array index, clamped so out-of-range numbers still hit a
// real window: 0 maps to the first, 12 to the last.
TWindowDefinition& WindowOf(TProgramRec& program, const TProgramKeyDef& def) {
  return program.Windows[static_cast<std::size_t>(std::clamp(def.Window, 1, kProgramWindows) - 1)];
}

const TWindowDefinition& WindowOf(const TProgramRec& program, const TProgramKeyDef& def) {
  return program.Windows[static_cast<std::size_t>(std::clamp(def.Window, 1, kProgramWindows) - 1)];
}

// Most keys build blank-separated fields in out; name, statistics, help and the code lists return
// their text directly, and a negative calibration interval or timeout returns empty text.
std::string FormatRow(const TProgramRec& p, const TProgramKeyRow& row, int family) {
  TFieldWriter out;
  switch (row.Id) {
    case TKeyId::Name:
      // Converted to a token first, then cut to kProgramNameLength.
      return CutText(TextToToken(p.Name), kProgramNameLength);
    case TKeyId::InputX:
      out.Int(p.SensorX);
      out.Int(p.RangeX);
      out.Int(p.SupplyX);
      break;
    case TKeyId::InputY:
      out.Int(p.SensorY);
      out.Int(p.RangeY);
      out.Int(p.SupplyY);
      break;
    case TKeyId::ReferenceX:
      out.Float(p.ReferenceX);
      break;
    case TKeyId::ReferenceY:
      out.Float(p.ReferenceY);
      break;
    case TKeyId::ToleranceX:
      out.Float(p.ToleranceX);
      break;
    case TKeyId::ToleranceY:
      out.Float(p.ToleranceY);
      break;
    case TKeyId::Units:
      out.Int(p.UnitX);
      out.Int(p.UnitY);
      break;
    case TKeyId::Shunt:
      out.Int(p.Shunt);
      break;
    case TKeyId::Incremental:
      out.Int(p.IncrementalStartMode);
      out.Float(p.IncrementalStartValue);
      break;
    case TKeyId::CalibrationX:
      // The layout is chosen from the record's own SensorX: a float, the count direction as
      // integer 0/1, the reference-mark flag, then the second float.
      if (IsIncrementalSensor(p.SensorX)) {
        out.Float(p.CalibrationX[0]);
        out.Int(p.CountNegative ? 1 : 0);
        out.Flag(p.ReferenceMark);
        out.Float(p.CalibrationX[1]);
      } else {
        FormatFloats(out, p.CalibrationX);
      }
      break;
    case TKeyId::CalibrationY:
      FormatFloats(out, p.CalibrationY);
      break;
    case TKeyId::Calibration:
      // The date is the instrument's to keep: "dc" sets it, nothing writes it.
      if (p.CalibrationInterval < 0) {
        return {};
      }
      out.Int(p.CalibrationInterval);
      break;
    case TKeyId::Mode:
      // The function code comes first because ParseRow reads it to pick the layout that follows.
      out.Int(p.Function);
      if (IsClassifier(p.Function)) {
        out.Int(p.ClassifierParameter);
        // Three fixed zeros fill the positions that ParseRow skips in the classifier layout.
        out.Int(0);
        out.Int(0);
        out.Int(0);
        FormatFloats(out, p.Classifier);
      } else {
        out.Int(PackFilters(p.FilterX, p.FilterY));
        out.Int(p.StartMode);
        // A fixed zero in the position that ParseRow skips.
        out.Int(0);
        out.Int(p.ReferenceMode);
        out.Float(p.TriggerPoint);
        out.Float(p.SampleStep);
        out.Float(p.StartThreshold);
        out.Float(p.EndThreshold);
      }
      break;
    case TKeyId::Sample:
      out.Int(p.CurveUntil);
      break;
    case TKeyId::Return:
      out.Int(p.ReversalPoint);
      break;
    case TKeyId::Timeout:
      if (p.Timeout < 0) {
        return {};
      }
      out.Float(p.Timeout);
      break;
    case TKeyId::Zoom:
      FormatFloats(out, p.Zoom);
      break;
    // Field order: kind, the window's values, entry, exit, direction; ParseRow reads back in the
    // same order.
    case TKeyId::Window: {
      const TWindowDefinition& w = WindowOf(p, row.Def);
      out.Int(w.Kind);
      FormatFloats(out, w.Values);
      out.Int(w.Entry);
      out.Int(w.Exit);
      out.Int(w.Direction);
      break;
    }
    case TKeyId::Statistics: {
      TValueList list;
      // One item per window: "_" for a window of kind 0, else "1" or "0"; ParseRow reads "_" back
      // as off.
      for (const TWindowDefinition& w : p.Windows) {
        list.ListAppend(w.Kind == 0 ? "_" : (w.Statistics ? "1" : "0"));
      }
      return list.TakeListText();
    }
    case TKeyId::Help:
      return WindowOf(p, row.Def).Help;
    case TKeyId::Switch:
      // The fields are grouped by attribute, not by point: all values, then all channel flags,
      // then active-high, then reference trigger; two points would give v1 v2 y1 y2 h1 h2 r1 r2.
      for (const TSwitchPoint& s : p.Switches) {
        out.Float(s.Value);
      }
      for (const TSwitchPoint& s : p.Switches) {
        out.Flag(s.ChannelY);
      }
      for (const TSwitchPoint& s : p.Switches) {
        out.Flag(s.ActiveHigh);
      }
      for (const TSwitchPoint& s : p.Switches) {
        out.Flag(s.ReferenceTrigger);
      }
      break;
    case TKeyId::Output:
      out.Int(p.OutputMedium);
      out.Int(p.OutputOf);
      out.Int(p.OutputFilter);
      out.Int(p.OutputInterval);
      out.Int(p.PrinterDelay);
      // For this family, the first three output flags are followed by Numeric4Page == 1 and
      // Numeric5Page == 1 as flags and a constant 0, which ParseRow skips; the other family writes
      // every element of OutputFlags.
      if (IsLevantis(family)) {
        out.Flag(p.OutputFlags[0]);
        out.Flag(p.OutputFlags[1]);
        out.Flag(p.OutputFlags[2]);
        out.Flag(p.Numeric4Page == 1);
        out.Flag(p.Numeric5Page == 1);
        out.Flag(false);
      } else {
        for (const bool flag : p.OutputFlags) {
          out.Flag(flag);
        }
      }
      break;
    case TKeyId::Numeric4:
      out.Int(p.Numeric4Page);
      break;
    case TKeyId::Page:
      out.Int(p.MeasurementsPerPage);
      break;
    case TKeyId::Lines:
      out.Int(p.LinesPerPage);
      break;
    case TKeyId::ValuesG:
      return FormatCodeList(p.ValuesG);
    case TKeyId::ValuesN:
      return FormatCodeList(p.ValuesN);
    case TKeyId::Limit:
      out.Int(p.TransferLimit);
      break;
    case TKeyId::Limit2:
      out.Int(p.ReductionFactor);
      break;
    case TKeyId::Values5:
      return FormatCodeList(p.Values5);
    case TKeyId::SwitchWindow:
      for (const int32_t window : p.SwitchWindows) {
        out.Int(window);
      }
      break;
    case TKeyId::SwitchElectric:
      for (const int32_t window : p.ElectricWindows) {
        out.Int(window);
      }
      break;
    case TKeyId::SwitchMinMax:
      FormatFloats(out, p.ForceDifferences);
      break;
    case TKeyId::SwitchTest1:
      FormatLimits(out, p.TravelLimits, true);
      break;
    case TKeyId::SwitchTest2:
      FormatLimits(out, p.ForceLimits, true);
      break;
    case TKeyId::SwitchTest3:
      FormatLimits(out, p.BounceLimits, false);
      break;
    case TKeyId::SwitchTest4:
      FormatLimits(out, p.AdditionalTests, true);
      break;
  }
  return out.Take();
}

// Returns 0 for year 0 or a day or month out of range; a day that the month lacks, such as 31 in
// month 2, is not rejected here.
int32_t CalibrationStamp(int day, int month, int year) {
  if (year == 0 || day < 1 || day > 31 || month < 1 || month > 12) {
    return 0;
  }
  TSystemTime date;
  date.Year = static_cast<uint16_t>(FullYear(year));
  date.Month = static_cast<uint16_t>(month);
  date.Day = static_cast<uint16_t>(day);
  return DateToSeconds(date);
}

// The first switch handles keys that are not split into blank fields, or that treat blank text
// specially; every other key falls through to the field reader.
void ParseRow(TProgramRec& p, const TProgramKeyRow& row, std::string_view text, int family,
              std::string* findings) {
  switch (row.Id) {
    case TKeyId::Name:
      // Stored as given, only cut to length, with no token conversion and no check.
      p.Name = CutText(text, kProgramNameLength);
      return;
    case TKeyId::Numeric4:
    case TKeyId::Limit:
    case TKeyId::Limit2:
      // An instrument without the setting answers with nothing.
      if (IsBlankText(text)) {
        (row.Id == TKeyId::Numeric4
             ? p.Numeric4Page
             : (row.Id == TKeyId::Limit ? p.TransferLimit : p.ReductionFactor)) = -1;
        return;
      }
      break;
    case TKeyId::Statistics: {
      // Every window takes the next list item; windows beyond the end of the list get whatever an
      // exhausted list yields.
      TListReader list(text, findings);
      for (TWindowDefinition& w : p.Windows) {
        w.Statistics = list.StatisticsFlag();
      }
      return;
    }
    case TKeyId::Help:
      // Stored verbatim, without any check.
      WindowOf(p, row.Def).Help = std::string(text);
      return;
    case TKeyId::ValuesG:
      ParseCodeList(p.ValuesG, text, findings);
      return;
    case TKeyId::ValuesN:
      ParseCodeList(p.ValuesN, text, findings);
      return;
    case TKeyId::Values5:
      ParseCodeList(p.Values5, text, findings);
      return;
    default:
      break;
  }

  TFieldReader in(text, findings);
  switch (row.Id) {
    case TKeyId::InputX: {
      // The sensor code is read first because it chooses the ranges of the next two fields: sensor
      // 4 allows range 0..5, sensor 2 allows range 0..1 and supply 1..2, and sensor 7 allows
      // 0..255 for both.
      p.SensorX = static_cast<uint8_t>(in.Code(2, 9));
      const int sensor = p.SensorX;
      const bool lvdt = sensor == 4 || sensor == 5;
      const bool voltage = sensor == 2 || sensor == 3 || sensor == 6;
      p.RangeX = static_cast<uint8_t>(lvdt      ? in.Code(0, 5)
                                      : voltage ? in.Code(0, 1)
                                                : in.Range(0, 255));
      p.SupplyX = static_cast<uint8_t>(voltage ? in.Code(1, 2) : in.Range(0, 255));
      break;
    }
    case TKeyId::InputY: {
      // The same dependency on the sensor code: sensor 1 allows range 4..12 and supply 0..255,
      // while sensors 0 and 2 limit supply to 0..1.
      p.SensorY = static_cast<uint8_t>(in.Code(0, 2));
      const int sensor = p.SensorY;
      p.RangeY = static_cast<uint8_t>(sensor == 0   ? in.Code(0, 6)
                                      : sensor == 1 ? in.Code(4, 12)
                                      : sensor == 2 ? in.Code(2, 4)
                                                    : in.Range(0, 255));
      p.SupplyY =
          static_cast<uint8_t>(sensor == 0 || sensor == 2 ? in.Code(0, 1) : in.Range(0, 255));
      break;
    }
    case TKeyId::ReferenceX:
      p.ReferenceX = in.Float();
      break;
    case TKeyId::ReferenceY:
      p.ReferenceY = in.Float();
      break;
    case TKeyId::ToleranceX:
      p.ToleranceX = in.Float();
      break;
    case TKeyId::ToleranceY:
      p.ToleranceY = in.Float();
      break;
    case TKeyId::Units:
      p.UnitX = static_cast<uint8_t>(in.Code(0, kUnitCodeCount - 1));
      p.UnitY = static_cast<uint8_t>(in.Code(0, kUnitCodeCount - 1));
      break;
    case TKeyId::Shunt:
      p.Shunt = static_cast<uint8_t>(in.Code(0, 4));
      break;
    case TKeyId::Incremental:
      p.IncrementalStartMode = in.Code(-1, 2);
      p.IncrementalStartValue = in.Float();
      break;
    case TKeyId::CalibrationX:
      // The layout depends on p.SensorX as it stands when this runs, and must match the one
      // FormatRow chose from the same sensor.
      if (IsIncrementalSensor(p.SensorX)) {
        p.CalibrationX[0] = in.Float();
        p.CountNegative = in.Code(0, 1) == 1;
        p.ReferenceMark = in.Flag();
        p.CalibrationX[1] = in.Float();
      } else {
        ParseFloats(in, p.CalibrationX);
      }
      break;
    case TKeyId::CalibrationY:
      ParseFloats(in, p.CalibrationY);
      break;
    case TKeyId::Calibration: {
      // The interval comes first, then day, month and year; the int8 cast keeps only what
      // -128..127 can hold.
      p.CalibrationInterval = static_cast<int8_t>(in.Range(-128, 127));
      const int day = in.Range(0, 31);
      const int month = in.Range(0, 12);
      const int year = in.Range(0, 9999);
      // Any invalid part of the date stores 0 instead of a date.
      p.CalibrationDate = CalibrationStamp(day, month, year);
      break;
    }
    case TKeyId::Mode:
      // The function code picks the layout; the three skipped fields mirror the zeros FormatRow
      // writes.
      p.Function = static_cast<uint8_t>(in.Code(0, 5));
      if (IsClassifier(p.Function)) {
        p.ClassifierParameter = static_cast<uint8_t>(in.Range(0, 255));
        in.Skip();
        in.Skip();
        in.Skip();
        ParseFloats(in, p.Classifier);
      } else {
        // Accepts 0..3, or any value up to 255 with both mask bits 0x08 and 0x80 set: 0x8B (139)
        // passes, while 0x83 (131) is reported.
        const int32_t filters = in.CodeWhere([](int32_t code) {
          return (code >= 0 && code <= 3) || (code <= 255 && (code & 0x88) == 0x88);
        });
        UnpackFilters(filters, p.FilterX, p.FilterY);
        p.StartMode = static_cast<uint8_t>(in.Code(0, 2));
        in.Skip();
        p.ReferenceMode = static_cast<uint8_t>(in.Code(0, 4));
        p.TriggerPoint = in.Float();
        p.SampleStep = in.Float();
        p.StartThreshold = in.Float();
        p.EndThreshold = in.Float();
      }
      break;
    case TKeyId::Sample:
      p.CurveUntil = static_cast<uint8_t>(in.Code(0, 1));
      break;
    case TKeyId::Return:
      p.ReversalPoint = static_cast<uint8_t>(in.Code(0, 1));
      break;
    case TKeyId::Timeout:
      p.Timeout = in.Float();
      break;
    case TKeyId::Zoom:
      ParseFloats(in, p.Zoom);
      break;
    case TKeyId::Window: {
      TWindowDefinition& w = WindowOf(p, row.Def);
      w.Kind = in.CodeWhere(
          [](int32_t kind) { return (kind >= 0 && kind <= 7) || kind == 10 || kind == 11; });
      ParseFloats(in, w.Values);
      // Kind is read before entry and exit because it sets their upper bound: 1 for kinds 10 and
      // 11, 4 otherwise.
      const int last = (w.Kind == 10 || w.Kind == 11) ? 1 : 4;
      w.Entry = in.Code(0, last);
      w.Exit = in.Code(0, last);
      w.Direction = in.Code(0, 1);
      break;
    }
    case TKeyId::Switch:
      // Reads the attribute groups in the order FormatRow writes them.
      for (TSwitchPoint& s : p.Switches) {
        s.Value = in.Float();
      }
      for (TSwitchPoint& s : p.Switches) {
        s.ChannelY = in.Flag();
      }
      for (TSwitchPoint& s : p.Switches) {
        s.ActiveHigh = in.Flag();
      }
      for (TSwitchPoint& s : p.Switches) {
        s.ReferenceTrigger = in.Flag();
      }
      break;
    case TKeyId::Output:
      p.OutputMedium = static_cast<uint8_t>(in.Code(1, 3));
      p.OutputOf = static_cast<uint8_t>(in.Code(1, 3));
      p.OutputFilter = static_cast<uint8_t>(in.Code(1, 3));
      p.OutputInterval = static_cast<uint16_t>(in.Range(0, 65535));
      p.PrinterDelay = static_cast<uint8_t>(in.Range(0, 255));
      // Mirrors the six flag fields that FormatRow writes for this family; the last one is
      // skipped.
      if (IsLevantis(family)) {
        p.OutputFlags[0] = in.Flag();
        p.OutputFlags[1] = in.Flag();
        p.OutputFlags[2] = in.Flag();
        p.Numeric4Page = in.Flag() ? 1 : 0;
        p.Numeric5Page = in.Flag() ? 1 : 0;
        in.Skip();
      } else {
        for (auto&& flag : p.OutputFlags) {
          flag = in.Flag();
        }
      }
      break;
    case TKeyId::Numeric4:
      // The same field that a blank value sets to -1 above.
      p.Numeric4Page = in.Code(-1, 1);
      break;
    case TKeyId::Page:
      p.MeasurementsPerPage = in.Range(-1, 2);
      break;
    case TKeyId::Lines:
      p.LinesPerPage = in.Int();
      break;
    case TKeyId::Limit:
      p.TransferLimit = in.Int();
      break;
    case TKeyId::Limit2:
      p.ReductionFactor = in.Int();
      break;
    case TKeyId::SwitchWindow:
      for (int32_t& window : p.SwitchWindows) {
        // Each entry is checked against 0..kProgramWindows.
        window = in.Range(0, kProgramWindows);
      }
      break;
    case TKeyId::SwitchElectric:
      for (int32_t& window : p.ElectricWindows) {
        window = in.Range(0, kProgramWindows);
      }
      break;
    case TKeyId::SwitchMinMax:
      ParseFloats(in, p.ForceDifferences);
      break;
    case TKeyId::SwitchTest1:
      ParseLimits(in, p.TravelLimits, true);
      break;
    case TKeyId::SwitchTest2:
      ParseLimits(in, p.ForceLimits, true);
      break;
    case TKeyId::SwitchTest3:
      ParseLimits(in, p.BounceLimits, false);
      break;
    case TKeyId::SwitchTest4:
      ParseLimits(in, p.AdditionalTests, true);
      break;
    default:
      break;
  }
}

// Clamps to 0..9999 and left-pads to four digits: 42 gives "0042", -5 gives "0000", and 12345
// gives "9999".
std::string PasswordDigits(int value) {
  std::string digits = std::to_string(std::clamp(value, 0, kPasswordLimit));
  digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

// All three passwords are zeroed and protection is switched off when the stored text cannot be
// read.
void PasswordFallback(TCommonSettings& common) {
  common.Master = common.User1 = common.User2 = 0;
  common.PasswordsActive = false;
}

// File form uses the editor order over all kDisplayFlags flags; wire form uses the family's own,
// shorter list.
std::span<const int> DisplayOrder(TValueForm form, int family) {
  static constexpr int kEditorOrder[kDisplayFlags] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  if (form == TValueForm::File) {
    return kEditorOrder;
  }
  if (IsLevantis(family)) {
    return kLevantisDisplayOrder;
  }
  return kOktavisDisplayOrder;
}

// Cut to kCustomUnitLength and made a token; an empty result is replaced by kEmptyUnit so the
// field is not lost between blanks.
std::string FormatUnit(std::string_view unit) {
  const std::string token = TextToToken(CutText(unit, kCustomUnitLength));
  return token.empty() ? std::string(kEmptyUnit) : token;
}

// Mirror of FormatUnit: an empty token reads back as kEmptyUnit.
std::string ParseUnit(TFieldReader& in) {
  std::string unit = CutText(in.Token(), kCustomUnitLength);
  return unit.empty() ? std::string(kEmptyUnit) : unit;
}

// First case-insensitive match in the common table, which is separate from the program keys, even
// though both have a "units" key.
const TCommonKeyDef* FindCommon(std::string_view key) {
  for (const TCommonKeyDef& def : kCommonKeyDefs) {
    if (EqualFolded(def.Key, key)) {
      return &def;
    }
  }
  return nullptr;
}

// False only for passwords that do not unscramble.
bool ParseCommon(TCommonSettings& c, const TCommonKeyDef& def, std::string_view text,
                 TValueForm form, int family, std::string* findings) {
  // The table's spelling is compared, so the caller's letter case does not matter.
  const std::string_view key = def.Key;
  // Only the first token counts; an empty one clears the stored text.
  if (key == "address" || key == "program") {
    TFieldReader in(text, findings);
    const std::string first = in.Token();
    std::string* target = key == "address" ? &c.Address : &c.ActiveProgram;
    if (first.empty()) {
      target->clear();
      return true;
    }
    // A second reader range-checks that token, so its findings are numbered from field 1 again;
    // address keeps the text as given, while program stores IntToText of the parsed value.
    TFieldReader check(first, findings);
    const int32_t value = key == "address" ? check.Range(0, 99) : check.Range(0, kProgramSlots - 1);
    *target = key == "address" ? first : IntToText(value);
    return true;
  }
  if (key == "passwords") {
    // Wire form is read as plain fields; file form is unscrambled first.
    std::string plain(text);
    if (form == TValueForm::File) {
      plain = UnscrambleText(text);
      // Unreadable file text adds a finding with no field number, falls back to no passwords, and
      // is the only path that returns false.
      if (plain.empty()) {
        if (findings != nullptr) {
          if (!findings->empty()) {
            *findings += "; ";
          }
          *findings += "passwords unreadable";
        }
        PasswordFallback(c);
        return false;
      }
    }
    TFieldReader in(plain, findings);
    c.Master = in.Range(0, kPasswordLimit);
    c.User1 = in.Range(0, kPasswordLimit);
    c.User2 = in.Range(0, kPasswordLimit);
    c.PasswordsActive = in.Flag();
    return true;
  }

  TFieldReader in(text, findings);
  if (key == "language") {
    c.Language = in.Code(0, 6);
  } else if (key == "reset") {
    c.Reset = in.Code(0, 2);
  } else if (key == "contrast") {
    c.Contrast = in.Range(0, 99);
  } else if (key == "inverse") {
    // 3 means negative; any other code, including an empty field, means not.
    c.Negative = in.Code(2, 3) == 3;
  } else if (key == "display") {
    // The flag order comes from DisplayOrder, so wire form reads only the family's flags, in the
    // family's order.
    for (const int index : DisplayOrder(form, family)) {
      c.Display[static_cast<std::size_t>(index)] = in.Flag();
    }
  } else if (key == "units") {
    c.Unit1 = ParseUnit(in);
    c.Unit2 = ParseUnit(in);
  } else if (key == "access") {
    for (auto&& flag : c.Access) {
      flag = in.Flag();
    }
  } else if (key == "profibus") {
    c.ProfibusAddress = in.Range(0, 127);
    c.ProfibusWatch = in.Flag();
    // 2 stays 2; any other code reads as 1.
    c.ProfibusSource = in.Code(1, 2) == 2 ? 2 : 1;
  }
  return true;
}

}  // namespace

// A span over a static array, valid for the life of the program; pointers taken from it take the
// fast path in RowOf.
std::span<const TProgramKeyDef> ProgramKeys() {
  return kProgramKeyDefs;
}

// First case-insensitive match; each window and help row has its own key, such as "window03".
const TProgramKeyDef* FindProgramKey(std::string_view key) {
  for (const TProgramKeyDef& def : kProgramKeyDefs) {
    if (EqualFolded(def.Key, key)) {
      return &def;
    }
  }
  return nullptr;
}

// Window and statistics keys apply only to function codes 0..3, and help keys also need helpTexts;
// a condition outside the enum yields false.
bool ProgramKeyInFile(const TProgramKeyDef& def, int family, int function, bool helpTexts) {
  switch (def.Condition) {
    case TKeyCondition::Always:
      return true;
    case TKeyCondition::WindowFunctions:
      return function >= 0 && function <= 3;
    case TKeyCondition::HelpTexts:
      return function >= 0 && function <= 3 && helpTexts;
    case TKeyCondition::OktavisOnly:
      return !IsLevantis(family);
    case TKeyCondition::LevantisOnly:
      return IsLevantis(family);
  }
  return false;
}

// Rows limited to one family are accepted on reading whatever the family; every other row follows
// ProgramKeyInFile.
bool ProgramKeyReadFromFile(const TProgramKeyDef& def, int family, int function, bool helpTexts) {
  return def.Condition == TKeyCondition::LevantisOnly ||
         ProgramKeyInFile(def, family, function, helpTexts);
}

// A definition whose key is unknown yields empty text.
std::string FormatProgramValue(const TProgramRec& program, const TProgramKeyDef& def, int family) {
  const TProgramKeyRow* row = RowOf(def);
  return row == nullptr ? std::string() : FormatRow(program, *row, family);
}

std::string FormatProgramValue(const TProgramRec& program, std::string_view key, int family) {
  const TProgramKeyDef* def = FindProgramKey(key);
  return def == nullptr ? std::string() : FormatProgramValue(program, *def, family);
}

// Lenient parse with no findings; an unknown definition changes nothing.
void ParseProgramValue(TProgramRec& program, const TProgramKeyDef& def, std::string_view text,
                       int family) {
  if (const TProgramKeyRow* row = RowOf(def)) {
    ParseRow(program, *row, text, family, nullptr);
  }
}

void ParseProgramValue(TProgramRec& program, std::string_view key, std::string_view text,
                       int family) {
  if (const TProgramKeyDef* def = FindProgramKey(key)) {
    ParseProgramValue(program, *def, text, family);
  }
}

// Empty findings mean nothing was noted; the record is changed either way.
std::string ParseProgramValueChecked(TProgramRec& program, const TProgramKeyDef& def,
                                     std::string_view text, int family) {
  std::string findings;
  if (const TProgramKeyRow* row = RowOf(def)) {
    ParseRow(program, *row, text, family, &findings);
  }
  return findings;
}

// Parses into a default program, so the caller's record is untouched; keys whose layout depends on
// the sensor follow the default program's sensor.
std::string CheckProgramValue(std::string_view key, std::string_view text, int family) {
  const TProgramKeyDef* def = FindProgramKey(key);
  if (def == nullptr) {
    return {};
  }
  TProgramRec scratch = DefaultProgram(family, kNewestFirmwareLevel);
  return ParseProgramValueChecked(scratch, *def, text, family);
}

std::span<const TCommonKeyDef> CommonKeys() {
  return kCommonKeyDefs;
}

const TCommonKeyDef* FindCommonKey(std::string_view key) {
  return FindCommon(key);
}

// The key is replaced by the table's spelling, so the comparisons below work for any letter case.
std::string FormatCommonValue(const TCommonSettings& c, std::string_view key, TValueForm form,
                              int family) {
  TFieldWriter out;
  const TCommonKeyDef* def = FindCommon(key);
  if (def == nullptr) {
    return {};
  }
  key = def->Key;
  if (key == "address") {
    return TrimText(c.Address);
  }
  if (key == "program") {
    const std::string active = TrimText(c.ActiveProgram);
    // A non-empty program text is rewritten through TextToInt and IntToText.
    return active.empty() ? active : IntToText(TextToInt(active));
  }
  if (key == "language") {
    out.Int(c.Language);
  } else if (key == "reset") {
    out.Int(c.Reset);
  } else if (key == "contrast") {
    out.Int(c.Contrast);
  } else if (key == "inverse") {
    out.Int(c.Negative ? 3 : 2);
  } else if (key == "display") {
    for (const int index : DisplayOrder(form, family)) {
      out.Flag(c.Display[static_cast<std::size_t>(index)]);
    }
  } else if (key == "units") {
    out.Text(FormatUnit(c.Unit1));
    out.Text(FormatUnit(c.Unit2));
  } else if (key == "passwords") {
    // Wire form sends the three passwords as integers; file form pads each to four digits and
    // scrambles the whole text, which ParseCommon undoes.
    if (form == TValueForm::Wire) {
      out.Int(c.Master);
      out.Int(c.User1);
      out.Int(c.User2);
      out.Flag(c.PasswordsActive);
    } else {
      out.Text(PasswordDigits(c.Master));
      out.Text(PasswordDigits(c.User1));
      out.Text(PasswordDigits(c.User2));
      out.Flag(c.PasswordsActive);
      return ScrambleText(out.Take());
    }
  } else if (key == "access") {
    for (const bool flag : c.Access) {
      out.Flag(flag);
    }
  } else if (key == "profibus") {
    out.Int(c.ProfibusAddress);
    out.Flag(c.ProfibusWatch);
    out.Int(c.ProfibusSource == 2 ? 2 : 1);
  }
  return out.Take();
}

// An unknown key counts as success; false comes only from unreadable passwords.
bool ParseCommonValue(TCommonSettings& common, std::string_view key, std::string_view text,
                      TValueForm form, int family) {
  const TCommonKeyDef* def = FindCommon(key);
  return def == nullptr || ParseCommon(common, *def, text, form, family, nullptr);
}

bool ParseCommonValueChecked(TCommonSettings& common, std::string_view key, std::string_view text,
                             TValueForm form, int family, std::string& findings) {
  const TCommonKeyDef* def = FindCommon(key);
  return def == nullptr || ParseCommon(common, *def, text, form, family, &findings);
}

// Parses into default-constructed settings, so nothing real is changed.
std::string CheckCommonValue(std::string_view key, std::string_view text, TValueForm form,
                             int family) {
  TCommonSettings scratch;
  std::string findings;
  ParseCommonValueChecked(scratch, key, text, form, family, findings);
  return findings;
}

// Splits at '|'; text after the kHelpPieces-th bar is dropped, and missing pieces stay empty:
// "a||b" with four pieces gives "a", "", "b", "".
std::array<std::string, kHelpPieces> SplitHelpText(std::string_view help) {
  std::array<std::string, kHelpPieces> pieces;
  std::size_t start = 0;
  for (std::string& piece : pieces) {
    if (start > help.size()) {
      break;
    }
    const std::size_t bar = std::min(help.find('|', start), help.size());
    piece = std::string(help.substr(start, bar - start));
    start = bar + 1;
  }
  return pieces;
}

// Trailing blanks and control bytes are cut; '|' and bytes of 128 or more become '~', and spaces
// become '_', so "AB C|\r\n" gives "AB_C~".
std::string HelpPieceFromReply(std::string_view reply) {
  while (!reply.empty() && static_cast<unsigned char>(reply.back()) <= ' ') {
    reply.remove_suffix(1);
  }
  std::string piece(reply);
  for (char& c : piece) {
    if (c == '|' || static_cast<unsigned char>(c) >= 128) {
      c = '~';
    } else if (c == ' ') {
      c = '_';
    }
  }
  return piece;
}

// Each piece gets a bar, then all trailing bars go, so trailing empty pieces vanish: "a", "", "b",
// "" joins to "a||b", which SplitHelpText splits back.
std::string JoinHelpPieces(std::span<const std::string> pieces) {
  std::string help;
  for (const std::string& piece : pieces) {
    help += piece;
    help += '|';
  }
  while (!help.empty() && help.back() == '|') {
    help.pop_back();
  }
  return help;
}

/*
 * Holds the instrument's parameter table and the lookups over it. ParameterTable builds the rows
 * once. FindParameter and FindParameterByCommand scan the rows in order and return the first row
 * whose key or command code, scope or selector, and family bit fit, so row order settles any tie.
 * EntryKey names the stored slot of one entry of a per-entry row. NormaliseValue checks a value
 * text against a row's Layout and rewrites it in canonical form. FirmwareLevel maps a version
 * number to a level from 0 to 4.
 */
#include "sim/parameter_table.h"

#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

// The layout and default texts below must keep one field per layout character, so that
// NormaliseValue accepts them. kFlags22 has 22 flag characters, and kZeros22 has the 22 matching
// zero fields.
constexpr std::string_view kFlags22 = "bbbbbbbbbbbbbbbbbbbbbb";
constexpr std::string_view kZeros22 = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
// Six groups of flag, float, float, giving 18 characters; kTriples6Zero holds the 18 matching
// fields. kTriples3Zero pairs with "bffbffbff", and kWindowDefault has the eight fields of
// "iffffiii".
constexpr std::string_view kTriples6 = "bffbffbffbffbffbff";
constexpr std::string_view kTriples6Zero =
    "0 0.000000 0.000000 0 0.000000 0.000000 0 0.000000 0.000000 0 0.000000 0.000000 "
    "0 0.000000 0.000000 0 0.000000 0.000000";
constexpr std::string_view kTriples3Zero =
    "0 0.000000 0.000000 0 0.000000 0.000000 0 0.000000 0.000000";
constexpr std::string_view kWindowDefault = "0 0.000000 1.000000 0.000000 1.000000 0 1 0";

// Some keys appear in more than one row: "display" has one row per family with different layouts,
// and "units" has a Common row and a Program row. Rows with an empty Query and Set are never found
// by FindParameterByCommand, which skips empty commands, but FindParameter can still find them by
// key. Rows with a nonzero Entries value take an entry number as first argument instead of a
// Selector.
std::vector<TParameterDef> BuildTable() {
  using S = TScope;
  // clang-format off
  return {
    // Common settings.
    {"language",     "rl", "sl", "", 0, S::Common, "i", "0"},
    {"reset",        "rr", "wr", "", 0, S::Common, "i", "0"},
    {"contrast",     "rc", "sc", "", 0, S::Common, "i", "60"},
    {"inverse",      "dl", "dw", "", 0, S::Common, "i", "2", kForBoth, 1},
    {"display",      "gd", "wd", "", 0, S::Common, "bbbbbb", "1 1 1 1 1 1", kForOktavis},
    {"display",      "gd", "wd", "", 0, S::Common, "bbbbbbbb", "1 1 1 1 1 1 1 1", kForLevantis},
    {"curve-family", "kl", "ks", "", 0, S::Common, "b", "0", kForBoth, 1},
    {"lcd-update",   "dg", "de", "", 0, S::Common, "b", "1"},
    {"units",        "uu", "du", "", 0, S::Common, "uu", "XXXX XXXX"},
    {"passwords",    "gk", "wk", "", 0, S::Common, "iiib", "0 0 0 0"},
    {"access",       "ga", "wa", "", 0, S::Common, kFlags22, kZeros22},
    {"profibus",     "pf", "ps", "", 0, S::Common, "iii", "126 1 1", kForBoth, 0, true},
    {"program",      "",   "",   "", 0, S::Common, "i", "0"},
    // Program settings (the current program).
    {"name",          "",   "",   "",  0, S::Program, "t", "-------------"},
    {"input-x",       "ri", "si", "0", 0, S::Program, "iii", "3 1 1"},
    {"input-y",       "ri", "si", "1", 0, S::Program, "iii", "0 3 1"},
    {"reference-x",   "sz", "rz", "0", 0, S::Program, "f", "0.000000"},
    {"reference-y",   "sz", "rz", "1", 0, S::Program, "f", "0.000000"},
    {"tolerance-x",   "lz", "vz", "0", 0, S::Program, "f", "1.000000"},
    {"tolerance-y",   "lz", "vz", "1", 0, S::Program, "f", "1.000000"},
    {"units",         "ru", "su", "",  0, S::Program, "ii", "9 1"},
    {"shunt",         "rs", "ss", "",  0, S::Program, "i", "0"},
    {"incremental",   "ig", "is", "",  0, S::Program, "if", "0 0.000000", kForBoth, 1},
    {"tara-x",        "tq", "vq", "0", 0, S::Program, "f", "0.000000"},
    {"tara-y",        "tq", "vq", "1", 0, S::Program, "f", "0.000000"},
    {"calibration-x", "gc", "wc", "0", 0, S::Program, "ffff", "0.000000 10.000000 0.000000 10.000000"},
    {"calibration-y", "gc", "wc", "1", 0, S::Program, "ffff", "0.000000 10.000000 0.000000 10.000000"},
    {"calibration",   "",   "",   "",  0, S::Program, "iiii", "12 0 0 0"},
    {"mode",          "gp", "wp", "",  0, S::Program, "iiiiiffff",
                                                      "0 1 0 0 0 0.000000 0.500000 0.000000 1.000000"},
    {"sample",        "gm", "sm", "",  0, S::Program, "i", "0"},
    {"return",        "fk", "sk", "",  0, S::Program, "i", "0"},
    {"timeout",       "tr", "tw", "",  0, S::Program, "f", "0.000000"},
    {"zoom",          "gz", "wz", "",  0, S::Program, "ffff", "0.000000 4095.000000 0.000000 4095.000000"},
    {"window",        "gw", "ww", "", kWindowCount, S::Program, "iffffiii", kWindowDefault},
    {"statistics",    "df", "dk", "", kWindowCount, S::Program, "b", "0"},
    {"switch",        "gs", "ws", "",  0, S::Program, "ffffbbbbbbbbbbbb",
                                  "0.000000 1.000000 2.000000 3.000000 0 0 0 0 1 1 1 1 0 0 0 0"},
    {"output",        "go", "wo", "",  0, S::Program, "iiiiibbbbbb", "3 1 1 1 20 0 0 0 0 0 0"},
    {"numeric4",      "ry", "wy", "",  0, S::Program, "i", "0", kForOktavis, 1},
    {"page",          "pr", "pw", "",  0, S::Program, "i", "2", kForBoth, 1},
    {"lines",         "lr", "lw", "",  0, S::Program, "i", "80", kForBoth, 1},
    {"values-g",      "rg", "wg", "",  3, S::Program, "i", "0", kForBoth, 1},
    {"values-n",      "rn", "wn", "", 10, S::Program, "i", "0", kForBoth, 1},
    {"limit",         "xr", "xw", "",  0, S::Program, "i", "8000", kForBoth, 2},
    {"limit2",        "mr", "es", "",  0, S::Program, "i", "1", kForBoth, 4},
    {"values-5",      "zr", "zw", "", 10, S::Program, "i", "0", kForLevantis},
    {"switch-window", "za", "zb", "",  0, S::Program, "iiii", "0 0 0 0", kForLevantis},
    {"switch-electric", "mq", "nq", "", 0, S::Program, "ii", "0 0", kForLevantis},
    {"switch-minmax", "kr", "kd", "",  0, S::Program, "ff", "0.000000 0.000000", kForLevantis},
    {"switch-test1",  "zc", "zd", "",  0, S::Program, kTriples6, kTriples6Zero, kForLevantis},
    {"switch-test2",  "ze", "zf", "",  0, S::Program, "bffbffbff", kTriples3Zero, kForLevantis},
    {"switch-test3",  "zg", "zh", "",  0, S::Program, "bfbf", "0 0.000000 0 0.000000", kForLevantis},
    {"switch-test4",  "lq", "sq", "",  0, S::Program, "bffbffbff", kTriples3Zero, kForLevantis},
  };
  // clang-format on
}

// Any family value other than kFamilyLevantis counts as Oktavis. For example, family 0 gives
// kForOktavis, so rows marked kForLevantis alone stay hidden for it.
unsigned FamilyBit(int family) {
  return family == kFamilyLevantis ? kForLevantis : kForOktavis;
}

}  // namespace

// A function-local static is built on the first call; C++ makes that first initialisation run once
// even across threads. The rows are never changed afterwards, so the pointers the Find functions
// return stay valid for the whole run.
const std::vector<TParameterDef>& ParameterTable() {
  static const std::vector<TParameterDef> table = BuildTable();
  return table;
}

// A linear scan that needs all three conditions to match. For example, key "display" in scope
// Common with family kFamilyLevantis skips the six-flag Oktavis row and returns the eight-flag
// row. Returns nullptr when no row fits.
const TParameterDef* FindParameter(std::string_view key, TScope scope, int family) {
  for (const auto& def : ParameterTable()) {
    if (def.Key == key && def.Scope == scope && (def.Families & FamilyBit(family)) != 0) {
      return &def;
    }
  }
  return nullptr;
}

// The code is compared against the Query column for a query and the Set column otherwise. A row
// with a Selector only matches when firstArgument equals it; for example, "ri" with "1" reaches
// input-y. Rows without a Selector accept any firstArgument, so the entry range of per-entry rows
// is not checked here.
const TParameterDef* FindParameterByCommand(std::string_view code, std::string_view firstArgument,
                                            bool isQuery, int family) {
  for (const auto& def : ParameterTable()) {
    std::string_view command = isQuery ? def.Query : def.Set;
    if (command.empty() || command != code || (def.Families & FamilyBit(family)) == 0) {
      continue;
    }
    if (!def.Selector.empty() && def.Selector != firstArgument) {
      continue;
    }
    return &def;
  }
  return nullptr;
}

// Entry numbers below 10 get a leading zero, so entry 3 gives "window03", entry 12 gives
// "window12" and entry 100 gives "window100".
std::string EntryKey(std::string_view key, int entry) {
  std::string text(key);
  if (entry < 10) {
    text += '0';
  }
  text += Decimal(entry);
  return text;
}

// The value is first split on runs of blanks, so extra blanks disappear. A count of fields that
// differs from the layout length fails before any field is parsed, and normal is only written on
// success.
bool NormaliseValue(std::string_view layout, std::string_view text, std::string& normal) {
  std::vector<std::string> fields = SplitFields(text);
  if (fields.size() != layout.size()) {
    return false;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string& field = fields[i];
    switch (layout[i]) {
      // Rewriting through Decimal drops a plus sign and leading zeros: "+007" becomes "7".
      case 'i': {
        int64_t value = 0;
        if (!ParseInteger(field, value)) {
          return false;
        }
        field = Decimal(value);
        break;
      }
      // Only 0 or 1 are accepted as flags; "2" fails the whole value.
      case 'b': {
        int64_t value = 0;
        if (!ParseInteger(field, value) || (value != 0 && value != 1)) {
          return false;
        }
        field = Decimal(value);
        break;
      }
      // ParseFloat accepts a decimal comma and '^' or 'E' as exponent, so "1,5E3" is stored as
      // 1500 in six-decimal form.
      case 'f': {
        double value = 0;
        if (!ParseFloat(field, value)) {
          return false;
        }
        field = Fixed6(value);
        break;
      }
      // Unit text longer than four characters is cut: "VOLTS" becomes "VOLT". Any layout character
      // without its own case here, such as 't', keeps its field unchanged.
      case 'u':
        if (field.size() > 4) {
          field.resize(4);
        }
        break;
      default:
        break;
    }
  }
  normal = JoinFields(fields);
  return true;
}

// The bounds are exclusive: 200801 gives 4, 200400 gives 2 (not above 200400, but above 200300),
// and 200200 or less gives 0.
int FirmwareLevel(int firmwareVersion) {
  if (firmwareVersion > 200799) {
    return 4;
  }
  if (firmwareVersion > 200400) {
    return 3;
  }
  if (firmwareVersion > 200300) {
    return 2;
  }
  if (firmwareVersion > 200200) {
    return 1;
  }
  return 0;
}

}  // namespace trivalon::sim

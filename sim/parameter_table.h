#pragma once

// Every parameter the instrument keeps, with its query and set command and
// the layout of its value text. The instrument's dispatcher walks this table
// for all plain query/set pairs; the few commands with a shape of their own
// (program name, calibration date, help texts, interface) are handled by the
// instrument itself but keep their defaults here too.

#include <string>
#include <string_view>
#include <vector>

namespace trivalon::sim {

inline constexpr int kFamilyOktavis = 6148;
inline constexpr int kFamilyLevantis = 2875;
inline constexpr int kProgramCount = 32;
inline constexpr int kWindowCount = 10;

enum class TScope { Common, Program };

// Families a parameter exists in.
inline constexpr unsigned kForOktavis = 1;
inline constexpr unsigned kForLevantis = 2;
inline constexpr unsigned kForBoth = kForOktavis | kForLevantis;

// Layout characters of a value text, one per field:
//   'i' integer, 'f' float with six decimals, 'b' flag 0/1,
//   't' text token (blanks travel as '_'), 'u' unit text of at most 4 characters.
struct TParameterDef {
  std::string_view Key;
  std::string_view Query;  // empty: not reachable through the generic pair
  std::string_view Set;
  std::string_view Selector;  // fixed first argument ("0" = X, "1" = Y), or empty
  int Entries = 0;            // > 0: the first argument is an entry number 1..Entries
  TScope Scope = TScope::Program;
  std::string_view Layout;
  std::string_view Default;
  unsigned Families = kForBoth;
  int MinLevel = 0;
  bool NeedsProfibus = false;
};

const std::vector<TParameterDef>& ParameterTable();

// The definition of a key of a scope for a family (a key may have a layout
// per family; "units" exists as common user units and as program unit codes).
const TParameterDef* FindParameter(std::string_view key, TScope scope, int family);
// The definition reached by a command code and its selector/entry argument;
// isQuery chooses the query or the set column.
const TParameterDef* FindParameterByCommand(std::string_view code, std::string_view firstArgument,
                                            bool isQuery, int family);

// Storage key of one entry of a per-entry parameter: the key and the entry
// number with two digits ("window" + 3 -> "window03").
std::string EntryKey(std::string_view key, int entry);

// Checks a value text against a layout and gives it in the instrument's own
// form (floats with six decimals, plain integers, flags 0/1). False when the
// field count or a field does not fit.
bool NormaliseValue(std::string_view layout, std::string_view text, std::string& normal);

// Firmware level 0..4 of a six-digit firmware version.
int FirmwareLevel(int firmwareVersion);

}  // namespace trivalon::sim

#pragma once

// Key-by-key comparison of two parameter sets in their file form: what the
// command-line tool's "params diff" prints and what the editor's compare view
// shows.

#include <string>
#include <string_view>
#include <vector>

#include "common/ini_store.h"

struct TParameterDifference {
  std::string Section;  // "COMMON", "PROGRAM 05"
  std::string Key;
  std::string Left;  // value text, Windows-1252; "(verschieden)" for differing passwords
  std::string Right;
  bool Differs = false;
  friend bool operator==(const TParameterDifference&, const TParameterDifference&) = default;
};

// What a passwords row shows instead of the values.
inline constexpr std::string_view kPasswordsDiffer = "(verschieden)";
inline constexpr std::string_view kPasswordsSame = "(gleich)";

// COMMON and the program sections, in file order of Left and then what only
// Right has; SECURITY takes no part. Every key gives a row, equal ones too.
// A key missing on one side counts as differing with an empty text there.
// Values are equal when the program would read them alike ("10.0" and
// "10.000000"; a missing trailing field is 0; "1,0" and "1|0" in a list);
// names, units and help texts must match exactly. Passwords are compared
// unscrambled and never shown.
std::vector<TParameterDifference> CompareParameterStores(const TIniStore& left,
                                                         const TIniStore& right);
bool AnyDifference(const std::vector<TParameterDifference>& rows);

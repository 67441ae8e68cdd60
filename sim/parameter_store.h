#pragma once

// The parameter set an instrument holds: common settings and 32 programs,
// each a map from parameter key to value text in the instrument's own form.
// Keys that were never written give the table's default.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "sim/parameter_table.h"

namespace trivalon::sim {

inline constexpr int kHelpPieces = 10;
// The slot argument that names the common settings.
inline constexpr int kCommonSlot = -1;

struct TProgramData {
  // An uninitialised program answers "ip" with NAK; the master then writes
  // the ten default windows.
  bool Initialised = false;
  std::map<std::string, std::string, std::less<>> Values;
  std::array<std::array<std::string, kHelpPieces>, kWindowCount> Help;
};

class TParameterStore {
 public:
  explicit TParameterStore(int family) : Family(family) {}

  int FamilyCode() const { return Family; }

  // Slot kCommonSlot reads the common settings, 0..31 a program. Per-entry
  // keys carry their entry number ("window03", see EntryKey).
  std::string Get(std::string_view key, int slot) const;
  // Stores the text as it is; callers normalise first.
  void Put(std::string_view key, int slot, std::string value);
  // Normalises against the key's layout; false for an unknown key or a value
  // that does not fit.
  bool Set(std::string_view key, int slot, std::string_view value);
  // The definition of a stored key (per-entry keys without their number).
  const TParameterDef* Definition(std::string_view key, int slot) const;

  TProgramData& Program(int slot) { return Programs[static_cast<std::size_t>(slot)]; }
  const TProgramData& Program(int slot) const { return Programs[static_cast<std::size_t>(slot)]; }
  // Back to the defaults of every key (what "ip" does to an uninitialised program).
  void ClearProgram(int slot);
  // The whole program: values, help texts and whether it is initialised.
  void CopyProgram(int from, int to) { Program(to) = Program(from); }

  // The layout of a key; calibration-x follows the X sensor type of its program.
  std::string LayoutOf(const TParameterDef& def, int slot) const;

 private:
  int Family;
  std::map<std::string, std::string, std::less<>> Common;
  std::array<TProgramData, kProgramCount> Programs;
};

}  // namespace trivalon::sim

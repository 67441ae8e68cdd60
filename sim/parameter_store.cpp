/*
 * Keeps parameter values for the common settings and for each program, keyed by text, and resolves
 * keys against the family's parameter table. Definition tries the key as written, then without a
 * trailing two-digit entry number. Get, Set and LayoutOf all go through it, so an unknown key
 * reads empty and cannot be set. A key absent from its map reads as the table default.
 */
#include "sim/parameter_store.h"

#include "sim/sim_text.h"

namespace trivalon::sim {

const TParameterDef* TParameterStore::Definition(std::string_view key, int slot) const {
  TScope scope = slot == kCommonSlot ? TScope::Common : TScope::Program;
  const TParameterDef* def = FindParameter(key, scope, Family);
  if (def == nullptr && key.size() > 2) {
    // Per-entry keys end in two digits ("window03").
    std::string_view digits = key.substr(key.size() - 2);
    if (digits[0] >= '0' && digits[0] <= '9' && digits[1] >= '0' && digits[1] <= '9') {
      def = FindParameter(key.substr(0, key.size() - 2), scope, Family);
      // "window03" falls back to "window" only when that definition has entries; otherwise the key
      // stays unknown.
      if (def != nullptr && def->Entries == 0) {
        def = nullptr;
      }
    }
  }
  return def;
}

std::string TParameterStore::Get(std::string_view key, int slot) const {
  const TParameterDef* def = Definition(key, slot);
  if (def == nullptr) {
    return {};
  }
  // Any slot other than kCommonSlot is used directly as a program index.
  const auto& values = slot == kCommonSlot ? Common : Program(slot).Values;
  auto it = values.find(key);
  if (it != values.end()) {
    return it->second;
  }
  return std::string(def->Default);
}

void TParameterStore::Put(std::string_view key, int slot, std::string value) {
  auto& values = slot == kCommonSlot ? Common : Program(slot).Values;
  values[std::string(key)] = std::move(value);
}

bool TParameterStore::Set(std::string_view key, int slot, std::string_view value) {
  const TParameterDef* def = Definition(key, slot);
  if (def == nullptr) {
    return false;
  }
  std::string normal;
  // The layout depends on the slot, so the same calibration-x text may be accepted in one program
  // and refused in another.
  if (!NormaliseValue(LayoutOf(*def, slot), value, normal)) {
    return false;
  }
  Put(key, slot, std::move(normal));
  return true;
}

void TParameterStore::ClearProgram(int slot) {
  TProgramData& program = Program(slot);
  // Values and help texts are emptied; Initialised keeps its state.
  program.Values.clear();
  for (auto& pieces : program.Help) {
    pieces.fill(std::string());
  }
}

std::string TParameterStore::LayoutOf(const TParameterDef& def, int slot) const {
  if (def.Key == "calibration-x" && slot != kCommonSlot) {
    // Incremental sensors (types 7..9) keep division period, counting
    // direction, reference mark flag and reference point instead.
    std::vector<std::string> input = SplitFields(Get("input-x", slot));
    int64_t type = 0;
    // The program's X input type decides: types 7 to 9 switch calibration-x to the
    // incremental-sensor layout.
    if (!input.empty() && ParseInteger(input[0], type) && type >= 7 && type <= 9) {
      return "fibf";
    }
  }
  return std::string(def.Layout);
}

}  // namespace trivalon::sim

/*
 * A fixed table of firmware generations, and the translation between the stored integer and a
 * level plus a LEVANTIS flag.
 */
#include "parameters/family_choice.h"

#include <algorithm>
#include <array>

#include "platform/translation.h"

namespace {

// In each entry the level equals its index, and the flag says whether LEVANTIS may be chosen.
// Captions are functions, so each call translates anew.
const std::array<TFirmwareChoice, 5> kFirmwareChoices = {{
    {0, false, [] { return Translate(QStringLiteral("Ab Version 199906")); }},
    {1, false, [] { return Translate(QStringLiteral("Ab Version 200202")); }},
    {2, false, [] { return Translate(QStringLiteral("Ab Version 200301")); }},
    {3, true, [] { return Translate(QStringLiteral("Ab Version 200401")); }},
    {4, true, [] { return Translate(QStringLiteral("Ab Version 200801")); }},
}};

int ClampLevel(int level) {
  return std::clamp(level, 0, static_cast<int>(kFirmwareChoices.size()) - 1);
}

}  // namespace

std::span<const TFirmwareChoice> FirmwareChoices() {
  return kFirmwareChoices;
}

bool LevantisAllowed(int level) {
  return level >= 0 && level < static_cast<int>(kFirmwareChoices.size()) &&
         kFirmwareChoices[level].LevantisAllowed;
}

TFamilyChoice DecodeFamilyChoice(int stored) {
  TFamilyChoice choice;
  // For example, 0x83 gives level 3 with LEVANTIS, while 0x81 gives level 1 without it, because
  // level 1 forbids it. 0x7F clamps to level 4.
  choice.Level = ClampLevel(stored & kFamilyLevelMask);
  choice.Levantis = (stored & kFamilyLevantisBit) != 0 && LevantisAllowed(choice.Level);
  return choice;
}

int EncodeFamilyChoice(const TFamilyChoice& choice) {
  const int level = ClampLevel(choice.Level);
  // For example, level 4 with LEVANTIS stores 4 + 0x80 = 132, while level 1 with LEVANTIS stores
  // just 1.
  return level + (choice.Levantis && LevantisAllowed(level) ? kFamilyLevantisBit : 0);
}

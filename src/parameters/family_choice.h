#pragma once

// The family and firmware generation chosen for a new parameter set, as
// user.ini keeps it (General/NewDevice): the low seven bits are the firmware
// level 0..4, bit 7 marks the LEVANTIS 2875 family.

#include <QString>
#include <span>

inline constexpr int kFamilyLevantisBit = 0x80;
inline constexpr int kFamilyLevelMask = 0x7F;

struct TFirmwareChoice {
  int Level = 0;
  bool LevantisAllowed = false;
  QString (*Caption)() = nullptr;  // translated
};

// The five choices of "Firmware-Version", oldest first; Level is the index.
std::span<const TFirmwareChoice> FirmwareChoices();

struct TFamilyChoice {
  int Level = 3;
  bool Levantis = false;
  friend bool operator==(const TFamilyChoice&, const TFamilyChoice&) = default;
};

bool LevantisAllowed(int level);

// A level beyond the newest generation reads as the newest; LEVANTIS is
// dropped where the level does not allow it.
TFamilyChoice DecodeFamilyChoice(int stored);
int EncodeFamilyChoice(const TFamilyChoice& choice);

#pragma once

// The instrument's identification reply ("id") and what the program derives
// from an entry's identified fields.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/device_entry.h"

struct TIdentification {
  std::string SerialNumber;  // Windows-1252, at most 13 characters; empty = not identified
  int16_t Family = kFamilyOktavis;
  uint16_t Hardware = 0;
  int32_t FirmwareVersion = 0;
  int32_t CalibrationDate = 0;  // seconds stamp, midnight; 0 when unreadable
  friend bool operator==(const TIdentification&, const TIdentification&) = default;
};

// Parses a reply such as
//   OKTAVIS 6148 VERSION: 200901 SN: 58203 CAL.DAT.: 15.03.2024 HW: 0x0011
// The markers are looked for in this order, each in what the previous step
// left over. A missing marker leaves its field at the default and consumes
// nothing, so the fields after it are still found. A serial number that is
// the last word of the reply (no blank after it) is taken whole. An empty
// SerialNumber means the reply identified no instrument; callers must not
// use it as a key.
TIdentification ParseIdentification(std::string_view text);

// The readout generation 0..3 of an instrument. Fallback is the user setting
// Manual/Fallback: 0 or more forces that generation (at most 3), below 0 the
// generation follows family, firmware and hardware.
int DeviceGeneration(const TDeviceEntry& entry, int fallback);

// The translated text of one bit of TDeviceEntry::Hardware.
QString HardwareOptionText(int bit);

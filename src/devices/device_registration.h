#pragma once

// Registering an identified instrument in the device list: rows with its
// serial number take what it said about itself, otherwise a new entry is
// made with the defaults of a fresh registration.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_entry.h"
#include "devices/device_rows.h"
#include "devices/identification.h"

class TLink;

struct TRegistration {
  // The row of the identified instrument, -1 when the text identified none
  // (empty reply, or no serial number in it).
  int Index = -1;
  // Index is a new row; otherwise the rows in Updated were changed in place.
  bool Added = false;
  std::vector<int> Updated;
  // Play the "found" sound.
  bool PlayFound = false;
  TIdentification Identification;
};

// Registers the instrument that answered IdentText at Address.
// TextFromCaller: the caller already had the text (no sound for an update
// then).
//
// This form updates rows in place and hands a new entry back in NewEntry
// for the caller to append; Index is then rows.size().
TRegistration RegisterIdentified(const std::vector<TDeviceEntry*>& rows, int32_t address,
                                 std::string_view identText, bool textFromCaller,
                                 TDeviceEntry& newEntry);
// This form works on the rows themselves: it appends a new entry, refreshes
// updated rows and plays the sound.
TRegistration RegisterDevice(IDeviceRows& rows, int32_t address, std::string_view identText,
                             bool textFromCaller);

// The identification reply of the instrument at Address ("id"), empty when
// the query failed.
std::string QueryIdentification(TLink& link, int address);

// Registers the instrument at Address in the rows: with an empty IdentText
// it is asked for its identification first. Returns the row index, or -1
// when nothing identified an instrument.
int RegisterDevice(IDeviceRows& rows, TLink& link, int address, const std::string& identText);

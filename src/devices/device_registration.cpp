/*
 * Registers an instrument from its identification reply by matching the parsed serial number
 * against the existing rows. RegisterIdentified does the matching on plain entry pointers: it
 * updates each matching row in place, or fills a caller-supplied entry for a new row.
 * RegisterDevice wraps it for IDeviceRows: it appends the new entry, refreshes updated rows and
 * plays the found sound. The link-taking RegisterDevice first queries the instrument through
 * QueryIdentification when no text was passed, and logs replies without a serial number.
 */
#include "devices/device_registration.h"

#include <memory>
#include <utility>

#include "comm/link.h"
#include "common/reply_buffer.h"
#include "platform/log_message.h"

TRegistration RegisterIdentified(const std::vector<TDeviceEntry*>& rows, int32_t address,
                                 std::string_view identText, bool textFromCaller,
                                 TDeviceEntry& newEntry) {
  TRegistration result;
  result.Identification = ParseIdentification(identText);
  const TIdentification& id = result.Identification;
  // An empty serial number identifies nothing: Index stays -1 and no row is touched.
  if (id.SerialNumber.empty()) {
    return result;
  }

  // Every row with this serial number is updated, not just the first, and Index ends on the last
  // match; for example, matches at rows 1 and 4 give Updated {1, 4} and Index 4.
  for (std::size_t row = 0; row < rows.size(); ++row) {
    TDeviceEntry& entry = *rows[row];
    if (entry.SerialNumber != id.SerialNumber) {
      continue;
    }
    entry.Online = true;
    entry.Address = address;
    entry.Family = id.Family;
    entry.Hardware = id.Hardware;
    entry.FirmwareVersion = id.FirmwareVersion;
    entry.CalibrationDate = id.CalibrationDate;
    // For the Oktavis family the kLevantisOnlyFlags bits are cleared; other families keep them.
    if (id.Family == kFamilyOktavis) {
      entry.AcquisitionFlags &= ~kLevantisOnlyFlags;
    }
    result.Updated.push_back(static_cast<int>(row));
    result.Index = static_cast<int>(row);
  }
  if (!result.Updated.empty()) {
    // A known instrument re-identified from text the caller already held plays no sound; one that
    // was just queried does.
    result.PlayFound = !textFromCaller;
    return result;
  }

  newEntry = NewDeviceEntry(id.SerialNumber, id.Family, address);
  newEntry.Hardware = id.Hardware;
  newEntry.FirmwareVersion = id.FirmwareVersion;
  newEntry.CalibrationDate = id.CalibrationDate;
  // The new entry is not in rows yet, so this is the index an append would give it.
  result.Index = static_cast<int>(rows.size());
  result.Added = true;
  result.PlayFound = true;
  return result;
}

TRegistration RegisterDevice(IDeviceRows& rows, int32_t address, std::string_view identText,
                             bool textFromCaller) {
  std::vector<TDeviceEntry*> entries;
  entries.reserve(static_cast<std::size_t>(rows.Count()));
  for (int row = 0; row < rows.Count(); ++row) {
    entries.push_back(&rows.Entry(row));
  }
  // Allocated before the call so RegisterIdentified can fill it; it is handed to rows only when
  // Added, and freed on return otherwise.
  auto fresh = std::make_unique<TDeviceEntry>();
  TRegistration result = RegisterIdentified(entries, address, identText, textFromCaller, *fresh);
  if (result.PlayFound) {
    rows.PlayFound();
  }
  if (result.Added) {
    // Index is taken from what Add reports rather than the size guessed by RegisterIdentified.
    result.Index = rows.Add(std::move(fresh));
  }
  for (const int row : result.Updated) {
    rows.Refresh(row);
  }
  return result;
}

std::string QueryIdentification(TLink& link, int address) {
  if (!link.QueryCommand(address, "id")) {
    return {};
  }
  return RestOfReply();
}

int RegisterDevice(IDeviceRows& rows, TLink& link, int address, const std::string& identText) {
  const bool fromCaller = !identText.empty();
  const std::string text = fromCaller ? identText : QueryIdentification(link, address);
  if (text.empty()) {
    return -1;
  }
  // An empty text already returned -1 above, so a negative index here means the text held no
  // serial number.
  const int index = RegisterDevice(rows, address, text, fromCaller).Index;
  if (index < 0) {
    LogMessage(5, "No serial number in the identification at address " + std::to_string(address) +
                      ": " + text);
  }
  return index;
}

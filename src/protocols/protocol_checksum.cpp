/*
 * Computes a CRC-32 over the entries of six fixed sections of a protocol store and compares it
 * with the value kept in SECURITY. It also maps the resulting state to translated display text.
 */
#include "protocols/protocol_checksum.h"

#include <string_view>

#include "common/crc32.h"
#include "common/ini_store.h"
#include "platform/translation.h"

int32_t ProtocolChecksum(const TIniStore& store) {
  static constexpr std::string_view kCovered[] = {"BASIC",  "WINDOW", "NUMERIC",
                                                  "SWITCH", "CHART",  "PLUGIN"};
  uint32_t crc = kProtocolChecksumStart;
  for (const std::string_view section : kCovered) {
    for (const std::string& entry : store.ReadSectionValues(section)) {
      crc = UpdateCrc32(crc, entry);
    }
  }
  return static_cast<int32_t>(crc);
}

TChecksumState CheckProtocolFile(const TIniStore& store) {
  if (!store.SectionExists("SECURITY")) {
    return TChecksumState::Missing;
  }
  // A missing Checksum key reads as 0, so a SECURITY section without the key counts as Changed
  // unless the computed sum is itself 0.
  return store.ReadInteger("SECURITY", "Checksum", 0) == ProtocolChecksum(store)
             ? TChecksumState::Valid
             : TChecksumState::Changed;
}

QString ChecksumStateText(TChecksumState state) {
  switch (state) {
    case TChecksumState::Valid:
      return Translate(QStringLiteral("In Ordnung"));
    case TChecksumState::Changed:
      return Translate(QStringLiteral("Datei wurde geändert!"));
    case TChecksumState::Missing:
      return Translate(QStringLiteral("Nicht vorhanden"));
  }
  return {};
}

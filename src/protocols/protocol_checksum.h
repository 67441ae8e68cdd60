#pragma once

// The checksum that seals a measurement protocol file. Writers (acquisition,
// extraction) and checkers (browser, printing, tools) share one start value
// and one order of sections, so a file checks the same everywhere.

#include <QString>
#include <cstdint>

class TIniStore;

// With this start and no final inversion the register ends as the bitwise
// complement of the usual (zlib) CRC-32 of the covered text.
inline constexpr uint32_t kProtocolChecksumStart = 0xFFFFFFFFu;

// Key '=' value of every entry, without line ends, of the sections BASIC,
// WINDOW, NUMERIC, SWITCH, CHART and PLUGIN in that order (entries in file
// order, duplicates included); other sections ("PLUGIN1", SECURITY) are not
// covered. As the file stores it: a signed 32-bit number.
int32_t ProtocolChecksum(const TIniStore& store);

enum class TChecksumState : int {
  Valid = 0,    // "In Ordnung"
  Changed = 1,  // "Datei wurde geändert!"
  Missing = 2,  // "Nicht vorhanden"
};

TChecksumState CheckProtocolFile(const TIniStore& store);
// The translated text of a state, as the browser and the printout show it.
QString ChecksumStateText(TChecksumState state);

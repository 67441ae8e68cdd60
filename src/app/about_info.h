#pragma once

// The lines of the about box, from the program file's version record, its
// date and the heap figures.

#include <QDateTime>
#include <QStringList>
#include <cstdint>

#include "common/file_version.h"

struct TMemoryFigures {
  uint64_t Total = 0;      // bytes the heap holds
  uint64_t Allocated = 0;  // bytes in use
};

// The heap of this process.
TMemoryFigures CurrentMemoryFigures();

// Display name, version, creation date, memory, the special and debug marks
// when set, and the lowest supported instrument firmware.
QStringList AboutLines(const QString& displayName, const TFileVersion& version,
                       const QDateTime& fileDate, const TMemoryFigures& memory);

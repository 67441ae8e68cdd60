#pragma once

// The lines of the about box, from the program file's version record, its
// date and the heap figures.

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <cstdint>

#include "common/file_version.h"

struct TMemoryFigures {
  uint64_t Total = 0;      // bytes the heap holds
  uint64_t Allocated = 0;  // bytes in use
};

// The heap of this process.
TMemoryFigures CurrentMemoryFigures();

// Dates and numbers in the program's language (TTranslator's 1 German,
// 2 English): German as in Germany, English as the system has it when that
// is English, else as in the United Kingdom.
QLocale ProgramLocale(int language, const QLocale& system = QLocale::system());

// Date and time in the locale's short form, but with the year in four digits.
QString FullYearDateTime(const QDateTime& stamp, const QLocale& locale);

// Display name, version, creation date, memory, the special and debug marks
// when set, and the lowest supported instrument firmware.
QStringList AboutLines(const QString& displayName, const TFileVersion& version,
                       const QDateTime& fileDate, const TMemoryFigures& memory,
                       const QLocale& locale = QLocale());

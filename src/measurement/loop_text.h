#pragma once

// The texts the acquisition loop shows: messages, status panels, row cells.
// Kept apart from the loop so that each can be checked without a bus.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "protocols/value_text.h"

struct TDeviceEntry;

// Patterns as the dictionary holds them: "%0:s", "%1:d" take the argument of
// that index, a bare "%s", "%d" or "%x" the one after the previous, "%%" is
// '%'. Arguments come rendered already.
QString FormatIndexed(const QString& pattern, const QStringList& args);

// "Gerätefehler  --  <caption>  --  <code> / <code text>  --  <letters> / <description>"
QString DeviceErrorText(const TDeviceEntry* entry, int linkResult, const std::string& command);
// The command's two letters as one number (first × 256 + second), upper-case
// hexadecimal.
QString CommandLettersHex(const std::string& command);

// "1.25 Sek"
QString SecondsText(double seconds);
// "%d Messungen"
QString MeasurementCountText(int count);

QString LostPartsText(int64_t first, int64_t last, const std::string& station);
QString CounterResetText(int64_t previous, int64_t counter, const std::string& station);
QString CurveSizeText(int count, const std::string& component, const std::string& station,
                      const std::string& fileName);
QString IncompleteText(uint32_t bits, const std::string& component, const std::string& station,
                       const std::string& fileName);
// The auxiliary channel's note of a new protocol: address, program, result,
// error bits and the file in double quotation marks.
QString SampleResultText(int address, int program, int result, uint32_t bits,
                         const std::string& fileName);

#pragma once

// Texts of measured values, results, window types and numeric display
// identifiers, as the curve views, editors, printouts and statistics show
// them.

#include <QString>
#include <cstdint>

struct TDisplayFormat;

// The number format in effect. One program-wide record: the settings set it,
// the protocol views set the axis decimals for the protocol they show. Read
// and written on the user interface thread only, like everything that shows
// values; the acquisition thread never formats values for display.
struct TValueTextFormat {
  char DecimalChar = ',';
  int Decimals = 6;      // -6..6; negative: trailing zeros dropped
  int Significant = -1;  // 4..10; -1: automatic decimals off
  int XDecimals = -1;    // of the protocol shown; -1: Decimals
  int YDecimals = -1;
  friend bool operator==(const TValueTextFormat&, const TValueTextFormat&) = default;
};

const TValueTextFormat& ValueTextFormat();
void SetValueTextFormat(const TValueTextFormat& format);

// DecimalChar '.' or ','; Decimals are limited to -6..6; Significant to
// 4..10, any negative value turns automatic decimals off. The axis decimals
// stay as they are.
void SetDisplayFormat(char decimalChar, int decimals, int significant);
void SetDisplayFormat(const TDisplayFormat& format);

// Axis decimals of a protocol's zoom ranges by AutoDecimals.
void SetAxisDecimals(double xMin, double xMax, double yMin, double yMax);
// Decimals that give Significant figures over the range A..B; -1 (the
// default decimals) when Significant is negative or the range is zero or
// not finite, as a logarithm of zero has no meaning.
int AutoDecimals(int significant, double a, double b);

inline constexpr int kAxisX = 1;
inline constexpr int kAxisY = 2;
// Value with the default decimals, or the axis' own when it has some.
QString ValueText(const QString& unit, int axis, double value);
// |Decimals| decimals and the decimal character; a negative count drops
// trailing zeros and then a trailing decimal character. A unit follows
// after one blank.
QString ValueTextDecimals(int decimals, const QString& unit, double value);
// Reads what a person typed: the first decimal character is the point, any
// other character but digits, '-' and '.' is ignored; the number at the
// front counts and nothing readable gives 0.
double DisplayTextToFloat(const QString& text);
// Value rounded to a step of 1/50, 1/40 or 1/10 of the power of ten of
// Range, so that mouse positions snap to round numbers at any zoom.
double NiceValue(double range, double value);

// -1 empty, 0 "IO", any other value "NIO".
QString ResultText(int state);
// ResultText + " (" + code + ")".
QString ResultCodeText(int code);
// "0x" and eight lower-case hexadecimal digits.
QString ErrorCodeText(uint32_t code);

// Long and short texts of a window type; empty for a type without one.
QString WindowTypeName(int type);
QString WindowTypeLetter(int type);

// Names of the numeric display identifiers 0..147 and the unit of the value
// each shows; empty for other identifiers.
QString NumericIdentName(int id);
QString NumericIdentUnit(int id, const QString& unitX, const QString& unitY);

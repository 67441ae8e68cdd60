/*
 * Keeps one process-wide number format (decimal character, decimals, significant digits and
 * per-axis decimals) and turns values into display texts and back by it. SetDisplayFormat and
 * SetAxisDecimals change the shared record through a copy, ValueText picks axis or general
 * decimals, and ValueTextDecimals does the formatting. The other functions map result states,
 * error codes, window types and numeric identifiers to texts.
 */
#include "protocols/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/text_utils.h"
#include "parameters/parameter_set.h"
#include "platform/translation.h"
#include "settings/setup_logic.h"

namespace {

TValueTextFormat& FormatRecord() {
  // A function-local static, created on first use and shared by every caller.
  static TValueTextFormat format;
  return format;
}

}  // namespace

const TValueTextFormat& ValueTextFormat() {
  return FormatRecord();
}

void SetValueTextFormat(const TValueTextFormat& format) {
  FormatRecord() = format;
}

void SetDisplayFormat(char decimalChar, int decimals, int significant) {
  TValueTextFormat format = ValueTextFormat();
  // Anything but '.' becomes ','.
  format.DecimalChar = decimalChar == '.' ? '.' : ',';
  format.Decimals = std::clamp(decimals, -6, 6);
  // A negative count means "no significant digits" and is stored as -1; otherwise it is kept
  // within 4 to 10.
  format.Significant = significant < 0 ? -1 : std::clamp(significant, 4, 10);
  SetValueTextFormat(format);
}

void SetDisplayFormat(const TDisplayFormat& format) {
  SetDisplayFormat(format.DecimalChar, format.Decimals, format.Significant);
}

void SetAxisDecimals(double xMin, double xMax, double yMin, double yMax) {
  TValueTextFormat format = ValueTextFormat();
  format.XDecimals = AutoDecimals(format.Significant, xMax, xMin);
  format.YDecimals = AutoDecimals(format.Significant, yMax, yMin);
  SetValueTextFormat(format);
}

int AutoDecimals(int significant, double a, double b) {
  // The digits before the point of the range decide; e.g. significant 6 and range 250: log10 is
  // 2.39, d is 2, giving 6 - 2 - 1 = 3 decimals; -1 means none.
  const double range = std::fabs(a - b);
  if (significant < 0 || range == 0.0 || !std::isfinite(range)) {
    return -1;
  }
  const int d = static_cast<int>(std::trunc(std::log10(range)));
  return d < significant ? significant - d - 1 : 0;
}

QString ValueText(const QString& unit, int axis, double value) {
  const TValueTextFormat& format = ValueTextFormat();
  int decimals = format.Decimals;
  // Axis decimals override the general ones only when they are 0 or more.
  if (axis == kAxisX && format.XDecimals >= 0) {
    decimals = format.XDecimals;
  } else if (axis == kAxisY && format.YDecimals >= 0) {
    decimals = format.YDecimals;
  }
  return ValueTextDecimals(decimals, unit, value);
}

QString ValueTextDecimals(int decimals, const QString& unit, double value) {
  // A negative count formats with its absolute value, then drops trailing zeros and a bare point;
  // e.g. -3 and 2.5 give "2,500" and then "2,5", while 2.0 gives "2".
  const int count = std::abs(decimals);
  std::string text = FloatToFixed(count, value);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) {
    text[point] = ValueTextFormat().DecimalChar;
    if (decimals < 0) {
      std::size_t end = text.size();
      while (end > point + 1 && text[end - 1] == '0') {
        --end;
      }
      if (end == point + 1) {
        --end;
      }
      text.resize(end);
    }
  }
  QString result = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (!unit.isEmpty()) {
    result += QLatin1Char(' ') + unit;
  }
  return result;
}

double DisplayTextToFloat(const QString& text) {
  const QChar decimalChar = QLatin1Char(ValueTextFormat().DecimalChar);
  std::string digits;
  bool pointSeen = false;
  for (const QChar c : text) {
    // Only the first decimal character becomes '.', and any text other than digits, '-' and '.' is
    // dropped; e.g. with ',' the text "1,5 mm" gives 1.5, and a failed or infinite parse gives 0.
    if (c == decimalChar && !pointSeen) {
      digits += '.';
      pointSeen = true;
    } else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
               c == QLatin1Char('.')) {
      digits += c.toLatin1();
    }
  }
  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed);
  return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

double NiceValue(double range, double value) {
  if (range == 0.0 || !std::isfinite(range) || !std::isfinite(value)) {
    return value;
  }
  // The step is a fraction of the range's power of ten; e.g. range 500: log10 is 2.699, fraction
  // above 0.3 gives 100 / 40 = 2.5, so 7.3 becomes 7.5.
  const double l = std::log10(std::fabs(range));
  const double whole = std::trunc(l);
  const double fraction = l - whole;
  double step = std::pow(10.0, whole);
  if (fraction > 0.7) {
    step /= 10.0;
  } else if (fraction > 0.3) {
    step /= 40.0;
  } else {
    step /= 50.0;
  }
  // Ties to even, as the instrument software rounds.
  return std::nearbyint(value / step) * step;
}

QString ResultText(int state) {
  // -1 gives an empty text, 0 IO and any other state NIO.
  if (state == -1) {
    return {};
  }
  return state == 0 ? Translate(QStringLiteral("IO")) : Translate(QStringLiteral("NIO"));
}

QString ResultCodeText(int code) {
  return ResultText(code) + QStringLiteral(" (") + QString::number(code) + QLatin1Char(')');
}

QString ErrorCodeText(uint32_t code) {
  // Eight zero-padded hex digits; e.g. 5 gives "0x00000005".
  return QStringLiteral("0x") + QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0'));
}

QString WindowTypeName(int type) {
  return WindowKindName(type);
}

QString WindowTypeLetter(int type) {
  switch (type) {
    case 1:
      return Translate(QStringLiteral("(D)"));
    case 2:
      return Translate(QStringLiteral("(H)"));
    case 3:
      return Translate(QStringLiteral("(G)"));
    case 4:
      return Translate(QStringLiteral("(O)"));
    case 5:
      return Translate(QStringLiteral("(B)"));
    case 6:
      return Translate(QStringLiteral("(N)"));
    case 7:
      return Translate(QStringLiteral("(L)"));
    case 10:
      return Translate(QStringLiteral("(+)"));
    case 11:
      return Translate(QStringLiteral("(-)"));
    // Types without a letter give an empty text.
    default:
      return {};
  }
}

// The parameter editor names the same identifiers in its display value
// lists; one table serves both.
QString NumericIdentName(int id) {
  return DisplayValueName(id);
}

QString NumericIdentUnit(int id, const QString& unitX, const QString& unitY) {
  // In these ranges odd identifiers take the X unit and even ones the Y unit; e.g. 7 gives unitX,
  // 140 gives unitY.
  if ((id >= 1 && id <= 128) || (id >= 139 && id <= 142)) {
    return id % 2 != 0 ? unitX : unitY;
  }
  if ((id >= 129 && id <= 134) || id == 147) {
    return unitX;
  }
  if (id >= 135 && id <= 138) {
    return unitY;
  }
  switch (id) {
    case 143:
    case 144:
      return QStringLiteral("t/[ms]");
    case 145:
      return QStringLiteral("%");
    case 146:
      // A ratio: the Y unit per X unit.
      return unitY + QLatin1Char('/') + unitX;
    default:
      return {};
  }
}

/*
 * Collects the about box's figures: heap totals from glibc's mallinfo2, a locale chosen by program
 * language, a date with a four-digit year, and the list of lines in display order.
 */
#include "app/about_info.h"

#include <malloc.h>

#include <QRegularExpression>

#include "platform/translation.h"

TMemoryFigures CurrentMemoryFigures() {
  const struct mallinfo2 info = mallinfo2();
  TMemoryFigures figures;
  // Blocks mapped outside the arena (hblkhd) count both in the heap size and in the bytes in use.
  figures.Total = info.arena + info.hblkhd;
  figures.Allocated = info.uordblks + info.hblkhd;
  return figures;
}

QLocale ProgramLocale(int language, const QLocale& system) {
  // Any language other than English, unknown numbers included, gives German as in Germany.
  if (language != TTranslator::kEnglish) {
    return QLocale(QLocale::German, QLocale::Germany);
  }
  return system.language() == QLocale::English ? system
                                               : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

QString FullYearDateTime(const QDateTime& stamp, const QLocale& locale) {
  // The short format of many locales has a two-digit year.
  QString format = locale.dateTimeFormat(QLocale::ShortFormat);
  // Matches exactly two y's that are not part of a longer run, so a format that already has yyyy
  // stays as is. Example: "dd.MM.yy HH:mm" becomes "dd.MM.yyyy HH:mm".
  static const QRegularExpression kShortYear(QStringLiteral("(?<!y)yy(?!y)"));
  format.replace(kShortYear, QStringLiteral("yyyy"));
  return locale.toString(stamp, format);
}

QStringList AboutLines(const QString& displayName, const TFileVersion& version,
                       const QDateTime& fileDate, const TMemoryFigures& memory,
                       const QLocale& locale) {
  QStringList lines;
  lines << displayName;
  lines
      << Translate(QStringLiteral("Version %1")).arg(QString::fromStdString(VersionText(version)));
  lines << Translate(QStringLiteral("Erzeugt")) + QLatin1Char(' ') +
               FullYearDateTime(fileDate, locale);
  // Bytes become whole kilobytes by integer division and are shown with the locale's group
  // separators.
  lines << Translate(QStringLiteral("%1 KB Speicher")).arg(locale.toString(memory.Total / 1024));
  lines << Translate(QStringLiteral("%1 KB belegt")).arg(locale.toString(memory.Allocated / 1024));
  if (version.SpecialBuild) {
    lines << Translate(QStringLiteral("Sonderversion"));
  }
  if (version.Debug) {
    lines << Translate(QStringLiteral("Debug"));
  }
  lines << Translate(QStringLiteral("Firmware ab: 200101"));
  return lines;
}

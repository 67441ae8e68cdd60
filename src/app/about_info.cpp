#include "app/about_info.h"

#include <malloc.h>

#include <QLocale>

#include "platform/translation.h"

TMemoryFigures CurrentMemoryFigures() {
  const struct mallinfo2 info = mallinfo2();
  TMemoryFigures figures;
  figures.Total = info.arena + info.hblkhd;
  figures.Allocated = info.uordblks + info.hblkhd;
  return figures;
}

QStringList AboutLines(const QString& displayName, const TFileVersion& version,
                       const QDateTime& fileDate, const TMemoryFigures& memory) {
  const QLocale locale;
  QStringList lines;
  lines << displayName;
  lines
      << Translate(QStringLiteral("Version %1")).arg(QString::fromStdString(VersionText(version)));
  lines << Translate(QStringLiteral("Erzeugt")) + QLatin1Char(' ') +
               locale.toString(fileDate, QLocale::ShortFormat);
  lines << Translate(QStringLiteral("%1 KB Speicher")).arg(locale.toString(memory.Total / 1024));
  lines << Translate(QStringLiteral("%1 KB")).arg(locale.toString(memory.Allocated / 1024)) +
               QStringLiteral(" allocated");
  if (version.SpecialBuild) {
    lines << Translate(QStringLiteral("Sonderversion"));
  }
  if (version.Debug) {
    lines << Translate(QStringLiteral("Debug"));
  }
  lines << Translate(QStringLiteral("Firmware ab: 200101"));
  return lines;
}

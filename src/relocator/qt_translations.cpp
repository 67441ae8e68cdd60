#include "relocator/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace relocator {

bool InstallQtTranslations(QTranslator& translator, const QLocale& locale, const QString& folder) {
  // "qtbase" alone: the tool uses no other Qt module with texts of its own,
  // and the "qt" catalogue fails as a whole when one module's file is missing.
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  if (!translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
    return false;
  }
  return QCoreApplication::installTranslator(&translator);
}

}  // namespace relocator

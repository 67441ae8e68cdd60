/*
 * Keeps at most one Qt translator installed in the application. SetLanguage first removes the
 * previous one, then, only for German, loads the "qt" catalogue from folder_ and installs it. The
 * destructor removes any translator still installed. installed_ owns the translator, so it is
 * destroyed only after it has been removed.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

TQtTranslations::TQtTranslations(QString folder)
    : folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                               : std::move(folder)) {}

TQtTranslations::~TQtTranslations() {
  if (installed_ != nullptr) {
    QCoreApplication::removeTranslator(installed_.get());
  }
}

bool TQtTranslations::SetLanguage(int languageIndex) {
  if (installed_ != nullptr) {
    QCoreApplication::removeTranslator(installed_.get());
    installed_.reset();
  }
  if (languageIndex != 1) {
    return true;  // Qt's own texts are English
  }
  // "qt_de" is the catalogue that pulls in every module's German texts.
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"),
                        QStringLiteral("_"), folder_)) {
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  installed_ = std::move(translator);
  return true;
}

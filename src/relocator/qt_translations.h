#pragma once

// Qt's own texts (standard buttons of message boxes, the folder browser,
// the progress window's parts Qt draws) in a given language.

#include <QLocale>
#include <QString>

class QTranslator;

namespace relocator {

// Loads Qt's base translation for `locale` into `translator` and installs it;
// the translator uninstalls itself when it goes. False, with nothing
// installed, when Qt has no translation for it: Qt's English stays. `folder`
// empty is Qt's own translation folder.
bool InstallQtTranslations(QTranslator& translator, const QLocale& locale,
                           const QString& folder = QString());

}  // namespace relocator

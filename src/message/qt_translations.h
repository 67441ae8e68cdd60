#pragma once

// Qt's own texts (the standard buttons of message boxes) in the program's
// language, so that a German window does not answer with "OK" or "Yes".

#include <QLocale>
#include <QString>

class QTranslator;

// The language of Message's windows.
QLocale MessageLocale();

// Loads Qt's base translation for `locale` into `translator` and installs it;
// the translator uninstalls itself when it goes. False, with nothing
// installed, when Qt has no translation for it: Qt's English stays. `folder`
// empty is Qt's own translation folder.
bool InstallQtTranslations(QTranslator& translator, const QLocale& locale,
                           const QString& folder = QString());

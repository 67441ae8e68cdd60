#pragma once

// The user's language as the settings know it: a Windows language
// identifier (1031 German, 2055 Swiss German, ...) and its name.

#include <QLocale>
#include <QString>

struct TUserLanguage {
  int Id = 1033;
  QString Name;
};

TUserLanguage UserLanguageOf(const QLocale& locale);

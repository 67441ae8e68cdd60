#include "app/user_language.h"

#include <gtest/gtest.h>

TEST(UserLanguage, IdentifierAndTheNameOfTheLanguageInUse) {
  struct Case {
    QLocale locale;
    int id;
    const char* name;
  };
  const Case cases[] = {
      {QLocale(QLocale::German, QLocale::Germany), 1031, "Deutsch (Deutschland)"},
      {QLocale(QLocale::German, QLocale::Switzerland), 2055, "(Schweiz)"},
      {QLocale(QLocale::German, QLocale::Austria), 3079, "(Österreich)"},
      // LANG=C and other languages: the program runs in English.
      {QLocale::c(), 1033, "English (United States)"},
      {QLocale(QLocale::French, QLocale::France), 1033, "English (United States)"},
  };
  for (const Case& c : cases) {
    const TUserLanguage language = UserLanguageOf(c.locale);
    EXPECT_EQ(language.Id, c.id) << c.name;
    // Regional variants carry their own language name; the country follows.
    EXPECT_TRUE(language.Name.endsWith(QString::fromUtf8(c.name))) << language.Name.toStdString();
  }
}

#include "app/user_language.h"

namespace {

int GermanId(QLocale::Territory territory) {
  switch (territory) {
    case QLocale::Switzerland:
      return 2055;
    case QLocale::Austria:
      return 3079;
    case QLocale::Luxembourg:
      return 4103;
    case QLocale::Liechtenstein:
      return 5127;
    default:
      return 1031;
  }
}

}  // namespace

TUserLanguage UserLanguageOf(const QLocale& locale) {
  TUserLanguage language;
  // Only the German variants matter to the settings' defaults; every other
  // language counts as English (United States), and that is what is shown.
  const bool german = locale.language() == QLocale::German;
  language.Id = german ? GermanId(locale.territory()) : 1033;
  if (!german) {
    language.Name = QStringLiteral("English (United States)");
    return language;
  }
  // The language's own name, as the operator knows it.
  language.Name = locale.nativeLanguageName();
  if (locale.territory() != QLocale::AnyTerritory) {
    language.Name += QStringLiteral(" (%1)").arg(locale.nativeTerritoryName());
  }
  return language;
}

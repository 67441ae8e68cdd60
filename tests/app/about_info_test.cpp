/*
 * Checks the helpers behind the about box: a build date and time written with a four-digit year in
 * any locale, the locale picked from the program language and the system locale, and the lines the
 * box shows in German and English. The last test installs a translator for the whole program
 * through SetProgramTranslator and sets it back to nullptr at its end, so later tests read
 * untranslated keys.
 */
#include "app/about_info.h"

#include <gtest/gtest.h>

#include "platform/translation.h"

namespace {

// 5 March at 14:07 has a day and a month that differ, so the expected texts show whether the day
// or the month comes first.
const QDateTime kBuilt(QDate(2026, 3, 5), QTime(14, 7));

TFileVersion Version() {
  TFileVersion version;
  version.Major = 1;
  version.Build = 7;
  version.Valid = true;
  return version;
}

}  // namespace

TEST(AboutInfoTest, CreationDateHasAFourDigitYearInEveryLocale) {
  // German is the one locale pinned to an exact text; the others are only checked for the year,
  // since their date patterns are left to the locale.
  EXPECT_EQ(FullYearDateTime(kBuilt, QLocale(QLocale::German, QLocale::Germany)),
            QStringLiteral("05.03.2026 14:07"));
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::English, QLocale::UnitedKingdom),
                                QLocale(QLocale::French, QLocale::France), QLocale::c()}) {
    const QString text = FullYearDateTime(kBuilt, locale);
    EXPECT_TRUE(text.contains(QStringLiteral("2026"))) << text.toStdString();
    // The full year written twice in a row would also contain "2026", so this second check rules
    // that out.
    EXPECT_FALSE(text.contains(QStringLiteral("202626"))) << text.toStdString();
  }
}

TEST(AboutInfoTest, ProgramLocaleFollowsTheProgramLanguage) {
  const QLocale french(QLocale::French, QLocale::France);
  const QLocale american(QLocale::English, QLocale::UnitedStates);
  // A German program gives a German locale whatever the system uses; an English program keeps an
  // English system locale but takes British English in place of a French one.
  EXPECT_EQ(ProgramLocale(TTranslator::kGerman, american).language(), QLocale::German);
  EXPECT_EQ(ProgramLocale(TTranslator::kEnglish, american), american);
  EXPECT_EQ(ProgramLocale(TTranslator::kEnglish, french),
            QLocale(QLocale::English, QLocale::UnitedKingdom));
}

TEST(AboutInfoTest, LinesSpeakTheProgramLanguageThroughout) {
  struct TCase {
    int language;
    const char* created;
    const char* total;
    const char* allocated;
  };
  const TCase cases[] = {
      {TTranslator::kGerman, "Erzeugt 05.03.2026 14:07", "8.704 KB Speicher", "7.991 KB belegt"},
      {TTranslator::kEnglish, "Created 05/03/2026 14:07", "8,704 KB memory", "7,991 KB allocated"},
  };
  TTranslator translator;
  // Each line holds a key, then its German and its English text, separated by tabs.
  translator.LoadFromText(
      "Erzeugt\tErzeugt\tCreated\n"
      "%1 KB Speicher\t%1 KB Speicher\t%1 KB memory\n"
      "%1 KB belegt\t%1 KB belegt\t%1 KB allocated\n"
      "Version %1\tVersion %1\tVersion %1\n"
      "Firmware ab: 200101\tFirmware ab: 200101\tFirmware from: 200101\n");
  SetProgramTranslator(&translator);
  // 8704 * 1024 bytes show as 8704 KB; 7991 * 1024 + 100 bytes still show as 7991 KB, so the extra
  // 100 bytes do not raise the figure.
  const TMemoryFigures memory{8704 * 1024, 7991 * 1024 + 100};
  for (const TCase& c : cases) {
    translator.SetLanguage(c.language);
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    // With English and a British system locale the date reads 05/03/2026, and the thousands
    // separator is a comma where German uses a point.
    const QStringList lines = AboutLines(QStringLiteral("Trivalon 6148"), Version(), kBuilt, memory,
                                         ProgramLocale(c.language, british));
    // Six lines are expected, but only the first five are compared.
    ASSERT_EQ(lines.size(), 6) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Trivalon 6148"));
    EXPECT_EQ(lines[1], QStringLiteral("Version 1.0.0.7"));
    EXPECT_EQ(lines[2], QString::fromUtf8(c.created));
    EXPECT_EQ(lines[3], QString::fromUtf8(c.total));
    EXPECT_EQ(lines[4], QString::fromUtf8(c.allocated));
  }
  SetProgramTranslator(nullptr);
}

/*
 * Checks that TQtTranslations makes Qt's own dialog buttons German for language 1 and English
 * again for 2. A missing translation folder makes SetLanguage return false while the buttons stay
 * English.
 */
#include "platform/qt_translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>

namespace {

QString YesText() {
  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
  // Ampersands mark keyboard shortcuts in Qt button texts and are stripped, so only the words are
  // compared.
  return box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&'));
}

}  // namespace

TEST(QtTranslations, QtsOwnButtonsFollowTheProgramLanguage) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFile::exists(folder + QStringLiteral("/qtbase_de.qm"))) {
    GTEST_SKIP() << "Qt's German texts are not installed";
  }
  TQtTranslations texts;
  ASSERT_TRUE(texts.SetLanguage(1));
  EXPECT_EQ(YesText(), QStringLiteral("Ja"));
  ASSERT_TRUE(texts.SetLanguage(2));
  EXPECT_EQ(YesText(), QStringLiteral("Yes"));
}

TEST(QtTranslations, MissingFilesLeaveQtsEnglishQuietly) {
  TQtTranslations texts(QStringLiteral("/nonexistent/translations"));
  EXPECT_FALSE(texts.SetLanguage(1));
  EXPECT_EQ(YesText(), QStringLiteral("Yes"));
}

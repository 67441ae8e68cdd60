/*
 * Checks that InstallQtTranslations loads Qt's own German texts for MessageLocale, so that
 * standard message-box buttons read in German. An English locale, or a folder without translation
 * files, must leave Qt's English texts in place. ButtonText builds a throwaway box and reads one
 * standard button's label, which reflects whatever translators are installed at that moment.
 */
#include "message/qt_translations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "support/temp_folder.h"

namespace {

QString ButtonText(QMessageBox::StandardButton button) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("q"),
                  QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
  return box.button(button)->text();
}

TEST(MessageQtTexts, QtsButtonsSpeakTheWindowsGerman) {
  // The test skips itself when Qt's German catalogue is absent, since the German button texts
  // could not appear.
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                     QStringLiteral("/qtbase_de.qm"))) {
    GTEST_SKIP() << "Qt's German texts are not installed";
  }
  EXPECT_EQ(MessageLocale().language(), QLocale::German);
  {
    QTranslator translator;
    ASSERT_TRUE(InstallQtTranslations(translator, MessageLocale()));
    EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Ja"));
    EXPECT_EQ(ButtonText(QMessageBox::No), QStringLiteral("&Nein"));
  }
  // The translator was destroyed at the end of the block, and a destroyed QTranslator removes
  // itself from the application, so the same button reads English again.
  EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Yes"));
}

TEST(MessageQtTexts, EnglishKeepsQtsEnglish) {
  QTranslator translator;
  InstallQtTranslations(translator, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Yes"));
}

TEST(MessageQtTexts, MissingFilesLeaveQtsEnglishQuietly) {
  TTempFolder empty;
  QTranslator translator;
  // The third argument names the folder to load from. An empty folder makes the call return false
  // and leave the translator empty.
  EXPECT_FALSE(InstallQtTranslations(translator, MessageLocale(),
                                     QString::fromStdString(empty.Path().string())));
  EXPECT_TRUE(translator.isEmpty());
  EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Yes"));
}

}  // namespace

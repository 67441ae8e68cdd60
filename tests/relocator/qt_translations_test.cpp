/*
 * Checks InstallQtTranslations, which loads Qt's own translation for a locale into the given
 * translator and returns whether it did. Each test reads texts that Qt itself supplies, a message
 * box's Yes button and the Cancel label of Qt's folder dialog. The German test is skipped when
 * Qt's German file is not in its translations path. The last test names an empty folder as the
 * place to look and expects false, an empty translator and English texts.
 */
#include "relocator/qt_translations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "support/temp_folder.h"

using relocator::InstallQtTranslations;

namespace {

QString YesText() {
  QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                  QMessageBox::Yes | QMessageBox::No);
  return box.button(QMessageBox::Yes)->text();
}

// Qt's own folder browser, as the tool shows it where the desktop has none.
QString FolderBrowserCancelText() {
  QFileDialog dialog;
  // Set before asking for the label, so the text comes from Qt's own dialog and not from the
  // desktop's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  return dialog.labelText(QFileDialog::Reject);
}

TEST(RelocatorQtTexts, GermanLocaleGivesQtsGermanTexts) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                     QStringLiteral("/qtbase_de.qm"))) {
    GTEST_SKIP() << "Qt's German texts are not installed";
  }
  {
    // Scoped so the translator is destroyed, and with that removed from the application, before
    // the English check after the block.
    QTranslator translator;
    ASSERT_TRUE(InstallQtTranslations(translator, QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_EQ(YesText(), QStringLiteral("&Ja"));
    EXPECT_EQ(FolderBrowserCancelText(), QStringLiteral("Abbrechen"));
  }
  // Gone with its translator: the next test starts in English.
  EXPECT_EQ(YesText(), QStringLiteral("&Yes"));
}

TEST(RelocatorQtTexts, EnglishLocaleKeepsQtsEnglish) {
  QTranslator translator;
  InstallQtTranslations(translator, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(YesText(), QStringLiteral("&Yes"));
  EXPECT_EQ(FolderBrowserCancelText(), QStringLiteral("Cancel"));
}

TEST(RelocatorQtTexts, MissingFilesLeaveQtsEnglishQuietly) {
  TTempFolder empty;
  QTranslator translator;
  // The third argument replaces Qt's translations path as the folder searched for the file.
  EXPECT_FALSE(InstallQtTranslations(translator, QLocale(QLocale::German, QLocale::Germany),
                                     QString::fromStdString(empty.Path().string())));
  EXPECT_TRUE(translator.isEmpty());
  EXPECT_EQ(YesText(), QStringLiteral("&Yes"));
}

}  // namespace

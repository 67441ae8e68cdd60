#pragma once

// Qt's own texts (standard buttons, file dialogs, context menus) in the
// program language, so that a German program does not show "Yes / No" or
// "Look in". Missing translation files leave Qt's English texts, quietly.

#include <QString>
#include <QTranslator>
#include <memory>

class TQtTranslations {
 public:
  // Folder = where Qt's ".qm" files live; empty for Qt's own folder.
  explicit TQtTranslations(QString folder = QString());
  ~TQtTranslations();
  TQtTranslations(const TQtTranslations&) = delete;
  TQtTranslations& operator=(const TQtTranslations&) = delete;

  // 1 German, 2 English (the program's language index). False when German
  // was asked for and Qt's German texts are not installed.
  bool SetLanguage(int languageIndex);

 private:
  QString folder_;
  std::unique_ptr<QTranslator> installed_;
};

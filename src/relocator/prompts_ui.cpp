#include "relocator/prompts_ui.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QWidget>

namespace relocator {
namespace {

QString Describe(const QString& file) {
  const QFileInfo info(file);
  return QStringLiteral("%1\n    %2, modified %3")
      .arg(info.absoluteFilePath(), QLocale().formattedDataSize(info.size()),
           QLocale().toString(info.lastModified(), QLocale::ShortFormat));
}

// The run shows the hourglass; a question needs the normal pointer.
class TNormalCursor {
 public:
  TNormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~TNormalCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TConflictAnswer TWidgetRelocatorPrompts::AskReplace(const QString& existingFile,
                                                    const QString& incomingFile) {
  TNormalCursor cursor;
  QMessageBox box(
      QMessageBox::Question, QStringLiteral("Confirm File Replace"),
      QStringLiteral("This folder already contains a file named \"%1\".\n\n"
                     "Would you like to replace the existing file\n%2\n\n"
                     "with this one?\n%3")
          .arg(QFileInfo(existingFile).fileName(), Describe(existingFile), Describe(incomingFile)),
      QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel, parent_());
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return TConflictAnswer::Yes;
    case QMessageBox::YesToAll:
      return TConflictAnswer::YesToAll;
    case QMessageBox::No:
      return TConflictAnswer::No;
    default:
      return TConflictAnswer::Cancel;
  }
}

bool TWidgetRelocatorPrompts::AskReplaceSettings(const QString& existingFile, int existingEntries,
                                                 const QString& incomingFile, int incomingEntries) {
  TNormalCursor cursor;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Confirm Settings Replace"),
                  QStringLiteral("The settings file\n%1\nholds %2 entries. The file from the old "
                                 "folder\n%3\nholds only %4.\n\n"
                                 "Replace the settings file all the same?")
                      .arg(existingFile, QString::number(existingEntries), incomingFile,
                           QString::number(incomingEntries)),
                  QMessageBox::Yes | QMessageBox::No, parent_());
  // Keeping the fuller file is the safe answer.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TWidgetRelocatorPrompts::ShowError(const QString& text) {
  TNormalCursor cursor;
  QApplication::beep();
  QWidget* parent = parent_();
  const QString caption =
      parent != nullptr ? parent->window()->windowTitle() : QApplication::applicationName();
  QMessageBox::critical(parent, caption, text);
}

}  // namespace relocator

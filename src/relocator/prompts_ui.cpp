/*
 * Shows the relocator's questions and errors as message boxes, each parented to the window that
 * the parent function returns when the box opens. Every box switches the wait cursor to the arrow
 * for its lifetime through a scoped guard.
 */
#include "relocator/prompts_ui.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

namespace relocator {
namespace {

// Gives the absolute path, then an indented line with the size and the short-format modification
// time, both formatted for the locale.
QString Describe(const QString& file) {
  const QFileInfo info(file);
  return QStringLiteral("%1\n    %2, modified %3")
      .arg(info.absoluteFilePath(), QLocale().formattedDataSize(info.size()),
           QLocale().toString(info.lastModified(), QLocale::ShortFormat));
}

// The run shows the hourglass; a question needs the normal pointer.
class TNormalCursor {
 public:
  // Pushes onto Qt's override-cursor stack, so the destructor brings back whatever cursor was
  // active before.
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
  // exec blocks in its own event loop until the box is answered.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return TConflictAnswer::Yes;
    case QMessageBox::YesToAll:
      return TConflictAnswer::YesToAll;
    case QMessageBox::No:
      return TConflictAnswer::No;
    // Cancel, Escape and closing the box all end here as Cancel.
    default:
      return TConflictAnswer::Cancel;
  }
}

bool TWidgetRelocatorPrompts::AskReplaceSettingsFiles(
    const std::vector<TSettingsReplacement>& files) {
  TNormalCursor cursor;
  QStringList lines;
  bool poorer = false;
  for (const TSettingsReplacement& file : files) {
    QString line = QStringLiteral("    ") + QFileInfo(file.existingFile).fileName();
    // An incoming file with fewer entries than the existing one marks the list as poorer and adds
    // both counts to its line.
    if (file.incomingEntries < file.existingEntries) {
      poorer = true;
      line +=
          QStringLiteral(" (holds %1 entries, the file from the old folder only %2)")
              .arg(QString::number(file.existingEntries), QString::number(file.incomingEntries));
    }
    lines.push_back(line);
  }
  // Needs a non-empty list; the folders named in the text come from the first entry only.
  const QString folder = QFileInfo(files.front().existingFile).absolutePath();
  const QString oldFolder = QFileInfo(files.front().incomingFile).absolutePath();
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Confirm Settings Replace"),
                  QStringLiteral("The new settings folder\n%1\nalready holds these files:\n\n%2\n\n"
                                 "The files of the same names from the old folder\n%3\nwould "
                                 "replace them; a copy of each replaced file is kept beside it."
                                 "\n\nReplace them?")
                      .arg(folder, lines.join(QLatin1Char('\n')), oldFolder),
                  QMessageBox::Yes | QMessageBox::No, parent_());
  // A file that may be a stub makes keeping the safe answer.
  box.setDefaultButton(poorer ? QMessageBox::No : QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  // Escape and closing the box answer No.
  return box.exec() == QMessageBox::Yes;
}

void TWidgetRelocatorPrompts::ShowError(const QString& text) {
  TNormalCursor cursor;
  QApplication::beep();
  QWidget* parent = parent_();
  // The caption is the parent window's title, or the application name when there is no parent.
  const QString caption =
      parent != nullptr ? parent->window()->windowTitle() : QApplication::applicationName();
  QMessageBox::critical(parent, caption, text);
}

}  // namespace relocator

/*
 * Converts the pipe-separated filter form into Qt's filter string. Also gives tests an
 * IFileDialogs that records each request and answers it with the next prepared answer, in order.
 */
#include "platform/file_dialogs.h"

QString QtFileFilter(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Reads caption and patterns in pairs, and drops a trailing caption without patterns. For
  // example, "Bilder (*.png;*.jpg)|*.png; *.jpg" becomes "Bilder (*.png *.jpg)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QStringLiteral("*.*")) {
        pattern = QStringLiteral("*");
      }
    }
    QString caption = parts[i];
    // The caption names the patterns itself; Qt reads them from the
    // parentheses, so they must be the real ones.
    const int open = caption.lastIndexOf(QLatin1Char('('));
    // A caption that begins with '(' is kept whole.
    if (open > 0) {
      caption = caption.left(open).trimmed();
    }
    filters << QStringLiteral("%1 (%2)").arg(caption, patterns.join(QLatin1Char(' ')));
  }
  return filters.join(QStringLiteral(";;"));
}

bool TScriptedFileDialogs::OpenFile(const TFileDialogRequest& request, QString& path) {
  return Next(request, path);
}

bool TScriptedFileDialogs::SaveFile(const TFileDialogRequest& request, QString& path) {
  return Next(request, path);
}

bool TScriptedFileDialogs::OpenFiles(const TFileDialogRequest& request, QStringList& paths) {
  QString answer;
  if (!Next(request, answer)) {
    return false;
  }
  // For example, "a.inf\n\nb.inf" gives two paths; empty lines are skipped.
  paths = answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return !paths.isEmpty();
}

bool TScriptedFileDialogs::Next(const TFileDialogRequest& request, QString& path) {
  // Every request is recorded, including cancelled ones, so a test can check what was asked.
  asked.push_back(request);
  if (answers_.empty()) {
    return false;
  }
  const QString answer = answers_.front();
  answers_.pop_front();
  if (answer.isEmpty()) {
    return false;
  }
  path = answer;
  return true;
}

#include "relocator/folder_paths.h"

#include <QDir>

namespace relocator {

QString WithSeparator(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) {
    return folder;
  }
  return folder + QLatin1Char('/');
}

QString StoredFolder(const QString& value, const QString& application) {
  QString text = value;
  const bool relative =
      text.startsWith(QLatin1String(".\\")) || text.startsWith(QLatin1String("./")) ||
      text.startsWith(QLatin1String("..\\")) || text.startsWith(QLatin1String("../")) ||
      text == QLatin1String(".") || text == QLatin1String("..");
  if (relative) {
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  }
  text = WithSeparator(text);
  if (text.startsWith(QLatin1String("./"))) {
    text = application + text.mid(2);
  }
  return text;
}

bool SameFolder(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) {
    return a.isEmpty() && b.isEmpty();
  }
  if (QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0) {
    return true;
  }
  std::error_code ec;
  return std::filesystem::equivalent(ToPath(a), ToPath(b), ec) && !ec;
}

std::filesystem::path ToPath(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace relocator

#include "relocator/folder_paths.h"

#include <QDir>
#include <algorithm>
#include <string>
#include <vector>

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

namespace {

std::vector<std::string> Components(const std::filesystem::path& p) {
  std::error_code ec;
  const std::filesystem::path full =
      std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : full.lexically_normal()) {
    if (!part.empty()) {
      parts.push_back(part.string());
    }
  }
  return parts;
}

}  // namespace

bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const std::vector<std::string> a = Components(inner);
  const std::vector<std::string> b = Components(outer);
  return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::filesystem::path ToPath(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace relocator

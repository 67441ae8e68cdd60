/*
 * Normalises the tool's folder texts and compares them: stored values become '/'-terminated texts
 * with "./" resolved against the application folder, absolute texts are respelt in the case found
 * on disk, and two folders count as equal by name or as the same directory. Every disk lookup goes
 * through ToPath and FromPath.
 */
#include "relocator/folder_paths.h"

#include <QDir>
#include <algorithm>
#include <string>
#include <vector>

namespace relocator {

QString WithSeparator(const QString& folder) {
  // An empty text stays empty, so "no folder" never turns into the root "/".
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
  // Backslashes change only in relative forms; an absolute text keeps them.
  if (relative) {
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  }
  text = WithSeparator(text);
  // Example: ".\Data" becomes "./Data/", then with application "/opt/app/" gives "/opt/app/Data/";
  // "." becomes "./" and so gives the application folder itself.
  if (text.startsWith(QLatin1String("./"))) {
    text = application + text.mid(2);
  }
  return text;
}

QString MatchFolderCase(const QString& folder, QStringList* ambiguous) {
  namespace fs = std::filesystem;
  if (!folder.startsWith(QLatin1Char('/'))) {
    return folder;
  }
  std::error_code ec;
  if (fs::exists(ToPath(folder), ec)) {
    return folder;
  }
  // Walks the names from the root. The loop stops at the first name that neither exists as written
  // nor has exactly one case-insensitive directory match, and i keeps its index so the rest is
  // appended unchanged below.
  const QStringList names = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString resolved;  // empty: the root
  bool changed = false;
  qsizetype i = 0;
  for (; i < names.size(); ++i) {
    const QString& name = names.at(i);
    const QString exact = resolved + QLatin1Char('/') + name;
    // "." and ".." are taken as they stand, without a lookup.
    if (name == QLatin1String(".") || name == QLatin1String("..") ||
        fs::exists(ToPath(exact), ec)) {
      resolved = exact;
      continue;
    }
    const fs::path parent = ToPath(resolved.isEmpty() ? QStringLiteral("/") : resolved);
    QStringList matches;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
      const QString candidate = FromPath(it->path().filename());
      std::error_code kind;
      if (candidate.compare(name, Qt::CaseInsensitive) == 0 && fs::is_directory(it->path(), kind)) {
        matches.push_back(candidate);
      }
    }
    if (matches.size() != 1) {
      if (matches.size() > 1 && ambiguous != nullptr) {
        matches.sort();
        for (const QString& match : matches) {
          ambiguous->push_back(resolved + QLatin1Char('/') + match);
        }
      }
      break;
    }
    resolved += QLatin1Char('/') + matches.front();
    changed = true;
  }
  // Nothing respelt: the input comes back untouched, trailing '/' included.
  if (!changed) {
    return folder;
  }
  for (; i < names.size(); ++i) {
    resolved += QLatin1Char('/') + names.at(i);
  }
  // Example: "/home/u/DATA/sub/" with "Data" on disk and no "sub" gives "/home/u/Data/sub/".
  return folder.endsWith(QLatin1Char('/')) ? WithSeparator(resolved) : resolved;
}

bool SameFolder(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) {
    return a.isEmpty() && b.isEmpty();
  }
  // cleanPath drops a trailing '/' and resolves "..", so "/a/b/" and "/a/c/../b" match.
  if (QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0) {
    return true;
  }
  std::error_code ec;
  // A missing folder makes equivalent report an error, which counts as different.
  return std::filesystem::equivalent(ToPath(a), ToPath(b), ec) && !ec;
}

namespace {

std::vector<std::string> Components(const std::filesystem::path& p) {
  std::error_code ec;
  const std::filesystem::path full =
      std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : full.lexically_normal()) {
    // A trailing separator yields an empty last element, which is dropped so "/a/b/" and "/a/b"
    // compare equal.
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
  // Whole names are compared, so "/a/bc" is not within "/a/b".
  return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::filesystem::path ToPath(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace relocator

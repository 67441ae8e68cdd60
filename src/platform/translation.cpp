/*
 * Loads the tab-separated dictionary into a hash from each key to its language columns, and
 * answers lookups by language index. LoadFromText splits the text into lines, and Unescape decodes
 * each column. Translate and DisplayName fall back to the input text or the application name when
 * no entry is found. A process-wide atomic pointer lets the free functions translate through
 * whichever translator was installed last.
 */
#include "platform/translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Atomic, so readers on any thread see either the old pointer or the new one. The pointer owns
// nothing, so the installed translator must outlive every use.
std::atomic<const TTranslator*> programTranslator{nullptr};

QString Unescape(QStringView column) {
  QString text;
  text.reserve(column.size());
  for (qsizetype i = 0; i < column.size(); ++i) {
    const QChar c = column[i];
    // A backslash at the very end of a column has nothing to escape and is copied as is.
    if (c != u'\\' || i + 1 == column.size()) {
      text += c;
      continue;
    }
    const QChar next = column[++i];
    if (next == u't') {
      text += u'\t';
    } else if (next == u'n') {
      text += u'\n';
    } else if (next == u'\\') {
      text += u'\\';
    } else {
      // Unknown escapes stay as written so that a stray backslash survives.
      text += c;
      text += next;
    }
  }
  return text;
}

}  // namespace

bool TTranslator::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    entries_.clear();
    return false;
  }
  LoadFromText(file.readAll());
  return true;
}

void TTranslator::LoadFromText(const QByteArray& utf8) {
  entries_.clear();
  const QString text = QString::fromUtf8(utf8);
  for (QStringView line : QStringView(text).split(u'\n')) {
    if (line.endsWith(u'\r')) {
      line.chop(1);
    }
    // A byte order mark is stripped from any line that starts with one, not only from the first
    // line.
    if (line.startsWith(QChar(0xFEFF))) {
      line = line.mid(1);
    }
    if (line.isEmpty() || line.startsWith(u'#')) {
      continue;
    }
    const QList<QStringView> columns = line.split(u'\t');
    const QString key = Unescape(columns.front());
    // Empty keys are dropped, and the first entry of a key wins; later lines with the same key are
    // skipped whole.
    if (key.isEmpty() || entries_.contains(key)) {
      continue;
    }
    QStringList translations;
    for (qsizetype i = 1; i < columns.size(); ++i) {
      translations.append(Unescape(columns[i]));
    }
    entries_.insert(key, translations);
  }
}

QString TTranslator::DictionaryFile(const QString& programPath) {
  const QFileInfo info(programPath);
  const QString suffix = info.suffix();
  QString path = programPath;
  if (!suffix.isEmpty()) {
    // For example, "/opt/app/tool.exe" becomes "/opt/app/tool.mld", while a path without a suffix
    // simply gets ".mld" appended.
    path.chop(suffix.size() + 1);
  }
  return path + QStringLiteral(".mld");
}

QString TTranslator::Entry(const QString& key, int language) const {
  const auto found = entries_.constFind(key);
  // Language 1 reads column 0. A missing column gives empty: language 2 on a line with only a
  // German column is an example.
  if (found == entries_.constEnd() || language < 1 || language > found->size()) {
    return {};
  }
  return found->at(language - 1);
}

QString TTranslator::Translate(const QString& text) const {
  const QString translated = Entry(text, Language());
  return translated.isEmpty() ? text : translated;
}

QString TTranslator::DisplayName() const {
  const QString key = QStringLiteral("<P>");
  const QString name = Translate(key);
  // The result is compared with the key because Translate hands "<P>" back unchanged when the
  // entry is missing or empty.
  return name == key ? QCoreApplication::applicationName() : name;
}

void SetProgramTranslator(const TTranslator* translator) {
  programTranslator.store(translator);
}

const TTranslator* ProgramTranslator() {
  return programTranslator.load();
}

QString Translate(const QString& text) {
  const TTranslator* translator = programTranslator.load();
  return translator != nullptr ? translator->Translate(text) : text;
}

QString DisplayName() {
  const TTranslator* translator = programTranslator.load();
  return translator != nullptr ? translator->DisplayName() : QCoreApplication::applicationName();
}

/*
 * Reads, appends and trims the scrambled event file. To append, the fields become one STX…ETX
 * record through EventRecord, ScrambleEvents shifts every byte, and Append writes the result at
 * the end of the file. Read and Trim undo the shift with UnscrambleEvents. Trim unscrambles the
 * whole file and finds the cut with EventTrimStart. It then scrambles the kept tail again and
 * replaces the file through a QSaveFile; if that fails it rewrites the file in place, with the
 * original bytes held so they can be put back.
 */
#include "message/event_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::string ScrambleEvents(std::string_view text) {
  std::string stored(text);
  for (char& c : stored) {
    c = static_cast<char>(static_cast<unsigned char>(c) - kEventScrambleKey);
  }
  return stored;
}

std::string UnscrambleEvents(std::string_view stored) {
  std::string text(stored);
  for (char& c : text) {
    c = static_cast<char>(static_cast<unsigned char>(c) + kEventScrambleKey);
    // Only a stored byte equal to 256 minus the key becomes NUL here, so the round trip is exact
    // for any text that holds no NUL.
    if (c == '\0') {
      c = ' ';
    }
  }
  return text;
}

std::size_t EventTrimStart(std::string_view text) {
  if (text.size() <= kEventFileLimit) {
    return 0;
  }
  // Example: a text of 25000 bytes gives cut = 5000. The first STX at or after 5000 starts the
  // kept part. If there is none there, rfind takes the STX at or before 5000, which is the newest
  // record's. A text with no STX at all returns 0, so nothing is trimmed.
  const std::size_t cut = text.size() - kEventFileLimit;
  std::size_t start = text.find(kEventStx, cut);
  if (start == std::string_view::npos) {
    start = text.rfind(kEventStx, cut);
  }
  return start == std::string_view::npos ? 0 : start;
}

std::string EventRecord(const std::vector<std::string>& fields) {
  std::string record(1, kEventStx);
  for (const std::string& field : fields) {
    for (const char c : field) {
      // The comparison is on unsigned char, so Windows-1252 bytes of 0x80 and above stay as they
      // are. TAB, STX and ETX inside a field all turn into blanks.
      record.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    }
    record.push_back(kEventTab);
  }
  record.push_back(kEventEtx);
  return record;
}

std::vector<std::string> ExportEventFields(const TExportEvent& event) {
  return {event.date,      event.time,
          "Fehler-ID:",    std::to_string(event.errorId),
          "Wert:",         std::to_string(event.value),
          "Beschreibung:", event.description,
          event.file};
}

TEventFile::TEventFile(const QString& folder)
    : path_(QDir(folder).filePath(QString::fromLatin1(kEventFileName))) {}

bool TEventFile::Exists() const {
  return QFileInfo(path_).isFile();
}

std::optional<std::string> TEventFile::Read() const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  const QByteArray stored = file.readAll();
  // A read error part way through gives nothing rather than a partial text.
  if (file.error() != QFileDevice::NoError) {
    return std::nullopt;
  }
  return UnscrambleEvents(std::string_view(stored.constData(), stored.size()));
}

namespace {

// A new file renamed over the old one; an unfinished copy goes with the
// QSaveFile.
bool ReplaceInOneStep(const QString& path, const std::string& stored, QString& problem) {
  QSaveFile file(path);
  const auto size = static_cast<qint64>(stored.size());
  // commit renames only after a successful open and a full-length write. Without a commit, the
  // QSaveFile throws away its temporary file when it is destroyed, and the old file stays
  // untouched.
  if (file.open(QIODevice::WriteOnly) && file.write(stored.data(), size) == size && file.commit()) {
    return true;
  }
  problem = file.errorString();
  return false;
}

// Cuts the file down to `stored` where it is. On a failed write the old
// bytes go back, so the file stays whole rather than half old, half new.
bool RewriteInPlace(const QString& path, const QByteArray& original, const std::string& stored,
                    QString& problem) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    problem = file.errorString();
    return false;
  }
  const auto size = static_cast<qint64>(stored.size());
  // The write and the flush come before resize, so the file is shortened only once the new bytes
  // are in it. The kept text is shorter than the original, and resize cuts off the old tail behind
  // it.
  if (file.write(stored.data(), size) == size && file.flush() && file.resize(size)) {
    return true;
  }
  problem = file.errorString();
  // `problem` already holds the error of the failed rewrite, taken before this restore runs.
  if (file.seek(0)) {
    file.write(original);
    file.flush();
    file.resize(original.size());
  }
  return false;
}

}  // namespace

TEventTrim TEventFile::Trim(QString* problem) const {
  QString why;
  // Every return path of the lambda passes through the single copy into `problem` below.
  const TEventTrim result = [&] {
    // The size on disk is checked first so that a short file is never read; scrambling keeps the
    // byte count, so stored size and text length match.
    if (QFileInfo(path_).size() <= static_cast<qint64>(kEventFileLimit)) {
      return TEventTrim::Untouched;
    }
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly)) {
      why = in.errorString();
      return TEventTrim::Failed;
    }
    const QByteArray original = in.readAll();
    if (in.error() != QFileDevice::NoError) {
      why = in.errorString();
      return TEventTrim::Failed;
    }
    in.close();
    const std::string text =
        UnscrambleEvents(std::string_view(original.constData(), original.size()));
    const std::size_t start = EventTrimStart(text);
    // A start of 0 also covers a text with no STX at all, which is left as it is.
    if (start == 0) {
      return TEventTrim::Untouched;
    }
    const std::string stored = ScrambleEvents(std::string_view(text).substr(start));
    if (ReplaceInOneStep(path_, stored, why)) {
      return TEventTrim::Trimmed;
    }
    // The in-place error goes to its own string so that, on TrimmedInPlace, `why` still holds the
    // reason the replace failed. It is overwritten only on Failed.
    QString inPlace;
    if (RewriteInPlace(path_, original, stored, inPlace)) {
      return TEventTrim::TrimmedInPlace;
    }
    why = inPlace;
    return TEventTrim::Failed;
  }();
  if (problem != nullptr) {
    *problem = why;
  }
  return result;
}

bool TEventFile::Append(const std::vector<std::string>& fields) const {
  QFile file(path_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    return false;
  }
  const std::string stored = ScrambleEvents(EventRecord(fields));
  const bool written = file.write(stored.data(), static_cast<qint64>(stored.size())) ==
                       static_cast<qint64>(stored.size());
  // The flush runs even after a short write, and the result is true only when both the write and
  // the flush succeeded.
  return file.flush() && written;
}

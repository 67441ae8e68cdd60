#pragma once

// The translation dictionary: German source texts to the user's language.
//
// Dictionary file: the program's path with the extension ".mld", UTF-8, one
// entry a line, columns separated by tabs:
//   key<TAB>German<TAB>English
// The key is the German text exactly as the source writes it. In every column
// "\t", "\n" and "\\" stand for a tab, a line break and a backslash. Lines that
// begin with '#' and empty lines are skipped; CR LF is accepted. An empty or
// missing column is "not translated" and the key itself is shown. Of two
// entries for one key the first counts. The keys "<P>" (the display name) and
// "<X>" are ordinary entries.
//
// Code hands every user-visible literal over in exactly one form, which the
// translations_complete check finds and matches against the English column:
//   Translate(QStringLiteral("Geräte suchen"))

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>

class TTranslator {
 public:
  static constexpr int kGerman = 1;
  static constexpr int kEnglish = 2;

  // Replaces the dictionary; false when the file cannot be read, which leaves
  // it empty so that every text shows untranslated.
  bool LoadFromFile(const QString& fileName);
  void LoadFromText(const QByteArray& utf8);
  // The dictionary beside a program: its path with the extension ".mld".
  static QString DictionaryFile(const QString& programPath);

  // 1 = German, 2 = English (the settings' language + 1). Safe to call while
  // other threads translate.
  void SetLanguage(int language) { language_.store(language); }
  int Language() const { return language_.load(); }

  // The text in the current language, or the text itself without an entry.
  QString Translate(const QString& text) const;
  // Translate("<P>"); the application's name when the dictionary lacks it, so
  // that a missing file never puts "<P>" into a caption.
  QString DisplayName() const;
  // The column of one language, empty when there is none.
  QString Entry(const QString& key, int language) const;
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  QHash<QString, QStringList> entries_;  // key -> columns by language index - 1
  std::atomic<int> language_{kGerman};
};

// The program's translator, consulted by the free functions below. The
// program installs its own once at start (before any other thread runs);
// tests install theirs. Without one texts pass through unchanged.
void SetProgramTranslator(const TTranslator* translator);
const TTranslator* ProgramTranslator();
QString Translate(const QString& text);
QString DisplayName();

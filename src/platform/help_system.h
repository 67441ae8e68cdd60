#pragma once

// The help pages beside the program: which page file shows a help topic, and
// the table of contents. The pages are HTML files in one folder per help
// language:
//   <program folder>Help/de/index.html, Help/de/1100.html, ...
//   <program folder>Help/en/...
// The German set is complete; another language may lack pages.

#include <QString>
#include <vector>

struct THelpContentsItem {
  int Topic = 0;
  int ParentTopic = -1;  // the dialog page a tab page belongs to; -1 at top level
  QString Title;         // from the page's <title>, else its file name
  QString File;          // full path
};

class THelpSystem {
 public:
  // Help language indexes as in the settings (INTERNATIONAL/Help).
  static constexpr int kGerman = 0;
  static constexpr int kEnglish = 1;

  // HelpFolder ends with a separator, e.g. ProgramFolder + "Help/".
  explicit THelpSystem(QString helpFolder, int language = kGerman);

  // Values above the last language read as the last one, below 0 as German.
  void SetLanguage(int language);
  int Language() const { return language_; }
  const QString& HelpFolder() const { return helpFolder_; }

  static QString HelpFolderOf(const QString& programFolder);
  // "de" or "en".
  static QString LanguageFolder(int language);
  // "index.html" for the contents, else "<topic>.html".
  static QString PageName(int topic);

  // The page that shows Topic: its own, else the nearest lower one of its
  // hundred (3302 -> 3301 -> 3300), else the contents. Each candidate is
  // looked for in the help language first and then in German, so that an
  // untranslated page still shows its own subject. Empty when not even a
  // contents page exists.
  QString PageFile(int topic) const;
  // The topic of a page file name ("3300.html" -> 3300, "index.html" -> 0);
  // -1 for any other name.
  static int TopicOfPage(const QString& fileName);

  // Every page of the help language (German pages where it has none), in
  // topic order, the contents first.
  std::vector<THelpContentsItem> Contents() const;

  // The text of the first <title> element with its character references
  // resolved and its white space simplified; empty when there is none.
  static QString PageTitle(const QString& html);

 private:
  QString ExistingPage(int topic) const;

  QString helpFolder_;
  int language_ = kGerman;
};

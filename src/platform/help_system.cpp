/*
 * Maps help topics to HTML page files in per-language folders and builds the table of contents. A
 * page is looked up in the help language first and then in German; PageFile further falls back
 * through lower topics of the same hundred and finally to the contents page. Contents gathers the
 * topics of both folders, nests tab pages under their dialog page and reads each page's title.
 * Language indexes are clamped into the range of kLanguageFolders everywhere they are used.
 */
#include "platform/help_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "platform/help_topics.h"

namespace {

// Upper bound for clamping; the static_assert ties the folder table to it, so a new language needs
// its folder name here.
constexpr int kLastLanguage = THelpSystem::kEnglish;

const char* const kLanguageFolders[] = {"de", "en"};
static_assert(std::size(kLanguageFolders) == kLastLanguage + 1);

// The few references page authors use in titles; others stay as written.
QString ResolveReferences(const QString& text) {
  static const std::pair<const char*, char16_t> kNamed[] = {
      {"amp", u'&'},        {"lt", u'<'},         {"gt", u'>'},
      {"quot", u'"'},       {"apos", u'\''},      {"nbsp", u'\u00A0'},
      {"ndash", u'\u2013'}, {"mdash", u'\u2014'}, {"hellip", u'\u2026'},
  };
  static const QRegularExpression reference(
      QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
  // Copies the text between matches unchanged; a reference that cannot be resolved is kept exactly
  // as written.
  QString result;
  qsizetype done = 0;
  for (auto it = reference.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    result += text.mid(done, match.capturedStart() - done);
    done = match.capturedEnd();
    const QString name = match.captured(1);
    QString replacement = match.captured(0);
    if (name.startsWith(QLatin1Char('#'))) {
      const bool hex =
          name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
      bool ok = false;
      // "&#65;" parses 65 in base 10 and "&#x41;" parses 41 in base 16, both giving 'A'.
      const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
      // Zero and values above the Unicode range stay literal; a number too long for toUInt leaves
      // ok false.
      if (ok && code > 0 && code <= 0x10FFFF) {
        const char32_t c = code;
        replacement = QString::fromUcs4(&c, 1);
      }
    } else {
      for (const auto& [named, c] : kNamed) {
        if (name == QLatin1String(named)) {
          replacement = QChar(c);
          break;
        }
      }
    }
    result += replacement;
  }
  result += text.mid(done);
  return result;
}

}  // namespace

THelpSystem::THelpSystem(QString helpFolder, int language) : helpFolder_(std::move(helpFolder)) {
  SetLanguage(language);
}

void THelpSystem::SetLanguage(int language) {
  // Out-of-range values are clamped: 7 becomes English (1), -3 becomes German (0).
  language_ = std::clamp(language, static_cast<int>(kGerman), kLastLanguage);
}

QString THelpSystem::HelpFolderOf(const QString& programFolder) {
  QString folder = programFolder;
  // An empty program folder gives the relative "Help/".
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
    folder += QLatin1Char('/');
  }
  return folder + QStringLiteral("Help/");
}

QString THelpSystem::LanguageFolder(int language) {
  return QLatin1String(
      kLanguageFolders[std::clamp(language, static_cast<int>(kGerman), kLastLanguage)]);
}

QString THelpSystem::PageName(int topic) {
  return topic == kHelpContents ? QStringLiteral("index.html")
                                : QStringLiteral("%1.html").arg(topic);
}

int THelpSystem::TopicOfPage(const QString& fileName) {
  if (fileName == QLatin1String("index.html")) {
    return kHelpContents;
  }
  // No leading zeros and at most nine digits, so toInt cannot overflow; "0123.html" gives -1.
  static const QRegularExpression page(QStringLiteral("^([1-9][0-9]{0,8})\\.html$"));
  const QRegularExpressionMatch match = page.match(fileName);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString THelpSystem::ExistingPage(int topic) const {
  // With German as the help language the same file is simply checked twice.
  for (const int language : {language_, static_cast<int>(kGerman)}) {
    const QString file =
        helpFolder_ + LanguageFolder(language) + QLatin1Char('/') + PageName(topic);
    if (QFileInfo(file).isFile()) {
      return file;
    }
  }
  return {};
}

QString THelpSystem::PageFile(int topic) const {
  if (topic > kHelpContents) {
    // Topic 1215 tries 1215 down to 1200; the loop also stops above the contents, so topic 57
    // tries 57 down to 1 and never 0 itself.
    const int hundred = topic - topic % 100;
    for (int candidate = topic; candidate >= hundred && candidate > kHelpContents; --candidate) {
      const QString file = ExistingPage(candidate);
      if (!file.isEmpty()) {
        return file;
      }
    }
  }
  return ExistingPage(kHelpContents);
}

std::vector<THelpContentsItem> THelpSystem::Contents() const {
  std::set<int> topics;
  // Topics from both folders are merged; the set keeps them unique and ascending, putting the
  // contents (0) first.
  for (const int language : {language_, static_cast<int>(kGerman)}) {
    const QDir folder(helpFolder_ + LanguageFolder(language));
    for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files)) {
      const int topic = TopicOfPage(name);
      if (topic >= 0) {
        topics.insert(topic);
      }
    }
  }
  std::vector<THelpContentsItem> items;
  for (const int topic : topics) {
    THelpContentsItem item;
    item.Topic = topic;
    item.File = ExistingPage(topic);
    // A tab page (last digit set) belongs under its dialog's page.
    const int dialog = topic - topic % 10;
    if (topic % 10 != 0 && dialog > kHelpContents && topics.count(dialog) != 0) {
      item.ParentTopic = dialog;
    }
    // A page that cannot be read, or has no title, is listed under its file name.
    QFile file(item.File);
    if (file.open(QIODevice::ReadOnly)) {
      item.Title = PageTitle(QString::fromUtf8(file.readAll()));
    }
    if (item.Title.isEmpty()) {
      item.Title = PageName(topic);
    }
    items.push_back(std::move(item));
  }
  return items;
}

QString THelpSystem::PageTitle(const QString& html) {
  // Non-greedy, case-insensitive and spanning lines, so only the first title element is taken.
  static const QRegularExpression title(
      QStringLiteral("<title(?:\\s[^>]*)?>(.*?)</title\\s*>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = title.match(html);
  return match.hasMatch() ? ResolveReferences(match.captured(1)).simplified() : QString();
}

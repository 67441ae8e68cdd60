/*
 * Checks how THelpSystem maps help topics to HTML pages kept in per-language folders. A missing
 * page falls back within its hundred to the nearest lower page that exists, in either language,
 * and then to the language's index page, with German as the last fallback. The fixture builds a
 * small German and English page set in a temporary folder. Other tests cover page-name and topic
 * conversion, title extraction, the contents list with parents, and the pages shipped with the
 * program, whose links and anchors must resolve.
 */
#include "platform/help_system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>
#include <string>

#include "platform/help_topics.h"
#include "support/temp_folder.h"

namespace {

class HelpSystemTest : public ::testing::Test {
 protected:
  // German gets every page, but English only gets index, 1200, 1203 and 3300, so most English
  // lookups have to take a German page instead.
  void SetUp() override {
    for (const char* page : {"index", "1200", "1201", "1203", "3300", "3301", "4701"}) {
      Page("de", page, std::string("Seite ") + page);
    }
    for (const char* page : {"index", "1200", "1203", "3300"}) {
      Page("en", page, std::string("Page ") + page);
    }
  }

  // ASSERT_TRUE inside a void helper only returns from this helper, so the calling test carries on
  // after a failed write.
  void Page(const std::string& language, const std::string& name, const std::string& title) {
    std::filesystem::create_directories(temp_.Path() / language);
    ASSERT_TRUE(
        WriteFileBytes(temp_.Path() / language / (name + ".html"),
                       "<html><head><title>" + title + "</title></head><body></body></html>"));
  }

  // Ends in a slash because the expected paths below are built by appending "de/..." or "en/..."
  // straight onto it.
  QString Folder() const {
    return QString::fromStdString(temp_.Path().string()) + QLatin1Char('/');
  }

  TTempFolder temp_;
};

TEST_F(HelpSystemTest, TopicsFindTheirPageOrTheNearestLowerOneOfTheirHundred) {
  // Worked example: language 1 and topic 1202 have no page of their own. Walking down, de/1201
  // exists before en/1200 is reached, so the search goes page by page rather than language first.
  // Topic 1300 looks only at 1300 to 1399, finds nothing, and gives the index rather than 1203.
  const struct {
    int language;
    int topic;
    const char* page;  // relative to the help folder; empty for none
  } cases[] = {
      {1, 1203, "en/1203.html"},
      {1, 1201, "de/1201.html"},  // untranslated: the German page of the same topic
      {1, 1202, "de/1201.html"},  // the nearest lower page wins over an English one further down
      {1, 1206, "en/1203.html"},
      {1, 1200, "en/1200.html"},
      {1, 3302, "de/3301.html"},
      {1, 3399, "de/3301.html"},
      {1, 4702, "de/4701.html"},
      {1, 4700, "en/index.html"},  // nothing at or below it in its hundred
      {1, 1300, "en/index.html"},  // never into the hundred below
      {1, 3400, "en/index.html"},
      {1, 99, "en/index.html"},
      {1, 0, "en/index.html"},
      {1, -7, "en/index.html"},
      {0, 1203, "de/1203.html"},
      {0, 1202, "de/1201.html"},
      {0, 3304, "de/3301.html"},
      {0, 1100, "de/index.html"},
  };
  for (const auto& c : cases) {
    const THelpSystem help(Folder(), c.language);
    // The result must keep the folder exactly as given, because it is compared with the folder
    // prefix plus the relative page.
    EXPECT_EQ(help.PageFile(c.topic), Folder() + QLatin1String(c.page))
        << "topic " << c.topic << " language " << c.language;
  }
}

TEST_F(HelpSystemTest, ContentsPageFallsBackToGermanAndThenToNothing) {
  std::filesystem::remove(temp_.Path() / "en" / "index.html");
  // The same object is queried again after the German index is deleted below. An empty result then
  // shows that lookups look at the disk on each call, not only at construction.
  THelpSystem help(Folder(), THelpSystem::kEnglish);
  EXPECT_EQ(help.PageFile(kHelpContents), Folder() + QStringLiteral("de/index.html"));
  EXPECT_EQ(help.PageFile(5000), Folder() + QStringLiteral("de/index.html"));

  std::filesystem::remove(temp_.Path() / "de" / "index.html");
  EXPECT_TRUE(help.PageFile(5000).isEmpty());
  // The folder named here does not exist, so even a topic with pages elsewhere gives an empty
  // string.
  EXPECT_TRUE(THelpSystem(Folder() + QStringLiteral("missing/")).PageFile(1200).isEmpty());
}

TEST_F(HelpSystemTest, LanguageSetterSwitchesTheSetAndClampsUnknownIndexes) {
  // Out-of-range indexes are clamped: 7 becomes English, and the -1 passed below becomes German.
  THelpSystem help(Folder(), 7);
  EXPECT_EQ(help.Language(), THelpSystem::kEnglish);
  EXPECT_EQ(help.PageFile(1200), Folder() + QStringLiteral("en/1200.html"));
  help.SetLanguage(-1);
  EXPECT_EQ(help.Language(), THelpSystem::kGerman);
  EXPECT_EQ(help.PageFile(1200), Folder() + QStringLiteral("de/1200.html"));
  // HelpFolderOf appends Help/ and does not double a trailing slash that is already there.
  EXPECT_EQ(THelpSystem::HelpFolderOf(QStringLiteral("/opt/trivalon")),
            QStringLiteral("/opt/trivalon/Help/"));
  EXPECT_EQ(THelpSystem::HelpFolderOf(QStringLiteral("/opt/trivalon/")),
            QStringLiteral("/opt/trivalon/Help/"));
}

// Only a positive decimal number without leading zeros, followed by exactly ".html", maps to a
// topic, and "index.html" is topic 0. Other case, other extensions, extra suffixes, a leading
// letter, 0.html and a bare ".html" all give -1.
TEST(HelpSystem, PageNamesAndTopicsAreInverse) {
  const struct {
    const char* name;
    int topic;
  } cases[] = {
      {"index.html", 0},  {"3300.html", 3300}, {"1.html", 1},      {"0.html", -1},
      {"3300.htm", -1},   {"a3300.html", -1},  {"Index.html", -1}, {"3300.html.bak", -1},
      {"03300.html", -1}, {".html", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THelpSystem::TopicOfPage(QLatin1String(c.name)), c.topic) << c.name;
    // The round trip is only checked for valid topics, because -1 has no page name.
    if (c.topic >= 0) {
      EXPECT_EQ(THelpSystem::PageName(c.topic), QLatin1String(c.name));
    }
  }
}

// The title is taken from the first real title element, matched case-insensitively and with
// attributes allowed. Named, decimal and hexadecimal references are decoded, and runs of white
// space are collapsed and trimmed. An unknown reference stays as text, and a page without a title
// gives an empty string.
TEST(HelpSystem, PageTitleResolvesReferencesAndWhiteSpace) {
  const struct {
    const char* html;
    const char* title;
  } cases[] = {
      {"<html><head><title>Hauptfenster</title></head></html>", "Hauptfenster"},
      {"<TITLE lang=\"de\">\n  A &lt;b&gt; &amp;\n c </TITLE>", "A <b> & c"},
      {"<title>Ger&#228;te &#xFC;ber &quot;Liste&quot; &ndash; &unknown;</title>",
       "Ger\xC3\xA4te \xC3\xBC"
       "ber \"Liste\" \xE2\x80\x93 &unknown;"},
      {"<titles>no</titles><title>yes</title>", "yes"},
      {"<body>no title</body>", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THelpSystem::PageTitle(QString::fromUtf8(c.html)), QString::fromUtf8(c.title))
        << c.html;
  }
}

// The extra pages are 900 and 1110, which exist only in German. English 1201 has no title, so its
// file name stands in, and notes.html is not a topic name, so it is left out.
TEST_F(HelpSystemTest, ContentsListsEveryPageInTopicOrderWithTitlesAndParents) {
  Page("de", "900", "Neunhundert");
  Page("de", "1110", "Info");
  ASSERT_TRUE(WriteFileBytes(temp_.Path() / "en" / "1201.html", "<p>untitled</p>"));
  ASSERT_TRUE(WriteFileBytes(temp_.Path() / "en" / "notes.html", "<title>Not a topic</title>"));

  // The list has one entry per topic, preferring the English page, sorted by topic. A topic takes
  // the hundred page (such as 3300 for 3301) as parent only when that page exists. So 1201 gets
  // 1200, but 4701 gets -1 because there is no 4700, and 1110 gets -1 because there is no 1100.
  const struct {
    int topic;
    int parent;
    const char* title;
    const char* file;
  } expected[] = {
      {0, -1, "Page index", "en/index.html"},    {900, -1, "Neunhundert", "de/900.html"},
      {1110, -1, "Info", "de/1110.html"},        {1200, -1, "Page 1200", "en/1200.html"},
      {1201, 1200, "1201.html", "en/1201.html"}, {1203, 1200, "Page 1203", "en/1203.html"},
      {3300, -1, "Page 3300", "en/3300.html"},   {3301, 3300, "Seite 3301", "de/3301.html"},
      {4701, -1, "Seite 4701", "de/4701.html"},
  };
  const std::vector<THelpContentsItem> contents =
      THelpSystem(Folder(), THelpSystem::kEnglish).Contents();
  ASSERT_EQ(contents.size(), std::size(expected));
  for (std::size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(contents[i].Topic, expected[i].topic) << i;
    EXPECT_EQ(contents[i].ParentTopic, expected[i].parent) << i;
    EXPECT_EQ(contents[i].Title, QLatin1String(expected[i].title)) << i;
    EXPECT_EQ(contents[i].File, Folder() + QLatin1String(expected[i].file)) << i;
  }
}

// The pages shipped with the program.
class HelpPagesTest : public ::testing::Test {
 protected:
  // The shipped help folder comes from a build-time macro, and the slash is appended for joining
  // paths.
  static QString Folder() { return QStringLiteral(TRIVALON_HELP_DIR "/"); }

  // Sorted so that the German and English lists can be compared directly as equal lists of file
  // names.
  static QStringList Pages(const QString& language) {
    QStringList pages =
        QDir(Folder() + language).entryList({QStringLiteral("*.html")}, QDir::Files);
    pages.sort();
    return pages;
  }

  // An unreadable file gives an empty string, which then fails the title check instead of stopping
  // the test.
  static QString Read(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
  }
};

// Each listed topic must resolve to its own page in each language, never to a fallback page. Both
// folders must also hold the same file names.
TEST_F(HelpPagesTest, EveryTopicHasItsOwnPageInEveryLanguage) {
  for (const int language : {THelpSystem::kGerman, THelpSystem::kEnglish}) {
    const THelpSystem help(Folder(), language);
    for (const int topic : kHelpTopics) {
      EXPECT_EQ(help.PageFile(topic), Folder() + THelpSystem::LanguageFolder(language) +
                                          QLatin1Char('/') + THelpSystem::PageName(topic))
          << "topic " << topic << " language " << language;
    }
  }
  EXPECT_EQ(Pages(QStringLiteral("de")), Pages(QStringLiteral("en")));
}

TEST_F(HelpPagesTest, PagesHaveTitlesAndTheirLinksAndPicturesResolve) {
  // Captures the double-quoted value of every href or src attribute; single-quoted or unquoted
  // values are not matched.
  static const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
  for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
    for (const QString& page : Pages(language)) {
      const QString file = Folder() + language + QLatin1Char('/') + page;
      const QString html = Read(file);
      EXPECT_FALSE(THelpSystem::PageTitle(html).isEmpty()) << file.toStdString();
      EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">"))) << file.toStdString();
      for (auto it = reference.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (target.contains(QLatin1Char(':'))) {
          continue;  // web and mail links
        }
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString path = hash < 0 ? target : target.left(hash);
        const QString fragment = hash < 0 ? QString() : target.mid(hash + 1);
        // An empty path before the "#" means a link inside the same page; any other path is taken
        // relative to the folder of the linking page.
        const QString targetFile = path.isEmpty() ? file : QFileInfo(file).dir().filePath(path);
        EXPECT_TRUE(QFileInfo(targetFile).isFile())
            << file.toStdString() << " -> " << target.toStdString();
        if (!fragment.isEmpty() && QFileInfo(targetFile).isFile()) {
          // An anchor counts as resolved when the target page contains a matching id attribute.
          // For same-page anchors, the text already read is reused.
          const QString targetHtml = targetFile == file ? html : Read(targetFile);
          EXPECT_TRUE(targetHtml.contains(QStringLiteral("id=\"%1\"").arg(fragment)))
              << file.toStdString() << " -> " << target.toStdString();
        }
      }
    }
  }
}

}  // namespace

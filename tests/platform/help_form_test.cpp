/*
 * Tests THelpForm, the window that browses HTML help pages served by THelpSystem. Before each test
 * the fixture writes small German and English pages into a temporary folder, then builds the help
 * system on that folder and the form on the help system. The tests drive the form through
 * ShowTopic, link clicks, history buttons, contents-list clicks, Find and language switches. They
 * check which file the browser shows, which topic is selected and which actions are enabled. A
 * last test walks every topic of the shipped help in both languages.
 */
#include "platform/help_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/help_system.h"
#include "platform/help_topics.h"
#include "platform/translation.h"
#include "support/temp_folder.h"

namespace {

// Written as UTF-8 bytes; page 1100 contains it twice, which the Find test relies on.
const char kWord[] = "Ger\xC3\xA4teliste";

class HelpFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // German has the index, 1100 and 3300, while English has only the index and 1100. English
    // requests for 3300 therefore come in German.
    Page("de", "index", "Inhalt",
         "<p><a href=\"1100.html\">Hauptfenster</a> "
         "<a href=\"3300.html#status\">Status</a></p>");
    Page("de", "1100", "Hauptfenster",
         std::string("<p>Die ") + kWord + " zeigt alle Ger\xC3\xA4te.</p>" +
             "<p><a href=\"3302.html\">Messbetrieb</a></p><p>Noch einmal die " + kWord + ".</p>");
    Page("de", "3300", "Eigenschaften", "<p>Oben</p><h2 id=\"status\">Status</h2>");
    Page("en", "index", "Contents", "<p><a href=\"1100.html\">Main window</a></p>");
    Page("en", "1100", "Main window", "<p>The device list shows every device.</p>");
  }

  // Resets the program translator so a language set by one test does not change captions in the
  // next.
  void TearDown() override { SetProgramTranslator(nullptr); }

  void Page(const std::string& language, const std::string& name, const std::string& title,
            const std::string& body) {
    std::filesystem::create_directories(temp_.Path() / language);
    ASSERT_TRUE(WriteFileBytes(temp_.Path() / language / (name + ".html"),
                               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                                   title + "</title></head><body>" + body + "</body></html>"));
  }

  QString File(const char* relative) const {
    return QString::fromStdString((temp_.Path() / relative).string());
  }
  QString Shown() const { return form_.Browser->source().toLocalFile(); }
  int SelectedTopic() const {
    const QTreeWidgetItem* item = form_.ContentsList->currentItem();
    // Returns -1 when nothing is selected; otherwise it returns the topic number stored under
    // Qt::UserRole.
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
  }

  // Declaration order matters: help_ reads temp_'s path and form_ refers to help_, and members are
  // built in this order.
  TTempFolder temp_;
  THelpSystem help_{QString::fromStdString(temp_.Path().string()) + QLatin1Char('/')};
  THelpForm form_{help_};
};

TEST_F(HelpFormTest, ShowTopicLoadsTheFallbackPageAndShowsTheWindow) {
  // 3302 has no page of its own, so the form shows its fallback, 3300, and takes that as the
  // current topic.
  form_.ShowTopic(3302);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(Shown(), File("de/3300.html"));
  EXPECT_EQ(form_.CurrentTopic(), kHelpStation);
  EXPECT_TRUE(form_.Browser->toPlainText().contains(QStringLiteral("Oben")));
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Trivalon Hilfe"));

  QStringList titles;
  for (QTreeWidgetItemIterator it(form_.ContentsList); *it != nullptr; ++it) {
    titles << (*it)->text(0);
  }
  // Entries carry the titles written in the pages' title elements.
  EXPECT_EQ(titles, QStringList({QStringLiteral("Inhalt"), QStringLiteral("Hauptfenster"),
                                 QStringLiteral("Eigenschaften")}));
  EXPECT_EQ(SelectedTopic(), kHelpStation);
}

TEST_F(HelpFormTest, LinksHistoryAndContentsNavigate) {
  form_.ShowTopic(kHelpContents);
  // History starts empty, so Back is disabled.
  EXPECT_FALSE(form_.ActionBack->isEnabled());

  form_.BrowserAnchorClick(QUrl(QStringLiteral("1100.html")));
  EXPECT_EQ(Shown(), File("de/1100.html"));
  EXPECT_EQ(SelectedTopic(), kHelpMainWindow);
  // A link to a page that does not exist leads to its fallback.
  form_.BrowserAnchorClick(QUrl(QStringLiteral("3302.html")));
  EXPECT_EQ(Shown(), File("de/3300.html"));
  EXPECT_TRUE(form_.ActionBack->isEnabled());
  // A new link at the end of the history leaves nothing to go forward to.
  EXPECT_FALSE(form_.ActionForward->isEnabled());

  form_.ButtonBackClick();
  EXPECT_EQ(Shown(), File("de/1100.html"));
  form_.ButtonBackClick();
  // Two steps back reach the index, the start of the history.
  EXPECT_EQ(Shown(), File("de/index.html"));
  EXPECT_EQ(SelectedTopic(), kHelpContents);
  EXPECT_FALSE(form_.ActionBack->isEnabled());
  EXPECT_TRUE(form_.ActionForward->isEnabled());
  form_.ButtonForwardClick();
  EXPECT_EQ(Shown(), File("de/1100.html"));

  form_.ButtonHomeClick();
  EXPECT_EQ(Shown(), File("de/index.html"));

  form_.BrowserAnchorClick(QUrl(QStringLiteral("3300.html#status")));
  EXPECT_EQ(form_.Browser->source().fragment(), QStringLiteral("status"));

  // Item 1 is the first topic after the index entry; clicking it loads that page.
  QTreeWidgetItem* item = form_.ContentsList->topLevelItem(1);
  ASSERT_NE(item, nullptr);
  emit form_.ContentsList->itemClicked(item, 0);
  EXPECT_EQ(Shown(), File("de/1100.html"));
}

TEST_F(HelpFormTest, FindSelectsAndMarksEveryMatchAndWraps) {
  form_.ShowTopic(kHelpMainWindow);
  const QString word = QString::fromUtf8(kWord);

  // Upper case still matches, so the search ignores case. Both occurrences get marked as extra
  // selections.
  ASSERT_TRUE(form_.Find(word.toUpper()));
  EXPECT_EQ(form_.Browser->textCursor().selectedText(), word);
  const int first = form_.Browser->textCursor().selectionStart();
  EXPECT_EQ(form_.Browser->extraSelections().size(), 2);
  EXPECT_FALSE(form_.FindFailed());

  form_.EditFind->setText(word);
  form_.ButtonFindNextClick();
  const int second = form_.Browser->textCursor().selectionStart();
  EXPECT_GT(second, first);
  // With two matches, a second Find Next wraps back to the first, and Find Previous then wraps
  // round to the second.
  form_.ButtonFindNextClick();
  EXPECT_EQ(form_.Browser->textCursor().selectionStart(), first);
  form_.ButtonFindPreviousClick();
  EXPECT_EQ(form_.Browser->textCursor().selectionStart(), second);

  const QColor normal = form_.EditFind->palette().color(QPalette::Base);
  // A failed search tints the find box and clears the marks; the next successful search restores
  // the colour.
  EXPECT_FALSE(form_.Find(QStringLiteral("Zylinder")));
  EXPECT_TRUE(form_.FindFailed());
  EXPECT_NE(form_.EditFind->palette().color(QPalette::Base), normal);
  EXPECT_TRUE(form_.Browser->extraSelections().isEmpty());

  EXPECT_TRUE(form_.Find(word));
  EXPECT_EQ(form_.EditFind->palette().color(QPalette::Base), normal);
}

TEST_F(HelpFormTest, HelpLanguageSwitchKeepsTheTopic) {
  form_.ShowTopic(kHelpMainWindow);
  form_.SetHelpLanguage(THelpSystem::kEnglish);
  EXPECT_EQ(Shown(), File("en/1100.html"));
  // The contents list is rebuilt from the English pages.
  EXPECT_EQ(form_.ContentsList->topLevelItem(1)->text(0), QStringLiteral("Main window"));
  // Untranslated pages come in German.
  form_.ShowTopic(kHelpStation);
  EXPECT_EQ(Shown(), File("de/3300.html"));
}

TEST_F(HelpFormTest, CaptionsFollowTheProgramLanguage) {
  TTranslator translator;
  ASSERT_TRUE(
      translator.LoadFromFile(QStringLiteral(TRIVALON_HELP_DIR "/../resources/Trivalon.mld")));
  translator.SetLanguage(TTranslator::kEnglish);
  SetProgramTranslator(&translator);
  form_.ShowTopic(kHelpContents);
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Trivalon Help"));
  EXPECT_EQ(form_.ActionBack->text(), QStringLiteral("Back"));
}

TEST_F(HelpFormTest, MissingHelpSaysSo) {
  form_.ShowTopic(kHelpMainWindow);
  std::filesystem::remove_all(temp_.Path() / "de");
  std::filesystem::remove_all(temp_.Path() / "en");
  form_.ShowTopic(kHelpMainWindow);
  // With no pages at all there is no current topic, and the browser shows a not-found text.
  EXPECT_EQ(form_.CurrentTopic(), -1);
  EXPECT_TRUE(form_.Browser->toPlainText().contains(QStringLiteral("nicht gefunden")));
}

// Every shipped page is in the contents and renders with the title the
// contents list shows.
TEST(HelpPagesRender, ContentsOfEveryLanguageLeadToEveryTopic) {
  THelpSystem help(QStringLiteral(TRIVALON_HELP_DIR "/"));
  THelpForm form(help);
  for (const int language : {THelpSystem::kGerman, THelpSystem::kEnglish}) {
    form.SetHelpLanguage(language);
    form.ShowTopic(kHelpContents);
    std::vector<int> topics;
    for (QTreeWidgetItemIterator it(form.ContentsList); *it != nullptr; ++it) {
      const int topic = (*it)->data(0, Qt::UserRole).toInt();
      topics.push_back(topic);
      emit form.ContentsList->itemClicked(*it, 0);
      EXPECT_EQ(form.CurrentTopic(), topic);
      // Each shipped page must have more than 200 characters of text.
      EXPECT_GT(form.Browser->toPlainText().size(), 200) << topic;
      EXPECT_EQ(form.Browser->document()->metaInformation(QTextDocument::DocumentTitle),
                (*it)->text(0))
          << topic;
    }
    // The contents, in order, must list exactly the topics in kHelpTopics.
    EXPECT_EQ(topics, std::vector<int>(kHelpTopics.begin(), kHelpTopics.end()));
  }
}

}  // namespace

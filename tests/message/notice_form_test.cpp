/*
 * Tests TNoticeForm, the window that reports events. It covers the window's texts and the
 * CB_OpenFile path: read the event file, trim it when it is too long, and show the result in a
 * single TEventListForm owned by the form. It also covers the help and quit buttons and the
 * handling of a folder that cannot take a new file. The fixture builds the form over an event file
 * in a temporary folder and counts ProgramEnd signals. After each action, ExpectAtRest checks that
 * the busy state (disabled buttons, visible progress widgets, override cursor) has been undone.
 */
#include "message/notice_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "message/event_list_form.h"
#include "message_helpers.h"
#include "support/temp_folder.h"

namespace {

class NoticeFormTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so temp_ must precede folder_, events_ and
  // help_, and form_ is declared after everything it is built from.
  NoticeFormTest()
      : folder_(QString::fromStdString(temp_.Path().string())),
        events_(folder_),
        help_(folder_ + QStringLiteral("/qsSTAT_d.html")),
        form_(events_, prompts_, help_) {
    // Counts every ProgramEnd signal. Tests expect 0 unless they take a path that ends the
    // program.
    QObject::connect(&form_, &TNoticeForm::ProgramEnd, [this] { ++ends_; });
  }

  template <typename T>
  T* Child(const char* name) const {
    // Finds a child widget by object name. It yields null if no child of type T has that name.
    return form_.findChild<T*>(QString::fromLatin1(name));
  }

  // The window is back to rest: buttons usable, the progress parts hidden,
  // the normal cursor.
  void ExpectAtRest() const {
    EXPECT_TRUE(Child<QPushButton>("ButtonOpen")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("ButtonQuit")->isEnabled());
    EXPECT_TRUE(Child<QSlider>("Progress")->isHidden());
    EXPECT_TRUE(Child<QLabel>("LabelProgress")->isHidden());
    EXPECT_TRUE(Child<QLabel>("LabelWait")->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }

  TTempFolder temp_;
  QString folder_;
  TEventFile events_;
  QString help_;
  TRecordingPrompts prompts_;
  TNoticeForm form_;
  int ends_ = 0;
};

}  // namespace

TEST_F(NoticeFormTest, ShowsItsTextsAndHidesTheProgress) {
  EXPECT_EQ(form_.windowTitle(),
            QStringLiteral("Q-DAS (qs-STAT) Ereignisanzeige zu Trivalon 6148"));
  EXPECT_EQ(Child<QLabel>("LabelEvent")->text(), QStringLiteral("Ereignis im Q-DAS Plug-In ! "));
  EXPECT_EQ(Child<QLabel>("LabelDetails")->text(),
            QStringLiteral("Für Details drücken Sie bitte\ndie Taste 'Ereignisliste öffnen'."));
  EXPECT_EQ(Child<QPushButton>("ButtonOpen")->text(), QStringLiteral("Ereignisliste öffnen"));
  EXPECT_EQ(Child<QPushButton>("ButtonQuit")->text(), QStringLiteral("Schließen"));
  EXPECT_FALSE(Child<QLabel>("Picture")->pixmap().isNull());
  EXPECT_EQ(Child<QSlider>("Progress")->maximum(), 100);
  ExpectAtRest();
}

TEST_F(NoticeFormTest, OpenFileShowsTheEventList) {
  ASSERT_TRUE(WriteExportEvents(folder_, SampleExportEvents()));
  form_.CB_OpenFile();

  TEventListForm* list = form_.EventList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->windowTitle(), QStringLiteral("Q-DAS (qs-STAT) Ereignis-Liste"));
  // The golden file holds the exact list text for the three sample events, so any change to the
  // list's formatting must be made there too.
  const std::string golden = ReadFileBytes(TRIVALON_TEST_DATA "/three_events.txt");
  EXPECT_EQ(list->Text(), QString::fromStdString(golden));
  EXPECT_TRUE(list->findChild<QWidget*>(QStringLiteral("EventText"))->fontInfo().fixedPitch());
  ExpectAtRest();
  EXPECT_EQ(ends_, 0);
  EXPECT_TRUE(prompts_.boxes.empty());
}

TEST_F(NoticeFormTest, OpenFileTrimsALongFileToItsNewestEvents) {
  // 120 rounds of the three sample events make the file more than twice kEventFileLimit, which the
  // next assertion guards. This makes sure the trim actually has work to do.
  for (int round = 0; round < 120; ++round) {
    ASSERT_TRUE(WriteExportEvents(folder_, SampleExportEvents()));
  }
  const qint64 before = QFileInfo(events_.Path()).size();
  ASSERT_GT(before, 2 * static_cast<qint64>(kEventFileLimit));

  form_.CB_OpenFile();
  const qint64 after = QFileInfo(events_.Path()).size();
  EXPECT_LE(after, static_cast<qint64>(kEventFileLimit));
  // The trimmed file must be no larger than the limit but above nine tenths of it. For example,
  // with a limit of 100000 bytes the size must lie between 90001 and 100000, so nearly a full
  // limit of the newest data is kept.
  EXPECT_GT(after, static_cast<qint64>(kEventFileLimit) * 9 / 10);
  ASSERT_NE(form_.EventList(), nullptr);
  // The newest event is the last block, and the list shows only what the
  // file kept.
  const QString text = form_.EventList()->Text();
  // The list must end with the last sample event's closing line and a blank line, so the newest
  // event survived the trim whole.
  EXPECT_TRUE(text.endsWith(QStringLiteral("4712~000007.txt    \n\n")));
  // The shown text stays below twice the limit, whereas the untrimmed file was above it. This
  // shows the list is built from the trimmed file.
  EXPECT_LT(text.size(), 2 * static_cast<qsizetype>(kEventFileLimit));
  ExpectAtRest();
}

TEST_F(NoticeFormTest, OpenFileWithoutEventsEndsTheProgram) {
  form_.CB_OpenFile();
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].caption, QStringLiteral("Keine Ereignisse vorhanden"));
  EXPECT_EQ(ends_, 1);
  // With no event file, the form shows the missing-events box and emits ProgramEnd once. Either no
  // list exists or it stays hidden; both outcomes are accepted.
  EXPECT_TRUE(form_.EventList() == nullptr || !form_.EventList()->isVisible());
}

TEST_F(NoticeFormTest, ThereIsOneListAndBeendenDiscardsIt) {
  ASSERT_TRUE(WriteExportEvents(folder_, SampleExportEvents()));
  form_.CB_OpenFile();
  // A second call must reuse the existing list window rather than add another child.
  form_.CB_OpenFile();
  EXPECT_EQ(form_.findChildren<TEventListForm*>().size(), 1);

  form_.EventList()->findChild<QPushButton*>(QStringLiteral("ButtonClose"))->click();
  // The list is removed through a deferred delete, so pending deletions are flushed before
  // EventList() is expected to be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form_.EventList(), nullptr);
  EXPECT_EQ(ends_, 0) << "closing the list leaves the notice window";
}

TEST_F(NoticeFormTest, QuitAndHelp) {
  form_.CB_Help();
  EXPECT_EQ(prompts_.pages, std::vector<QString>{help_});
  EXPECT_TRUE(prompts_.boxes.empty());

  // With pageOpens false, the recorded OpenPage call reports failure. The form must then beep once
  // and show one box.
  prompts_.pageOpens = false;
  form_.CB_Help();
  EXPECT_EQ(prompts_.beeps, 1);
  EXPECT_EQ(prompts_.boxes.size(), 1u);

  EXPECT_EQ(ends_, 0);
  Child<QPushButton>("ButtonQuit")->click();
  EXPECT_EQ(ends_, 1);
}

// A folder that takes no new file: the trim still happens, in place, and only
// the log hears of it. Only when the file cannot be written at all is the
// user told, and the list shows every event.
TEST_F(NoticeFormTest, TrimInAReadOnlyFolder) {
  // Two cases in a read-only folder: a writable file that can still be rewritten in place, and a
  // read-only file that cannot be written at all.
  struct TCase {
    const char* name;
    std::filesystem::perms file;
    bool trimmed;
  };
  const TCase cases[] = {{"writable file", std::filesystem::perms(0644), true},
                         {"read-only file", std::filesystem::perms(0444), false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_.boxes.clear();
    prompts_.logged.clear();
    // Each case makes the folder writable, deletes the file and rebuilds it from scratch, so the
    // second case does not start from the file the first case trimmed.
    std::filesystem::permissions(temp_.Path(), std::filesystem::perms(0755));
    std::filesystem::remove(temp_.Path() / kEventFileName);
    for (int round = 0; round < 120; ++round) {
      ASSERT_TRUE(WriteExportEvents(folder_, SampleExportEvents()));
    }
    const qint64 before = QFileInfo(events_.Path()).size();
    std::filesystem::permissions(temp_.Path() / kEventFileName, c.file);
    // The folder becomes read-only only after the file has been written and its mode set. From
    // here on, no new file can be created beside it.
    std::filesystem::permissions(temp_.Path(), std::filesystem::perms(0555));
    {
      // Only CB_OpenFile runs inside this scope, which closes before the folder is made writable
      // again.
      TAsOrdinaryUser user(temp_.Path());
      if (!user.Ready()) {
        GTEST_SKIP() << "cannot act as an ordinary user";
      }
      form_.CB_OpenFile();
    }
    // Write access is restored here so that the next case can delete the event file.
    std::filesystem::permissions(temp_.Path(), std::filesystem::perms(0755));

    // Both cases log exactly one entry naming the event file, whether or not the in-place trim
    // then succeeded.
    ASSERT_EQ(prompts_.logged.size(), 1u);
    EXPECT_TRUE(prompts_.logged[0].contains(events_.Path()));
    const qint64 after = QFileInfo(events_.Path()).size();
    if (c.trimmed) {
      EXPECT_LE(after, static_cast<qint64>(kEventFileLimit));
      EXPECT_TRUE(prompts_.boxes.empty());
    } else {
      // The read-only file keeps its original size. Only in this case does a box captioned
      // "Ereignisdatei" reach the user.
      EXPECT_EQ(after, before);
      ASSERT_EQ(prompts_.boxes.size(), 1u);
      EXPECT_EQ(prompts_.boxes[0].caption, QStringLiteral("Ereignisdatei"));
      EXPECT_TRUE(prompts_.boxes[0].text.contains(events_.Path()));
    }
    ASSERT_NE(form_.EventList(), nullptr);
    EXPECT_TRUE(form_.EventList()->isVisible());
    // 120 rounds of three events; a trimmed file keeps only the newest.
    const qsizetype shown = form_.EventList()->Text().count(QStringLiteral("Fehler-ID:"));
    if (c.trimmed) {
      EXPECT_GT(shown, 0);
      EXPECT_LT(shown, 360);
    } else {
      EXPECT_EQ(shown, 360);
    }
    ExpectAtRest();
  }
  // Neither failure ends the program.
  EXPECT_EQ(ends_, 0);
}

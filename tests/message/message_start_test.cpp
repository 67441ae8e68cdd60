/*
 * Exercises StartMessage, which takes the prompts, an instance lock and an event file, and returns
 * either ShowNotice (open the notice window) or End (stop the program). Each test checks the
 * returned value together with what the recording prompts saw: the beeps and the message boxes.
 * The events folder starts empty unless WriteExportEvents fills it, and the lock file lives in a
 * second folder. Together the tests fix an order: a lock held by another instance ends the start
 * before the events are looked at, while a missing event file ends it with one box.
 */
#include "message/message_start.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include "message_helpers.h"
#include "support/temp_folder.h"

namespace {

// Each test gets a fresh fixture, and so its own pair of temporary folders for the events and the
// lock file.
class MessageStartTest : public ::testing::Test {
 protected:
  QString Folder() const { return QString::fromStdString(events_.Path().string()); }
  QString LockFile() const {
    return QString::fromStdString((runtime_.Path() / "Trivalon-Message.lock").string());
  }

  TTempFolder events_;
  TTempFolder runtime_;
  TRecordingPrompts prompts;
};

}  // namespace

TEST_F(MessageStartTest, WithoutEventsTellsTheUserAndEnds) {
  TInstanceLock lock(LockFile());
  EXPECT_EQ(StartMessage(prompts, lock, TEventFile(Folder())), TMessageStart::End);
  EXPECT_EQ(prompts.beeps, 1);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].caption, QStringLiteral("Keine Ereignisse vorhanden"));
  EXPECT_EQ(prompts.boxes[0].text,
            QStringLiteral("Bisher gab es noch keine Ereignisse des Kestrova Q-DAS (qs-STAT) "
                           "Plug-In's für Trivalon !"));
}

TEST_F(MessageStartTest, WithEventsTheNoticeIsDue) {
  ASSERT_TRUE(WriteExportEvents(Folder(), SampleExportEvents()));
  TInstanceLock lock(LockFile());
  EXPECT_EQ(StartMessage(prompts, lock, TEventFile(Folder())), TMessageStart::ShowNotice);
  EXPECT_EQ(prompts.beeps, 1);
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(MessageStartTest, ASecondStartEndsWithoutAWord) {
  ASSERT_TRUE(WriteExportEvents(Folder(), SampleExportEvents()));
  TInstanceLock first(LockFile());
  ASSERT_EQ(first.TryLock(), TInstanceLockResult::Acquired);

  // The first lock stays held for the whole test, so both later locks find it taken. StartMessage
  // then ends without a box, even for the missing folder "none", which alone would have produced
  // the missing-events box.
  TInstanceLock second(LockFile());
  EXPECT_EQ(StartMessage(prompts, second, TEventFile(Folder())), TMessageStart::End);
  // Not even the missing-events box: a second copy shows nothing.
  TInstanceLock third(LockFile());
  TRecordingPrompts noEvents;
  EXPECT_EQ(StartMessage(noEvents, third, TEventFile(QDir(Folder()).filePath("none"))),
            TMessageStart::End);
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_TRUE(noEvents.boxes.empty());
}

TEST_F(MessageStartTest, WithoutAUsableLockMessageStillShowsItsEvents) {
  ASSERT_TRUE(WriteExportEvents(Folder(), SampleExportEvents()));
  // The lock file lies under folders that do not exist, so this lock cannot be used at all.
  // StartMessage still goes on to read the events rather than treating the lock as held by another
  // instance.
  TInstanceLock lock(QDir(Folder()).filePath(QStringLiteral("missing/folder/Message.lock")));
  EXPECT_EQ(StartMessage(prompts, lock, TEventFile(Folder())), TMessageStart::ShowNotice);
}

/*
 * Tests TProtocolBatch, which runs a counted series of commands through a TLink and keeps a
 * TProtocolView describing its working window. A batch is driven by Start with the command count,
 * one Execute per command, then Finish, whose result tells complete, cancelled or error. Failed
 * commands are collected as warnings, and with the config's last flag set an error result stops
 * the rest. The fixture's responder answers address 1 and records the command text of each
 * accepted frame, so tests see what actually reached the instrument.
 */
#include "comm/protocol_batch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/fake_serial_port.h"
#include "comm_helpers.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

// An instrument at address 1 that accepts every command except those it is
// told to ignore (no ACK: result 7) or to reject (three NAKs: result 3).
class ProtocolBatchTest : public ::testing::Test {
 protected:
  ProtocolBatchTest() {
    SetProgramTranslator(nullptr);
    link.ConfigureLink({1, 0, 9600, 'N', true, false});
  }

  void Open() {
    ASSERT_TRUE(link.OpenLink(0, 1));
    // Installed after OpenLink, because the port exists only once the link has opened it.
    port->SetResponder([this](TFakeSerialPort& p, std::string_view sent) {
      const std::string frame(sent);
      for (const std::string& command : ignored) {
        if (frame == RequestFrame(1, command)) {
          // No reply at all, so the link waits and reports no response.
          return;
        }
      }
      for (const std::string& command : rejected) {
        if (frame == RequestFrame(1, command)) {
          // One NAK per write, so the link sends the frame three times and gets three NAKs.
          p.Queue(Byte(kNak));
          return;
        }
      }
      // Cuts the command text out of the frame. For "id" the 10-byte frame has 6 bytes before the
      // text and 2 after, so substr(6, 10 - 8) gives the 2 characters.
      sentCommands.push_back(frame.substr(6, frame.size() - 8));
      p.Queue(Byte(kAck));
    });
  }

  void RunBatch(const std::vector<std::string>& commands) {
    // Start comes first so progress counts against the total.
    batch.Start(static_cast<int>(commands.size()));
    for (const std::string& command : commands) {
      batch.Execute(1, command);
    }
  }

  TFakeTickClock clock;
  TScriptedPrompts prompts;
  TLogRecorder log;
  TScopedLogTarget scopedLog{&log};
  TFakeSerialPort* port = nullptr;
  TLink link{[this] {
               auto made = std::make_unique<TFakeSerialPort>(clock);
               port = made.get();
               return made;
             },
             prompts, clock};
  // Declared after link, so the batch is built with a constructed link.
  TProtocolBatch batch{link, prompts};
  std::vector<std::string> ignored;
  std::vector<std::string> rejected;
  std::vector<std::string> sentCommands;
};

TEST_F(ProtocolBatchTest, StartShowsTheCompactWorkingWindow) {
  Open();
  batch.Start(7);
  const TProtocolView& view = batch.View();
  EXPECT_TRUE(view.Showing);
  EXPECT_TRUE(view.ProgressVisible);
  EXPECT_EQ(view.ProgressMax, 7);
  EXPECT_EQ(view.Progress, 0);
  EXPECT_EQ(view.Caption, QStringLiteral("Bitte warten ..."));
  EXPECT_EQ(view.ButtonCaption, QStringLiteral("Abbrechen"));
  EXPECT_TRUE(view.ErrorText.isEmpty());
  EXPECT_FALSE(view.FullHeight);
  EXPECT_FALSE(view.WarningsVisible);
  EXPECT_EQ(log.Texts(kTraceLevel), std::vector<std::string>{"TProtocolForm.Start"});
}

TEST_F(ProtocolBatchTest, CompleteBatchClosesTheWindowAndReturns1) {
  Open();
  RunBatch({"sp 1", "ww 1 1", "ww 2 1"});
  // Progress counts each executed command, and Total the commands the batch ran.
  EXPECT_EQ(batch.View().Progress, 3);
  EXPECT_EQ(batch.Total(), 3);
  EXPECT_EQ(batch.Finish(), kFinishComplete);
  EXPECT_FALSE(batch.View().Showing);
  EXPECT_EQ(sentCommands, (std::vector<std::string>{"sp 1", "ww 1 1", "ww 2 1"}));
  EXPECT_EQ(log.Texts(kTraceLevel).back(), "TProtocolForm.Finish: 1");
}

TEST_F(ProtocolBatchTest, FailedCommandsAreListedAndTheBatchGoesOn) {
  Open();
  ignored = {"av 3"};
  rejected = {"sp 40"};
  // Without abort on error the batch goes past the error (av 3) and the warning (sp 40). Both are
  // listed, each with a description before its command text.
  RunBatch({"av 3", "sp 40", "ww 1 1", "xy 1"});
  EXPECT_EQ(sentCommands, (std::vector<std::string>{"ww 1 1", "xy 1"}));
  EXPECT_EQ(batch.Outcome(), kBatchSomeFailed);
  EXPECT_EQ(batch.Finish(), kFinishComplete);
  const TProtocolView& view = batch.View();
  EXPECT_TRUE(view.Showing);
  EXPECT_FALSE(view.ProgressVisible);
  EXPECT_EQ(view.Caption, QStringLiteral("Hinweis"));
  EXPECT_EQ(view.ButtonCaption, QStringLiteral("Schließen"));
  EXPECT_EQ(view.ErrorText, QStringLiteral("Folgende Befehle wurden nicht ausgeführt:"));
  EXPECT_TRUE(view.FullHeight);
  EXPECT_TRUE(view.WarningsVisible);
  EXPECT_EQ(view.Warnings, (QStringList{QStringLiteral("Beliebigen Meßwert abfragen: av 3"),
                                        QStringLiteral("Meßprogrammnummer auswählen: sp 40")}));
  // A batch with failures leaves the link armed for later transfers.
  EXPECT_TRUE(link.Armed());
}

TEST_F(ProtocolBatchTest, AbortOnErrorStopsTheRestWithoutTraffic) {
  // The last config field turns on abort on error.
  link.ConfigureLink({1, 0, 9600, 'N', true, true});
  Open();
  ignored = {"ww 2 1"};
  RunBatch({"ww 1 1", "ww 2 1", "ww 3 1", "ww 4 1"});
  // The ignored command times out, the two after it are skipped without traffic, and one sound
  // plays.
  EXPECT_EQ(sentCommands, std::vector<std::string>{"ww 1 1"});
  EXPECT_EQ(prompts.sounds, std::vector<QString>{QStringLiteral("Missing")});
  EXPECT_EQ(batch.View().ErrorText, QStringLiteral("ERROR: NO RESPONSE (ACK MISSING)"));
  EXPECT_FALSE(batch.View().ProgressVisible);
  // Progress 2 counts the failed command but not the skipped ones.
  EXPECT_EQ(batch.View().Progress, 2);

  EXPECT_EQ(batch.Finish(), kFinishError);
  EXPECT_TRUE(batch.View().Showing);
  EXPECT_EQ(batch.View().Caption, QStringLiteral("Fehler"));
  EXPECT_EQ(batch.View().ButtonCaption, QStringLiteral("Schließen"));
  EXPECT_TRUE(link.Armed());
}

TEST_F(ProtocolBatchTest, WarningsDoNotAbortEvenWithAbortOnError) {
  link.ConfigureLink({1, 0, 9600, 'N', true, true});
  Open();
  // Rejection gives result 3, which is below the error range, so the batch goes on.
  rejected = {"ww 1 1"};
  RunBatch({"ww 1 1", "ww 2 1"});
  EXPECT_EQ(sentCommands, std::vector<std::string>{"ww 2 1"});
  EXPECT_TRUE(prompts.sounds.empty());
  EXPECT_EQ(batch.Finish(), kFinishComplete);
}

TEST_F(ProtocolBatchTest, CancelInTheMiddleKeepsWhatWasSentAndReturns2) {
  Open();
  int steps = 0;
  // Called once per step. Clicking the button on the second step cancels after two commands were
  // sent.
  batch.SetProcessEvents([&] {
    if (++steps == 2) {
      batch.ButtonClick();
    }
  });
  RunBatch({"ww 1 1", "ww 2 1", "ww 3 1", "ww 4 1"});
  EXPECT_EQ(sentCommands, (std::vector<std::string>{"ww 1 1", "ww 2 1"}));
  EXPECT_FALSE(batch.View().Showing);
  EXPECT_EQ(batch.Finish(), kFinishCancelled);
  EXPECT_TRUE(link.Armed());
}

TEST_F(ProtocolBatchTest, CloseAfterFinishLeavesTheLinkArmed) {
  Open();
  ignored = {"ww 1 1"};
  RunBatch({"ww 1 1"});
  EXPECT_EQ(batch.Finish(), kFinishComplete);
  // The button now closes the result window without disarming the link.
  batch.ButtonClick();
  EXPECT_FALSE(batch.View().Showing);
  EXPECT_TRUE(link.Armed());
}

TEST_F(ProtocolBatchTest, TransfersOutsideABatchDoNotCountProgress) {
  Open();
  EXPECT_TRUE(link.SendCommand(1, "sp 1"));
  // A plain link transfer leaves the batch's total at 0.
  EXPECT_EQ(batch.Total(), 0);
}

}  // namespace

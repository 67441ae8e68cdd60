/*
 * Tests the command-line debug dialog and the batch progress window against a link whose serial
 * port is a fake made by a factory lambda. The fixture clears the program translator so texts stay
 * German, ties the link to the settings and configures port 1 at 9600 baud. Each time the link
 * opens, the factory makes a new fake port, hands it the current openError and keeps a raw pointer
 * in port. The link owns that port, so a test may touch port only while the link is open.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <memory>

#include "comm/debug_form.h"
#include "comm/fake_serial_port.h"
#include "comm/link.h"
#include "comm/protocol_form.h"
#include "comm_helpers.h"
#include "common/reply_buffer.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

class CommFormsTest : public ::testing::Test {
 protected:
  CommFormsTest() {
    SetProgramTranslator(nullptr);
    link.SetUserSettings(&settings);
    link.ConfigureLink({1, 0, 9600, 'N', true, false});
  }

  TFakeTickClock clock;
  TScriptedPrompts prompts;
  TLinkUserSettings settings;
  // Points at the port the factory made last; it is null until the link first opens.
  TFakeSerialPort* port = nullptr;
  // Read by the factory on every open and passed to FailOpen, so setting it before a dialog shows
  // decides how that open goes.
  int openError = 0;
  // Declared after clock, prompts and settings because members are built in declaration order and
  // the link is constructed with clock and prompts.
  TLink link{[this] {
               auto made = std::make_unique<TFakeSerialPort>(clock);
               made->FailOpen(openError);
               port = made.get();
               return made;
             },
             prompts, clock};
};

TEST_F(CommFormsTest, CommandLineOpensTheLinkWhileShownAndShowsTheReply) {
  TDebugForm form(link);
  form.show();
  ASSERT_TRUE(link.LinkOpen());
  EXPECT_EQ(settings.SampleMode(), -1);
  // The fake instrument ACKs the "id" request, answers the poll with a reply block and sends EOT
  // after the program's ACK; it stays silent to anything else.
  port->SetResponder([](TFakeSerialPort& p, std::string_view sent) {
    if (sent == RequestFrame(7, "id")) {
      p.Queue(Byte(kAck));
    } else if (sent == PollFrame(7)) {
      // The byte 0xFC must come out as ü in the memo below.
      p.Queue(
          ReplyBlock("6148 4711 Pr\xfc"
                     "f"));
    } else if (sent == Byte(kAck)) {
      p.Queue(Byte(kEot));
    }
  });
  form.EditAddress->setValue(7);
  form.EditCommand->setText(QStringLiteral("id"));
  form.ButtonExecute->click();
  EXPECT_EQ(form.EditStatus->text(), QStringLiteral("NO ERROR"));
  EXPECT_EQ(form.MemoReply->toPlainText(), QStringLiteral("6148 4711 Prüf"));

  // "sp 1" matches no branch of the responder, so no ACK ever comes.
  form.EditCommand->setText(QStringLiteral("sp 1"));
  form.ButtonExecute->click();
  EXPECT_EQ(form.EditStatus->text(), QStringLiteral("ERROR: NO RESPONSE (ACK MISSING)"));
  // The reply of the command before is not this command's reply.
  EXPECT_EQ(form.MemoReply->toPlainText(), QString());

  form.ButtonDone->click();
  EXPECT_FALSE(link.LinkOpen());
  EXPECT_EQ(settings.SampleMode(), 0);
}

// Nothing goes on the line: the status says why, never "NO ERROR".
TEST_F(CommFormsTest, CommandLineTellsWhyNothingWasSent) {
  // Each case stops the command before anything reaches the port, at a different point:
  // configuration, open, arming or the omit list.
  const struct {
    const char* Name;
    std::function<void()> Before;  // before the dialog shows
    std::function<void()> Shown;   // after it opened the link
    QString Status;
  } cases[] = {
      {"no port",
       [this] {
         link.ConfigureLink({0, 0, 9600, 'N', true, false});
       },
       [] {}, QStringLiteral("Keine Schnittstelle eingestellt")},
      {"open failed", [this] { openError = 2; }, [] {},
       QStringLiteral("Schnittstelle nicht geöffnet")},
      {"disarmed", [] {}, [this] { link.SetArmed(false); }, QStringLiteral("Übertragung gesperrt")},
      {"omitted", [this] { settings.SetOmit("XX,ID"); }, [] {},
       QStringLiteral("Befehl nicht gesendet (Omit)")},
  };
  // The link, settings and openError outlive the loop, so each case first restores a configured
  // port, a working open and an empty omit list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    link.ConfigureLink({1, 0, 9600, 'N', true, false});
    openError = 0;
    settings.SetOmit("");
    c.Before();
    TDebugForm form(link);
    form.show();
    c.Shown();
    // port is only valid while the link is open; clearing it lets the check below see only what
    // this command would send.
    if (link.LinkOpen()) {
      port->ClearSent();
    }
    // A leftover reply that the memo must not show.
    SetReply("earlier reply");
    form.EditCommand->setText(QStringLiteral("id"));
    form.ButtonExecute->click();
    EXPECT_EQ(form.EditStatus->text(), c.Status);
    EXPECT_EQ(form.MemoReply->toPlainText(), QString());
    if (link.LinkOpen()) {
      EXPECT_TRUE(port->Sent().empty());
    }
    form.ButtonDone->click();
  }
  // Only the failed open told the operator.
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Error);
}

TEST_F(CommFormsTest, BatchWindowFollowsTheBatch) {
  // Opens the link directly, without a dialog, so the batch finds it open.
  ASSERT_TRUE(link.OpenLink(0, 1));
  port->SetResponder([](TFakeSerialPort& p, std::string_view sent) {
    // Only "ww 1 1" gets an ACK; "ww 2 1" goes unanswered, and that command is what the finished
    // window lists.
    if (sent == RequestFrame(1, "ww 1 1")) {
      p.Queue(Byte(kAck));
    }
  });
  TProtocolBatch batch(link, prompts);
  TProtocolForm form(batch);
  form.Start(2);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form.height(), TProtocolForm::kCompactHeight);
  EXPECT_EQ(form.findChild<QProgressBar*>()->maximum(), 2);
  form.Execute(1, "ww 1 1");
  form.Execute(1, "ww 2 1");
  EXPECT_EQ(form.findChild<QProgressBar*>()->value(), 2);
  // The window stays up after the finish, grown to full height and titled as a notice with the
  // unanswered command in its memo; only the button hides it.
  EXPECT_EQ(form.Finish(), kFinishComplete);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.height(), TProtocolForm::kFullHeight);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Hinweis"));
  auto* memo = form.findChild<QPlainTextEdit*>();
  EXPECT_TRUE(memo->isVisible());
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Bewertungsfenster einstellen: ww 2 1"));
  form.findChild<QPushButton*>()->click();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

#include "comm/debug_form.h"
#include "comm/fake_serial_port.h"
#include "comm/link.h"
#include "comm/protocol_form.h"
#include "comm_helpers.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

class CommFormsTest : public ::testing::Test {
 protected:
  CommFormsTest() {
    SetProgramTranslator(nullptr);
    link.SetUserSettings(&settings);
    link.ConfigureLink(1, 0, 9600, 'N', true, false);
  }

  TFakeTickClock clock;
  TScriptedPrompts prompts;
  TLinkUserSettings settings;
  TFakeSerialPort* port = nullptr;
  TLink link{[this] {
               auto made = std::make_unique<TFakeSerialPort>(clock);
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
  port->SetResponder([](TFakeSerialPort& p, std::string_view sent) {
    if (sent == RequestFrame(7, "id")) {
      p.Queue(Byte(kAck));
    } else if (sent == PollFrame(7)) {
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

  form.EditCommand->setText(QStringLiteral("sp 1"));
  form.ButtonExecute->click();
  EXPECT_EQ(form.EditStatus->text(), QStringLiteral("ERROR: NO RESPONSE (ACK MISSING)"));

  form.ButtonDone->click();
  EXPECT_FALSE(link.LinkOpen());
  EXPECT_EQ(settings.SampleMode(), 0);
}

TEST_F(CommFormsTest, BatchWindowFollowsTheBatch) {
  ASSERT_TRUE(link.OpenLink(0, 1));
  port->SetResponder([](TFakeSerialPort& p, std::string_view sent) {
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

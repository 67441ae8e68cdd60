#include "platform/user_prompts_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// Beeps and sounds stay silent; only where they ran is kept.
class TQuietPrompts : public TWidgetPrompts {
 public:
  std::atomic<QThread*> rangOn{nullptr};
  std::atomic<QThread*> playedOn{nullptr};
  QString played;  // read after the caller is done

 protected:
  void Ring() override { rangOn = QThread::currentThread(); }
  void Play(const QString& name) override {
    played = name;
    playedOn = QThread::currentThread();
  }
};

// Runs Work while this thread, the UI thread of the test, handles events;
// Work runs on a thread of its own or, when asked, right here. Every modal
// box that shows meanwhile is handed to Answer on the UI thread.
void RunPrompting(bool onWorker, const std::function<void()>& work,
                  const std::function<void(QMessageBox&)>& answer = {}) {
  QEventLoop loop;
  std::atomic<bool> finished{false};
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && box->isVisible() && answer) {
      answer(*box);
    }
    if (finished) {
      loop.quit();
    }
  });
  poll.start();
  if (!onWorker) {
    work();
    return;
  }
  std::thread worker([&] {
    work();
    finished = true;
  });
  loop.exec();
  worker.join();
}

class WidgetPromptsTest : public ::testing::TestWithParam<bool> {
 protected:
  TQuietPrompts prompts;
};

TEST_P(WidgetPromptsTest, MessageBoxIsAnsweredOnTheUiThread) {
  QThread* const ui = QThread::currentThread();
  QString seen;
  QThread* shownOn = nullptr;
  TPromptResult result = TPromptResult::Ok;
  RunPrompting(
      GetParam(),
      [&] {
        result =
            prompts.MessageBox(QStringLiteral("Trivalon"), QStringLiteral("Schnittstellenfehler!"),
                               TPromptIcon::Error, TPromptButtons::YesNo);
      },
      [&](QMessageBox& box) {
        seen = box.text();
        shownOn = box.thread();
        box.button(QMessageBox::No)->click();
      });
  EXPECT_EQ(result, TPromptResult::No);
  EXPECT_EQ(seen, QStringLiteral("Schnittstellenfehler!"));
  EXPECT_EQ(shownOn, ui);
}

TEST_P(WidgetPromptsTest, BeepAndSoundRunOnTheUiThread) {
  QThread* const ui = QThread::currentThread();
  RunPrompting(GetParam(), [this] {
    prompts.Beep();
    prompts.PlaySound(QStringLiteral("Missing"));
  });
  EXPECT_EQ(prompts.rangOn.load(), ui);
  EXPECT_EQ(prompts.playedOn.load(), ui);
  EXPECT_EQ(prompts.played, QStringLiteral("Missing"));
}

INSTANTIATE_TEST_SUITE_P(FromAnyThread, WidgetPromptsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Worker") : std::string("UiThread");
                         });

}  // namespace

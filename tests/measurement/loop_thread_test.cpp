// The loop on its own thread: what the window gets comes on the UI thread,
// pausing holds it between rows, stopping lets the part in hand finish.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "loop_test_helpers.h"
#include "measurement/loop.h"
#include "platform/log_message.h"
#include "platform/translation.h"

namespace sim = trivalon::sim;
using loop_test::Settle;
using loop_test::TLoopRig;
using loop_test::WaitFor;

namespace {

bool Logged(const TLogRecorder& log, const std::string& part) {
  for (const TLogRecorder::TEntry& entry : log.Entries()) {
    if (entry.text.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Waits without handling events, so that no hand-over can run meanwhile.
bool SpinFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < end) {
    std::this_thread::yield();
  }
  return done();
}

}  // namespace

class LoopThreadTest : public ::testing::Test {
 protected:
  LoopThreadTest() { SetProgramTranslator(nullptr); }
  TLoopRig rig;
};

TEST_F(LoopThreadTest, PauseHoldsTheThreadAndNothingGoesOutUntilItContinues) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  rig.MakeLoop();
  rig.loop->start();
  ASSERT_TRUE(WaitFor([&] { return rig.sent.Count(1, "ms") >= 3; }));

  rig.loop->SetPaused(true);
  EXPECT_TRUE(rig.loop->Paused());
  ASSERT_TRUE(WaitFor([&] { return rig.loop->Holding(); }));
  const std::size_t held = rig.sent.Size();
  // Safe while the thread is held.
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  rig.run.Tasks.SetContainerA(1, "K1");
  Settle(100);
  EXPECT_EQ(rig.sent.Size(), held);
  EXPECT_TRUE(rig.loop->Holding());
  EXPECT_EQ(rig.host.CountOf("ShowRowState"), 0);

  rig.loop->SetPaused(false);
  ASSERT_TRUE(WaitFor([&] { return rig.host.CountOf("ShowRowCells") == 1; }));
  const std::vector<std::string> commands = rig.sent.To(1, held);
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0], "qa K1");
  EXPECT_EQ(commands[1], "ms");
  EXPECT_EQ(commands[2], "br");
  EXPECT_FALSE(rig.loop->Holding());

  rig.loop->Stop();
  ASSERT_TRUE(WaitFor([&] { return rig.loop->isFinished(); }));
  EXPECT_EQ(rig.host.OffThread, 0);
  EXPECT_EQ(rig.Files().size(), 1u);
}

TEST_F(LoopThreadTest, StopDuringAHandOverFinishesThePartInHandAndEnds) {
  TLogRecorder log;
  TScopedLogTarget target(&log);
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  rig.MakeLoop();
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  rig.loop->start();
  // The first poll finds the part; the thread then waits for this one to
  // take its first hand-over, which it cannot while events wait here.
  ASSERT_TRUE(SpinFor([&] { return rig.sent.Count(1, "ms") >= 1; }));
  rig.loop->Stop();
  EXPECT_TRUE(rig.host.Calls.empty());
  EXPECT_FALSE(rig.loop->isFinished());

  ASSERT_TRUE(WaitFor([&] { return rig.loop->isFinished(); }));
  EXPECT_EQ(rig.Files().size(), 1u);
  EXPECT_EQ(rig.sent.Count(1, "ms"), 1);
  EXPECT_EQ(rig.sent.To(1).back(), "rf");
  EXPECT_EQ(rig.host.StatesOf(0), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(rig.host.OffThread, 0);
  EXPECT_TRUE(Logged(log, "TLoop.Execute (entered)"));
  EXPECT_TRUE(Logged(log, "TLoop.Execute (terminated)"));
}

#ifdef TRIVALON_LOOP_FIXTURES
// A library that never comes back holds the UI thread; the loop's thread
// names it in the log while it goes on waiting.
TEST_F(LoopThreadTest, LibraryPluginHoldingTheUiThreadIsNamedInTheLog) {
  TLogRecorder log;
  TScopedLogTarget target(&log);
  const std::string folder = std::filesystem::canonical(TRIVALON_LOOP_FIXTURES).string() + "/";
  TActionRec rule;
  rule.Active = true;
  rule.Sequence = 1;
  rule.Storage = 1;
  rule.Execute = "hold.so";
  rig.SetRules({rule}, folder);
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  TLoopOptions options = rig.Options();
  options.HangReportMs = 50;
  rig.MakeLoop(options);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));

  std::thread releaser([&] {
    SpinFor([&] { return Logged(log, "holds the user interface"); });
    void* handle = dlopen((folder + "hold.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
      if (auto* release = static_cast<std::atomic<int>*>(dlsym(handle, "LoopFixtureRelease"))) {
        release->store(1);
      }
      dlclose(handle);
    }
  });
  rig.loop->start();
  const bool processed = WaitFor([&] { return rig.host.CountOf("ShowRowCells") == 1; });
  releaser.join();
  ASSERT_TRUE(processed);
  EXPECT_TRUE(Logged(log, "TLoop.DoActionCall: plug-in \"hold.so\" holds the user interface"));
  rig.loop->Stop();
  ASSERT_TRUE(WaitFor([&] { return rig.loop->isFinished(); }));
  EXPECT_EQ(rig.Files().size(), 1u);
  EXPECT_EQ(rig.host.OffThread, 0);
}
#endif

#include "platform/thread_handover.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Two threads hand work over at the same time while this thread, which the
// hand-over lives on, handles events; each gets its own result back.
TEST(ThreadHandOverTest, WorkFromOtherThreadsRunsHereAndReturns) {
  TThreadHandOver handOver;
  QThread* const home = QThread::currentThread();
  constexpr int kThreads = 2;
  constexpr int kCalls = 50;
  std::vector<int> sums(kThreads, 0);
  std::atomic<int> away{0};
  std::atomic<int> finished{0};
  int ranHere = 0;  // touched only on this thread

  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 1; i <= kCalls; ++i) {
        int value = 0;
        handOver.Run([&] {
          if (QThread::currentThread() == home) {
            ++ranHere;
          } else {
            ++away;
          }
          value = i * (t + 1);
        });
        sums[t] += value;
      }
      ++finished;
    });
  }
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (finished == kThreads) {
      loop.quit();
    }
  });
  poll.start(5);
  loop.exec();
  for (std::thread& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(ranHere, kThreads * kCalls);
  EXPECT_EQ(away, 0);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(sums[t], (t + 1) * kCalls * (kCalls + 1) / 2) << t;
  }
}

TEST(ThreadHandOverTest, OnItsOwnThreadWorkRunsAtOnce) {
  TThreadHandOver handOver;
  bool ran = false;
  handOver.Run([&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace

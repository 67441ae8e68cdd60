/*
 * Checks TTaskQueue as a bounded first-in-first-out queue. Each Set call logs a trace line with
 * its raw arguments and stores a task with a kind and an address. CommandOf turns a taken task
 * back into the command text. One thread may fill the queue while another takes from it, and the
 * order must survive. Once kCapacity tasks wait, every Set call returns false until Take frees a
 * slot.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "measurement/loop_host.h"
#include "platform/log_message.h"

// Each kind as it goes to the instrument, cut to what a frame carries.
TEST(TaskQueueTest, EachKindBecomesItsCommand) {
  // This is longer than the command cut: 70 'a' come back as 63 in the command, while the trace
  // keeps all 70.
  const std::string a70(70, 'a');
  // Two 40-character words joined by a space give an 81-character container name. Its command is
  // 'qb ' plus the first 63 characters, with the space turned into '_' (40 + 1 + 22).
  const std::string x40(40, 'x');
  struct TCase {
    std::function<void(TTaskQueue&)> Add;
    int Kind;
    int Address;
    std::string Command;
    std::string Trace;
  } const cases[] = {
      {[](TTaskQueue& q) { q.SetCommand(3, "ge"); }, 0, 3, "ge", "TTaskQueue.SetCommand: 3, ge"},
      {[&](TTaskQueue& q) { q.SetCommand(3, a70); }, 0, 3, std::string(63, 'a'),
       "TTaskQueue.SetCommand: 3, " + a70},
      {[](TTaskQueue& q) { q.SetProgramm(4, 12); }, 1, 4, "sp 12", "TTaskQueue.SetProgramm: 4, 12"},
      {[](TTaskQueue& q) { q.SetContainerA(5, "  K 12 A \t"); }, 2, 5, "qa K_12_A",
       "TTaskQueue.SetContainerA: 5,   K 12 A \t"},
      {[&](TTaskQueue& q) { q.SetContainerB(6, x40 + " " + x40); }, 3, 6,
       "qb " + x40 + "_" + std::string(22, 'x'), "TTaskQueue.SetContainerB: 6, " + x40 + " " + x40},
      {[](TTaskQueue& q) { q.SetContainerB(7, "_B_"); }, 3, 7, "qb _B_",
       "TTaskQueue.SetContainerB: 7, _B_"},
  };
  TLogRecorder log;
  TScopedLogTarget target(&log);
  TTaskQueue queue;
  for (const auto& c : cases) {
    c.Add(queue);
  }
  std::vector<std::string> traces;
  for (const auto& c : cases) {
    traces.push_back(c.Trace);
  }
  // Traces are compared before any Take, so they come from the Set calls alone, in call order, at
  // trace level.
  EXPECT_EQ(log.Texts(kTraceLevel), traces);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    TTaskQueue::TTask task;
    ASSERT_TRUE(queue.Take(task));
    EXPECT_EQ(task.Kind, c.Kind);
    EXPECT_EQ(task.Address, c.Address);
    EXPECT_EQ(TTaskQueue::CommandOf(task), c.Command);
  }
  TTaskQueue::TTask task;
  EXPECT_FALSE(queue.Take(task));
}

// The UI thread fills while the acquisition thread empties.
TEST(TaskQueueTest, FilledAndEmptiedFromTwoThreadsKeepsOrder) {
  TTaskQueue queue;
  constexpr int kTasks = 2000;
  std::thread filler([&] {
    for (int i = 0; i < kTasks; ++i) {
      // A full queue refuses; the host would try again.
      while (!queue.SetProgramm(1, i)) {
        std::this_thread::yield();
      }
    }
  });
  std::vector<std::string> taken;
  while (static_cast<int>(taken.size()) < kTasks) {
    TTaskQueue::TTask task;
    if (queue.Take(task)) {
      taken.push_back(TTaskQueue::CommandOf(task));
    } else {
      std::this_thread::yield();
    }
  }
  filler.join();
  for (int i = 0; i < kTasks; ++i) {
    // Each task's command carries its own index, so any loss, duplicate or reordering fails at the
    // first wrong position.
    ASSERT_EQ(taken[static_cast<std::size_t>(i)], "sp " + std::to_string(i));
  }
}

// A host flooding a slow line is refused beyond the bound, and accepted
// again once the loop has taken tasks.
TEST(TaskQueueTest, RefusesBeyondItsBound) {
  TTaskQueue queue;
  for (std::size_t i = 0; i < TTaskQueue::kCapacity; ++i) {
    ASSERT_TRUE(queue.SetCommand(1, "ms"));
  }
  EXPECT_FALSE(queue.SetCommand(1, "ms"));
  EXPECT_FALSE(queue.SetContainerA(1, "x"));
  EXPECT_EQ(queue.Size(), TTaskQueue::kCapacity);
  TTaskQueue::TTask task;
  ASSERT_TRUE(queue.Take(task));
  EXPECT_TRUE(queue.SetProgramm(1, 3));
  // One Take freed exactly one slot, so the accepted task fills the queue to kCapacity again.
  EXPECT_EQ(queue.Size(), TTaskQueue::kCapacity);
}

/*
 * A mutex-guarded FIFO of tasks for the instrument. Each Set method gives its task a kind number
 * (0 for a plain command, 1 for a program, 2 and 3 for the containers), shapes the text and hands
 * the task to Push, which refuses it once kCapacity tasks are waiting. A consumer removes tasks in
 * order with Take and turns each one into command text with CommandOf, which puts "sp ", "qa " or
 * "qb " in front according to the kind. The one lock guards both the deque and the flag for the
 * full warning.
 */
#include <algorithm>
#include <utility>

#include "common/ansi.h"
#include "measurement/loop_host.h"
#include "platform/log_message.h"

namespace {

// What one frame's text may carry after the command letters.
constexpr std::size_t kTaskTextLength = 63;

// A container text travels as one token: the instrument splits its
// arguments at blanks.
std::string ContainerText(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  // Every byte up to and including the blank is stripped from both ends, tabs and line ends among
  // them, so "  Box 7\n" becomes "Box 7" and then "Box_7".
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') {
    ++first;
  }
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') {
    --last;
  }
  std::string token = text.substr(first, last - first);
  std::replace(token.begin(), token.end(), ' ', '_');
  return CutText(token, kTaskTextLength);
}

}  // namespace

bool TTaskQueue::Push(TTask task) {
  std::lock_guard guard(lock_);
  if (tasks_.size() >= kCapacity) {
    // The warning comes once for each run of refusals; a successful push clears the flag, so the
    // next time the queue fills it warns again.
    if (!fullLogged_) {
      fullLogged_ = true;
      LogMessage(kLevelWarning, "TTaskQueue: " + std::to_string(kCapacity) +
                                    " tasks waiting, further ones refused");
    }
    return false;
  }
  fullLogged_ = false;
  tasks_.push_back(std::move(task));
  return true;
}

bool TTaskQueue::SetCommand(int address, const std::string& text) {
  LogTrace("TTaskQueue.SetCommand", address, text);
  // Kind 0 has no prefix, so CommandOf sends this text as it stands.
  return Push({0, address, CutText(text, kTaskTextLength)});
}

bool TTaskQueue::SetProgramm(int address, int number) {
  LogTrace("TTaskQueue.SetProgramm", address, number);
  // The number goes as decimal text: 12 is stored as "12" and sent as "sp 12".
  return Push({1, address, std::to_string(number)});
}

bool TTaskQueue::SetContainerA(int address, const std::string& text) {
  LogTrace("TTaskQueue.SetContainerA", address, text);
  return Push({2, address, ContainerText(text)});
}

bool TTaskQueue::SetContainerB(int address, const std::string& text) {
  LogTrace("TTaskQueue.SetContainerB", address, text);
  return Push({3, address, ContainerText(text)});
}

std::size_t TTaskQueue::Size() {
  std::lock_guard guard(lock_);
  return tasks_.size();
}

// On an empty queue it returns false and leaves `task` unchanged.
bool TTaskQueue::Take(TTask& task) {
  std::lock_guard guard(lock_);
  if (tasks_.empty()) {
    return false;
  }
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

std::string TTaskQueue::CommandOf(const TTask& task) {
  switch (task.Kind) {
    case 1:
      return "sp " + task.Text;
    case 2:
      return "qa " + task.Text;
    case 3:
      return "qb " + task.Text;
    default:
      // Kind 0, and any kind not listed above, sends the text with no prefix.
      return task.Text;
  }
}

#include "platform/thread_handover.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <condition_variable>

namespace {

QEvent::Type HandOverEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

struct TThreadHandOver::TCall {
  const std::function<void()>* work = nullptr;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
};

TThreadHandOver::TThreadHandOver() = default;
TThreadHandOver::~TThreadHandOver() = default;

void TThreadHandOver::Run(const std::function<void()>& work) {
  Run(work, -1, {});
}

void TThreadHandOver::Run(const std::function<void()>& work, int patienceMs,
                          const std::function<void()>& overdue) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  auto call = std::make_shared<TCall>();
  call->work = &work;
  // Made before the lock is let go, so that taking the lock on the other
  // side orders its reading after its making; the event carries nothing,
  // the work waits in the queue.
  auto* wakeUp = new QEvent(HandOverEvent());
  {
    std::lock_guard guard(lock_);
    pending_.push_back(call);
  }
  QCoreApplication::postEvent(this, wakeUp);
  std::unique_lock wait(call->lock);
  if (patienceMs >= 0 && overdue &&
      !call->finished.wait_for(wait, std::chrono::milliseconds(patienceMs),
                               [&call] { return call->done; })) {
    wait.unlock();
    overdue();
    wait.lock();
  }
  call->finished.wait(wait, [&call] { return call->done; });
}

bool TThreadHandOver::event(QEvent* event) {
  { std::lock_guard guard(lock_); }
  if (event->type() != HandOverEvent()) {
    return QObject::event(event);
  }
  // A box opened by one piece of work runs its own event loop, in which the
  // next hand-over may arrive; each is taken from the queue before it runs.
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard guard(lock_);
      if (pending_.empty()) {
        break;
      }
      call = std::move(pending_.front());
      pending_.pop_front();
    }
    (*call->work)();
    {
      std::lock_guard guard(call->lock);
      call->done = true;
    }
    call->finished.notify_one();
  }
  return true;
}

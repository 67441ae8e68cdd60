#pragma once

// Hands work from any thread to the thread this object lives on (the UI
// thread) and waits until it ran there.

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QEvent;

class TThreadHandOver : public QObject {
 public:
  // Lives on the thread that creates it.
  TThreadHandOver();
  ~TThreadHandOver() override;

  // On this object's thread Work runs at once. From another thread it is
  // queued to this object's thread and the caller blocks until it ran, so
  // that thread must keep handling events meanwhile and never wait for the
  // caller without doing so.
  void Run(const std::function<void()>& work);
  // As Run; when Work has not finished after PatienceMs, Overdue runs once on
  // the calling thread (to tell what holds this object's thread), and the
  // wait goes on until Work is done.
  void Run(const std::function<void()>& work, int patienceMs, const std::function<void()>& overdue);

 protected:
  bool event(QEvent* event) override;

 private:
  struct TCall;

  // Callers wait on locks of the standard library rather than on Qt's
  // blocking queued call: a thread sanitiser, which does not look inside
  // Qt, then sees every hand-over and its way back.
  std::mutex lock_;
  std::deque<std::shared_ptr<TCall>> pending_;
};

#pragma once

// Turns SIGTERM and SIGINT into a Qt signal on the user-interface thread, so
// that "please end" from the session or a service manager closes the main
// window in order (settings and device list saved) instead of killing the
// process.

#include <QObject>

class QSocketNotifier;

class TTerminationSignal : public QObject {
  Q_OBJECT

 public:
  // One instance per process; the handlers stay installed until it is destroyed.
  explicit TTerminationSignal(QObject* parent = nullptr);
  ~TTerminationSignal() override;

  bool Installed() const { return notifier_ != nullptr; }

 signals:
  void Requested();

 private:
  void Drain();

  QSocketNotifier* notifier_ = nullptr;
};

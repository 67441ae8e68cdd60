#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The application object. An exception that escapes an event handler is
// handed to the crash reporting and the program goes on, as it did on the
// original platform.
class TTrivalonApplication : public QApplication {
  Q_OBJECT

 public:
  using TExceptionSink = std::function<void(std::exception_ptr)>;

  TTrivalonApplication(int& argc, char** argv);

  void SetExceptionSink(TExceptionSink sink) { sink_ = std::move(sink); }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TExceptionSink sink_;
};

// Registers the program's sounds and pictures; safe to call more than once.
void InitAppResources();

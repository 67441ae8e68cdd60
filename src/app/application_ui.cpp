/*
 * An application object that hands exceptions escaping event delivery to a sink, and a
 * registration of the resource bundle that runs only once.
 */
#include "app/application_ui.h"

TTrivalonApplication::TTrivalonApplication(int& argc, char** argv) : QApplication(argc, argv) {
  InitAppResources();
}

bool TTrivalonApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Without a sink the exception is rethrown unchanged.
    if (!sink_) {
      throw;
    }
    sink_(std::current_exception());
    return false;
  }
}

void InitAppResources() {
  // The function-local static runs the registration once, even when called from several threads.
  static const bool done = [] {
    Q_INIT_RESOURCE(trivalon_app);
    return true;
  }();
  (void)done;
}

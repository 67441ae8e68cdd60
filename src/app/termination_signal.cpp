/*
 * Forwards SIGTERM and SIGINT through a socket pair: the handler writes one byte into one end, a
 * QSocketNotifier on the other end wakes the event loop, and Drain emits Requested there. The
 * destructor puts back the handlers that were in effect before the constructor.
 */
#include "app/termination_signal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The handler may only write to a descriptor; the notifier reads it on the
// user-interface thread.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[2];

void OnSignal(int /*signal*/) {
  // The write may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(pipeEnds[0], &byte, 1);
  errno = saved;
}

}  // namespace

TTerminationSignal::TTerminationSignal(QObject* parent) : QObject(parent) {
  // A second instance, or a failed socketpair, leaves notifier_ null, so Installed() reports false
  // and that instance's destructor does nothing.
  if (pipeEnds[0] >= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
    return;
  }
  // Non-blocking ends: the handler's write cannot block, and Drain's read loop stops once the
  // socket is empty.
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignal::Drain);
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &previous[i]);
  }
}

TTerminationSignal::~TTerminationSignal() {
  if (notifier_ == nullptr) {
    return;
  }
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &previous[i], nullptr);
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

// Several signals in a row can collapse into one Requested, since all waiting bytes are read
// first.
void TTerminationSignal::Drain() {
  char bytes[16];
  while (read(pipeEnds[1], bytes, sizeof bytes) > 0) {
  }
  emit Requested();
}

#include "sim/fd_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace trivalon::sim {

namespace {

int SpeedToBaud(speed_t speed) {
  switch (speed) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 0;
  }
}

void MakeNonBlocking(int fd) {
  if (fd >= 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

// Sockets get no SIGPIPE when the master went away; other descriptors are written plainly.
ssize_t WriteSome(int fd, const char* data, std::size_t size) {
  ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) {
    n = ::write(fd, data, size);
  }
  return n;
}

}  // namespace

bool TerminalLineSettings(int fd, TLineSettings& line) {
  termios tio{};
  if (fd < 0 || tcgetattr(fd, &tio) != 0) {
    return false;
  }
  line.Baud = SpeedToBaud(cfgetospeed(&tio));
  if ((tio.c_cflag & PARENB) != 0) {
    line.Parity = (tio.c_cflag & PARODD) != 0 ? 'O' : 'E';
  } else {
    line.Parity = 'N';
  }
  return true;
}

TFdLink::TFdLink(int readFd, int writeFd) : Input(readFd), Output(writeFd) {
  MakeNonBlocking(Input);
  MakeNonBlocking(Output);
  auto start = std::chrono::steady_clock::now();
  Clock = [start] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
}

TLineSettings TFdLink::LineSettings() const {
  if (Source) {
    return Source();
  }
  TLineSettings line;
  TerminalLineSettings(Input, line);
  return line;
}

void TFdLink::ReadInto(TSimBus& bus) {
  if (Closed || Input < 0) {
    return;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(Input, buffer, sizeof buffer);
    if (n == 0) {
      Closed = true;
      break;
    }
    if (n < 0) {
      break;
    }
    // Settings are read for every chunk: the master may change them between frames.
    bus.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), LineSettings(), NowMs());
  }
}

void TFdLink::WriteFrom(TSimBus& bus) {
  Outgoing += bus.TakeOutput();
  if (Output < 0 || Outgoing.empty()) {
    return;
  }
  std::size_t allowed = Outgoing.size();
  if (Pacing) {
    allowed = Pacer.Allowed(Outgoing.size(), LineSettings().Baud, Clock());
  }
  if (allowed == 0) {
    return;
  }
  ssize_t written = WriteSome(Output, Outgoing.data(), allowed);
  if (written > 0) {
    Outgoing.erase(0, static_cast<std::size_t>(written));
    if (Pacing) {
      Pacer.Sent(static_cast<std::size_t>(written));
    }
  }
}

int TFdLink::WaitHintMs(int idleMs) {
  if (Outgoing.empty()) {
    return idleMs;
  }
  if (!Pacing) {
    return 1;
  }
  TMicros wait = Pacer.Wait(LineSettings().Baud, Clock());
  return static_cast<int>(std::clamp<TMicros>((wait + 999) / 1000, 0, idleMs));
}

void TFdLink::RunOnce(TSimBus& bus, int idleMs) {
  pollfd fd{Closed ? -1 : Input, POLLIN, 0};
  ::poll(&fd, 1, WaitHintMs(idleMs));
  if ((fd.revents & (POLLIN | POLLHUP)) != 0) {
    ReadInto(bus);
  }
  bus.Tick(NowMs());
  WriteFrom(bus);
}

}  // namespace trivalon::sim

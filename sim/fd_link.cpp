/*
 * Moves bytes between a simulated bus and a pair of non-blocking descriptors. RunOnce is one
 * round: ppoll for the master's bytes with a timeout from WaitHint, then ReadInto (or FeedDue when
 * nothing arrived), the bus tick, then WriteFrom. With pacing, read bytes queue in Incoming,
 * grouped by the line settings they were read with, and FeedDue releases them as ArrivalPacer
 * allows; answers gather in Outgoing and leave as Pacer allows. Both pacers and the bus's
 * milliseconds come from the one injected microsecond clock.
 */
#include "sim/fd_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace trivalon::sim {

namespace {

// Speeds not listed here give a baud rate of 0.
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
  // send fails with ENOTSOCK on a pipe or terminal, so those fall back to write; a short or failed
  // write is left to the caller, which keeps the unsent rest.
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
  // Only the output speed is read; the input speed of the terminal is not consulted.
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
  // The result is ignored: for a descriptor that is no terminal, line keeps its
  // default-constructed values.
  TerminalLineSettings(Input, line);
  return line;
}

void TFdLink::ReadInto(TSimBus& bus) {
  char buffer[4096];
  // Reads until the descriptor runs dry (a non-blocking read then returns a negative count) or
  // reports end of file; any other error also just ends the loop.
  while (!Closed && Input >= 0) {
    ssize_t n = ::read(Input, buffer, sizeof buffer);
    if (n == 0) {
      Closed = true;
      break;
    }
    if (n < 0) {
      break;
    }
    // Settings are read for every chunk: the master may change them between frames.
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    TLineSettings line = LineSettings();
    // Bytes go straight to the bus only when pacing is off and nothing is queued; otherwise they
    // queue behind what waits, so order is kept even after pacing is switched off.
    if (!Pacing && Incoming.empty()) {
      bus.Feed(chunk, line, NowMs());
      continue;
    }
    // A chunk with the same baud and parity joins the last entry; a change starts a new entry, so
    // each byte is later fed with the settings it was read under.
    if (!Incoming.empty() && Incoming.back().Line.Baud == line.Baud &&
        Incoming.back().Line.Parity == line.Parity) {
      Incoming.back().Bytes += chunk;
    } else {
      Incoming.push_back({std::string(chunk), line});
    }
  }
  FeedDue(bus);
}

std::size_t TFdLink::PendingInput() const {
  std::size_t count = 0;
  for (const TIncoming& chunk : Incoming) {
    count += chunk.Bytes.size();
  }
  return count;
}

void TFdLink::FeedDue(TSimBus& bus) {
  while (!Incoming.empty()) {
    TIncoming& front = Incoming.front();
    TMicros now = Clock();
    // All waiting bytes count, so that a later chunk continues the run of
    // the earlier one instead of starting afresh. Bytes held back when
    // pacing was switched off go at once.
    std::size_t due = Pacing ? std::min(ArrivalPacer.Allowed(PendingInput(), front.Line.Baud, now),
                                        front.Bytes.size())
                             : front.Bytes.size();
    // Nothing is due yet; the rest waits for a later FeedDue, which WaitHint tells the caller when
    // to run.
    if (due == 0) {
      return;
    }
    bus.Feed(std::string_view(front.Bytes).substr(0, due), front.Line, now / 1000);
    if (Pacing) {
      ArrivalPacer.Sent(due);
    }
    front.Bytes.erase(0, due);
    if (front.Bytes.empty()) {
      Incoming.pop_front();
    }
  }
}

void TFdLink::WriteFrom(TSimBus& bus) {
  Outgoing += bus.TakeOutput();
  if (Output < 0 || Outgoing.empty()) {
    return;
  }
  // With pacing off the whole buffer is offered, and the descriptor may still take less.
  std::size_t allowed = Outgoing.size();
  if (Pacing) {
    allowed = Pacer.Allowed(Outgoing.size(), LineSettings().Baud, Clock());
  }
  if (allowed == 0) {
    return;
  }
  ssize_t written = WriteSome(Output, Outgoing.data(), allowed);
  // A failed or zero-length write, such as on a full descriptor, keeps every byte for the next
  // round.
  if (written > 0) {
    Outgoing.erase(0, static_cast<std::size_t>(written));
    if (Pacing) {
      Pacer.Sent(static_cast<std::size_t>(written));
    }
  }
}

TMicros TFdLink::WaitHint(TMicros idle) {
  TMicros wait = idle;
  if (!Incoming.empty()) {
    // Starts from the caller's idle time and shortens it to when the next held byte in either
    // direction becomes due; a negative result is clamped to 0.
    wait = std::min(wait, ArrivalPacer.Wait(Incoming.front().Line.Baud, Clock()));
  }
  if (!Outgoing.empty()) {
    // Without pacing only a full descriptor holds answers back.
    wait = std::min(wait, Pacing ? Pacer.Wait(LineSettings().Baud, Clock()) : TMicros{1000});
  }
  return std::max<TMicros>(wait, 0);
}

timespec WaitTime(TMicros micros) {
  timespec time{};
  // For example 1'500'250 us gives 1 s and 500'250'000 ns.
  time.tv_sec = static_cast<time_t>(micros / 1'000'000);
  time.tv_nsec = static_cast<long>(micros % 1'000'000) * 1000;
  return time;
}

void UseFineTimerSlack() {
  // One microsecond; a failure leaves the default, which costs only precision.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

void TFdLink::RunOnce(TSimBus& bus, int idleMs) {
  // A closed input is polled as descriptor -1, which ppoll ignores, so the call then only sleeps
  // for the wait.
  pollfd fd{Closed ? -1 : Input, POLLIN, 0};
  timespec wait = WaitTime(WaitHint(TMicros{idleMs} * 1000));
  ::ppoll(&fd, 1, &wait, nullptr);
  // A hangup also goes to ReadInto so that its read can see the end of input and set Closed.
  if ((fd.revents & (POLLIN | POLLHUP)) != 0) {
    ReadInto(bus);
  } else {
    FeedDue(bus);
  }
  // The tick comes after feeding, so the bus acts on this round's bytes before WriteFrom takes its
  // answers.
  bus.Tick(NowMs());
  WriteFrom(bus);
}

}  // namespace trivalon::sim

/*
 * A POSIX serial port that maps a port number to a device path and opens it raw, non-blocking and
 * exclusive. It applies baud, data bits, parity and stop bits through termios. RS-485 direction is
 * switched by the driver's RS-485 mode when that is accepted, or otherwise by raising RTS around
 * each write. Reads come from a pending buffer filled by one read after each poll. Bytes sent and
 * received and changes of the modem lines go to an optional recorder, and SetPort and SetParams
 * take effect at once on an open port.
 */
#include "comm/serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "comm/serial_list.h"
#include "platform/snoopy_writer.h"

// 2 or 20 give two stop bits, 3 or 15 give one and a half, and any other value gives one.
int StopBitsCode(int stopBits) {
  switch (stopBits) {
    case 2:
    case 20:
      return kTwoStopBits;
    case 3:
    case 15:
      return kOneAndHalfStopBits;
    default:
      return kOneStopBit;
  }
}

namespace {

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
  }
}

tcflag_t CharacterSize(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

// The receive buffer holds at least one byte, so each read has room.
TSerial::TSerial(int receiveBufferSize, TPathResolver resolver)
    : resolver_(std::move(resolver)),
      pending_(static_cast<std::size_t>(std::max(receiveBufferSize, 1))) {}

TSerial::~TSerial() {
  SetActive(false);
}

std::string TSerial::DevicePath() const {
  return resolver_ ? resolver_(portNumber_) : DefaultPortPath(portNumber_);
}

void TSerial::SetPort(int number) {
  portNumber_ = number;
  portName_ = "COM" + std::to_string(number);
  // An open port is closed and reopened on the new device.
  if (Active()) {
    SetActive(false);
    SetActive(true);
  }
}

void TSerial::SetParams(int baud, int dataBits, char parity, int stopBits) {
  baud_ = baud;
  dataBits_ = dataBits;
  parity_ = parity;
  stopBits_ = StopBitsCode(stopBits);
  if (Active()) {
    ApplyParams();
  }
}

void TSerial::SetActive(bool active) {
  if (active == Active()) {
    return;
  }
  if (active) {
    Open();
  } else {
    Close();
  }
}

void TSerial::Open() {
  lastError_ = 0;
  pendingPos_ = pendingSize_ = 0;
  const std::string path = DevicePath();
  // An empty path leaves the port closed with ENOENT.
  if (path.empty()) {
    lastError_ = ENOENT;
    return;
  }
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    lastError_ = errno;
    return;
  }
  // A port belongs to one program at a time, as on the system it came from.
  ::ioctl(fd_, TIOCEXCL);
  dtrState_ = true;
  rtsState_ = true;
  SetModemLine(TIOCM_DTR, true);
  SetModemLine(TIOCM_RTS, true);
  if (recorder_ != nullptr) {
    ReportLines();
  }
  // Unusable settings close the port again, and lastError_ still holds the error that ApplyParams
  // set.
  if (!ApplyParams()) {
    const int error = lastError_;
    Close();
    lastError_ = error;
    return;
  }
  // The RS-485 mode needs the open descriptor, so it is applied last.
  if (rtsToggle_) {
    ApplyRtsToggle();
  }
}

void TSerial::Close() {
  if (fd_ < 0) {
    return;
  }
  // The lines are dropped before the close, so the recorder sees them low.
  dtrState_ = false;
  rtsState_ = false;
  SetModemLine(TIOCM_DTR, false);
  SetModemLine(TIOCM_RTS, false);
  if (recorder_ != nullptr) {
    ReportLines();
  }
  ::close(fd_);
  fd_ = -1;
  pendingPos_ = pendingSize_ = 0;
}

bool TSerial::ApplyParams() {
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    lastError_ = errno;
    return false;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | CharacterSize(dataBits_);
  // No software flow control and no input parity checking, so XON, XOFF and parity-faulty bytes
  // reach the reader unchanged.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (parity_ == 'E' || parity_ == 'O') {
    tio.c_cflag |= PARENB;
    if (parity_ == 'O') {
      tio.c_cflag |= PARODD;
    }
  }
  // termios knows no one and a half stop bits; the UART makes 1.5 of CSTOPB
  // only with five data bits, so that code asks for CSTOPB too.
  if (stopBits_ != kOneStopBit) {
    tio.c_cflag |= CSTOPB;
  }
  // With VMIN and VTIME at zero, read returns at once with what has arrived, and waiting is left
  // to poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = SpeedOf(baud_);
  // An unlisted rate such as 14400 maps to B0 and is refused with EINVAL.
  if (speed == B0) {
    lastError_ = EINVAL;
    return false;
  }
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

void TSerial::SetRtsToggle(bool on) {
  rtsToggle_ = on;
  if (Active()) {
    ApplyRtsToggle();
  }
}

void TSerial::ApplyRtsToggle() {
  serial_rs485 rs485{};
  driverToggle_ = false;
  if (::ioctl(fd_, TIOCGRS485, &rs485) == 0) {
    if (rtsToggle_) {
      rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
      rs485.flags &= ~SER_RS485_RTS_AFTER_SEND;
    } else {
      rs485.flags &= ~SER_RS485_ENABLED;
    }
    // driverToggle_ becomes true only when the driver accepted RS-485 mode and toggling is wanted.
    driverToggle_ = ::ioctl(fd_, TIOCSRS485, &rs485) == 0 && rtsToggle_;
  }
  if (rtsToggle_ && !driverToggle_) {
    // Without driver support RTS is switched around each write; between
    // writes it must be low or the converter blocks the instrument's reply.
    SetModemLine(TIOCM_RTS, false);
  }
}

void TSerial::SetModemLine(int line, bool on) {
  if (fd_ < 0) {
    return;
  }
  // Pseudo-terminals have no modem lines; the request fails and that is fine.
  int status = 0;
  if (::ioctl(fd_, TIOCMGET, &status) != 0) {
    return;
  }
  // Read, change and write back, so the other modem lines keep their state.
  status = on ? (status | line) : (status & ~line);
  ::ioctl(fd_, TIOCMSET, &status);
}

void TSerial::ReportLines() {
  int status = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &status) != 0) {
    status = 0;
  }
  // Output bits are RTS 0x01, DTR 0x02 and RING 0x08, and input bits are CTS 0x01, DSR 0x02 and CD
  // 0x08. An event is recorded only when a set changes, and a closed port reports its inputs as
  // zero.
  uint8_t output = 0;
  if (rtsState_) {
    output |= 0x01;
  }
  if (dtrState_) {
    output |= 0x02;
  }
  if (status & TIOCM_RNG) {
    output |= 0x08;
  }
  uint8_t input = 0;
  if (status & TIOCM_CTS) {
    input |= 0x01;
  }
  if (status & TIOCM_DSR) {
    input |= 0x02;
  }
  if (status & TIOCM_CAR) {
    input |= 0x08;
  }
  if (output != lastOutputLines_) {
    recorder_->RecordEvent(kSnoopyOutputLines, output);
    lastOutputLines_ = output;
  }
  if (input != lastInputLines_) {
    recorder_->RecordEvent(kSnoopyInputLines, input);
    lastInputLines_ = input;
  }
}

bool TSerial::WriteAll(std::string_view bytes) {
  std::size_t done = 0;
  // Loops over partial writes and retries EINTR; a write that returns zero is stored as EIO.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      // A full output queue drains at line speed; a second without progress
      // means the line is stuck.
      if (::poll(&p, 1, 1000) > 0 && (p.revents & POLLOUT) != 0) {
        continue;
      }
      lastError_ = EAGAIN;
      return false;
    }
    lastError_ = n < 0 ? errno : EIO;
    return false;
  }
  return true;
}

void TSerial::Send(std::string_view bytes) {
  if (fd_ < 0) {
    return;
  }
  const bool softToggle = rtsToggle_ && !driverToggle_;
  if (softToggle) {
    SetModemLine(TIOCM_RTS, true);
  }
  // The recorder sees RTS rise and fall around each write in both the driver and the software
  // toggle mode.
  if (recorder_ != nullptr && rtsToggle_) {
    rtsState_ = true;
    ReportLines();
  }
  WriteAll(bytes);
  if (recorder_ != nullptr) {
    for (const char c : bytes) {
      recorder_->RecordEvent(kSnoopySent, static_cast<uint8_t>(c));
    }
  }
  if (softToggle) {
    // The last stop bit must leave the wire before the driver turns off.
    ::tcdrain(fd_);
    SetModemLine(TIOCM_RTS, false);
  }
  if (recorder_ != nullptr && rtsToggle_) {
    rtsState_ = false;
    ReportLines();
  }
}

bool TSerial::ReceiveByte(uint8_t& byte) {
  // Waits at most 1 ms, while ReceiveBufferedByte takes only bytes that have already arrived.
  return TakeByte(byte, 1);
}

bool TSerial::ReceiveBufferedByte(uint8_t& byte) {
  return TakeByte(byte, 0);
}

bool TSerial::WaitForInput(int timeoutMs) {
  if (fd_ < 0) {
    return false;
  }
  // While the port is open this returns true whether or not input came; it returns false only when
  // the port is closed.
  if (pendingPos_ < pendingSize_) {
    return true;
  }
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) > 0) {
    // About two characters' time (10 bits each), at least 1 ms.
    const int gatherMs = std::clamp(baud_ > 0 ? 20000 / baud_ : 1, 1, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(gatherMs));
  }
  return true;
}

bool TSerial::TakeByte(uint8_t& byte, int waitMs) {
  if (fd_ < 0) {
    return false;
  }
  // The buffer is refilled only once it is empty, by a single read of up to its full size.
  if (pendingPos_ == pendingSize_) {
    pendingPos_ = pendingSize_ = 0;
    const auto start = std::chrono::steady_clock::now();
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs);
    if (ready > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = ::read(fd_, pending_.data(), pending_.size());
      if (n > 0) {
        pendingSize_ = static_cast<std::size_t>(n);
      }
    }
    if (pendingSize_ == 0) {
      if (ready > 0) {
        // A hung-up line answers poll at once; keep the wait so that callers
        // waiting for a deadline do not spin.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(waitMs));
      }
      return false;
    }
  }
  byte = pending_[pendingPos_++];
  if (recorder_ != nullptr) {
    recorder_->RecordEvent(kSnoopyReceived, byte);
    ReportLines();
  }
  return true;
}

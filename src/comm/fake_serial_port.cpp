/*
 * Scripted port for tests: Queue and QueueSpaced stamp each byte with the fake clock time it
 * becomes readable, Send records what the master wrote and hands it to the responder, and the
 * receive calls take due bytes or advance the clock. A recorder, when set, sees line changes and
 * every sent and received byte.
 */
#include "comm/fake_serial_port.h"

#include "platform/snoopy_writer.h"

void TFakeSerialPort::SetPort(int number) {
  portNumber_ = number;
  // A port change while open reopens it, which counts as another open.
  if (active_) {
    SetActive(false);
    SetActive(true);
  }
}

void TFakeSerialPort::SetParams(int baud, int dataBits, char parity, int stopBits) {
  baud_ = baud;
  dataBits_ = dataBits;
  parity_ = parity;
  stopBits_ = StopBitsCode(stopBits);
}

void TFakeSerialPort::SetActive(bool active) {
  if (active == active_) {
    return;
  }
  // A scripted open failure keeps the port closed and puts the code in LastError; a later
  // successful open does not clear it.
  if (active && openError_ != 0) {
    lastError_ = openError_;
    return;
  }
  active_ = active;
  if (active) {
    ++opens_;
  }
  if (recorder_ != nullptr) {
    recorder_->RecordEvent(kSnoopyOutputLines, active ? 0x03 : 0x00);
  }
}

void TFakeSerialPort::Send(std::string_view bytes) {
  if (!active_) {
    return;
  }
  sent_.append(bytes);
  writes_.emplace_back(bytes);
  if (recorder_ != nullptr) {
    for (const char c : bytes) {
      recorder_->RecordEvent(kSnoopySent, static_cast<uint8_t>(c));
    }
  }
  if (responder_) {
    responder_(*this, bytes);
  }
}

bool TFakeSerialPort::ReceiveByte(uint8_t& byte) {
  return TakeByte(byte, 1);
}

bool TFakeSerialPort::ReceiveBufferedByte(uint8_t& byte) {
  return TakeByte(byte, 0);
}

bool TFakeSerialPort::TakeByte(uint8_t& byte, int waitMs) {
  if (!active_) {
    return false;
  }
  const uint32_t now = clock_.Milliseconds();
  // The signed difference keeps the comparison right when the 32-bit millisecond count wraps; each
  // miss advances the clock by WaitMs, 1 ms for ReceiveByte and none for ReceiveBufferedByte.
  if (incoming_.empty() || static_cast<int32_t>(incoming_.front().at - now) > 0) {
    clock_.Advance(waitMs);
    return false;
  }
  byte = incoming_.front().byte;
  incoming_.pop_front();
  if (recorder_ != nullptr) {
    recorder_->RecordEvent(kSnoopyReceived, byte);
  }
  return true;
}

void TFakeSerialPort::Queue(std::string_view bytes, int delayMs) {
  uint32_t at = clock_.Milliseconds() + static_cast<uint32_t>(delayMs);
  // Bytes never overtake those queued before them.
  if (!incoming_.empty() && static_cast<int32_t>(incoming_.back().at - at) > 0) {
    at = incoming_.back().at;
  }
  for (const char c : bytes) {
    incoming_.push_back({at, static_cast<uint8_t>(c)});
  }
}

void TFakeSerialPort::QueueSpaced(std::string_view bytes, int gapMs) {
  int delay = 0;
  for (const char c : bytes) {
    // The clock does not move inside the loop, so with GapMs 5 the bytes are due at now, now+5,
    // now+10, unless earlier bytes are due later.
    Queue(std::string_view(&c, 1), delay);
    delay += gapMs;
  }
}

void TFakeSerialPort::ClearSent() {
  sent_.clear();
  writes_.clear();
}

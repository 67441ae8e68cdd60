#pragma once

// A serial port for tests: the instrument side is scripted. Bytes queued
// for the master become readable at a given time of the fake clock; every
// 1 ms receive wait without a byte advances that clock, so time-outs pass
// without sleeping. A responder sees each write and may queue the answer.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/serial_port.h"
#include "comm/ticks.h"

class TFakeSerialPort : public ISerialPort {
 public:
  using TResponder = std::function<void(TFakeSerialPort& port, std::string_view sent)>;

  explicit TFakeSerialPort(TFakeTickClock& clock) : clock_(clock) {}

  void SetPort(int number) override;
  int PortNumber() const override { return portNumber_; }
  void SetParams(int baud, int dataBits, char parity, int stopBits) override;
  void SetActive(bool active) override;
  bool Active() const override { return active_; }
  void SetRtsToggle(bool on) override { rtsToggle_ = on; }
  void Send(std::string_view bytes) override;
  bool ReceiveByte(uint8_t& byte) override;
  bool ReceiveBufferedByte(uint8_t& byte) override;
  int LastError() const override { return lastError_; }
  void SetRecorder(ITrafficRecorder* recorder) override { recorder_ = recorder; }

  // Scripting.
  void SetResponder(TResponder responder) { responder_ = std::move(responder); }
  // Readable DelayMs after now.
  void Queue(std::string_view bytes, int delayMs = 0);
  // Every byte of Bytes, one after the other, GapMs apart.
  void QueueSpaced(std::string_view bytes, int gapMs);
  void FailOpen(int error) { openError_ = error; }
  std::size_t Unread() const { return incoming_.size(); }

  // What the master did.
  const std::string& Sent() const { return sent_; }
  const std::vector<std::string>& Writes() const { return writes_; }
  void ClearSent();
  int Baud() const { return baud_; }
  int DataBits() const { return dataBits_; }
  char Parity() const { return parity_; }
  int StopBits() const { return stopBits_; }
  bool RtsToggle() const { return rtsToggle_; }
  int Opens() const { return opens_; }

  TFakeTickClock& Clock() { return clock_; }

 private:
  bool TakeByte(uint8_t& byte, int waitMs);
  struct TTimedByte {
    uint32_t at;
    uint8_t byte;
  };

  TFakeTickClock& clock_;
  TResponder responder_;
  ITrafficRecorder* recorder_ = nullptr;
  std::deque<TTimedByte> incoming_;
  std::string sent_;
  std::vector<std::string> writes_;
  int portNumber_ = 1;
  int baud_ = 9600;
  int dataBits_ = 8;
  char parity_ = 'N';
  int stopBits_ = kOneStopBit;
  bool rtsToggle_ = false;
  bool active_ = false;
  int opens_ = 0;
  int openError_ = 0;
  int lastError_ = 0;
};

#pragma once

// The byte pipe to the instrument bus. TSerial drives a real port through
// termios; TFakeSerialPort stands in for it in tests. The link protocol only
// ever sees this interface.

#include <cstdint>
#include <string_view>

// Receives what the port sees; the traffic recorder implements it. Kinds as
// the recorder defines them: 1 byte sent, 2 output lines, 4 byte received,
// 5 input lines.
class ITrafficRecorder {
 public:
  virtual ~ITrafficRecorder() = default;
  virtual void RecordEvent(int kind, uint8_t value) = 0;
};

// Stop-bit codes as the port stores them.
inline constexpr int kOneStopBit = 0;
inline constexpr int kOneAndHalfStopBits = 1;
inline constexpr int kTwoStopBits = 2;

// 1 or 10 -> one, 2 or 20 -> two, 3 or 15 -> one and a half, else one.
int StopBitsCode(int stopBits);

class ISerialPort {
 public:
  virtual ~ISerialPort() = default;

  // "COM" + Number; an open port is reopened on the new number.
  virtual void SetPort(int number) = 0;
  virtual int PortNumber() const = 0;
  // StopBits as given to StopBitsCode; applied at once when open.
  virtual void SetParams(int baud, int dataBits, char parity, int stopBits) = 0;
  // Acts only on a change.
  virtual void SetActive(bool active) = 0;
  virtual bool Active() const = 0;
  // RS-485 two-wire: RTS high only while sending.
  virtual void SetRtsToggle(bool on) = 0;
  virtual void Send(std::string_view bytes) = 0;
  // Waits at most 1 ms for one byte.
  virtual bool ReceiveByte(uint8_t& byte) = 0;
  // One byte only if it has already arrived; never waits. Ports that cannot
  // tell wait as ReceiveByte does, which is slower but drops the same bytes.
  virtual bool ReceiveBufferedByte(uint8_t& byte) { return ReceiveByte(byte); }
  // Waits at most TimeoutMs for input, then lets a few more bytes arrive, so
  // that waiting for a reply on a slow line wakes the caller once per few
  // bytes instead of once per byte. False when the port cannot wait (the
  // caller paces itself then).
  virtual bool WaitForInput(int timeoutMs) {
    (void)timeoutMs;
    return false;
  }
  // 0 = none.
  virtual int LastError() const = 0;
  // Not owned; nullptr stops recording.
  virtual void SetRecorder(ITrafficRecorder* recorder) = 0;
};

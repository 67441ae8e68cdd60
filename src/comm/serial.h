#pragma once

// A serial port on the POSIX termios layer: raw 8-bit bytes, no flow
// control, modem lines for the traffic record. Ports are named by number
// ("COM" + n); a resolver maps the number to a device path.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/serial_port.h"

class TSerial : public ISerialPort {
 public:
  using TPathResolver = std::function<std::string(int number)>;

  // An empty resolver maps numbers with DefaultPortPath.
  explicit TSerial(int receiveBufferSize = 4096, TPathResolver resolver = {});
  ~TSerial() override;
  TSerial(const TSerial&) = delete;
  TSerial& operator=(const TSerial&) = delete;

  void SetPort(int number) override;
  int PortNumber() const override { return portNumber_; }
  void SetParams(int baud, int dataBits, char parity, int stopBits) override;
  void SetActive(bool active) override;
  bool Active() const override { return fd_ >= 0; }
  void SetRtsToggle(bool on) override;
  void Send(std::string_view bytes) override;
  bool ReceiveByte(uint8_t& byte) override;
  bool ReceiveBufferedByte(uint8_t& byte) override;
  bool WaitForInput(int timeoutMs) override;
  int LastError() const override { return lastError_; }
  void SetRecorder(ITrafficRecorder* recorder) override { recorder_ = recorder; }

  const std::string& PortName() const { return portName_; }
  // The device the current number resolves to.
  std::string DevicePath() const;
  int Baud() const { return baud_; }
  int DataBits() const { return dataBits_; }
  char Parity() const { return parity_; }
  int StopBits() const { return stopBits_; }
  bool RtsToggle() const { return rtsToggle_; }
  // True when the driver switches RTS itself (TIOCSRS485).
  bool DriverRtsToggle() const { return driverToggle_; }

 private:
  bool TakeByte(uint8_t& byte, int waitMs);
  void Open();
  void Close();
  bool ApplyParams();
  void ApplyRtsToggle();
  void SetModemLine(int line, bool on);
  void ReportLines();
  bool WriteAll(std::string_view bytes);

  TPathResolver resolver_;
  ITrafficRecorder* recorder_ = nullptr;
  int fd_ = -1;
  std::string portName_ = "COM1";
  int portNumber_ = 1;
  int baud_ = 9600;
  int dataBits_ = 8;
  int stopBits_ = kOneStopBit;
  char parity_ = 'N';
  bool rtsToggle_ = false;
  bool driverToggle_ = false;
  bool dtrState_ = false;
  bool rtsState_ = false;
  uint8_t lastOutputLines_ = 0;
  uint8_t lastInputLines_ = 0;
  int lastError_ = 0;
  // Bytes already read from the device but not yet taken; reading in
  // chunks keeps the per-byte cost to a copy.
  std::vector<uint8_t> pending_;
  std::size_t pendingPos_ = 0;
  std::size_t pendingSize_ = 0;
};

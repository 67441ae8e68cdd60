#pragma once

// The link to the instrument bus: one per program, opened by whatever
// operation talks to instruments and closed when it is done. Exactly one
// thread uses it at a time; it has no lock.
//
// Replies land in the calling thread's reply token buffer.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comm/link_machine.h"
#include "comm/serial_port.h"
#include "comm/ticks.h"

class IUserPrompts;

// What the link needs of the user settings: it publishes its state as
// SampleMode (-1 open for other work, 0 closed) and never sends the
// command codes listed in Omit.
class ILinkUserSettings {
 public:
  virtual ~ILinkUserSettings() = default;
  virtual void SetSampleMode(int mode) = 0;
  // Upper case.
  virtual std::string Omit() const = 0;
};

// A stand-alone holder, for programs without the user settings file.
class TLinkUserSettings : public ILinkUserSettings {
 public:
  void SetSampleMode(int mode) override { sampleMode_ = mode; }
  std::string Omit() const override { return omit_; }
  int SampleMode() const { return sampleMode_; }
  // Stored upper case.
  void SetOmit(std::string_view omit);

 private:
  int sampleMode_ = 0;
  std::string omit_;
};

// The command batch window as the link sees it.
class ILinkBatch {
 public:
  virtual ~ILinkBatch() = default;
  virtual bool Showing() const = 0;
  // One step of progress; lets the user interface catch up.
  virtual void Step(int delta) = 0;
  // An error under "Abbruch bei Fehler": shows it and disarms the link.
  virtual void ShowError() = 0;
};

bool IsLinkError(int code);
// "NO ERROR" .. "ERROR: REPLY TOO LONG"; empty for unknown codes.
QString LinkResultText(int code);

class TLink {
 public:
  using TPortFactory = std::function<std::unique_ptr<ISerialPort>()>;

  TLink(TPortFactory portFactory, IUserPrompts& prompts, TTickClock& clock = SystemTickClock());
  ~TLink();
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;

  // Not owned; any of them may be nullptr.
  void SetUserSettings(ILinkUserSettings* settings) { settings_ = settings; }
  // Also reaches an open port, so that a recorder withdrawn before it is
  // destroyed is never called again, not even by the closing of the port.
  void SetRecorder(ITrafficRecorder* recorder);
  void SetBatch(ILinkBatch* batch) { batch_ = batch; }

  void ConfigureLink(const TLinkConfig& config);
  const TLinkConfig& Config() const { return config_; }

  // Mode 1 runs transfers without the 1 ms pause between steps. True when
  // the link is open and armed afterwards.
  bool OpenLink(int retries, int mode);
  void CloseLink();
  bool LinkOpen() const { return port_ != nullptr; }
  // -1 = the configured rate.
  void SetLinkBaud(int baud);

  // Transfers allowed. Disarming makes every transfer fail at once without
  // traffic; the batch window does so on an error abort or a cancel.
  bool Armed() const { return armed_; }
  void SetArmed(bool armed) { armed_ = armed; }
  bool AbortOnError() const { return config_.AbortOnError; }

  bool SendCommand(int address, std::string_view command);
  bool QueryCommand(int address, std::string_view command);
  // After a multi-block query: 1 a further block arrived, -1 it failed,
  // 0 no further block.
  int ReceiveNextBlock();
  int LastLinkResult() const { return machine_.Result(); }
  // False when the last transfer put nothing on the line: its command is
  // listed in Omit (result 0) or too long for a frame (result 3).
  bool LastTransferSent() const { return machine_.SendCount() > 0; }

  bool ProbeAddress(int address);
  bool AdaptInterface(int address);
  std::string BuildInterfaceCommand(int address) const;
  void ReselectProgram(int address);
  void InitialiseProgram(int address);

  // The port while the link is open (for tests and tools).
  ISerialPort* Port() const { return port_.get(); }

 private:
  class TWire : public ILinkWire {
   public:
    explicit TWire(TLink& link) : link_(link) {}
    void Send(std::string_view bytes) override;
    void Purge(bool waitForSilence) override;
    void Deliver(std::string_view reply) override;

   private:
    TLink& link_;
  };

  bool Transfer(int address, std::string_view command, bool expectReply);
  void RunSteps(bool pause);
  void LinkStep();
  void Purge(bool waitForSilence);
  void PublishSampleMode(int mode);

  TPortFactory portFactory_;
  IUserPrompts& prompts_;
  TTickClock& clock_;
  ILinkUserSettings* settings_ = nullptr;
  ITrafficRecorder* recorder_ = nullptr;
  ILinkBatch* batch_ = nullptr;

  TLinkConfig config_;
  std::unique_ptr<ISerialPort> port_;
  int retries_ = 0;
  bool pollPause_ = true;
  bool armed_ = false;

  TWire wire_{*this};
  TLinkMachine machine_{wire_, clock_, config_};
};

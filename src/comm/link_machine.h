#pragma once

// The master side of the instrument bus: frames, block check and the
// byte-driven receive state machine of one transfer. The machine is fed
// bytes and asked about its deadline; what it sends and what it hands over
// goes through ILinkWire, so it never touches a port itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/ticks.h"

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kEnq = 0x05;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// Link results; 1..3 are warnings, 4 and above errors.
inline constexpr int kLinkNoError = 0;
inline constexpr int kLinkNoBlockcheck = 1;
inline constexpr int kLinkNoCleanup = 2;
inline constexpr int kLinkNotAccepted = 3;
inline constexpr int kLinkBadBlockcheck = 4;
inline constexpr int kLinkTimeOut = 5;
inline constexpr int kLinkNoAnswer = 6;
inline constexpr int kLinkNoResponse = 7;
inline constexpr int kLinkStacked = 8;
// A reply block the buffer cannot hold whole; cutting it would hand on a
// reply that looks complete but is not.
inline constexpr int kLinkReplyTooLong = 9;

// Transfer states.
inline constexpr int kStateMoreBlocks = -2;
inline constexpr int kStateDone = -1;
inline constexpr int kStateIdle = 0;
inline constexpr int kStateAwaitAck = 1;
inline constexpr int kStateAwaitStx = 2;
inline constexpr int kStateReceiving = 3;
inline constexpr int kStateAwaitBcc = 4;
inline constexpr int kStateAwaitEnd = 5;

// Time-outs in milliseconds.
inline constexpr int kAnswerTimeoutMs = 500;
inline constexpr int kByteTimeoutMs = 200;
inline constexpr int kInitialiseTimeoutMs = 2000;
inline constexpr int kMaxRequestTries = 3;
inline constexpr int kMaxPolls = 3;

// The frame buffer: a request frame and a reply block must fit.
inline constexpr std::size_t kLinkBufferSize = 255;

// Interface settings of the link, kept across opens.
struct TLinkConfig {
  int Port = 1;        // <= 0: no link
  int Connection = 0;  // 0 RS-232, 1 RS-485 two-wire, 2 RS-485 four-wire
  int Baud = 9600;
  char Parity = 'N';
  bool Blockcheck = true;
  bool AbortOnError = false;
  friend bool operator==(const TLinkConfig&, const TLinkConfig&) = default;
};

// XOR of every byte, bit 7 set; over the text after STX and the ETX.
uint8_t BlockCheck(std::string_view bytes);
// The bus address with at least two digits.
std::string AddressText(int address);
std::string RequestFrame(int address, std::string_view command);
std::string PollFrame(int address);
std::string ProbeFrame(int address);
// "wu" with connection, baud, parity pair, address and block check.
std::string BuildInterfaceCommand(const TLinkConfig& config, int address);
// The bare commands whose replies span several blocks, in any case.
bool IsMultiBlockCommand(std::string_view command);

class ILinkWire {
 public:
  virtual ~ILinkWire() = default;
  virtual void Send(std::string_view bytes) = 0;
  // Drops what the line still holds before the next request. With
  // WaitForSilence it reads until no byte arrives within 1 ms; without, it
  // drops only what has already arrived.
  virtual void Purge(bool waitForSilence) = 0;
  // A reply block accepted from the instrument.
  virtual void Deliver(std::string_view reply) = 0;
};

class TLinkMachine {
 public:
  TLinkMachine(ILinkWire& wire, const TTickClock& clock, const TLinkConfig& config)
      : wire_(wire), clock_(clock), config_(config) {}

  // Command codes never sent (upper case); a code found anywhere in it ends
  // the transfer at once with result 0.
  void SetOmit(std::string omit) { omit_ = std::move(omit); }

  // Resets the transfer and builds the request; state 0, or -1 when the
  // command is omitted or its frame would not fit the buffer (result 3).
  void Prepare(int address, std::string_view command, bool expectReply);
  // State 0 -> 1.
  void SendRequest();
  void Feed(uint8_t byte);
  // Applies the time-out of the current state once its deadline passed.
  void CheckTimeout();
  // Receiving the next block of a multi-block reply whose STX was taken.
  void BeginReply();

  int State() const { return state_; }
  int Result() const { return result_; }
  int SendCount() const { return sendCount_; }
  int PollCount() const { return pollCount_; }
  bool MultiBlock() const { return multiBlock_; }
  int Address() const { return address_; }
  // Someone used the port behind the machine's back (probe, "ip", a new
  // baud rate): the next request waits for silence first.
  void LineDisturbed() { lineQuiet_ = false; }

 private:
  void SendPoll();
  void Finish(int result) {
    result_ = result;
    state_ = kStateDone;
    lineQuiet_ = result == kLinkNoError;
  }
  void AcceptBlock();
  // A block that overflowed the buffer: rejected with NAK.
  void RejectLongBlock();
  void SendByte(uint8_t byte);

  ILinkWire& wire_;
  const TTickClock& clock_;
  const TLinkConfig& config_;
  std::string omit_;

  int result_ = 0;
  int state_ = kStateDone;
  int sendCount_ = 0;
  int pollCount_ = 0;
  uint32_t deadline_ = 0;
  bool expectReply_ = false;
  bool multiBlock_ = false;
  int address_ = 0;
  // The last transfer ended as the protocol says (EOT or a plain ACK), so
  // the instrument has nothing left to send. Waiting 1 ms for silence before
  // every request would cost a third of the wire time of a parameter
  // transfer; after a failure it is still needed to let stray bytes pass.
  bool lineQuiet_ = false;
  std::string buffer_;
  // Reply bytes beyond the buffer; they still count for the block check.
  std::size_t overflow_ = 0;
  uint8_t bcc_ = 0;
};

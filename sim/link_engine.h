#pragma once

// The instrument's side of the block protocol: it is fed the bytes that
// arrive on the line and the clock, and collects the bytes it answers with.
// It knows no port, so tests drive it directly with byte sequences.
//
// Frames from the master: EOT, two address digits, two letters, then
//   "sr" ENQ                      probe (answered with ACK)
//   "sr" STX text ETX [BCC]       request (ACK, or NAK on a bad block check)
//   "po" ENQ                      poll (reply block, or EOT when nothing waits)
// A reply block is STX text ETX [BCC]; after the master's ACK the next block
// or EOT follows; a NAK or silence from the master drops the reply.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/faults.h"

namespace trivalon::sim {

using TMillis = int64_t;

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kEnq = 0x05;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// A frame that pauses longer than this between two bytes is given up.
inline constexpr TMillis kFrameGapMs = 500;
// How long a sent reply block waits for the master's ACK or NAK, on top of
// the time the block needs on the line.
inline constexpr TMillis kReplyAckMs = 1000;
// The longest command text the instrument takes; the master's 255-byte
// frame buffer leaves 247 characters.
inline constexpr std::size_t kMaxCommandLength = 247;

// The speed and parity the master set on the line.
struct TLineSettings {
  int Baud = 9600;
  char Parity = 'N';
};

// XOR of the bytes after STX up to and including ETX, with bit 7 set.
uint8_t BlockCheck(std::string_view textAndEtx);
// STX, text, ETX and, with blockCheck, the block check character.
std::string ReplyBlockBytes(std::string_view text, bool blockCheck);

struct TCommandResult {
  enum class TKind { Ack, Nak, Reply };
  TKind Kind = TKind::Ack;
  std::vector<std::string> Blocks;  // Reply: one text per block

  static TCommandResult Accepted() { return {TKind::Ack, {}}; }
  static TCommandResult Refused() { return {TKind::Nak, {}}; }
  static TCommandResult Text(std::string text) { return {TKind::Reply, {std::move(text)}}; }
  static TCommandResult MultiBlock(std::vector<std::string> blocks) {
    return {TKind::Reply, std::move(blocks)};
  }
};

// What the engine addresses: the instrument that executes commands.
class ICommandTarget {
 public:
  virtual ~ICommandTarget() = default;
  virtual TCommandResult Execute(std::string_view command, TMillis now) = 0;
};

// The part of the interface settings the protocol needs; owned by the
// instrument and read on every frame, so that "wu" takes effect at once.
struct TLinkSettings {
  int Address = 1;
  bool BlockCheck = true;
  int Baud = 9600;
};

// Receives one transcript line per event: "tx" lines with the bytes sent in
// hexadecimal, "--" lines for what the instrument did without sending.
using TTranscriptSink = std::function<void(TMillis now, std::string_view event)>;

class TLinkEngine {
 public:
  TLinkEngine(ICommandTarget& target, const TLinkSettings& settings, TFaultPlan& faults);

  void Feed(uint8_t byte, TMillis now);
  void Feed(std::string_view bytes, TMillis now);
  // Bytes that arrived at a foreign baud rate or parity: the receiver sees
  // garbage and loses any frame in progress.
  void LineNoise(TMillis now);
  void Tick(TMillis now);

  std::string TakeOutput();
  bool ReplyPending() const { return !Blocks.empty(); }
  void SetTranscript(TTranscriptSink sink) { Transcript = std::move(sink); }

 private:
  enum class TRx { Hunt, Address, Letters, Select, Text, Bcc };

  void Complete(bool blockCheckOk, TMillis now);
  void Poll(TMillis now);
  void SendBlock(TMillis now);
  void OnMasterAnswer(uint8_t byte, TMillis now);
  void DropReply(std::string_view why, TMillis now);
  // Sends bytes through the line faults; the transcript gets them in hex.
  void Emit(std::string_view bytes, TMillis now, const std::string& what);
  void Emit(uint8_t control, TMillis now, const std::string& what);
  void Note(TMillis now, const std::string& event);

  ICommandTarget& Target;
  const TLinkSettings& Settings;
  TFaultPlan& Faults;
  TTranscriptSink Transcript;
  std::string Output;

  TRx Rx = TRx::Hunt;
  TMillis LastByte = 0;
  std::string Field;
  std::string Letters;
  std::string Text;
  bool Addressed = false;
  bool Overlong = false;
  uint8_t Xor = 0;

  std::vector<std::string> Blocks;
  std::size_t BlockIndex = 0;
  std::string ReplyCommand;
  bool AwaitingAck = false;
  TMillis AckDeadline = 0;
  bool SilentPolls = false;
  int BreakAfter = -1;
};

// Readable form of line bytes for transcripts: printable characters as they
// are, control characters by name, others as <hex>.
std::string DescribeBytes(std::string_view bytes);

}  // namespace trivalon::sim

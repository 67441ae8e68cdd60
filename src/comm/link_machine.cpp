/*
 * Builds the bus frames and runs one master transfer as a state machine that is fed one byte at a
 * time. Prepare resets the transfer and builds the request, and SendRequest sends it and waits for
 * ACK. On a query the ACK leads to polls, and an STX starts a reply block. ETX, plus the block
 * check when configured, accepts the block with ACK. Then EOT ends the transfer, or a further STX
 * marks another block of a multi-block reply. The owner calls CheckTimeout to apply each state's
 * deadline, and Finish records the result and whether the line was left quiet.
 */
#include "comm/link_machine.h"

#include <algorithm>
#include <cctype>

#include "platform/log_message.h"

// XOR of all bytes with bit 7 forced on; for example 0x41 then ETX 0x03 gives 0x42, sent as 0xC2.
uint8_t BlockCheck(std::string_view bytes) {
  uint8_t bcc = 0;
  for (const char c : bytes) {
    bcc ^= static_cast<uint8_t>(c);
  }
  return bcc | 0x80;
}

std::string AddressText(int address) {
  std::string text = std::to_string(address);
  // Only a single-digit non-negative address is padded: 5 gives "05", 12 stays "12" and -3 stays
  // "-3".
  if (address >= 0 && text.size() < 2) {
    text.insert(0, "0");
  }
  return text;
}

std::string RequestFrame(int address, std::string_view command) {
  std::string frame;
  frame.reserve(command.size() + 9);
  frame.push_back(static_cast<char>(kEot));
  frame += AddressText(address);
  frame += "sr";
  frame.push_back(static_cast<char>(kStx));
  // Offset of the first command byte, so the check covers the command and ETX but not EOT,
  // address, "sr" or STX.
  const std::size_t text = frame.size();
  frame += command;
  frame.push_back(static_cast<char>(kEtx));
  // Computed after ETX is appended, so ETX is part of the check, as the receive side counts it
  // too.
  frame.push_back(static_cast<char>(BlockCheck(std::string_view(frame).substr(text))));
  return frame;
}

std::string PollFrame(int address) {
  return std::string(1, static_cast<char>(kEot)) + AddressText(address) + "po" +
         static_cast<char>(kEnq);
}

std::string ProbeFrame(int address) {
  return std::string(1, static_cast<char>(kEot)) + AddressText(address) + "sr" +
         static_cast<char>(kEnq);
}

std::string BuildInterfaceCommand(const TLinkConfig& config, int address) {
  // E gives "1 0", O gives "1 1", and any other parity letter gives "0 0"; for example connection
  // 0, 9600 baud, N, address 5 and block check on give "wu 0 9600 0 0 5 1".
  const char* parity = config.Parity == 'E' ? "1 0" : (config.Parity == 'O' ? "1 1" : "0 0");
  return "wu " + std::to_string(config.Connection) + " " + std::to_string(config.Baud) + " " +
         parity + " " + std::to_string(address) + " " + (config.Blockcheck ? "1" : "0");
}

bool IsMultiBlockCommand(std::string_view command) {
  // Only a bare two-letter code counts, so "gv" matches but "GV 1" does not.
  if (command.size() != 2) {
    return false;
  }
  std::string code(command);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return code == "GV" || code == "QC" || code == "KX" || code == "KY";
}

void TLinkMachine::Prepare(int address, std::string_view command, bool expectReply) {
  multiBlock_ = false;
  result_ = kLinkNoError;
  state_ = kStateIdle;
  sendCount_ = 0;
  pollCount_ = 0;
  deadline_ = 0;
  expectReply_ = false;
  address_ = 0;
  buffer_.clear();
  overflow_ = 0;
  bcc_ = 0;

  // The command code is matched as a substring of the omit string, so with omit "ABCD" the code
  // "BC" is also skipped. An empty command skips the check, and an omitted command ends with
  // SendCount 0 and result 0.
  std::string code(command.substr(0, 2));
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!code.empty() && omit_.find(code) != std::string::npos) {
    state_ = kStateDone;
    return;
  }
  address_ = address;
  buffer_ = RequestFrame(address, command);
  if (buffer_.size() > kLinkBufferSize) {
    // Longer than the frame buffer holds: refused rather than cut, since a
    // cut command could mean something else to the instrument.
    buffer_.clear();
    Finish(kLinkNotAccepted);
    return;
  }
  // Set only after the frame fits, so a refused or omitted command never expects a reply.
  expectReply_ = expectReply;
  multiBlock_ = expectReply && IsMultiBlockCommand(command);
}

void TLinkMachine::SendRequest() {
  // A repeat after NAK waits too: the instrument may still be talking.
  wire_.Purge(!lineQuiet_ || sendCount_ > 0);
  // The line counts as quiet again only when Finish ends with no error.
  lineQuiet_ = false;
  ++sendCount_;
  wire_.Send(buffer_);
  deadline_ = Deadline(kAnswerTimeoutMs, clock_);
  state_ = kStateAwaitAck;
}

void TLinkMachine::SendPoll() {
  // The first poll follows the instrument's ACK at once; a repeated one
  // follows a time-out.
  wire_.Purge(pollCount_ > 0);
  ++pollCount_;
  wire_.Send(PollFrame(address_));
  deadline_ = Deadline(kAnswerTimeoutMs, clock_);
  state_ = kStateAwaitStx;
}

void TLinkMachine::BeginReply() {
  buffer_.clear();
  overflow_ = 0;
  bcc_ = 0;
  deadline_ = Deadline(kByteTimeoutMs, clock_);
  state_ = kStateReceiving;
}

void TLinkMachine::SendByte(uint8_t byte) {
  const char c = static_cast<char>(byte);
  wire_.Send(std::string_view(&c, 1));
}

// The block is handed over before the ACK, and the machine then waits for EOT or another STX.
void TLinkMachine::AcceptBlock() {
  wire_.Deliver(buffer_);
  SendByte(kAck);
  deadline_ = Deadline(kAnswerTimeoutMs, clock_);
  state_ = kStateAwaitEnd;
}

void TLinkMachine::RejectLongBlock() {
  // The reported size includes the dropped bytes: 255 kept plus 10 over gives 265.
  LogMessage(kLevelError,
             "Protocol: REPLY TOO LONG (" + std::to_string(buffer_.size() + overflow_) + " bytes)");
  SendByte(kNak);
  Finish(kLinkReplyTooLong);
}

// A byte that the current state does not expect is ignored, so noise before ACK or STX leaves the
// deadline running.
void TLinkMachine::Feed(uint8_t byte) {
  switch (state_) {
    case kStateAwaitAck:
      if (byte == kAck) {
        if (expectReply_) {
          SendPoll();
        } else {
          Finish(kLinkNoError);
        }
      } else if (byte == kNak) {
        // sendCount_ includes the first send, so with three tries a NAK after the third send ends
        // with result 3.
        if (sendCount_ >= kMaxRequestTries) {
          Finish(kLinkNotAccepted);
        } else {
          SendRequest();
        }
      }
      break;
    case kStateAwaitStx:
      if (byte == kStx) {
        BeginReply();
      }
      break;
    case kStateReceiving:
      // Each byte renews the 200 ms gap deadline, so a long block never times out as a whole.
      deadline_ = Deadline(kByteTimeoutMs, clock_);
      bcc_ ^= byte;
      if (byte != kEtx) {
        if (buffer_.size() < kLinkBufferSize) {
          buffer_.push_back(static_cast<char>(byte));
        } else {
          ++overflow_;
        }
      } else if (config_.Blockcheck) {
        // Even a block too long is read to its end, so that the line is
        // quiet when the transfer ends and a retry starts clean.
        bcc_ |= 0x80;
        state_ = kStateAwaitBcc;
      } else if (overflow_ > 0) {
        RejectLongBlock();
      } else {
        AcceptBlock();
      }
      break;
    case kStateAwaitBcc:
      if (byte == bcc_) {
        if (overflow_ > 0) {
          RejectLongBlock();
        } else {
          AcceptBlock();
        }
      } else {
        SendByte(kNak);
        Finish(kLinkBadBlockcheck);
      }
      break;
    case kStateAwaitEnd:
      if (byte == kStx) {
        if (multiBlock_) {
          // State -2 lies below idle, so CheckTimeout ignores it until BeginReply is called for
          // the next block.
          result_ = kLinkNoError;
          state_ = kStateMoreBlocks;
        } else {
          Finish(kLinkStacked);
        }
      } else if (byte == kEot) {
        Finish(kLinkNoError);
      }
      break;
    default:
      break;
  }
}

void TLinkMachine::CheckTimeout() {
  // Idle, done and more-blocks states carry no deadline.
  if (state_ <= kStateIdle || !DeadlinePassed(deadline_, clock_)) {
    return;
  }
  switch (state_) {
    case kStateAwaitAck:
      Finish(kLinkNoResponse);
      break;
    case kStateAwaitStx:
      // pollCount_ includes the first poll, so the third time-out in a row ends with result 6.
      if (pollCount_ >= kMaxPolls) {
        Finish(kLinkNoAnswer);
      } else {
        SendPoll();
      }
      break;
    case kStateReceiving:
      SendByte(kNak);
      Finish(kLinkTimeOut);
      break;
    case kStateAwaitBcc: {
      if (overflow_ > 0) {
        RejectLongBlock();
        break;
      }
      // The instrument sends no block check: take the reply and switch the
      // instrument over to the program's settings, block check included.
      wire_.Deliver(buffer_);
      SendByte(kAck);
      const int address = address_;
      // This leaves the machine in state 0 with result 0 and an unanswered "wu" request built,
      // ready for SendRequest.
      Prepare(address, BuildInterfaceCommand(config_, address), false);
      LogMessage(kLevelNotice, "Protocol: NO BLOCKCHECK");
      break;
    }
    case kStateAwaitEnd:
      // The reply was already delivered, so a missing EOT ends only with warning 2.
      Finish(kLinkNoCleanup);
      break;
    default:
      break;
  }
}

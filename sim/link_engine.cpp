/*
 * Runs the instrument side of the block protocol as a receive state machine, fed one byte at a
 * time with the caller's millisecond clock. Feed walks Rx from Hunt through address, letters and
 * selection into text and block check. A complete request goes to Complete, which consults the
 * fault plan, calls Target.Execute and keeps any reply blocks. A poll sends the current block
 * through SendBlock, and the master's ACK or NAK, read while hunting, advances or drops the reply.
 * Every byte answered passes Emit, which applies line faults, appends to the buffer TakeOutput
 * empties and writes a transcript line; Tick expires stalled frames and unanswered blocks.
 */
#include "sim/link_engine.h"

#include <algorithm>

#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

// The first two characters, lowercased, name the command for the fault rules and the reply's later
// faults.
std::string CommandCode(std::string_view text) {
  return LowerAscii(text.substr(0, 2));
}

}  // namespace

// Example: text "A" then ETX gives 0x41 XOR 0x03 = 0x42, and with bit 7 set 0xC2; the set bit
// keeps the check apart from EOT and the other control bytes.
uint8_t BlockCheck(std::string_view textAndEtx) {
  uint8_t bcc = 0;
  for (char c : textAndEtx) {
    bcc ^= static_cast<uint8_t>(c);
  }
  return static_cast<uint8_t>(bcc | 0x80);
}

std::string ReplyBlockBytes(std::string_view text, bool blockCheck) {
  std::string bytes;
  bytes.reserve(text.size() + 3);
  bytes += static_cast<char>(kStx);
  bytes += text;
  bytes += static_cast<char>(kEtx);
  if (blockCheck) {
    // substr(1) leaves STX out, so the check covers the text and ETX only.
    bytes += static_cast<char>(BlockCheck(std::string_view(bytes).substr(1)));
  }
  return bytes;
}

std::string DescribeBytes(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    switch (b) {
      case kStx:
        text += "<STX>";
        break;
      case kEtx:
        text += "<ETX>";
        break;
      case kEot:
        text += "<EOT>";
        break;
      case kEnq:
        text += "<ENQ>";
        break;
      case kAck:
        text += "<ACK>";
        break;
      case kNak:
        text += "<NAK>";
        break;
      default:
        // Printable ASCII passes as it is; any other byte outside the six named controls shows as
        // two hex digits.
        if (b >= 0x20 && b < 0x7F) {
          text += c;
        } else {
          text += "<" + HexDigits(b, 2) + ">";
        }
    }
  }
  return text;
}

TLinkEngine::TLinkEngine(ICommandTarget& target, const TLinkSettings& settings, TFaultPlan& faults)
    : Target(target), Settings(settings), Faults(faults) {}

void TLinkEngine::Feed(std::string_view bytes, TMillis now) {
  for (char c : bytes) {
    Feed(static_cast<uint8_t>(c), now);
  }
}

void TLinkEngine::Feed(uint8_t byte, TMillis now) {
  // A frame stalled longer than kFrameGapMs is abandoned before this byte is judged, so the byte
  // is read as if the engine were hunting.
  if (Rx != TRx::Hunt && now - LastByte > kFrameGapMs) {
    Rx = TRx::Hunt;
  }
  LastByte = now;

  // EOT opens every selection; it never occurs inside a frame (texts are
  // printable and a block check has bit 7 set), so it also resynchronises.
  if (byte == kEot) {
    Rx = TRx::Address;
    Field.clear();
    Letters.clear();
    // The master has moved on; a reply it did not acknowledge stays for a
    // poll that asks for it again.
    AwaitingAck = false;
    return;
  }

  switch (Rx) {
    case TRx::Hunt:
      // While hunting, only an ACK or NAK answering a sent block matters; every other byte waits
      // for the next EOT.
      if (AwaitingAck && (byte == kAck || byte == kNak)) {
        OnMasterAnswer(byte, now);
      }
      break;
    case TRx::Address:
      Field += static_cast<char>(byte);
      if (Field.size() == 2) {
        // Two decimal digits give 00 to 99; any other pair, or another instrument's address, hunts
        // until the next EOT.
        if (Field[0] >= '0' && Field[0] <= '9' && Field[1] >= '0' && Field[1] <= '9') {
          int address = (Field[0] - '0') * 10 + (Field[1] - '0');
          Addressed = address == Settings.Address;
          Rx = Addressed ? TRx::Letters : TRx::Hunt;
        } else {
          Rx = TRx::Hunt;
        }
      }
      break;
    case TRx::Letters:
      Letters += static_cast<char>(byte);
      // Any two bytes are taken here; Select decides what they mean.
      if (Letters.size() == 2) {
        Rx = TRx::Select;
      }
      break;
    case TRx::Select:
      Rx = TRx::Hunt;
      // Only these three combinations continue; any other letters or byte drop back to hunting
      // without an answer.
      if (byte == kEnq && Letters == "po") {
        Poll(now);
      } else if (byte == kEnq && Letters == "sr") {
        Emit(kAck, now, "ACK: probe");
      } else if (byte == kStx && Letters == "sr") {
        Text.clear();
        Overlong = false;
        Xor = 0;
        Rx = TRx::Text;
      }
      break;
    case TRx::Text:
      // ETX enters the running XOR too, matching what BlockCheck covers.
      Xor ^= byte;
      if (byte == kEtx) {
        if (Settings.BlockCheck) {
          Rx = TRx::Bcc;
        } else {
          // Without block check the request ends at ETX; the master's block
          // check byte that may follow is ignored while hunting.
          Rx = TRx::Hunt;
          Complete(true, now);
        }
      } else if (Text.size() < kMaxCommandLength) {
        Text += static_cast<char>(byte);
      } else {
        // Excess characters are not stored, but the flag makes Complete send NAK once ETX and any
        // check have arrived.
        Overlong = true;
      }
      break;
    case TRx::Bcc:
      Rx = TRx::Hunt;
      // The received check must equal the running XOR with bit 7 set; a mismatch still completes
      // the frame, which then gets a NAK.
      Complete(static_cast<uint8_t>(Xor | 0x80) == byte, now);
      break;
  }
}

void TLinkEngine::LineNoise(TMillis now) {
  if (Rx != TRx::Hunt) {
    Note(now, "-- frame lost: bytes at foreign line settings");
  }
  Rx = TRx::Hunt;
}

void TLinkEngine::Tick(TMillis now) {
  // AckDeadline is checked only here, so a reply never expires without calls to Tick.
  if (AwaitingAck && now > AckDeadline) {
    DropReply("no answer from the master", now);
  }
  if (Rx != TRx::Hunt && now - LastByte > kFrameGapMs) {
    Note(now, "-- frame given up: pause of more than " + Decimal(kFrameGapMs) + " ms");
    Rx = TRx::Hunt;
  }
}

std::string TLinkEngine::TakeOutput() {
  std::string out;
  // The swap leaves Output empty for the next batch of answers.
  out.swap(Output);
  return out;
}

void TLinkEngine::Complete(bool blockCheckOk, TMillis now) {
  // A new request replaces whatever reply was still waiting.
  Blocks.clear();
  AwaitingAck = false;
  const std::string command = "\"" + DescribeBytes(Text) + "\"";
  if (!blockCheckOk) {
    Emit(kNak, now, "NAK " + command + ": bad block check");
    return;
  }
  if (Overlong) {
    Emit(kNak, now, "NAK: request longer than " + Decimal(kMaxCommandLength) + " characters");
    return;
  }
  std::string code = CommandCode(Text);
  ReplyCommand = code;
  // Fault order is silence, then NAK, then replacement; only the replacement lets the command run.
  if (Faults.Strike(TFaultKind::NoAck, code)) {
    Note(now, "-- " + command + " ignored (fault: no ACK)");
    return;
  }
  if (Faults.Strike(TFaultKind::NakRequest, code)) {
    Emit(kNak, now, "NAK " + command + " (fault)");
    return;
  }
  const TFaultRule* replyRule = nullptr;
  const bool replaced = Faults.Strike(TFaultKind::Reply, code, &replyRule);
  const std::string replacement = replaced ? replyRule->Text : std::string();
  // The command executes even when its reply is replaced, so its effects on the instrument still
  // happen.
  TCommandResult result = Target.Execute(Text, now);
  if (replaced) {
    // Whatever the command made of it, the master gets a well-formed block
    // with a text it has to make sense of.
    result = TCommandResult::Text(replacement);
  }
  switch (result.Kind) {
    case TCommandResult::TKind::Nak:
      Emit(kNak, now, "NAK " + command);
      return;
    case TCommandResult::TKind::Ack:
      Emit(kAck, now, "ACK " + command);
      return;
    case TCommandResult::TKind::Reply:
      break;
  }
  Blocks = std::move(result.Blocks);
  // A reply without blocks still gets one empty block, sent as STX ETX.
  if (Blocks.empty()) {
    Blocks.emplace_back();
  }
  BlockIndex = 0;
  SilentPolls = Faults.Strike(TFaultKind::NoReply, code);
  const TFaultRule* breakRule = nullptr;
  // BreakAfter is the 0-based index of the first block to break off; -1 sends every block whole.
  BreakAfter = Faults.Strike(TFaultKind::BreakOff, code, &breakRule) ? breakRule->Param : -1;
  Emit(kAck, now,
       "ACK " + command + ", reply of " + Decimal(static_cast<int64_t>(Blocks.size())) +
           " block(s) waits" + (replaced ? " (fault: reply replaced)" : ""));
}

void TLinkEngine::Poll(TMillis now) {
  if (Blocks.empty()) {
    Emit(kEot, now, "EOT: nothing waits");
    return;
  }
  if (SilentPolls) {
    Note(now, "-- poll unanswered (fault: no reply)");
    return;
  }
  SendBlock(now);
}

void TLinkEngine::SendBlock(TMillis now) {
  const std::string& text = Blocks[BlockIndex];
  const std::string number = "block " + Decimal(static_cast<int64_t>(BlockIndex + 1)) + " of " +
                             Decimal(static_cast<int64_t>(Blocks.size()));
  if (BreakAfter >= 0 && static_cast<int>(BlockIndex) >= BreakAfter) {
    // Sends STX and the first half of the text with no ETX or check, then drops the reply, so no
    // ACK is awaited.
    std::string bytes = std::string(1, static_cast<char>(kStx)) + text.substr(0, text.size() / 2);
    Emit(bytes, now, number + " broken off (fault)");
    Blocks.clear();
    return;
  }
  bool withBcc = Settings.BlockCheck && !Faults.Strike(TFaultKind::NoBlockCheck, ReplyCommand);
  std::string bytes = ReplyBlockBytes(text, withBcc);
  std::string note;
  if (!withBcc && Settings.BlockCheck) {
    note = " (fault: no block check)";
  } else if (withBcc && Faults.Strike(TFaultKind::CorruptBcc, ReplyCommand)) {
    bytes.back() = static_cast<char>(static_cast<uint8_t>(bytes.back()) ^ 0x01);
    note = " (fault: bad block check)";
  }
  Emit(bytes, now, number + " \"" + DescribeBytes(text) + "\"" + note);
  AwaitingAck = true;
  // Example: 12 bytes at 9600 baud take 12*10*1000/9600 = 12 ms, so the master has 1012 ms to
  // answer; the floor of 300 keeps the divisor above zero.
  TMillis lineTime = static_cast<TMillis>(bytes.size()) * 10 * 1000 / std::max(Settings.Baud, 300);
  AckDeadline = now + kReplyAckMs + lineTime;
}

void TLinkEngine::OnMasterAnswer(uint8_t byte, TMillis now) {
  AwaitingAck = false;
  if (byte == kNak) {
    DropReply("NAK from the master", now);
    return;
  }
  ++BlockIndex;
  if (BlockIndex < Blocks.size()) {
    SendBlock(now);
    return;
  }
  // After the last block comes EOT, or, under the stacked-STX fault, the last block once more.
  if (Faults.Strike(TFaultKind::StackedStx, ReplyCommand)) {
    Emit(ReplyBlockBytes(Blocks.back(), Settings.BlockCheck), now,
         "a further block instead of EOT (fault: stacked STX)");
  } else {
    Emit(kEot, now, "EOT: reply complete");
  }
  Blocks.clear();
}

void TLinkEngine::DropReply(std::string_view why, TMillis now) {
  // The transcript notes a drop only when a reply was actually pending.
  if (!Blocks.empty()) {
    Note(now, "-- reply dropped: " + std::string(why));
  }
  Blocks.clear();
  AwaitingAck = false;
}

void TLinkEngine::Emit(uint8_t control, TMillis now, const std::string& what) {
  Emit(std::string(1, static_cast<char>(control)), now, what);
}

void TLinkEngine::Emit(std::string_view bytes, TMillis now, const std::string& what) {
  std::string sent;
  for (char c : bytes) {
    // Each byte draws its own line faults: a lost byte is skipped, and a corrupted one has bit 4
    // flipped.
    if (Faults.Strike(TFaultKind::LoseByte, ReplyCommand)) {
      continue;
    }
    if (Faults.Strike(TFaultKind::CorruptByte, ReplyCommand)) {
      c = static_cast<char>(static_cast<uint8_t>(c) ^ 0x10);
    }
    sent += c;
  }
  Output += sent;
  if (Transcript) {
    // The bytes as they went on the line, line faults included.
    std::string note = sent.size() == bytes.size() && sent == bytes ? "" : " (line fault)";
    Transcript(now,
               "tx " + (sent.empty() ? std::string("--") : HexBytes(sent)) + "  " + what + note);
  }
}

void TLinkEngine::Note(TMillis now, const std::string& event) {
  if (Transcript) {
    Transcript(now, event);
  }
}

}  // namespace trivalon::sim

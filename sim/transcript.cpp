/*
 * Splits the bytes the master sends into frames, writes one transcript line per frame, and stamps
 * lines with seconds and milliseconds. Feed runs a state machine: EOT opens a header of two
 * address bytes and two selection letters, after which ENQ ends a probe or poll and STX starts a
 * text closed by ETX and an optional block check. Flush writes the collected bytes with the line
 * settings of the frame's first byte and returns to Idle. Tick writes out a frame that has stalled
 * for kTranscriptFlushMs.
 */
#include "sim/transcript.h"

#include <cstdio>

#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

// Baud rate and parity letter, such as "9600-N".
std::string LineText(const TLineSettings& line) {
  return Decimal(line.Baud) + '-' + line.Parity;
}

}  // namespace

void TMasterFrameLog::Feed(uint8_t byte, int next, const TLineSettings& line, TMillis now) {
  if (!Sink) {
    return;
  }
  // Skip is set when the block check was already taken from `next`, so its own Feed is swallowed.
  if (Skip > 0) {
    --Skip;  // written already as the block check of the last request
    return;
  }
  LastByte = now;
  // An EOT always begins a new frame; any bytes still pending are written out first.
  if (byte == kEot) {
    if (!Frame.empty()) {
      Flush(now, State == TState::Idle ? "bytes outside a frame" : "frame broken off");
    }
    Frame.assign(1, static_cast<char>(byte));
    Line = line;
    State = TState::Header;
    return;
  }
  // A frame keeps the line settings of its first byte.
  if (Frame.empty()) {
    Line = line;
  }
  switch (State) {
    case TState::Idle:
      // An ACK or NAK from the master is a frame of its own and is written at once.
      if (byte == kAck || byte == kNak) {
        if (!Frame.empty()) {
          Flush(now, "bytes outside a frame");
          Line = line;
        }
        Frame.assign(1, static_cast<char>(byte));
        Flush(now, byte == kAck ? "ACK" : "NAK");
      } else {
        Frame += static_cast<char>(byte);
      }
      break;
    case TState::Header:
      Frame += static_cast<char>(byte);
      // EOT, two address bytes and two letters make five bytes; the sixth byte decides the
      // selection.
      if (Frame.size() == 5) {
        State = TState::Select;
      }
      break;
    case TState::Select: {
      Frame += static_cast<char>(byte);
      std::string address = Frame.substr(1, 2);
      std::string letters = Frame.substr(3, 2);
      if (byte == kEnq && letters == "sr") {
        Flush(now, "probe to " + address);
      } else if (byte == kEnq && letters == "po") {
        Flush(now, "poll to " + address);
      } else if (byte == kStx) {
        State = TState::Text;
      } else {
        Flush(now, "unknown selection");
      }
      break;
    }
    case TState::Text:
      Frame += static_cast<char>(byte);
      if (byte == kEtx) {
        // Without a following byte the block check may still come, so the frame waits in AfterEtx.
        if (next < 0) {
          State = TState::AfterEtx;
        } else {
          // A following byte with the high bit set is taken as the block check and written with
          // the request.
          if ((next & 0x80) != 0) {
            Frame += static_cast<char>(next);
            Skip = 1;
          }
          FlushRequest(now);
        }
      }
      break;
    case TState::AfterEtx:
      // A byte without the high bit belongs to the next frame: the request is written without
      // block check and the byte is fed again.
      if ((byte & 0x80) != 0) {
        Frame += static_cast<char>(byte);
        FlushRequest(now);
      } else {
        FlushRequest(now);
        Feed(byte, next, line, now);
      }
      break;
  }
}

// A frame that stopped after ETX is still written as a request, marked as having no block check.
void TMasterFrameLog::Tick(TMillis now) {
  if (!Frame.empty() && now - LastByte >= kTranscriptFlushMs) {
    if (State == TState::AfterEtx) {
      FlushRequest(now);
    } else {
      Flush(now, State == TState::Idle ? "bytes outside a frame" : "frame broken off");
    }
  }
}

void TMasterFrameLog::FlushRequest(TMillis now) {
  // EOT, address, "sr", STX, text, ETX [, BCC]
  std::size_t etx = Frame.find(static_cast<char>(kEtx), 6);
  std::string text = Frame.substr(6, etx - 6);
  std::string what = "request to " + Frame.substr(1, 2) + ": \"" + DescribeBytes(text) + "\"";
  // The block check is compared with BlockCheck over the text and ETX, which are etx - 5 bytes
  // from offset 6.
  if (etx + 1 >= Frame.size()) {
    what += " (no block check)";
  } else if (static_cast<uint8_t>(Frame[etx + 1]) !=
             BlockCheck(std::string_view(Frame).substr(6, etx - 5))) {
    what += " (bad block check)";
  }
  Flush(now, what);
}

void TMasterFrameLog::Flush(TMillis now, const std::string& what) {
  Sink(now, "rx " + LineText(Line) + ' ' + HexBytes(Frame) + "  " + what);
  Frame.clear();
  State = TState::Idle;
}

// Seconds right-aligned in ten places, then three digits of milliseconds: 12345 ms gives "
// 12.345".
std::string TTranscriptWriter::Stamp(TMillis now) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%10lld.%03lld", static_cast<long long>(now / 1000),
                static_cast<long long>(now % 1000));
  return stamp;
}

void TTranscriptWriter::Write(TMillis now, std::string_view line) {
  Out << Stamp(now) << ' ' << line << '\n';
  // Flushed after each line so that every written line reaches the stream's target at once.
  Out.flush();
}

}  // namespace trivalon::sim

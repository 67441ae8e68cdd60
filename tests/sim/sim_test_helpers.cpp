/*
 * The test master's own framing lives here: request, poll and probe frames made of EOT, a
 * two-digit address and a two-letter code, a block check that XORs the text with ETX, and a parser
 * that takes one STX..ETX block with its optional check byte. TTestMaster drives a TSimBus on an
 * injected clock: Exchange feeds bytes and ticks at Now, Advance moves Now, and Query walks
 * request, ACK, poll and one ACK per block until EOT. The remaining functions decode reply texts,
 * from blank-separated tokens to curve rows in hexadecimal or six-bit digits and run-length delta
 * rows.
 */
#include "sim_test_helpers.h"

#include <cstdio>

namespace simtest {

using trivalon::sim::TMillis;

// XOR over every byte, ETX included, with the top bit then forced, so the result lies in
// 0x80..0xFF; for "id" and ETX: 0x69^0x64 = 0x0D, ^0x03 = 0x0E, |0x80 = 0x8E, the byte the
// transcript test expects.
uint8_t Bcc(std::string_view textAndEtx) {
  uint8_t x = 0;
  for (char c : textAndEtx) {
    x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(c));
  }
  return static_cast<uint8_t>(x | 0x80);
}

static std::string Address(int address) {
  char digits[8];
  // Pads to at least two digits, so 7 gives "07"; the 8-byte buffer holds up to seven digits, and
  // snprintf truncates anything longer.
  std::snprintf(digits, sizeof digits, "%02d", address);
  return digits;
}

std::string RequestFrame(int address, std::string_view command) {
  // The check covers the command and ETX only, not EOT, the address, the code or STX.
  std::string body = std::string(command) + ETX;
  return std::string(1, EOT) + Address(address) + "sr" + STX + body + static_cast<char>(Bcc(body));
}

std::string PollFrame(int address) {
  return std::string(1, EOT) + Address(address) + "po" + ENQ;
}

// Carries the same "sr" header as a request, but ENQ in place of a text, so it asks for no
// command.
std::string ProbeFrame(int address) {
  return std::string(1, EOT) + Address(address) + "sr" + ENQ;
}

TBlock TakeBlock(std::string_view bytes, bool withBcc) {
  TBlock block;
  // Input that is empty or does not start with STX gives a block with everything false and Length
  // 0.
  if (bytes.empty() || bytes[0] != STX) {
    return block;
  }
  std::size_t etx = bytes.find(ETX, 1);
  if (etx == std::string_view::npos) {
    // Without ETX, Text holds everything after STX and Complete stays false.
    block.Text = std::string(bytes.substr(1));
    block.Length = bytes.size();
    return block;
  }
  block.Complete = true;
  block.Text = std::string(bytes.substr(1, etx - 1));
  // For STX "ab" ETX c: etx = 3, Text = "ab", and Length is 4, or 5 once the check byte is taken.
  block.Length = etx + 1;
  // When withBcc is set but no byte follows ETX, HasBcc and BccOk stay false.
  if (withBcc && etx + 1 < bytes.size()) {
    block.HasBcc = true;
    // substr(1, etx) spans the text and ETX, the same bytes that Bcc covered when the frame was
    // built.
    block.BccOk = static_cast<uint8_t>(bytes[etx + 1]) == Bcc(bytes.substr(1, etx));
    block.Length = etx + 2;
  }
  return block;
}

std::string TTestMaster::Exchange(std::string_view bytes) {
  // Feed and Tick run at the same Now, so answers that are due at once show up in this call's
  // output.
  Bus.Feed(bytes, Line, Now);
  Bus.Tick(Now);
  return Bus.TakeOutput();
}

void TTestMaster::Advance(TMillis ms) {
  Now += ms;
  Bus.Tick(Now);
}

bool TTestMaster::Send(int address, std::string_view command) {
  // Each request comes 2 ms after the clock's last value, so frames never share a timestamp with
  // what came before.
  Advance(2);
  return Exchange(RequestFrame(address, command)) == std::string(1, ACK);
}

TQueryResult TTestMaster::Query(int address, std::string_view command, bool withBcc) {
  TQueryResult result;
  Advance(2);
  std::string answer = Exchange(RequestFrame(address, command));
  if (answer != std::string(1, ACK)) {
    result.Failure = answer.empty() ? "no ACK" : "request answered with " + answer;
    return result;
  }
  Advance(2);
  std::string line = Exchange(PollFrame(address));
  // Only an exact EOT answer or a failure ends the loop; any other answer is parsed as the next
  // block, so an empty answer fails as "bad block".
  for (;;) {
    TBlock block = TakeBlock(line, withBcc);
    if (!block.Complete || (withBcc && (!block.HasBcc || !block.BccOk))) {
      result.Failure = "bad block";
      return result;
    }
    result.Blocks.push_back(block.Text);
    // Each answer must hold exactly one block, with no bytes left after its check byte.
    if (block.Length != line.size()) {
      result.Failure = "bytes after a block";
      return result;
    }
    Advance(1);
    line = Exchange(std::string(1, ACK));
    if (line == std::string(1, EOT)) {
      result.Ok = true;
      return result;
    }
  }
}

std::string TTestMaster::Ask(int address, std::string_view command) {
  TQueryResult result = Query(address, command);
  if (!result.Ok || result.Blocks.size() != 1) {
    return "<failed: " + result.Failure + ">";
  }
  return result.Blocks[0];
}

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    // Only ' ' separates tokens, and runs of blanks count as one: "  a  b " gives {"a", "b"}.
    while (i < text.size() && text[i] == ' ')
      ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ')
      ++i;
    if (i > start)
      tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

trivalon::sim::TInstrumentConfig TestInstrument(int family, int firmware, int address) {
  trivalon::sim::TInstrumentConfig config;
  config.Identity.Family = family;
  config.Identity.FirmwareVersion = firmware;
  // Family 2875 gets serial 77001 and every other family 58203, which the transcript lines show in
  // brackets.
  config.Identity.SerialNumber = family == 2875 ? "77001" : "58203";
  config.Identity.Hardware = 0x11;
  config.Identity.CalibrationDay = 15;
  config.Identity.CalibrationMonth = 3;
  config.Identity.CalibrationYear = 2024;
  config.Interface.Address = address;
  config.Measurement.Curve.Points = 200;
  // Zero noise makes every curve of this configuration the same from run to run.
  config.Measurement.Curve.Noise = 0.0;
  return config;
}

int32_t DecodeSextetsForTest(std::string_view text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t value = 0;
  // Takes at most five digits, the first digit as the lowest six bits: "BA" gives 1 and "AB" gives
  // 64; a character outside the alphabet counts as 0.
  for (std::size_t k = 0; k < text.size() && k < 5; ++k) {
    std::size_t d = digits.find(text[k]);
    value |= static_cast<uint32_t>(d == std::string::npos ? 0 : d) << (6 * k);
  }
  return static_cast<int32_t>(value);
}

int32_t SignExtendForTest(uint32_t value, int bit) {
  if ((value >> bit) & 1U) {
    // `bit` is the sign bit; when it is set, every bit above it is set too: 0x800 with bit 11
    // becomes 0xFFFFF800, which is -2048.
    value |= ~((1U << bit) - 1U);
  }
  return static_cast<int32_t>(value);
}

std::vector<std::pair<int32_t, int32_t>> DecodeRowForTest(std::string_view row, int format) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  if (format == 0) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < row.size()) {
      while (i < row.size() && row[i] == ' ')
        ++i;
      std::size_t start = i;
      while (i < row.size() && row[i] != ' ')
        ++i;
      if (i > start)
        tokens.emplace_back(row.substr(start, i - start));
    }
    // Format 0 reads pairs of hexadecimal tokens, at most 20 pairs, and drops a lone trailing
    // token; x is read as 16-bit signed, and y as 12-bit signed ("FFF" gives -1).
    for (std::size_t k = 0; k + 1 < tokens.size() && pairs.size() < 20; k += 2) {
      uint32_t x = static_cast<uint32_t>(std::stoul(tokens[k], nullptr, 16)) & 0xFFFF;
      uint32_t y = static_cast<uint32_t>(std::stoul(tokens[k + 1], nullptr, 16)) & 0xFFFF;
      if (y & 0x800) {
        y |= 0xF000;
      }
      pairs.emplace_back(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    return pairs;
  }
  // Format 2 takes 2+2 digits with both sign bits at 11, format 4 takes 3+3 with both at 15, and
  // any other format is read as 3 (3+2, sign bits 15 and 11).
  std::size_t xLen = format == 2 ? 2 : 3;
  std::size_t yLen = format == 4 ? 3 : 2;
  int xBit = format == 2 ? 11 : 15;
  int yBit = format == 4 ? 15 : 11;
  for (std::size_t i = 0; i < row.size() && pairs.size() < 20; i += xLen + yLen) {
    int32_t x =
        SignExtendForTest(static_cast<uint32_t>(DecodeSextetsForTest(row.substr(i, xLen))), xBit);
    // std::min keeps the start of y inside the row, so a row cut short after x decodes y as 0.
    int32_t y = SignExtendForTest(static_cast<uint32_t>(DecodeSextetsForTest(
                                      row.substr(std::min(i + xLen, row.size()), yLen))),
                                  yBit);
    pairs.emplace_back(x, y);
  }
  return pairs;
}

static int64_t HexValue(std::string_view text) {
  // An optional leading minus is handled here, and the rest is read as hexadecimal: "-1A" gives
  // -26.
  bool negative = !text.empty() && text[0] == '-';
  if (negative)
    text.remove_prefix(1);
  int64_t value = static_cast<int64_t>(std::stoll(std::string(text), nullptr, 16));
  return negative ? -value : value;
}

std::vector<int32_t> DecodeDeltaRowsForTest(const std::vector<std::string>& rows) {
  std::vector<int32_t> values;
  // The running total carries over from row to row and is never reset.
  int64_t total = 0;
  for (const auto& row : rows) {
    std::size_t i = 0;
    while (i < row.size()) {
      while (i < row.size() && row[i] == ' ')
        ++i;
      std::size_t start = i;
      while (i < row.size() && row[i] != ' ')
        ++i;
      if (i == start)
        break;
      std::string token = row.substr(start, i - start);
      int64_t repeat = 1;
      int64_t delta = 0;
      // "M<n>*<d>" adds d n times and records each sum: the row "5 M3*2 -1" gives 5, 7, 9, 11, 10.
      if (token[0] == 'M') {
        std::size_t star = token.find('*');
        repeat = HexValue(token.substr(1, star - 1));
        delta = HexValue(token.substr(star + 1));
      } else {
        delta = HexValue(token);
      }
      for (int64_t k = 0; k < repeat; ++k) {
        total += delta;
        // The sum is kept in 64 bits, and each recorded value is narrowed to int32.
        values.push_back(static_cast<int32_t>(total));
      }
    }
  }
  return values;
}

}  // namespace simtest

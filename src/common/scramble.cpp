/*
 * ScrambleText XORs each byte with its position byte, puts the CRC-32 check in front, pads with
 * NULs and packs every three bytes into four alphabet characters. UnscrambleText reverses each
 * step, skipping characters outside the alphabet, and returns a text only when the stored check
 * matches the scrambled bytes. kAlphabetIndex is built at compile time and maps each character
 * back to its value.
 */
#include "common/scramble.h"

#include <array>

#include "common/crc32.h"

namespace {

static_assert(kScrambleAlphabet.size() == 64);

constexpr std::size_t kCheckBytes = 4;

// Only the low eight bits of product and sum are kept, so the XOR byte repeats every 256
// positions.
uint8_t PositionByte(std::size_t position) {
  return static_cast<uint8_t>(
      (static_cast<uint32_t>(position) * kScrambleMultiplier + kScrambleAddend) & 255u);
}

// XOR is its own inverse, so one routine scrambles and unscrambles.
std::string XorPositions(std::string_view bytes) {
  std::string out(bytes);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(static_cast<uint8_t>(out[i]) ^ PositionByte(i));
  }
  return out;
}

constexpr std::array<int8_t, 256> MakeAlphabetIndex() {
  std::array<int8_t, 256> index{};
  // Bytes that are not in the alphabet stay -1 and are skipped when unscrambling.
  index.fill(-1);
  for (std::size_t i = 0; i < kScrambleAlphabet.size(); ++i) {
    index[static_cast<unsigned char>(kScrambleAlphabet[i])] = static_cast<int8_t>(i);
  }
  return index;
}

constexpr std::array<int8_t, 256> kAlphabetIndex = MakeAlphabetIndex();

}  // namespace

std::string ScrambleText(std::string_view text) {
  const std::string scrambled = XorPositions(text);
  const uint32_t check = UpdateCrc32(kScrambleCheckStart, scrambled);

  std::string bytes;
  bytes.reserve(kCheckBytes + scrambled.size() + 2);
  for (std::size_t k = 0; k < kCheckBytes; ++k) {
    bytes.push_back(static_cast<char>((check >> (8 * k)) & 255u));
  }
  bytes += scrambled;
  // A three-byte text gives 4 + 3 = 7 bytes, padded with two NULs to 9 and written as 12
  // characters.
  while (bytes.size() % 3 != 0) {
    bytes.push_back('\0');
  }

  std::string out;
  out.reserve(bytes.size() / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    const auto b1 = static_cast<uint8_t>(bytes[i + 1]);
    const auto b2 = static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(kScrambleAlphabet[b0 & 63]);
    out.push_back(kScrambleAlphabet[b1 & 63]);
    out.push_back(kScrambleAlphabet[b2 & 63]);
    // The fourth character holds the top two bits of each byte, with b0's as the highest pair,
    // giving a value from 0 to 63.
    out.push_back(kScrambleAlphabet[(b0 >> 6) * 16 + (b1 >> 6) * 4 + (b2 >> 6)]);
  }
  return out;
}

std::string UnscrambleText(std::string_view text) {
  std::string values;
  values.reserve(text.size());
  for (const char c : text) {
    const int8_t value = kAlphabetIndex[static_cast<unsigned char>(c)];
    // Blanks, line ends and other characters outside the alphabet are ignored; a final group of
    // fewer than four characters yields no bytes.
    if (value >= 0) {
      values.push_back(static_cast<char>(value));
    }
  }

  std::string bytes;
  bytes.reserve(values.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
    const auto c0 = static_cast<uint8_t>(values[i]);
    const auto c1 = static_cast<uint8_t>(values[i + 1]);
    const auto c2 = static_cast<uint8_t>(values[i + 2]);
    const auto c3 = static_cast<uint8_t>(values[i + 3]);
    // c3 & 48 holds b0's top bits at bits 4..5, and multiplying by 4 puts them back at bits 6..7.
    bytes.push_back(static_cast<char>(c0 + (c3 & 48) * 4));
    bytes.push_back(static_cast<char>(c1 + (c3 & 12) * 16));
    bytes.push_back(static_cast<char>(c2 + (c3 & 3) * 64));
  }

  // Padding is at most two NUL bytes, but a scrambled byte can be NUL too
  // (a character equal to its position byte). Stripping every trailing NUL
  // would lose such a text, so each padding length is tried against the
  // check register instead.
  for (std::size_t padding = 3; padding-- > 0;) {
    // Padding 2, then 1, then 0 is tried, and each needs the four check bytes plus at least one
    // scrambled byte. For the nine bytes above, padding 2 gives length 7 and three scrambled
    // bytes.
    if (bytes.size() < padding + kCheckBytes + 1) {
      continue;
    }
    const std::size_t length = bytes.size() - padding;
    // Every byte taken as padding must be NUL.
    if (bytes.find_first_not_of('\0', length) != std::string::npos) {
      continue;
    }
    uint32_t stored = 0;
    for (std::size_t k = 0; k < kCheckBytes; ++k) {
      stored |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])) << (8 * k);
    }
    const std::string_view scrambled =
        std::string_view(bytes).substr(kCheckBytes, length - kCheckBytes);
    // The check covers the scrambled bytes, so it is compared before the XOR is undone.
    if (UpdateCrc32(kScrambleCheckStart, scrambled) == stored) {
      return XorPositions(scrambled);
    }
  }
  return {};
}

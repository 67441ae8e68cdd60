/*
 * Checks UpdateCrc32 against zlib's crc32. The function only updates the register, so callers
 * supply the start value and the final inversion themselves; the tests also check that split
 * updates, byte-by-byte updates and the byte-vector overload give the same register.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

uint32_t ZlibCrc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::vector<std::string> Samples() {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  // A fixed seed keeps the noise the same on every run; 4099 bytes covers a length that is no
  // multiple of 4 or 8.
  std::mt19937 random(6148);
  std::string noise(4099, '\0');
  for (char& c : noise) {
    c = static_cast<char>(random() & 255u);
  }
  return {"", "a", "123456789", std::string(17, '\0'), all, noise};
}

// With the conventional start value and final inversion the register must
// give the standard CRC-32.
TEST(Crc32Test, MatchesZlibWhenStartedAtAllOnesAndInverted) {
  for (const auto& data : Samples()) {
    SCOPED_TRACE(data.size());
    EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, data), ZlibCrc(data));
  }
  // The check value of the standard CRC-32 for "123456789".
  EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, "123456789"), 0xCBF43926u);
}

TEST(Crc32Test, NoInversionInsideTheUpdate) {
  // A zero register stays zero over zero bytes, which shows no inversion is done inside the
  // update.
  EXPECT_EQ(UpdateCrc32(0u, ""), 0u);
  EXPECT_EQ(UpdateCrc32(0u, std::string(8, '\0')), 0u);
  EXPECT_EQ(UpdateCrc32(0x12345678u, ""), 0x12345678u);
}

TEST(Crc32Test, VariantsAndSplitUpdatesAgree) {
  for (const auto& data : Samples()) {
    SCOPED_TRACE(data.size());
    // An arbitrary start value that is neither zero nor all ones, so any mistake in carrying the
    // register over a split changes the result.
    const uint32_t whole = UpdateCrc32(0x5A5A5A5Au, data);
    const std::size_t half = data.size() / 2;
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0x5A5A5A5Au, data.substr(0, half)), data.substr(half)),
              whole);
    uint32_t byByte = 0x5A5A5A5Au;
    for (const char c : data) {
      byByte = UpdateCrc32Byte(byByte, static_cast<uint8_t>(c));
    }
    EXPECT_EQ(byByte, whole);
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    EXPECT_EQ(UpdateCrc32(0x5A5A5A5Au, bytes), whole);
  }
}

}  // namespace

#include "common/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du);

}  // namespace

uint32_t UpdateCrc32Byte(uint32_t crc, uint8_t byte) {
  return (crc >> 8) ^ kCrc32Table[(crc ^ byte) & 255u];
}

uint32_t UpdateCrc32(uint32_t crc, std::string_view bytes) {
  for (const char c : bytes) {
    crc = UpdateCrc32Byte(crc, static_cast<uint8_t>(c));
  }
  return crc;
}

uint32_t UpdateCrc32(uint32_t crc, std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) {
    crc = UpdateCrc32Byte(crc, b);
  }
  return crc;
}

#include "common/crc32.h"

#include <array>

namespace {

// Eight tables let the loop take eight bytes a step (slicing-by-8): a
// protocol's checksum runs over its whole curve text on every load, and the
// byte-wise loop was a quarter of the loading time.
using TCrc32Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TCrc32Tables MakeCrc32Tables() {
  TCrc32Tables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    tables[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    for (std::size_t t = 1; t < 8; ++t) {
      const uint32_t previous = tables[t - 1][n];
      tables[t][n] = (previous >> 8) ^ tables[0][previous & 255u];
    }
  }
  return tables;
}

constexpr TCrc32Tables kCrc32Tables = MakeCrc32Tables();
static_assert(kCrc32Tables[0][1] == 0x77073096u && kCrc32Tables[0][255] == 0x2D02EF8Du);

uint32_t Update(uint32_t crc, const unsigned char* p, std::size_t size) {
  const auto& t = kCrc32Tables;
  for (; size >= 8; p += 8, size -= 8) {
    // Little-endian reading of the bytes, whatever the machine's order.
    const uint32_t low =
        crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = t[7][low & 255u] ^ t[6][(low >> 8) & 255u] ^ t[5][(low >> 16) & 255u] ^ t[4][low >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; size > 0; ++p, --size) {
    crc = (crc >> 8) ^ t[0][(crc ^ *p) & 255u];
  }
  return crc;
}

}  // namespace

uint32_t UpdateCrc32Byte(uint32_t crc, uint8_t byte) {
  return (crc >> 8) ^ kCrc32Tables[0][(crc ^ byte) & 255u];
}

uint32_t UpdateCrc32(uint32_t crc, std::string_view bytes) {
  return Update(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

uint32_t UpdateCrc32(uint32_t crc, std::span<const uint8_t> bytes) {
  return Update(crc, bytes.data(), bytes.size());
}

#pragma once

// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320) on a register the
// caller holds. No initial or final inversion happens here: the start value
// and any inversion belong to the caller, because the files this system
// signs were checked that way.

#include <cstdint>
#include <span>
#include <string_view>

uint32_t UpdateCrc32(uint32_t crc, std::string_view bytes);
uint32_t UpdateCrc32(uint32_t crc, std::span<const uint8_t> bytes);
uint32_t UpdateCrc32Byte(uint32_t crc, uint8_t byte);

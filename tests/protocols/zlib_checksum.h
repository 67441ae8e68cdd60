#pragma once

// The protocol checksum computed independently: the complement of zlib's
// CRC-32 over key=value of the covered sections, taken from the file text.

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

inline int32_t ZlibProtocolChecksum(const std::string& text) {
  std::map<std::string, std::string> covered;
  std::string section;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (!line.empty() && line.front() == '[') {
      section = line.substr(1, line.size() - 2);
    } else if (line.find('=') != std::string::npos) {
      covered[section] += line;
    }
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  for (const char* name : {"BASIC", "WINDOW", "NUMERIC", "SWITCH", "CHART", "PLUGIN"}) {
    const std::string& bytes = covered[name];
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  }
  return static_cast<int32_t>(~static_cast<uint32_t>(crc));
}

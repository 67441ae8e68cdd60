#pragma once

// Plug-in files for the action tests, made in a temporary folder: scripts,
// and minimal ELF files carrying a ".trivalon" record (never run, only read
// as data).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace action_test {

inline void Put(std::string& b, std::size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
}

// An ELF64 shared object with nothing but the record and the name table.
inline std::string ElfWithRecord(uint16_t capabilities, uint16_t major, uint16_t minor,
                                 uint16_t release, uint16_t build) {
  std::string record(20, '\0');
  record.replace(0, 4, "TRVN");
  Put(record, 4, 1, 2);
  Put(record, 6, capabilities, 2);
  Put(record, 8, major, 2);
  Put(record, 10, minor, 2);
  Put(record, 12, release, 2);
  Put(record, 14, build, 2);
  const std::string names = std::string(1, '\0') + ".trivalon" + '\0' + ".shstrtab" + '\0';
  std::string b(64, '\0');
  const std::size_t recordOffset = b.size();
  b += record;
  const std::size_t namesOffset = b.size();
  b += names;
  b.resize((b.size() + 7) / 8 * 8, '\0');
  const std::size_t table = b.size();
  b.resize(table + 3 * 64, '\0');
  b[0] = 0x7F;
  b.replace(1, 3, "ELF");
  b[4] = 2;  // 64 bit
  b[5] = 1;  // little-endian
  b[6] = 1;
  Put(b, 0x10, 3, 2);  // shared object
  Put(b, 0x12, 0x3E, 2);
  Put(b, 0x14, 1, 4);
  Put(b, 0x28, table, 8);
  Put(b, 0x34, 64, 2);
  Put(b, 0x3A, 64, 2);
  Put(b, 0x3C, 3, 2);
  Put(b, 0x3E, 2, 2);
  const auto section = [&](std::size_t index, uint32_t name, uint32_t type, uint64_t offset,
                           uint64_t size) {
    const std::size_t at = table + index * 64;
    Put(b, at, name, 4);
    Put(b, at + 4, type, 4);
    Put(b, at + 0x18, offset, 8);
    Put(b, at + 0x20, size, 8);
    Put(b, at + 0x30, 1, 8);
  };
  section(1, 1, 1, recordOffset, record.size());
  section(2, 11, 3, namesOffset, names.size());
  return b;
}

// Writes File (creating its folder) with Mode; false on failure.
inline bool MakeFile(const std::filesystem::path& file, const std::string& bytes,
                     mode_t mode = 0644) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  return WriteFileBytes(file, bytes) && ::chmod(file.c_str(), mode) == 0;
}

inline bool MakeScript(const std::filesystem::path& file) {
  return MakeFile(file, "#!/bin/sh\nexit 0\n", 0755);
}

}  // namespace action_test

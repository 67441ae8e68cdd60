#pragma once

// Version numbers of the program and of plug-in files.
//
// A plug-in (ELF executable or shared library) describes itself in an ELF
// section named ".trivalon": a fixed record of 20 bytes, little-endian,
//
//   offset  size  content
//        0     4  magic "TRVN"
//        4     2  layout, 1
//        6     2  capability word (bit 0 usable as plug-in, bit 1 has a setup,
//                 bit 2 changes protocol files, bit 3 accepts an output folder)
//        8     8  version: major, minor, release, build (4 x 16 bits)
//       16     2  flags: bit 0 debug, bit 1 pre-release, bit 3 private build,
//                 bit 5 special build (the bits of the Windows version record)
//       18     2  reserved, 0
//
// A longer section with the same magic and a higher layout is read by its
// first 20 bytes. The file is read as data only; it is never run or loaded.
//
// A plug-in author embeds the record with one line at file scope (C or C++):
//
//   TRIVALON_PLUGIN_SECTION(0x0001, 1, 2, 0, 7, 0);
//
// The part of this header up to the C++ block compiles as C, so that plug-in
// authors can include it alone.

#define TRIVALON_SECTION_NAME ".trivalon"
#define TRIVALON_SECTION_SIZE 20

// clang-format off
#define TRIVALON_SECTION_LO_(v) ((unsigned char)((unsigned)(v) & 0xFFu))
#define TRIVALON_SECTION_HI_(v) ((unsigned char)(((unsigned)(v) >> 8) & 0xFFu))
#define TRIVALON_SECTION_W_(v) TRIVALON_SECTION_LO_(v), TRIVALON_SECTION_HI_(v)

// Bytes rather than a struct, so the record is little-endian and unpadded on
// every compiler.
#define TRIVALON_PLUGIN_SECTION(capabilities, major, minor, release, build, flags)     \
  __attribute__((section(TRIVALON_SECTION_NAME), used))                              \
  static const unsigned char trivalon_plugin_section[TRIVALON_SECTION_SIZE] = {      \
      'T', 'R', 'V', 'N', 1, 0,                                                      \
      TRIVALON_SECTION_W_(capabilities),                                             \
      TRIVALON_SECTION_W_(major), TRIVALON_SECTION_W_(minor),                        \
      TRIVALON_SECTION_W_(release), TRIVALON_SECTION_W_(build),                      \
      TRIVALON_SECTION_W_(flags), 0, 0}
// clang-format on

#ifdef __cplusplus

#include <cstdint>
#include <string>
#include <string_view>

struct TFileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
  bool Valid = false;
  bool Debug = false;
  bool PreRelease = false;
  bool PrivateBuild = false;
  bool SpecialBuild = false;
  double ModificationDate = 0.0;  // day-number date, local time
};

// The record of a ".trivalon" section.
struct TTrivalonSection {
  uint16_t Capabilities = 0;
  uint16_t Version[4] = {};  // major, minor, release, build
  uint16_t Flags = 0;
};

inline constexpr uint16_t kVersionFlagDebug = 1u << 0;
inline constexpr uint16_t kVersionFlagPreRelease = 1u << 1;
inline constexpr uint16_t kVersionFlagPrivateBuild = 1u << 3;
inline constexpr uint16_t kVersionFlagSpecialBuild = 1u << 5;

// The running program (the same file as /proc/self/exe) has the version it
// was built with; any other file the version of its ".trivalon" section.
// False for files without one (scripts, foreign or damaged files).
bool ReadFileVersion(const std::string& fileName, TFileVersion& version);
// The version this program was built with (valid, no modification date).
TFileVersion ProgramVersion();
// "5.2.0.17".
std::string VersionText(const TFileVersion& version);

// Finds the section in an ELF32 or ELF64 little-endian file; false for
// anything else, for a missing section or a record without the magic.
bool ReadTrivalonSection(const std::string& fileName, TTrivalonSection& section);
// The same over a file's bytes held in memory.
bool ParseTrivalonSection(std::string_view elfBytes, TTrivalonSection& section);

#endif

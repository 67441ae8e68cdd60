/*
 * Reads the version record a plug-in file carries in its ".trivalon" ELF section, or reports the
 * running program's own build version. TElfReader goes from the ELF header to the section header
 * table and the section-name table, then to the record. It reads everything through a callback, so
 * ReadTrivalonSection (a descriptor read with pread) and ParseTrivalonSection (bytes in memory)
 * share one parser. Each read is checked against the file size before it is made. ReadFileVersion
 * stats the path and uses ProgramVersion when the path is the running executable; otherwise it
 * copies the section's fields. In both cases it then adds the file's modification time.
 */
#include "common/file_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

#include "build_info.h"
#include "common/time_utils.h"

namespace {

// Reads size bytes at offset; false when they are not all there.
using TReadAt = std::function<bool(uint64_t offset, unsigned char* out, std::size_t size)>;

constexpr uint32_t kSectionNoBits = 8;       // SHT_NOBITS: occupies no file space
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
constexpr unsigned char kMagic[4] = {'T', 'R', 'V', 'N'};
constexpr char kSectionName[] = TRIVALON_SECTION_NAME;

// Decodes little-endian integers byte by byte, so the result does not depend on the host's byte
// order: bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const unsigned char* p) {
  return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Holds only the section header fields this reader uses; Link matters only in header 0, where
// extended numbering keeps the name-table index.
struct TSectionHeader {
  uint32_t Name = 0;
  uint32_t Type = 0;
  uint64_t Offset = 0;
  uint64_t Size = 0;
  uint32_t Link = 0;
};

// True when [offset, offset + size) lies inside the file.
bool Inside(uint64_t fileSize, uint64_t offset, uint64_t size) {
  // Written as a subtraction so that offset + size cannot wrap: with fileSize 100, offset 90 and
  // size 20 the test is 20 <= 10, which is false. An offset past the end fails the first clause
  // before the subtraction could underflow.
  return offset <= fileSize && size <= fileSize - offset;
}

// Parses only as much of an ELF file as it needs to reach one named section and never holds the
// whole file. Find sets the table fields that the private helpers then rely on.
class TElfReader {
 public:
  TElfReader(uint64_t fileSize, TReadAt readAt) : fileSize_(fileSize), readAt_(std::move(readAt)) {}

  bool Find(TTrivalonSection& result) {
    unsigned char header[64] = {};
    // The first 16 bytes are the identification; the smallest full header is 52 bytes, so shorter
    // files are dropped before any read.
    if (!Inside(fileSize_, 0, 52) || !readAt_(0, header, 16)) {
      return false;
    }
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F' ||
        header[5] != 1) {  // little-endian only
      return false;
    }
    // Byte 4 is the class, 1 for 32-bit and 2 for 64-bit; it decides every later field offset and
    // width.
    if (header[4] != 1 && header[4] != 2) {
      return false;
    }
    is64_ = header[4] == 2;
    const std::size_t headerSize = is64_ ? 64 : 52;
    if (!Inside(fileSize_, 0, headerSize) || !readAt_(0, header, headerSize)) {
      return false;
    }
    // The table offset, entry size, entry count and name-table index sit at different offsets in
    // the 32- and 64-bit headers.
    tableOffset_ = is64_ ? Le64(header + 0x28) : Le32(header + 0x20);
    entrySize_ = Le16(header + (is64_ ? 0x3A : 0x2E));
    uint64_t count = Le16(header + (is64_ ? 0x3C : 0x30));
    uint32_t namesIndex = Le16(header + (is64_ ? 0x3E : 0x32));
    // An entry size below the minimum would let ReadHeader take fields from the following entry.
    if (tableOffset_ == 0 || entrySize_ < MinEntrySize() || !Inside(fileSize_, tableOffset_, 0)) {
      return false;
    }
    // Extended numbering keeps the real counts in section header 0.
    TSectionHeader first;
    // tableCount_ is still 0 here, so ReadHeader skips its index check for this first read.
    if (!ReadHeader(0, first)) {
      return false;
    }
    if (count == 0) {
      count = first.Size;
    }
    if (namesIndex == kExtendedIndex) {
      namesIndex = first.Link;
    }
    // Dividing the remaining bytes by the entry size bounds the count without a multiplication, so
    // a huge count taken from header 0 cannot overflow. The name table must be one of the counted
    // sections.
    if (count > (fileSize_ - tableOffset_) / entrySize_ || namesIndex >= count) {
      return false;
    }
    tableCount_ = count;
    TSectionHeader names;
    if (!ReadHeader(namesIndex, names) || names.Type == kSectionNoBits ||
        !Inside(fileSize_, names.Offset, names.Size)) {
      return false;
    }
    // Index 0 is the reserved null section and is skipped. A section with the right name but a bad
    // record does not end the search: the first one that reads cleanly wins.
    for (uint64_t index = 1; index < tableCount_; ++index) {
      TSectionHeader section;
      if (!ReadHeader(index, section)) {
        return false;
      }
      if (HasOurName(names, section.Name) && ReadRecord(section, result)) {
        return true;
      }
    }
    return false;
  }

 private:
  std::size_t MinEntrySize() const { return is64_ ? 64 : 40; }

  bool ReadHeader(uint64_t index, TSectionHeader& section) {
    if (tableCount_ != 0 && index >= tableCount_) {
      return false;
    }
    // Once tableCount_ is set, index times entrySize is at most the bytes after the table offset,
    // so this sum cannot wrap.
    const uint64_t offset = tableOffset_ + index * entrySize_;
    unsigned char entry[64];
    if (!Inside(fileSize_, offset, MinEntrySize()) || !readAt_(offset, entry, MinEntrySize())) {
      return false;
    }
    section.Name = Le32(entry);
    section.Type = Le32(entry + 4);
    section.Offset = is64_ ? Le64(entry + 0x18) : Le32(entry + 0x10);
    section.Size = is64_ ? Le64(entry + 0x20) : Le32(entry + 0x14);
    section.Link = Le32(entry + (is64_ ? 0x28 : 0x18));
    return true;
  }

  bool HasOurName(const TSectionHeader& names, uint32_t nameOffset) {
    // The name with its terminating NUL must lie inside the name table.
    constexpr std::size_t length = sizeof(kSectionName);
    // Testing nameOffset first keeps the subtraction from wrapping. The compared length includes
    // the NUL, so a name that only begins with the wanted text does not match.
    if (nameOffset > names.Size || names.Size - nameOffset < length) {
      return false;
    }
    unsigned char text[length];
    return readAt_(names.Offset + nameOffset, text, length) &&
           std::memcmp(text, kSectionName, length) == 0;
  }

  // Only the first TRIVALON_SECTION_SIZE bytes are read; a longer section is accepted with its
  // tail ignored, as is the reserved word at offset 18.
  bool ReadRecord(const TSectionHeader& section, TTrivalonSection& result) {
    unsigned char record[TRIVALON_SECTION_SIZE];
    if (section.Type == kSectionNoBits || section.Size < sizeof(record) ||
        !Inside(fileSize_, section.Offset, sizeof(record)) ||
        !readAt_(section.Offset, record, sizeof(record))) {
      return false;
    }
    // Accepts any layout of 1 or more, so a section with a higher layout is still read by its
    // first fields.
    if (std::memcmp(record, kMagic, sizeof(kMagic)) != 0 || Le16(record + 4) < 1) {
      return false;
    }
    result.Capabilities = Le16(record + 6);
    for (int i = 0; i < 4; ++i) {
      result.Version[i] = Le16(record + 8 + 2 * i);
    }
    result.Flags = Le16(record + 16);
    return true;
  }

  uint64_t fileSize_;
  TReadAt readAt_;
  // Set by Find and used by every helper; tableCount_ stays 0 until the count is known, and
  // ReadHeader treats 0 as no limit.
  bool is64_ = false;
  uint64_t tableOffset_ = 0;
  uint64_t entrySize_ = 0;
  uint64_t tableCount_ = 0;
};

// Owns one descriptor and closes it when destroyed; with copying deleted it is closed once. A
// failed open leaves fd_ negative, which callers test.
class TFileHandle {
 public:
  explicit TFileHandle(const std::string& fileName)
      // Non-blocking so that a FIFO given as plug-in cannot hang the open.
      : fd_(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~TFileHandle() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Loops because pread may return fewer bytes than asked. An interrupted call is retried; an error,
// or end of file (0) before size bytes have arrived, gives false.
bool ReadFully(int fd, uint64_t offset, unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Compares device and inode rather than paths, so a link or another spelling of the executable's
// path still counts as the running program.
bool IsRunningProgram(const struct stat& file) {
  struct stat self {};
  return stat("/proc/self/exe", &self) == 0 && self.st_dev == file.st_dev &&
         self.st_ino == file.st_ino;
}

// Uses local broken-down time. A leap second 60 is held at 59, and nanoseconds are cut to
// milliseconds, so 1.999999999 s keeps 999 ms. The date is 0.0 when localtime_r fails.
double ModificationDateOf(const struct stat& file) {
  std::tm tm{};
  if (localtime_r(&file.st_mtim.tv_sec, &tm) == nullptr) {
    return 0.0;
  }
  TSystemTime record;
  record.Year = static_cast<uint16_t>(tm.tm_year + 1900);
  record.Month = static_cast<uint16_t>(tm.tm_mon + 1);
  record.Day = static_cast<uint16_t>(tm.tm_mday);
  record.Hour = static_cast<uint16_t>(tm.tm_hour);
  record.Minute = static_cast<uint16_t>(tm.tm_min);
  record.Second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  record.Milliseconds = static_cast<uint16_t>(file.st_mtim.tv_nsec / 1000000);
  return SystemTimeToDateTime(record);
}

// Reads only bits 0, 1, 3 and 5; the other bits of the word are ignored.
void ApplyFlags(uint16_t flags, TFileVersion& version) {
  version.Debug = (flags & kVersionFlagDebug) != 0;
  version.PreRelease = (flags & kVersionFlagPreRelease) != 0;
  version.PrivateBuild = (flags & kVersionFlagPrivateBuild) != 0;
  version.SpecialBuild = (flags & kVersionFlagSpecialBuild) != 0;
}

// Builds the digits from the lowest up, inserting each at the front: 17 gives "7", then "17". The
// do-while makes 0 come out as "0".
std::string Decimal(uint16_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  return digits;
}

}  // namespace

// Among the flags only Debug is set, and only in builds without NDEBUG; ModificationDate stays 0.
TFileVersion ProgramVersion() {
  TFileVersion version;
  // "+ 0" keeps the expressions valid when the project version has fewer parts.
  version.Major = static_cast<uint16_t>(TRIVALON_VERSION_MAJOR + 0);
  version.Minor = static_cast<uint16_t>(TRIVALON_VERSION_MINOR + 0);
  version.Release = static_cast<uint16_t>(TRIVALON_VERSION_PATCH + 0);
  version.Build = static_cast<uint16_t>(TRIVALON_VERSION_TWEAK + 0);
  version.Valid = true;
#ifndef NDEBUG
  version.Debug = true;
#endif
  return version;
}

bool ReadFileVersion(const std::string& fileName, TFileVersion& version) {
  // Resetting first means every false return leaves a zero version with Valid false.
  version = TFileVersion{};
  struct stat file {};
  // Rejects folders, devices and FIFOs before any open.
  if (fileName.empty() || stat(fileName.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
    return false;
  }
  if (IsRunningProgram(file)) {
    version = ProgramVersion();
  } else {
    TTrivalonSection section;
    if (!ReadTrivalonSection(fileName, section)) {
      return false;
    }
    version.Major = section.Version[0];
    version.Minor = section.Version[1];
    version.Release = section.Version[2];
    version.Build = section.Version[3];
    version.Valid = true;
    ApplyFlags(section.Flags, version);
  }
  // Both branches take the date from the stat made above.
  version.ModificationDate = ModificationDateOf(file);
  return true;
}

std::string VersionText(const TFileVersion& version) {
  return Decimal(version.Major) + "." + Decimal(version.Minor) + "." + Decimal(version.Release) +
         "." + Decimal(version.Build);
}

bool ReadTrivalonSection(const std::string& fileName, TTrivalonSection& section) {
  section = TTrivalonSection{};
  TFileHandle file(fileName);
  struct stat info {};
  // The type is checked on the opened descriptor, so the check applies to the very file that is
  // then read.
  if (file.Fd() < 0 || fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    return false;
  }
  const int fd = file.Fd();
  TElfReader reader(static_cast<uint64_t>(info.st_size),
                    [fd](uint64_t offset, unsigned char* out, std::size_t size) {
                      return ReadFully(fd, offset, out, size);
                    });
  // The caller's section receives the record only when Find succeeds; otherwise it keeps the
  // default set above.
  TTrivalonSection found;
  if (!reader.Find(found)) {
    return false;
  }
  section = found;
  return true;
}

bool ParseTrivalonSection(std::string_view elfBytes, TTrivalonSection& section) {
  section = TTrivalonSection{};
  // Runs the same parser over memory. The callback bounds each copy by the view's size, and the
  // viewed bytes only need to stay valid for this call.
  TElfReader reader(elfBytes.size(),
                    [elfBytes](uint64_t offset, unsigned char* out, std::size_t size) {
                      if (!Inside(elfBytes.size(), offset, size)) {
                        return false;
                      }
                      std::memcpy(out, elfBytes.data() + offset, size);
                      return true;
                    });
  TTrivalonSection found;
  if (!reader.Find(found)) {
    return false;
  }
  section = found;
  return true;
}

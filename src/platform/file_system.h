#pragma once

// File attributes, folders and free space. Windows' read-only attribute is
// "no write permission bits" here; the archive attribute has no meaning.

#include <cstdint>
#include <string>
#include <vector>

// True when the file exists and no one has write permission.
bool IsReadOnly(const std::string& path);
// Read-only removes every write bit; writable gives the owner write
// permission back. False when the file cannot be changed.
bool SetReadOnly(const std::string& path, bool readOnly);
// Bytes an unprivileged user may still write on the file system holding
// path; false when path does not exist.
bool FreeDiskSpace(const std::string& path, uint64_t& bytes);
// Creates the folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
bool DirectoryExists(const std::string& path);

class IDiskSpace {
 public:
  virtual ~IDiskSpace() = default;
  virtual bool FreeDiskSpace(const std::string& path, uint64_t& bytes) = 0;
};

class TDiskSpace : public IDiskSpace {
 public:
  bool FreeDiskSpace(const std::string& path, uint64_t& bytes) override {
    return ::FreeDiskSpace(path, bytes);
  }
};

// Reports freeBytes, or fails when available is false; records every path asked.
class TFakeDiskSpace : public IDiskSpace {
 public:
  bool FreeDiskSpace(const std::string& path, uint64_t& bytes) override;

  uint64_t freeBytes = 0;
  bool available = true;
  std::vector<std::string> asked;
};

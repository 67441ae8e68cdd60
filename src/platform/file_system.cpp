/*
 * Thin POSIX and std::filesystem wrappers for read-only state, free space and folder creation,
 * each reporting failure as false rather than throwing; the fake disk space records every query
 * and returns a preset value.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

namespace {
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
}

bool IsReadOnly(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & kWriteBits) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return false;
  }
  // Masks off the file type bits so that only permission, setuid, setgid and sticky bits reach
  // chmod.
  const mode_t permissions = info.st_mode & 07777;
  const mode_t wanted = readOnly ? (permissions & ~kWriteBits) : (permissions | S_IWUSR);
  // Skips chmod when nothing changes, so an already matching file succeeds even where chmod would
  // be refused.
  return wanted == permissions || chmod(path.c_str(), wanted) == 0;
}

bool FreeDiskSpace(const std::string& path, uint64_t& bytes) {
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) {
    return false;
  }
  // Widening before multiplying keeps the block count times fragment size from overflowing a
  // narrower field type.
  bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return true;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // The error code is ignored; the result is whether a directory exists afterwards, so an existing
  // folder counts as success.
  return DirectoryExists(path);
}

bool DirectoryExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

bool TFakeDiskSpace::FreeDiskSpace(const std::string& path, uint64_t& bytes) {
  asked.push_back(path);
  if (!available) {
    return false;
  }
  bytes = freeBytes;
  return true;
}

#pragma once

// The disk watch of measurement operation: how full the drive of the data
// folder is and what follows from it.

#include <QString>
#include <cstdint>

// What one check brings about.
struct TDiskVerdict {
  int State = 0;        // 0 fine, 1 warning given, 2 stop given
  QString Status;       // status panel 2; empty = leave it
  int MessageKind = 0;  // 0 = no message
  QString Message;
  bool Stop = false;  // ask the window to end measurement operation
};

// Free and total in bytes; Warn and Stop in MB; State the one before.
// Free space exactly at a limit counts as below it.
TDiskVerdict JudgeDisk(int state, uint64_t totalBytes, uint64_t freeBytes, const QString& drive,
                       int warnMb, int stopMb);

// The mount point of the file system that holds Path (an existing path),
// found where the device number changes on the way up.
std::string MountPointOf(const std::string& path);

/*
 * Judges how full the data folder's drive is and finds the figures for that judgement.
 * TDiskUsage::Usage gets total and user-available bytes from statvfs and names the drive by its
 * mount point through MountPointOf. JudgeDisk turns those bytes into a verdict against a warning
 * and a stop limit in whole MB. Its state argument is the previous verdict's state, so the warning
 * or stop message comes only when that state is entered, while the status text is rebuilt on every
 * check.
 */
#include "measurement/loop_disk.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "measurement/loop.h"
#include "measurement/loop_text.h"
#include "platform/translation.h"

namespace {

constexpr uint64_t kMegabyte = 1048576;

}  // namespace

TDiskVerdict JudgeDisk(int state, uint64_t totalBytes, uint64_t freeBytes, const QString& drive,
                       int warnMb, int stopMb) {
  // Division truncates, so 1,572,863 bytes counts as 1 MB and the limits are compared with whole
  // megabytes rounded down.
  const int64_t totalMb = static_cast<int64_t>(totalBytes / kMegabyte);
  const int64_t freeMb = static_cast<int64_t>(freeBytes / kMegabyte);
  // Rounded to the nearest percent, so 250 of 1000 MB gives 25. A drive of less than 1 MB reports
  // 0 rather than dividing by zero.
  const int64_t percent =
      totalMb < 1 ? 0
                  : static_cast<int64_t>(std::lround(static_cast<double>(freeMb) * 100.0 /
                                                     static_cast<double>(totalMb)));
  TDiskVerdict verdict;
  verdict.State = state;
  // Strictly greater, so with warn 500 and stop 100: 501 MB is fine, 500 warns, and 100 stops.
  if (freeMb > warnMb) {
    // Going back to 0 re-arms the warning, so it is given again if space falls a second time.
    verdict.State = 0;
    verdict.Status = FormatIndexed(
        Translate(QStringLiteral("%0:d Prozent (%1:d von %2:d MB) auf \"%s\" verfügbar")),
        {QString::number(percent), QString::number(freeMb), QString::number(totalMb), drive});
  } else if (freeMb > stopMb) {
    // A check that is already in the warning state keeps state 1 from the copy above and leaves
    // MessageKind 0, so the message is not repeated.
    if (state != 1) {
      verdict.State = 1;
      verdict.MessageKind = 4;
      verdict.Message = FormatIndexed(
          Translate(QStringLiteral("Warnung: Plattenkapazität auf \"%s\" ist gering(%d MB)!")),
          {drive, QString::number(freeMb)});
    }
    verdict.Status =
        FormatIndexed(Translate(QStringLiteral("ACHTUNG! NUR NOCH %d MB AUF \"%s\" VERFÜGBAR")),
                      {QString::number(freeMb), drive});
  } else {
    if (state != 2) {
      verdict.State = 2;
      verdict.MessageKind = 2;
      verdict.Message = FormatIndexed(
          Translate(QStringLiteral(
              "Plattenkapazität auf \"%s\" zu gering (%d MB)! Messbetrieb wird beendet.")),
          {drive, QString::number(freeMb)});
    }
    // Unlike the message, Stop is set on every check below the limit.
    verdict.Stop = true;
  }
  return verdict;
}

std::string MountPointOf(const std::string& path) {
  std::error_code error;
  // Resolving links first makes the climb follow the real directory tree. If the path cannot be
  // resolved, it is returned unchanged.
  std::filesystem::path current = std::filesystem::canonical(path, error);
  if (error) {
    return path;
  }
  struct stat here {};
  if (stat(current.c_str(), &here) != 0) {
    return current.string();
  }
  // Climbs while the parent is on the same device. The root is its own parent, so the loop ends
  // there. Example: for /mnt/data/run on a file system mounted at /mnt/data, /mnt has another
  // st_dev, so the result is /mnt/data.
  while (current.has_parent_path() && current != current.parent_path()) {
    const std::filesystem::path parent = current.parent_path();
    struct stat above {};
    // A parent that cannot be examined also ends the climb, and the last directory reached is
    // returned.
    if (stat(parent.c_str(), &above) != 0 || above.st_dev != here.st_dev) {
      break;
    }
    current = parent;
  }
  return current.string();
}

bool TDiskUsage::Usage(const std::string& folder, uint64_t& totalBytes, uint64_t& freeBytes,
                       std::string& drive) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) {
    return false;
  }
  // f_blocks and f_bavail count in f_frsize units; f_bsize is used only when that field is zero.
  const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  totalBytes = static_cast<uint64_t>(info.f_blocks) * unit;
  // What an ordinary user may still take; root's reserve does not help the
  // program.
  freeBytes = static_cast<uint64_t>(info.f_bavail) * unit;
  drive = MountPointOf(folder);
  return true;
}

/*
 * Builds the list of offered serial ports and maps port numbers to device paths in both
 * directions. Enumerate rebuilds ports_ from sysfs tty entries, then the settings overrides, then
 * a ttyS probe when nothing was found, then the two virtual ports. AddPort keeps the first entry
 * of each number, so earlier sources win; overrides instead remove the entry first and so replace
 * it. SetOverrides must precede Enumerate for overrides to be listed, and DevicePathOf falls back
 * past the list to the overrides and the fixed mapping. The static Qt helpers read and search the
 * items that FillItems and MissingPortText produce.
 */
#include "comm/serial_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "common/ini_store.h"
#include "platform/single_instance.h"
#include "platform/translation.h"

namespace fs = std::filesystem;

namespace {

// Numbers FirstNumber to FirstNumber + Count - 1 map to Prefix followed by 0 to Count - 1.
struct TDeviceFamily {
  std::string_view Prefix;
  int FirstNumber;
  int Count;
};

constexpr TDeviceFamily kFamilies[] = {
    {"ttyUSB", 21, 20},
    {"ttyACM", 41, 20},
    {"ttyS", 1, 10},
};

// Subtracting 10 gives the virtual link index, 1 or 2.
constexpr int kVirtualPort1 = 11;
constexpr int kVirtualPort2 = 12;

// Gives "" when the file is missing or empty, and strips trailing CRs and blanks.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

// An empty text is not all digits, so a bare prefix such as "ttyUSB" is rejected.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Example: 25 lies in 21..40, so it gives "/dev/ttyUSB4"; 5 gives "/dev/ttyS4".
std::string DefaultPortPath(int number) {
  if (number == kVirtualPort1 || number == kVirtualPort2) {
    return VirtualPortPath(number - 10);
  }
  for (const TDeviceFamily& family : kFamilies) {
    if (number >= family.FirstNumber && number < family.FirstNumber + family.Count) {
      return "/dev/" + std::string(family.Prefix) + std::to_string(number - family.FirstNumber);
    }
  }
  // For example 0, 13 to 20, or 61 and up.
  return {};
}

int PortNumberOfDevice(std::string_view deviceName) {
  for (const TDeviceFamily& family : kFamilies) {
    // The first family whose prefix matches decides the result; later families are not tried.
    if (deviceName.substr(0, family.Prefix.size()) != family.Prefix) {
      continue;
    }
    const std::string_view index = deviceName.substr(family.Prefix.size());
    // At most two digits keeps stoi in range; "ttyS10" passes here and fails on Count below.
    if (!AllDigits(index) || index.size() > 2) {
      return 0;
    }
    const int k = std::stoi(std::string(index));
    // "ttyUSB3" gives 21 + 3 = 24, while "ttyS10" gives 0 because 10 is not below 10.
    return k < family.Count ? family.FirstNumber + k : 0;
  }
  return 0;
}

std::map<int, std::string> ReadPortOverrides(const TIniStore& programSettings) {
  std::map<int, std::string> overrides;
  for (const std::string& key : programSettings.ReadSection("PORTS")) {
    // Key names count without regard to case, as everywhere in the file.
    if (key.size() < 4 || (key[0] | 0x20) != 'c' || (key[1] | 0x20) != 'o' ||
        (key[2] | 0x20) != 'm') {
      continue;
    }
    // "COM05" yields "05", which is 5, so "COM5" and "COM05" share one number and the one read
    // later wins.
    const std::string digits = key.substr(3);
    // Four digits at most keeps stoi from overflowing.
    if (!AllDigits(digits) || digits.size() > 4) {
      continue;
    }
    const std::string path = programSettings.ReadString("PORTS", key, "");
    if (!path.empty()) {
      overrides[std::stoi(digits)] = path;
    }
  }
  return overrides;
}

bool ProbeSerialDevice(const std::string& path) {
  // O_NONBLOCK makes open return at once instead of waiting on the modem lines.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Present, but held by another program or not ours to open.
  return errno == EBUSY || errno == EACCES;
}

TSerialList::TSerialList() : TSerialList(TSources{}) {}

TSerialList::TSerialList(TSources sources) : sources_(std::move(sources)) {
  // Unset hooks fall back to the real probe and the real virtual paths.
  if (!sources_.Probe) {
    sources_.Probe = &ProbeSerialDevice;
  }
  if (!sources_.VirtualPath) {
    sources_.VirtualPath = &VirtualPortPath;
  }
}

bool TSerialList::Contains(int number) const {
  return std::any_of(ports_.begin(), ports_.end(),
                     [number](const TPortEntry& p) { return p.Number == number; });
}

void TSerialList::AddPort(int number, const std::string& description, const std::string& path) {
  // A repeated number is dropped silently, so whichever source adds a number first keeps it.
  if (Contains(number)) {
    return;
  }
  TPortEntry entry;
  entry.Number = number;
  entry.Name = "COM" + std::to_string(number);
  entry.Description = description;
  // For example "RS-232 (COM5)".
  entry.DisplayText = description + " (" + entry.Name + ")";
  entry.DevicePath = path;
  ports_.push_back(std::move(entry));
}

std::string TSerialList::SysfsDescription(const std::string& deviceName) const {
  // Resolving the device link gives the real sysfs directory, whose parents the loop then walks.
  const fs::path device = fs::path(sources_.SysRoot) / "class" / "tty" / deviceName / "device";
  std::error_code error;
  fs::path dir = fs::canonical(device, error);
  if (error) {
    return {};
  }
  // USB adapters describe themselves a level or two above the tty's device.
  for (int level = 0; level < 3 && !dir.empty(); ++level) {
    // A product name is used first, prefixed by the manufacturer when one is given; otherwise the
    // interface name is used.
    const std::string product = FirstLine(dir / "product");
    if (!product.empty()) {
      const std::string maker = FirstLine(dir / "manufacturer");
      return maker.empty() ? product : maker + " " + product;
    }
    const std::string interface = FirstLine(dir / "interface");
    if (!interface.empty()) {
      return interface;
    }
    // At most three directories are tried: the device itself and two parents.
    dir = dir.parent_path();
  }
  return {};
}

void TSerialList::EnumerateDevices() {
  const fs::path ttyClass = fs::path(sources_.SysRoot) / "class" / "tty";
  std::error_code error;
  std::vector<std::string> names;
  // The names are gathered before any checks. A listing error leaves the list empty.
  for (const auto& entry : fs::directory_iterator(ttyClass, error)) {
    names.push_back(entry.path().filename().string());
  }
  for (const std::string& name : names) {
    const int number = PortNumberOfDevice(name);
    if (number == 0) {
      continue;
    }
    const fs::path device = ttyClass / name / "device";
    // Only tty entries with a device link are listed.
    if (!fs::exists(device, error)) {
      continue;
    }
    const bool standard = name.rfind("ttyS", 0) == 0;
    if (standard) {
      // The kernel keeps placeholder ttyS nodes on the platform bus for
      // UARTs that may not exist; real ones sit on pnp, pci and the like.
      const fs::path subsystem = fs::canonical(device / "subsystem", error);
      // The entry is also skipped when its subsystem cannot be resolved.
      if (error || subsystem.filename() == "platform") {
        continue;
      }
    }
    const std::string path = (fs::path(sources_.DevRoot) / name).string();
    // A sysfs entry without a node under DevRoot is skipped.
    if (!fs::exists(path, error)) {
      continue;
    }
    std::string description = SysfsDescription(name);
    if (description.empty()) {
      description = standard ? "RS-232" : "USB Serial Port";
    }
    AddPort(number, description, path);
  }
}

void TSerialList::ApplyOverrides() {
  // The map walks numbers in ascending order.
  for (const auto& [number, path] : overrides_) {
    // Any entry already listed for this number is removed, so the override replaces it.
    ports_.erase(std::remove_if(ports_.begin(), ports_.end(),
                                [n = number](const TPortEntry& p) { return p.Number == n; }),
                 ports_.end());
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (error) {
      // An unplugged adapter's by-id link is gone: the port is missing, and
      // DevicePathOf still gives the override so that opening it fails.
      continue;
    }
    // The description comes from the resolved name, for example a by-id link that resolves to
    // ttyUSB0.
    std::string description = SysfsDescription(target.filename().string());
    if (description.empty()) {
      description = path;
    }
    // The override path is stored as written, not the resolved target.
    AddPort(number, description, path);
  }
}

void TSerialList::ProbeStandardPorts() {
  // COMn maps to ttyS(n - 1), for COM1 to COM9.
  for (int n = 1; n <= 9; ++n) {
    const std::string path =
        (fs::path(sources_.DevRoot) / ("ttyS" + std::to_string(n - 1))).string();
    // Probe is also true for a port that is busy or not permitted.
    if (sources_.Probe(path)) {
      AddPort(n, "RS-232", path);
    }
  }
}

void TSerialList::Enumerate(int /*mode*/) {
  ports_.clear();
  EnumerateDevices();
  ApplyOverrides();
  // The probe runs only when neither sysfs nor the overrides produced a port.
  if (ports_.empty()) {
    ProbeStandardPorts();
  }
  // This is skipped when an override already took number 11 or 12.
  AddPort(kVirtualPort1, "Virtual COM-Port 1", sources_.VirtualPath(1));
  AddPort(kVirtualPort2, "Virtual COM-Port 2", sources_.VirtualPath(2));
  std::sort(ports_.begin(), ports_.end(),
            [](const TPortEntry& a, const TPortEntry& b) { return a.Number < b.Number; });
}

std::string TSerialList::DevicePathOf(int number) const {
  for (const TPortEntry& p : ports_) {
    if (p.Number == number) {
      return p.DevicePath;
    }
  }
  // Reached, for example, by an override whose device is absent, so opening it fails on that path.
  const auto it = overrides_.find(number);
  if (it != overrides_.end()) {
    return it->second;
  }
  if (number == kVirtualPort1 || number == kVirtualPort2) {
    return sources_.VirtualPath(number - 10);
  }
  // An unmapped number gives an empty path.
  return DefaultPortPath(number);
}

// Items are appended; the caller's list is not cleared.
void TSerialList::FillItems(QStringList& items, bool withDescription) const {
  for (const TPortEntry& p : ports_) {
    QString item = QString::fromStdString(p.Name);
    if (withDescription) {
      item += QStringLiteral(" - ") + QString::fromUtf8(p.Description);
    }
    items.append(item);
  }
}

int TSerialList::PortNumberOf(const QString& text) {
  // The search is case-sensitive and uses the first "COM" only.
  const qsizetype at = text.indexOf(QStringLiteral("COM"));
  if (at < 0) {
    return 0;
  }
  QString rest = text.mid(at + 3);
  const qsizetype blank = rest.indexOf(QLatin1Char(' '));
  if (blank >= 0) {
    // "COM5 - RS-232" becomes "5", and "COM5 (nicht vorhanden)" becomes "5" as well.
    rest.truncate(blank);
  }
  bool ok = false;
  const int number = rest.toInt(&ok);
  // Text that is not a number, as in "COMx", gives 0.
  return ok ? number : 0;
}

QString TSerialList::MissingPortText(int number) {
  return Translate(QStringLiteral("COM%1 (nicht vorhanden)")).arg(number);
}

int TSerialList::IndexOfPort(const QStringList& items, int number) {
  if (items.isEmpty()) {
    return -1;
  }
  const QString name = QStringLiteral("COM") + QString::number(number);
  // Item 0 is never examined.
  for (qsizetype i = 1; i < items.size(); ++i) {
    const QString& text = items[i];
    // "COM1" must not match inside "COM11".
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
      const qsizetype after = at + name.size();
      if (after >= text.size() || !text[after].isDigit()) {
        return static_cast<int>(i);
      }
    }
  }
  return 0;
}

#pragma once

// The serial ports the program offers, as "COM" numbers. Port numbers stay
// integers in the settings; this list maps them to devices:
//   COM1..COM10   /dev/ttyS0..ttyS9
//   COM11, COM12  the simulator's links "Virtual COM-Port 1" and "2"
//   COM21..COM40  /dev/ttyUSB0..ttyUSB19
//   COM41..COM60  /dev/ttyACM0..ttyACM19
// An entry of the program settings ("PORTS", "COM" + n = device path) wins
// over the fixed mapping; its port is listed only while the device exists.

#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TIniStore;

struct TPortEntry {
  int Number = 0;
  std::string Name;         // "COM" + number
  std::string Description;  // UTF-8
  std::string DisplayText;  // UTF-8
  std::string DevicePath;
};

// The device of a port number by the fixed mapping; empty when none.
std::string DefaultPortPath(int number);
// The port number of a device name ("ttyUSB0" -> 21); 0 when unmapped.
int PortNumberOfDevice(std::string_view deviceName);
// "PORTS"/"COM" + n of the program settings; empty values are skipped.
std::map<int, std::string> ReadPortOverrides(const TIniStore& programSettings);

class TSerialList {
 public:
  // Where the list looks; tests point these at a folder of their own.
  struct TSources {
    std::string DevRoot = "/dev";
    std::string SysRoot = "/sys";
    // True when the device is present, even if another program holds it.
    std::function<bool(const std::string& path)> Probe;
    std::function<std::string(int n)> VirtualPath;
  };

  TSerialList();
  explicit TSerialList(TSources sources);

  void SetOverrides(std::map<int, std::string> overrides) { overrides_ = std::move(overrides); }
  // Lists the ports found and the two virtual ports. The virtual ports are
  // the simulator's links, not hardware, so they stay listed beside real
  // ports in every mode (on Linux the standard ttyS ports nearly always
  // exist, and the simulated bus would otherwise vanish from the list).
  // Mode is taken for the callers that pass it and changes nothing.
  void Enumerate(int mode);

  const std::vector<TPortEntry>& Ports() const { return ports_; }
  bool Contains(int number) const;
  // The listed device of a number, else the override, else the fixed mapping.
  std::string DevicePathOf(int number) const;

  // One item per port: the name, or name + " - " + description.
  void FillItems(QStringList& items, bool withDescription) const;
  // The number after the first "COM" up to the first blank; 0 without one.
  static int PortNumberOf(const QString& text);
  // The first item from index 1 on that names "COM" + Number; 0 when none,
  // -1 for an empty list.
  static int IndexOfPort(const QStringList& items, int number);
  // The item for a configured port that is not in the list (an adapter
  // unplugged): "COM5 (nicht vorhanden)", translated. PortNumberOf and
  // IndexOfPort read it like any other item.
  static QString MissingPortText(int number);

 private:
  void AddPort(int number, const std::string& description, const std::string& path);
  std::string SysfsDescription(const std::string& deviceName) const;
  void EnumerateDevices();
  void ApplyOverrides();
  void ProbeStandardPorts();

  TSources sources_;
  std::map<int, std::string> overrides_;
  std::vector<TPortEntry> ports_;
};

// Opens the device read-write without becoming its controlling terminal;
// true when that works or fails only because the port is taken.
bool ProbeSerialDevice(const std::string& path);

// Loads a device list as the program does; exit 1 when it cannot be read or
// holds no entry, else prints the serial numbers.
#include <cstdio>

#include "devices/device_list_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_device_list FILE\n");
    return 2;
  }
  const TDeviceListLoad list = LoadDeviceList(argv[1]);
  if (!list.FileRead || list.Entries.empty()) {
    return 1;
  }
  for (const TDeviceEntry& entry : list.Entries) {
    std::printf("%s\n", entry.SerialNumber.c_str());
  }
  return 0;
}

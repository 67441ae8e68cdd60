#pragma once

// The control interface: one command per line, from standard input or the
// control socket (control_socket.h). It triggers measurements, forces results, changes
// faults and rates, and prints the bus state. Commands are listed in
// sim/README.md and by "help".

#include <string>
#include <string_view>

#include "sim/bus.h"

namespace trivalon::sim {

class TControl {
 public:
  explicit TControl(TSimBus& bus) : Bus(bus) {}

  // Runs one line; the reply is what the operator sees (ends with a line break).
  std::string Execute(std::string_view line);
  bool QuitRequested() const { return Quit; }

 private:
  TSimBus& Bus;
  bool Quit = false;
};

}  // namespace trivalon::sim

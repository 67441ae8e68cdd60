#pragma once

// The start-up decisions of the main window: the command-line markers, the
// automatic start of measurement operation and the delayed minimise.

#include <QStringList>

struct TCommandLineMarkers {
  // 0 follow the Autostart setting, 1 start ("+"), -1 never start ("-").
  int AutoStart = 0;
  // "*": minimise shortly after start.
  bool Minimise = false;
  friend bool operator==(const TCommandLineMarkers&, const TCommandLineMarkers&) = default;
};

// Arguments without the program name. Each argument that contains "+" sets
// the start, one that contains "-" (tested after "+") forbids it, one that
// contains "*" asks for the minimise; later arguments override earlier ones.
TCommandLineMarkers ParseCommandLineMarkers(const QStringList& arguments);

bool StartsMeasuringAfterStart(int autoStartOverride, bool autostartSetting);

// Ticks of the 100 ms timer from the minimise request to the minimise.
inline constexpr int kMinimiseTicks = 19;

// Counts timer ticks from a minimise request; the window shows briefly first
// so that the user sees that the program has started.
class TMinimiseCounter {
 public:
  void Request() { requested_ = true; }
  bool Requested() const { return requested_; }
  // One timer tick; true on the tick that should minimise.
  bool Tick();

 private:
  bool requested_ = false;
  int count_ = 0;
};

/*
 * Turns command-line marker characters into start and minimise choices, decides whether
 * measurement starts, and counts timer ticks until a delayed minimise is due.
 */
#include "app/main_startup.h"

TCommandLineMarkers ParseCommandLineMarkers(const QStringList& arguments) {
  TCommandLineMarkers markers;
  for (const QString& argument : arguments) {
    if (argument.contains(QLatin1Char('+'))) {
      markers.AutoStart = 1;
    }
    if (argument.contains(QLatin1Char('-'))) {
      markers.AutoStart = -1;
    }
    if (argument.contains(QLatin1Char('*'))) {
      markers.Minimise = true;
    }
  }
  return markers;
}

bool StartsMeasuringAfterStart(int autoStartOverride, bool autostartSetting) {
  return autoStartOverride == 1 || (autoStartOverride == 0 && autostartSetting);
}

// Example: the tick that takes a request sets count_ to 1, and count_ reaches 20 on the twentieth
// tick, which returns true and goes idle.
bool TMinimiseCounter::Tick() {
  if (requested_) {
    requested_ = false;
    count_ = 1;
    return false;
  }
  if (count_ <= 0) {
    return false;
  }
  if (++count_ < kMinimiseTicks + 1) {
    return false;
  }
  count_ = 0;
  return true;
}

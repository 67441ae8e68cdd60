#pragma once

// Finding instruments on the bus and registering them in the device list.

#include "devices/device_rows.h"

class TLink;

// What the search needs from the program around it.
class IDeviceSearchHost {
 public:
  virtual ~IDeviceSearchHost() = default;
  // Lets the window work (the cancel button among others) between steps.
  virtual void ProcessEvents() = 0;
  // 0..100: the address the search has reached.
  virtual void SetProgress(int value) = 0;
  // Waits while an instrument switches its interface; keeps the window alive.
  virtual void Wait(int ms) = 0;
};

// The baud rates a thorough search tries at each address, in this order.
inline constexpr int kSearchBauds[] = {9600, 19200, 38400, 57600};
inline constexpr int kSearchAddresses = 100;
// After a thorough search switched an instrument to the program's settings.
inline constexpr int kSwitchInterfaceWaitMs = 500;

// Probes the addresses 0..99. Every instrument that answers gets the
// program's interface settings ("wu") and is registered. A thorough search
// reaches instruments at any of the four baud rates; the link ends at the
// configured rate.
class TDeviceSearch {
 public:
  TDeviceSearch(TLink& link, IDeviceRows& rows) : link_(link), rows_(rows) {}

  // ClearFirst empties the list; otherwise every entry starts offline and
  // only those found come online again. False when the link did not open.
  bool Run(bool thorough, bool clearFirst, IDeviceSearchHost& host);
  // Ends the search after the address being probed.
  void Cancel() { cancelled_ = true; }
  bool Running() const { return running_; }
  // Instruments registered by the last run.
  int Found() const { return found_; }

 private:
  bool Probe(int address, bool thorough, IDeviceSearchHost& host);

  TLink& link_;
  IDeviceRows& rows_;
  bool running_ = false;
  bool cancelled_ = false;
  int found_ = 0;
};

/*
 * Searches the bus address by address, probing each one and registering responders through
 * RegisterDevice, which queries their identification. running_, cancelled_ and found_ are shared
 * with Cancel, Running and Found. The host's ProcessEvents is called between addresses and between
 * baud steps, which is where a Cancel can take effect. A run that cannot open the link changes
 * nothing in the rows.
 */
#include "devices/device_search.h"

#include "comm/link.h"
#include "devices/device_registration.h"
#include "platform/log_message.h"

bool TDeviceSearch::Run(bool thorough, bool clearFirst, IDeviceSearchHost& host) {
  running_ = true;
  cancelled_ = false;
  found_ = 0;
  LogTrace("TDeviceSearch.Run", thorough ? "thorough" : "normal");
  if (!link_.OpenLink(0, 0)) {
    running_ = false;
    return false;
  }
  host.SetProgress(0);
  if (clearFirst) {
    rows_.Clear();
  } else {
    for (int row = 0; row < rows_.Count(); ++row) {
      rows_.Entry(row).Online = false;
      rows_.Refresh(row);
    }
  }
  for (int address = 0; address < kSearchAddresses && !cancelled_; ++address) {
    host.ProcessEvents();
    // Cancel may have run inside ProcessEvents; checking again skips the probe of this address.
    if (cancelled_) {
      break;
    }
    if (Probe(address, thorough, host) && RegisterDevice(rows_, link_, address, {}) >= 0) {
      ++found_;
    }
    host.SetProgress(address + 1);
  }
  link_.CloseLink();
  running_ = false;
  return true;
}

bool TDeviceSearch::Probe(int address, bool thorough, IDeviceSearchHost& host) {
  if (!thorough) {
    return link_.AdaptInterface(address);
  }
  bool found = false;
  for (const int baud : kSearchBauds) {
    if (found || cancelled_) {
      break;
    }
    link_.SetLinkBaud(baud);
    host.ProcessEvents();
    found = link_.AdaptInterface(address);
  }
  // Set after every thorough probe, whether or not a baud rate answered, so the next address
  // starts from the same link rate.
  link_.SetLinkBaud(-1);
  if (found) {
    host.Wait(kSwitchInterfaceWaitMs);
  }
  return found;
}

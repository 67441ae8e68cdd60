#pragma once

// Device operations against simulated instruments in process.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/link.h"
#include "comm/ticks.h"
#include "platform/user_prompts.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "sim/instrument_config.h"
#include "support/sim_bus_port.h"

// A bus, a link configured for 9600 baud, no parity, block check on, and the
// prompts the link and the device operations talk to.
class SimLinkTest : public ::testing::Test {
 protected:
  SimLinkTest();

  // An OKTAVIS (or LEVANTIS) with its own serial number at Address.
  trivalon::sim::TSimInstrument& Add(const std::string& serial, int address, int family = 6148,
                                     int baud = 9600);
  // The instrument's settings as it holds them now.
  static const trivalon::sim::TInterfaceSettings& Settings(trivalon::sim::TSimInstrument& in) {
    return in.Interface();
  }
  static void MoveTo(trivalon::sim::TSimInstrument& instrument, int address);

  trivalon::sim::TSimBus Bus;
  TFakeTickClock Clock{1000};
  TScriptedPrompts Prompts;
  TLink Link;
};

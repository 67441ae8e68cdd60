/*
 * Builds the SimLinkTest fixture. The link's port factory makes a fresh TSimBusPort over the
 * shared Bus and Clock. Add registers a configured simulated instrument on that bus and hands back
 * a reference to it, and MoveTo readdresses an instrument that is already on the bus.
 */
#include "sim_bus_helpers.h"

SimLinkTest::SimLinkTest()
    : Link([this] { return std::make_unique<TSimBusPort>(Bus, Clock); }, Prompts, Clock) {
  Link.ConfigureLink({1, 1, 9600, 'N', true, false});
}

trivalon::sim::TSimInstrument& SimLinkTest::Add(const std::string& serial, int address, int family,
                                                int baud) {
  trivalon::sim::TInstrumentConfig config;
  config.Identity.Family = family;
  config.Identity.SerialNumber = serial;
  // Family 2875 gets firmware 200501, and every other family gets 200901.
  config.Identity.FirmwareVersion = family == 2875 ? 200501 : 200901;
  config.Identity.Hardware = 1;
  config.Interface.Connection = 1;
  config.Interface.Address = address;
  config.Interface.Baud = baud;
  auto instrument = std::make_unique<trivalon::sim::TSimInstrument>(config);
  // The reference is taken before the move, because the unique_ptr is empty afterwards.
  trivalon::sim::TSimInstrument& ref = *instrument;
  std::string error;
  EXPECT_TRUE(Bus.Add(std::move(instrument), &error)) << error;
  return ref;
}

// Copies the instrument's current settings and changes only Address, so the other interface fields
// keep their values.
void SimLinkTest::MoveTo(trivalon::sim::TSimInstrument& instrument, int address) {
  trivalon::sim::TInterfaceSettings settings = instrument.Interface();
  settings.Address = address;
  instrument.SetInterface(settings);
}

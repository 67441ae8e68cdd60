/*
 * Checks address handling on a simulated bus. AddressCommand builds the "wu" command from an
 * interface settings text. ChangeAddress moves a registered instrument to a new address, or swaps
 * two instruments by way of the fallback address 99 when the target is taken, and updates the
 * matching rows. ReportAddressChange turns the outcome into a beep and a message box. SimLinkTest
 * supplies Link, Bus, Prompts, Add and Settings.
 */
#include "devices/address_change.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/device_registration.h"
#include "sim_bus_helpers.h"

namespace {

class AddressChangeTest : public SimLinkTest {
 protected:
  // Opens the link only for the registration and closes it again, so each test starts from a
  // closed link. A negative row means the registration failed, which is reported without stopping
  // the test.
  TDeviceEntry& Register(int address) {
    Link.OpenLink(0, 0);
    const int row = RegisterDevice(Rows, Link, address, {});
    Link.CloseLink();
    EXPECT_GE(row, 0);
    return Rows.Entry(row);
  }

  TDeviceVector Rows;
};

TEST(AddressCommandTest, TakesTheFourInterfaceTokensAndSetsBlockCheck) {
  // The first four tokens of the settings text are kept, and the new address and a trailing 1
  // replace the rest. For example, "1 9600 1 0 5 0" with 99 gives "wu 1 9600 1 0 99 1".
  EXPECT_EQ(AddressCommand("1 9600 1 0 5 0", 99), "wu 1 9600 1 0 99 1");
  EXPECT_EQ(AddressCommand("2 57600 0 0", 7), "wu 2 57600 0 0 7 1");
}

TEST_F(AddressChangeTest, MovesToAFreeAddress) {
  trivalon::sim::TSimInstrument& instrument = Add("58203", 5);
  TDeviceEntry& entry = Register(5);

  // A move to a free address changes only the address, leaves the baud rate alone and closes the
  // link afterwards.
  const TAddressChangeOutcome outcome = ChangeAddress(Link, Rows, entry, 7);
  EXPECT_EQ(outcome.Result, kExchangeMoved);
  EXPECT_TRUE(outcome.Changed);
  EXPECT_TRUE(outcome.Message.isEmpty());
  // A plain move says nothing.
  ReportAddressChange(outcome, Prompts, "Trivalon");
  EXPECT_EQ(Prompts.beeps, 0);
  EXPECT_TRUE(Prompts.asked.empty());
  EXPECT_EQ(Settings(instrument).Address, 7);
  EXPECT_EQ(Settings(instrument).Baud, 9600);
  EXPECT_EQ(entry.Address, 7);
  EXPECT_EQ(Rows.Count(), 1);
  EXPECT_FALSE(Link.LinkOpen());
}

TEST_F(AddressChangeTest, SwapsThroughTheFallbackAddressWhenTheTargetIsTaken) {
  trivalon::sim::TSimInstrument& first = Add("58203", 5);
  trivalon::sim::TSimInstrument& second = Add("61007", 7);
  TDeviceEntry& entry = Register(5);
  Register(7);

  // The first instrument ends at 7 and the second at 5, and both rows take their new addresses. A
  // swap is reported with an information beep and an information box.
  const TAddressChangeOutcome outcome = ChangeAddress(Link, Rows, Rows.Entry(0), 7);
  EXPECT_EQ(outcome.Result, kExchangeSwapped);
  EXPECT_TRUE(outcome.Changed);
  EXPECT_EQ(outcome.Message, "Adressen wurden getauscht, da beide aktiv.");
  ReportAddressChange(outcome, Prompts, "Trivalon");
  EXPECT_EQ(Prompts.beepKinds, std::vector<TBeep>{TBeep::Information});
  ASSERT_EQ(Prompts.asked.size(), 1u);
  EXPECT_EQ(Prompts.asked[0].caption, "Trivalon");
  EXPECT_EQ(Prompts.asked[0].text, outcome.Message);
  EXPECT_EQ(Prompts.asked[0].icon, TPromptIcon::Information);
  EXPECT_EQ(Prompts.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(Settings(first).Address, 7);
  EXPECT_EQ(Settings(second).Address, 5);
  ASSERT_EQ(Rows.Count(), 2);
  EXPECT_EQ(entry.Address, 7);
  EXPECT_EQ(Rows.Entry(1).Address, 5);
}

struct TFailureCase {
  bool Present;        // the instrument answers at its address 5
  bool FallbackTaken;  // something answers at 99
  TAddressExchange Result;
  const char* Message;
};

class AddressChangeFailureTest : public AddressChangeTest,
                                 public ::testing::WithParamInterface<TFailureCase> {};

// The entry is never registered, so Rows stays empty. Whatever the failure, nothing on the bus
// moves and the entry keeps address 5.
TEST_P(AddressChangeFailureTest, LeavesEverythingInPlace) {
  const TFailureCase& c = GetParam();
  if (c.Present) {
    Add("58203", 5);
  }
  Add("61007", 7);
  if (c.FallbackTaken) {
    Add("70001", 99);
  }
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 5);
  const TAddressChangeOutcome outcome = ChangeAddress(Link, Rows, entry, 7);
  EXPECT_EQ(outcome.Result, c.Result);
  EXPECT_FALSE(outcome.Changed);
  EXPECT_EQ(outcome.Message, c.Message);
  // A warning beep and a warning box, nothing else.
  ReportAddressChange(outcome, Prompts, "Trivalon");
  EXPECT_EQ(Prompts.beepKinds, std::vector<TBeep>{TBeep::Warning});
  ASSERT_EQ(Prompts.asked.size(), 1u);
  EXPECT_EQ(Prompts.asked[0].text, c.Message);
  EXPECT_EQ(Prompts.asked[0].icon, TPromptIcon::Warning);
  EXPECT_EQ(Prompts.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(entry.Address, 5);
  EXPECT_EQ(Rows.Count(), 0);
  EXPECT_EQ(Bus.AtAddress(7)->Identity().SerialNumber, "61007");
  if (c.Present) {
    EXPECT_EQ(Bus.AtAddress(5)->Identity().SerialNumber, "58203");
  }
}

// One case finds the instrument but finds the fallback address taken; the other finds no
// instrument at address 5 at all.
INSTANTIATE_TEST_SUITE_P(Results, AddressChangeFailureTest,
                         ::testing::Values(TFailureCase{true, true, kExchangeFallbackTaken,
                                                        "Die Ausweichadresse \"99\" ist belegt."},
                                           TFailureCase{false, false, kExchangeNotFound,
                                                        "Gerät wurde nicht gefunden."}));

}  // namespace

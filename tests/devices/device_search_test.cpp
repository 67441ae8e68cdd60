/*
 * Checks TDeviceSearch over a simulated bus. Instruments are placed at addresses with Add, Run
 * probes the bus and registers every answer into the TDeviceVector Rows, and TRecordingHost
 * records each callback the search makes to its host: event pumping, progress values and waits.
 * The first argument of Run selects the thorough search and the second clears the list before
 * probing. Later tests start from rows built by Known, check which rows survive, and check what
 * the thorough search writes back into the instruments' settings.
 */
#include "devices/device_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/device_registration.h"
#include "sim_bus_helpers.h"

namespace {

// Records every host call. onEvents lets a test act from inside the running search, for example to
// cancel it part way through.
class TRecordingHost : public IDeviceSearchHost {
 public:
  // The counter is raised before the hook runs, so a hook already sees the current call counted.
  void ProcessEvents() override {
    ++events;
    if (onEvents) {
      onEvents();
    }
  }
  void SetProgress(int value) override { progress.push_back(value); }
  void Wait(int ms) override { waits.push_back(ms); }

  std::function<void()> onEvents;
  int events = 0;
  std::vector<int> progress;
  std::vector<int> waits;
};

class DeviceSearchTest : public SimLinkTest {
 protected:
  // Builds an entry as if it were loaded from a saved list. Its "Presse <serial>" station name
  // differs from the "Station <serial>" name that registration gives, so a test can tell whether
  // an update kept the operator's name.
  std::unique_ptr<TDeviceEntry> Known(const std::string& serial, int address) {
    auto entry = std::make_unique<TDeviceEntry>(NewDeviceEntry(serial, kFamilyOktavis, address));
    entry->StationName = "Presse " + serial;
    entry->Active = true;
    return entry;
  }

  TDeviceVector Rows;
  TRecordingHost Host;
  // Members are initialised in declaration order, so Rows and the base class's Link already exist
  // when Search is bound to them.
  TDeviceSearch Search{Link, Rows};
};

TEST_F(DeviceSearchTest, NormalSearchRegistersEveryAnsweringInstrument) {
  Add("58203", 1);
  Add("61007", 7, kFamilyLevantis);
  Add("70001", 99);
  // Normal search, and the list is not cleared first.
  ASSERT_TRUE(Search.Run(false, false, Host));

  ASSERT_EQ(Rows.Count(), 3);
  EXPECT_EQ(Search.Found(), 3);
  const struct {
    const char* Serial;
    int Address;
    int Family;
    int Firmware;
  } expected[] = {
      {"58203", 1, 6148, 200901}, {"61007", 7, 2875, 200501}, {"70001", 99, 6148, 200901}};
  // All three rows are new, so they appear in address order 1, 7, 99. The plain Add default gives
  // family 6148 and the LEVANTIS gives 2875, matching the numbers in their identification replies.
  for (int row = 0; row < 3; ++row) {
    const TDeviceEntry& entry = Rows.Entry(row);
    SCOPED_TRACE(expected[row].Serial);
    EXPECT_EQ(entry.SerialNumber, expected[row].Serial);
    EXPECT_EQ(entry.Address, expected[row].Address);
    EXPECT_EQ(entry.Family, expected[row].Family);
    EXPECT_EQ(entry.FirmwareVersion, expected[row].Firmware);
    EXPECT_TRUE(entry.Online);
    EXPECT_EQ(entry.StationName, "Station " + std::string(expected[row].Serial));
  }
  // The LEVANTIS keeps its own acquisition bits; the OKTAVIS has none of them.
  EXPECT_EQ(Rows.Entry(1).AcquisitionFlags, 1023u);
  EXPECT_EQ(Rows.Entry(0).AcquisitionFlags & kLevantisOnlyFlags, 0u);
  // One found sound is counted for each newly added instrument: three here.
  EXPECT_EQ(Rows.FoundSounds(), 3);
  // Progress runs 0..100, the window is served before every address.
  ASSERT_FALSE(Host.progress.empty());
  EXPECT_EQ(Host.progress.front(), 0);
  EXPECT_EQ(Host.progress.back(), 100);
  EXPECT_GE(Host.events, 100);
  // Only the thorough search's interface switch waits, so a normal search never calls Wait.
  EXPECT_TRUE(Host.waits.empty());
  // The search closes the link it used and is no longer running once Run returns.
  EXPECT_FALSE(Link.LinkOpen());
  EXPECT_FALSE(Search.Running());
}

TEST_F(DeviceSearchTest, EntriesNotFoundStayOfflineAndFoundOnesAreUpdatedInPlace) {
  Add("58203", 4);
  Rows.Add(Known("58203", 1));  // moved from 1 to 4 since
  Rows.Add(Known("11111", 2));  // switched off
  // Without clearing, known rows are matched against the answers.
  ASSERT_TRUE(Search.Run(false, false, Host));

  // Still two rows: the moved instrument is matched by serial, not by address, so no duplicate row
  // is added.
  ASSERT_EQ(Rows.Count(), 2);
  EXPECT_TRUE(Rows.Entry(0).Online);
  EXPECT_EQ(Rows.Entry(0).Address, 4);
  EXPECT_EQ(Rows.Entry(0).StationName, "Presse 58203");  // the operator's name stays
  EXPECT_FALSE(Rows.Entry(1).Online);
  // A row with no answer goes offline but keeps its last address.
  EXPECT_EQ(Rows.Entry(1).Address, 2);
}

TEST_F(DeviceSearchTest, ClearFirstEmptiesTheListBeforeProbing) {
  Add("58203", 4);
  Rows.Add(Known("58203", 4));
  Rows.Add(Known("11111", 2));
  Rows.Entry(0).StationName = "Presse alt";
  // Clearing drops the 11111 row and re-adds 58203 as new, so the operator's "Presse alt" name is
  // replaced by the default.
  ASSERT_TRUE(Search.Run(false, true, Host));

  ASSERT_EQ(Rows.Count(), 1);
  EXPECT_EQ(Rows.Entry(0).SerialNumber, "58203");
  EXPECT_EQ(Rows.Entry(0).StationName, "Station 58203");
}

TEST_F(DeviceSearchTest, ThoroughSearchSwitchesAFastInstrumentToTheProgramsRate) {
  trivalon::sim::TSimInstrument& fast = Add("58203", 3, kFamilyOktavis, 57600);
  Add("61007", 5, kFamilyLevantis, 19200);
  // A normal search at 9600 does not hear them.
  ASSERT_TRUE(Search.Run(false, false, Host));
  EXPECT_EQ(Rows.Count(), 0);

  // The thorough search also tries the other rates, finds both instruments and switches them to
  // 9600, no parity, with block check, keeping their addresses.
  ASSERT_TRUE(Search.Run(true, false, Host));
  ASSERT_EQ(Rows.Count(), 2);
  EXPECT_EQ(Rows.Entry(0).SerialNumber, "58203");
  EXPECT_EQ(Rows.Entry(0).Address, 3);
  EXPECT_EQ(Settings(fast).Baud, 9600);
  EXPECT_EQ(Settings(fast).Address, 3);
  EXPECT_EQ(Settings(fast).Parity, 'N');
  EXPECT_TRUE(Settings(fast).BlockCheck);
  // One wait follows each interface switch: two instruments give two waits.
  EXPECT_EQ(Host.waits, (std::vector<int>{kSwitchInterfaceWaitMs, kSwitchInterfaceWaitMs}));

  // Both now answer a normal search at the configured rate.
  TDeviceVector again;
  // A fresh list and search confirm that the switch really changed the simulated instruments.
  TDeviceSearch normal(Link, again);
  ASSERT_TRUE(normal.Run(false, false, Host));
  EXPECT_EQ(again.Count(), 2);
}

TEST_F(DeviceSearchTest, CancelEndsAfterTheCurrentAddress) {
  Add("58203", 1);
  Add("61007", 50);
  // The cancel request arrives once more than ten progress values have been recorded. The
  // instrument at address 1 has already been probed by then; the one at 50 is never reached.
  Host.onEvents = [this] {
    if (Host.progress.size() > 10) {
      Search.Cancel();
    }
  };
  // A cancelled run still reports success.
  ASSERT_TRUE(Search.Run(false, false, Host));
  ASSERT_EQ(Rows.Count(), 1);
  EXPECT_EQ(Rows.Entry(0).SerialNumber, "58203");
  EXPECT_LT(Host.progress.back(), 50);
  // The link is closed on cancel too.
  EXPECT_FALSE(Link.LinkOpen());
}

TEST_F(DeviceSearchTest, AnInstrumentThatDoesNotIdentifyItselfIsNotRegistered) {
  trivalon::sim::TSimInstrument& mute = Add("58203", 1);
  // The fault makes the instrument withhold its acknowledgement of the identification request, so
  // no reply text reaches registration.
  mute.Faults().Add({trivalon::sim::TFaultKind::NoAck, "id", -1});
  ASSERT_TRUE(Search.Run(false, false, Host));
  EXPECT_EQ(Rows.Count(), 0);
}

TEST_F(DeviceSearchTest, RegisterWithTheCallersTextPlaysNoSoundForAnUpdate) {
  Rows.Add(Known("58203", 1));
  const std::string reply =
      "OKTAVIS 6148 VERSION: 200901 SN: 58203 CAL.DAT.: 15.03.2024 HW: 0x0001";
  // The link overload returns the row index, 0 here. The known row moves to address 6, and an
  // update plays no found sound.
  EXPECT_EQ(RegisterDevice(Rows, Link, 6, reply), 0);
  EXPECT_EQ(Rows.Entry(0).Address, 6);
  EXPECT_EQ(Rows.FoundSounds(), 0);
  // Nothing answers at 9 and the caller has no text: nothing is registered.
  EXPECT_EQ(RegisterDevice(Rows, Link, 9, {}), -1);
  EXPECT_EQ(Rows.Count(), 1);
}

}  // namespace

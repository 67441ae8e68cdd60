/*
 * Checks RegisterDevice and RegisterIdentified, which parse a reply and then update the row whose
 * serial matches or add a new entry. Both return a TRegistration giving the row index, whether a
 * row was added, which rows were updated, whether the found sound should play, and the parsed
 * identification. The fixture holds two operator-edited rows with a deliberately wrong family.
 * Tests check that the reply's facts replace the stored ones while the operator's settings stay,
 * and how the caller-text flag decides the sound.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/device_registration.h"

namespace {

// The serials in these two replies match the fixture's two rows.
const std::string kOktavisReply =
    "OKTAVIS 6148 VERSION: 200901 SN: 58203 CAL.DAT.: 15.03.2024 HW: 0x0011";
const std::string kLevantisReply =
    "LEVANTIS 2875 VERSION: 200501 SN: 61007 CAL.DAT.: 01.12.2019 HW: 0x0002";

// A list of two operator-edited entries, as loaded from a file.
class RegisterDeviceTest : public ::testing::Test {
 protected:
  // The second row is copied from the first and then given its own serial, name and address.
  // Clearing first lets SetUp run again inside a loop.
  void SetUp() override {
    TDeviceEntry first;
    first.SerialNumber = "58203";
    first.GroupMaster = "61007";
    first.StationName = "Presse 1";
    first.Active = true;
    first.Online = false;
    first.Address = 3;
    first.Family = kFamilyLevantis;  // was mistaken for a LEVANTIS before
    first.FirmwareVersion = 200001;
    first.AcquisitionFlags = 1023;
    first.IndexMode = 1;
    first.Remark = "bleibt";
    TDeviceEntry second = first;
    second.SerialNumber = "61007";
    second.StationName = "Tester";
    second.Address = 4;
    rows_.Clear();
    rows_.Add(std::make_unique<TDeviceEntry>(first));
    rows_.Add(std::make_unique<TDeviceEntry>(second));
  }

  TDeviceVector rows_;
};

}  // namespace

TEST_F(RegisterDeviceTest, KnownSerialUpdatesItsRowWhateverTheAddress) {
  // false marks a reply obtained by the search itself, so the update plays the found sound.
  const TRegistration r = RegisterDevice(rows_, 9, kOktavisReply, false);
  EXPECT_EQ(r.Index, 0);
  EXPECT_FALSE(r.Added);
  EXPECT_EQ(r.Updated, std::vector<int>{0});
  EXPECT_TRUE(r.PlayFound);
  EXPECT_EQ(rows_.FoundSounds(), 1);
  ASSERT_EQ(rows_.Count(), 2);

  const TDeviceEntry& e = rows_.Entry(0);
  EXPECT_TRUE(e.Online);
  EXPECT_EQ(e.Address, 9);
  EXPECT_EQ(e.Family, kFamilyOktavis);
  EXPECT_EQ(e.Hardware, 0x11);
  EXPECT_EQ(e.FirmwareVersion, 200901);
  EXPECT_EQ(e.CalibrationDate, r.Identification.CalibrationDate);
  EXPECT_NE(e.CalibrationDate, 0);
  // The OKTAVIS family knows none of the LEVANTIS bits.
  EXPECT_EQ(e.AcquisitionFlags, 1023u & ~((1u << 5) | (1u << 8) | (1u << 9)));
  // What the operator set stays.
  EXPECT_EQ(e.StationName, "Presse 1");
  EXPECT_EQ(e.GroupMaster, "61007");
  EXPECT_TRUE(e.Active);
  EXPECT_EQ(e.IndexMode, 1);
  EXPECT_EQ(e.Remark, "bleibt");
  // The other row is untouched.
  EXPECT_EQ(rows_.Entry(1).Address, 4);
  EXPECT_FALSE(rows_.Entry(1).Online);
}

TEST_F(RegisterDeviceTest, LevantisUpdateKeepsItsFlagsAndATextFromTheCallerIsSilent) {
  // true marks text supplied by the caller, so an update stays silent. The LEVANTIS row keeps all
  // of its flags.
  const TRegistration r = RegisterDevice(rows_, 4, kLevantisReply, true);
  EXPECT_EQ(r.Index, 1);
  EXPECT_FALSE(r.PlayFound);
  EXPECT_EQ(rows_.FoundSounds(), 0);
  EXPECT_EQ(rows_.Entry(1).AcquisitionFlags, 1023u);
  EXPECT_EQ(rows_.Entry(1).Hardware, 2);
  EXPECT_TRUE(rows_.Entry(1).Online);
}

TEST_F(RegisterDeviceTest, UnknownSerialAddsAnEntryWithRegistrationDefaults) {
  struct TCase {
    std::string reply;
    const char* serial;
    int family;
    uint32_t flags;
  };
  const TCase cases[] = {
      {"OKTAVIS 6148 VERSION: 200301 SN: 4711 CAL.DAT.: 02.02.2002 HW: 0x0001", "4711",
       kFamilyOktavis, 1023u - 32u - 256u - 512u},
      {"LEVANTIS 2875 VERSION: 200601 SN: 8800 CAL.DAT.: 02.02.2002", "8800", kFamilyLevantis,
       1023u},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.serial);
    // Restoring the two rows makes the new entry's index 2 in every iteration.
    SetUp();
    // Even a caller's text plays the sound for a new instrument.
    const TRegistration r = RegisterDevice(rows_, 17, c.reply, true);
    EXPECT_TRUE(r.Added);
    EXPECT_TRUE(r.PlayFound);
    EXPECT_TRUE(r.Updated.empty());
    ASSERT_EQ(r.Index, 2);
    ASSERT_EQ(rows_.Count(), 3);
    const TDeviceEntry& e = rows_.Entry(2);
    EXPECT_EQ(e.SerialNumber, c.serial);
    // A new entry is its own group master, starts inactive, and uses index mode 3 with component
    // mode 0.
    EXPECT_EQ(e.GroupMaster, c.serial);
    EXPECT_EQ(e.StationName, std::string("Station ") + c.serial);
    EXPECT_EQ(e.Family, c.family);
    EXPECT_EQ(e.AcquisitionFlags, c.flags);
    EXPECT_EQ(e.IndexMode, 3);
    EXPECT_EQ(e.ComponentMode, 0);
    EXPECT_EQ(e.Address, 17);
    EXPECT_TRUE(e.Online);
    EXPECT_FALSE(e.Active);
    EXPECT_EQ(e.DuoPartner, "");
    EXPECT_EQ(e.FirmwareVersion, r.Identification.FirmwareVersion);
    EXPECT_EQ(e.CalibrationDate, r.Identification.CalibrationDate);
    EXPECT_EQ(e.Hardware, r.Identification.Hardware);
  }
}

TEST_F(RegisterDeviceTest, RepliesWithoutSerialRegisterNothing) {
  // Each reply lacks a serial: it is empty, has no SN marker, has nothing after the marker, or has
  // no digit for a serial to start at.
  for (const char* reply : {"", "OKTAVIS 6148 VERSION: 200901 CAL.DAT.: 15.03.2024",
                            "SN: ", "garbage without digits"}) {
    const TRegistration r = RegisterDevice(rows_, 1, reply, false);
    EXPECT_EQ(r.Index, -1) << reply;
    EXPECT_FALSE(r.PlayFound) << reply;
    EXPECT_FALSE(r.Added) << reply;
  }
  ASSERT_EQ(rows_.Count(), 2);
  EXPECT_EQ(rows_.FoundSounds(), 0);
  EXPECT_FALSE(rows_.Entry(0).Online);
  EXPECT_EQ(rows_.Entry(0).Address, 3);
}

TEST_F(RegisterDeviceTest, RowsOwnedElsewhereGetTheNewEntryHandedBack) {
  // RegisterIdentified works on pointers to rows owned elsewhere and never appends. A new entry is
  // written into the out parameter, and its Index is the pointer count, 2.
  std::vector<TDeviceEntry*> rows = {&rows_.Entry(0), &rows_.Entry(1)};
  TDeviceEntry added;
  const TRegistration fresh = RegisterIdentified(
      rows, 2, "OKTAVIS 6148 VERSION: 200901 SN: 999 CAL.DAT.: 15.03.2024", false, added);
  EXPECT_TRUE(fresh.Added);
  EXPECT_EQ(fresh.Index, 2);
  EXPECT_EQ(added.SerialNumber, "999");
  EXPECT_EQ(rows_.Count(), 2);

  TDeviceEntry unused;
  unused.SerialNumber = "unchanged";
  // A known serial is updated through its pointer, and the out parameter is left untouched.
  const TRegistration known = RegisterIdentified(rows, 8, kLevantisReply, false, unused);
  EXPECT_FALSE(known.Added);
  EXPECT_EQ(known.Index, 1);
  EXPECT_EQ(rows_.Entry(1).Address, 8);
  EXPECT_EQ(unused.SerialNumber, "unchanged");
}

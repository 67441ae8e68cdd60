/*
 * Tests TStationProperties. It is built from the edited TDeviceEntry and the list of every entry,
 * and it gives the dialog's first state as TStationEdits through InitialEdits. Store writes edits
 * back into the entry and calls a question callback when the storage boxes are incomplete. Static
 * helpers cover field enabling, the status picture and leaving the "Nächste" field. The fixture
 * changes `edited` before each construction, because TStationProperties reads the entry when it is
 * built.
 */
#include "devices/station_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/time_utils.h"

namespace {

// Mask with only bit n set; n must stay within 0..31.
constexpr uint32_t Bit(int n) {
  return 1u << n;
}

// The serial doubles as the group master, so every entry starts as its own master.
// AcquisitionFlags 1023 sets bits 0..9.
TDeviceEntry Entry(const std::string& serial, int family, int32_t firmware) {
  TDeviceEntry entry;
  entry.SerialNumber = serial;
  entry.GroupMaster = serial;
  entry.StationName = "Presse " + serial;
  entry.Family = static_cast<int16_t>(family);
  entry.FirmwareVersion = firmware;
  entry.AcquisitionFlags = 1023;
  entry.Online = true;
  entry.Address = 3;
  return entry;
}

// The properties of `edited` among three other stations: 61007 is its own
// master, 70001 is grouped with 61007 and so no candidate, 80002 is its own
// master.
class StationPropertiesTest : public ::testing::Test {
 protected:
  StationPropertiesTest()
      : edited(Entry("58203", kFamilyOktavis, 200901)),
        levantis(Entry("61007", kFamilyLevantis, 200501)),
        grouped(Entry("70001", kFamilyOktavis, 200901)),
        single(Entry("80002", kFamilyOktavis, 200301)) {
    // This makes 70001 grouped under 61007, so it drops out of the group candidates but still
    // counts as a duo candidate.
    grouped.GroupMaster = "61007";
  }

  // Candidate captions follow this order with `edited` skipped. The group indices are 0 = 61007
  // and 1 = 80002. The duo indices are 0 = 61007, 1 = 70001 and 2 = 80002.
  std::vector<const TDeviceEntry*> List() const { return {&levantis, &edited, &grouped, &single}; }

  // Confirms with OK from the dialog's first state, changed by `change`.
  template <typename F>
  void StoreWith(F change, bool answer = true) {
    // Built from `edited` before `change` runs, so InitialEdits reflects the entry as the test set
    // it up.
    const TStationProperties properties(edited, List());
    TStationEdits edits = properties.InitialEdits();
    change(edits);
    // The callback records each question it is asked and returns the fixed answer.
    properties.Store(edited, edits, [this, answer](const QString& question) {
      questions.push_back(question);
      return answer;
    });
  }

  TDeviceEntry edited;
  TDeviceEntry levantis;
  TDeviceEntry grouped;
  TDeviceEntry single;
  // Collects every question Store asked and keeps them until a test clears the vector.
  std::vector<QString> questions;
};

}  // namespace

TEST_F(StationPropertiesTest, FlagBoxesFollowFamilyAndFirmware) {
  struct Case {
    int family;
    int32_t firmware;
    uint32_t enabledBits;
  };
  // Bits 0..3 and 7 are enabled in every case below. Bit 4 needs firmware above 200100 (200101
  // yes, 200100 no). Bits 5, 8 and 9 are enabled only for LEVANTIS.
  const uint32_t always = Bit(0) | Bit(1) | Bit(2) | Bit(3) | Bit(7);
  const Case cases[] = {
      {kFamilyOktavis, 200901, always | Bit(4)},
      {kFamilyOktavis, 200100, always},
      {kFamilyOktavis, 200101, always | Bit(4)},
      {kFamilyLevantis, 200501, always | Bit(4) | Bit(5) | Bit(8) | Bit(9)},
      {kFamilyLevantis, 200100, always | Bit(5) | Bit(8) | Bit(9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << " V" << c.firmware);
    TDeviceEntry entry = Entry("1", c.family, c.firmware);
    entry.AcquisitionFlags = 1023;
    const TStationProperties properties(entry, {});
    const TStationEdits edits = properties.InitialEdits();
    // Since all of bits 0..9 are set, a box starts ticked exactly when it is enabled.
    for (std::size_t box = 0; box < kFlagBoxCount; ++box) {
      const bool enabled = (c.enabledBits & Bit(kFlagBoxBits[box])) != 0;
      EXPECT_EQ(properties.FlagEnabled(box), enabled) << "bit " << kFlagBoxBits[box];
      // A disabled box shows unticked even though its bit is set.
      EXPECT_EQ(edits.Flags[box], enabled) << "bit " << kFlagBoxBits[box];
    }
  }
}

TEST_F(StationPropertiesTest, OkClearsBitsOfDisabledBoxesSetsBit6AndKeepsHigherBits) {
  // Left over from when the instrument was taken for a LEVANTIS, without bit 6.
  edited.AcquisitionFlags = (1023u & ~Bit(6)) | Bit(12);
  // Input 0x13BF (0x3FF without bit 6, plus bit 12) is stored as 0x10DF. The disabled LEVANTIS
  // bits 5, 8 and 9 are cleared, bit 6 is forced on and bit 12 is left alone.
  StoreWith([](TStationEdits&) {});
  EXPECT_EQ(edited.AcquisitionFlags,
            Bit(0) | Bit(1) | Bit(2) | Bit(3) | Bit(4) | Bit(6) | Bit(7) | Bit(12));
  EXPECT_TRUE(questions.empty());
}

TEST_F(StationPropertiesTest, DisabledBoxNeverSetsItsBitEvenWhenTicked) {
  edited.AcquisitionFlags = 0x0F;
  StoreWith([](TStationEdits& e) { e.Flags.fill(true); });
  // 0x0F plus the enabled bits 4 and 7 plus the forced bit 6 gives 0xDF. The ticked disabled boxes
  // add nothing.
  EXPECT_EQ(edited.AcquisitionFlags, 0x0Fu | Bit(4) | Bit(6) | Bit(7));
}

TEST_F(StationPropertiesTest, OkStoresTheTickedBoxesAndAlwaysBit6) {
  edited.AcquisitionFlags = Bit(0) | Bit(1) | Bit(2) | Bit(3);
  // Ticking box 8 adds bit 7, and bit 6 comes in regardless: 0x0F | 0x40 | 0x80 = 0xCF.
  StoreWith([](TStationEdits& e) { e.Flags[8] = true; });  // "Daten schnell auslesen"
  EXPECT_EQ(edited.AcquisitionFlags, 0x0Fu | Bit(6) | Bit(7));
}

TEST_F(StationPropertiesTest, IncompleteStorageAsksAndDeclinedTicksAllFour) {
  struct Case {
    std::vector<std::size_t> unticked;
    bool answer;
    uint32_t storage;  // expected bits 0..3
  };
  // The storage boxes map in reverse: box 0 is bit 3, box 3 is bit 0, and boxes 1 and 2 are bits 2
  // and 1. Declining sets all four bits. Accepting stores the unticked boxes as cleared, even all
  // four.
  const Case cases[] = {
      {{0, 1, 2, 3}, false, 0x0F},     {{0, 1, 2, 3}, true, 0x00}, {{0}, false, 0x0F},
      {{0}, true, 0x0F & ~Bit(3)},  // "Fenster IO"
      {{3}, true, 0x0F & ~Bit(0)},  // "Kurve NIO"
      {{1, 2}, true, Bit(0) | Bit(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unticked.size() << " unticked, answer " << c.answer);
    edited.AcquisitionFlags = 1023;
    questions.clear();
    StoreWith(
        [&c](TStationEdits& e) {
          for (std::size_t box : c.unticked) {
            e.Flags[box] = false;
          }
        },
        c.answer);
    // Exactly one question is asked, however many storage boxes are unticked.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              QStringLiteral("Achtung! Die Messdaten werden nicht vollständig aufgezeichnet.\n"
                             "Möchten Sie die Einstellungen übernehmen?"));
    EXPECT_EQ(edited.AcquisitionFlags & kStorageModeMask, c.storage);
    // Bit 6 is set whichever answer is given.
    EXPECT_NE(edited.AcquisitionFlags & Bit(6), 0u);
  }
}

TEST_F(StationPropertiesTest, SingleEntryOffersNeitherGroupNorDuo) {
  edited.DuoPartner = "61007";
  const TStationProperties properties(edited, {&edited});
  EXPECT_FALSE(properties.GroupWithEnabled());
  EXPECT_FALSE(properties.DuoEnabled());
  EXPECT_TRUE(properties.GroupCaptions().isEmpty());
  EXPECT_TRUE(properties.DuoCaptions().isEmpty());
  TStationEdits edits = properties.InitialEdits();
  edits.GroupWith = true;
  // The empty callback is never called here, because the storage boxes keep their initial ticks.
  properties.Store(edited, edits, {});
  // With no candidate, a ticked GroupWith still leaves the entry its own master, and the existing
  // duo partner is cleared.
  EXPECT_EQ(edited.GroupMaster, "58203");
  EXPECT_EQ(edited.DuoPartner, "");
}

TEST_F(StationPropertiesTest, CandidatesAreTheOtherEntriesThatAreTheirOwnMaster) {
  const TStationProperties properties(edited, List());
  // Captions read "StationName (serial)". Group candidates must be their own master, which leaves
  // out 70001, while duo candidates are every other entry.
  EXPECT_EQ(properties.GroupCaptions(), QStringList({QStringLiteral("Presse 61007 (61007)"),
                                                     QStringLiteral("Presse 80002 (80002)")}));
  EXPECT_EQ(properties.DuoCaptions(), QStringList({QStringLiteral("Presse 61007 (61007)"),
                                                   QStringLiteral("Presse 70001 (70001)"),
                                                   QStringLiteral("Presse 80002 (80002)")}));
  EXPECT_TRUE(properties.GroupWithEnabled());
  EXPECT_TRUE(properties.DuoEnabled());
}

TEST_F(StationPropertiesTest, GroupMasterPreselectionAndStore) {
  struct Case {
    std::string master;
    bool groupWith;
    int index;
    int choose;  // candidate chosen before OK, -2 = leave as shown
    std::string stored;
  };
  // A master equal to the entry's own serial shows GroupWith off. A master that is no candidate
  // (the grouped 70001 or the unlisted "gone") shows GroupWith on with index -1, and Store then
  // makes the entry its own master. Choosing index 0 stores 61007.
  const Case cases[] = {
      {"58203", false, -1, -2, "58203"},
      {"80002", true, 1, -2, "80002"},
      {"80002", true, 1, 0, "61007"},
      // 70001 is grouped itself, so no candidate: OK makes the entry its own master.
      {"70001", true, -1, -2, "58203"},
      {"gone", true, -1, -2, "58203"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.master);
    edited.GroupMaster = c.master;
    const TStationProperties properties(edited, List());
    TStationEdits edits = properties.InitialEdits();
    EXPECT_EQ(edits.GroupWith, c.groupWith);
    EXPECT_EQ(edits.GroupIndex, c.index);
    if (c.choose != -2) {
      edits.GroupIndex = c.choose;
    }
    properties.Store(edited, edits, {});
    EXPECT_EQ(edited.GroupMaster, c.stored);
  }
}

TEST_F(StationPropertiesTest, NoGroupingWinsOverASelectedCandidate) {
  edited.GroupMaster = "61007";
  // 61007 is preselected as a candidate, but an unticked GroupWith stores the entry's own serial.
  StoreWith([](TStationEdits& e) { e.GroupWith = false; });
  EXPECT_EQ(edited.GroupMaster, "58203");
}

TEST_F(StationPropertiesTest, DuoPartnerPreselectionAndStore) {
  struct Case {
    std::string partner;
    bool duo;
    int index;
    bool untick;
    std::string stored;
  };
  // "gone" is not in the list, so Duo shows ticked with index -1 and Store clears the partner.
  // Unticking Duo also clears it.
  const Case cases[] = {
      {"", false, -1, false, ""},
      {"70001", true, 1, false, "70001"},
      {"70001", true, 1, true, ""},
      {"gone", true, -1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partner);
    edited.DuoPartner = c.partner;
    const TStationProperties properties(edited, List());
    TStationEdits edits = properties.InitialEdits();
    EXPECT_EQ(edits.Duo, c.duo);
    EXPECT_EQ(edits.DuoIndex, c.index);
    if (c.untick) {
      edits.Duo = false;
    }
    properties.Store(edited, edits, {});
    EXPECT_EQ(edited.DuoPartner, c.stored);
  }
}

TEST_F(StationPropertiesTest, NextAndLastNumbers) {
  struct Case {
    std::string index;
    int mode;
    QString next;       // shown first
    QString entered;    // typed into "Nächste" and left
    QString shownNext;  // after leaving
    QString shownLast;
    std::string stored;
  };
  // "Nächste" starts as Last plus one, padded to four digits, and unreadable text counts as 0
  // ("A-7" gives "0001"). Numbers are held within 32 bits. When Next is enabled (modes 2..6),
  // Store writes Next minus one; otherwise it writes the Last text. For example, "2147483647"
  // keeps Next at 2147483647, leaves Last shown unchanged and stores 2147483646.
  const Case cases[] = {
      {"0041", 2, "0042", "17", "0017", "0016", "0016"},
      {"", 3, "0001", "0005", "0005", "0004", "0004"},
      {"12345", 4, "12346", "99999", "99999", "99998", "99998"},
      // Nothing readable entered: the number after "Letzte" comes back.
      {"0041", 2, "0042", "", "0042", "0041", "0041"},
      {"A-7", 5, "0001", "0", "0000", "-0001", "-0001"},
      // "Nächste" disabled: the "Letzte" text is stored as it is.
      {"A-7", 1, "0001", "17", "0017", "0016", "0016"},
      {"A-7", 0, "0001", "", "0001", "A-7", "A-7"},
      // Numbers beyond 32 bits are held at the ends instead of running over.
      {"2147483647", 2, "2147483647", "", "2147483647", "2147483647", "2147483646"},
      {"2147483646", 2, "2147483647", "2147483647", "2147483647", "2147483646", "2147483646"},
      {"9999999999", 3, "2147483647", "9999999999", "2147483647", "2147483646", "2147483646"},
      {"99999999999999999999", 4, "2147483647", "", "2147483647", "99999999999999999999",
       "2147483646"},
      {"-9999999999", 2, "-2147483647", "-9999999999", "-2147483648", "-2147483648", "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index + " / " + c.entered.toStdString());
    edited.Index = c.index;
    edited.IndexMode = c.mode;
    const TStationProperties properties(edited, List());
    TStationEdits edits = properties.InitialEdits();
    EXPECT_EQ(edits.Last, QString::fromStdString(c.index));
    EXPECT_EQ(edits.Next, c.next);
    edits.Next = c.entered;
    // Leaving the field pads the typed number ("17" becomes "0017") and sets Last to one less
    // ("0016"). Padding counts digits after the sign, so "0" gives Last "-0001". Empty text
    // restores Next from Last and leaves Last unchanged.
    TStationProperties::LeaveNext(edits);
    EXPECT_EQ(edits.Next, c.shownNext);
    EXPECT_EQ(edits.Last, c.shownLast);
    properties.Store(edited, edits, {});
    EXPECT_EQ(edited.Index, c.stored);
  }
}

TEST_F(StationPropertiesTest, NextEnteredAs17StoresIndex0016WithoutLeavingTheField) {
  edited.Index = "0003";
  edited.IndexMode = 2;
  // Store derives the index from the typed "17" without LeaveNext: 17 - 1 = 16, shown as "0016".
  // The old "0003" plays no part.
  StoreWith([](TStationEdits& e) { e.Next = QStringLiteral("17"); });
  EXPECT_EQ(edited.Index, "0016");
}

TEST_F(StationPropertiesTest, ModesOutsideTheListsShowNoChoiceAndAreKept) {
  edited.ComponentMode = 5;
  edited.BatchMode = -1;
  edited.IndexMode = 9;
  edited.Index = "0007";
  const TStationProperties properties(edited, List());
  const TStationEdits edits = properties.InitialEdits();
  // A mode with no matching choice shows -1, and a -1 choice leaves the stored mode and index
  // untouched.
  EXPECT_EQ(edits.ComponentMode, -1);
  EXPECT_EQ(edits.BatchMode, -1);
  EXPECT_EQ(edits.IndexMode, -1);
  properties.Store(edited, edits, {});
  EXPECT_EQ(edited.ComponentMode, 5);
  EXPECT_EQ(edited.BatchMode, -1);
  EXPECT_EQ(edited.IndexMode, 9);
  EXPECT_EQ(edited.Index, "0007");
}

TEST_F(StationPropertiesTest, TextsAreStoredInWindows1252CutTo63Characters) {
  const QString longText = QStringLiteral("Ä") + QString(70, QLatin1Char('x'));
  // "Ä" becomes the single Windows-1252 byte 0xC4, and the 71 characters are cut to 63: one byte
  // plus 62 'x'.
  const std::string expected = "\xC4" + std::string(62, 'x');
  StoreWith([&](TStationEdits& e) {
    e.StationName = longText;
    e.Remark = longText;
    e.Component = longText;
    e.Batch = longText;
    e.ComponentMode = 1;
    e.BatchMode = 3;
    e.Online = false;
    e.Active = true;
  });
  EXPECT_EQ(edited.StationName, expected);
  EXPECT_EQ(edited.Remark, expected);
  EXPECT_EQ(edited.Component, expected);
  EXPECT_EQ(edited.Batch, expected);
  EXPECT_EQ(edited.ComponentMode, 1);
  EXPECT_EQ(edited.BatchMode, 3);
  EXPECT_FALSE(edited.Online);
  EXPECT_TRUE(edited.Active);
}

TEST_F(StationPropertiesTest, AddressIsShownAndStoredModulo100WithoutSign) {
  // The address is taken without sign, modulo 100: 142 gives 42, -205 gives 5, and 100 gives 0.
  // Each pass resets edited.Address first, so the passes do not feed into each other.
  const std::pair<int32_t, int> cases[] = {{3, 3}, {142, 42}, {-205, 5}, {100, 0}};
  for (const auto& [stored, shown] : cases) {
    edited.Address = stored;
    EXPECT_EQ(TStationProperties(edited, {}).Address(), shown);
    StoreWith([](TStationEdits&) {});
    EXPECT_EQ(edited.Address, shown);
  }
}

TEST_F(StationPropertiesTest, GeneralPageTexts) {
  edited.StationName = "Presse";
  const TStationProperties properties(edited, List());
  // The caption combines the station name in quotes, the serial and "V" with the firmware number.
  EXPECT_EQ(properties.Caption(), QStringLiteral("Eigenschaften für \"Presse\" (58203) - V200901"));
  EXPECT_EQ(properties.Family(), QStringLiteral("OKTAVIS 6148"));
  EXPECT_EQ(properties.SerialNumber(), QStringLiteral("58203"));
  EXPECT_EQ(properties.Firmware(), QStringLiteral("200901"));
  EXPECT_FALSE(properties.FirmwareWarning());
  EXPECT_FALSE(properties.OldFirmware());
}

TEST_F(StationPropertiesTest, FirmwareWarningAndOldFirmwareNotice) {
  struct Case {
    int family;
    int32_t firmware;
    bool warning;
    bool old;
  };
  // The warning appears below 200101 for OKTAVIS and below 200500 for LEVANTIS. The old-firmware
  // notice appears only in the cases at 200100 and 200001.
  const Case cases[] = {
      {kFamilyOktavis, 200100, true, true},   {kFamilyOktavis, 200101, false, false},
      {kFamilyLevantis, 200499, true, false}, {kFamilyLevantis, 200500, false, false},
      {kFamilyLevantis, 200001, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    const TDeviceEntry entry = Entry("1", c.family, c.firmware);
    const TStationProperties properties(entry, {});
    EXPECT_EQ(properties.FirmwareWarning(), c.warning);
    EXPECT_EQ(properties.OldFirmware(), c.old);
  }
}

TEST_F(StationPropertiesTest, StatusPictureAndEnablingRules) {
  using P = TStationProperties;
  // Offline wins whenever the station is not online. Active shows only when the station is both
  // online and active.
  EXPECT_EQ(P::StatusImage(false, false), TStatusImage::Offline);
  EXPECT_EQ(P::StatusImage(false, true), TStatusImage::Offline);
  EXPECT_EQ(P::StatusImage(true, false), TStatusImage::Online);
  EXPECT_EQ(P::StatusImage(true, true), TStatusImage::Active);
  const bool component[] = {false, true};
  // Component text is enabled only in mode 1, batch only in mode 3, and "Nächste" in modes 2..6.
  const bool batch[] = {false, false, false, true};
  const bool next[] = {false, false, true, true, true, true, true};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(P::ComponentEnabled(i), component[i]) << i;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(P::BatchEnabled(i), batch[i]) << i;
  }
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(P::NextEnabled(i), next[i]) << i;
  }
}

TEST_F(StationPropertiesTest, DailyStatisticsSumTheHoursOnly) {
  TSystemTime day;
  day.Year = 2024;
  day.Month = 3;
  day.Day = 5;
  // Day holds whole days since the epoch of DateToSeconds.
  edited.DailyStatistics.Day = DateToSeconds(day) / 86400;
  long long io = 0;
  long long nio = 0;
  for (std::size_t i = 0; i < kHourCounters + kProgramCounters; ++i) {
    // Pair i holds IO = i + 1 and NIO = i % 3. The first kHourCounters pairs are hours and the
    // rest are programs, and only the hours go into the sums.
    edited.DailyStatistics.Counts[i] = {static_cast<int32_t>(i + 1), static_cast<int32_t>(i % 3)};
    if (i < kHourCounters) {
      io += static_cast<long long>(i) + 1;
      nio += static_cast<long long>(i % 3);
    }
  }
  const TStationProperties properties(edited, {});
  EXPECT_EQ(properties.DateText(), QStringLiteral("Datum: 05.03.2024"));
  EXPECT_EQ(properties.CountText(), QStringLiteral("Anzahl: %1").arg(io + nio));
  EXPECT_EQ(properties.IoText(), QStringLiteral("IO: %1").arg(io));
  EXPECT_EQ(properties.NioText(), QStringLiteral("NIO: %1").arg(nio));
  const std::vector<double> hoursIo = properties.HourValues(false);
  const std::vector<double> programsNio = properties.ProgramValues(true);
  ASSERT_EQ(hoursIo.size(), 24u);
  ASSERT_EQ(programsNio.size(), 32u);
  EXPECT_EQ(hoursIo[0], 1);
  EXPECT_EQ(hoursIo[23], 24);
  // The asserted 24 hours mean the program values start at pair 24.
  EXPECT_EQ(programsNio[0], 24 % 3);   // pair 24 = program 0
  EXPECT_EQ(programsNio[31], 55 % 3);  // pair 55 = program 31
}

TEST_F(StationPropertiesTest, DailyStatisticsOfDay0AndFullCounters) {
  for (std::size_t i = 0; i < kHourCounters; ++i) {
    edited.DailyStatistics.Counts[i] = {INT32_MAX, INT32_MAX};
  }
  const TStationProperties properties(edited, {});
  // Day 0 has no date and shows "---".
  EXPECT_EQ(properties.DateText(), QStringLiteral("Datum: ---"));
  // The sums must not wrap around 32 bits.
  EXPECT_EQ(properties.IoText(), QStringLiteral("IO: %1").arg(24LL * INT32_MAX));
  EXPECT_EQ(properties.CountText(), QStringLiteral("Anzahl: %1").arg(48LL * INT32_MAX));
}

TEST_F(StationPropertiesTest, OptionsPageListsEverySetHardwareBit) {
  struct Case {
    uint16_t hardware;
    bool visible;
    QString lines;
  };
  // Each set bit adds "* text" and a blank line. 0x0011 sets bits 0 and 4, giving two lines, and
  // an unlisted bit such as 0x8000 reads "Unbekannte Option". With no bit set, the page is hidden
  // and has no text.
  const Case cases[] = {
      {0, false, QString()},
      {0x0011, true,
       QStringLiteral("* Feldbusfähige Hardware\n\n* Optionsplatine PROFIBUS erkannt\n\n")},
      {0x8000, true, QStringLiteral("* Unbekannte Option\n\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hardware);
    edited.Hardware = c.hardware;
    const TStationProperties properties(edited, {});
    EXPECT_EQ(properties.OptionsVisible(), c.visible);
    EXPECT_EQ(properties.OptionLines(), c.lines);
    EXPECT_EQ(properties.HardwareCode(), QString::number(c.hardware));
  }
}

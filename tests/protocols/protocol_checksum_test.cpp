/*
 * Tests for the protocol checksum. ProtocolChecksum over an INI store must equal a zlib-based
 * reference computed from the text, and CheckProtocolFile compares it with the value stored under
 * SECURITY/Checksum. The tests seal a store with Sealed, then change one covered key and expect
 * Changed, or remove the stored value and expect Missing. The last test writes a protocol through
 * TProtocolWriter from scripted device answers and reloads it, so values written with line breaks,
 * tabs and blanks must still check.
 */
#include "protocols/protocol_checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ini_store.h"
#include "devices/device_entry.h"
#include "platform/translation.h"
#include "protocols/protocol_writer.h"
#include "scripted_queries.h"
#include "support/system_times.h"
#include "support/temp_folder.h"
#include "zlib_checksum.h"

namespace {

// Sections deliberately not in checksum order, a plug-in section of each
// kind, a duplicate key and a line without '='.
const std::string kProtocol =
    "[BASIC]\r\nResult=0\r\nComponent=Welle A\r\nErrorcode=0\r\n\r\n"
    "[CHART]\r\nUnitX=mm\r\nRow1=0001 064\r\nRow1=0002 0C8\r\n\r\n"
    "[WINDOW]\r\nWindow1=1 8.0 12.0\r\nResult1=1 1\r\n\r\n"
    "[PLUGIN1]\r\nNote=x\r\n\r\n"
    "[PLUGIN]\r\nVerdict=gut\r\n\r\n"
    "[NUMERIC]\r\nIdent4=5 6\r\nValue4=1.5 2.5\r\n\r\n"
    "[SWITCH]\r\nResult=1 2 3\r\n\r\n";

// Loads the text and stores the checksum of the result under SECURITY, the way a sealed protocol
// holds it. The checksum is taken before the SECURITY section exists in the store.
TIniStore Sealed(const std::string& text) {
  TIniStore store;
  store.LoadFromText(text);
  store.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(store));
  return store;
}

}  // namespace

TEST(ProtocolChecksum, IsTheComplementOfZlibCrcInSectionOrder) {
  TIniStore store;
  store.LoadFromText(kProtocol);
  EXPECT_EQ(ProtocolChecksum(store), ZlibProtocolChecksum(kProtocol));
  // File order would give another value: the order of sections counts.
  TIniStore reordered;
  reordered.LoadFromText("[BASIC]\r\nA=1\r\n\r\n[CHART]\r\nB=2\r\n\r\n[WINDOW]\r\nC=3\r\n\r\n");
  TIniStore inOrder;
  inOrder.LoadFromText("[BASIC]\r\nA=1\r\n\r\n[WINDOW]\r\nC=3\r\n\r\n[CHART]\r\nB=2\r\n\r\n");
  // Sections are taken in a fixed order, not in file order: a file listing CHART before WINDOW
  // checksums the same as one listing WINDOW first.
  EXPECT_EQ(ProtocolChecksum(reordered), ProtocolChecksum(inOrder));
  TIniStore empty;
  // An empty store adds nothing, leaving the start value.
  EXPECT_EQ(static_cast<uint32_t>(ProtocolChecksum(empty)), kProtocolChecksumStart);
}

TEST(CheckProtocolFile, ChangeOrAdditionInCoveredSectionsIsFound) {
  ASSERT_EQ(CheckProtocolFile(Sealed(kProtocol)), TChecksumState::Valid);
  struct TEdit {
    const char* section;
    const char* key;
    const char* value;
  } const edits[] = {
      {"BASIC", "Result", "1"},          {"BASIC", "Added", "1"},
      {"WINDOW", "Result1", "1 2"},      {"WINDOW", "Window2", "1 0 1"},
      {"NUMERIC", "Value4", "1.5 2.6"},  {"NUMERIC", "Ident5", "7"},
      {"SWITCH", "Result", "1 2 4"},     {"SWITCH", "Slope1", "1 0 0"},
      {"CHART", "Row1", "0001 065"},     {"CHART", "Row2", "0003 12C"},
      {"PLUGIN", "Verdict", "schlecht"}, {"PLUGIN", "More", "1"},
  };
  // Each edit either changes an existing value or adds a key, in every covered section: BASIC,
  // WINDOW, NUMERIC, SWITCH, CHART and the unnumbered PLUGIN.
  for (const TEdit& e : edits) {
    TIniStore store = Sealed(kProtocol);
    store.WriteString(e.section, e.key, e.value);
    EXPECT_EQ(CheckProtocolFile(store), TChecksumState::Changed) << e.section << "/" << e.key;
  }
  // Uncovered: numbered plug-in sections and new sections of other names.
  TIniStore store = Sealed(kProtocol);
  // Numbered plug-in sections and new sections lie outside the checksum, so edits there still
  // check as Valid.
  store.WriteString("PLUGIN1", "Note", "y");
  store.WriteString("PLUGIN2", "Result", "1");
  EXPECT_EQ(CheckProtocolFile(store), TChecksumState::Valid);

  // A stored value off by one reads as Changed; with no SECURITY section at all the state is
  // Missing.
  store.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(store) + 1);
  EXPECT_EQ(CheckProtocolFile(store), TChecksumState::Changed);
  store.EraseSection("SECURITY");
  EXPECT_EQ(CheckProtocolFile(store), TChecksumState::Missing);
}

TEST(CheckProtocolFile, StateTexts) {
  // Runs with a null program translator, so the expected texts are the German ones the code
  // returns.
  SetProgramTranslator(nullptr);
  EXPECT_EQ(ChecksumStateText(TChecksumState::Valid), QStringLiteral("In Ordnung"));
  EXPECT_EQ(ChecksumStateText(TChecksumState::Changed), QStringLiteral("Datei wurde geändert!"));
  EXPECT_EQ(ChecksumStateText(TChecksumState::Missing), QStringLiteral("Nicht vorhanden"));
}

// The extraction seals in memory before the file is written: whatever the
// reader trims or splits differently would fail the check after reloading.
TEST(CheckProtocolFile, WrittenValuesWithLineBreaksAndBlanksStillCheck) {
  TTempFolder temp;
  TScriptedQueries queries;
  queries.Script("br", {"3 Welle 12 0 K1 S1"});
  // This answer embeds a section header and a Checksum line. The reloaded file shows both stay
  // inside the BASIC Zoom value, with each CR and LF turned into a space.
  queries.Script("gz", {"0 10\r\n[SECURITY]\r\nChecksum=0"});
  queries.Script("fc", {"1 2 3\t\t4 "});
  queries.Script("gw 1", {"1 2\n3\r"});
  queries.Script("gr 1", {"1\t1 "});
  queries.Script("le", {"1 = 2"});
  queries.Script("gv", {"2 mm kN 0 0 1 1 0 0 2 ", "0001 064\r\n", " 0002 0C8 \t"});
  TDeviceEntry entry = NewDeviceEntry("58203", kFamilyOktavis, 1);
  entry.FirmwareVersion = 200901;
  entry.StationName = "Presse\t1 ";
  entry.Remark = " Schicht\r\nA ";
  TProtocolContext context;
  context.Mode = TProtocolMode::Extraction;
  context.DataFolder = temp.File("data");
  context.UserName = "Meier  ";
  // A fixed clock keeps the written time the same on every run.
  context.Clock = [] { return TestTime(8, 0, 0, 0); };
  TProtocolWriter writer(queries, entry, context);
  ASSERT_TRUE(writer.ReadResult());
  ASSERT_EQ(writer.WriteProtocol(), TProtocolStatus::Written);

  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(writer.FileName()));
  EXPECT_EQ(CheckProtocolFile(file), TChecksumState::Valid);
  // The written file holds exactly these sections in this order, with SECURITY last.
  EXPECT_EQ(file.ReadSections(), (std::vector<std::string>{"BASIC", "WINDOW", "NUMERIC", "SWITCH",
                                                           "CHART", "SECURITY"}));
  EXPECT_EQ(file.ReadString("BASIC", "Zoom", ""), "0 10  [SECURITY]  Checksum=0");
  // Values are trimmed at both ends, inner CR and LF become spaces, and an '=' inside a value is
  // kept as text.
  EXPECT_EQ(file.ReadString("BASIC", "Remark", ""), "Schicht  A");
  EXPECT_EQ(file.ReadString("CHART", "Row2", ""), "0002 0C8");
  EXPECT_EQ(file.ReadString("SWITCH", "Result", ""), "1 = 2");
}

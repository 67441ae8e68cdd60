/*
 * Checks TProtocolWriter, which reads a result reply ("br") and then asks the instrument for more
 * data, chosen by acquisition flags, firmware and mode. It writes this data as an INI protocol
 * with BASIC, WINDOW, CHART, NUMERIC and sometimes SWITCH sections, and FinishProtocol then
 * appends the SECURITY checksum section. WriterSimTest talks through TLink to simulated
 * instruments on an in-process bus, with a fake tick clock. FinishTest and WriterScriptTest use
 * scripted replies to test post-processing, caching and reply cleanup. The golden test compares
 * whole files byte for byte. The calls run ReadResult, WriteProtocol, FinishProtocol; an
 * extraction runs PrepareFile and SetFileName before WriteProtocol.
 */
#include "protocols/protocol_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "build_info.h"
#include "comm/link.h"
#include "common/ini_store.h"
#include "devices/device_entry.h"
#include "platform/registry_store.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "protocols/measurement_queries.h"
#include "protocols/protocol_checksum.h"
#include "scripted_queries.h"
#include "settings/user_ini.h"
#include "sim/bus.h"
#include "sim/curve_transfer.h"
#include "sim/instrument.h"
#include "sim/instrument_config.h"
#include "support/sim_bus_port.h"
#include "support/system_times.h"
#include "support/temp_folder.h"
#include "support/test_folders.h"
#include "zlib_checksum.h"

namespace sim = trivalon::sim;
namespace fs = std::filesystem;

namespace {

// 1023 sets bits 0 to 9. Clearing bit 6 makes an Oktavis send its curve with "gv" instead of "ka".
// Bit 7 lets the writer reuse cached replies for the same program.
constexpr uint32_t kAllFlags = 1023;
constexpr uint32_t kKeepCache = 1u << 7;
constexpr uint32_t kCompressed = 1u << 6;

// Builds a mask from bit numbers, for example {24, 25} gives 0x3000000.
uint32_t Bits(std::initializer_list<int> bits) {
  uint32_t set = 0;
  for (const int b : bits) {
    set |= 1u << b;
  }
  return set;
}

// The link to the instrument, with every command the writer asked.
class TRecordingQueries : public IMeasurementQueries {
 public:
  TRecordingQueries(TLink& link, int address) : inner_(link, address) {}
  // The command is recorded before it is forwarded, so refused commands are counted too.
  bool Query(std::string_view command) override {
    asked.emplace_back(command);
    Pace();
    return inner_.Query(command);
  }
  std::string Reply() const override { return inner_.Reply(); }
  // Each curve block counts as one transfer for pacing, just like a query.
  int NextBlock() override {
    Pace();
    return inner_.NextBlock();
  }
  // The in-process bus answers in no time; this gives every transfer some.
  void PaceOn(TFakeTickClock& clock, int ms) {
    pacer_ = &clock;
    paceMs_ = ms;
  }

  // Matches by prefix, so "gw" counts "gw 1" to "gw 10". This differs from
  // WriterScriptTest::Asked, which needs the exact text.
  int Count(std::string_view code) const {
    return static_cast<int>(std::count_if(asked.begin(), asked.end(), [&](const std::string& c) {
      return c.compare(0, code.size(), code) == 0;
    }));
  }
  std::vector<std::string> asked;

 private:
  // Without PaceOn the pointer is null and the fake clock does not move.
  void Pace() {
    if (pacer_ != nullptr) {
      pacer_->Advance(paceMs_);
    }
  }
  TLinkQueries inner_;
  TFakeTickClock* pacer_ = nullptr;
  int paceMs_ = 0;
};

std::vector<std::string> Keys(const TIniStore& file, const std::string& section) {
  return file.ReadSection(section);
}

// Collects the CHART values whose keys begin with "Row", in the order they appear in the section.
std::vector<std::string> Rows(const TIniStore& file) {
  std::vector<std::string> rows;
  for (const std::string& key : file.ReadSection("CHART")) {
    if (key.rfind("Row", 0) == 0) {
      rows.push_back(file.ReadString("CHART", key, ""));
    }
  }
  return rows;
}

// Program 0 has two windows and the numeric identifiers 5, 6 and 11. The tests later find these as
// Window1/Window2 and as Ident4 "5 6 11 0 0 0 0 0 0 0".
sim::TProgramConfig Program0() {
  return {0,
          true,
          {{"name", "Lager 6204"},
           {"units", "9 2"},
           {"zoom", "0 22 0 10"},
           {"window01", "1 8.0 12.0 0.0 6.0 0 1 0"},
           {"window02", "5 19.0 21.0 6.0 10.0 4 4 0"},
           {"values-n01", "5"},
           {"values-n02", "6"},
           {"values-n03", "11"}},
          {}};
}

}  // namespace

class WriterSimTest : public ::testing::Test {
 protected:
  WriterSimTest() {
    SetProgramTranslator(nullptr);
    link.ConfigureLink({1, 1, 9600, 'N', true, false});
  }

  // The serial is 58200 plus the address, so address 1 gives "58201". The returned reference stays
  // valid after the move, because the bus takes over the unique_ptr and not the object it points
  // to.
  sim::TSimInstrument& Add(int address, int family, int firmware, int hardware,
                           std::vector<sim::TProgramConfig> programs = {Program0()}) {
    sim::TInstrumentConfig config;
    config.Identity.Family = family;
    config.Identity.SerialNumber = std::to_string(58200 + address);
    config.Identity.FirmwareVersion = firmware;
    config.Identity.Hardware = hardware;
    config.Interface.Connection = 1;
    config.Interface.Address = address;
    config.Programs = std::move(programs);
    auto instrument = std::make_unique<sim::TSimInstrument>(config);
    std::string error;
    EXPECT_TRUE(instrument->ApplyParameters(config, error)) << error;
    sim::TSimInstrument& ref = *instrument;
    EXPECT_TRUE(bus.Add(std::move(instrument), &error)) << error;
    return ref;
  }

  // LastProgram -1 means no program's replies are cached yet. WindowsToQuery 0x7FE sets bits 1 to
  // 10, which is why a full pass asks "gw" ten times.
  static TDeviceEntry EntryFor(const sim::TSimInstrument& instrument, uint32_t flags) {
    const sim::TIdentity& id = instrument.Identity();
    TDeviceEntry entry = NewDeviceEntry(id.SerialNumber, id.Family, instrument.Interface().Address);
    entry.FirmwareVersion = id.FirmwareVersion;
    entry.Hardware = static_cast<uint16_t>(id.Hardware);
    entry.StationName = "Presse 1";
    entry.Remark = "Schicht A";
    entry.AcquisitionFlags = flags;
    entry.LastProgram = -1;
    entry.WindowsToQuery = 0x7FE;
    entry.ComponentMode = 0;
    entry.BatchMode = 2;
    entry.IndexMode = 0;
    return entry;
  }

  // Ticks points at the fixture's fake clock, and the wall clock is fixed at 14:30, so the Time
  // key can be predicted.
  TProtocolContext Context() {
    TProtocolContext context;
    context.DataFolder = temp.File("data");
    context.UserName = "Meier";
    context.Ticks = &clock;
    context.Clock = [] { return TestTime(14, 30, 0, 0); };
    return context;
  }

  // One measurement as the acquisition reads it; the finished file.
  TIniStore Measure(sim::TSimInstrument& instrument, TDeviceEntry& entry,
                    TRecordingQueries& queries, const TProtocolContext& context) {
    EXPECT_TRUE(instrument.Measuring().Trigger(instrument.ActiveProgram()));
    TProtocolWriter writer(queries, entry, context);
    EXPECT_TRUE(writer.ReadResult());
    EXPECT_EQ(writer.WriteProtocol(), TProtocolStatus::Written);
    EXPECT_EQ(writer.FinishProtocol(), TProtocolStatus::Written);
    TIniStore file;
    EXPECT_TRUE(file.LoadFromFile(writer.FileName()));
    EXPECT_EQ(CheckProtocolFile(file), TChecksumState::Valid);
    return file;
  }

  void Open() { ASSERT_TRUE(link.OpenLink(0, 1)); }

  TTempFolder temp;
  sim::TSimBus bus;
  TFakeTickClock clock{1000};
  TScriptedPrompts prompts;
  // The link is declared after bus, clock and prompts, so all three exist when it is built. Each
  // port it opens talks to the simulated bus.
  TLink link{[this] { return std::make_unique<TSimBusPort>(bus, clock); }, prompts, clock};
};

// Each transfer gives the rows exactly as the simulator sent its blocks.
TEST_F(WriterSimTest, EachCurveFormatStoresTheBlocksAsSent) {
  struct TCase {
    const char* format;
    int family;
    int firmware;
    int hardware;
    uint32_t flags;
  } const cases[] = {
      {"gv", kFamilyOktavis, 200901, 0x11, kAllFlags & ~kCompressed},
      {"qc", kFamilyLevantis, 200601, 0, kAllFlags},
      {"ka", kFamilyOktavis, 200901, 0x11, kAllFlags},
  };
  int address = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.format);
    sim::TProgramConfig program = Program0();
    // The limit of 150 becomes the "qc" value count that CurveValueCount reports instead of the
    // curve's own size.
    program.Values.emplace_back("limit", "150");
    sim::TSimInstrument& instrument = Add(address, c.family, c.firmware, c.hardware, {program});
    Open();
    TDeviceEntry entry = EntryFor(instrument, c.flags);
    TRecordingQueries queries(link, address++);
    const TIniStore file = Measure(instrument, entry, queries, Context());

    const sim::TMeasurement& m = instrument.Measuring().Last();
    const std::string units = m.UnitX + ' ' + m.UnitY;
    std::vector<std::string> blocks;
    std::string header;
    // "gv" and "ka" report the full curve size; the "qc" case replaces it below.
    int32_t count = static_cast<int32_t>(m.Curve.Size());
    // The "ka" header and rows are built apart: the X deltas come first as "[X]" rows, then the Y
    // deltas as "[Y]" rows.
    if (std::string(c.format) == "ka") {
      header = sim::KaHeader(m.Curve, units, 1);
      for (const std::string& row : sim::DeltaBlocks(m.Curve, 1, false)) {
        blocks.push_back("[X]" + row);
      }
      for (const std::string& row : sim::DeltaBlocks(m.Curve, 1, true)) {
        blocks.push_back("[Y]" + row);
      }
    } else {
      blocks = std::string(c.format) == "gv" ? sim::GvBlocks(m.Curve, units)
                                             : sim::QcBlocks(m.Curve, units, 150);
      // For "gv" and "qc" the first block holds the header after its first token; the remaining
      // blocks are the rows.
      header = blocks.front().substr(blocks.front().find(' ') + 1);
      blocks.erase(blocks.begin());
      if (std::string(c.format) == "qc") {
        count = 150;
      }
    }
    EXPECT_EQ(queries.Count(c.format), 1);
    EXPECT_EQ(file.ReadString("CHART", "UnitX", "") + ' ' + file.ReadString("CHART", "UnitY", "") +
                  ' ' + file.ReadString("CHART", "Param", ""),
              header);
    EXPECT_EQ(Rows(file), blocks);
    EXPECT_EQ(entry.CurveValueCount, count);
    EXPECT_EQ(file.ReadInteger("BASIC", "Errorcode", -1), 0);
    link.CloseLink();
  }
}

// With bits 5, 8 and 9 cleared, the file has exactly these five sections. WINDOW has only keys 1
// and 2 because Program0 defines only two windows.
TEST_F(WriterSimTest, SectionsAndKeysInTheirOrder) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  Open();
  TDeviceEntry entry = EntryFor(instrument, kAllFlags & ~(1u << 8) & ~(1u << 9) & ~(1u << 5));
  TRecordingQueries queries(link, 1);
  const TIniStore file = Measure(instrument, entry, queries, Context());

  EXPECT_EQ(file.ReadSections(),
            (std::vector<std::string>{"BASIC", "WINDOW", "CHART", "NUMERIC", "SECURITY"}));
  EXPECT_EQ(Keys(file, "BASIC"),
            (std::vector<std::string>{
                "Result", "Time",    "Component", "Batch",    "Index",   "Creator",    "User",
                "Device", "Caption", "Family",    "Hardware", "Version", "Generation", "Program",
                "Remark", "Zoom",    "Curve",     "UnitX",    "UnitY",   "Errorcode"}));
  EXPECT_EQ(Keys(file, "WINDOW"),
            (std::vector<std::string>{"Window1", "Window2", "Result1", "Result2"}));
  EXPECT_EQ(Keys(file, "NUMERIC"), (std::vector<std::string>{"Ident4", "Value4"}));
  EXPECT_EQ(file.ReadString("NUMERIC", "Ident4", ""), "5 6 11 0 0 0 0 0 0 0");
  EXPECT_EQ(file.ReadString("BASIC", "Component", ""), "Lager 6204");
  EXPECT_EQ(file.ReadString("BASIC", "Zoom", ""), "0.000000 22.000000 0.000000 10.000000");
  EXPECT_EQ(file.ReadString("BASIC", "Creator", ""),
            "V" + std::to_string(TRIVALON_VERSION_MAJOR + 0) + "." +
                std::to_string(TRIVALON_VERSION_MINOR + 0) + "." +
                std::to_string(TRIVALON_VERSION_PATCH + 0) + "." +
                std::to_string(TRIVALON_VERSION_TWEAK + 0));
  EXPECT_EQ(file.ReadString("BASIC", "User", ""), "Meier");
  EXPECT_EQ(file.ReadString("BASIC", "Window1", "none"), "none");
  EXPECT_EQ(file.ReadInteger("BASIC", "Time", 0), DateToSeconds(TestTime(14, 30, 0, 0)));
  // LastProgram records the measured program, and later measurements check it to decide whether
  // the cache is still good.
  EXPECT_EQ(entry.LastProgram, 0);
}

// These four commands are cached per program. With bit 7 set, the second measurement asks none of
// them; with bit 7 cleared, it asks every one again.
TEST_F(WriterSimTest, QuickReadoutAsksOncePerProgram) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  Open();
  const std::vector<std::string> cached = {"gz", "ei", "gw", "rn"};
  struct TCase {
    uint32_t flags;
    bool asksAgain;
  } const cases[] = {{kAllFlags, false}, {kAllFlags & ~kKeepCache, true}};
  for (const TCase& c : cases) {
    TDeviceEntry entry = EntryFor(instrument, c.flags);
    TRecordingQueries first(link, 1);
    const TIniStore one = Measure(instrument, entry, first, Context());
    TRecordingQueries second(link, 1);
    const TIniStore two = Measure(instrument, entry, second, Context());
    for (const std::string& code : cached) {
      EXPECT_GT(first.Count(code), 0) << code;
      EXPECT_EQ(second.Count(code) > 0, c.asksAgain) << code;
    }
    EXPECT_EQ(second.asked.size() < first.asked.size(), !c.asksAgain);
    // The cached texts are written all the same.
    for (const char* key : {"Zoom", "UnitX", "UnitY"}) {
      EXPECT_EQ(two.ReadString("BASIC", key, "-"), one.ReadString("BASIC", key, "+")) << key;
    }
    EXPECT_EQ(two.ReadString("WINDOW", "Window2", "-"), one.ReadString("WINDOW", "Window2", "+"));
    EXPECT_EQ(two.ReadString("NUMERIC", "Ident4", "-"), one.ReadString("NUMERIC", "Ident4", "+"));
  }

  // Another program renews the cache.
  TDeviceEntry entry = EntryFor(instrument, kAllFlags);
  TRecordingQueries first(link, 1);
  Measure(instrument, entry, first, Context());
  // The stored program no longer matches the active program 0, so the cache is dropped. "gz" is
  // asked once again, and "gw" once for each of the ten windows.
  entry.LastProgram = 5;
  TRecordingQueries second(link, 1);
  Measure(instrument, entry, second, Context());
  EXPECT_EQ(second.Count("gz"), 1);
  EXPECT_EQ(second.Count("gw"), 10);
}

// A command the instrument refuses sets its bit and leaves its key out; only
// "Zoom" is written all the same, from the (here still empty) cache.
TEST_F(WriterSimTest, RefusedCommandSetsItsBit) {
  // Each "gw" refusal sets one bit per window asked (1 to 10). "gr" sets bits only for the two
  // defined windows. A refused "ka" also marks the rows (bits 24 and 25). A refused "rn" or "zz"
  // sets no bit.
  struct TCase {
    const char* command;
    uint32_t bits;
    const char* section;
    const char* missingKey;
  } const cases[] = {
      {"gz", Bits({21}), "BASIC", "Zoom"},
      {"ei", Bits({22}), "BASIC", "UnitX"},
      {"fc", Bits({23}), "BASIC", "Curve"},
      {"gw", Bits({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "WINDOW", "Window1"},
      {"gr", Bits({11, 12}), "WINDOW", "Result1"},
      {"ka", Bits({24, 25}), "CHART", "Param"},
      {"kx", Bits({25}), "CHART", "Row1"},
      {"rn", 0, "NUMERIC", "Ident4"},
      {"zz", 0, "NUMERIC", "Value4"},
  };
  int address = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.command);
    sim::TSimInstrument& instrument = Add(address, kFamilyOktavis, 200901, 0x11);
    instrument.Faults().Add({sim::TFaultKind::NakRequest, c.command, -1});
    Open();
    TDeviceEntry entry = EntryFor(instrument, kAllFlags);
    TRecordingQueries queries(link, address++);
    const TIniStore file = Measure(instrument, entry, queries, Context());
    EXPECT_EQ(entry.ErrorBits, c.bits);
    EXPECT_EQ(static_cast<uint32_t>(file.ReadInteger("BASIC", "Errorcode", -1)), c.bits);
    // Zoom is written even when "gz" fails, so the key is there with an empty value rather than
    // absent.
    if (std::string_view(c.missingKey) == "Zoom") {
      EXPECT_EQ(file.ReadString("BASIC", "Zoom", "absent"), "");
    } else {
      EXPECT_FALSE(file.ValueExists(c.section, c.missingKey));
    }
    // The section is still there, and the rest of the file too.
    EXPECT_TRUE(file.SectionExists(c.section));
    EXPECT_TRUE(file.ValueExists("BASIC", "Remark"));
    link.CloseLink();
  }
}

// Without the "ka" header the rows are never asked for, and CurveValueCount stays at -1.
TEST_F(WriterSimTest, HeaderFailureWritesNoCurveKeys) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  instrument.Faults().Add({sim::TFaultKind::NakRequest, "ka", -1});
  Open();
  TDeviceEntry entry = EntryFor(instrument, kAllFlags);
  TRecordingQueries queries(link, 1);
  const TIniStore file = Measure(instrument, entry, queries, Context());
  EXPECT_TRUE(Keys(file, "CHART").empty());
  EXPECT_EQ(queries.Count("kx"), 0);
  EXPECT_EQ(entry.CurveValueCount, -1);
}

// Only the Y part fails: the X rows are kept, bit 25 is set, and the count is still the full curve
// size.
TEST_F(WriterSimTest, YAxisFailingKeepsTheXRows) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  instrument.Faults().Add({sim::TFaultKind::NakRequest, "ky", -1});
  Open();
  TDeviceEntry entry = EntryFor(instrument, kAllFlags);
  TRecordingQueries queries(link, 1);
  const TIniStore file = Measure(instrument, entry, queries, Context());
  std::vector<std::string> expected;
  for (const std::string& row : sim::DeltaBlocks(instrument.Measuring().Last().Curve, 1, false)) {
    expected.push_back("[X]" + row);
  }
  EXPECT_EQ(Rows(file), expected);
  EXPECT_EQ(entry.ErrorBits, Bits({25}));
  EXPECT_EQ(entry.CurveValueCount,
            static_cast<int32_t>(instrument.Measuring().Last().Curve.Size()));
}

TEST_F(WriterSimTest, BreakOffMidCurveKeepsTheRowsReceived) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  // Header and two rows complete, then half a block.
  instrument.Faults().Add({sim::TFaultKind::BreakOff, "gv", 1, 1.0, 3});
  Open();
  TDeviceEntry entry = EntryFor(instrument, kAllFlags & ~kCompressed);
  TRecordingQueries queries(link, 1);
  const TIniStore file = Measure(instrument, entry, queries, Context());
  const sim::TMeasurement& m = instrument.Measuring().Last();
  std::vector<std::string> blocks = sim::GvBlocks(m.Curve, m.UnitX + ' ' + m.UnitY);
  const std::vector<std::string> rows = Rows(file);
  // At least one row arrived, and fewer than all rows after the header, so the file holds exactly
  // the rows before the break.
  ASSERT_GE(rows.size(), 1u);
  ASSERT_LT(rows.size() + 1, blocks.size());
  EXPECT_EQ(rows, std::vector<std::string>(blocks.begin() + 1,
                                           blocks.begin() + 1 + static_cast<long>(rows.size())));
  EXPECT_EQ(entry.ErrorBits, Bits({25}));
  EXPECT_TRUE(file.ValueExists("CHART", "Param"));
}

// Firmware 200090 with hardware 0 gives Generation 0. Here the name comes from "rp", asked right
// after "ge", the units are not asked, and "gv" is used even though the compressed flag is set.
TEST_F(WriterSimTest, GenerationZeroReadsTheNameWithRp) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200090, 0);
  Open();
  TDeviceEntry entry = EntryFor(instrument, kAllFlags);
  TRecordingQueries queries(link, 1);
  TIniStore file = Measure(instrument, entry, queries, Context());
  EXPECT_EQ(queries.asked.front(), "ge");
  EXPECT_EQ(queries.asked[1], "rp");
  EXPECT_EQ(file.ReadString("BASIC", "Component", ""), "Lager 6204");
  EXPECT_EQ(file.ReadInteger("BASIC", "Generation", -1), 0);
  EXPECT_FALSE(file.ValueExists("BASIC", "UnitX"));
  EXPECT_EQ(queries.Count("ei"), 0);
  EXPECT_EQ(queries.Count("gv"), 1);

  // A refused "rp" sets bit 0 and the component falls back to "Unknown".
  instrument.Faults().Add({sim::TFaultKind::NakRequest, "rp", -1});
  TRecordingQueries again(link, 1);
  file = Measure(instrument, entry, again, Context());
  EXPECT_EQ(entry.ErrorBits & Bits({0}), Bits({0}));
  EXPECT_EQ(file.ReadString("BASIC", "Component", ""), "Unknown");
}

TEST_F(WriterSimTest, QcRowTimeIsLearnedForTheBaudRate) {
  TRegistryStore registry(temp.File("registry.ini"), "");
  TUserIni userIni(TestFolders(temp), registry, prompts, TUserIni::TEnvironment{});
  sim::TSimInstrument& instrument = Add(1, kFamilyLevantis, 200601, 0);
  Open();
  TDeviceEntry entry = EntryFor(instrument, kAllFlags);
  TRecordingQueries queries(link, 1);
  // Each query and each block advances the fake clock by 37 ms, so the curve time can be
  // predicted.
  queries.PaceOn(clock, 37);
  TProtocolContext context = Context();
  context.UserIni = &userIni;
  context.BaudIndex = 2;
  const double before = userIni.Timing(2);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  TProtocolWriter writer(queries, entry, context);
  ASSERT_TRUE(writer.ReadResult());
  const uint32_t start = clock.Milliseconds();
  // Only the curve section is written, into the writer's in-memory file, so the elapsed time
  // covers the curve transfer alone.
  writer.SaveSection05();
  const uint32_t elapsed = clock.Milliseconds() - start;
  const auto rows = static_cast<double>(Rows(writer.File()).size());
  ASSERT_GT(rows, 0);
  // Each row takes one transfer, plus two more, so 10 rows would take 37 × 12 = 444 ms.
  EXPECT_EQ(elapsed, 37u * static_cast<uint32_t>(rows + 2));
  EXPECT_EQ(queries.Count("qc"), 1);
  EXPECT_NE(userIni.Timing(2), before);
  // The learned time per row for baud index 2 is elapsed / rows / 864; with 10 rows that is 444 /
  // 10 / 864. Index 0 keeps its stored 0.135.
  EXPECT_DOUBLE_EQ(userIni.Timing(2), elapsed / rows / 864.0);
  EXPECT_DOUBLE_EQ(writer.CurveDuration(), elapsed / 1000.0);
  EXPECT_DOUBLE_EQ(userIni.Timing(0), 0.135);
}

// In extraction mode every command is asked whatever the flags, and the file is sealed by
// WriteProtocol itself, without FinishProtocol.
TEST_F(WriterSimTest, ExtractionAsksEverythingAndSealsAtOnce) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  instrument.Faults().Add({sim::TFaultKind::NakRequest, "gz", -1});
  Open();
  // Flags that would store nothing in measurement operation.
  TDeviceEntry entry = EntryFor(instrument, kKeepCache | kCompressed);
  // These preset overrides show that the extraction neither writes nor changes the cached zoom,
  // and ignores RemarkOverride.
  entry.ZoomText = "1 2 3 4";
  entry.RemarkOverride = "vom Leitrechner";
  entry.LastProgram = 0;
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  TRecordingQueries queries(link, 1);
  TProtocolContext context = Context();
  context.Mode = TProtocolMode::Extraction;
  int commands = 0;
  context.CommandDone = [&] { ++commands; };
  TProtocolWriter writer(queries, entry, context);
  ASSERT_TRUE(writer.ReadResult());
  ASSERT_EQ(writer.PrepareFile(), TProtocolStatus::Written);
  const std::string chosen = temp.File("chosen.txt");
  ASSERT_TRUE(WriteFileBytes(chosen, "[OLD]\r\nKey=1\r\n\r\n"));
  // The chosen file already holds an [OLD] section. It is not among the written sections, so the
  // file is replaced rather than merged.
  writer.SetFileName(chosen);
  ASSERT_EQ(writer.WriteProtocol(), TProtocolStatus::Written);

  TIniStore file;
  ASSERT_TRUE(file.LoadFromFile(chosen));
  EXPECT_EQ(CheckProtocolFile(file), TChecksumState::Valid);
  EXPECT_EQ(file.ReadSections(), (std::vector<std::string>{"BASIC", "WINDOW", "NUMERIC", "SWITCH",
                                                           "CHART", "SECURITY"}));
  EXPECT_EQ(Keys(file, "WINDOW"),
            (std::vector<std::string>{"Window1", "Window2", "Result1", "Result2"}));
  EXPECT_FALSE(file.ValueExists("BASIC", "Zoom"));
  EXPECT_EQ(file.ReadString("BASIC", "Remark", ""), "Schicht A");
  // The curve comes as "gv", not "ka", even though the compressed flag is set, so its rows carry
  // no "[X]" or "[Y]" prefix.
  EXPECT_EQ(queries.Count("gv"), 1);
  EXPECT_EQ(queries.Count("ka"), 0);
  EXPECT_EQ(queries.Count("gw"), 10);
  EXPECT_EQ(queries.Count("gr"), 10);
  EXPECT_EQ(queries.Count("se"), 20);
  EXPECT_EQ(queries.Count("le") + queries.Count("eq") + queries.Count("zz"), 3);
  // No "Numerisch 5" on this instrument: its identifiers fail, so no values.
  EXPECT_EQ(queries.Count("zr"), 10);
  EXPECT_EQ(queries.Count("yy"), 0);
  EXPECT_EQ(Keys(file, "NUMERIC"), (std::vector<std::string>{"Ident4", "Value4"}));
  // CommandDone runs once for every command asked.
  EXPECT_EQ(commands, static_cast<int>(queries.asked.size()));
  // The refused "gz" sets bit 21, and here Zoom is left out instead of written empty.
  EXPECT_EQ(entry.ErrorBits, Bits({21}));
  EXPECT_FALSE(Rows(file).front().starts_with("["));
  // Cached zoom of measurement operation is not the extraction's business.
  EXPECT_EQ(entry.ZoomText, "1 2 3 4");
}

TEST_F(WriterSimTest, FolderThatCannotBeCreatedWritesNothing) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  Open();
  ASSERT_TRUE(WriteFileBytes(temp.File("data"), "not a folder"));
  TDeviceEntry entry = EntryFor(instrument, kAllFlags);
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  TRecordingQueries queries(link, 1);
  TProtocolWriter writer(queries, entry, Context());
  ASSERT_TRUE(writer.ReadResult());
  const TProtocolStatus status = writer.WriteProtocol();
  // The path is worked out right after "br", before any other query, so a missing data folder
  // stops the run after that one command.
  EXPECT_EQ(status, TProtocolStatus::FolderFailed);
  EXPECT_EQ(ProtocolStatusText(status),
            QStringLiteral("Auf das Datenverzeichnis kann nicht zugegriffen werden!"));
  EXPECT_EQ(queries.asked, std::vector<std::string>{"br"});
  EXPECT_EQ(writer.FileName(), "");
}

// Nothing has been triggered, so "br" is refused. The writer stops before it creates even the data
// folder.
TEST_F(WriterSimTest, ResultQueryFailingWritesNothing) {
  sim::TSimInstrument& instrument = Add(1, kFamilyOktavis, 200901, 0x11);
  Open();
  // No measurement yet: "br" is refused.
  TDeviceEntry entry = EntryFor(instrument, kAllFlags);
  TRecordingQueries queries(link, 1);
  TProtocolWriter writer(queries, entry, Context());
  EXPECT_FALSE(writer.ReadResult());
  EXPECT_FALSE(fs::exists(temp.File("data")));
}

// Post-processing after the plug-ins.
class FinishTest : public ::testing::Test {
 protected:
  // Flags 0 with scripted "br" and "fc" replies keep the file small; index mode 0 gives piece 12
  // the index "0012".
  FinishTest() {
    queries.Script("br", {"3 Welle 12 0 K1 S1"});
    queries.Script("fc", {"1 2 3 4 5 6 7 8"});
    entry = NewDeviceEntry("58203", kFamilyOktavis, 1);
    entry.FirmwareVersion = 200901;
    entry.AcquisitionFlags = 0;
    entry.IndexMode = 0;
    context.DataFolder = temp.File("data");
    context.Clock = [] { return TestTime(8, 0, 0, 0); };
  }

  // FinishProtocol is left to each test, so a test can change the file between writing and
  // finishing, as a plug-in would.
  std::string Write(TProtocolWriter& writer) {
    EXPECT_TRUE(writer.ReadResult());
    EXPECT_EQ(writer.WriteProtocol(), TProtocolStatus::Written);
    return writer.FileName();
  }

  TTempFolder temp;
  TScriptedQueries queries;
  TDeviceEntry entry;
  TProtocolContext context;
};

// Before finishing there is no SECURITY section. FinishProtocol reads the result 2 that the
// plug-in wrote back into the entry, appends SECURITY last with a checksum that also covers the
// plug-in sections, and leaves the file writable.
TEST_F(FinishTest, PluginVerdictCountsAndSealsIntoTheChecksum) {
  TProtocolWriter writer(queries, entry, context);
  const std::string name = Write(writer);
  TIniStore before;
  ASSERT_TRUE(before.LoadFromFile(name));
  EXPECT_FALSE(before.SectionExists("SECURITY"));
  // A plug-in rejects the part and adds its results.
  before.WriteInteger("BASIC", "Result", 2);
  before.WriteString("PLUGIN", "Verdict", "zu hoch");
  before.WriteString("PLUGIN1", "Note", "x");
  ASSERT_TRUE(before.SaveToFile(name));

  ASSERT_EQ(writer.FinishProtocol(), TProtocolStatus::Written);
  EXPECT_EQ(entry.MeasurementResult, 2);
  TIniStore after;
  ASSERT_TRUE(after.LoadFromFile(name));
  EXPECT_EQ(CheckProtocolFile(after), TChecksumState::Valid);
  EXPECT_EQ(after.ReadSections().back(), "SECURITY");
  struct stat info {};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

TEST_F(FinishTest, ReadOnlySettingMakesTheFileReadOnly) {
  context.ReadOnly = true;
  TProtocolWriter writer(queries, entry, context);
  const std::string name = Write(writer);
  ASSERT_EQ(writer.FinishProtocol(), TProtocolStatus::Written);
  struct stat info {};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  // With ReadOnly set, all three write permission bits (0222) are cleared.
  EXPECT_EQ(info.st_mode & 0222, 0u);
}

// A file that a plug-in deleted or emptied gives FileGone. A deleted file is not created again,
// and an emptied one stays empty.
TEST_F(FinishTest, FileDeletedOrEmptiedByAPluginIsNotWrittenAgain) {
  for (const bool deleted : {true, false}) {
    TProtocolWriter writer(queries, entry, context);
    const std::string name = Write(writer);
    if (deleted) {
      fs::remove(name);
    } else {
      ASSERT_TRUE(WriteFileBytes(name, ""));
    }
    const TProtocolStatus status = writer.FinishProtocol();
    EXPECT_EQ(status, TProtocolStatus::FileGone);
    EXPECT_FALSE(ProtocolStatusText(status).isEmpty());
    EXPECT_EQ(fs::exists(name), !deleted);
    if (!deleted) {
      EXPECT_EQ(ReadFileBytes(name), "");
    }
  }
}

// Caching rules and reply forms, with replies that the simulator does not give.
class WriterScriptTest : public FinishTest {
 protected:
  WriterScriptTest() {
    // Bit 7 keeps the cache; the extra bits are 2, 3 and 4. Every "gw" reply starting with "0" is
    // the default; single tests override some of them.
    entry.AcquisitionFlags = kKeepCache | (1u << 2) | (1u << 3) | (1u << 4);
    entry.LastProgram = -1;
    entry.WindowsToQuery = 0x7FE;
    queries.Script("gz", {"0 10 0 5"});
    queries.Script("ei", {"mm kN"});
    queries.Script("gr 1", {"1 0 0"});
    queries.Script("gr 2", {"1 0 0"});
    queries.Script("gr 3", {"1 0 0"});
    queries.Script("zz", {"1.5 2.5"});
    for (int n = 1; n <= 10; ++n) {
      queries.Script("gw " + std::to_string(n), {"0"});
    }
  }

  // Only the record of asked commands is reset. The entry, and with it the cache, carries over
  // from one Run to the next.
  TIniStore Run() {
    queries.asked.clear();
    TProtocolWriter writer(queries, entry, context);
    const std::string name = Write(writer);
    EXPECT_EQ(writer.FinishProtocol(), TProtocolStatus::Written);
    TIniStore file;
    EXPECT_TRUE(file.LoadFromFile(name));
    EXPECT_EQ(CheckProtocolFile(file), TChecksumState::Valid);
    return file;
  }

  int Asked(const std::string& command) const {
    return static_cast<int>(std::count(queries.asked.begin(), queries.asked.end(), command));
  }
};

TEST_F(WriterScriptTest, WindowsBeginningWithZeroAreNotAskedAgainEmptyOnesAre) {
  // Window 1 is real. Window 2 begins with "0", so it is known to be unused and is cached. Window
  // 3 answers empty, so it is asked again next time.
  queries.Script("gw 1", {"1 8.0 12.0"});
  queries.Script("gw 2", {"0 1.0 2.0"});
  queries.Script("gw 3", {""});
  TIniStore file = Run();
  EXPECT_EQ(Keys(file, "WINDOW"), (std::vector<std::string>{"Window1", "Result1"}));
  EXPECT_EQ(Asked("gw 2"), 1);
  EXPECT_EQ(Asked("gw 3"), 1);

  queries.Script("gw 3", {"3 1.0 2.0"});
  file = Run();
  EXPECT_EQ(Asked("gw 1"), 0);
  EXPECT_EQ(Asked("gw 2"), 0);
  EXPECT_EQ(Asked("gw 3"), 1);
  EXPECT_EQ(Keys(file, "WINDOW"),
            (std::vector<std::string>{"Window1", "Window3", "Result1", "Result3"}));
  // An empty window reply sets no error bit.
  EXPECT_EQ(entry.ErrorBits, 0u);
}

TEST_F(WriterScriptTest, FailedIdentifierQueryIsNotCached) {
  for (int n = 1; n <= 10; ++n) {
    queries.Script("rn " + std::to_string(n), {std::to_string(n * 10) + " x"});
  }
  // With "rn 4" missing that query fails. All identifiers are then dropped and nothing is cached
  // (Ident4List stays empty), so the next run asks every one again.
  queries.Remove("rn 4");
  TIniStore file = Run();
  // Without "rn 4" every later value would sit under a wrong identifier.
  EXPECT_FALSE(file.ValueExists("NUMERIC", "Ident4"));
  EXPECT_FALSE(file.ValueExists("NUMERIC", "Value4"));
  EXPECT_TRUE(file.SectionExists("NUMERIC"));
  EXPECT_EQ(entry.Ident4List, "");
  EXPECT_EQ(entry.ErrorBits, 0u);

  queries.Script("rn 4", {"40"});
  file = Run();
  EXPECT_EQ(Asked("rn 1"), 1);
  // Only the first token of each reply is kept: "10 x" gives "10".
  EXPECT_EQ(file.ReadString("NUMERIC", "Ident4", ""), "10 20 30 40 50 60 70 80 90 100");
  EXPECT_EQ(file.ReadString("NUMERIC", "Value4", ""), "1.5 2.5");
  file = Run();
  EXPECT_EQ(Asked("rn 1"), 0);
}

TEST_F(WriterScriptTest, ControlCharactersInRepliesCannotInjectKeys) {
  queries.Script("fc", {"1 2\r\nInjected=1\n 3 4 \t"});
  queries.Script("gz", {"__0 10\t0 5__ "});
  const TIniStore file = Run();
  // Each control character becomes a space and the ends are trimmed, so CR LF leaves two spaces
  // and no new key can start. Underscores at the ends are trimmed as well: "__0 10\t0 5__ " gives
  // "0 10 0 5".
  EXPECT_EQ(file.ReadString("BASIC", "Curve", ""), "1 2  Injected=1  3 4");
  EXPECT_EQ(file.ReadString("BASIC", "Zoom", ""), "0 10 0 5");
  EXPECT_FALSE(file.ValueExists("BASIC", "Injected"));
}

namespace {

using TScripts = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The replies every golden protocol gets; some with the loose ends that
// instruments send.
TScripts CommonReplies() {
  // Windows 1 and 3 are real; the others begin with "0". The identifier lists give NUMERIC 5, 6,
  // 11 and 135.
  TScripts scripts = {
      {"gz", {"0.000000 22.000000 0.000000 10.000000_"}},
      {"fc", {" 19.900000 7.900000 20.000000 8.000000 0.100000 0.000000 19.000000 8.200000 \r"}},
      {"gw 1", {"1 8.000000 12.000000 0.000000 6.000000 0 1 0"}},
      {"gw 3", {"5 19.000000 21.000000 6.000000 10.000000 4 4 0 "}},
      {"gr 1",
       {"1 1 8.100000 2.000000 11.900000 5.000000 8.100000 2.000000 11.900000 5.000000 0.000000"}},
      {"gr 3",
       {"5 2 19.500000 8.100000 20.500000 9.000000 19.500000 8.100000 20.500000 9.000000 "
        "1.000000"}},
      {"zz",
       {"1.250000 2.500000 3.750000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
        "0.000000"}},
      {"yy",
       {"4.500000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
        "0.000000"}},
  };
  for (const int n : {2, 4, 5, 6, 7, 8, 9, 10}) {
    scripts.push_back({"gw " + std::to_string(n), {"0 0.000000 1.000000 0.000000 1.000000 0 1 0"}});
  }
  const char* ident4[] = {"5", "6", "11", "0", "0", "0", "0", "0", "0", "0"};
  const char* ident5[] = {"135", "0", "0", "0", "0", "0", "0", "0", "0", "0"};
  for (int n = 1; n <= 10; ++n) {
    scripts.push_back({"rn " + std::to_string(n), {ident4[n - 1]}});
    scripts.push_back({"zr " + std::to_string(n), {ident5[n - 1]}});
  }
  return scripts;
}

// Searching goes on after the inserted text, so a replacement that contains the search text cannot
// loop.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

}  // namespace

// Per curve format a protocol written by hand for scripted replies; the
// writer must give it byte for byte, the checksum as zlib computes it.
TEST(ProtocolGolden, WriterGivesTheHandWrittenFile) {
  struct TCase {
    const char* file;
    const char* serial;
    int family;
    int firmware;
    int hardware;
    uint32_t flags;
    TScripts replies;
  } const cases[] = {
      {"protocol_gv.txt",
       "58203",
       kFamilyOktavis,
       200901,
       0x11,
       0x9F,
       {{"br", {"3 Welle_A 12 0 K12 S77"}},
        {"ei", {"mm kN"}},
        {"gv",
         {"2 mm kN 0.000000 0.000000 0.001000 0.005000 0.000000 0.000000 5", "0001 064 0002 0C8",
          "0003 12C 0004 190 0005 1F4"}}}},
      {"protocol_qc.txt",
       "77001",
       kFamilyLevantis,
       200601,
       0,
       0x365,
       {{"br", {"3 Welle_A 12 1 K12 S77"}},
        {"ei", {"mm N"}},
        {"qc",
         {"2 mm N 0.000000 0.000000 0.001000 0.010000 0.000000 0.000000 5 B64 1 8000 4",
          "AAAAABAAIAAE", "AAMAAGAAQAAI ", "AAUAAK"}},
        {"le", {"1 2 3"}},
        {"eq", {"0 0"}},
        {"se 1", {"1 1.250000 4.000000"}},
        {"se 2", {"2 2.500000 0.500000"}}}},
      {"protocol_ka.txt",
       "58203",
       kFamilyOktavis,
       200901,
       0x11,
       0xDF,
       {{"br", {"3 Welle_A 12 0 K12 S77"}},
        {"ei", {"mm kN"}},
        {"ka", {"mm kN 0.000000 0.000000 0.001000 0.005000 0.000000 0.000000 5 DLT 1 5 0"}},
        {"kx", {"1 1", "M3*1"}},
        {"ky", {"64 M4*64"}},
        {"gr 3", {}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    TTempFolder temp;
    TScriptedQueries queries;
    for (const auto& [command, blocks] : CommonReplies()) {
      queries.Script(command, blocks);
    }
    for (const auto& [command, blocks] : c.replies) {
      // An empty reply list removes the common script, so "gr 3" fails in the "ka" case.
      if (blocks.empty()) {
        queries.Remove(command);
      } else {
        queries.Script(command, blocks);
      }
    }
    TDeviceEntry entry = NewDeviceEntry(c.serial, c.family, 1);
    entry.FirmwareVersion = c.firmware;
    entry.Hardware = static_cast<uint16_t>(c.hardware);
    // The literal is split so that "d", itself a hex digit, does not join the "\xFC" escape.
    entry.StationName =
        "Presse S\xFC"
        "d";
    // The trailing space must come out exactly as the hand-written file shows it.
    entry.Remark = "Schicht A ";
    entry.AcquisitionFlags = c.flags;
    entry.LastProgram = -1;
    entry.ComponentMode = 0;
    entry.BatchMode = 2;
    entry.IndexMode = 0;
    TProtocolContext context;
    context.DataFolder = temp.File("data");
    context.UserName = "Meier";
    context.Clock = [] { return TestTime(14, 30, 0, 0); };
    TProtocolWriter writer(queries, entry, context);
    ASSERT_TRUE(writer.ReadResult());
    ASSERT_EQ(writer.WriteProtocol(), TProtocolStatus::Written);
    ASSERT_EQ(writer.FinishProtocol(), TProtocolStatus::Written);

    std::string expected = ReadFileBytes(std::string(TRIVALON_TEST_DATA) + "/" + c.file);
    ASSERT_FALSE(expected.empty());
    expected = ReplacedAll(expected, "@CREATOR@",
                           "V" + std::to_string(TRIVALON_VERSION_MAJOR + 0) + "." +
                               std::to_string(TRIVALON_VERSION_MINOR + 0) + "." +
                               std::to_string(TRIVALON_VERSION_PATCH + 0) + "." +
                               std::to_string(TRIVALON_VERSION_TWEAK + 0));
    // The creator is put in first because its text is part of the content the checksum covers.
    expected = ReplacedAll(expected, "@CHECKSUM@", std::to_string(ZlibProtocolChecksum(expected)));
    EXPECT_EQ(ReadFileBytes(writer.FileName()), expected);
    // "Welle_A" in the reply becomes the folder "Welle A", and piece 12 becomes the index "0012".
    EXPECT_EQ(fs::relative(writer.FileName(), context.DataFolder).string(),
              std::string("2024/0315/Welle A/K12~0012@") + c.serial + ".txt");
  }
}

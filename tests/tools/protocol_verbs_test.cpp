/*
 * Tests the protocol verbs read, check and dump against the simulated demo bus. The fixture stops
 * each instrument's automatic parts, so a part exists only after Trigger, and fixes the clock the
 * verb stamps files with. It also counts Pause calls, so a test can trigger a part midway through
 * a read's polling. ReadPart triggers a part, runs read without waiting and returns the single
 * path the verb prints. ProtocolFilesTest reads one protocol from each instrument and spoils
 * copies of the first to drive check and dump through each status.
 */
#include "tools/protocol_verbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comm/link.h"
#include "comm/ticks.h"
#include "common/ini_store.h"
#include "demo_bus_helpers.h"
#include "devices/device_list_file.h"
#include "platform/user_prompts.h"
#include "protocols/protocol_checksum.h"
#include "protocols/protocol_data.h"
#include "sim/bus.h"
#include "sim/bus_config.h"
#include "sim/instrument.h"
#include "support/sim_bus_port.h"
#include "support/temp_folder.h"
#include "tools/exit_codes.h"

namespace {

namespace sim = trivalon::sim;
namespace fs = std::filesystem;

// Prepends the verb name "protocol" to the remaining words.
std::vector<std::string> Words(const std::vector<std::string>& rest) {
  std::vector<std::string> words{"protocol"};
  words.insert(words.end(), rest.begin(), rest.end());
  return words;
}

// Splits on newlines. "a\nb\n" gives two lines, with no empty line after the final newline, and
// empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A number of a CSV line back as the double it stands for.
double ReadBack(std::string text, char decimal) {
  // Makes the chosen separator a point so from_chars can read it; with '.' this changes nothing.
  std::replace(text.begin(), text.end(), decimal, '.');
  double value = std::numeric_limits<double>::quiet_NaN();
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so trailing characters such as "1.5x" fail here. A failed
  // read returns NaN, which equals no value.
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

// The demo bus in process on the fake clock, parts only when triggered:
// OKTAVIS 200901 at 1 ("ka"), OKTAVIS 200301 at 2 ("gv"), LEVANTIS 200601
// at 3 ("qc").
class ProtocolVerbsTest : public ::testing::Test {
 protected:
  ProtocolVerbsTest() {
    BuildDemoBus(bus_, requests_);
    for (int address = 1; address <= 3; ++address) {
      // Zero parts per minute, so parts appear only when a test calls Trigger.
      bus_.AtAddress(address)->Measuring().SetPartsPerMinute(0);
    }
    link_.ConfigureLink({1, 1, 9600, 'N', true, false});
    context_.Link = &link_;
    context_.OpenLink = [this] { return link_.LinkOpen() || link_.OpenLink(0, 1); };
    context_.DataFolder = temp_.File("data");
    context_.DeviceList = temp_.File("devices.inf");
    context_.UserName = "Meier";
    // The fixed time decides the date folders in the expected file paths.
    context_.Clock = [] {
      TSystemTime t;
      t.Year = 2024;
      t.Month = 5;
      t.Day = 6;
      t.Hour = 7;
      t.Minute = 8;
      t.Second = 9;
      return t;
    };
    // pauses_ counts from 1, so the default triggerAtPause_ of -1 never triggers. Otherwise the
    // part at pausedAddress_ appears during that numbered pause.
    context_.Pause = [this](int) {
      ++pauses_;
      if (pauses_ == triggerAtPause_) {
        Trigger(pausedAddress_);
      }
    };
    context_.Out = &out_;
    context_.Err = &err_;
  }

  int Run(const std::vector<std::string>& rest) {
    TProtocolArguments arguments;
    std::string problem;
    if (!ParseProtocolArguments(Words(rest), arguments, problem)) {
      ADD_FAILURE() << problem;
      return -1;
    }
    out_.str({});
    err_.str({});
    return RunProtocol(arguments, context_);
  }

  void Trigger(int address) {
    sim::TSimInstrument* instrument = bus_.AtAddress(address);
    // ASSERT inside a void helper returns only from Trigger; the caller's later checks show the
    // failure.
    ASSERT_TRUE(instrument->Measuring().Trigger(instrument->ActiveProgram()));
  }

  // Triggers a part at Address and reads it; the file's path.
  std::string ReadPart(int address, std::vector<std::string> extra = {}) {
    Trigger(address);
    // --wait 0, because the part was triggered just before the read.
    std::vector<std::string> rest{"read", std::to_string(address), "--wait", "0"};
    rest.insert(rest.end(), extra.begin(), extra.end());
    const int status = Run(rest);
    EXPECT_EQ(status, 0) << err_.str();
    const std::vector<std::string> lines = Lines(out_.str());
    // Anything other than exactly one printed line gives an empty path, which then fails the
    // caller's path comparisons.
    return lines.size() == 1 ? lines[0] : std::string();
  }

  // Lists all three instruments with component "Welle" and batch "K12", which become folder and
  // file name parts. serial2 lets a test give address 2 a serial that does not match.
  void WriteList(int indexMode, const char* serial2 = "41877") {
    std::vector<TDeviceEntry> rows;
    const struct {
      int address;
      const char* serial;
      int family;
    } listed[] = {
        {1, "58203", kFamilyOktavis}, {2, serial2, kFamilyOktavis}, {3, "77001", kFamilyLevantis}};
    for (const auto& l : listed) {
      TDeviceEntry entry = NewDeviceEntry(l.serial, l.family, l.address);
      entry.ComponentMode = 1;
      entry.Component = "Welle";
      entry.BatchMode = 3;
      entry.Batch = "K12";
      entry.IndexMode = indexMode;
      rows.push_back(entry);
    }
    TDeviceListWarnings warnings;
    ASSERT_TRUE(SaveDeviceList(rows, context_.DeviceList, true, warnings).Written);
  }

  std::vector<std::string> TakeRequests() { return std::exchange(requests_, {}); }

  TTempFolder temp_;
  sim::TSimBus bus_;
  TFakeTickClock clock_;
  TScriptedPrompts prompts_;
  TLink link_{[this] { return std::make_unique<TSimBusPort>(bus_, clock_); }, prompts_, clock_};
  std::vector<std::string> requests_;
  std::ostringstream out_;
  std::ostringstream err_;
  TProtocolVerbsContext context_;
  // Pause calls counted across runs; a test resets it before reusing the fixture.
  int pauses_ = 0;
  int triggerAtPause_ = -1;
  int pausedAddress_ = 1;
};

}  // namespace

// Positional words and options each verb takes; read accepts only addresses below 100, and dump
// takes one file.
TEST(ProtocolArgumentsTest, WhatEachVerbTakes) {
  const struct {
    std::vector<std::string> words;
    bool ok;
  } cases[] = {
      {{"read", "1"}, true},
      {{"read", "7", "--data", "d", "--list", "l.inf", "--uncompressed", "--wait", "5"}, true},
      {{"read", "100"}, false},
      {{"read", "x"}, false},
      {{"read"}, false},
      {{"read", "1", "2"}, false},
      {{"read", "1", "--wait", "-1"}, false},
      {{"read", "1", "--wait"}, false},
      {{"read", "1", "--csv"}, false},
      {{"check", "a.txt"}, true},
      {{"check", "a.txt", "b.txt", "c.txt"}, true},
      {{"check"}, false},
      {{"check", "a.txt", "--data", "d"}, false},
      {{"dump", "a.txt"}, true},
      {{"dump", "a.txt", "--csv", "--decimal", ","}, true},
      {{"dump", "a.txt", "--decimal", ";"}, false},
      {{"dump", "a.txt", "b.txt"}, false},
      {{"dump", "a.txt", "--uncompressed"}, false},
      {{"list"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    TProtocolArguments arguments;
    std::string problem;
    std::string shown = "protocol";
    for (const std::string& w : c.words) {
      shown += " " + w;
    }
    EXPECT_EQ(ParseProtocolArguments(Words(c.words), arguments, problem), c.ok) << shown;
    EXPECT_EQ(problem.empty(), c.ok) << shown << ": " << problem;
  }
  TProtocolArguments arguments;
  std::string problem;
  ASSERT_TRUE(ParseProtocolArguments(Words({"read", "7", "--uncompressed"}), arguments, problem));
  EXPECT_EQ(arguments.Address, 7);
  EXPECT_TRUE(arguments.Uncompressed);
  // Without --wait a read still waits some positive time.
  EXPECT_GT(arguments.WaitSeconds, 0) << "a read waits by default";
  ASSERT_TRUE(
      ParseProtocolArguments(Words({"dump", "a.txt", "--decimal", ","}), arguments, problem));
  EXPECT_EQ(arguments.Decimal, ',');
}

TEST(ShortestNumberTest, ReadsBackExactlyInFewDigits) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           0.1,
                           -2.5,
                           1.0 / 3.0,
                           20.0004,
                           1e-7,
                           123456789.125,
                           8.0e20,
                           0.30000000000000004,
                           -1e-300,
                           5e-324,
                           std::numeric_limits<double>::max()};
  // Every value must read back exactly equal with both separators, use no other separator, and
  // stay within 24 characters, from the smallest denormal to the largest double.
  for (const double value : values) {
    for (const char decimal : {'.', ','}) {
      const std::string text = ShortestNumber(value, decimal);
      EXPECT_EQ(ReadBack(text, decimal), value) << text;
      EXPECT_EQ(text.find(decimal == '.' ? ',' : '.'), std::string::npos) << text;
      EXPECT_LE(text.size(), 24u) << text;
    }
  }
  // The default separator is '.', and a whole number is printed without a fractional part.
  EXPECT_EQ(ShortestNumber(0.1), "0.1");
  EXPECT_EQ(ShortestNumber(-2.5, ','), "-2,5");
  EXPECT_EQ(ShortestNumber(20.0), "20");
}

TEST_F(ProtocolVerbsTest, ReadWritesEachCurveFormAndKeepsTheRunningNumber) {
  WriteList(2);
  const struct {
    int address;
    const char* command;
    const char* paramText;  // what the curve header says of its rows
    const char* serial;
  } cases[] = {{1, "ka", "DLT", "58203"}, {2, "gv", "", "41877"}, {3, "qc", "B64", "77001"}};
  for (const auto& c : cases) {
    const std::string file = ReadPart(c.address);
    SCOPED_TRACE(file);
    EXPECT_EQ(file, context_.DataFolder + "/2024/0506/Welle/K12~0001@" + c.serial + ".txt");
    const std::vector<std::string> sent = TakeRequests();
    // Pads the address to two digits as the transcript records it, e.g. 3 becomes "03 ".
    const std::string asked = (c.address < 10 ? "0" : "") + std::to_string(c.address) + " ";
    EXPECT_NE(std::find(sent.begin(), sent.end(), asked + c.command), sent.end());
    TIniStore ini;
    ASSERT_TRUE(ini.LoadFromFile(file));
    EXPECT_EQ(CheckProtocolFile(ini), TChecksumState::Valid);
    EXPECT_EQ(ini.ReadString("BASIC", "User", ""), "Meier");
    EXPECT_EQ(ini.ReadString("BASIC", "Errorcode", ""), "0");
    const TCurveHeader header = ParseCurveHeader(ini.ReadString("CHART", "Param", ""));
    EXPECT_EQ(header.Text, c.paramText);
    // The header's held count equals the size of the curve the instrument measured last.
    EXPECT_EQ(header.Held,
              static_cast<int32_t>(bus_.AtAddress(c.address)->Measuring().Last().Curve.Size()));
  }
  // The running number went into the list and goes on from there.
  const TDeviceListLoad list = LoadDeviceList(context_.DeviceList);
  ASSERT_EQ(list.Entries.size(), 3u);
  EXPECT_EQ(list.Entries[0].Index, "0001");
  EXPECT_EQ(list.Entries[0].FirmwareVersion, 200901) << "the identification is kept";
  // The next read of instrument 1 takes index 0002, continuing from the number stored in the list.
  EXPECT_EQ(ReadPart(1), context_.DataFolder + "/2024/0506/Welle/K12~0002@58203.txt");
  EXPECT_EQ(LoadDeviceList(context_.DeviceList).Entries[0].Index, "0002");

  TakeRequests();
  // --uncompressed: the delta instrument sends its curve as "gv"; the list
  // keeps its flag.
  EXPECT_TRUE(fs::exists(ReadPart(1, {"--uncompressed"})));
  const std::vector<std::string> sent = TakeRequests();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "01 gv"), sent.end());
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "01 ka"), sent.end());
  // The mask tests only bit 6 of the flags, which --uncompressed must leave set in the list.
  EXPECT_EQ(LoadDeviceList(context_.DeviceList).Entries[0].AcquisitionFlags & (1u << 6), 1u << 6);
}

TEST_F(ProtocolVerbsTest, ReadWaitsForThePartAndGivesUp) {
  WriteList(0);
  // The part comes while the verb waits: polled until "ms" says so.
  triggerAtPause_ = 3;
  pausedAddress_ = 2;
  EXPECT_EQ(Run({"read", "2", "--wait", "1"}), 0) << err_.str();
  EXPECT_EQ(pauses_, 3);
  std::vector<std::string> sent = TakeRequests();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "02 ms"), 4);

  // None comes: one poll per pause, and nothing but "id" and "ms" sent.
  pauses_ = 0;
  triggerAtPause_ = -1;
  // With no part, a two-second wait makes 2 * kPollsPerSecond pauses and polls "ms" once more than
  // it pauses.
  EXPECT_EQ(Run({"read", "2", "--wait", "2"}), kExitNoMeasurement);
  EXPECT_EQ(pauses_, 2 * kPollsPerSecond);
  sent = TakeRequests();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "02 ms"), 2 * kPollsPerSecond + 1);
  EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const std::string& s) {
    return s == "02 ms" || s == "02 id";
  })) << sent.back();
  EXPECT_TRUE(out_.str().empty());
}

TEST_F(ProtocolVerbsTest, ReadRefusesTheWrongInstrument) {
  WriteList(0, "99999");
  Trigger(2);
  // A serial mismatch stops the read after "id", and no data folder is created.
  EXPECT_EQ(Run({"read", "2"}), kExitWrongInstrument);
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{"02 id"});
  EXPECT_FALSE(fs::exists(context_.DataFolder));

  // Nobody at 9: nothing written.
  EXPECT_EQ(Run({"read", "9"}), kExitNoInstrument);
  // An instrument not in the list still gets its protocol, with the
  // defaults; the list is left alone.
  const std::string other = temp_.File("other.inf");
  // A list that has only another serial's section: the instrument at 2 is not in it.
  ASSERT_TRUE(WriteFileBytes(other, "[58203]\r\nAddress=1\r\n\r\n"));
  const std::string file = ReadPart(2, {"--list", other});
  EXPECT_TRUE(fs::exists(file)) << err_.str();
  EXPECT_NE(err_.str().find("not in the device list"), std::string::npos) << err_.str();
  // The list is left byte for byte as it was written.
  EXPECT_EQ(ReadFileBytes(other), "[58203]\r\nAddress=1\r\n\r\n");
  // A list file that does not exist has its own status, distinct from an instrument missing from a
  // list.
  EXPECT_EQ(Run({"read", "2", "--list", temp_.File("none.inf")}), kExitListFile);
}

// Check and dump over a protocol of each curve form and spoilt copies.
class ProtocolFilesTest : public ProtocolVerbsTest {
 protected:
  ProtocolFilesTest() {
    // files_ holds one fresh protocol per instrument, in address order 1, 2, 3.
    WriteList(2);
    for (int address = 1; address <= 3; ++address) {
      files_.push_back(ReadPart(address));
    }
  }

  // A copy of the first file changed by Edit, under Name.
  std::string Spoilt(const std::string& name, const std::function<void(std::string&)>& edit) {
    // Always starts from files_[0], the protocol of instrument 1.
    std::string bytes = ReadFileBytes(files_[0]);
    edit(bytes);
    const std::string path = temp_.File(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }

  // Seals a store again after an edit, as a writer would have.
  static void Reseal(std::string& bytes) {
    TIniStore ini;
    ini.LoadFromText(bytes);
    // Writes a checksum matching the edited contents, so only the damage itself is left for check
    // to find.
    ini.WriteInteger("SECURITY", "Checksum", ProtocolChecksum(ini));
    bytes = ini.ToText();
  }

  static void Replace(std::string& bytes, const std::string& from, const std::string& to) {
    // Replaces the first occurrence only. If from is absent, the ASSERT leaves only this helper
    // and the bytes stay unchanged.
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
  }

  std::vector<std::string> files_;
};

TEST_F(ProtocolFilesTest, CheckGivesTheWorstStateOfItsFiles) {
  // The copies: a changed value left unsealed, SECURITY cut off, the curve cut short at Row3, and
  // a broken Row2 resealed so the checksum holds but the curve does not.
  const std::string edited =
      Spoilt("edited.txt", [](std::string& b) { Replace(b, "User=Meier", "User=Maier"); });
  const std::string unsealed =
      Spoilt("unsealed.txt", [](std::string& b) { b.erase(b.find("[SECURITY]")); });
  const std::string truncated = Spoilt("truncated.txt", [](std::string& b) {
    b.erase(b.find("Row3="));
    b += "Row3=[X]1";
  });
  const std::string damaged = Spoilt("damaged.txt", [](std::string& b) {
    Replace(b, "Row2=[X]", "Row2=[X]zz ");
    Reseal(b);
  });
  const std::string notProtocol =
      Spoilt("other.txt", [](std::string& b) { b = "[COMMON]\r\ncontrast=40\r\n\r\n"; });
  const std::string missing = temp_.File("missing.txt");

  // The status is the worst over all files. Changed outranks both no checksum and a defective
  // curve, and an unreadable file outranks changed.
  const struct {
    const char* name;
    std::vector<std::string> files;
    int status;
  } cases[] = {
      {"three fresh files", files_, 0},
      {"one edit", {files_[1], edited}, kExitProtocolChanged},
      {"no SECURITY", {unsealed, files_[2]}, kExitNoChecksum},
      {"truncated in the curve", {truncated}, kExitCurveDefective},
      {"damaged curve, sealed again", {damaged}, kExitCurveDefective},
      {"not a protocol", {notProtocol}, kExitNoProtocol},
      {"missing", {missing}, kExitNoProtocol},
      {"worst of all", {unsealed, damaged, edited, files_[0]}, kExitProtocolChanged},
      {"unreadable beats changed", {edited, missing}, kExitNoProtocol},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"check"};
    words.insert(words.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(Run(words), c.status) << c.name << "\n" << out_.str() << err_.str();
    // A line per file, in order, naming it.
    const std::vector<std::string> lines = Lines(out_.str());
    ASSERT_EQ(lines.size(), c.files.size()) << c.name << "\n" << out_.str();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Each output line must start with its file's path, in the order the files were given.
      EXPECT_EQ(lines[i].rfind(c.files[i], 0), 0u) << c.name << ": " << lines[i];
    }
  }
  // The verdict text on each line for an edited, an unsealed and a fresh file.
  Run({"check", edited, unsealed, files_[0]});
  const std::vector<std::string> lines = Lines(out_.str());
  EXPECT_NE(lines[0].find("Datei wurde geändert!"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Nicht vorhanden"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("In Ordnung"), std::string::npos) << lines[2];
}

TEST_F(ProtocolFilesTest, CsvGivesEveryPointExactly) {
  for (const std::string& file : files_) {
    SCOPED_TRACE(file);
    const TProtocolData data = LoadProtocolFile(file);
    ASSERT_FALSE(data.Points.empty());
    for (const char decimal : {'.', ','}) {
      std::vector<std::string> words{"dump", file, "--csv"};
      if (decimal == ',') {
        words.insert(words.end(), {"--decimal", ","});
      }
      ASSERT_EQ(Run(words), 0) << err_.str();
      const std::vector<std::string> lines = Lines(out_.str());
      // One header line "X [unit];Y [unit]" and then one line per point of the protocol as
      // LoadProtocolFile reads it.
      ASSERT_EQ(lines.size(), data.Points.size() + 1);
      EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(X \[.+\];Y \[.+\])"))) << lines[0];
      for (std::size_t i = 0; i < data.Points.size(); ++i) {
        const std::size_t semicolon = lines[i + 1].find(';');
        ASSERT_NE(semicolon, std::string::npos) << lines[i + 1];
        // Both coordinates must read back exactly equal to the loaded point, with either
        // separator.
        EXPECT_EQ(ReadBack(lines[i + 1].substr(0, semicolon), decimal), data.Points[i].X) << i;
        EXPECT_EQ(ReadBack(lines[i + 1].substr(semicolon + 1), decimal), data.Points[i].Y) << i;
      }
    }
    // The plain dump says how many there are.
    ASSERT_EQ(Run({"dump", file}), 0);
    // The plain dump contains the point count between a tab and a newline.
    EXPECT_NE(out_.str().find("\t" + std::to_string(data.Points.size()) + "\n"), std::string::npos)
        << out_.str();
  }
  // Dumping a file that does not exist gives kExitNoProtocol.
  EXPECT_EQ(Run({"dump", temp_.File("missing.txt")}), kExitNoProtocol);
}

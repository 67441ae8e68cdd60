/*
 * Tests the "params" verbs: parsing of slot lists and arguments, choosing groups from a parameter
 * file, and read, diff and write against the simulated demo bus. The fixture builds the bus, and a
 * link over a simulated port driven by a fake tick clock. It records each request so a test can
 * drain them with TakeRequests between runs. Run prepends the verb name, parses the words, clears
 * both output streams and calls RunParams with a context whose opener opens the link on demand.
 * Device list files for the --all-active cases go into a temporary folder.
 */
#include "tools/params_verbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "comm/link.h"
#include "comm/ticks.h"
#include "common/ini_store.h"
#include "demo_bus_helpers.h"
#include "devices/device_list_file.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_transfer.h"
#include "platform/user_prompts.h"
#include "sim/bus.h"
#include "sim/bus_config.h"
#include "support/sim_bus_port.h"
#include "support/temp_folder.h"
#include "tools/exit_codes.h"

namespace {

namespace sim = trivalon::sim;

// Prepends the verb name so the words form a whole command line, e.g. {"read", "1", "a.txt"}
// becomes {"params", "read", "1", "a.txt"}.
std::vector<std::string> Split(const std::vector<std::string>& words) {
  std::vector<std::string> verb{"params"};
  verb.insert(verb.end(), words.begin(), words.end());
  return verb;
}

// The demo bus in process: OKTAVIS level 4 with PROFIBUS at 1, OKTAVIS
// level 2 at 2, LEVANTIS level 3 at 3.
class ParamsVerbsTest : public ::testing::Test {
 protected:
  ParamsVerbsTest() {
    BuildDemoBus(bus_, requests_);
    link_.ConfigureLink({1, 1, 9600, 'N', true, true});
  }

  int Run(const std::vector<std::string>& words) {
    TParamsArguments arguments;
    std::string problem;
    // A word list the parser refuses is a test failure, and the verb is not run; -1 is returned
    // instead of a status.
    if (!ParseParamsArguments(Split(words), arguments, problem)) {
      ADD_FAILURE() << problem;
      return -1;
    }
    // Both streams are emptied so out_ and err_ hold only this run's output; the diff checks
    // compare out_ as a whole.
    out_.str({});
    err_.str({});
    // The opener calls OpenLink only while LinkOpen reports the link closed, so later runs reuse
    // the link the first run opened.
    TParamsContext context{
        link_, prompts_, [this] { return link_.LinkOpen() || link_.OpenLink(0, 1); }, {}, list_,
        out_,  err_};
    return RunParams(arguments, context);
  }

  // Requests the master sent since the last call, "01 em 0" and so on.
  std::vector<std::string> TakeRequests() { return std::exchange(requests_, {}); }

  // rfind with position 0 can only match at the start, so this is a starts-with test: "01 ps "
  // matches "01 ps 3" but not "001 ps 3".
  static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  // Reads the value straight from the simulated instrument, not over the link. The address must
  // hold an instrument, because AtAddress's result is used without a check.
  std::string InstrumentValue(int address, const std::string& key, int slot = sim::kCommonSlot) {
    return bus_.AtAddress(address)->Parameters().Get(key, slot);
  }

  // ASSERT in a void helper returns only from the helper, so the calling test goes on after a
  // failed load or save.
  void Edit(const std::string& file, const std::string& section, const std::string& key,
            const std::string& value) {
    TIniStore store;
    ASSERT_TRUE(store.LoadFromFile(file));
    store.WriteString(section, key, value);
    ASSERT_TRUE(store.SaveToFile(file));
  }

  // One row of a device list as a test gives it: bus address, serial number and whether the entry
  // is switched on.
  struct TListed {
    int Address;
    const char* Serial;
    bool Active;
  };
  // Rows are saved to list_, the same path the Run context passes as its device list.
  void WriteList(const std::vector<TListed>& entries) {
    std::vector<TDeviceEntry> rows;
    for (const TListed& listed : entries) {
      TDeviceEntry entry;
      entry.SerialNumber = listed.Serial;
      entry.Address = listed.Address;
      entry.Active = listed.Active;
      rows.push_back(entry);
    }
    TDeviceListWarnings warnings;
    ASSERT_TRUE(SaveDeviceList(rows, list_, true, warnings).Written);
  }

  // temp_ must be declared before list_, whose initializer calls temp_.File; members are built in
  // declaration order.
  TTempFolder temp_;
  std::string list_ = temp_.File("devices.inf");
  sim::TSimBus bus_;
  TFakeTickClock clock_;
  TScriptedPrompts prompts_;
  // The factory captures bus_ and clock_, both declared above, and builds a new simulated port
  // each time the link asks for one.
  TLink link_{[this] { return std::make_unique<TSimBusPort>(bus_, clock_); }, prompts_, clock_};
  std::vector<std::string> requests_;
  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace

// Each case gives the text, whether it must be accepted, and which slots it must select.
TEST(SlotListTest, NumbersAndRangesOfSlots) {
  const struct {
    const char* text;
    bool ok;
    std::vector<int> chosen;
  } cases[] = {
      {"0", true, {0}},
      {"31", true, {31}},
      {"0,3,5-7", true, {0, 3, 5, 6, 7}},
      {"5-5", true, {5}},
      {"7,0-2,1", true, {0, 1, 2, 7}},
      {"0-31", true, {}},  // checked below: all
      {"", false, {}},
      {"32", false, {}},
      {"-1", false, {}},
      {"7-5", false, {}},
      {"1,,2", false, {}},
      {"1,", false, {}},
      {"a", false, {}},
      {"1-", false, {}},
      {"1-2-3", false, {}},
      {" 1", false, {}},
      {"00001", false, {}},
  };
  for (const auto& c : cases) {
    TSlotSelection selection{};
    // Slot 30 is chosen only by "0-31", so an accepted list must clear it and a refused list must
    // leave it set.
    selection[30] = true;  // stale content must not survive
    std::string problem;
    ASSERT_EQ(ParseSlotList(c.text, selection, problem), c.ok) << '"' << c.text << '"';
    if (!c.ok) {
      EXPECT_FALSE(problem.empty()) << c.text;
      EXPECT_TRUE(selection[30]) << "a refused list changed the selection: " << c.text;
      continue;
    }
    for (int slot = 0; slot < kProgramSlots; ++slot) {
      // "0-31" leaves chosen empty and expects every one of the kProgramSlots slots. Order and
      // repeats do not matter: "7,0-2,1" selects 0, 1, 2 and 7.
      const bool expected = std::string(c.text) == "0-31" ||
                            std::find(c.chosen.begin(), c.chosen.end(), slot) != c.chosen.end();
      EXPECT_EQ(selection[slot], expected) << c.text << " slot " << slot;
    }
  }
}

// Which positional words and options each verb accepts or refuses.
TEST(ParamsArgumentsTest, WhatEachVerbTakes) {
  const struct {
    std::vector<std::string> words;
    bool ok;
  } cases[] = {
      {{"read", "1", "a.txt"}, true},
      {{"read", "1", "a.txt", "--slots", "0-3"}, true},
      {{"read", "1"}, false},
      {{"read", "100", "a.txt"}, false},
      {{"read", "1", "a.txt", "--dry-run"}, false},
      {{"read", "1", "a.txt", "--slots"}, false},
      {{"read", "1", "a.txt", "--slots", "40"}, false},
      {{"write", "1", "a.txt", "--dry-run", "--lenient", "--ignore-signature"}, true},
      {{"write", "1", "a.txt", "--slots", "2"}, true},
      {{"write", "1", "a.txt", "--list", "d.inf"}, false},
      {{"write", "a.txt", "--all-active"}, true},
      {{"write", "1", "a.txt", "--all-active", "--list", "d.inf"}, true},
      {{"write", "a.txt", "--all-active", "--slots", "1"}, false},
      {{"write", "a.txt"}, false},
      {{"diff", "a.txt", "@1"}, true},
      {{"diff", "@1", "@3", "--slots", "0"}, true},
      {{"diff", "a.txt", "@100"}, false},
      {{"diff", "a.txt", "@x"}, false},
      {{"diff", "a.txt"}, false},
      {{"diff", "a.txt", "b.txt", "--lenient"}, false},
      {{"copy", "a.txt", "b.txt"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    TParamsArguments arguments;
    std::string problem;
    std::string shown;
    for (const std::string& w : c.words) {
      shown += w + " ";
    }
    EXPECT_EQ(ParseParamsArguments(Split(c.words), arguments, problem), c.ok) << shown;
    // Success and an empty problem text must go together, so every refusal gives a reason.
    EXPECT_EQ(problem.empty(), c.ok) << shown << problem;
  }
  TParamsArguments arguments;
  std::string problem;
  // With --all-active the file is the only positional word, and List stays empty when --list is
  // not given.
  ASSERT_TRUE(ParseParamsArguments(Split({"write", "a.txt", "--all-active", "--dry-run"}),
                                   arguments, problem));
  EXPECT_EQ(arguments.File, "a.txt");
  EXPECT_TRUE(arguments.AllActive);
  EXPECT_TRUE(arguments.DryRun);
  EXPECT_TRUE(arguments.List.empty());
}

TEST(SelectFileGroupsTest, GroupsOfTheKeysPresentNeverTheAddress) {
  TIniStore file;
  file.LoadFromText(
      "[COMMON]\r\naddress=5\r\ncontrast=40\r\ninverse=2\r\npasswords=x\r\nprogram=3\r\n\r\n");
  TParameterSet set;
  // Units is set beforehand; it must be cleared, which shows SelectFileGroups replaces the
  // selection instead of adding to it.
  set.SelectGroup(TGroup::Units);  // stale
  SelectFileGroups(file, false, set);
  // Of all kGroupCount groups, only Display and Passwords may be selected. The address and program
  // keys select none.
  for (int group = 0; group < kGroupCount; ++group) {
    const auto which = static_cast<TGroup>(group);
    EXPECT_EQ(set.GroupSelected(which), which == TGroup::Display || which == TGroup::Passwords)
        << group;
  }
  // With true, Passwords drops out even though the file has that key, and Display stays.
  SelectFileGroups(file, true, set);
  EXPECT_FALSE(set.GroupSelected(TGroup::Passwords));
  EXPECT_TRUE(set.GroupSelected(TGroup::Display));
}

// Runs the whole round: read instrument 1 into a file, diff, edit the file, diff again, write it
// back, then diff once more.
TEST_F(ParamsVerbsTest, ReadEditWriteAndDiff) {
  const std::string file = temp_.File("a.txt");
  ASSERT_EQ(Run({"read", "1", file}), 0) << err_.str();
  TIniStore read;
  ASSERT_TRUE(read.LoadFromFile(file));
  EXPECT_EQ(read.ReadString("COMMON", "address", ""), "1");
  EXPECT_EQ(read.ReadString("PROGRAM 00", "name", ""), "Lager_6204");
  EXPECT_EQ(read.ReadString("PROGRAM 01", "name", ""), "Welle_A");
  EXPECT_TRUE(read.SectionExists("PROGRAM 31"));
  EXPECT_TRUE(read.ValueExists("COMMON", "profibus"));  // instrument 1 has PROFIBUS
  EXPECT_EQ(read.ReadString("SECURITY", "Signature", "none"), "none");
  // Drops the read's traffic so later request checks see only their own run.
  TakeRequests();

  // A diff of the instrument against its own fresh read prints nothing and exits 0.
  ASSERT_EQ(Run({"diff", "@1", file}), 0) << out_.str() << err_.str();
  EXPECT_TRUE(out_.str().empty()) << out_.str();

  const std::string contrast = read.ReadString("COMMON", "contrast", "");
  // Guards the edit: if the instrument already held 42, the edit would cause no difference.
  ASSERT_NE(contrast, "42");
  Edit(file, "COMMON", "contrast", "42");
  Edit(file, "PROGRAM 01", "name", "Welle_B");
  ASSERT_EQ(Run({"diff", "@1", file}), kExitDifferent);
  // Each difference is a section header, then key, first operand's value and second operand's
  // value, separated by tabs. Here the first operand is the instrument and the second the edited
  // file.
  EXPECT_EQ(out_.str(),
            "[COMMON]\ncontrast\t" + contrast + "\t42\n[PROGRAM 01]\nname\tWelle_A\tWelle_B\n");
  TakeRequests();

  ASSERT_EQ(Run({"write", "1", file}), 0) << err_.str();
  const std::vector<std::string> sent = TakeRequests();
  EXPECT_EQ(InstrumentValue(1, "contrast"), "42");
  EXPECT_EQ(InstrumentValue(1, "name", 1), "Welle_B");
  // The write opens with the identification request "01 id" and closes with "01 em 1", with "01 em
  // 0" sent somewhere between.
  EXPECT_EQ(sent.front(), "01 id");
  EXPECT_TRUE(Has(sent, "01 em 0"));
  EXPECT_EQ(sent.back(), "01 em 1");
  // Never the address, never a calibration.
  EXPECT_FALSE(Has(sent, "01 wu")) << "address written";
  EXPECT_FALSE(Has(sent, "01 dc")) << "calibration started";
  EXPECT_TRUE(Has(sent, "01 ps ")) << "the PROFIBUS group of the file was not written";

  // After the write the instrument matches the file, and a file diffed against itself is equal.
  ASSERT_EQ(Run({"diff", "@1", file}), 0) << out_.str();
  ASSERT_EQ(Run({"diff", file, file}), 0);
}

TEST_F(ParamsVerbsTest, SlotsLimitReadingAndWriting) {
  const std::string file = temp_.File("b.txt");
  // Reading with --slots 0,1 writes only those two program sections into the file.
  ASSERT_EQ(Run({"read", "1", file, "--slots", "0,1"}), 0) << err_.str();
  TIniStore read;
  ASSERT_TRUE(read.LoadFromFile(file));
  EXPECT_TRUE(read.SectionExists("PROGRAM 00"));
  EXPECT_TRUE(read.SectionExists("PROGRAM 01"));
  EXPECT_FALSE(read.SectionExists("PROGRAM 02"));
  TakeRequests();

  // The dry run prints the commands it would send; only slot 1, which --slots names, shows up as
  // an "sp" line.
  ASSERT_EQ(Run({"write", "1", file, "--slots", "1", "--dry-run"}), 0) << err_.str();
  const std::string out = out_.str();
  EXPECT_NE(out.find("\nsp 1 Welle_A\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\nsp 0 Lager_6204\n"), std::string::npos) << "slot 0 not in the list:\n"
                                                                << out;
  // The dry run asked who is there and sent nothing else.
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{"01 id"});
}

TEST_F(ParamsVerbsTest, DryRunPrintsStepCountAndCommandsAndSendsNothing) {
  const std::string file = temp_.File("c.txt");
  ASSERT_EQ(Run({"read", "3", file, "--slots", "0"}), 0) << err_.str();
  TakeRequests();
  ASSERT_EQ(Run({"write", "3", file, "--dry-run"}), 0) << err_.str();
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{"03 id"});

  // The first output line is the summary and every following line is one command.
  std::istringstream lines(out_.str());
  std::string head;
  std::getline(lines, head);
  std::smatch match;
  ASSERT_TRUE(
      std::regex_match(head, match, std::regex(R"(address 3: (\d+) steps, (\d+) commands)")))
      << head;
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line);) {
    commands.push_back(line);
  }
  // The command count in the summary must equal the number of command lines printed after it.
  EXPECT_EQ(std::to_string(commands.size()), match[2].str());
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "em 0");
  EXPECT_EQ(commands.back(), "em 1");
  // The instrument at 3 is of another family, so its own "zb" keys must appear among the commands.
  EXPECT_TRUE(Has(commands, "zb ")) << "LEVANTIS keys missing";
  EXPECT_FALSE(Has(commands, "wu"));
  EXPECT_FALSE(Has(commands, "dc"));

  // The same count the transfer starts its batch with for this instrument.
  TParameterSet set;
  ASSERT_EQ(LoadParameterFile(file, set, TParameterFileOptions{}).Result, TLoadResult::Loaded);
  TIniStore store;
  ASSERT_TRUE(store.LoadFromFile(file));
  SelectFileGroups(store, false, set);
  // Builds a set from the same file as the dry run: slot 0 only, both flags on, and family and
  // level of the instrument at 3. WriteStepCount for this set must give the step count the summary
  // printed.
  set.Slots[0].Selected = true;
  set.Common.NegativeEnabled = set.Common.CurveFamilyEnabled = true;
  TDeviceContext device;
  device.Address = 3;
  device.Family = kFamilyLevantis;
  device.Level = 3;
  set.Family = device.Family;
  set.Level = device.Level;
  EXPECT_EQ(match[1].str(),
            std::to_string(TParameterTransfer::WriteStepCount(set, device, TTransferOptions{})));
}

TEST_F(ParamsVerbsTest, SignatureFindingsAndFamilyAreCheckedBeforeAnythingIsSent) {
  const std::string file = temp_.File("signed.txt");
  ASSERT_EQ(Run({"read", "2", file, "--slots", "0"}), 0) << err_.str();
  TIniStore store;
  ASSERT_TRUE(store.LoadFromFile(file));
  // Signs the file by storing ComputeSignature of its contents under SECURITY. VerifySignatureFile
  // returns 1 while the signature holds and -1 once a byte changes.
  store.WriteString("SECURITY", "Signature", std::to_string(ComputeSignature(store)));
  ASSERT_TRUE(store.SaveToFile(file));
  ASSERT_EQ(VerifySignatureFile(file), 1);
  TakeRequests();
  // With a valid signature the dry run only identifies the instrument.
  EXPECT_EQ(Run({"write", "2", file, "--dry-run"}), 0) << err_.str();
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{"02 id"});

  // One byte of a value changed: the signature no longer holds.
  std::string bytes = ReadFileBytes(file);
  const std::size_t at = bytes.find("contrast=");
  ASSERT_NE(at, std::string::npos);
  // "contrast=" is 9 characters long, so at + 9 is the first character of the value.
  char& digit = bytes[at + 9];
  // The character always changes: '9' becomes '8' and any other goes up by one, e.g. '4' becomes
  // '5'.
  digit = digit == '9' ? '8' : static_cast<char>(digit + 1);
  ASSERT_TRUE(WriteFileBytes(file, bytes));
  ASSERT_EQ(VerifySignatureFile(file), -1);
  // A broken signature is refused before any request, not even "id", is sent.
  EXPECT_EQ(Run({"write", "2", file}), kExitSignatureInvalid);
  EXPECT_NE(err_.str().find("signature"), std::string::npos) << err_.str();
  EXPECT_TRUE(TakeRequests().empty());
  const std::string before = InstrumentValue(2, "contrast");
  // --ignore-signature lets the same file through, and the changed contrast reaches the
  // instrument.
  EXPECT_EQ(Run({"write", "2", file, "--ignore-signature"}), 0) << err_.str();
  EXPECT_NE(InstrumentValue(2, "contrast"), before);
  TakeRequests();

  // An OKTAVIS file never reaches the LEVANTIS at 3.
  EXPECT_EQ(Run({"write", "3", file, "--ignore-signature"}), kExitFamilyMismatch);
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{"03 id"});

  // Findings refuse the file unless told otherwise.
  const std::string bad = temp_.File("bad.txt");
  ASSERT_TRUE(WriteFileBytes(bad, "[COMMON]\r\ncontrast=hoch\r\n\r\n"));
  EXPECT_EQ(Run({"write", "2", bad}), kExitFileRefused);
  EXPECT_NE(err_.str().find("bad.txt:2"), std::string::npos) << err_.str();
  EXPECT_TRUE(TakeRequests().empty());
  // Selects program 7 on the instrument, so the lenient dry run must read the active program
  // ("rp") and keep it.
  ASSERT_TRUE(bus_.AtAddress(2)->SelectProgram(7));
  EXPECT_EQ(Run({"write", "2", bad, "--lenient", "--dry-run"}), 0) << err_.str();
  // The file names no active program: the instrument's own stays.
  EXPECT_EQ(TakeRequests(), (std::vector<std::string>{"02 id", "02 rp"}));
  EXPECT_NE(out_.str().find("\nsp 7\n"), std::string::npos) << out_.str();

  // Unreadable files and files that are no parameter files.
  EXPECT_EQ(Run({"write", "2", temp_.File("missing.txt")}), kExitFileRefused);
  ASSERT_TRUE(WriteFileBytes(temp_.File("other.ini"), "[General]\r\nx=1\r\n\r\n"));
  EXPECT_EQ(Run({"write", "2", temp_.File("other.ini")}), kExitFileRefused);
  EXPECT_EQ(Run({"diff", temp_.File("other.ini"), file}), kExitFileRefused);
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(ParamsVerbsTest, AllActiveWritesCommonSettingsToVerifiedInstrumentsOnly) {
  const std::string file = temp_.File("common.txt");
  ASSERT_EQ(Run({"read", "1", file, "--slots", "0"}), 0) << err_.str();
  Edit(file, "COMMON", "contrast", "33");
  Edit(file, "COMMON", "program", "5");

  // A wrong serial number anywhere stops everything before "em 0".
  WriteList({{1, "58203", true}, {2, "99999", true}, {3, "77001", true}});
  TakeRequests();
  EXPECT_EQ(Run({"write", file, "--all-active", "--list", list_}), kExitWrongInstrument);
  for (const std::string& request : TakeRequests()) {
    EXPECT_NE(request.find(" id"), std::string::npos) << request;
  }
  EXPECT_NE(InstrumentValue(1, "contrast"), "33");

  // The default list is the program's; an entry switched off is left out.
  WriteList({{1, "58203", true}, {2, "41877", false}, {3, "77001", true}});
  // No --list: the context's list path, list_, is used. Entry 2 is switched off, so nothing at all
  // is sent to 02.
  ASSERT_EQ(Run({"write", file, "--all-active"}), 0) << err_.str();
  const std::vector<std::string> sent = TakeRequests();
  EXPECT_EQ(InstrumentValue(1, "contrast"), "33");
  EXPECT_EQ(InstrumentValue(3, "contrast"), "33");
  EXPECT_NE(InstrumentValue(2, "contrast"), "33");
  EXPECT_FALSE(Has(sent, "02 "));
  // Common settings only: no program is selected, not even the active one.
  for (const std::string& request : sent) {
    EXPECT_EQ(request.find(" sp"), std::string::npos) << request;
    EXPECT_EQ(request.find(" wp"), std::string::npos) << request;
    // PROFIBUS only ever for one instrument at a time (the editor's page).
    EXPECT_EQ(request.find(" ps"), std::string::npos) << request;
  }
  // The file's program=5 is not applied; the active program stays 0.
  EXPECT_EQ(bus_.AtAddress(1)->ActiveProgram(), 0);

  // A list that cannot be read.
  EXPECT_EQ(Run({"write", file, "--all-active", "--list", temp_.File("none.inf")}), kExitListFile);
}

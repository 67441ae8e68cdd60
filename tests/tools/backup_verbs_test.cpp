/*
 * Tests the backup and restore verbs: argument parsing, exit statuses and how the worst of several
 * is chosen, dated folder names, and full runs against a simulated bus of three instruments. The
 * fixture reaches the bus through TLink and TSimBusPort on a fake clock; BuildDemoBus also records
 * each request the bus gets into requests_, which TakeRequests hands over and clears so each step
 * checks only what it sent. A scripted terminal answers the questions, and a countdown in the
 * context's cancel callback stands for an interrupt after a set number of checks.
 */
#include "tools/backup_verbs.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comm/link.h"
#include "comm/ticks.h"
#include "common/ini_store.h"
#include "demo_bus_helpers.h"
#include "devices/device_list_file.h"
#include "parameters/backup_file.h"
#include "parameters/parameter_file.h"
#include "platform/user_prompts.h"
#include "sim/bus.h"
#include "sim/bus_config.h"
#include "support/sim_bus_port.h"
#include "support/temp_folder.h"
#include "tools/exit_codes.h"

namespace {

namespace sim = trivalon::sim;
namespace fs = std::filesystem;

// Answers the questions a person would type; records what was asked.
class TFakeTerminal : public IBackupTerminal {
 public:
  bool CanAsk() const override { return canAsk; }
  // Records each question together with whether input is echoed, then hands out the queued answers
  // in order; an empty queue returns nullopt, as if input had ended.
  std::optional<std::string> Ask(const std::string& prompt, bool echo) override {
    asked.push_back({prompt, echo});
    if (answers.empty()) {
      return std::nullopt;
    }
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool CanDrawBar() const override { return canDrawBar; }
  // A fixed width keeps the bar's layout independent of the real terminal.
  int Width() const override { return 70; }

  struct TAsked {
    std::string prompt;
    bool echo;
  };
  bool canAsk = false;
  bool canDrawBar = false;
  std::deque<std::string> answers;
  std::vector<TAsked> asked;
};

// Builds the word list the parser takes: the verb first, then its arguments.
std::vector<std::string> Words(const std::string& verb, const std::vector<std::string>& rest) {
  std::vector<std::string> words{verb};
  words.insert(words.end(), rest.begin(), rest.end());
  return words;
}

// The demo bus in process: OKTAVIS level 4 with PROFIBUS at 1, OKTAVIS
// level 2 at 2 (no "es"), LEVANTIS level 3 at 3.
class BackupVerbsTest : public ::testing::Test {
 protected:
  // The log folder is made up front and handed to the job, so backup.log has a place to go.
  BackupVerbsTest() {
    BuildDemoBus(bus_, requests_);
    link_.ConfigureLink({1, 1, 9600, 'N', true, false});
    fs::create_directories(logFolder_);
    context_.Job.LogFolder = logFolder_;
  }

  // A parse failure counts as a test failure and returns -1 without running; both streams are
  // cleared so each run's checks see only its own output.
  int Run(const std::string& verb, const std::vector<std::string>& rest) {
    TBackupArguments arguments;
    std::string problem;
    if (!ParseBackupArguments(Words(verb, rest), arguments, problem)) {
      ADD_FAILURE() << problem;
      return -1;
    }
    out_.str({});
    err_.str({});
    return RunBackup(arguments, context_);
  }

  // Returns the requests the bus has seen since the last call and starts a fresh list.
  std::vector<std::string> TakeRequests() { return std::exchange(requests_, {}); }

  // rfind with position 0 can only match at the start, so this is a starts-with test over the
  // lines.
  static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  std::string InstrumentValue(int address, const std::string& key, int slot = sim::kCommonSlot) {
    return bus_.AtAddress(address)->Parameters().Get(key, slot);
  }

  // A backup of instrument 1 that verifies.
  std::string BackupOf(int address, const std::string& name) {
    const std::string file = temp_.File(name);
    EXPECT_EQ(Run("backup", {std::to_string(address), file}), 0) << err_.str();
    EXPECT_EQ(VerifySignatureFile(file), 1);
    // Drops the backup's own requests so the caller sees only what follows.
    TakeRequests();
    return file;
  }

  TTempFolder temp_;
  std::string logFolder_ = temp_.File("appdata");
  sim::TSimBus bus_;
  TFakeTickClock clock_;
  TScriptedPrompts prompts_;
  // Whenever the link needs a port it gets a new TSimBusPort on the shared bus and clock. bus_,
  // clock_ and prompts_ are declared above link_, and link_ and terminal_ above context_, because
  // members are built in declaration order.
  TLink link_{[this] { return std::make_unique<TSimBusPort>(bus_, clock_); }, prompts_, clock_};
  std::vector<std::string> requests_;
  std::ostringstream out_;
  std::ostringstream err_;
  TFakeTerminal terminal_;
  int cancelAfter_ = -1;  // calls of CancelRequested until the interrupt
  // The open callback reuses an open link before opening one. The cancel callback counts
  // cancelAfter_ down: from 200, calls 1 to 199 return false and the 200th and every later call
  // return true, while -1 never fires. The clock callback pins the time, so the dated folder name
  // checked later is known.
  TBackupContext context_{link_,
                          [this] { return link_.LinkOpen() || link_.OpenLink(0, 1); },
                          terminal_,
                          [this] {
                            if (cancelAfter_ > 0) {
                              --cancelAfter_;
                            }
                            return cancelAfter_ == 0;
                          },
                          {},
                          2,
                          "Geheim",
                          temp_.File("devices.inf"),
                          [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); },
                          out_,
                          err_};
};

}  // namespace

// Each verb takes only its own flags, the help-text and program-range flags exclude their
// opposites, --list needs --all-active and a value, and an address of 100 is refused.
TEST(BackupArgumentsTest, WhatEachVerbTakes) {
  const struct {
    const char* verb;
    std::vector<std::string> rest;
    bool ok;
  } cases[] = {
      {"backup", {"1", "f.txt"}, true},
      {"backup", {"1", "f.txt", "--help-texts", "--named-only"}, true},
      {"backup", {"1", "f.txt", "--no-help-texts", "--all-programs"}, true},
      {"backup", {"1", "f.txt", "--help-texts", "--no-help-texts"}, false},
      {"backup", {"1", "f.txt", "--named-only", "--all-programs"}, false},
      {"backup", {"1", "f.txt", "--yes"}, false},
      {"backup", {"1", "f.txt", "--list", "d.inf"}, false},
      {"backup", {"100", "f.txt"}, false},
      {"backup", {"1"}, false},
      {"backup", {"--all-active", "dir"}, true},
      {"backup", {"--all-active", "dir", "--list", "d.inf", "--help-texts"}, true},
      {"backup", {"--all-active"}, false},
      {"backup", {"--all-active", "dir", "--list"}, false},
      {"restore", {"1", "f.txt", "--yes", "--profibus", "--verify"}, true},
      {"restore", {"1", "f.txt", "--help-texts"}, false},
      {"restore", {"1", "f.txt", "--all-active"}, false},
      {"restore", {"x", "f.txt"}, false},
      {"restore", {"1", "f.txt", "g.txt"}, false},
  };
  for (const auto& c : cases) {
    TBackupArguments arguments;
    std::string problem;
    std::string shown = c.verb;
    for (const std::string& w : c.rest) {
      shown += " " + w;
    }
    EXPECT_EQ(ParseBackupArguments(Words(c.verb, c.rest), arguments, problem), c.ok) << shown;
    // problem is filled exactly when parsing fails.
    EXPECT_EQ(problem.empty(), c.ok) << shown << ": " << problem;
  }
  TBackupArguments arguments;
  std::string problem;
  ASSERT_TRUE(
      ParseBackupArguments(Words("backup", {"7", "f.txt", "--no-help-texts"}), arguments, problem));
  EXPECT_EQ(arguments.Verb, TBackupArguments::TVerb::Backup);
  EXPECT_EQ(arguments.Address, 7);
  EXPECT_EQ(arguments.HelpTexts, std::optional<bool>(false));
  EXPECT_FALSE(arguments.AllPrograms.has_value()) << "unset: the program settings decide";
}

TEST(BackupExitStatusTest, NoNewStatusTakesAnOldNumberAndEveryOutcomeHasItsOwn) {
  const int old[] = {kExitDifferent,       kExitNoInstrument, kExitPortError,   kExitUsage,
                     kExitWrongInstrument, kExitListFile,     kExitReplyTooLong};
  const int added[] = {kExitFailedPartWay, kExitWarnings, kExitCancelled, kExitNotConfirmed};
  for (const int code : added) {
    EXPECT_EQ(std::count(std::begin(old), std::end(old), code), 0) << code;
    EXPECT_GT(code, 8) << "would read as a link result";
  }
  std::vector<int> seen;
  // Every outcome from 0 up to Warnings must map to a status of its own.
  for (int outcome = 0; outcome <= static_cast<int>(TBackupOutcome::Warnings); ++outcome) {
    const int status = ExitStatusOf(static_cast<TBackupOutcome>(outcome));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), status), 0) << "outcome " << outcome;
    seen.push_back(status);
  }
  // The worst of a line of instruments, in either order.
  const struct {
    int a, b, worst;
  } cases[] = {
      {0, kExitWarnings, kExitWarnings},
      {kExitWarnings, kExitFailedPartWay, kExitFailedPartWay},
      {kExitFailedPartWay, kExitNoInstrument, kExitNoInstrument},
      {kExitWrongInstrument, kExitCancelled, kExitCancelled},
      {kExitFileNotWritten, kExitWarnings, kExitFileNotWritten},
  };
  // WorseExitStatus is checked both ways round, so the result cannot depend on the order of the
  // instruments.
  for (const auto& c : cases) {
    EXPECT_EQ(WorseExitStatus(c.a, c.b), c.worst) << c.a << " " << c.b;
    EXPECT_EQ(WorseExitStatus(c.b, c.a), c.worst) << c.b << " " << c.a;
  }
}

TEST(DatedFolderTest, TakenNamesGetANumber) {
  TTempFolder temp;
  const QDateTime when(QDate(2024, 12, 31), QTime(23, 59, 58));
  const std::string parent = temp.File("backups/line 1");  // made with its parents
  // The parent and its missing parents are created; a second call at the same time adds -2, and a
  // plain file already named -3 is passed over for -4.
  EXPECT_EQ(MakeDatedFolder(parent, when), parent + "/2024-12-31_235958");
  EXPECT_EQ(MakeDatedFolder(parent, when), parent + "/2024-12-31_235958-2");
  ASSERT_TRUE(WriteFileBytes(parent + "/2024-12-31_235958-3", "a file, not a folder"));
  EXPECT_EQ(MakeDatedFolder(parent, when), parent + "/2024-12-31_235958-4");
  EXPECT_TRUE(fs::is_directory(parent + "/2024-12-31_235958"));
  ASSERT_TRUE(WriteFileBytes(temp.File("plain"), "x"));
  // A parent that is a plain file gives an empty name.
  EXPECT_EQ(MakeDatedFolder(temp.File("plain"), when), "");
}

TEST_F(BackupVerbsTest, BackupAndRestoreOfOneInstrument) {
  const std::string file = temp_.File("f.txt");
  // With a bar allowed, progress goes to the error stream, and the log on standard output must
  // stay free of its carriage returns.
  terminal_.canDrawBar = true;
  ASSERT_EQ(Run("backup", {"1", file}), 0) << err_.str();
  EXPECT_EQ(VerifySignatureFile(file), 1);
  const std::string log = out_.str();
  EXPECT_NE(log.find("Datensicherung gestartet:"), std::string::npos) << log;
  EXPECT_NE(log.find("Datensicherung beendet:"), std::string::npos) << log;
  // The bar went to standard error and ended full.
  EXPECT_NE(err_.str().find("100% "), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str().find('\r'), std::string::npos) << "the bar leaked into the log";
  EXPECT_TRUE(fs::exists(logFolder_ + "/backup.log"));
  TakeRequests();

  // Changed on the instrument, then restored from the file.
  const std::string contrast = InstrumentValue(1, "contrast");
  // Chooses 42 unless contrast already is 42, so the stored value surely differs before the
  // restore.
  ASSERT_TRUE(bus_.AtAddress(1)->Parameters().Set("contrast", sim::kCommonSlot,
                                                  contrast == "42" ? "43" : "42"));
  terminal_.canDrawBar = false;
  ASSERT_EQ(Run("restore", {"1", file, "--yes"}), 0) << err_.str();
  EXPECT_EQ(InstrumentValue(1, "contrast"), contrast);
  const std::vector<std::string> sent = TakeRequests();
  EXPECT_TRUE(Has(sent, "01 em 0"));
  EXPECT_EQ(sent.back(), "01 em 1");
  EXPECT_FALSE(Has(sent, "01 ps")) << "PROFIBUS without --profibus";
  EXPECT_NE(out_.str().find("Datenwiederherstellung beendet:"), std::string::npos);
  EXPECT_NE(err_.str().find("Signatur OK."), std::string::npos) << err_.str();

  // --verify reads every restored key back and reports it, and --profibus adds the 'ps' request.
  ASSERT_EQ(Run("restore", {"1", file, "--yes", "--profibus", "--verify"}), 0) << err_.str();
  EXPECT_TRUE(Has(TakeRequests(), "01 ps ")) << "--profibus did not send \"ps\"";
  EXPECT_NE(err_.str().find("every restored key reads back"), std::string::npos) << err_.str();
}

TEST_F(BackupVerbsTest, RestoreIntoOtherInstruments) {
  const std::string file = BackupOf(1, "one.txt");

  // Instrument 2 is older: it refuses "es", which the restore counts as a
  // warning and --verify lists.
  EXPECT_EQ(Run("restore", {"2", file, "--yes", "--verify"}), kExitWarnings) << err_.str();
  EXPECT_TRUE(Has(TakeRequests(), "02 es ")) << "limit2 not tried";
  // Warnings are listed on lines that start with the key and a tab; keys that are never sent, such
  // as the address, or profibus without its flag, must not appear.
  EXPECT_NE(out_.str().find("\nlimit2\t"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("\npasswords\t"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("\naddress\t"), std::string::npos) << "the address is never restored";
  EXPECT_EQ(out_.str().find("\nprofibus\t"), std::string::npos) << "not sent without --profibus";

  // The LEVANTIS at 3 hears nothing after its identification.
  EXPECT_EQ(Run("restore", {"3", file, "--yes"}), kExitFamilyMismatch);
  // The family check follows the identification alone: nothing else is sent to the LEVANTIS.
  EXPECT_EQ(TakeRequests(), std::vector<std::string>{"03 id"});
  EXPECT_NE(err_.str().find("LEVANTIS"), std::string::npos) << err_.str();
}

TEST_F(BackupVerbsTest, QuestionsFollowTheSecurityLevel) {
  const std::string file = BackupOf(2, "two.txt");
  // Per case: the security level, whether a terminal can ask, --yes, the typed answers, the
  // expected status and whether a hidden password prompt appeared.
  const struct {
    const char* name;
    int level;
    bool canAsk;
    bool yes;
    std::vector<std::string> answers;
    int status;
    bool passwordAsked;
  } cases[] = {
      {"level 0 refuses even --yes", 0, true, true, {}, kExitNotConfirmed, false},
      {"level 1 takes the master password in any case", 1, true, false, {"GEHEIM"}, 0, true},
      {"level 1 with a wrong password", 1, true, false, {"geheimer"}, kExitNotConfirmed, true},
      {"level 1: --yes is no password", 1, false, true, {}, kExitNotConfirmed, false},
      {"level 2 answered yes", 2, true, false, {"j"}, 0, false},
      {"level 2 answered with a blank line", 2, true, false, {""}, kExitNotConfirmed, false},
      {"level 2 input ended", 2, true, false, {}, kExitNotConfirmed, false},
      {"level 2 nobody to ask", 2, false, false, {}, kExitNotConfirmed, false},
      {"level 2 --yes without a terminal", 2, false, true, {}, 0, false},
      {"level 3 asks nothing", 3, false, false, {}, 0, false},
  };
  for (const auto& c : cases) {
    context_.SecurityLevel = c.level;
    terminal_.canAsk = c.canAsk;
    // Answers are reloaded and earlier questions cleared for each case, because the fixture lives
    // across the whole table.
    terminal_.answers.assign(c.answers.begin(), c.answers.end());
    terminal_.asked.clear();
    std::vector<std::string> rest{"2", file};
    if (c.yes) {
      rest.push_back("--yes");
    }
    EXPECT_EQ(Run("restore", rest), c.status) << c.name << "\n" << err_.str();
    const std::vector<std::string> sent = TakeRequests();
    // '02 em 0' is sent exactly when the restore goes ahead, so a refused case sends no such
    // request.
    EXPECT_EQ(Has(sent, "02 em 0"), c.status == 0) << c.name;
    // A password question is one asked without echo.
    const bool passwordAsked = std::any_of(terminal_.asked.begin(), terminal_.asked.end(),
                                           [](const TFakeTerminal::TAsked& a) { return !a.echo; });
    EXPECT_EQ(passwordAsked, c.passwordAsked) << c.name;
    if (c.level == 0) {
      EXPECT_NE(err_.str().find("Sicherheitsstufe"), std::string::npos) << err_.str();
    }
    // Level 3 and --yes must both skip every question.
    if (c.level == 3 || c.yes) {
      EXPECT_TRUE(terminal_.asked.empty()) << c.name;
    }
  }
}

TEST_F(BackupVerbsTest, RefusedFilesSendNothing) {
  const std::string file = BackupOf(1, "signed.txt");

  // One value edited after the backup.
  std::string bytes = ReadFileBytes(file);
  const std::size_t at = bytes.find("contrast=");
  ASSERT_NE(at, std::string::npos);
  // 'contrast=' is 9 characters, so at + 9 is the first character of the value; a 9 becomes 8 and
  // any other character goes up by one, so the value always changes.
  char& digit = bytes[at + 9];
  digit = digit == '9' ? '8' : static_cast<char>(digit + 1);
  ASSERT_TRUE(WriteFileBytes(file, bytes));
  // The signature no longer matches, so the restore stops before sending anything.
  EXPECT_EQ(Run("restore", {"1", file, "--yes"}), kExitSignatureInvalid);
  EXPECT_NE(err_.str().find("Signatur ungültig!"), std::string::npos) << err_.str();
  EXPECT_TRUE(TakeRequests().empty());

  // Files refused for their form: one without a COMMON section, one whose last line lacks CR LF,
  // and one with an EOT byte inside a value; each must be named in the error and send nothing.
  const struct {
    const char* name;
    const char* bytes;
  } refused[] = {
      {"nosection.txt", "[General]\r\nx=1\r\n\r\n"},
      {"truncated.txt", "[COMMON]\r\ncontrast=40"},
      {"eot.txt",
       "[COMMON]\r\ncontrast=4\x04"
       "0\r\n\r\n"},
  };
  for (const auto& r : refused) {
    ASSERT_TRUE(WriteFileBytes(temp_.File(r.name), r.bytes));
    EXPECT_EQ(Run("restore", {"1", temp_.File(r.name), "--yes"}), kExitFileRefused) << r.name;
    EXPECT_NE(err_.str().find(r.name), std::string::npos) << err_.str();
    EXPECT_TRUE(TakeRequests().empty()) << r.name;
  }
  // A missing file is refused too, and a backup into a folder that does not exist reports the file
  // as not written.
  EXPECT_EQ(Run("restore", {"1", temp_.File("missing.txt"), "--yes"}), kExitFileRefused);
  EXPECT_EQ(Run("backup", {"1", temp_.File("no/such/folder/f.txt")}), kExitFileNotWritten)
      << err_.str();
}

TEST_F(BackupVerbsTest, InterruptStopsLikeAbbrechen) {
  const std::string file = temp_.File("cut.txt");
  // The 200th call of the cancel callback stops the backup partway.
  cancelAfter_ = 200;
  EXPECT_EQ(Run("backup", {"1", file}), kExitCancelled) << err_.str();
  // What was read until then, signed.
  EXPECT_EQ(VerifySignatureFile(file), 1);
  TIniStore cut;
  ASSERT_TRUE(cut.LoadFromFile(file));
  EXPECT_TRUE(cut.SectionExists("COMMON"));
  EXPECT_FALSE(cut.SectionExists("PROGRAM 31"));
  // The instrument left in order; SECURITY asks "id" last.
  const std::vector<std::string> sent = TakeRequests();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "01 em 1");
  EXPECT_EQ(sent.back(), "01 id");

  cancelAfter_ = -1;
  const std::string whole = BackupOf(1, "whole.txt");
  // A shorter count stops a restore partway, and the restore still ends on '01 em 1'.
  cancelAfter_ = 100;
  EXPECT_EQ(Run("restore", {"1", whole, "--yes"}), kExitCancelled) << err_.str();
  EXPECT_EQ(TakeRequests().back(), "01 em 1");
}

TEST_F(BackupVerbsTest, AllActiveBacksUpVerifiedInstrumentsIntoANewFolder) {
  // Writes a device list of three active instruments and one inactive at 4; serial2 sets the
  // serial expected at address 2.
  auto writeList = [&](const char* serial2) {
    std::vector<TDeviceEntry> rows;
    const struct {
      int address;
      const char* serial;
      const char* station;
      bool active;
    } listed[] = {{1, "58203", "Presse 1", true},
                  {2, serial2, "", true},
                  {3, "77001", "Taster/Links", true},
                  {4, "10000", "", false}};
    for (const auto& l : listed) {
      TDeviceEntry entry;
      entry.SerialNumber = l.serial;
      entry.Address = l.address;
      entry.StationName = l.station;
      entry.Active = l.active;
      rows.push_back(entry);
    }
    TDeviceListWarnings warnings;
    ASSERT_TRUE(SaveDeviceList(rows, context_.DeviceList, true, warnings).Written);
  };
  writeList("41877");
  const std::string dir = temp_.File("backups");
  ASSERT_EQ(Run("backup", {"--all-active", dir}), 0) << err_.str();
  // The fixture's pinned clock names the new folder.
  const std::string folder = dir + "/2024-05-06_070809";
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // A file name is the station with the serial in brackets, or the serial alone when there is no
  // station; the '/' in a station name becomes '_'.
  EXPECT_EQ(names, (std::vector<std::string>{"41877.txt", "Presse 1 (58203).txt",
                                             "Taster_Links (77001).txt", "backup.log"}));
  for (const std::string& name : names) {
    if (name != "backup.log") {
      EXPECT_EQ(VerifySignatureFile(folder + "/" + name), 1) << name;
    }
  }
  // One tab-separated line per active entry: address, serial, file name and result.
  EXPECT_EQ(out_.str(),
            "1\t58203\tPresse 1 (58203).txt\tok\n"
            "2\t41877\t41877.txt\tok\n"
            "3\t77001\tTaster_Links (77001).txt\tok\n");
  EXPECT_FALSE(Has(TakeRequests(), "04 ")) << "an inactive entry was asked";

  // Another instrument where the list expects one: the others are still
  // saved, into the next folder, and the exit says it.
  writeList("99999");
  // Instrument 2 still answers 41877, so the list's 99999 makes it the wrong instrument; the same
  // pinned time gives the folder its -2 suffix.
  EXPECT_EQ(Run("backup", {"--all-active", dir, "--named-only"}), kExitWrongInstrument);
  EXPECT_TRUE(fs::exists(dir + "/2024-05-06_070809-2/Presse 1 (58203).txt"));
  EXPECT_FALSE(fs::exists(dir + "/2024-05-06_070809-2/99999.txt"));
  EXPECT_NE(out_.str().find("2\t99999\t-\twrong instrument: answers with serial number \"41877\""),
            std::string::npos)
      << out_.str();

  EXPECT_EQ(Run("backup", {"--all-active", dir, "--list", temp_.File("none.inf")}), kExitListFile);
}

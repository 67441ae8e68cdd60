/*
 * Drives TLoop through TLoopRig against simulated instruments on a simulated bus. It checks what
 * the loop sends, what protocol files it leaves, and what it tells the host window. Each test adds
 * instruments and device rows, builds the loop with MakeLoop, then triggers parts and runs
 * PollCycle or MeasureAndCycle. rig.sent records the commands per address, so a slice taken after
 * a mark shows just the traffic that followed. rig.host records window calls, messages, row states
 * and cells. Further tests cover the disk judgement, the text helpers and plug-in libraries.
 */
#include "measurement/loop.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comm/command_catalogue.h"
#include "common/ini_store.h"
#include "loop_test_helpers.h"
#include "measurement/loop_disk.h"
#include "measurement/loop_text.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "protocols/protocol_checksum.h"
#include "sim/curve_transfer.h"
#include "support/as_ordinary_user.h"

namespace sim = trivalon::sim;
namespace fs = std::filesystem;
using loop_test::ChartRows;
using loop_test::kGvFlags;
using loop_test::TLoopRig;

namespace {

// A file that fails to load fails the test but still returns the store, so later reads see their
// defaults.
TIniStore Load(const std::string& file) {
  TIniStore store;
  EXPECT_TRUE(store.LoadFromFile(file)) << file;
  return store;
}

// Counts the texts that contain part, not the occurrences inside one text.
int Matching(const std::vector<QString>& texts, const QString& part) {
  int n = 0;
  for (const QString& text : texts) {
    n += text.contains(part) ? 1 : 0;
  }
  return n;
}

// The rows the simulator sends for its last curve by "gv".
std::size_t WholeGvRows(sim::TSimInstrument& instrument) {
  // GvBlocks splits the last curve as the simulator sends it for "gv". The tests compare this
  // count minus one with the chart rows of a protocol holding the whole curve.
  const sim::TMeasurement& m = instrument.Measuring().Last();
  return sim::GvBlocks(m.Curve, m.UnitX + ' ' + m.UnitY).size() - 1;
}

// Builds an active action rule from the numeric codes the tests annotate. Selection 1 means NIO
// only, and Sequence is the frequency (3 means every third part, 0 never). Printing is 1 list, 2
// page or 3 family, and Storage 2 means keep and show. Execute names a plug-in library.
TActionRec Rule(int selection, int sequence, int printing, int storage,
                const std::string& execute = {}) {
  TActionRec rule;
  rule.Active = true;
  rule.Selection = selection;
  rule.Sequence = sequence;
  rule.Printing = printing;
  rule.Storage = storage;
  rule.Execute = execute;
  return rule;
}

// As the tests use it, Count -1 keeps the fault active for good and a positive Count limits it to
// that many matching commands. An empty Command matches every command.
sim::TFaultRule Fault(sim::TFaultKind kind, const char* command, int count, int param = 0,
                      const std::string& text = {}) {
  sim::TFaultRule rule;
  rule.Kind = kind;
  rule.Command = command;
  rule.Count = count;
  rule.Param = param;
  rule.Text = text;
  return rule;
}

// True as soon as any recorded entry, at any level, contains part.
bool Logged(const TLogRecorder& log, const std::string& part) {
  for (const TLogRecorder::TEntry& entry : log.Entries()) {
    if (entry.text.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

class LoopTest : public ::testing::Test {
 protected:
  // Clears the program translator, so messages compare against the untranslated texts written in
  // these tests.
  LoopTest() { SetProgramTranslator(nullptr); }
  TLoopRig rig;
};

// One part from the instrument to the kept file, and everything the window
// is told about it.
TEST_F(LoopTest, OneMeasurementBecomesAKeptProtocolAndTheInstrumentIsReleased) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  TDeviceEntry& entry = rig.AddRow(instrument);
  rig.host.DetailSerial = entry.SerialNumber;
  rig.MakeLoop();
  // Marks the end of setup traffic, so the slice below holds only what this part caused.
  const std::size_t before = rig.sent.Size();

  rig.MeasureAndCycle(instrument);

  const std::vector<std::string> files = rig.Files();
  ASSERT_EQ(files.size(), 1u);
  const TIniStore file = Load(files[0]);
  EXPECT_EQ(CheckProtocolFile(file), TChecksumState::Valid);
  EXPECT_EQ(file.ReadString("BASIC", "User", ""), "Meier");
  EXPECT_EQ(file.ReadInteger("BASIC", "Errorcode", -1), 0);
  EXPECT_EQ(ChartRows(files[0]).size(), WholeGvRows(instrument));

  // The part is polled with "ms", its result read with "br", and the instrument released with "rf"
  // last; IsHeld false shows the release reached the simulator.
  const std::vector<std::string> commands = rig.sent.To(1, before);
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands.front(), "ms");
  EXPECT_EQ(commands[1], "br");
  EXPECT_EQ(commands.back(), "rf");
  EXPECT_FALSE(instrument.Measuring().IsHeld());

  // The row passes through states 2, 3 and 1, and no host call comes from outside the window's
  // thread.
  EXPECT_EQ(rig.host.StatesOf(0), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(rig.host.OffThread, 0);
  // SetBusy is raised once and lowered once around the part.
  const auto busy = rig.host.Of("SetBusy");
  ASSERT_EQ(busy.size(), 2u);
  EXPECT_EQ(busy[0].Number, 1);
  EXPECT_EQ(busy[1].Number, 0);

  // The batch cell joins the row's batch and index with '~', and the error code shows as eight hex
  // digits.
  ASSERT_EQ(rig.host.Cells.size(), 1u);
  EXPECT_EQ(rig.host.Cells[0].first, 0);
  const TRowCells& cells = rig.host.Cells[0].second;
  EXPECT_EQ(cells.Program, "0");
  EXPECT_EQ(cells.Component, "Lager 6204");
  EXPECT_EQ(cells.Batch, QString::fromStdString(entry.Batch + "~" + entry.Index));
  EXPECT_EQ(cells.Result, "IO");
  EXPECT_EQ(cells.CurveValues, QString::number(entry.CurveValueCount));
  EXPECT_GT(entry.CurveValueCount, 0);
  EXPECT_EQ(cells.ErrorCode, "0x00000000");
  EXPECT_TRUE(cells.TransferTime.endsWith(" Sek"));
  EXPECT_TRUE(cells.CurveTime.endsWith(" Sek"));
  EXPECT_FALSE(cells.ErrorCodeWarning);
  EXPECT_FALSE(cells.CurveValuesWarning);

  const auto status = rig.host.Of("ShowStatus");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].Number, 1);
  EXPECT_EQ(status[0].Text, "1 Messungen");
  EXPECT_EQ(rig.run.MeasurementCount, 1);
  EXPECT_EQ(entry.MeasurementCount, 1);

  // The auxiliary channel gets one spontaneous message of kind 3, ending with the kept file's path
  // in quotes.
  const auto aux = rig.host.Of("SendSpontaneous");
  ASSERT_EQ(aux.size(), 1u);
  EXPECT_EQ(aux[0].Number, 3);
  EXPECT_EQ(aux[0].Text, "1 0 0 0 Sample result. \"" + QString::fromStdString(files[0]) + "\"");

  const auto shown = rig.host.Of("ShowProtocol");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Number, 1);
  EXPECT_EQ(shown[0].File, files[0]);
  EXPECT_EQ(rig.host.CountOf("ResetCharts"), 1);  // the first part of program 0
  EXPECT_EQ(rig.host.CountOf("RefreshStatistics"), 1);
  EXPECT_TRUE(rig.host.Messages().empty());
  const auto cycle = rig.host.Of("ShowCycleTime");
  ASSERT_EQ(cycle.size(), 1u);
  EXPECT_EQ(cycle[0].Number, 0);
  EXPECT_TRUE(cycle[0].Text.endsWith(" Sek"));

  // 14:30, program 0, IO.
  EXPECT_EQ(entry.DailyStatistics.Day, entry.MeasurementTime / 86400);
  // Day is the measurement time in whole days of 86400 s. The part is counted at index 14, the
  // hour of the note above, and again at index 24.
  EXPECT_EQ(entry.DailyStatistics.Counts[14].Io, 1);
  EXPECT_EQ(entry.DailyStatistics.Counts[24].Io, 1);
  EXPECT_EQ(entry.DailyStatistics.Counts[14].Nio, 0);

  // Idle now: one "ms" per cycle and nothing else, no window call.
  const std::size_t idle = rig.sent.Size();
  const std::size_t calls = rig.host.Calls.size();
  rig.loop->PollCycle();
  // Address -1 takes commands to every address here, so a single "ms" shows nothing else went out.
  EXPECT_EQ(rig.sent.To(-1, idle), (std::vector<std::string>{"ms"}));
  EXPECT_EQ(rig.host.Calls.size(), calls);

  // Same program again: the charts stay.
  rig.MeasureAndCycle(instrument);
  // ResetCharts stays at one because the program has not changed, while the status count goes on.
  EXPECT_EQ(rig.host.CountOf("ResetCharts"), 1);
  EXPECT_EQ(rig.host.Of("ShowStatus").back().Text, "2 Messungen");
}

TEST_F(LoopTest, DuoPartnerGoesToTheSecondChartAndOtherRowsToNone) {
  sim::TSimInstrument& a = rig.AddInstrument(1);
  sim::TSimInstrument& b = rig.AddInstrument(2);
  sim::TSimInstrument& c = rig.AddInstrument(3);
  rig.host.DetailSerial = rig.AddRow(a).SerialNumber;
  rig.host.PartnerSerial = rig.AddRow(b).SerialNumber;
  rig.AddRow(c);
  rig.MakeLoop();
  // All three parts are triggered before a single cycle, so that cycle reads three parts. The
  // detail row's protocol goes to chart 1 and the partner's to chart 2, each file named with 58200
  // plus its address. The third row's protocol is shown nowhere, and statistics refresh once.
  for (sim::TSimInstrument* instrument : {&a, &b, &c}) {
    EXPECT_TRUE(instrument->Measuring().Trigger(0));
  }
  rig.loop->PollCycle();
  const auto shown = rig.host.Of("ShowProtocol");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Number, 1);
  EXPECT_NE(shown[0].File.find("@58201"), std::string::npos);
  EXPECT_EQ(shown[1].Number, 2);
  EXPECT_NE(shown[1].File.find("@58202"), std::string::npos);
  EXPECT_EQ(rig.host.CountOf("RefreshStatistics"), 1);
}

// A group is released together: the member that measured first waits
// unpolled until the other has measured too.
TEST_F(LoopTest, GroupOfTwoIsReleasedTogetherAfterTheSecondMeasurement) {
  sim::TSimInstrument& a = rig.AddInstrument(1);
  sim::TSimInstrument& b = rig.AddInstrument(2);
  TDeviceEntry& master = rig.AddRow(a);
  // Giving the master's serial number puts the second row in one group with the first.
  rig.AddRow(b, kGvFlags, master.SerialNumber);
  ASSERT_EQ(rig.run.Groups.size(), 1u);
  TDeviceGroup& group = rig.run.Groups.front();
  rig.MakeLoop();

  ASSERT_TRUE(a.Measuring().Trigger(0));
  std::size_t mark = rig.sent.Size();
  rig.loop->PollCycle();
  EXPECT_EQ(rig.run.Rows[0].State, kRowWaiting);
  EXPECT_EQ(rig.run.Rows[1].State, kRowIdle);
  EXPECT_EQ(rig.sent.Count(-1, "rf", mark), 0);
  EXPECT_EQ(rig.sent.To(2, mark), (std::vector<std::string>{"ms"}));
  // Pending counts the members still to measure, and StartTime is set from the first report. a
  // stays held because no "rf" has gone out yet.
  EXPECT_EQ(group.Pending, 1);
  EXPECT_NE(group.StartTime, 0u);
  EXPECT_TRUE(a.Measuring().IsHeld());

  mark = rig.sent.Size();
  // 1.5 s of simulated time later, the waiting row is skipped while its partner is still polled.
  rig.clock.Advance(1500);
  rig.loop->PollCycle();
  EXPECT_TRUE(rig.sent.To(1, mark).empty());  // waiting: not polled
  EXPECT_EQ(rig.sent.To(2, mark), (std::vector<std::string>{"ms"}));

  ASSERT_TRUE(b.Measuring().Trigger(0));
  mark = rig.sent.Size();
  rig.loop->PollCycle();
  EXPECT_EQ(rig.sent.To(1, mark), (std::vector<std::string>{"rf"}));
  EXPECT_EQ(rig.sent.To(2, mark).back(), "rf");
  EXPECT_EQ(rig.run.Rows[0].State, kRowIdle);
  EXPECT_EQ(rig.run.Rows[1].State, kRowIdle);
  EXPECT_FALSE(a.Measuring().IsHeld());
  EXPECT_FALSE(b.Measuring().IsHeld());
  // After the joint release, Pending is back to the group size and StartTime is zero, ready for
  // the next round.
  EXPECT_EQ(group.Pending, 2);
  EXPECT_EQ(group.StartTime, 0u);
  EXPECT_EQ(rig.Files().size(), 2u);

  // The cycle time only on the master's row, from its first report on.
  const auto cycle = rig.host.Of("ShowCycleTime");
  ASSERT_EQ(cycle.size(), 1u);
  EXPECT_EQ(cycle[0].Number, 0);
  // The first word is the seconds with two decimals; it is at least the 1.5 s advanced between the
  // two reports.
  const double seconds = cycle[0].Text.section(u' ', 0, 0).toDouble();
  EXPECT_GE(seconds, 1.5);
  EXPECT_EQ(cycle[0].Text, QString::number(seconds, 'f', 2) + " Sek");
}

TEST_F(LoopTest, ReleaseFailingThreeTimesLeavesTheRowFailedAndItGetsOneQuietRetryPerRelease) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  rig.MakeLoop();
  // Every "rf" goes unanswered from here on.
  instrument.Faults().Add(Fault(sim::TFaultKind::NoAck, "rf", -1));

  std::size_t mark = rig.sent.Size();
  rig.MeasureAndCycle(instrument);
  const int firstRelease = rig.sent.Count(1, "rf", mark);
  EXPECT_EQ(rig.run.Rows[0].State, kRowReleaseFailed);
  EXPECT_EQ(rig.host.StatesOf(0).back(), kRowReleaseFailed);
  // Three reported attempts, each with the link's own retries.
  EXPECT_EQ(Matching(rig.host.Messages(3), "--  7266 / "), 3);
  // 7266 is the hex of the letters "rf". The "rf" count is a multiple of three because each of the
  // three attempts sends the same number of link retries.
  EXPECT_EQ(firstRelease % 3, 0);
  EXPECT_EQ(rig.run.Groups.front().Pending, 0);

  // Next cycle: not polled, one unreported "rf".
  mark = rig.sent.Size();
  rig.loop->PollCycle();
  EXPECT_EQ(rig.sent.Count(1, "ms", mark), 0);
  // The quiet retry is one attempt, firstRelease / 3 sends, with no new message and no poll.
  EXPECT_EQ(rig.sent.Count(1, "rf", mark), firstRelease / 3);
  EXPECT_EQ(rig.host.Messages(3).size(), 3u);
  EXPECT_EQ(rig.run.Rows[0].State, kRowReleaseFailed);

  // Once the fault is cleared, the next retry frees the row and brings Pending back to 1. Only the
  // cycle after that polls the row again.
  instrument.Faults().Clear();
  mark = rig.sent.Size();
  rig.loop->PollCycle();
  EXPECT_EQ(rig.sent.To(1, mark), (std::vector<std::string>{"rf"}));
  EXPECT_EQ(rig.run.Rows[0].State, kRowIdle);
  EXPECT_EQ(rig.run.Groups.front().Pending, 1);
  EXPECT_FALSE(instrument.Measuring().IsHeld());

  mark = rig.sent.Size();
  rig.loop->PollCycle();
  EXPECT_EQ(rig.sent.To(1, mark), (std::vector<std::string>{"ms"}));
}

TEST_F(LoopTest, SilentInstrumentShowsNoAnswerAndStartsItsGroupsClock) {
  sim::TSimInstrument& a = rig.AddInstrument(1);
  TDeviceEntry& master = rig.AddRow(a);
  rig.AddInstrument(2);
  TDeviceEntry& silent = rig.AddRow(rig.bus.At(1), kGvFlags, master.SerialNumber);
  rig.MakeLoop();
  // An empty command with count -1 silences everything sent to the second instrument.
  rig.bus.At(1).Faults().Add(Fault(sim::TFaultKind::NoAck, "", -1));
  (void)silent;

  rig.loop->PollCycle();
  // The no-answer state is shown without a message and starts the group's clock, as a measured
  // member would.
  EXPECT_EQ(rig.host.StatesOf(1), (std::vector<int>{kRowNoAnswer}));
  EXPECT_NE(rig.run.Groups.front().StartTime, 0u);
  EXPECT_TRUE(rig.host.Messages().empty());

  // Still polled, still shown once.
  const std::size_t mark = rig.sent.Size();
  rig.loop->PollCycle();
  EXPECT_GE(rig.sent.Count(2, "ms", mark), 1);
  EXPECT_EQ(rig.host.StatesOf(1).size(), 1u);
}

// Tasks go out before the row's poll, in order, as their commands.
TEST_F(LoopTest, QueuedTasksAreSentBeforeThePollAndReachTheInstrument) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  // The fourth argument false turns ready mode off for this row.
  TDeviceEntry& entry = rig.AddRow(instrument, kGvFlags, {}, false);
  entry.BatchMode = 2;  // the batch from the instrument
  rig.MakeLoop();
  TLogRecorder log;
  TScopedLogTarget target(&log);

  rig.run.Tasks.SetContainerA(1, " K 12 ");
  rig.run.Tasks.SetProgramm(1, 1);
  rig.run.Tasks.SetCommand(1, "sr 0");
  std::size_t mark = rig.sent.Size();
  rig.loop->PollCycle();
  // Tasks go out in the order queued and before "ms". The container text is trimmed and its inner
  // blank sent as '_' ("qa K_12"), while the protocol later stores it with the blank.
  EXPECT_EQ(rig.sent.To(1, mark), (std::vector<std::string>{"qa K_12", "sp 1", "sr 0", "ms"}));
  EXPECT_EQ(instrument.ActiveProgram(), 1);
  const std::vector<std::string> traces = log.Texts(kTraceLevel);
  // The first number falls 2, 1, 0 as tasks are taken; the second stays 1.
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "TLoop.CheckTasks: 2, 1"), 1);
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "TLoop.CheckTasks: 1, 1"), 1);
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "TLoop.CheckTasks: 0, 1"), 1);

  rig.MeasureAndCycle(instrument);
  ASSERT_EQ(rig.Files().size(), 1u);
  const TIniStore file = Load(rig.Files()[0]);
  EXPECT_EQ(file.ReadString("BASIC", "Batch", ""), "K 12");
  EXPECT_EQ(file.ReadInteger("BASIC", "Program", -1), 1);

  // A task to an instrument that does not answer is reported with its caption.
  rig.run.Tasks.SetCommand(7, "sp 2");
  rig.loop->PollCycle();
  const std::vector<QString> errors = rig.host.Messages(3);
  ASSERT_EQ(errors.size(), 1u);
  // No row exists for address 7, so the caption shows "***" instead of a station. 7370 is the hex
  // of the letters "sp".
  EXPECT_TRUE(errors[0].startsWith("Gerätefehler  --  ***  --  ")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("--  7370 / " + CommandDescription("sp")));
}

// Disk watch, one measurement per row: warning and stop each once per change
// into their state, the status every time; the limits count as below.
TEST_F(LoopTest, DiskWatchWarnsOnceStopsAtTheLimitAndRefreshesTheStatus) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  TLoopOptions options = rig.Options();
  // Warn at 500 MB free and stop at 100 MB, out of 10000 MB total.
  options.CheckDisk = true;
  options.DiskWarn = 500;
  options.DiskStop = 100;
  rig.disk.TotalMb = 10000;
  rig.disk.Drive = "/srv";
  rig.MakeLoop(options);

  // Each step measures one part at the given free space, and a limit that is reached counts as
  // passed: 500 warns and 100 stops. The warning (kind 4), the stop message (kind 2) and
  // RequestStop come only on entering their state. Panel 2's text is rewritten every time except
  // while stopped.
  struct TStep {
    uint64_t FreeMb;
    int State;
    int MessageKind;  // 0 none
    const char* Message;
    const char* Status;  // nullptr = none
    bool Stop;
  } const steps[] = {
      {600, 0, 0, "", "6 Prozent (600 von 10000 MB) auf \"/srv\" verfügbar", false},
      {500, 1, 4, "Warnung: Plattenkapazität auf \"/srv\" ist gering(500 MB)!",
       "ACHTUNG! NUR NOCH 500 MB AUF \"/srv\" VERFÜGBAR", false},
      {450, 1, 0, "", "ACHTUNG! NUR NOCH 450 MB AUF \"/srv\" VERFÜGBAR", false},
      {101, 1, 0, "", "ACHTUNG! NUR NOCH 101 MB AUF \"/srv\" VERFÜGBAR", false},
      {100, 2, 2, "Plattenkapazität auf \"/srv\" zu gering (100 MB)! Messbetrieb wird beendet.",
       nullptr, true},
      {40, 2, 0, "", nullptr, true},
      {501, 0, 0, "", "5 Prozent (501 von 10000 MB) auf \"/srv\" verfügbar", false},
      {300, 1, 4, "Warnung: Plattenkapazität auf \"/srv\" ist gering(300 MB)!",
       "ACHTUNG! NUR NOCH 300 MB AUF \"/srv\" VERFÜGBAR", false},
  };
  // 501 MB leads back to state 0, so 300 warns again. The percentage is rounded from the whole-MB
  // figures: 501 of 10000 gives 5.
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.FreeMb);
    rig.disk.FreeMb = step.FreeMb;
    rig.host.Calls.clear();
    rig.MeasureAndCycle(instrument);
    EXPECT_EQ(rig.loop->DiskState(), step.State);
    const std::vector<QString> messages = rig.host.Messages();
    if (step.MessageKind == 0) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(rig.host.Messages(step.MessageKind), std::vector<QString>{step.Message});
    }
    // Only panel 2 carries the disk text; the part count on panel 1 is filtered out.
    std::vector<QString> panel2;
    for (const auto& call : rig.host.Of("ShowStatus")) {
      if (call.Number == 2) {
        panel2.push_back(call.Text);
      }
    }
    EXPECT_EQ(panel2,
              step.Status == nullptr ? std::vector<QString>{} : std::vector<QString>{step.Status});
    EXPECT_EQ(rig.host.CountOf("RequestStop"), step.Stop ? 1 : 0);
  }
}

TEST_F(LoopTest, DiskIsNotExaminedWhenTheWatchIsOff) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  rig.disk.FreeMb = 1;
  rig.MakeLoop();
  rig.MeasureAndCycle(instrument);
  // With CheckDisk off the disk is never queried, even at 1 MB free.
  EXPECT_EQ(rig.disk.Calls, 0);
  EXPECT_EQ(rig.host.CountOf("RequestStop"), 0);
  EXPECT_EQ(rig.loop->DiskState(), 0);
}

TEST(LoopDiskTest, PercentageIsRoundedAndZeroBelowOneMegabyte) {
  SetProgramTranslator(nullptr);
  const uint64_t mb = 1048576;
  // Bytes are cut to whole MB first, and the percentage is rounded from those figures: 2 of 3 MB
  // gives 67. Below one MB in total every figure is 0, including the percentage.
  EXPECT_EQ(JudgeDisk(0, 3 * mb, 2 * mb + mb / 2, "/d", 0, 0).Status,
            "67 Prozent (2 von 3 MB) auf \"/d\" verfügbar");
  EXPECT_EQ(JudgeDisk(0, mb / 2, mb / 4, "/d", -2, -3).Status,
            "0 Prozent (0 von 0 MB) auf \"/d\" verfügbar");
}

TEST(LoopDiskTest, SystemDiskUsageNamesTheMountPointOfTheFolder) {
  TTempFolder temp;
  fs::create_directories(temp.Path() / "a" / "b");
  TDiskUsage disk;
  uint64_t total = 0;
  uint64_t free = 0;
  std::string drive;
  ASSERT_TRUE(disk.Usage((temp.Path() / "a" / "b").string(), total, free, drive));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  const std::string folder = fs::canonical(temp.Path()).string();
  // The drive must prefix the canonical folder, which resolves any symbolic links in the temp
  // path.
  EXPECT_EQ(folder.rfind(drive, 0), 0u) << drive;
  // The drive is one of the mount points the kernel lists.
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  bool listed = false;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    // The fifth field of a mountinfo line is the mount point.
    fields >> id >> parent >> device >> root >> point;
    listed = listed || point == drive;
  }
  EXPECT_TRUE(listed) << drive;
  // A missing path gives false, and the root is its own mount point.
  EXPECT_FALSE(disk.Usage(temp.File("none"), total, free, drive));
  EXPECT_EQ(MountPointOf("/"), "/");
}

// Rules by frequency and condition over nine measurements; a protocol no
// keeping action asked for is gone once the actions ran, but was there for
// them.
TEST_F(LoopTest, ActionsRunByFrequencyAndConditionAndUnkeptProtocolsAreDeleted) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  TDeviceEntry& entry = rig.AddRow(instrument);
  rig.SetRules({
      Rule(0, 3, 2, 0),  // page, every 3rd
      Rule(0, 0, 1, 0),  // list, never
      Rule(1, 1, 0, 2),  // keep and show, NIO only
  });
  rig.MakeLoop();

  // The page rule fires on parts 3, 6 and 9, counted over all parts whatever their result. The
  // NIO-only keep rule fires on parts 5 and 8, and the list rule never prints.
  struct TPart {
    int Result;
    bool Page;
    bool Shown;
  } const parts[] = {{0, false, false}, {0, false, false}, {0, true, false},
                     {0, false, false}, {1, false, true},  {0, true, false},
                     {0, false, false}, {1, false, true},  {0, true, false}};
  std::vector<std::string> kept;
  int number = 0;
  for (const TPart& part : parts) {
    SCOPED_TRACE(++number);
    rig.host.Calls.clear();
    rig.MeasureAndCycle(instrument, part.Result);
    EXPECT_EQ(entry.MeasurementCount, number);
    const auto prints = rig.host.Of("PrintProtocol");
    ASSERT_EQ(prints.size(), part.Page ? 1u : 0u);
    if (part.Page) {
      EXPECT_EQ(prints[0].Number, 1);
    }
    const auto shown = rig.host.Of("ShowDataFile");
    ASSERT_EQ(shown.size(), part.Shown ? 1u : 0u);
    if (part.Shown) {
      kept.push_back(shown[0].File);
    }
    EXPECT_EQ(rig.host.Cells.back().second.Result, part.Result == 0 ? "IO" : "NIO");
  }
  // Only the files the keep rule showed remain, yet each printed page found its file still on
  // disk.
  EXPECT_EQ(rig.Files(), kept);
  EXPECT_EQ(rig.host.PrintedFileExisted, (std::vector<bool>{true, true, true}));
  // Seven IO and two NIO parts across the nine.
  EXPECT_EQ(entry.DailyStatistics.Counts[14].Io, 7);
  EXPECT_EQ(entry.DailyStatistics.Counts[14].Nio, 2);
}

TEST_F(LoopTest, FamilyPrintKeepsTheProtocolAndListPrintDoesNot) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  // A list print keeps no file. PrintProtocol's number is the print kind: 1 page, 2 list, 3
  // family.
  rig.SetRules({Rule(0, 1, 1, 0)});  // list
  rig.MakeLoop();
  rig.MeasureAndCycle(instrument);
  EXPECT_TRUE(rig.Files().empty());
  ASSERT_EQ(rig.host.CountOf("PrintProtocol"), 1);
  EXPECT_EQ(rig.host.Of("PrintProtocol")[0].Number, 2);

  // Rules are replaced without rebuilding the loop and apply from the next part.
  rig.SetRules({Rule(0, 1, 3, 0)});  // family
  rig.host.Calls.clear();
  rig.MeasureAndCycle(instrument);
  EXPECT_EQ(rig.Files().size(), 1u);
  ASSERT_EQ(rig.host.CountOf("PrintProtocol"), 1);
  EXPECT_EQ(rig.host.Of("PrintProtocol")[0].Number, 3);
}

// "ReadOnly": a kept protocol takes no writes; one nobody keeps goes all
// the same.
TEST_F(LoopTest, ReadOnlyProtocolsAreKeptWithoutWriteAccessOrDeleted) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  TLoopOptions options = rig.Options();
  options.Protocol.ReadOnly = true;
  rig.MakeLoop(options);
  rig.MeasureAndCycle(instrument);
  ASSERT_EQ(rig.Files().size(), 1u);
  // No write bit is left for owner, group or others, while the content still passes the checksum.
  EXPECT_EQ(fs::status(rig.Files()[0]).permissions() &
                (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);
  EXPECT_EQ(CheckProtocolFile(Load(rig.Files()[0])), TChecksumState::Valid);

  // With only a print rule, the second protocol is printed while on disk and then removed despite
  // read-only; the first file stays.
  rig.SetRules({Rule(0, 1, 2, 0)});  // print only
  rig.MeasureAndCycle(instrument);
  EXPECT_EQ(rig.Files().size(), 1u);
  EXPECT_EQ(rig.host.PrintedFileExisted, std::vector<bool>{true});
}

TEST_F(LoopTest, CurveSizeWatchMarksTheCellAndWarnsAtItsLimits) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  TDeviceEntry& entry = rig.AddRow(instrument);
  rig.MakeLoop();
  rig.MeasureAndCycle(instrument);
  const int count = entry.CurveValueCount;
  ASSERT_GT(count, 0);

  // Both limits include the count itself. Notice at the count marks the cell, and warn at the
  // count also sends one kind-5 message. A limit one above gives nothing, and CheckData off
  // ignores both.
  struct TCase {
    bool Check;
    int Notice;
    int Warn;
    bool Marked;
    bool Message;
  } const cases[] = {
      {false, 0, 0, false, false},
      {true, count + 1, count + 1, false, false},
      {true, count, count + 1, true, false},
      {true, count, count, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Notice);
    TLoopOptions options = rig.Options();
    options.CheckData = c.Check;
    options.DataNotice = c.Notice;
    options.DataWarn = c.Warn;
    // A new loop picks up each case's options; the rows rely on every part giving the same number
    // of curve values.
    rig.MakeLoop(options);
    rig.host.Calls.clear();
    rig.MeasureAndCycle(instrument);
    EXPECT_EQ(rig.host.Cells.back().second.CurveValuesWarning, c.Marked);
    const std::vector<QString> messages = rig.host.Messages(5);
    ASSERT_EQ(messages.size(), c.Message ? 1u : 0u);
    if (c.Message) {
      const std::string name = fs::path(rig.Files().back()).filename().string();
      EXPECT_EQ(messages[0], QString("Zu viele Kurvenwerte: %1  --  Bauteil \"Lager 6204\"  --  "
                                     "Station \"Station 1\"  --  Datei \"%2\"")
                                 .arg(count)
                                 .arg(QString::fromStdString(name)));
    }
  }
}

// Every injected fault ends in error bits in a written protocol, or in an
// explicit message.
TEST_F(LoopTest, FaultsEndInErrorBitsOrMessages) {
  struct TCase {
    const char* Name;
    sim::TFaultRule Rule;
    bool Abort;
    int Retries;
    bool Ready;
    uint32_t Bits;
    const char* DeviceError;  // letters in hex of the reported command; "" none
    int DeviceErrors;         // how many reports
    int CurveRequests;        // "gv" asked; -1 unchecked
    int Rows;                 // 1 whole curve, -1 part of it, 0 unchecked
  };
  const uint32_t b25 = 1u << 25;
  // An always-corrupt "gz" reply sets 1<<21, a refused "gw" 1<<1, an unanswered "fc" 1<<23, and a
  // curve cut short 1<<25. A single corrupt reply is absorbed by the link and leaves no bit. With
  // CurveRetries 2, a second "gv" reads the whole curve. Without retries, without ready mode, or
  // with abort on error, only part is kept. A permanent break costs three requests and three
  // reports.
  const TCase cases[] = {
      {"corrupt-bcc gz always", Fault(sim::TFaultKind::CorruptBcc, "gz", -1), false, 2, true,
       1u << 21, "677A", 1, 1, 1},
      {"corrupt-bcc gz once", Fault(sim::TFaultKind::CorruptBcc, "gz", 1), false, 2, true, 0, "", 0,
       1, 1},
      {"nak gw x3", Fault(sim::TFaultKind::NakRequest, "gw", 3), false, 2, true, 1u << 1, "", 0, 1,
       1},
      {"no-ack fc", Fault(sim::TFaultKind::NoAck, "fc", -1), false, 2, true, 1u << 23, "6663", 1, 1,
       1},
      {"break-off gv, retried", Fault(sim::TFaultKind::BreakOff, "gv", 1, 2), false, 2, true, 0,
       "6776", 1, 2, 1},
      {"break-off gv, no retries", Fault(sim::TFaultKind::BreakOff, "gv", 1, 2), false, 0, true,
       b25, "6776", 1, 1, -1},
      {"break-off gv, no ready mode", Fault(sim::TFaultKind::BreakOff, "gv", 1, 2), false, 2, false,
       b25, "6776", 1, 1, -1},
      {"break-off gv always", Fault(sim::TFaultKind::BreakOff, "gv", -1, 2), false, 2, true, b25,
       "6776", 3, 3, -1},
      {"break-off gv, abort on error", Fault(sim::TFaultKind::BreakOff, "gv", 1, 2), true, 2, true,
       b25, "6776", 1, 1, -1},
  };
  // Each case gets its own rig and the next address, so captions can be checked against 58200 plus
  // the address.
  int address = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoopRig local;
    TLogRecorder log;
    TScopedLogTarget target(&log);
    sim::TSimInstrument& instrument = local.AddInstrument(address);
    local.AddRow(instrument, kGvFlags, {}, c.Ready);
    TLoopOptions options = local.Options();
    options.AbortOnError = c.Abort;
    options.CurveRetries = c.Retries;
    local.MakeLoop(options);
    instrument.Faults().Add(c.Rule);
    const std::size_t mark = local.sent.Size();

    local.MeasureAndCycle(instrument);

    const std::vector<std::string> files = local.Files();
    ASSERT_EQ(files.size(), 1u);
    const TIniStore file = Load(files[0]);
    EXPECT_EQ(CheckProtocolFile(file), TChecksumState::Valid);
    EXPECT_EQ(static_cast<uint32_t>(file.ReadInteger("BASIC", "Errorcode", -1)), c.Bits);
    EXPECT_EQ(local.host.Cells.back().second.ErrorCode, ErrorCodeText(c.Bits));
    const std::vector<QString> errors = local.host.Messages(3);
    if (c.DeviceError[0] == '\0') {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), static_cast<std::size_t>(c.DeviceErrors));
      EXPECT_TRUE(errors[0].startsWith("Gerätefehler  --  Station " + QString::number(address) +
                                       " (" + QString::number(58200 + address) + ")  --  "))
          << errors[0].toStdString();
      EXPECT_TRUE(errors[0].contains(QString("  --  %1 / ").arg(c.DeviceError)))
          << errors[0].toStdString();
    }
    // Kind 4 holds the incomplete-protocol notice, expected exactly when some error bit is set.
    const std::vector<QString> incomplete = local.host.Messages(4);
    if (c.Bits == 0) {
      EXPECT_TRUE(incomplete.empty());
    } else {
      ASSERT_EQ(incomplete.size(), 1u);
      EXPECT_EQ(incomplete[0], "Messprotokoll unvollständig! Fehlercode " + ErrorCodeText(c.Bits) +
                                   "  --  Bauteil \"Lager 6204\"  --  Station \"Station " +
                                   QString::number(address) + "\"  --  Datei \"" +
                                   QString::fromStdString(fs::path(files[0]).filename().string()) +
                                   "\"");
      EXPECT_TRUE(local.host.Cells.back().second.ErrorCodeWarning);
    }
    if (c.CurveRequests >= 0) {
      EXPECT_EQ(local.sent.Count(address, "gv", mark), c.CurveRequests);
    }
    const std::size_t rows = ChartRows(files[0]).size();
    if (c.Rows == 1) {
      EXPECT_EQ(rows, WholeGvRows(instrument));
    } else if (c.Rows == -1) {
      EXPECT_GT(rows, 0u);
      EXPECT_LT(rows, WholeGvRows(instrument));
    }
    // "recovered" is logged only in the case where a second "gv" was needed and read the whole
    // curve.
    EXPECT_EQ(Logged(log, "recovered"), c.CurveRequests == 2);
    // Released whatever happened.
    EXPECT_EQ(local.sent.To(address, mark).back(), "rf");
    EXPECT_EQ(local.run.Rows[0].State, kRowIdle);
    ++address;
  }
}

// "Abbruch bei Fehler": one report, and nothing more is asked of that part.
TEST_F(LoopTest, AbortOnErrorSkipsTheRestOfTheMeasurement) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  TLoopOptions options = rig.Options();
  options.AbortOnError = true;
  rig.MakeLoop(options);
  instrument.Faults().Add(Fault(sim::TFaultKind::NoAck, "gz", -1));

  std::size_t mark = rig.sent.Size();
  rig.MeasureAndCycle(instrument);
  std::vector<std::string> commands = rig.sent.To(1, mark);
  const auto firstZoom = std::find(commands.begin(), commands.end(), "gz");
  ASSERT_NE(firstZoom, commands.end());
  // Before the first "gz", only "ms" and "br" went out; after the repeated "gz" nothing follows
  // but "rf".
  EXPECT_EQ(std::vector<std::string>(commands.begin(), firstZoom),
            (std::vector<std::string>{"ms", "br"}));
  const auto afterZoom =
      std::find_if(firstZoom, commands.end(), [](const std::string& c) { return c != "gz"; });
  EXPECT_EQ(std::vector<std::string>(afterZoom, commands.end()), (std::vector<std::string>{"rf"}));
  EXPECT_EQ(rig.host.Messages(3).size(), 1u);
  // One report, yet the code holds bit 21 together with further bits, not that bit alone.
  const uint32_t skipped = (1u << 21) | (1u << 22) | (1u << 23) | 0x7FEu | (1u << 24) | (1u << 25);
  ASSERT_EQ(rig.Files().size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(Load(rig.Files()[0]).ReadInteger("BASIC", "Errorcode", -1)),
            skipped);

  // The next part is read whole again.
  instrument.Faults().Clear();
  rig.MeasureAndCycle(instrument);
  ASSERT_EQ(rig.Files().size(), 2u);
  EXPECT_EQ(Load(rig.Files()[1]).ReadInteger("BASIC", "Errorcode", -1), 0);
}

// Reported whatever the link's code, even a refusal; nothing written, the
// instrument counts as delivered.
TEST_F(LoopTest, FailedResultQueryIsReportedWritesNothingAndReleasesTheGroup) {
  // A refusal puts the instrument's warning text in front, but both reports end with 6272, the hex
  // of "br", and the command's description.
  struct TCase {
    sim::TFaultKind Kind;
    const char* Part;
  } const cases[] = {
      {sim::TFaultKind::NoReply, "  --  6272 / "},
      {sim::TFaultKind::NakRequest, "  --  3 / WARNING: COMMAND NOT ACCEPTED  --  6272 / "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Part);
    TLoopRig local;
    sim::TSimInstrument& instrument = local.AddInstrument(1);
    local.AddRow(instrument);
    local.MakeLoop();
    instrument.Faults().Add(Fault(c.Kind, "br", -1));

    const std::size_t mark = local.sent.Size();
    local.MeasureAndCycle(instrument);
    EXPECT_TRUE(local.Files().empty());
    const std::vector<QString> errors = local.host.Messages(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(c.Part + CommandDescription("br"))) << errors[0].toStdString();
    EXPECT_EQ(local.sent.To(1, mark).back(), "rf");
    // The states still run their full course and the group is left at Pending 1, although no
    // cells, file or count result.
    EXPECT_EQ(local.host.StatesOf(0), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(local.host.CountOf("ShowRowCells"), 0);
    EXPECT_EQ(local.run.MeasurementCount, 0);
    EXPECT_EQ(local.run.Groups.front().Pending, 1);

    instrument.Faults().Clear();
    local.MeasureAndCycle(instrument);
    EXPECT_EQ(local.Files().size(), 1u);
  }
}

// The data folder unusable: one severe message, no file, the group goes on.
TEST_F(LoopTest, UnwritableProtocolIsReportedAndTheInstrumentReleased) {
  struct TCase {
    const char* Name;
    bool ReadOnlyComponent;  // else the data folder is a file
  } const cases[] = {{"folder cannot be made", false}, {"file cannot be written", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoopRig local;
    TLogRecorder log;
    TScopedLogTarget target(&log);
    sim::TSimInstrument& instrument = local.AddInstrument(1);
    local.AddRow(instrument);
    local.MakeLoop();
    std::unique_ptr<TAsOrdinaryUser> user;
    // 0555 leaves the component folder readable but not writable. user is reset right after the
    // cycle, before the permissions are put back at the end of the case.
    if (c.ReadOnlyComponent) {
      const fs::path component = fs::path(local.DataFolder()) / "2024" / "0315" / "Lager 6204";
      fs::create_directories(component);
      fs::permissions(component, fs::perms(0555));
      user = std::make_unique<TAsOrdinaryUser>(local.temp.Path());
      ASSERT_TRUE(user->Ready());
    } else {
      // A plain file where the data folder belongs makes creating the folder fail.
      ASSERT_TRUE(WriteFileBytes(local.DataFolder(), "x"));
    }
    const std::size_t mark = local.sent.Size();
    local.MeasureAndCycle(instrument);
    user.reset();

    EXPECT_TRUE(local.Files().empty());
    EXPECT_EQ(local.host.Messages(2),
              std::vector<QString>{"Auf das Datenverzeichnis kann nicht zugegriffen werden!"});
    EXPECT_EQ(local.host.Messages().size(), 1u);
    EXPECT_EQ(local.host.CountOf("ShowRowCells"), 0);
    EXPECT_EQ(local.sent.To(1, mark).back(), "rf");
    EXPECT_EQ(local.run.Rows[0].State, kRowIdle);
    if (c.ReadOnlyComponent) {
      EXPECT_TRUE(Logged(log, "Lager 6204/"));
      // The log names the folder and the EACCES error number.
      EXPECT_TRUE(Logged(log, std::to_string(EACCES) + " ("));
      fs::permissions(fs::path(local.DataFolder()) / "2024" / "0315" / "Lager 6204",
                      fs::perms(0755));
    }
  }
}

// Per row the piece counter: a jump tells of lost parts, a smaller counter
// starts a new baseline, a reply without a counter stops the watch once.
TEST_F(LoopTest, PieceCounterGapsAreReported) {
  struct TCase {
    const char* Name;
    int Firmware;
    std::function<void(sim::TSimInstrument&)> Between;  // after the first part
    int Kind;                                           // 0 no message
    const char* Message;
    bool Read;  // the second poll reads a part
  };
  // Each case first measures one part, then Between changes the instrument before the second poll.
  // Two triggers at firmware 200100 lose counter 2, and a program change after a trigger loses one
  // too. A forced "br" reply that resets the counter gives a kind-5 message, while the same
  // counter again is silent. An odd "ms" status reads nothing.
  const TCase cases[] = {
      {"generation 0 triggered twice", 200100,
       [](sim::TSimInstrument& i) {
         i.Measuring().Trigger(0);
         i.Measuring().Trigger(0);
       },
       4, "Messungen verloren: Stückzähler 2 bis 2  --  Station \"Station 1\"", true},
      {"program change drops a part", 200901,
       [](sim::TSimInstrument& i) {
         i.Measuring().Trigger(0);
         i.SelectProgram(1);
         i.Measuring().Trigger(1);
       },
       4, "Messungen verloren: Stückzähler 2 bis 2  --  Station \"Station 1\"", true},
      {"counter reset", 200901,
       [](sim::TSimInstrument& i) {
         i.Faults().Add(Fault(sim::TFaultKind::Reply, "br", 1, 0, "0 Lager_6204 0 0 1 S1"));
         i.Measuring().Trigger(0);
       },
       5, "Stückzähler zurückgesetzt: 1 nach 0  --  Station \"Station 1\"", true},
      {"same counter again", 200901,
       [](sim::TSimInstrument& i) {
         i.Faults().Add(Fault(sim::TFaultKind::Reply, "br", 1, 0, "0 Lager_6204 1 0 1 S1"));
         i.Measuring().Trigger(0);
       },
       0, "", true},
      {"nothing waiting for an odd status", 200901,
       [](sim::TSimInstrument& i) {
         i.Faults().Add(Fault(sim::TFaultKind::Reply, "ms", 1, 0, "2 0 7"));
         i.Measuring().Trigger(0);
       },
       0, "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoopRig local;
    sim::TSimInstrument& instrument = local.AddInstrument(1, c.Firmware);
    local.AddRow(instrument, kGvFlags, {}, false);
    local.MakeLoop();
    local.MeasureAndCycle(instrument);
    ASSERT_EQ(local.host.CountOf("ShowRowCells"), 1);
    c.Between(instrument);
    const std::size_t mark = local.sent.Size();
    local.loop->PollCycle();
    // Either "br" or "ge" counts as the read, since instruments at firmware 200100 are read with
    // "ge".
    EXPECT_EQ(local.sent.Count(1, "br", mark) + local.sent.Count(1, "ge", mark), c.Read ? 1 : 0);
    if (c.Kind == 0) {
      EXPECT_TRUE(local.host.Messages().empty());
    } else {
      EXPECT_EQ(local.host.Messages(), std::vector<QString>{c.Message});
      EXPECT_EQ(local.host.Of("AddMessage")[0].Number, c.Kind);
    }
  }
}

TEST_F(LoopTest, GenerationZeroIsNeverSentARelease) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1, 200100);
  TDeviceEntry& entry = rig.AddRow(instrument);
  entry.AcquisitionFlags = kGvFlags & ~3u;  // no curve: the program is selected again
  rig.MakeLoop();
  const std::size_t mark = rig.sent.Size();
  rig.MeasureAndCycle(instrument);
  const std::vector<std::string> commands = rig.sent.To(1, mark);
  // The row still returns to idle and a protocol is kept, although no "rf" was ever sent.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "rf"), 0);
  EXPECT_EQ(commands.front(), "ms");
  EXPECT_EQ(commands[1], "ge");
  EXPECT_EQ(commands.back(), "sp 0");
  EXPECT_EQ(rig.run.Rows[0].State, kRowIdle);
  EXPECT_EQ(rig.Files().size(), 1u);
}

TEST_F(LoopTest, ReplyWithoutACounterIsStoredAndSuspendsTheWatchOnce) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument, kGvFlags, {}, false);
  rig.MakeLoop();
  TLogRecorder log;
  TScopedLogTarget target(&log);
  rig.MeasureAndCycle(instrument);  // counter 1

  // The forced reply carries a program and a component but no readable counter; the component's
  // '_' is stored back as a blank.
  instrument.Faults().Add(Fault(sim::TFaultKind::Reply, "br", 1, 0, "3 Lager_6204 x"));
  rig.MeasureAndCycle(instrument);  // counter unknown
  ASSERT_EQ(rig.Files().size(), 2u);
  const TIniStore odd = Load(rig.Files()[1]);
  EXPECT_EQ(odd.ReadInteger("BASIC", "Program", -1), 3);
  EXPECT_EQ(odd.ReadString("BASIC", "Component", ""), "Lager 6204");
  EXPECT_TRUE(Logged(log, "no piece counter in \"3 Lager_6204 x\""));

  // Counter 3 after an unknown one: no gap to report.
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  ASSERT_TRUE(instrument.Measuring().Trigger(0));
  rig.loop->PollCycle();
  EXPECT_TRUE(rig.host.Messages().empty());
}

#ifdef TRIVALON_LOOP_FIXTURES
// A library plug-in that turns the part NIO does so for everything after it:
// statistics, row, NIO-only actions, the auxiliary message, the checksum.
TEST_F(LoopTest, LibraryPluginVerdictCountsForEverythingAfterIt) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  TDeviceEntry& entry = rig.AddRow(instrument);
  // Three rules name the same library, which runs once. The NIO verdict it writes makes the
  // NIO-only fourth rule keep and show the file.
  rig.SetRules({Rule(0, 1, 0, 0, "nio.so"), Rule(0, 1, 0, 0, "nio.so"), Rule(2, 1, 0, 1),
                Rule(1, 1, 0, 2, "nio.so")},
               std::string(TRIVALON_LOOP_FIXTURES) + "/");
  rig.MakeLoop();

  rig.MeasureAndCycle(instrument, 0);
  ASSERT_EQ(rig.Files().size(), 1u);
  const TIniStore file = Load(rig.Files()[0]);
  EXPECT_EQ(file.ReadInteger("BASIC", "Result", -1), 2);
  EXPECT_EQ(CheckProtocolFile(file), TChecksumState::Valid);
  EXPECT_EQ(rig.host.Cells.back().second.Result, "NIO");
  EXPECT_EQ(entry.DailyStatistics.Counts[14].Nio, 1);
  EXPECT_EQ(entry.DailyStatistics.Counts[14].Io, 0);
  EXPECT_EQ(rig.host.CountOf("ShowDataFile"), 1);
  EXPECT_TRUE(rig.host.Of("SendSpontaneous")[0].Text.startsWith("1 0 2 0 Sample result. "));
  EXPECT_EQ(rig.host.OffThread, 0);
  ASSERT_EQ(rig.actions.Calls().size(), 3u);
  // Named by three rules, run once.
  const std::string library = fs::canonical(std::string(TRIVALON_LOOP_FIXTURES) + "/nio.so");
  // RTLD_NOLOAD finds the library only if the loop already loaded it; dlclose drops the reference
  // taken here.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  const auto* calls = static_cast<std::atomic<int>*>(dlsym(handle, "LoopFixtureCalls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls->load(), 1);
  dlclose(handle);
}
#endif

#ifdef TRIVALON_PLUGIN_FIXTURES
// What a plug-in call leaves to tell goes to the message list.
TEST_F(LoopTest, PluginNoticeBecomesAWarning) {
  sim::TSimInstrument& instrument = rig.AddInstrument(1);
  rig.AddRow(instrument);
  rig.SetRules({Rule(0, 1, 0, 1, "delete.so")}, std::string(TRIVALON_PLUGIN_FIXTURES) + "/");
  rig.MakeLoop();
  rig.MeasureAndCycle(instrument);
  // The plug-in's notice becomes exactly one non-empty kind-4 message, and the kept file still
  // passes its checksum.
  EXPECT_EQ(rig.host.Messages(4).size(), 1u);
  EXPECT_FALSE(rig.host.Messages(4).empty() || rig.host.Messages(4)[0].isEmpty());
  ASSERT_EQ(rig.Files().size(), 1u);
  EXPECT_EQ(CheckProtocolFile(Load(rig.Files()[0])), TChecksumState::Valid);
}
#endif

TEST(LoopTextTest, IndexedPatternsTakeTheirArgumentsAsTheDictionaryWritesThem) {
  // %N:d and %N:s take argument N, while a bare %d or %s takes the one after the last used: "%1:s
  // vor %0:s, dann %s" gives "b vor a, dann b". %% is a literal percent and %x is filled too. An
  // index past the list gives empty text, and an unknown letter such as %q stays as written.
  struct TCase {
    const char* Pattern;
    QStringList Args;
    const char* Text;
  } const cases[] = {
      {"%0:d Prozent (%1:d von %2:d MB) auf \"%s\"",
       {"5", "6", "7", "/x"},
       "5 Prozent (6 von 7 MB) auf \"/x\""},
      {"%d MB auf %s", {"3", "/y"}, "3 MB auf /y"},
      {"%1:s vor %0:s, dann %s", {"a", "b", "c"}, "b vor a, dann b"},
      {"100%% %x", {"FF"}, "100% FF"},
      {"%5:s fehlt, %q bleibt", {"a"}, " fehlt, %q bleibt"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FormatIndexed(c.Pattern, c.Args), c.Text) << c.Pattern;
  }
  // Only the letters before a blank count ("rf 1" gives 7266), and ErrorCodeText writes eight hex
  // digits after 0x.
  EXPECT_EQ(CommandLettersHex("gz"), "677A");
  EXPECT_EQ(CommandLettersHex("rf 1"), "7266");
  EXPECT_EQ(ErrorCodeText(1u << 25), "0x02000000");
}

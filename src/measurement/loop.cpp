/*
 * Runs the measurement polling thread. Each cycle walks the production rows, sends queued tasks,
 * and asks every instrument with "ms" whether a measurement waits. A waiting measurement is read
 * through a TProtocolWriter, and the row's group is released with "rf" once all its members are
 * read. After reading, the action list runs: plug-ins before the protocol is finished, then
 * printing, then keep or delete. Statistics and the disk check follow. Row states and all
 * displayed changes go to the UI thread through OnUi. The members entry_, pollIndex_, fileName_
 * and keepFile_ carry the current measurement from ReadData into ProcessData and the action calls.
 * Pause and stop share pauseLock_ and pauseChanged_ with other threads.
 */
#include "measurement/loop.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "comm/link.h"
#include "comm/ticks.h"
#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "devices/device_entry.h"
#include "devices/identification.h"
#include "measurement/action_list.h"
#include "measurement/loop_disk.h"
#include "measurement/loop_host.h"
#include "measurement/loop_text.h"
#include "measurement/plugin.h"
#include "measurement/plugin_runner.h"
#include "platform/log_message.h"
#include "platform/thread_handover.h"
#include "protocols/measurement_queries.h"
#include "settings/user_ini.h"

namespace {

// The first release of a member tries "rf" this many times, with reporting. A member already in
// release-failed state gets one unreported try per cycle.
constexpr int kReleaseAttempts = 3;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kSecondsPerHour = 3600;

// A whole decimal number and nothing else.
bool ParseCount(const std::string& token, int64_t& value) {
  // from_chars rejects a leading plus, so it is skipped here. A minus still parses, so "-2" gives
  // -2, while "", "+", "1.5" and "12a" fail.
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') {
    ++first;
  }
  if (first == last) {
    return false;
  }
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

std::string ErrnoText(int error) {
  return std::to_string(error) + " (" + std::strerror(error) + ")";
}

// Counters restart when MeasurementTime falls on a different day than the stored one. Example:
// time 90061 is day 1 and hour bucket 90061 / 3600 = 25, mod 24 = 1. A NIO result increments
// Counts[1].Nio and, for program 3, Counts[kHourCounters + 3].Nio. A program outside 0 to
// kProgramCounters - 1 counts only by hour.
void CountDaily(TDeviceEntry& entry) {
  TDailyStatistics& statistics = entry.DailyStatistics;
  const int32_t day = entry.MeasurementTime / kSecondsPerDay;
  if (statistics.Day != day) {
    statistics.Day = day;
    statistics.Counts = {};
  }
  const bool nio = entry.MeasurementResult != 0;
  auto add = [nio](TDailyCount& count) { ++(nio ? count.Nio : count.Io); };
  add(statistics.Counts[static_cast<std::size_t>((entry.MeasurementTime / kSecondsPerHour) % 24)]);
  const int32_t program = entry.LastProgram;
  if (program >= 0 && program < static_cast<int32_t>(kProgramCounters)) {
    add(statistics.Counts[kHourCounters + static_cast<std::size_t>(program)]);
  }
}

// Builds the row's display texts off the UI thread. The batch shows as "batch~index" or as the
// index alone, and a negative curve count shows as "---". The curve warning needs CheckData and at
// least DataNotice values.
TRowCells CellsOf(const TDeviceEntry& entry, double readDuration, double curveDuration,
                  bool checkData, int dataNotice) {
  TRowCells cells;
  cells.Program = QString::number(entry.LastProgram);
  cells.Component = AnsiToQString(entry.Component);
  cells.Batch = entry.Batch.empty() ? AnsiToQString(entry.Index)
                                    : AnsiToQString(entry.Batch + "~" + entry.Index);
  cells.Result = entry.MeasurementResult == 0 ? QStringLiteral("IO") : QStringLiteral("NIO");
  cells.CurveValues =
      entry.CurveValueCount < 0 ? QStringLiteral("---") : QString::number(entry.CurveValueCount);
  cells.TransferTime = SecondsText(readDuration);
  cells.CurveTime = SecondsText(curveDuration);
  cells.ErrorCode = ErrorCodeText(entry.ErrorBits);
  cells.CurveValuesWarning = checkData && entry.CurveValueCount >= dataNotice;
  cells.ErrorCodeWarning = entry.ErrorBits != 0;
  return cells;
}

}  // namespace

// The writer's view of the instrument that measured. The result query goes
// out unchecked (its failure is reported once the writer gave up); every
// later read goes through the loop's checked wrappers.
class TLoop::TQueries : public IMeasurementQueries {
 public:
  TQueries(TLoop& loop, const TDeviceEntry& entry) : loop_(loop), entry_(entry) {}

  // Turned on only around ReadResult.
  void SetResultPhase(bool on) { resultPhase_ = on; }
  const std::string& ResultCommand() const { return resultCommand_; }
  const std::string& ResultReply() const { return resultReply_; }

  // In the result phase a query goes straight to the link, bypassing abort_ and error reporting,
  // and the last "br" or "ge" command is kept with its reply for WatchCounter. Other queries fail
  // at once while abort_ is set. A failed query leaves Reply empty.
  bool Query(std::string_view command) override {
    const std::string text(command);
    bool ok = false;
    if (resultPhase_) {
      ok = loop_.link_.QueryCommand(entry_.Address, text);
    } else {
      ok = loop_.QueryChecked(entry_.Address, text, &entry_);
    }
    reply_ = ok ? ReplyText() : std::string();
    if (resultPhase_ && (text == "br" || text == "ge")) {
      resultCommand_ = text;
      resultReply_ = reply_;
    }
    return ok;
  }
  std::string Reply() const override { return reply_; }
  // Only a result of 1 carries block text; any other result clears Reply.
  int NextBlock() override {
    const int result = loop_.NextBlockChecked(&entry_);
    reply_ = result == 1 ? ReplyText() : std::string();
    return result;
  }

 private:
  TLoop& loop_;
  const TDeviceEntry& entry_;
  bool resultPhase_ = false;
  std::string resultCommand_;
  std::string resultReply_;
  std::string reply_;
};

TLoop::TLoop(TLink& link, TRunState& run, TActionList& actions, ILoopHost& host,
             TThreadHandOver& handOver, TLoopOptions options)
    : link_(link),
      run_(run),
      actions_(actions),
      host_(host),
      handOver_(handOver),
      options_(std::move(options)) {}

// The owner stops the thread first, handling events while it waits; this is
// the last guard only. Waiting even for a thread that reports itself
// finished: Qt may still be winding it up.
TLoop::~TLoop() {
  Stop();
  wait();
}

// Loops until Stop. With no rows it still supervises the runner and sleeps up to 200 ms; only
// stop_ ends that sleep early, and the continue re-tests it.
void TLoop::run() {
  LogTrace("TLoop.Execute (entered)");
  while (!stop_) {
    if (run_.Rows.empty()) {
      // Nothing to poll: no reason to spin.
      if (options_.Runner != nullptr) {
        options_.Runner->Supervise();
      }
      std::unique_lock lock(pauseLock_);
      pauseChanged_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_.load(); });
      continue;
    }
    PollCycle();
  }
  LogTrace("TLoop.Execute (terminated)");
  // Orders everything above before the owner's next Stop() for tools that
  // do not see Qt's own end-of-thread handshake.
  std::lock_guard guard(pauseLock_);
}

// Notifying after the lock is released wakes a thread held in WaitWhilePaused, which re-tests
// paused_ under the lock.
void TLoop::SetPaused(bool paused) {
  {
    std::lock_guard guard(pauseLock_);
    paused_ = paused;
  }
  pauseChanged_.notify_all();
}

bool TLoop::Paused() const {
  std::lock_guard guard(pauseLock_);
  return paused_;
}

// True only while the poll thread is actually blocked between rows, not merely asked to pause.
bool TLoop::Holding() const {
  std::lock_guard guard(pauseLock_);
  return holding_;
}

// stop_ is set under pauseLock_, so a waiter cannot test it and then sleep past this notification.
void TLoop::Stop() {
  {
    std::lock_guard guard(pauseLock_);
    stop_ = true;
  }
  pauseChanged_.notify_all();
}

// Between two rows no transfer is running, so holding the thread here is
// safe for the link and for the instruments.
bool TLoop::WaitWhilePaused() {
  std::unique_lock lock(pauseLock_);
  while (paused_ && !stop_) {
    holding_ = true;
    pauseChanged_.wait(lock);
  }
  holding_ = false;
  // False tells PollCycle to return at once.
  return !stop_;
}

// For each row: honour the pause, send queued tasks, poll, then try to release the row's group.
// The runner is supervised once per full cycle.
void TLoop::PollCycle() {
  for (std::size_t i = 0; i < run_.Rows.size(); ++i) {
    if (!WaitWhilePaused()) {
      return;
    }
    pollIndex_ = i;
    CheckTasks();
    entry_ = run_.Rows[i].Entry;
    PollDevice(i);
    ReleaseGroup(i);
  }
  if (options_.Runner != nullptr) {
    options_.Runner->Supervise();
  }
}

// Drains the whole queue before the row is polled. EntryAt gives null for an address that no row
// has; the entry only feeds the error report.
void TLoop::CheckTasks() {
  TTaskQueue::TTask task;
  while (run_.Tasks.Take(task)) {
    LogTrace("TLoop.CheckTasks", task.Kind, task.Address);
    SendChecked(task.Address, TTaskQueue::CommandOf(task), EntryAt(task.Address));
  }
}

// Rows waiting for their group's release, and rows whose release failed, are not polled. A failed
// "ms" shows no answer, and an answer other than 1 shows idle. A waiting part is read at once and
// the row stays waiting. The group's cycle clock starts at its first found part or first failed
// query.
void TLoop::PollDevice(std::size_t index) {
  TProductionRow& row = run_.Rows[index];
  if (row.State == kRowWaiting || row.State == kRowReleaseFailed) {
    return;
  }
  TDeviceGroup& group = *row.Group;
  int state = kRowNoAnswer;
  if (link_.QueryCommand(row.Entry->Address, "ms")) {
    state = kRowIdle;
    // Only a plain 1 says a measurement waits; anything else is taken as
    // nothing waiting rather than as a part to fetch.
    TReplyBuffer reply;
    reply.SetReply(ReplyText());
    int64_t waiting = 0;
    if (ParseCount(reply.NextToken(), waiting) && waiting == 1) {
      if (group.StartTime == 0) {
        group.StartTime = Now();
      }
      ReadData(index);
      state = kRowWaiting;
    }
  } else if (group.StartTime == 0) {
    group.StartTime = Now();
  }
  ShowState(index, state);
}

// The row goes to reading and back to waiting through OnUi. The closing block runs whatever failed
// in between, so busy is always cleared and Pending drops by one at most.
void TLoop::ReadData(std::size_t index) {
  LogTrace("TLoop.ReadData");
  TProductionRow& row = run_.Rows[index];
  TDeviceEntry& entry = *row.Entry;
  entry_ = &entry;
  pollIndex_ = index;
  const uint32_t start = Now();
  fileName_.clear();
  readDuration_ = 0.0;
  curveDuration_ = 0.0;

  // The context is copied per measurement, so the callbacks added below never reach options_.
  TProtocolContext context = options_.Protocol;
  if (context.Ticks == nullptr) {
    context.Ticks = options_.Ticks;
  }
  // The settings are the UI thread's.
  if (TUserIni* userIni = context.UserIni) {
    // The writer calls this on the poll thread; the user settings are written only on the UI
    // thread.
    context.LearnTiming = [this, userIni](int baudIndex, double timing) {
      OnUi([&] { userIni->SetTiming(baudIndex, timing); });
    };
  }
  OnUi([&] {
    host_.SetBusy(true);
    row.State = kRowReading;
    host_.ShowRowState(static_cast<int>(index), kRowReading);
    // The auxiliary channel may have replaced them meanwhile.
    context.UserName = run_.UserName;
    entry.RemarkOverride = row.RemarkOverride;
  });
  int retries = 0;
  // Returning true makes the writer repeat the whole transfer. retries keeps the last attempt
  // number for the summary logged after writing.
  context.RetryCurve = [&](int attempt) {
    // Only an instrument held by ready mode still has the same part; with
    // "Abbruch bei Fehler" the measurement is given up already.
    if (!row.ReadyMode || abort_ || attempt > options_.CurveRetries) {
      return false;
    }
    retries = attempt;
    LogMessage(kLevelNotice, "TLoop.ReadData: curve of " + entry.SerialNumber + " broken (" +
                                 QStringToAnsi(ErrorCodeText(entry.ErrorBits)) +
                                 "), whole transfer again, attempt " + std::to_string(attempt));
    return true;
  };

  TQueries queries(*this, entry);
  TProtocolWriter writer(queries, entry, std::move(context));
  queries.SetResultPhase(true);
  const bool resultRead = writer.ReadResult();
  queries.SetResultPhase(false);
  // The result phase is switched off before any further query, so later reads stop on abort_ and
  // report their own errors.
  if (!resultRead) {
    // The instrument may have let the part go already; say so rather than
    // lose it unseen.
    ReportDeviceError(queries.ResultCommand(), &entry, true);
  } else {
    WatchCounter(row, queries.ResultCommand(), queries.ResultReply());
    TProtocolStatus status = writer.PrepareFile();
    if (status != TProtocolStatus::Written) {
      // errno is read at once, before logging can change it.
      const int error = errno;
      LogMessage(kLevelError,
                 "TLoop.ReadData: folder for " + entry.SerialNumber + ": " + ErrnoText(error));
      AddMessage(2, ProtocolStatusText(TProtocolStatus::FolderFailed));
    } else {
      // Cleared so that an abort left over from an earlier measurement does not stop this
      // protocol's reads.
      abort_ = false;
      const int32_t lastProgram = entry.LastProgram;
      // Zeroed so that a failure which sets no errno does not report a stale code.
      errno = 0;
      status = writer.WriteProtocol();
      const int error = errno;
      fileName_ = writer.FileName();
      // Example: success on attempt 2 means three transfers in all. This is logged as a notice if
      // both curve error bits are clear, and as a warning otherwise.
      if (retries > 0) {
        const bool whole =
            (entry.ErrorBits & ((1u << kErrorCurveHeader) | (1u << kErrorCurveData))) == 0;
        LogMessage(whole ? kLevelNotice : kLevelWarning,
                   "TLoop.ReadData: curve of " + entry.SerialNumber +
                       (whole ? " recovered by transfer " : " still broken after transfer ") +
                       std::to_string(retries + 1));
      }
      // A generation-0 instrument whose curve was not read gets its program reselected.
      if (Generation(entry) == 0 && !writer.CurveRead()) {
        link_.ReselectProgram(entry.Address);
      }
      if (status != TProtocolStatus::Written) {
        LogMessage(kLevelError, "TLoop.ReadData: cannot write " + Utf8ToAnsi(fileName_) + ": " +
                                    ErrnoText(error));
        AddMessage(2, ProtocolStatusText(TProtocolStatus::FolderFailed));
      } else {
        // A program change resets the charts when the instrument's chart kind is 1.
        if (writer.Reply().Program != lastProgram) {
          OnUi([&] {
            if (host_.ChartFor(entry) == 1) {
              host_.ResetCharts();
            }
          });
        }
        abort_ = false;
        curveDuration_ = writer.CurveDuration();
        // Masking the tick difference keeps the elapsed time correct across a wrap of the clock;
        // dividing by 1000 gives seconds.
        readDuration_ = ((Now() - start) & kTickMask) / 1000.0;
        ProcessData(writer);
      }
    }
  }

  // Pending never goes below zero; at zero ReleaseGroup may release the group.
  if (row.Group->Pending > 0) {
    --row.Group->Pending;
  }
  OnUi([&] {
    row.State = kRowWaiting;
    host_.ShowRowState(static_cast<int>(index), kRowWaiting);
    host_.SetBusy(false);
  });
}

// A part that never reached the PC shows as a jump of the piece counter.
void TLoop::WatchCounter(TProductionRow& row, const std::string& command,
                         const std::string& reply) {
  // The counter is the third token of a "br" reply and the first token of any other. Example:
  // after 41, a reply of 44 reports parts 42 to 43 as lost (kind 4). A reply of 10 reports a reset
  // (kind 5). A reply of 41 or 42 reports nothing.
  TReplyBuffer buffer;
  buffer.SetReply(reply);
  const int position = command == "br" ? 3 : 1;
  std::string token;
  for (int i = 0; i < position; ++i) {
    token = buffer.NextToken();
  }
  const TDeviceEntry& entry = *row.Entry;
  int64_t counter = 0;
  if (!ParseCount(token, counter)) {
    // Without it the next comparison would report a gap that is none.
    LogMessage(kLevelWarning, "TLoop.ReadData: no piece counter in \"" + reply + "\" (" + command +
                                  ") of " + entry.SerialNumber);
    row.CounterKnown = false;
    return;
  }
  // The first counter after the start, or after an unreadable one, is only stored.
  if (row.CounterKnown) {
    if (counter > row.LastCounter + 1) {
      AddMessage(4, LostPartsText(row.LastCounter + 1, counter - 1, entry.StationName));
    } else if (counter < row.LastCounter) {
      AddMessage(5, CounterResetText(row.LastCounter, counter, entry.StationName));
    }
  }
  row.CounterKnown = true;
  row.LastCounter = counter;
}

void TLoop::ProcessData(TProtocolWriter& writer) {
  LogTrace("TLoop.ProcessData");
  TDeviceEntry& entry = *entry_;
  // ClearDone lets each action call run once more for this measurement, however many rules name
  // it.
  keepFile_ = false;
  ++entry.MeasurementCount;
  actions_.ClearDone();

  // Plug-ins first: what they write must be under the checksum.
  DoActionList(kActionPlugin);
  // FileGone is reported as kind 4 and any other failure as kind 2. The later steps still run with
  // the same fileName_.
  const TProtocolStatus finished = writer.FinishProtocol();
  if (finished != TProtocolStatus::Written) {
    const int error = errno;
    LogMessage(kLevelError, "TLoop.ProcessData: cannot finish " + Utf8ToAnsi(fileName_) + ": " +
                                ErrnoText(error));
    AddMessage(finished == TProtocolStatus::FileGone ? 4 : 2, ProtocolStatusText(finished));
  }
  OnUi([&] {
    const int chart = host_.ChartFor(entry);
    if (chart == 1 || chart == 2) {
      host_.ShowProtocol(fileName_, chart);
    }
  });

  DoActionList(kActionPrintPage);
  DoActionList(kActionPrintList);
  DoActionList(kActionPrintFamily);

  // Cells and the sample text are built on this thread; the UI work below only passes them on.
  const TRowCells cells =
      CellsOf(entry, readDuration_, curveDuration_, options_.CheckData, options_.DataNotice);
  const QString sample = SampleResultText(entry.Address, writer.Reply().Program,
                                          entry.MeasurementResult, entry.ErrorBits, fileName_);
  OnUi([&] {
    ++run_.MeasurementCount;
    host_.ShowStatus(1, MeasurementCountText(run_.MeasurementCount));
    CountDaily(entry);
    host_.SendSpontaneous(3, sample);
    host_.ShowRowCells(static_cast<int>(pollIndex_), cells);
    // The size message needs both the row warning (CheckData and DataNotice) and a count of at
    // least DataWarn.
    if (cells.CurveValuesWarning && entry.CurveValueCount >= options_.DataWarn) {
      host_.AddMessage(
          5, CurveSizeText(entry.CurveValueCount, entry.Component, entry.StationName, fileName_));
    }
    if (entry.ErrorBits != 0) {
      host_.AddMessage(
          4, IncompleteText(entry.ErrorBits, entry.Component, entry.StationName, fileName_));
    }
    if (host_.ChartFor(entry) == 1) {
      host_.RefreshStatistics(entry);
    }
  });

  CheckDisk();

  // Only keep actions decide whether the file survives; without one it is deleted. A false return
  // with no error means the file was already gone, which is not logged.
  DoActionList(kActionKeep);
  DoActionList(kActionKeepShow);
  if (!keepFile_) {
    std::error_code error;
    if (!std::filesystem::remove(fileName_, error) && error) {
      LogMessage(kLevelWarning, "TLoop.ProcessData: cannot delete " + Utf8ToAnsi(fileName_) + ": " +
                                    error.message());
    }
  }
}

// Skipped when the check is disabled, or when the data folder is unset or not a directory.
// diskState_ carries the previous verdict into JudgeDisk, and a stop verdict asks the host to
// stop.
void TLoop::CheckDisk() {
  if (!options_.CheckDisk) {
    return;
  }
  const std::string& folder = options_.Protocol.DataFolder;
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    return;
  }
  TDiskUsage system;
  // An injected IDiskUsage replaces the system one.
  IDiskUsage& disk = options_.Disk != nullptr ? *options_.Disk : system;
  uint64_t total = 0;
  uint64_t free = 0;
  std::string drive;
  if (!disk.Usage(folder, total, free, drive)) {
    LogMessage(kLevelWarning, "TLoop.CheckDisk: cannot examine " + Utf8ToAnsi(folder));
    return;
  }
  const TDiskVerdict verdict = JudgeDisk(diskState_, total, free, QString::fromStdString(drive),
                                         options_.DiskWarn, options_.DiskStop);
  diskState_ = verdict.State;
  OnUi([&] {
    if (verdict.MessageKind != 0) {
      host_.AddMessage(verdict.MessageKind, verdict.Message);
    }
    if (!verdict.Status.isEmpty()) {
      host_.ShowStatus(2, verdict.Status);
    }
    if (verdict.Stop) {
      host_.RequestStop();
    }
  });
}

// Several rules may name the same call; DoActionCall runs it at most once per measurement.
void TLoop::DoActionList(int kind) {
  LogTrace("TLoop.DoActionList", kind);
  const TDeviceEntry& entry = *entry_;
  for (const TActionRule& rule : actions_.Rules()) {
    if (rule.Kind == kind && rule.Applies(entry.MeasurementResult, entry.MeasurementCount)) {
      DoActionCall(rule.CallIndex);
    }
  }
}

// An index outside the call list is ignored. Keep, keep-and-show and print-family keep the file;
// page and list printing do not.
void TLoop::DoActionCall(int index) {
  LogTrace("TLoop.DoActionCall", index);
  std::vector<TActionCall>& calls = actions_.Calls();
  if (index < 0 || static_cast<std::size_t>(index) >= calls.size()) {
    return;
  }
  TActionCall& call = calls[static_cast<std::size_t>(index)];
  if (call.Done) {
    return;
  }
  call.Done = true;
  switch (call.Kind) {
    case kActionKeep:
      keepFile_ = true;
      break;
    case kActionKeepShow:
      keepFile_ = true;
      OnUi([&] { host_.ShowDataFile(fileName_); });
      break;
    case kActionPrintPage:
      OnUi([&] { host_.PrintProtocol(fileName_, 1); });
      break;
    case kActionPrintList:
      OnUi([&] { host_.PrintProtocol(fileName_, 2); });
      break;
    case kActionPrintFamily:
      keepFile_ = true;
      OnUi([&] { host_.PrintProtocol(fileName_, 3); });
      break;
    case kActionPlugin: {
      TPlugin* plugin = call.Plugin.get();
      if (plugin == nullptr) {
        break;
      }
      QString notice;
      auto execute = [&] {
        plugin->CallExecute(fileName_, std::string());
        notice = plugin->TakeNotice();
      };
      if (plugin->Kind() == TPluginKind::Library) {
        // A library runs in this process on the UI thread; if it never
        // comes back, the log at least names it.
        handOver_.Run(execute, options_.HangReportMs, [&] {
          LogMessage(kLevelWarning, "TLoop.DoActionCall: plug-in \"" + Utf8ToAnsi(plugin->Name()) +
                                        "\" holds the user interface for more than " +
                                        std::to_string(options_.HangReportMs) + " ms");
        });
      } else {
        // Other plug-in kinds run here on the poll thread.
        execute();
      }
      // A plug-in's notice becomes a kind 4 message.
      if (!notice.isEmpty()) {
        AddMessage(4, notice);
      }
      break;
    }
    default:
      break;
  }
}

// Runs only once no member has a part left to read (Pending is 0). Members of generation 1 and
// later get "rf". A fresh member gets up to three reported tries; a member that failed before gets
// one unreported try.
void TLoop::ReleaseGroup(std::size_t index) {
  TDeviceGroup* group = run_.Rows[index].Group;
  if (group == nullptr || group->Pending > 0) {
    return;
  }
  int failures = 0;
  std::vector<std::pair<std::size_t, int>> states;
  int master = -1;
  for (std::size_t i = 0; i < run_.Rows.size(); ++i) {
    const TProductionRow& member = run_.Rows[i];
    if (member.Group != group) {
      continue;
    }
    const TDeviceEntry& entry = *member.Entry;
    // The member whose serial number equals the group name shows the cycle time.
    if (entry.SerialNumber == group->Name) {
      master = static_cast<int>(i);
    }
    int state = kRowIdle;
    // Generation 0 knows no ready mode: nothing holds it.
    if (Generation(entry) >= 1) {
      bool released = false;
      if (member.State == kRowReleaseFailed) {
        released = link_.SendCommand(entry.Address, "rf");
      } else {
        for (int attempt = 0; attempt < kReleaseAttempts && !released; ++attempt) {
          released = SendChecked(entry.Address, "rf", &entry);
        }
      }
      if (!released) {
        state = kRowReleaseFailed;
        ++failures;
      }
    }
    states.emplace_back(i, state);
  }
  QString cycle;
  // No start time means the group saw neither a part nor a failed query, so no cycle time is
  // shown.
  if (group->StartTime != 0) {
    cycle = SecondsText(((Now() - group->StartTime) & kTickMask) / 1000.0);
  }
  group->StartTime = 0;
  // Failed members are left out of Pending, because PollDevice skips release-failed rows and could
  // never count them down. Example: three members with one failure gives Pending 2. Once the other
  // two are read, the group is released again and the failed member is retried.
  group->Pending = group->Members - failures;
  OnUi([&] {
    for (const auto& [i, state] : states) {
      TProductionRow& member = run_.Rows[i];
      if (member.State != state) {
        member.State = state;
        host_.ShowRowState(static_cast<int>(i), state);
      }
    }
    if (master >= 0 && !cycle.isEmpty()) {
      host_.ShowCycleTime(master, cycle);
    }
  });
}

// Nothing is sent while abort_ is set. A failed query is reported and may set abort_.
bool TLoop::QueryChecked(int address, const std::string& command, const TDeviceEntry* entry) {
  if (abort_) {
    return false;
  }
  if (link_.QueryCommand(address, command)) {
    return true;
  }
  ReportDeviceError(command, entry);
  return false;
}

bool TLoop::SendChecked(int address, const std::string& command, const TDeviceEntry* entry) {
  if (link_.SendCommand(address, command)) {
    return true;
  }
  ReportDeviceError(command, entry);
  return false;
}

// A negative result is an error and is reported against the block command "gv".
int TLoop::NextBlockChecked(const TDeviceEntry* entry) {
  const int result = link_.ReceiveNextBlock();
  if (result < 0) {
    ReportDeviceError("gv", entry);
  }
  return result;
}

// With always set, any code but kLinkNoError is reported and abort_ is left alone. Otherwise only
// link errors are reported, and they set abort_ when AbortOnError is on.
void TLoop::ReportDeviceError(const std::string& command, const TDeviceEntry* entry, bool always) {
  const int code = link_.LastLinkResult();
  if (always ? code == kLinkNoError : !IsLinkError(code)) {
    return;
  }
  if (!always && options_.AbortOnError) {
    abort_ = true;
  }
  AddMessage(3, DeviceErrorText(entry, code, command));
}

void TLoop::OnUi(const std::function<void()>& work) {
  handOver_.Run(work);
}

void TLoop::AddMessage(int kind, const QString& text) {
  OnUi([&] { host_.AddMessage(kind, text); });
}

// An unchanged state causes no UI call; a new state is written on the UI thread.
void TLoop::ShowState(std::size_t index, int state) {
  TProductionRow& row = run_.Rows[index];
  if (row.State == state) {
    return;
  }
  OnUi([&] {
    row.State = state;
    host_.ShowRowState(static_cast<int>(index), state);
  });
}

// Returns the first row with that address, or null when there is none.
const TDeviceEntry* TLoop::EntryAt(int address) const {
  for (const TProductionRow& row : run_.Rows) {
    if (row.Entry != nullptr && row.Entry->Address == address) {
      return row.Entry;
    }
  }
  return nullptr;
}

int TLoop::Generation(const TDeviceEntry& entry) const {
  return DeviceGeneration(entry, options_.Protocol.GenerationFallback);
}

// Group start times use 0 for "not started"; a reading of 0 is moved by a
// millisecond.
uint32_t TLoop::Now() const {
  const uint32_t now = TickNow(options_.Ticks != nullptr ? *options_.Ticks : SystemTickClock());
  return now == 0 ? 1 : now;
}

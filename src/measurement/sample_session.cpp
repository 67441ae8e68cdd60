/*
 * Runs a measurement for a window or for a tool without one. StartSampling reads the settings,
 * opens the link, turns each active and verified instrument into a grouped production row and
 * creates the acquisition thread; the first unpause, from Showing, starts that thread. While it
 * runs, the loop calls the ILoopHost methods on the UI thread, and each such call counts in
 * hostDepth_, so Close can tell it is nested inside one and must defer. Close stops the thread and
 * waits for it while events keep flowing, then ExitDevices takes the instruments out of ready mode
 * and closes the link.
 */
#include "measurement/sample_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "comm/link.h"
#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "devices/device_entry.h"
#include "devices/device_verify.h"
#include "devices/identification.h"
#include "measurement/loop.h"
#include "measurement/loop_text.h"
#include "measurement/plugin_runner.h"
#include "platform/log_message.h"
#include "platform/thread_handover.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/program_setup.h"

namespace {

// An entry heads its own group when its GroupMaster is empty or equals its own serial number.
bool OwnMaster(const TDeviceEntry& entry) {
  return entry.GroupMaster.empty() || entry.GroupMaster == entry.SerialNumber;
}

// The group an entry joins: its master's, or its own when it has none.
std::string GroupNameOf(const TDeviceEntry& entry) {
  return OwnMaster(entry) ? entry.SerialNumber : entry.GroupMaster;
}

// An empty token fails at once; otherwise the whole token must read as a 64-bit integer, e.g.
// "1042" gives 1042 and true, "12x" gives false and sets value to 0.
bool ParseCounter(const std::string& token, int64_t& value) {
  if (token.empty()) {
    return false;
  }
  bool ok = false;
  value = QString::fromStdString(token).toLongLong(&ok);
  return ok;
}

QString StationOf(const TDeviceEntry& entry) {
  return AnsiToQString(entry.StationName);
}

// A discarded part whose piece counter nobody told.
QString UnknownLossText(const TDeviceEntry& entry) {
  return FormatIndexed(
      Translate(QStringLiteral("Messungen verloren: Stückzähler unbekannt  --  Station \"%0:s\"")),
      {StationOf(entry)});
}

// Delay before retrying a Close that was asked for from inside a call of the loop, giving that
// call time to return.
constexpr int kDeferredCloseMs = 50;

// Marks the time spent inside a call of the loop.
class THostCall {
 public:
  // Raises the depth on entry and lowers it on every way out of the scope, so hostDepth_ is above
  // zero while a host call is on the stack.
  explicit THostCall(int& depth) : depth_(depth) { ++depth_; }
  ~THostCall() { --depth_; }
  // A copy would lower the depth a second time.
  THostCall(const THostCall&) = delete;
  THostCall& operator=(const THostCall&) = delete;

 private:
  int& depth_;
};

// Milliseconds since the first call, from a timer started once by the static initialiser; only
// differences are used, as for the running time.
int64_t SystemMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return timer.elapsed();
}

}  // namespace

// Copies what a run needs from the current setup. The operator name and the generation fallback go
// both into the session fields and into the protocol options, and the protocol always runs in
// acquisition mode. The runner is left unset; StartSampling fills it.
TSampleSettings SampleSettingsOf(const TProgramSetup& setup, TUserIni* userIni) {
  const TProgramSettings& program = setup.Settings();
  const TManualOptions& manual = setup.Manual();
  TSampleSettings settings;
  settings.Actions = program.Actions;
  settings.PluginFolder = setup.Folders().PluginFolder;
  settings.UserName = program.User.UserName;
  settings.GenerationFallback = manual.Fallback;
  settings.PluginTimeout = manual.PluginTimeout;
  settings.History = program.History;
  settings.Colors = CurveColorsFrom(program);
  TLoopOptions& loop = settings.Loop;
  loop.Protocol.Mode = TProtocolMode::Acquisition;
  loop.Protocol.DataFolder = setup.Folders().DataFolder;
  loop.Protocol.UserName = program.User.UserName;
  loop.Protocol.ReadOnly = program.ReadOnly;
  loop.Protocol.GenerationFallback = manual.Fallback;
  loop.Protocol.UserIni = userIni;
  loop.Protocol.BaudIndex = program.Baud1;
  loop.AbortOnError = setup.LinkConfig().AbortOnError;
  loop.CheckDisk = program.CheckDisk;
  loop.DiskWarn = program.DiskWarn;
  loop.DiskStop = program.DiskStop;
  loop.CheckData = program.CheckData;
  loop.DataNotice = program.DataNotice;
  loop.DataWarn = program.DataWarn;
  loop.CurveRetries = manual.CurveRetries;
  return settings;
}

// Negative input counts as zero. Minutes are padded to two digits only when hours are shown: 75 s
// gives "1:15", and 3725 s gives hours 1, minutes 2, seconds 5, so "1:02:05".
QString RunningTimeText(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds / 60 % 60;
  const QString rest = QStringLiteral("%1:%2")
                           .arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(rest) : rest;
}

// Both text models get two columns with their caption functions, and ResetStatus fills the four
// panels so they have text before any run.
TSampleSession::TSampleSession(TSampleContext context, QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      handOver_(std::make_unique<TThreadHandOver>()),
      messages_(2, &MessageHeader),
      actionRows_(2, &ActionHeader) {
  ResetStatus();
}

TSampleSession::~TSampleSession() {
  // A run still alive is closed, so the thread is stopped and waited for before the members it
  // uses are destroyed.
  if (loop_ != nullptr || run_ != nullptr) {
    Close();
  }
}

QString TSampleSession::TitleText() const {
  return Translate(QStringLiteral("Messbetrieb"));
}

QString TSampleSession::ActionsCaption() const {
  return actions_.PageCaption();
}

QString TSampleSession::StatusText(int panel) const {
  // Panels 0..3 exist; any other number gives an empty string.
  return panel >= 0 && panel < 4 ? status_[panel] : QString();
}

void TSampleSession::SetStatus(int panel, const QString& text) {
  if (panel < 0 || panel >= 4) {
    return;
  }
  status_[panel] = text;
  emit StatusChanged(panel, text);
}

void TSampleSession::ResetStatus() {
  SetStatus(0, QStringLiteral("0:00"));
  SetStatus(1, Translate(QStringLiteral("Keine Messungen")));
  SetStatus(2, Translate(QStringLiteral("Plattenkapazität unbekannt")));
  SetStatus(3, Translate(QStringLiteral("Keine Meldungen")));
}

int64_t TSampleSession::NowMs() const {
  return context_.NowMs ? context_.NowMs() : SystemMs();
}

int TSampleSession::Generation(const TDeviceEntry& entry) const {
  return DeviceGeneration(entry, settings_.GenerationFallback);
}

// Refused while a loop exists or a close is in progress. The thread is created here but not
// started: started_ and paused_ are cleared, and the start happens at the first SetPaused(false),
// which Showing calls.
bool TSampleSession::StartSampling() {
  if (loop_ != nullptr || closing_) {
    return false;
  }
  LogTrace("TSampleForm.StartSampling");
  SetBusy(true);
  if (context_.ClearShowStatus) {
    context_.ClearShowStatus();
  }
  ResetStatus();
  stopTag_ = false;
  tickTag_ = 0;
  if (!InitDevices()) {
    // Whatever was prepared (ready mode, printing, the link) goes back.
    ExitDevices();
    run_.reset();
    SetBusy(false);
    return false;
  }
  // The loop gets a copy of the run options with the plugin runner and the run's operator name
  // filled in.
  TLoopOptions options = settings_.Loop;
  options.Runner = runner_.get();
  options.Protocol.UserName = run_->UserName;
  loop_ = std::make_unique<TLoop>(Link(), *run_, actions_, *this, *handOver_, options);
  started_ = false;
  paused_ = false;
  // With a view, showing is the window's business, and Showing follows once it has appeared;
  // without one, Showing runs at once.
  if (view_ != nullptr) {
    view_->ShowWindow();
  } else {
    Showing();
  }
  return true;
}

void TSampleSession::Showing() {
  // Only once per run; it sets the start of the running time and restarts the tick phase before
  // unpausing.
  if (loop_ == nullptr || running_) {
    return;
  }
  running_ = true;
  startMs_ = NowMs();
  tickTag_ = 0;
  SetPaused(false);
  SetBusy(false);
  emit RunningChanged(true);
}

void TSampleSession::SetPaused(bool paused) {
  // A stopping thread must be able to run to its end.
  if (loop_ == nullptr || (closing_ && paused)) {
    return;
  }
  // The loop's pause flag is set before a first start, so the thread begins in the requested
  // state.
  paused_ = paused;
  loop_->SetPaused(paused);
  // Only the first unpause starts the thread; later ones just release the loop.
  if (!paused && !started_) {
    started_ = true;
    loop_->start();
  }
  if (paused) {
    SendSpontaneous(5, QStringLiteral("Sampling paused."));
  } else {
    SendSpontaneous(6, QStringLiteral("Sampling active."));
  }
  // Mode 2 means paused and 1 running, the same numbers RemoteControl reads back.
  if (context_.SetSampleMode) {
    context_.SetSampleMode(paused ? 2 : 1);
  }
  emit PausedChanged(paused);
}

void TSampleSession::Close() {
  // Nothing happens while already closing or when there is neither a loop nor a run.
  if (closing_ || (loop_ == nullptr && run_ == nullptr)) {
    return;
  }
  if (hostDepth_ > 0) {
    // Asked from inside a hand-over (a box it shows, the host's channel):
    // the thread waits for that hand-over to return, so waiting for the
    // thread here would never end. Stop it now, finish once unwound.
    running_ = false;
    if (loop_ != nullptr) {
      loop_->Stop();
    }
    // Several nested requests schedule only one retry timer.
    if (!closeDeferred_) {
      closeDeferred_ = true;
      QTimer::singleShot(kDeferredCloseMs, this, &TSampleSession::DeferredClose);
    }
    return;
  }
  LogTrace("TSampleForm.FormClose");
  // closing_ is set first, so StartSampling, SetPaused(true), RemoteControl and the host task
  // setters refuse while closing.
  closing_ = true;
  running_ = false;
  SetBusy(true);
  // The thread must run to its end.
  if (paused_) {
    SetPaused(false);
  }
  QCoreApplication::processEvents();
  if (loop_ != nullptr) {
    loop_->Stop();
    // A thread that was never started has nothing to wait for. The isFinished check skips the
    // local event loop when finished was already emitted, and wait() then joins the thread.
    if (started_) {
      // Hand-overs the thread is waiting for still run meanwhile.
      QEventLoop waiting;
      connect(loop_.get(), &QThread::finished, &waiting, &QEventLoop::quit);
      if (!loop_->isFinished()) {
        waiting.exec();
      }
      loop_->wait();
    }
    loop_.reset();
  }
  started_ = false;
  paused_ = false;
  // The thread has ended before this, so ExitDevices sends its commands and closes the link
  // without the loop using it.
  ExitDevices();
  run_.reset();
  stopTag_ = false;
  closing_ = false;
  SetBusy(false);
  SendSpontaneous(4, QStringLiteral("Sampling off."));
  emit RunningChanged(false);
}

void TSampleSession::DeferredClose() {
  // The flag is cleared before Close, so a Close that finds itself nested again can schedule
  // another retry.
  closeDeferred_ = false;
  Close();
}

bool TSampleSession::RemoteControl(int kind) {
  // Without a SampleMode function the mode follows the session: 0 no loop, 2 paused, 1 running.
  const int mode = context_.SampleMode ? context_.SampleMode()
                   : loop_ == nullptr  ? 0
                   : paused_           ? 2
                                       : 1;
  LogTrace("TSampleForm.RemoteControl", kind, mode);
  if (closing_) {
    return false;
  }
  // With a view, the window is closed and that stops the session; without one, Close runs
  // directly.
  const auto close = [this] {
    if (view_ != nullptr) {
      view_->CloseWindow();
    } else {
      Close();
    }
    return true;
  };
  // Off accepts only kind 1 (start); running accepts 0 (stop) and 2 (pause); paused accepts 0 and
  // 1 (continue). Anything else returns false, e.g. kind 2 while paused.
  switch (mode) {
    case 0:
      return kind == 1 && StartSampling();
    case 1:
      if (kind == 0) {
        return close();
      }
      if (kind == 2) {
        SetPaused(true);
        return true;
      }
      return false;
    case 2:
      if (kind == 0) {
        return close();
      }
      if (kind == 1) {
        SetPaused(false);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// A pending stop request comes first: the session closes, beeps, shows a box and returns a tick
// with only the title. Otherwise ticks alternate between adding the paused suffix to the title and
// refreshing the running time, so with 500 ms ticks the time changes once a second.
TSampleSession::TTick TSampleSession::Tick() {
  TTick tick;
  tick.Title = TitleText();
  if (stopTag_) {
    stopTag_ = false;
    tickTag_ = 0;
    if (view_ != nullptr) {
      view_->CloseWindow();
    } else {
      Close();
    }
    if (context_.Prompts != nullptr) {
      context_.Prompts->Beep(TBeep::Warning);
      context_.Prompts->MessageBox(TitleText(), Translate(QStringLiteral("<X>")),
                                   TPromptIcon::Information, TPromptButtons::Ok);
    }
    return tick;
  }
  if (tickTag_ == 0) {
    tickTag_ = 1;
    if (paused_) {
      tick.Title += QLatin1Char(' ') + Translate(QStringLiteral("(Angehalten)"));
    }
  } else {
    tickTag_ = 0;
    // Integer division truncates: 61999 ms give 61 s, shown as "1:01".
    tick.RunningTime = RunningTimeText((NowMs() - startMs_) / 1000);
    SetStatus(0, tick.RunningTime);
  }
  return tick;
}

void TSampleSession::RequestStop() {
  // Only a flag and a signal: the close itself happens at the next Tick or in a listener, not
  // inside the loop's call.
  stopTag_ = true;
  emit StopWanted();
}

bool TSampleSession::InitDevices() {
  LogTrace("TSampleForm.InitDevices");
  // Settings are read again at each start, but the plugin runner is created once and kept, so its
  // timeout comes from the first start.
  settings_ = context_.Settings ? context_.Settings() : TSampleSettings();
  run_ = std::make_unique<TRunState>();
  rows_.Clear();
  if (runner_ == nullptr) {
    runner_ = std::make_unique<TPluginRunner>(settings_.PluginTimeout);
  }
  actions_.Setup(settings_.Actions, settings_.PluginFolder, runner_.get());
  FillActionRows(actionRows_, actions_);
  if (!actions_.KeepsProtocols()) {
    AddMessage(4, NoProtocolsKeptText());
  }
  messageMark_ = false;
  if (context_.BeginPrint) {
    context_.BeginPrint(true);
  }
  // When the link does not open, nothing is rolled back here; StartSampling calls ExitDevices.
  if (!Link().OpenLink(2, 0)) {
    // The link has said why; asking for every instrument would not help.
    return false;
  }
  const std::vector<TDeviceEntry*> entries =
      context_.Entries ? context_.Entries() : std::vector<TDeviceEntry*>();
  bool cancelled = false;
  // Masters are added in a first pass and members in a second, so a member's master already has
  // its row when PlaceRow looks for the group; a cancel ends both passes.
  for (const bool masters : {true, false}) {
    for (TDeviceEntry* entry : entries) {
      if (cancelled) {
        break;
      }
      if (entry != nullptr && entry->Active && OwnMaster(*entry) == masters) {
        cancelled = AddDevice(*entry) == kVerifyCancelled;
      }
    }
  }
  run_->UserName = settings_.UserName;
  // Success needs at least one added row and no cancel by the operator.
  return !cancelled && !run_->Rows.empty();
}

int TSampleSession::AddDevice(TDeviceEntry& entry) {
  LogTrace("TSampleForm.AddDevice", entry.SerialNumber);
  const int verified = context_.Verify ? context_.Verify(entry) : kVerifyNoEntry;
  // Any result other than a match is returned unchanged and no row is added.
  if (verified != kVerifyMatch) {
    return verified;
  }
  ResetRunTimeFields(entry);
  PlaceRow(entry);
  const auto found =
      std::find_if(run_->Rows.begin(), run_->Rows.end(),
                   [&entry](const TProductionRow& row) { return row.Entry == &entry; });
  TProductionRow& row = *found;

  if (Link().QueryCommand(entry.Address, "ms")) {
    // Only "1" means a finished part; anything else counts as nothing waiting.
    if (NextToken() == "1") {
      ClearWaiting(row);
    }
    if (Generation(entry) >= 1) {
      // ReadyMode records whether "sr 1" was accepted; ExitDevices sends "sr 0" to instruments of
      // the same generations.
      row.ReadyMode = SendChecked(entry, "sr 1");
    }
  }
  const int storage = StorageMode(entry);
  // Any storage mode short of the full mask adds a message naming the data not transferred.
  if (storage != static_cast<int>(kStorageModeMask)) {
    AddMessage(5, FormatIndexed(Translate(QStringLiteral(
                                    "Für Gerät \"%0:s\" werden nicht alle Daten übertragen: %1:s")),
                                {StationOf(entry), context_.StorageModeText
                                                       ? context_.StorageModeText(storage)
                                                       : StorageModeText(storage)}));
  }
  return kVerifyMatch;
}

void TSampleSession::PlaceRow(TDeviceEntry& entry) {
  // The group lives for this run only; the stored GroupMaster stays as the
  // operator set it.
  std::string name = GroupNameOf(entry);
  // last is the index of the group's last row so far; a group's rows stay next to each other, and
  // a new member goes right after them, e.g. rows [M, X] and a member of M give [M, m, X].
  int last = -1;
  for (int i = 0; i < static_cast<int>(run_->Rows.size()); ++i) {
    if (run_->Rows[static_cast<std::size_t>(i)].Group->Name == name) {
      last = i;
    }
  }
  if (last < 0) {
    // A master that takes no part leaves the entry a group of its own.
    name = entry.SerialNumber;
  }
  // Finds or creates the group record; a new group starts with one member that is still pending.
  TDeviceGroup* group = nullptr;
  for (TDeviceGroup& g : run_->Groups) {
    if (g.Name == name) {
      group = &g;
    }
  }
  if (group == nullptr) {
    group = &run_->Groups.emplace_back();
    group->Name = name;
    group->Members = 1;
    group->Pending = 1;
    group->StartTime = 0;
  } else {
    ++group->Members;
    ++group->Pending;
  }
  TProductionRow row;
  row.Entry = &entry;
  row.Group = group;
  row.State = kRowIdle;
  const int at = last < 0 ? static_cast<int>(run_->Rows.size()) : last + 1;
  run_->Rows.insert(run_->Rows.begin() + at, row);
  // entry.Group points to the entry itself unless the group's master has a row, in which case it
  // points to the master's entry.
  entry.Group = &entry;
  for (const TProductionRow& r : run_->Rows) {
    if (r.Group == group && r.Entry->SerialNumber == group->Name) {
      entry.Group = r.Entry;
    }
  }
  // The same index keeps the model's rows and run_->Rows aligned; the row is bold when the entry
  // is its group's master.
  rows_.Insert(at, StationOf(entry), entry.SerialNumber == group->Name);
}

void TSampleSession::ClearWaiting(TProductionRow& row) {
  TDeviceEntry& entry = *row.Entry;
  // Generations 0 and 1 cannot report the counter: the program is reselected and the loss is
  // reported as unknown.
  if (Generation(entry) <= 1) {
    Link().ReselectProgram(entry.Address);
    AddMessage(4, UnknownLossText(entry));
    return;
  }
  // When "br" fails, nothing is reported.
  if (!Link().QueryCommand(entry.Address, "br")) {
    return;
  }
  // The part is discarded, but not unseen: it counts as a gap, and its
  // counter is the baseline of the next.
  NextToken();
  NextToken();
  int64_t counter = 0;
  if (ParseCounter(NextToken(), counter)) {
    row.CounterKnown = true;
    row.LastCounter = counter;
    AddMessage(4, LostPartsText(counter, counter, entry.StationName));
  } else {
    AddMessage(4, UnknownLossText(entry));
  }
}

// Returns whether the command was sent; a message is added only when the failure code counts as a
// link error.
bool TSampleSession::SendChecked(const TDeviceEntry& entry, const std::string& command) {
  if (Link().SendCommand(entry.Address, command)) {
    return true;
  }
  const int code = Link().LastLinkResult();
  if (IsLinkError(code)) {
    AddMessage(3, DeviceErrorText(&entry, code, command));
  }
  return false;
}

void TSampleSession::ExitDevices() {
  LogTrace("TSampleForm.ExitDevices");
  // run_ may be null after a failed start, so its use is guarded.
  if (run_ != nullptr) {
    run_->UserName.clear();
  }
  if (context_.FinishPrint) {
    context_.FinishPrint(true);
  }
  if (run_ != nullptr) {
    for (const TProductionRow& row : run_->Rows) {
      // "sr 0" is sent only while the link is open; every entry's Group is cleared either way.
      if (Link().LinkOpen() && Generation(*row.Entry) >= 1) {
        Link().SendCommand(row.Entry->Address, "sr 0");
      }
      row.Entry->Group = nullptr;
    }
    run_->Rows.clear();
    run_->Groups.clear();
  }
  rows_.Clear();
  actions_.Clear();
  // The runner is supervised before the link is closed and the lists are emptied.
  if (runner_ != nullptr) {
    runner_->Supervise();
  }
  Link().CloseLink();
  actionRows_.Clear();
  messages_.Clear();
  messageMark_ = false;
}

bool TSampleSession::SetCommand(int address, const std::string& text) {
  LogTrace("TSampleForm.SetCommand", address, text);
  // Refused without a run or while closing; otherwise the run's task list decides whether it
  // accepts the task.
  if (run_ == nullptr || closing_) {
    return false;
  }
  return run_->Tasks.SetCommand(address, text);
}

bool TSampleSession::SetProgramm(int address, int number) {
  LogTrace("TSampleForm.SetProgramm", address, number);
  if (run_ == nullptr || closing_) {
    return false;
  }
  return run_->Tasks.SetProgramm(address, number);
}

bool TSampleSession::SetContainerA(int address, const std::string& text) {
  LogTrace("TSampleForm.SetContainerA", address, text);
  if (run_ == nullptr || closing_) {
    return false;
  }
  return run_->Tasks.SetContainerA(address, text);
}

bool TSampleSession::SetContainerB(int address, const std::string& text) {
  LogTrace("TSampleForm.SetContainerB", address, text);
  if (run_ == nullptr || closing_) {
    return false;
  }
  return run_->Tasks.SetContainerB(address, text);
}

bool TSampleSession::SetRemark(int address, const std::string& text) {
  LogTrace("TSampleForm.SetRemark", address, text);
  if (run_ == nullptr || closing_) {
    return false;
  }
  // Every row with the address gets the remark; the result is true even when none matches.
  for (TProductionRow& row : run_->Rows) {
    if (row.Entry != nullptr && row.Entry->Address == address) {
      row.RemarkOverride = text;
    }
  }
  return true;
}

bool TSampleSession::SetUserName(const std::string& text) {
  LogTrace("TSampleForm.SetUserName", text);
  if (run_ == nullptr || closing_) {
    return false;
  }
  run_->UserName = text;
  return true;
}

void TSampleSession::ShowRowState(int row, int state) {
  // Counts as a host call, so a Close asked for from a view reacting to this change is deferred.
  const THostCall call(hostDepth_);
  rows_.SetState(row, state);
}

void TSampleSession::ShowRowCells(int row, const TRowCells& cells) {
  const THostCall call(hostDepth_);
  rows_.SetCells(row, cells);
}

void TSampleSession::ShowCycleTime(int row, const QString& text) {
  const THostCall call(hostDepth_);
  rows_.SetCycleTime(row, text);
}

// Beeps, logs, and appends the local short date and time with the text, using the kind as the
// row's tag; panel 3 then shows the count, e.g. "%d" becomes 3 after the third message.
void TSampleSession::AddMessage(int kind, const QString& text) {
  const THostCall call(hostDepth_);
  if (context_.Prompts != nullptr) {
    context_.Prompts->Beep();
  }
  LogMessage(kind, QStringToAnsi(text));
  messages_.Append({QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat), text},
                   kind);
  messageMark_ = true;
  SetStatus(3, Translate(QStringLiteral("%d Meldungen"))
                   .replace(QStringLiteral("%d"), QString::number(messages_.rowCount())));
  emit MessageAdded(kind, text);
}

void TSampleSession::ShowStatus(int panel, const QString& text) {
  const THostCall call(hostDepth_);
  SetStatus(panel, text);
}

int TSampleSession::ChartFor(const TDeviceEntry& entry) const {
  // Without a view every entry gets chart 0.
  return view_ != nullptr ? view_->ChartFor(entry) : 0;
}

void TSampleSession::ShowProtocol(const std::string& file, int chart) {
  const THostCall call(hostDepth_);
  if (view_ != nullptr) {
    view_->ShowProtocol(file, chart);
  }
}

void TSampleSession::ResetCharts() {
  const THostCall call(hostDepth_);
  if (view_ != nullptr) {
    view_->ResetCharts();
  }
}

void TSampleSession::RefreshStatistics(const TDeviceEntry& entry) {
  const THostCall call(hostDepth_);
  if (view_ != nullptr) {
    view_->RefreshStatistics(entry);
  }
}

void TSampleSession::ShowDataFile(const std::string& file) {
  const THostCall call(hostDepth_);
  if (context_.ShowDataFile) {
    context_.ShowDataFile(file);
  }
}

bool TSampleSession::PrintProtocol(const std::string& file, int kind) {
  const THostCall call(hostDepth_);
  // False when no print function is given.
  return context_.PrintProtocol && context_.PrintProtocol(file, kind, true);
}

void TSampleSession::SendSpontaneous(int kind, const QString& text) {
  const THostCall call(hostDepth_);
  if (context_.SendSpontaneous) {
    context_.SendSpontaneous(kind, text);
  }
}

void TSampleSession::SetBusy(bool busy) {
  // Keeps no state; only tells listeners.
  emit BusyChanged(busy);
}

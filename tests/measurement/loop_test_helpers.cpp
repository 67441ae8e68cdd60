/*
 * Builds an in-process measurement run for the loop tests. TLoopRig owns a simulated bus, a fake
 * tick clock, a link whose port is a TRecordingPort, the run's rows and groups, the action list, a
 * TRecordingHost and a TFakeDisk, and creates the TLoop over them. Frames the port sends in
 * request layout are parsed into TSentLog, which the loop's thread writes and the test's thread
 * reads under a mutex. The host appends every window call to Calls and counts those not made on
 * the application's main thread. Tests add instruments, then rows, then call MakeLoop, and either
 * drive one PollCycle through MeasureAndCycle or start the thread and wait with WaitFor.
 */
#include "loop_test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "comm/link_machine.h"
#include "common/ini_store.h"
#include "devices/identification.h"
#include "support/system_times.h"

namespace sim = trivalon::sim;
namespace fs = std::filesystem;

namespace loop_test {

// Called from whichever thread sends, so every access to sent_ takes the same lock.
void TSentLog::Add(TSent sent) {
  std::lock_guard guard(lock_);
  sent_.push_back(std::move(sent));
}

// Returns a copy, so the caller can iterate while the loop's thread keeps appending.
std::vector<TSent> TSentLog::All() const {
  std::lock_guard guard(lock_);
  return sent_;
}

std::size_t TSentLog::Size() const {
  std::lock_guard guard(lock_);
  return sent_.size();
}

// A negative address selects every frame; From is an index into the whole log, so a Size() taken
// earlier marks where a later check starts.
std::vector<std::string> TSentLog::To(int address, std::size_t from) const {
  std::lock_guard guard(lock_);
  std::vector<std::string> commands;
  for (std::size_t i = from; i < sent_.size(); ++i) {
    if (address < 0 || sent_[i].Address == address) {
      commands.push_back(sent_[i].Command);
    }
  }
  return commands;
}

// Works on the copy from To, so it takes the lock only once. A command shorter than the prefix
// never matches, and the prefix "ms" counts both "ms" and any "ms ..." command.
int TSentLog::Count(int address, std::string_view prefix, std::size_t from) const {
  const std::vector<std::string> commands = To(address, from);
  return static_cast<int>(std::count_if(
      commands.begin(), commands.end(),
      [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
}

// A frame counts as a request when it has at least 8 bytes, kEot first and kStx at index 5. Its
// address is the two characters at indices 1 and 2, and its command runs from index 6 up to the
// last two bytes. A 12-byte frame yields the 4 command bytes at indices 6 to 9. Every frame,
// logged or not, still goes on to the simulated bus.
void TRecordingPort::Send(std::string_view bytes) {
  if (bytes.size() >= 8 && static_cast<uint8_t>(bytes[0]) == kEot &&
      static_cast<uint8_t>(bytes[5]) == kStx) {
    log_.Add({std::stoi(std::string(bytes.substr(1, 2))),
              std::string(bytes.substr(6, bytes.size() - 8))});
  }
  inner_.Send(bytes);
}

// Compares with the thread of the QCoreApplication instance, which has to exist before any call
// arrives. OnCall runs after the call is stored, so a hook that inspects Calls sees the current
// one.
void TRecordingHost::Record(TCall call) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    ++OffThread;
  }
  Calls.push_back(call);
  if (OnCall) {
    OnCall(call);
  }
}

void TRecordingHost::ShowRowState(int row, int state) {
  Record({"ShowRowState", row, state, {}, {}});
}

void TRecordingHost::ShowRowCells(int row, const TRowCells& cells) {
  // The cells are stored apart from Calls, which keeps only the row number.
  Cells.emplace_back(row, cells);
  Record({"ShowRowCells", row, 0, {}, {}});
}

void TRecordingHost::ShowCycleTime(int row, const QString& text) {
  Record({"ShowCycleTime", row, 0, text, {}});
}

void TRecordingHost::AddMessage(int kind, const QString& text) {
  Record({"AddMessage", kind, 0, text, {}});
}

void TRecordingHost::ShowStatus(int panel, const QString& text) {
  Record({"ShowStatus", panel, 0, text, {}});
}

void TRecordingHost::RequestStop() {
  Record({"RequestStop", 0, 0, {}, {}});
}

// The detail serial is checked first, so a serial equal to both gives chart 1. An empty serial
// never matches, and any other row gives 0.
int TRecordingHost::ChartFor(const TDeviceEntry& entry) const {
  if (!DetailSerial.empty() && entry.SerialNumber == DetailSerial) {
    return 1;
  }
  if (!PartnerSerial.empty() && entry.SerialNumber == PartnerSerial) {
    return 2;
  }
  return 0;
}

void TRecordingHost::ShowProtocol(const std::string& file, int chart) {
  Record({"ShowProtocol", chart, 0, {}, file});
}

void TRecordingHost::ResetCharts() {
  Record({"ResetCharts", 0, 0, {}, {}});
}

void TRecordingHost::RefreshStatistics(const TDeviceEntry& entry) {
  Record({"RefreshStatistics", 0, 0, {}, entry.SerialNumber});
}

void TRecordingHost::ShowDataFile(const std::string& file) {
  Record({"ShowDataFile", 0, 0, {}, file});
}

bool TRecordingHost::PrintProtocol(const std::string& file, int kind) {
  // Records whether the file was on disk at the moment of printing, and it always reports success.
  PrintedFileExisted.push_back(fs::exists(file));
  Record({"PrintProtocol", kind, 0, {}, file});
  return true;
}

void TRecordingHost::SendSpontaneous(int kind, const QString& text) {
  Record({"SendSpontaneous", kind, 0, text, {}});
}

void TRecordingHost::SetBusy(bool busy) {
  Record({"SetBusy", busy ? 1 : 0, 0, {}, {}});
}

std::vector<TRecordingHost::TCall> TRecordingHost::Of(const std::string& what) const {
  std::vector<TCall> found;
  for (const TCall& call : Calls) {
    if (call.What == what) {
      found.push_back(call);
    }
  }
  return found;
}

// Kind 0 returns the texts of every kind, in the order they arrived.
std::vector<QString> TRecordingHost::Messages(int kind) const {
  std::vector<QString> texts;
  for (const TCall& call : Of("AddMessage")) {
    if (kind == 0 || call.Number == kind) {
      texts.push_back(call.Text);
    }
  }
  return texts;
}

// Returns the states one row went through, in call order, for example {2, 3, 1} for a row that was
// processed once.
std::vector<int> TRecordingHost::StatesOf(int row) const {
  std::vector<int> states;
  for (const TCall& call : Of("ShowRowState")) {
    if (call.Number == row) {
      states.push_back(call.Value);
    }
  }
  return states;
}

bool TFakeDisk::Usage(const std::string&, uint64_t& totalBytes, uint64_t& freeBytes,
                      std::string& drive) {
  // Calls counts the queries, so a test can check how often the loop asked. Sizes are given in MB,
  // so the default 10000 MB reports 10485760000 bytes.
  ++Calls;
  totalBytes = TotalMb * 1048576;
  freeBytes = FreeMb * 1048576;
  drive = Drive;
  return true;
}

// The port factory wraps the bus, the clock and the sent log, so whatever the link sends to the
// instruments is recorded.
TLoopRig::TLoopRig() {
  link = std::make_unique<TLink>(
      [this] { return std::make_unique<TRecordingPort>(bus, clock, sent); }, prompts, clock);
  link->ConfigureLink({1, 1, 9600, 'N', true, false});
  // Retries as measurement operation opens the link.
  EXPECT_TRUE(link->OpenLink(2, 1));
  // One active rule with Sequence 1 and Storage 1 is installed by default, the same rule
  // KeepingSettings builds.
  run.UserName = "Meier";
  TActionRec keep;
  keep.Active = true;
  keep.Sequence = 1;
  keep.Storage = 1;
  SetRules({keep});
}

// The loop was created over link, run, actions and host, so it is stopped and destroyed before the
// actions are cleared and the link is closed.
TLoopRig::~TLoopRig() {
  if (loop) {
    loop->Stop();
    WaitFor([this] { return loop->isFinished() || !loop->isRunning(); });
  }
  loop.reset();
  actions.Clear();
  link->CloseLink();
}

// The serial is 58200 plus the address, so address 3 gives "58203". Program 0 carries a name,
// units, zoom and one window, and program 1 only a name.
sim::TSimInstrument& TLoopRig::AddInstrument(int address, int firmware, int family) {
  sim::TInstrumentConfig config;
  config.Identity.Family = family;
  config.Identity.SerialNumber = std::to_string(58200 + address);
  config.Identity.FirmwareVersion = firmware;
  config.Interface.Connection = 1;
  config.Interface.Address = address;
  config.Programs = {{0,
                      true,
                      {{"name", "Lager 6204"},
                       {"units", "9 2"},
                       {"zoom", "0 22 0 10"},
                       {"window01", "1 8.0 12.0 0.0 6.0 0 1 0"}},
                      {}},
                     {1, true, {{"name", "Welle 7"}}, {}}};
  // Enough points for a transfer of several blocks.
  config.Measurement.Curve.Points = 300;
  auto instrument = std::make_unique<sim::TSimInstrument>(config);
  std::string error;
  EXPECT_TRUE(instrument->ApplyParameters(config, error)) << error;
  // The reference is taken while the unique_ptr still owns the instrument, because the pointer is
  // moved into the bus on the next line.
  sim::TSimInstrument& ref = *instrument;
  EXPECT_TRUE(bus.Add(std::move(instrument), &error)) << error;
  return ref;
}

// entries is a deque, so the reference returned here and the Entry pointer stored in the row stay
// valid when later rows are added.
TDeviceEntry& TLoopRig::AddRow(sim::TSimInstrument& instrument, uint32_t flags,
                               const std::string& master, bool ready) {
  const sim::TIdentity& id = instrument.Identity();
  TDeviceEntry& entry = entries.emplace_back(
      NewDeviceEntry(id.SerialNumber, id.Family, instrument.Interface().Address));
  entry.FirmwareVersion = id.FirmwareVersion;
  entry.Hardware = static_cast<uint16_t>(id.Hardware);
  entry.StationName = "Station " + std::to_string(entry.Address);
  entry.AcquisitionFlags = flags;
  // An empty master makes the entry its own group master, keyed by its own serial number.
  entry.GroupMaster = master.empty() ? entry.SerialNumber : master;
  entry.Active = true;
  entry.LastProgram = -1;
  entry.WindowsToQuery = 0x7FE;

  TDeviceGroup* group = nullptr;
  for (TDeviceGroup& g : run.Groups) {
    if (g.Name == entry.GroupMaster) {
      group = &g;
    }
  }
  if (group == nullptr) {
    group = &run.Groups.emplace_back();
    group->Name = entry.GroupMaster;
  }
  // Members and Pending grow for every row, whether the group is new or found.
  ++group->Members;
  ++group->Pending;

  TProductionRow row;
  row.Entry = &entry;
  row.Group = group;
  row.State = kRowIdle;
  // Only generation 1 or later gets "sr 1", and the row is marked ready only if the link
  // acknowledged it.
  if (ready && DeviceGeneration(entry, -1) >= 1) {
    row.ReadyMode = link->SendCommand(entry.Address, "sr 1");
    EXPECT_TRUE(row.ReadyMode);
  }
  // Searches from the back for the group's last row, and base() of that reverse iterator points
  // just after it. Rows [A1, B1] plus a new A row become [A1, A2, B1]. A row of a new group is
  // appended.
  auto last = std::find_if(run.Rows.rbegin(), run.Rows.rend(),
                           [group](const TProductionRow& r) { return r.Group == group; });
  run.Rows.insert(last == run.Rows.rend() ? run.Rows.end() : last.base(), row);
  return entry;
}

void TLoopRig::SetRules(const std::vector<TActionRec>& rules, const std::string& pluginFolder) {
  actions.Clear();
  actions.Setup(rules, pluginFolder, nullptr);
}

// Both tick pointers use the rig's fake clock, and the protocol time is fixed at 14:30:00, so file
// names and contents are repeatable.
TLoopOptions TLoopRig::Options() {
  TLoopOptions options;
  options.Protocol.DataFolder = DataFolder();
  options.Protocol.UserName = "nobody";
  options.Protocol.Ticks = &clock;
  options.Protocol.Clock = [] { return TestTime(14, 30, 0, 0); };
  options.Ticks = &clock;
  options.Disk = &disk;
  return options;
}

// The data folder and the protocol clock are filled in together, and only when no data folder was
// given. A caller who sets a folder supplies its own clock.
TLoop& TLoopRig::MakeLoop(TLoopOptions options) {
  if (options.Protocol.DataFolder.empty()) {
    const TLoopOptions defaults = Options();
    options.Protocol.DataFolder = defaults.Protocol.DataFolder;
    options.Protocol.Clock = defaults.Protocol.Clock;
  }
  if (options.Ticks == nullptr) {
    options.Ticks = &clock;
  }
  if (options.Disk == nullptr) {
    options.Disk = &disk;
  }
  loop = std::make_unique<TLoop>(*link, run, actions, host, handOver, std::move(options));
  return *loop;
}

// A non-negative forced value is applied before the trigger. PollCycle then runs once on the
// calling thread without starting the loop's thread.
void TLoopRig::MeasureAndCycle(sim::TSimInstrument& instrument, int forced) {
  if (forced >= 0) {
    instrument.Measuring().ForceNext(forced);
  }
  EXPECT_TRUE(instrument.Measuring().Trigger(instrument.ActiveProgram()));
  loop->PollCycle();
}

// The error_code overload makes a data folder that does not exist yet give an empty list instead
// of throwing. Sorting makes the order independent of the directory listing.
std::vector<std::string> TLoopRig::Files() const {
  std::vector<std::string> files;
  std::error_code error;
  if (!fs::is_directory(DataFolder(), error)) {
    return files;
  }
  for (const auto& item : fs::recursive_directory_iterator(DataFolder())) {
    if (item.is_regular_file() && item.path().extension() == ".txt") {
      files.push_back(item.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// After the deadline Done is asked once more, so a condition that became true during the last
// sleep still counts. Events are processed on every pass so that the loop's hand-overs to the UI
// thread can run.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return done();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Always waits the full time, unlike WaitFor, while processing events so queued hand-overs are
// handled.
void Settle(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A file that does not load gives no rows. Only keys in CHART starting with "Row" are taken, in
// the order ReadSection returns them.
std::vector<std::string> ChartRows(const std::string& file) {
  TIniStore store;
  std::vector<std::string> rows;
  if (!store.LoadFromFile(file)) {
    return rows;
  }
  for (const std::string& key : store.ReadSection("CHART")) {
    if (key.rfind("Row", 0) == 0) {
      rows.push_back(store.ReadString("CHART", key, ""));
    }
  }
  return rows;
}

// Lets gtest print a TSpontaneous when a comparison fails.
std::ostream& operator<<(std::ostream& out, const TSpontaneous& s) {
  return out << s.Kind << " " << s.Text.toStdString();
}

TSampleSettings KeepingSettings(const std::string& dataFolder, TFakeTickClock& clock) {
  TActionRec keep;
  keep.Active = true;
  keep.Sequence = 1;
  keep.Storage = 1;
  TSampleSettings settings;
  settings.Actions = {keep};
  settings.Loop.Protocol.DataFolder = dataFolder;
  settings.Loop.Protocol.Ticks = &clock;
  settings.Loop.Protocol.Clock = [] { return TestTime(14, 30, 0, 0); };
  settings.Loop.Ticks = &clock;
  return settings;
}

// The lambda keeps a reference to the deque and builds fresh pointers on every call, so entries
// added later are listed. The deque must outlive the function.
std::function<std::vector<TDeviceEntry*>()> ListOf(std::deque<TDeviceEntry>& entries) {
  return [&entries] {
    std::vector<TDeviceEntry*> list;
    for (TDeviceEntry& entry : entries) {
      list.push_back(&entry);
    }
    return list;
  };
}

TSampleContext SessionContext(TLink& link, IUserPrompts& prompts, std::deque<TDeviceEntry>& entries,
                              TLinkUserSettings& linkSettings, const TSampleSettings& settings) {
  TSampleContext context;
  context.Link = &link;
  context.Prompts = &prompts;
  context.Entries = ListOf(entries);
  // Every instrument is confirmed by always returning 1.
  context.Verify = [](const TDeviceEntry&) { return 1; };
  context.SampleMode = [&linkSettings] { return linkSettings.SampleMode(); };
  context.SetSampleMode = [&linkSettings](int mode) { linkSettings.SetSampleMode(mode); };
  // The settings are captured by reference and copied at each call, so a test can change them
  // between session starts.
  context.Settings = [&settings] { return settings; };
  return context;
}

}  // namespace loop_test

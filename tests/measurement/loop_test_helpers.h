#pragma once

// A measurement run on simulated instruments in process, for the loop
// tests: the bus behind a port that records every request frame, a window
// that records every call it gets, a disk of any size, the rows and groups
// as the session would build them.

#include <QString>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "comm/link.h"
#include "comm/serial_port.h"
#include "comm/ticks.h"
#include "devices/device_entry.h"
#include "measurement/action_list.h"
#include "measurement/loop.h"
#include "measurement/loop_host.h"
#include "measurement/sample_session.h"
#include "platform/thread_handover.h"
#include "platform/user_prompts.h"
#include "settings/program_settings.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "support/sim_bus_port.h"
#include "support/temp_folder.h"

namespace loop_test {

struct TSent {
  int Address = 0;
  std::string Command;
};

// Request frames as they go on the line (link retries included). The loop's
// thread writes, the test's thread reads.
class TSentLog {
 public:
  void Add(TSent sent);
  std::vector<TSent> All() const;
  std::size_t Size() const;
  // Commands to one address (all when Address < 0), from position From on.
  std::vector<std::string> To(int address, std::size_t from = 0) const;
  // How many of them start with Prefix.
  int Count(int address, std::string_view prefix, std::size_t from = 0) const;

 private:
  mutable std::mutex lock_;
  std::vector<TSent> sent_;
};

class TRecordingPort : public ISerialPort {
 public:
  TRecordingPort(trivalon::sim::TSimBus& bus, TFakeTickClock& clock, TSentLog& log)
      : inner_(bus, clock), log_(log) {}
  void SetPort(int number) override { inner_.SetPort(number); }
  int PortNumber() const override { return inner_.PortNumber(); }
  void SetParams(int baud, int dataBits, char parity, int stopBits) override {
    inner_.SetParams(baud, dataBits, parity, stopBits);
  }
  void SetActive(bool active) override { inner_.SetActive(active); }
  bool Active() const override { return inner_.Active(); }
  void SetRtsToggle(bool on) override { inner_.SetRtsToggle(on); }
  void Send(std::string_view bytes) override;
  bool ReceiveByte(uint8_t& byte) override { return inner_.ReceiveByte(byte); }
  bool ReceiveBufferedByte(uint8_t& byte) override { return inner_.ReceiveBufferedByte(byte); }
  int LastError() const override { return 0; }
  void SetRecorder(ITrafficRecorder* recorder) override { inner_.SetRecorder(recorder); }

 private:
  TSimBusPort inner_;
  TSentLog& log_;
};

// The measurement window, recording. Every call must come on the UI thread;
// one that does not is counted.
class TRecordingHost : public ILoopHost {
 public:
  struct TCall {
    std::string What;  // "AddMessage", "ShowRowState", ...
    int Number = 0;    // row, kind, panel or chart
    int Value = 0;     // state
    QString Text;
    std::string File;
  };

  void ShowRowState(int row, int state) override;
  void ShowRowCells(int row, const TRowCells& cells) override;
  void ShowCycleTime(int row, const QString& text) override;
  void AddMessage(int kind, const QString& text) override;
  void ShowStatus(int panel, const QString& text) override;
  void RequestStop() override;
  int ChartFor(const TDeviceEntry& entry) const override;
  void ShowProtocol(const std::string& file, int chart) override;
  void ResetCharts() override;
  void RefreshStatistics(const TDeviceEntry& entry) override;
  void ShowDataFile(const std::string& file) override;
  bool PrintProtocol(const std::string& file, int kind) override;
  void SendSpontaneous(int kind, const QString& text) override;
  void SetBusy(bool busy) override;

  std::vector<TCall> Of(const std::string& what) const;
  int CountOf(const std::string& what) const { return static_cast<int>(Of(what).size()); }
  // Texts of the messages of one kind (all kinds when Kind is 0).
  std::vector<QString> Messages(int kind = 0) const;
  std::vector<int> StatesOf(int row) const;

  std::vector<TCall> Calls;
  std::vector<std::pair<int, TRowCells>> Cells;
  // Whether each printed file existed at the time.
  std::vector<bool> PrintedFileExisted;
  int OffThread = 0;
  // Serial number of the row whose details are shown, chart 1 (and of the
  // row shown as DUO partner, chart 2).
  std::string DetailSerial;
  std::string PartnerSerial;
  // Runs inside every call, after it was recorded.
  std::function<void(const TCall&)> OnCall;

 private:
  void Record(TCall call);
};

class TFakeDisk : public IDiskUsage {
 public:
  bool Usage(const std::string& folder, uint64_t& totalBytes, uint64_t& freeBytes,
             std::string& drive) override;
  uint64_t TotalMb = 10000;
  uint64_t FreeMb = 5000;
  std::string Drive = "/srv";
  int Calls = 0;
};

inline constexpr uint32_t kAllFlags = 1023;
inline constexpr uint32_t kCompressedCurve = 1u << 6;
// Everything but the compressed transfer: the curve comes by "gv".
inline constexpr uint32_t kGvFlags = kAllFlags & ~kCompressedCurve;

// The run and everything it needs.
class TLoopRig {
 public:
  TLoopRig();
  ~TLoopRig();

  // An OKTAVIS at Address with serial 58200 + Address. Firmware 200100 makes
  // it generation 0, 200901 generation 1.
  trivalon::sim::TSimInstrument& AddInstrument(int address, int firmware = 200901,
                                               int family = kFamilyOktavis);
  // Its entry and row, after the rows of its group (master = the serial of
  // the group master, empty = own group). Ready = "sr 1" sent and
  // acknowledged.
  TDeviceEntry& AddRow(trivalon::sim::TSimInstrument& instrument, uint32_t flags = kGvFlags,
                       const std::string& master = {}, bool ready = true);

  void SetRules(const std::vector<TActionRec>& rules, const std::string& pluginFolder = {});
  // Creates the loop with Options (the data folder, clocks and disk filled in
  // unless set).
  TLoop& MakeLoop(TLoopOptions options = {});
  TLoopOptions Options();

  // One measurement at the instrument, then one cycle.
  void MeasureAndCycle(trivalon::sim::TSimInstrument& instrument, int forced = -1);
  // Files below the data folder (".txt"), sorted.
  std::vector<std::string> Files() const;
  std::string DataFolder() const { return temp.File("data"); }

  TTempFolder temp;
  trivalon::sim::TSimBus bus;
  TFakeTickClock clock{1000};
  TSentLog sent;
  TScriptedPrompts prompts;
  std::unique_ptr<TLink> link;
  TRunState run;
  std::deque<TDeviceEntry> entries;
  TActionList actions;
  TRecordingHost host;
  TFakeDisk disk;
  TThreadHandOver handOver;
  std::unique_ptr<TLoop> loop;
};

// Handles events until Done or until Seconds passed; Done's last answer.
bool WaitFor(const std::function<bool()>& done, int seconds = 20);
// Handles events for a while.
void Settle(int milliseconds);

// The CHART rows of a protocol file.
std::vector<std::string> ChartRows(const std::string& file);

// What a session sends to the auxiliary channel.
struct TSpontaneous {
  int Kind = 0;
  QString Text;
  friend bool operator==(const TSpontaneous&, const TSpontaneous&) = default;
};
std::ostream& operator<<(std::ostream& out, const TSpontaneous& s);

// A session's settings on the fake clock: every protocol kept below
// DataFolder, at a fixed time of day.
TSampleSettings KeepingSettings(const std::string& dataFolder, TFakeTickClock& clock);
// The main window's device list over Entries, in their order.
std::function<std::vector<TDeviceEntry*>()> ListOf(std::deque<TDeviceEntry>& entries);
// A session's context on Link: every instrument confirmed, "SampleMode"
// kept by LinkSettings, the settings read from Settings at every start.
TSampleContext SessionContext(TLink& link, IUserPrompts& prompts, std::deque<TDeviceEntry>& entries,
                              TLinkUserSettings& linkSettings, const TSampleSettings& settings);

}  // namespace loop_test

#pragma once

// Measurement operation as the measurement window runs it, without the
// window: preparing the instruments, the acquisition thread, pause and
// continue, stopping, the remote control of the auxiliary channel and the
// rows, messages and actions the window lists. The window binds to it; a
// tool runs it on a QCoreApplication alone.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "measurement/action_list.h"
#include "measurement/loop.h"
#include "measurement/loop_host.h"
#include "measurement/sample_models.h"
#include "protocols/chart_data.h"
#include "settings/program_settings.h"

class IUserPrompts;
class TLink;
class TLoop;
class TPluginRunner;
class TThreadHandOver;
struct TDeviceEntry;

// What a run takes from the settings, read again at every start.
struct TSampleSettings {
  std::vector<TActionRec> Actions;
  std::string PluginFolder;  // UTF-8, trailing '/'
  std::string UserName;      // operator name ("User"), Windows-1252
  int GenerationFallback = -1;
  int PluginTimeout = 60;  // seconds
  // The window's curves: older curves kept beside the newest ("History",
  // 0..9) and the curve colours.
  int History = 0;
  TCurveColors Colors;
  // DataFolder, "ReadOnly", disk and curve-size watch, "Abbruch bei Fehler",
  // curve retries. The session sets the runner and the operator name.
  TLoopOptions Loop;
};

class TProgramSetup;
class TUserIni;

// The run's settings from the settings in effect. UserIni keeps learned
// transfer times; none leaves "user.ini" untouched.
TSampleSettings SampleSettingsOf(const TProgramSetup& setup, TUserIni* userIni);

// Everything the session needs from outside. Empty functions are skipped.
struct TSampleContext {
  TLink* Link = nullptr;
  IUserPrompts* Prompts = nullptr;
  // The main window's device list, in its order.
  std::function<std::vector<TDeviceEntry*>()> Entries;
  // VerifyDevice: 1 the expected instrument answers, 0 not confirmed, 2 the
  // operator cancelled, 5 ignored.
  std::function<int(const TDeviceEntry&)> Verify;
  // "SampleMode" of the user settings (written through at once).
  std::function<int()> SampleMode;
  std::function<void(int)> SetSampleMode;
  std::function<TSampleSettings()> Settings;
  // The storage-mode text of a mode 0..15; none = the device list's.
  std::function<QString(int)> StorageModeText;
  // The protocol browser.
  std::function<void(const std::string&)> ShowDataFile;
  std::function<void()> ClearShowStatus;
  // Direct printing of protocols.
  std::function<bool(bool direct)> BeginPrint;
  std::function<bool(const std::string& file, int kind, bool direct)> PrintProtocol;
  std::function<bool(bool direct)> FinishPrint;
  // The auxiliary channel.
  std::function<void(int kind, const QString& text)> SendSpontaneous;
  // Milliseconds of a steady clock for the running time; none = the system's.
  std::function<int64_t()> NowMs;
};

// The window around the session: shows itself when a start succeeded and
// closes itself (which stops the session) on a stop from outside.
class ISampleView {
 public:
  virtual ~ISampleView() = default;
  virtual void ShowWindow() = 0;
  virtual void CloseWindow() = 0;
  // The details area (see ILoopHost); a window without one shows nothing.
  virtual int ChartFor(const TDeviceEntry&) const { return 0; }
  virtual void ShowProtocol(const std::string&, int) {}
  virtual void ResetCharts() {}
  virtual void RefreshStatistics(const TDeviceEntry&) {}
};

// "m:ss", from one hour on "h:mm:ss".
QString RunningTimeText(int64_t seconds);

class TSampleSession : public QObject, public ILoopHost {
  Q_OBJECT

 public:
  explicit TSampleSession(TSampleContext context, QObject* parent = nullptr);
  ~TSampleSession() override;

  // None: the session shows and closes itself (a tool without windows).
  void SetView(ISampleView* view) { view_ = view; }

  // Prepares the instruments and creates the acquisition thread; shows the
  // window on success. False when nothing was added or the operator
  // cancelled; everything is reset then.
  bool StartSampling();
  // The window has appeared: running, start time, continue (which starts
  // the thread).
  void Showing();
  // Stops measurement operation: continues a paused thread, stops it and
  // waits for it while handling events, resets the instruments. Asked from
  // inside a call of the loop, it stops the thread and finishes once that
  // call has returned (Active() until then).
  void Close();
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // The auxiliary channel by "SampleMode": kind 0 stop, 1 start or
  // continue, 2 pause. True when something was done.
  bool RemoteControl(int kind);
  // True from the appearance until the close request.
  bool Running() const { return running_; }
  // A run exists (from a successful start until the stop has ended).
  bool Active() const { return loop_ != nullptr; }
  bool StopRequested() const { return stopTag_; }

  // The window's 500 ms timer.
  struct TTick {
    QString Title;        // the window's caption now
    QString RunningTime;  // status panel 0; empty = unchanged
  };
  TTick Tick();

  // Start and stop of the instruments (UI thread).
  bool InitDevices();
  // 1 added; 0, 2 or 5 from the verification (not added).
  int AddDevice(TDeviceEntry& entry);
  void ExitDevices();

  // Host tasks for the instruments (Windows-1252); false while measurement
  // operation is off or too many tasks wait.
  bool SetCommand(int address, const std::string& text);
  bool SetProgramm(int address, int number);
  bool SetContainerA(int address, const std::string& text);
  bool SetContainerB(int address, const std::string& text);
  // The remark of every row with this address and the operator name of the
  // protocols from now on; false while measurement operation is off.
  bool SetRemark(int address, const std::string& text);
  bool SetUserName(const std::string& text);

  TProductionModel& Rows() { return rows_; }
  TTextRowsModel& Messages() { return messages_; }
  TTextRowsModel& Actions() { return actionRows_; }
  const TActionList& ActionList() const { return actions_; }
  // The run while it exists (rows, groups, tasks).
  const TRunState* Run() const { return run_.get(); }
  TLoop* Loop() const { return loop_.get(); }
  // The settings of the run, read at its start.
  const TSampleSettings& Settings() const { return settings_; }
  // Status panels 0..3.
  QString StatusText(int panel) const;
  // "Messbetrieb", translated.
  QString TitleText() const;
  // "Aktionen (%d)"
  QString ActionsCaption() const;
  // The message list got a message since the start (its page's icon).
  bool MessageMark() const { return messageMark_; }

  // ILoopHost; every call on the UI thread.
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

 signals:
  void StatusChanged(int panel, const QString& text);
  void PausedChanged(bool paused);
  // True when the window has appeared and the thread runs; false when
  // closing has ended: the instruments are reset and the link is closed.
  void RunningChanged(bool running);
  // Hourglass on or off.
  void BusyChanged(bool busy);
  void MessageAdded(int kind, const QString& text);
  // The loop asks for the end (disk full); the window closes at its next
  // tick, a tool may close at once.
  void StopWanted();

 private:
  void PlaceRow(TDeviceEntry& entry);
  void ClearWaiting(TProductionRow& row);
  bool SendChecked(const TDeviceEntry& entry, const std::string& command);
  void DeferredClose();
  void SetStatus(int panel, const QString& text);
  void ResetStatus();
  int64_t NowMs() const;
  int Generation(const TDeviceEntry& entry) const;
  TLink& Link() const { return *context_.Link; }

  TSampleContext context_;
  ISampleView* view_ = nullptr;
  TSampleSettings settings_;
  std::unique_ptr<TThreadHandOver> handOver_;
  std::unique_ptr<TPluginRunner> runner_;
  TActionList actions_;
  std::unique_ptr<TRunState> run_;
  std::unique_ptr<TLoop> loop_;
  TProductionModel rows_;
  TTextRowsModel messages_;
  TTextRowsModel actionRows_;
  QString status_[4];
  bool running_ = false;
  bool started_ = false;  // the thread was started
  bool paused_ = false;
  bool closing_ = false;
  bool closeDeferred_ = false;
  // Calls of the loop in progress (hand-overs on this thread).
  int hostDepth_ = 0;
  bool stopTag_ = false;
  int tickTag_ = 0;
  int64_t startMs_ = 0;
  bool messageMark_ = false;
};

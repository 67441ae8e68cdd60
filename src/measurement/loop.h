#pragma once

// The acquisition thread of measurement operation: polls every instrument of
// the run in turn, reads each finished measurement into a protocol file, runs
// the actions and releases groups together. It owns the link for the whole
// run; what touches the window hops to the UI thread and waits there.

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "protocols/protocol_writer.h"

class ILoopHost;
class TActionList;
class TLink;
class TPluginRunner;
class TThreadHandOver;
class TTickClock;
struct TDeviceEntry;
struct TProductionRow;
struct TRunState;

// Size of the drive that holds a folder.
class IDiskUsage {
 public:
  virtual ~IDiskUsage() = default;
  // Drive = the mount point. False when the folder cannot be examined.
  virtual bool Usage(const std::string& folder, uint64_t& totalBytes, uint64_t& freeBytes,
                     std::string& drive) = 0;
};

// statvfs (free = what an ordinary user may take) and the mount point.
class TDiskUsage : public IDiskUsage {
 public:
  bool Usage(const std::string& folder, uint64_t& totalBytes, uint64_t& freeBytes,
             std::string& drive) override;
};

struct TLoopOptions {
  // DataFolder, user name, read-only, fallback, clocks of the writer.
  TProtocolContext Protocol;
  bool AbortOnError = false;  // "Abbruch bei Fehler"
  bool CheckDisk = false;
  int DiskWarn = 500;  // MB
  int DiskStop = 100;  // MB
  bool CheckData = false;
  int DataNotice = 1000;
  int DataWarn = 2000;
  // Whole new transfers of a broken curve for instruments in ready mode.
  int CurveRetries = 2;
  IDiskUsage* Disk = nullptr;         // none = TDiskUsage
  TPluginRunner* Runner = nullptr;    // supervised every cycle when set
  const TTickClock* Ticks = nullptr;  // none = the system's
  // A library plug-in that holds the UI thread this long is named in the
  // log (the worker goes on waiting for it).
  int HangReportMs = 30000;
};

class TLoop : public QThread {
 public:
  // HandOver lives on the UI thread; every host call and every library
  // plug-in goes through it.
  TLoop(TLink& link, TRunState& run, TActionList& actions, ILoopHost& host,
        TThreadHandOver& handOver, TLoopOptions options);
  ~TLoop() override;

  // One pass over all rows: tasks, poll, release. Tests call it directly.
  void PollCycle();

  // Pausing holds the thread before its next row; no command goes out
  // meanwhile. Stopping ends it there: a part in hand is still written,
  // processed and released, so that none is lost.
  void SetPaused(bool paused);
  bool Paused() const;
  // The thread is held by the pause right now (nothing goes out).
  bool Holding() const;
  void Stop();

  int DiskState() const { return diskState_; }

 protected:
  void run() override;

 private:
  class TQueries;

  bool WaitWhilePaused();
  void CheckTasks();
  void PollDevice(std::size_t index);
  void ReadData(std::size_t index);
  void ProcessData(TProtocolWriter& writer);
  void ReleaseGroup(std::size_t index);
  void DoActionList(int kind);
  void DoActionCall(int index);
  void CheckDisk();
  void WatchCounter(TProductionRow& row, const std::string& command, const std::string& reply);

  // The command wrappers of every read of a measurement.
  bool QueryChecked(int address, const std::string& command, const TDeviceEntry* entry);
  bool SendChecked(int address, const std::string& command, const TDeviceEntry* entry);
  int NextBlockChecked(const TDeviceEntry* entry);
  // Always: reported whatever the code (other than 0) and never aborts.
  void ReportDeviceError(const std::string& command, const TDeviceEntry* entry,
                         bool always = false);

  // On the UI thread, waiting for it.
  void OnUi(const std::function<void()>& work);
  void AddMessage(int kind, const QString& text);
  // Writes the row's state and shows it when it changed.
  void ShowState(std::size_t index, int state);
  const TDeviceEntry* EntryAt(int address) const;
  int Generation(const TDeviceEntry& entry) const;
  uint32_t Now() const;

  TLink& link_;
  TRunState& run_;
  TActionList& actions_;
  ILoopHost& host_;
  TThreadHandOver& handOver_;
  TLoopOptions options_;
  std::atomic<int> diskState_{0};
  mutable std::mutex pauseLock_;
  std::condition_variable pauseChanged_;
  bool paused_ = false;
  std::atomic<bool> stop_{false};
  bool holding_ = false;

  // The measurement being handled (touched by one thread at a time).
  TDeviceEntry* entry_ = nullptr;
  std::string fileName_;
  bool keepFile_ = false;
  // A failed command under "Abbruch bei Fehler": the rest of this
  // measurement's reads are skipped.
  bool abort_ = false;
  double readDuration_ = 0.0;
  double curveDuration_ = 0.0;
  std::size_t pollIndex_ = 0;
};

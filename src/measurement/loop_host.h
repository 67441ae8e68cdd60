#pragma once

// What measurement operation keeps while it runs, and what the acquisition
// loop needs of the measurement window. The window's session builds the run
// (rows, groups, tasks) when operation starts; the loop works on it.

#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct TDeviceEntry;

// Row states (the row's status icon).
inline constexpr int kRowNoAnswer = 0;
inline constexpr int kRowIdle = 1;
inline constexpr int kRowReading = 2;
inline constexpr int kRowWaiting = 3;  // read, waiting for the group's release
inline constexpr int kRowReleaseFailed = 4;

// Instruments released together.
struct TDeviceGroup {
  std::string Name;  // serial number of the group master
  int Members = 0;
  int Pending = 0;
  // Tick milliseconds of the first report since the last release; 0 = not
  // started.
  uint32_t StartTime = 0;
};

struct TProductionRow {
  TDeviceEntry* Entry = nullptr;
  TDeviceGroup* Group = nullptr;
  int State = kRowIdle;
  // "sr 1" was acknowledged: the instrument holds its part until "rf", so a
  // broken curve may be asked for again.
  bool ReadyMode = false;
  // Gap watch: the last piece counter seen.
  bool CounterKnown = false;
  int64_t LastCounter = 0;
  // The host's remark for this instrument's protocols ("RM"). UI thread
  // only: the loop copies it into the entry while it holds the UI thread.
  std::string RemarkOverride;
};

// Commands from the host for the instruments, sent by the loop between two
// polls. Filled on the UI thread, emptied by the acquisition thread. Bounded,
// so that a flooding host cannot eat the memory while an instrument is slow.
class TTaskQueue {
 public:
  static constexpr std::size_t kCapacity = 256;
  struct TTask {
    int Kind = 0;  // 0 command, 1 program, 2 container A, 3 container B
    int Address = 0;
    std::string Text;  // Windows-1252
  };
  // False when the queue is full (the task is dropped and logged).
  bool SetCommand(int address, const std::string& text);
  bool SetProgramm(int address, int number);
  bool SetContainerA(int address, const std::string& text);
  bool SetContainerB(int address, const std::string& text);
  bool Take(TTask& task);
  std::size_t Size();
  // The command as sent: the text, "sp n", "qa text" or "qb text".
  static std::string CommandOf(const TTask& task);

 private:
  bool Push(TTask task);

  std::mutex lock_;
  std::deque<TTask> tasks_;
  bool fullLogged_ = false;
};

struct TRunState {
  std::vector<TProductionRow> Rows;
  std::deque<TDeviceGroup> Groups;  // stable addresses for the rows
  TTaskQueue Tasks;
  // Operator name and remark of the protocols (the host may change them).
  std::string UserName;
  // Measurements read since the start ("%d Messungen").
  int MeasurementCount = 0;
};

// The cells of a row after a measurement, as shown.
struct TRowCells {
  QString Program, Component, Batch, Result, CurveValues, TransferTime, CurveTime, ErrorCode;
  bool CurveValuesWarning = false;
  bool ErrorCodeWarning = false;
};

// The measurement window as the loop sees it. Every call comes on the UI
// thread.
class ILoopHost {
 public:
  virtual ~ILoopHost() = default;
  virtual void ShowRowState(int row, int state) = 0;
  virtual void ShowRowCells(int row, const TRowCells& cells) = 0;
  // "Umlaufzeit" of the group master's row.
  virtual void ShowCycleTime(int row, const QString& text) = 0;
  // Kinds: 2 severe, 3 device error, 4 warning, 5 notice.
  virtual void AddMessage(int kind, const QString& text) = 0;
  // Status panel 1 (measurement count) or 2 (disk).
  virtual void ShowStatus(int panel, const QString& text) = 0;
  // The disk is full: the window closes at its next tick.
  virtual void RequestStop() = 0;
  // 1 when the details show the curves of Entry's row, 2 when they show
  // Entry as the DUO partner of the selected row, else 0.
  virtual int ChartFor(const TDeviceEntry& entry) const = 0;
  virtual void ShowProtocol(const std::string& file, int chart) = 0;
  virtual void ResetCharts() = 0;
  // The details show Entry's statistics: refresh them.
  virtual void RefreshStatistics(const TDeviceEntry& entry) = 0;
  // Actions.
  virtual void ShowDataFile(const std::string& file) = 0;
  virtual bool PrintProtocol(const std::string& file, int kind) = 0;
  // To the auxiliary channel.
  virtual void SendSpontaneous(int kind, const QString& text) = 0;
  virtual void SetBusy(bool busy) = 0;
};

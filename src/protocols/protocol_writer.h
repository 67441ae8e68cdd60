#pragma once

// Reads one finished measurement from its instrument and writes it as a
// measurement protocol file. The acquisition drives it in steps (result,
// path, sections, publish; plug-ins; FinishProtocol); the extraction and the
// command line run the same steps with their own context.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "common/ini_store.h"
#include "common/time_utils.h"
#include "protocols/protocol_naming.h"

class IMeasurementQueries;
class TTickClock;
class TUserIni;
struct TDeviceEntry;

// The acquisition writes by the station's flags and keeps its caches; the
// extraction asks everything every time (see TProtocolWriter).
enum class TProtocolMode { Acquisition, Extraction };

// Everything the writer takes from the program's settings, passed in by
// whoever drives it.
struct TProtocolContext {
  TProtocolMode Mode = TProtocolMode::Acquisition;
  std::string DataFolder;  // UTF-8
  // The operator name ("User"), Windows-1252. The acquisition passes the one
  // the auxiliary channel may have replaced; the per-station remark override
  // is the entry's RemarkOverride.
  std::string UserName;
  bool ReadOnly = false;        // "ReadOnly": finished protocols read-only
  int GenerationFallback = -1;  // Manual/Fallback of "user.ini"
  // Learned "qc" row times go here for BaudIndex 0..3; none = not learned.
  TUserIni* UserIni = nullptr;
  // Instead of UserIni: takes the learned time of BaudIndex (another thread
  // than the settings' own writes there).
  std::function<void(int baudIndex, double timing)> LearnTiming;
  int BaudIndex = 0;
  // Times the curve transfer; none = the system's tick clock.
  const TTickClock* Ticks = nullptr;
  // Local wall clock, read once right after the result reply; none = ReadClock.
  std::function<TSystemTime()> Clock;
  // Extraction progress: once after every command, and after every curve
  // block (false there stops the curve, as "Abbrechen" does).
  std::function<void()> CommandDone;
  std::function<bool()> BlockDone;
  // Acquisition: asked after a curve transfer broke (bit 24 or 25) with the
  // number of the attempt to come (1, 2, ...); true = read the whole curve
  // again, which only an instrument still holding the part can give.
  std::function<bool(int attempt)> RetryCurve;
};

enum class TProtocolStatus : int {
  Written = 0,
  ResultFailed = 1,  // the result query failed: nothing written, nothing to report
  FolderFailed = 2,  // "Auf das Datenverzeichnis kann nicht zugegriffen werden!"
  WriteFailed = 3,   // the file could not be written
  FileGone = 4,      // FinishProtocol: deleted or emptied meanwhile; nothing written
};

// The translated message of a failure; empty for Written and ResultFailed.
QString ProtocolStatusText(TProtocolStatus status);

// "V" + the program's four version numbers joined by '.'.
std::string CreatorText();

// ErrorBits of a protocol.
inline constexpr int kErrorProgramName = 0;       // "rp"
inline constexpr int kErrorWindowDefinition = 1;  // + n - 1 ("gw" n)
inline constexpr int kErrorWindowResult = 11;     // + n - 1 ("gr" n)
inline constexpr int kErrorZoom = 21;             // "gz"
inline constexpr int kErrorUnits = 22;            // "ei"
inline constexpr int kErrorCurveResults = 23;     // "fc"
inline constexpr int kErrorCurveHeader = 24;
inline constexpr int kErrorCurveData = 25;

class TProtocolWriter {
 public:
  // Entry is the measuring instrument; the writer updates its names, caches,
  // ErrorBits, MeasurementTime, MeasurementResult, CurveValueCount and
  // LastProgram as the measurement goes on.
  TProtocolWriter(IMeasurementQueries& queries, TDeviceEntry& entry, TProtocolContext context);

  // Clears ErrorBits and reads the result ("br"; generation 0 "ge", then
  // "rp" for the program name unless the component is manual, bit 0 when it
  // fails); then reads the clock once: MeasurementTime, "Time", the date
  // folder and the day and week batches all come from that reading. False
  // when the result query failed (write nothing then).
  bool ReadResult();
  const TResultReply& Reply() const { return reply_; }
  const TSystemTime& Time() const { return time_; }

  // Names (stored into the entry), folder (created) and the free file name.
  // FolderFailed when the folder cannot be created.
  TProtocolStatus PrepareFile();
  // Full path (UTF-8) of the file to write or written.
  std::string FileName() const;
  // The extraction's chosen path instead of the proposal: written over
  // completely when it exists.
  void SetFileName(const std::string& fileName);

  // The sections, each into File(); failed commands set their bits and
  // leave their keys out.
  void SaveSection01();  // BASIC (without "Errorcode")
  void SaveSection02();  // WINDOW
  void SaveSection03();  // NUMERIC
  void SaveSection04();  // SWITCH
  void SaveSection05();  // CHART

  // Prepares the file unless done, writes every section in the mode's order
  // and "Errorcode" (the extraction also "SECURITY"/"Checksum") and flushes
  // the file in one piece; LastProgram becomes the measured program. The
  // acquisition publishes under a new name (next "#n" when one appeared
  // meanwhile), the extraction replaces the chosen file.
  TProtocolStatus WriteProtocol();
  // Post-processing after the plug-ins: reloads the file, takes
  // "BASIC"/"Result" as MeasurementResult, writes "SECURITY"/"Checksum",
  // replaces the file atomically and makes it read-only when the context
  // says so. FileGone when the file was deleted or emptied meanwhile.
  TProtocolStatus FinishProtocol();

  TIniStore& File() { return file_; }
  const TIniStore& File() const { return file_; }
  // Duration of the curve transfer in seconds (0 without one).
  double CurveDuration() const { return curveDuration_; }
  // Whether a curve header was read (generation-0 instruments reselect
  // their program when not).
  bool CurveRead() const { return curveRead_; }

 private:
  bool Ask(const std::string& command);
  std::string WholeReply() const;
  void SetError(int bit);
  int Generation() const;
  bool RenewCache() const;
  bool Extracting() const { return context_.Mode == TProtocolMode::Extraction; }
  std::string ReadIdentList(const char* command);
  bool TakeRow(const std::string& prefix, int& rows);
  void ReadRows(const std::string& prefix, bool& failed, int& rows);
  void RetryBrokenCurve();

  IMeasurementQueries& queries_;
  TDeviceEntry& entry_;
  TProtocolContext context_;
  TResultReply reply_;
  TSystemTime time_{};
  TProtocolPath path_;
  std::string chosenFile_;
  bool prepared_ = false;
  bool renewCache_ = true;
  TIniStore file_;
  int rowNumber_ = 0;
  double curveDuration_ = 0.0;
  bool curveRead_ = false;
};

#pragma once

// A measurement protocol file read back: what the browser, the printout and
// the tools show of one measured part. Loading never fails outright: it
// keeps what it can read and says in a load state what was wrong, so that a
// damaged file is never shown as a good curve.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parameters/parameter_set.h"
#include "protocols/chart_decoder.h"
#include "protocols/protocol_checksum.h"

class TIniStore;

inline constexpr int kProtocolWindows = 10;
inline constexpr int kProtocolSlopes = 20;
// Larger files are not read: no instrument writes one, and reading a
// stranger's big file whole would stall the browser.
inline constexpr std::int64_t kMaxProtocolFileSize = 16 * 1024 * 1024;

// What the file says about one window after a measurement ("Result"n).
struct WindowResult {
  int32_t Type = 0;
  int32_t Result = -1;  // 0 IO, other NIO; -1 when Type is 0 (or the key is missing)
  double EntryX = 0.0;
  double EntryY = 0.0;
  double ExitX = 0.0;  // switching-edge windows: the edge number
  double ExitY = 0.0;
  double MinX = 0.0;
  double MinY = 0.0;
  double MaxX = 0.0;  // Block windows: the "Blockwert" pair
  double MaxY = 0.0;
  double Value = 0.0;  // Hysterese difference, Gradient slope
  friend bool operator==(const WindowResult&, const WindowResult&) = default;
};

// One switching edge ("Slope"n); only States 1 and 2 are drawn.
struct SlopeMark {
  int32_t State = 0;
  double X = 0.0;
  double Y = 0.0;
  friend bool operator==(const SlopeMark&, const SlopeMark&) = default;
};

// A value text as the file holds it and the numbers in it, in order.
struct TProtocolValues {
  std::string Text;
  std::vector<double> Numbers;
  // The I-th number as an integer; 0 beyond the end.
  int32_t IntAt(std::size_t index) const;
  double At(std::size_t index) const;
};

struct TPluginSection {
  std::string Name;                                          // "PLUGIN1" ...
  std::vector<std::pair<std::string, std::string>> Entries;  // file order
};

// What was wrong with a file, from worst to mildest (the order of
// LoadStateTexts and WorstLoadProblem).
enum class TLoadProblem : int {
  Unreadable = 0,       // missing, unreadable or larger than kMaxProtocolFileSize
  NotProtocol = 1,      // no section BASIC
  Truncated = 2,        // the last line has no line end
  ChecksumChanged = 3,  // CheckProtocolFile 1
  CurveDamaged = 4,     // a row that does not decode; FirstDefect tells which
  CurveIncomplete = 5,  // Errorcode bit 24/25, a missing row, X without Y, ...
  UnknownFormat = 6,    // a curve format we do not know; decoded as format 0
  ChecksumMissing = 7,  // CheckProtocolFile 2
  NoCurve = 8,          // no (or an empty) section CHART
};
inline constexpr int kLoadProblemCount = 9;

// Why a curve counts as incomplete (bits of TLoadState::IncompleteCauses).
enum class TIncompleteCause : int {
  ErrorBits = 0,    // the writer said so: Errorcode bit 24 or 25
  RowGap = 1,       // "Row"n missing or empty while a later row exists
  MissingY = 2,     // "[X]" points without Y, dropped
  MissingX = 3,     // more "[Y]" values than points
  FewerPoints = 4,  // fewer points than a "gv" header announces
};

struct TLoadState {
  uint32_t Problems = 0;
  uint32_t IncompleteCauses = 0;
  // The first damaged row: its number ("Row"n; 0 = the "Param" header) and
  // what was wrong.
  int DefectRow = 0;
  TRowDefect Defect = TRowDefect::None;
  int GapRow = 0;  // first missing row before a later one
  int DecodedPoints = 0;
  int ExpectedPoints = -1;  // from a "gv" header; -1 when it does not say

  bool Has(TLoadProblem problem) const;
  void Set(TLoadProblem problem);
  bool HasCause(TIncompleteCause cause) const;
  void SetCause(TIncompleteCause cause);
  bool Ok() const { return Problems == 0; }
};

struct TProtocolData {
  // BASIC. Texts are Windows-1252, as in the file.
  int32_t Result = -1;  // bit 0 the instrument's verdict, bit 1 the plug-ins'
  int32_t Time = 0;     // seconds since 1980-01-01 local time
  std::string Component;
  std::string Batch;
  std::string Index;
  std::string Creator;
  std::string User;
  std::string Device;  // serial number
  std::string Caption;
  int32_t Family = 0;
  int32_t Hardware = 0;
  int32_t Version = 0;
  int32_t Generation = 0;
  int32_t Program = 0;
  std::string Remark;
  bool HasErrorcode = false;
  uint32_t Errorcode = 0;
  // BASIC's, else CHART's.
  std::string UnitX;
  std::string UnitY;
  std::array<double, 4> Zoom{};  // XMin, XMax, YMin, YMax
  // Last value, X maximum, Y minimum, Y maximum, each X and Y.
  bool HasCurveResults = false;
  std::array<double, 8> Curve{};
  int32_t Plugins = 0;  // BASIC "Plugins"

  // WINDOW (index 0 is window 1; missing windows are Kind/Type 0).
  bool HasWindows = false;
  std::array<TWindowDefinition, kProtocolWindows> Windows{};
  std::array<WindowResult, kProtocolWindows> Results{};

  bool HasNumeric = false;
  TProtocolValues Ident4, Value4, Ident5, Value5;

  bool HasSwitch = false;
  TProtocolValues SwitchResult;   // "Result"
  TProtocolValues SwitchResult2;  // "Result2"
  std::array<SlopeMark, kProtocolSlopes> Slopes{};

  std::vector<TPluginSection> PluginSections;  // "PLUGIN"n in file order

  TChecksumState Checksum = TChecksumState::Missing;

  bool HasCurve = false;
  TCurveHeader Header;
  std::vector<TCurvePoint> Points;

  TLoadState State;
};

// From a store already read (the truncation check needs the file: see
// LoadProtocolFile).
TProtocolData LoadProtocol(const TIniStore& store);
// Reads the file itself (at most kMaxProtocolFileSize bytes) and loads it.
TProtocolData LoadProtocolFile(const std::string& fileName);

TLoadProblem WorstLoadProblem(const TLoadState& state);
// The translated text of one problem of this state, with its details (row
// numbers, counts).
QString LoadProblemText(const TLoadState& state, TLoadProblem problem);
// The text of the worst problem; empty when there is none.
QString LoadStateText(const TLoadState& state);
// Every problem's text, worst first.
QStringList LoadStateTexts(const TLoadState& state);

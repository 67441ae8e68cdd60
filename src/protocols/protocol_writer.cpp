/*
 * Reads one finished measurement from an instrument through IMeasurementQueries and turns the
 * replies into an INI-style protocol store that is then saved. ReadResult fills reply_ and time_,
 * PrepareFile or SetFileName fixes the target, and WriteProtocol clears file_ and runs the section
 * writers in the mode's order before saving. FinishProtocol later reloads the saved file and seals
 * it with a checksum. The device entry is shared state: in acquisition its zoom, unit, window and
 * ident caches carry over between measurements, and ErrorBits gathers one bit per failed command.
 * Every command goes through Ask, which reports it to the context's CommandDone.
 */
#include "protocols/protocol_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "build_info.h"
#include "comm/ticks.h"
#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "common/text_utils.h"
#include "devices/device_entry.h"
#include "devices/identification.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "protocols/measurement_queries.h"
#include "protocols/protocol_checksum.h"
#include "settings/user_ini.h"

namespace {

// Bits of entry_.AcquisitionFlags; each switches a section, or a variant of one, in acquisition
// only, because the extraction never looks at them.
constexpr uint32_t kFlagCurveNio = 1u << 0;
constexpr uint32_t kFlagCurveIo = 1u << 1;
constexpr uint32_t kFlagWindowsNio = 1u << 2;
constexpr uint32_t kFlagWindowsIo = 1u << 3;
constexpr uint32_t kFlagNumeric4 = 1u << 4;
constexpr uint32_t kFlagNumeric5 = 1u << 5;
constexpr uint32_t kFlagCompressedCurve = 1u << 6;
constexpr uint32_t kFlagKeepCache = 1u << 7;
constexpr uint32_t kFlagSwitchResult = 1u << 8;
constexpr uint32_t kFlagSwitchEdges = 1u << 9;

// Window n is bit 1 << n, as HasWindow tests it, so this mask marks every window for a fresh
// definition query.
constexpr uint16_t kAllWindows = 0x7FE;  // bits 1..10
// From this firmware version on, the compressed curve is read with "ka", "kx" and "ky" instead of
// "qc".
constexpr int kDeltaFirmware = 200900;
// Number of "se" slope queries written to SWITCH.
constexpr int kSlopes = 20;
// 1/100000 day.
constexpr double kTimingUnitMs = 864.0;

// Section names of the protocol store.
constexpr const char* kBasic = "BASIC";
constexpr const char* kWindow = "WINDOW";
constexpr const char* kNumeric = "NUMERIC";
constexpr const char* kSwitch = "SWITCH";
constexpr const char* kChart = "CHART";

// A value as the reader will see it: a control byte would end the line
// and start a key of its own, and the reader trims blanks and tabs, so the
// checksum over the store must see the same.
std::string CleanValue(std::string_view value) {
  // Tabs are control bytes too, so they become blanks here; e.g. "\tA\x01B " turns into " A B "
  // and then into "A B".
  std::string text(value);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) {
      c = ' ';
    }
  }
  // A value made only of blanks and control bytes ends up empty.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Text values always pass through CleanValue; integers need no cleaning.
void Put(TIniStore& file, const char* section, const std::string& key, std::string_view value) {
  file.WriteString(section, key, CleanValue(value));
}

void PutInteger(TIniStore& file, const char* section, const std::string& key, int64_t value) {
  file.WriteInteger(section, key, value);
}

// A section the flags call for is there even without entries.
void OpenSection(TIniStore& file, const char* section) {
  // Only an absent section gets the placeholder key, so existing entries stay untouched.
  if (!file.SectionExists(section)) {
    file.WriteString(section, "-", "");
    file.DeleteKey(section, "-");
  }
}

bool HasWindow(uint16_t set, int n) {
  return (set & (1u << n)) != 0;
}

// The read-only attribute of Windows is the missing write permission here.
bool MakeReadOnly(const std::string& fileName) {
  // Clears the write bits of owner, group and others (0222) and keeps every other permission and
  // special bit; false when stat or chmod fails.
  struct stat info {};
  return stat(fileName.c_str(), &info) == 0 &&
         chmod(fileName.c_str(), (info.st_mode & 07777) & ~static_cast<mode_t>(0222)) == 0;
}

}  // namespace

// Written and ResultFailed fall through to the empty text.
QString ProtocolStatusText(TProtocolStatus status) {
  switch (status) {
    case TProtocolStatus::FolderFailed:
      return Translate(QStringLiteral("Auf das Datenverzeichnis kann nicht zugegriffen werden!"));
    case TProtocolStatus::WriteFailed:
      return Translate(QStringLiteral("Das Messprotokoll konnte nicht geschrieben werden!"));
    case TProtocolStatus::FileGone:
      return Translate(QStringLiteral("Das Messprotokoll wurde gelöscht oder geleert!"));
    case TProtocolStatus::Written:
    case TProtocolStatus::ResultFailed:
      break;
  }
  return {};
}

std::string CreatorText() {
  // "+ 0" keeps the expressions valid when the project version has fewer parts.
  return "V" + std::to_string(TRIVALON_VERSION_MAJOR + 0) + "." +
         std::to_string(TRIVALON_VERSION_MINOR + 0) + "." +
         std::to_string(TRIVALON_VERSION_PATCH + 0) + "." +
         std::to_string(TRIVALON_VERSION_TWEAK + 0);
}

TProtocolWriter::TProtocolWriter(IMeasurementQueries& queries, TDeviceEntry& entry,
                                 TProtocolContext context)
    : queries_(queries), entry_(entry), context_(std::move(context)) {}

// Every command counts once for CommandDone, answered or not, so the progress also moves on
// failures.
bool TProtocolWriter::Ask(const std::string& command) {
  const bool ok = queries_.Query(command);
  if (context_.CommandDone) {
    context_.CommandDone();
  }
  return ok;
}

// Whole replies keep their inner text; only the ends are trimmed.
std::string TProtocolWriter::WholeReply() const {
  return TrimText(queries_.Reply());
}

// Bit is one of the kError* positions; ErrorBits ends up as the protocol's "Errorcode".
void TProtocolWriter::SetError(int bit) {
  entry_.ErrorBits = SetBit(entry_.ErrorBits, bit);
}

int TProtocolWriter::Generation() const {
  return DeviceGeneration(entry_, context_.GenerationFallback);
}

bool TProtocolWriter::ReadResult() {
  LogTrace("TProtocolWriter.ReadResult", entry_.SerialNumber);
  // Cleared first so ErrorBits describes only this measurement; the section writers add their bits
  // later.
  entry_.ErrorBits = 0;
  reply_ = TResultReply{};
  TReplyBuffer buffer;
  // Generation 1 and up answer "br" with program, name, piece, result, batch and serial;
  // generation 0 gives piece before program in "ge" and has no batch or serial.
  if (Generation() >= 1) {
    if (!Ask("br")) {
      return false;
    }
    buffer.SetReply(queries_.Reply());
    reply_.Program = buffer.NextInteger();
    reply_.ProgramName = TrimToLength(buffer.NextToken(), kShortTextLength);
    reply_.Piece = buffer.NextInteger();
    reply_.Result = buffer.NextInteger();
    reply_.Batch = buffer.NextToken();
    reply_.Serial = buffer.NextToken();
  } else {
    if (!Ask("ge")) {
      return false;
    }
    buffer.SetReply(queries_.Reply());
    reply_.Piece = buffer.NextInteger();
    reply_.Program = buffer.NextInteger();
    buffer.NextToken();
    reply_.Result = buffer.NextInteger();
    // ComponentMode 1 needs no program name, so "rp" is not asked; a failed "rp" only sets an
    // error bit and the result still counts as read.
    if (entry_.ComponentMode != 1) {
      if (Ask("rp")) {
        buffer.SetReply(queries_.Reply());
        // The first token of the "rp" reply is skipped; the second is the program name.
        buffer.NextToken();
        reply_.ProgramName = TrimToLength(buffer.NextToken(), kShortTextLength);
      } else {
        SetError(kErrorProgramName);
      }
    }
  }
  // The one reading of the clock: file time, date folder and day or week
  // batch must agree even when the reading falls on midnight.
  time_ = context_.Clock ? context_.Clock() : ReadClock(false);
  entry_.MeasurementTime = DateToSeconds(time_);
  entry_.MeasurementResult = reply_.Result;
  // Only the extraction records the program this early; the acquisition sets LastProgram in
  // WriteProtocol, after RenewCache has compared the new program with the old one.
  if (Extracting()) {
    entry_.LastProgram = reply_.Program;
  }
  return true;
}

TProtocolStatus TProtocolWriter::PrepareFile() {
  const TNamingRules rules = Extracting() ? TNamingRules::Extraction : TNamingRules::Acquisition;
  // prepared_ tells FileName and WriteProtocol whether path_ holds a usable name; on failure
  // path_.Folder is what gets logged.
  prepared_ = MakeProtocolPath(context_.DataFolder, entry_, reply_, time_, rules, path_);
  if (!prepared_) {
    LogMessage(kLevelError, "TProtocolWriter.PrepareFile: " + Utf8ToAnsi(path_.Folder));
    return TProtocolStatus::FolderFailed;
  }
  return TProtocolStatus::Written;
}

std::string TProtocolWriter::FileName() const {
  // A chosen file wins; without one and before a successful PrepareFile the name is empty, which
  // FinishProtocol reports as FileGone.
  if (!chosenFile_.empty()) {
    return chosenFile_;
  }
  return prepared_ ? path_.FileName() : std::string();
}

void TProtocolWriter::SetFileName(const std::string& fileName) {
  chosenFile_ = fileName;
}

bool TProtocolWriter::RenewCache() const {
  // The acquisition reuses its caches only when the keep-cache flag is set and the program is the
  // last one measured; e.g. flag bit 7 set and LastProgram 3: reply program 3 gives false, program
  // 4 gives true.
  return Extracting() || (entry_.AcquisitionFlags & kFlagKeepCache) == 0 ||
         reply_.Program != entry_.LastProgram;
}

void TProtocolWriter::SaveSection01() {
  LogTrace("TProtocolWriter.SaveSection01");
  TIniStore& f = file_;
  PutInteger(f, kBasic, "Result", reply_.Result);
  PutInteger(f, kBasic, "Time", entry_.MeasurementTime);
  Put(f, kBasic, "Component", entry_.Component);
  Put(f, kBasic, "Batch", entry_.Batch);
  Put(f, kBasic, "Index", entry_.Index);
  Put(f, kBasic, "Creator", CreatorText());
  Put(f, kBasic, "User", context_.UserName);
  Put(f, kBasic, "Device", entry_.SerialNumber);
  Put(f, kBasic, "Caption", entry_.StationName);
  PutInteger(f, kBasic, "Family", entry_.Family);
  PutInteger(f, kBasic, "Hardware", entry_.Hardware);
  PutInteger(f, kBasic, "Version", entry_.FirmwareVersion);
  PutInteger(f, kBasic, "Generation", Generation());
  PutInteger(f, kBasic, "Program", reply_.Program);
  Put(f, kBasic, "Remark",
      !Extracting() && !entry_.RemarkOverride.empty() ? entry_.RemarkOverride : entry_.Remark);

  // Kept for the whole measurement; when true, the reset below empties the window and ident caches
  // and marks every window for SaveSection02 to ask again.
  renewCache_ = RenewCache();
  std::string zoom;
  bool zoomKnown = false;
  if (renewCache_) {
    // Cleared first, so a failed "ei", or generation 0 that never asks it, leaves both empty and
    // the unit keys out.
    entry_.UnitXText.clear();
    entry_.UnitYText.clear();
    if (Ask("gz")) {
      zoom = CutText(WholeReply(), kNameTextLength);
      zoomKnown = true;
      if (!Extracting()) {
        entry_.ZoomText = zoom;
      }
    } else {
      SetError(kErrorZoom);
    }
    if (Generation() >= 1) {
      if (Ask("ei")) {
        TReplyBuffer buffer;
        buffer.SetReply(queries_.Reply());
        entry_.UnitXText = CutText(buffer.NextToken(), kUnitTextLength);
        entry_.UnitYText = CutText(buffer.NextToken(), kUnitTextLength);
      } else {
        SetError(kErrorUnits);
      }
    }
    // The extraction leaves the acquisition's caches alone, so an extraction between two
    // acquisitions does not disturb them.
    if (!Extracting()) {
      entry_.ActiveWindows = 0;
      entry_.WindowsToQuery = kAllWindows;
      entry_.Ident4List.clear();
      entry_.Ident5List.clear();
    }
  }
  if (Extracting()) {
    // The extraction writes only what it got this time.
    if (zoomKnown) {
      Put(f, kBasic, "Zoom", zoom);
    }
  } else {
    // May be an earlier measurement's text, or empty; bit 21 tells.
    Put(f, kBasic, "Zoom", entry_.ZoomText);
  }
  if (Ask("fc")) {
    Put(f, kBasic, "Curve", WholeReply());
  } else {
    SetError(kErrorCurveResults);
  }
  // Both units must be known; with one missing neither key is written.
  if (!entry_.UnitXText.empty() && !entry_.UnitYText.empty()) {
    Put(f, kBasic, "UnitX", entry_.UnitXText);
    Put(f, kBasic, "UnitY", entry_.UnitYText);
  }
}

void TProtocolWriter::SaveSection02() {
  LogTrace("TProtocolWriter.SaveSection02");
  OpenSection(file_, kWindow);
  // A window counts as active when its text is not empty and does not start with '0'.
  auto active = [](const std::string& text) { return !text.empty() && text.front() != '0'; };
  if (Extracting()) {
    // The extraction has no cache: it asks every window and writes only the active ones.
    for (int n = 1; n <= kEvaluationWindows; ++n) {
      if (!Ask("gw " + std::to_string(n))) {
        SetError(kErrorWindowDefinition + n - 1);
      } else if (const std::string text = WholeReply(); active(text)) {
        Put(file_, kWindow, "Window" + std::to_string(n), text);
      }
    }
    for (int n = 1; n <= kEvaluationWindows; ++n) {
      if (!Ask("gr " + std::to_string(n))) {
        SetError(kErrorWindowResult + n - 1);
      } else if (const std::string text = WholeReply(); active(text)) {
        Put(file_, kWindow, "Result" + std::to_string(n), text);
      }
    }
    return;
  }
  // Acquisition asks only windows still marked in WindowsToQuery; a non-empty reply clears the
  // mark, and an active one also sets its ActiveWindows bit and fills WindowTexts[n] for later
  // measurements.
  for (int n = 1; n <= kEvaluationWindows; ++n) {
    const uint16_t bit = static_cast<uint16_t>(1u << n);
    if (HasWindow(entry_.WindowsToQuery, n)) {
      std::string& cached = entry_.WindowTexts[static_cast<std::size_t>(n)];
      // Cleared before asking so a failed or inactive window keeps no stale text.
      cached.clear();
      if (!Ask("gw " + std::to_string(n))) {
        SetError(kErrorWindowDefinition + n - 1);
      } else if (const std::string text = WholeReply(); !text.empty()) {
        // An empty reply leaves the window to be asked next time.
        entry_.WindowsToQuery = static_cast<uint16_t>(entry_.WindowsToQuery & ~bit);
        if (active(text)) {
          entry_.ActiveWindows = static_cast<uint16_t>(entry_.ActiveWindows | bit);
          cached = CutText(text, kNameTextLength);
        }
      }
    }
    // Cached windows are written from WindowTexts even when they were not asked this time.
    if (HasWindow(entry_.ActiveWindows, n)) {
      Put(file_, kWindow, "Window" + std::to_string(n),
          entry_.WindowTexts[static_cast<std::size_t>(n)]);
    }
  }
  // Results are never cached: every active window's "gr" is asked on each measurement.
  for (int n = 1; n <= kEvaluationWindows; ++n) {
    if (!HasWindow(entry_.ActiveWindows, n)) {
      continue;
    }
    if (Ask("gr " + std::to_string(n))) {
      Put(file_, kWindow, "Result" + std::to_string(n), WholeReply());
    } else {
      SetError(kErrorWindowResult + n - 1);
    }
  }
}

// " " + the first token of each answered query, leading blank dropped.
// Empty when any query failed: a missing identifier would shift every
// later value under a wrong name.
std::string TProtocolWriter::ReadIdentList(const char* command) {
  // E.g. replies "12 x" and "7" give " 12 7", and substr(1) below drops the leading blank, giving
  // "12 7".
  std::string list;
  bool complete = true;
  for (int n = 1; n <= kEvaluationWindows; ++n) {
    if (!Ask(std::string(command) + " " + std::to_string(n))) {
      complete = false;
      continue;
    }
    TReplyBuffer buffer;
    buffer.SetReply(queries_.Reply());
    list += " " + buffer.NextToken();
  }
  if (!complete) {
    return {};
  }
  // An empty list stays empty, and SaveSection03 treats empty as "no identifiers".
  return CutText(list.empty() ? list : list.substr(1), kNameTextLength);
}

void TProtocolWriter::SaveSection03() {
  LogTrace("TProtocolWriter.SaveSection03");
  // One row per numeric display: the flag that selects it, its identifier and value commands, the
  // entry's cached list and the two keys.
  struct TDisplay {
    uint32_t Flag;
    const char* IdentCommand;
    const char* ValueCommand;
    std::string TDeviceEntry::*List;
    const char* IdentKey;
    const char* ValueKey;
  };
  static constexpr TDisplay kDisplays[] = {
      {kFlagNumeric4, "rn", "zz", &TDeviceEntry::Ident4List, "Ident4", "Value4"},
      {kFlagNumeric5, "zr", "yy", &TDeviceEntry::Ident5List, "Ident5", "Value5"},
  };
  for (const TDisplay& d : kDisplays) {
    if (!Extracting() && (entry_.AcquisitionFlags & d.Flag) == 0) {
      continue;
    }
    OpenSection(file_, kNumeric);
    // A reference into the entry, so a freshly read list stays cached for the next acquisition.
    std::string& list = entry_.*d.List;
    // Acquisition reuses a non-empty cached list; extraction always asks again, and an incomplete
    // list skips the display.
    if (Extracting() || list.empty()) {
      list = ReadIdentList(d.IdentCommand);
      if (list.empty()) {
        continue;
      }
    }
    // The identifier and value keys are written together only when the values arrive, so they
    // always belong to each other.
    if (Ask(d.ValueCommand)) {
      Put(file_, kNumeric, d.IdentKey, list);
      Put(file_, kNumeric, d.ValueKey, WholeReply());
    }
  }
}

void TProtocolWriter::SaveSection04() {
  LogTrace("TProtocolWriter.SaveSection04");
  const bool all = Extracting();
  // Acquisition writes SWITCH only for kFamilyLevantis instruments and only the parts its flags
  // select; extraction asks both parts of any family.
  if (!all && entry_.Family != kFamilyLevantis) {
    return;
  }
  const bool result = all || (entry_.AcquisitionFlags & kFlagSwitchResult) != 0;
  const bool edges = all || (entry_.AcquisitionFlags & kFlagSwitchEdges) != 0;
  if (!result && !edges) {
    return;
  }
  OpenSection(file_, kSwitch);
  if (result) {
    if (Ask("le")) {
      Put(file_, kSwitch, "Result", WholeReply());
    }
    if (Ask("eq")) {
      Put(file_, kSwitch, "Result2", WholeReply());
    }
  }
  if (edges) {
    for (int n = 1; n <= kSlopes; ++n) {
      if (Ask("se " + std::to_string(n))) {
        Put(file_, kSwitch, "Slope" + std::to_string(n), WholeReply());
      }
    }
  }
}

// False when the operator stopped the transfer.
bool TProtocolWriter::TakeRow(const std::string& prefix, int& rows) {
  // rowNumber_ counts across both axes of "ka", so e.g. 3 X rows and 2 Y rows become Row1 to Row5.
  Put(file_, kChart, "Row" + std::to_string(++rowNumber_), prefix + WholeReply());
  ++rows;
  // Without a BlockDone callback the transfer never stops early.
  return !context_.BlockDone || context_.BlockDone();
}

// Every block up to the reply's end as the next "Row", Prefix before its
// text; Failed when the data phase broke off (or the operator stopped it).
void TProtocolWriter::ReadRows(const std::string& prefix, bool& failed, int& rows) {
  for (;;) {
    // The sign decides: 0 ends the reply, negative means the data phase broke, positive means a
    // block is in Reply().
    const int next = queries_.NextBlock();
    if (next == 0) {
      return;
    }
    if (next < 0) {
      failed = true;
      return;
    }
    if (!TakeRow(prefix, rows)) {
      failed = true;
      return;
    }
  }
}

void TProtocolWriter::SaveSection05() {
  LogTrace("TProtocolWriter.SaveSection05");
  OpenSection(file_, kChart);
  const TTickClock& ticks = context_.Ticks != nullptr ? *context_.Ticks : SystemTickClock();
  const uint32_t start = TickNow(ticks);
  // Plain "gv" unless the acquisition asks for the compressed curve: "ka" from kDeltaFirmware on,
  // else "qc" for generation 2 and up, else still "gv".
  std::string header = "gv";
  if (!Extracting() && (entry_.AcquisitionFlags & kFlagCompressedCurve) != 0) {
    if (entry_.FirmwareVersion >= kDeltaFirmware) {
      header = "ka";
    } else if (Generation() >= 2) {
      header = "qc";
    }
  }
  rowNumber_ = 0;
  if (!Ask(header)) {
    SetError(kErrorCurveHeader);
    SetError(kErrorCurveData);
    // Even a failed header reports how long it took; the tick difference is masked with kTickMask
    // before turning milliseconds into seconds.
    curveDuration_ = ((TickNow(ticks) - start) & kTickMask) / 1000.0;
    return;
  }
  curveRead_ = true;
  TReplyBuffer buffer;
  buffer.SetReply(queries_.Reply());
  // Unlike "ka", the "gv" and "qc" headers start with a token that is skipped.
  if (header != "ka") {
    buffer.NextToken();
  }
  Put(file_, kChart, "UnitX", buffer.NextToken());
  Put(file_, kChart, "UnitY", buffer.NextToken());
  // Cleaned once, then both stored and parsed, so Param and CurveValueCount come from the same
  // text.
  const std::string param = CleanValue(buffer.RestOfReply());
  Put(file_, kChart, "Param", param);
  buffer.SetReply(param);
  int32_t count = 0;
  // The seventh parameter is the value count, and for "qc" a non-empty tenth caps it; e.g. 500 and
  // 320 give 320.
  for (int i = 1; i <= 10; ++i) {
    const std::string token = buffer.NextToken();
    if (i == 7) {
      count = TextToInt(token);
    } else if (i == 10 && header == "qc" && !token.empty()) {
      count = std::min(count, TextToInt(token));
    }
  }
  entry_.CurveValueCount = count;

  bool failed = false;
  int rows = 0;
  // The compressed curve comes as "kx" then "ky": each command's own reply is the first row,
  // NextBlock gives the rest, and every row is tagged with its axis.
  if (header == "ka") {
    static constexpr std::pair<const char*, const char*> kAxes[] = {{"kx", "[X]"}, {"ky", "[Y]"}};
    for (const auto& [command, prefix] : kAxes) {
      if (!Ask(command)) {
        failed = true;
        break;
      }
      if (!TakeRow(prefix, rows)) {
        failed = true;
        break;
      }
      ReadRows(prefix, failed, rows);
      if (failed) {
        break;
      }
    }
  } else {
    ReadRows("", failed, rows);
  }
  if (failed) {
    SetError(kErrorCurveData);
  }
  const uint32_t elapsed = (TickNow(ticks) - start) & kTickMask;
  curveDuration_ = elapsed / 1000.0;
  // A broken transfer's time holds a time-out, not the line's pace.
  if (header == "qc" && !failed && rows > 0) {
    // Mean time per row in kTimingUnitMs units; e.g. 1728 ms over 4 rows gives 1728 / 864 / 4 =
    // 0.5.
    const double timing = elapsed / kTimingUnitMs / rows;
    // LearnTiming goes before UserIni; with neither nothing is learned.
    if (context_.LearnTiming) {
      context_.LearnTiming(context_.BaudIndex, timing);
    } else if (context_.UserIni != nullptr) {
      context_.UserIni->SetTiming(context_.BaudIndex, timing);
    }
  }
}

// CHART is the last section at this point, so it can be dropped and
// written anew in its place; no row of a broken attempt may stay.
void TProtocolWriter::RetryBrokenCurve() {
  // Repeats while a curve bit is set and RetryCurve agrees; e.g. true for attempts 1 and 2 and
  // false for 3 gives at most three reads in all.
  const uint32_t broken = (1u << kErrorCurveHeader) | (1u << kErrorCurveData);
  for (int attempt = 1;
       (entry_.ErrorBits & broken) != 0 && context_.RetryCurve && context_.RetryCurve(attempt);
       ++attempt) {
    file_.EraseSection(kChart);
    entry_.ErrorBits &= ~broken;
    // Reset as WriteProtocol does, so a retry whose header fails keeps no count from the broken
    // attempt.
    entry_.CurveValueCount = -1;
    curveRead_ = false;
    SaveSection05();
  }
}

TProtocolStatus TProtocolWriter::WriteProtocol() {
  LogTrace("TProtocolWriter.WriteProtocol", entry_.SerialNumber);
  // A chosen file needs no preparing; otherwise PrepareFile runs once and later calls reuse path_.
  if (!prepared_ && chosenFile_.empty()) {
    const TProtocolStatus status = PrepareFile();
    if (status != TProtocolStatus::Written) {
      return status;
    }
  }
  entry_.CurveValueCount = -1;
  file_.Clear();
  curveRead_ = false;
  curveDuration_ = 0.0;

  SaveSection01();
  if (Extracting()) {
    SaveSection02();
    SaveSection03();
    SaveSection04();
    SaveSection05();
  } else {
    // Acquisition picks WINDOW and CHART by the result's IO or NIO flags; CHART comes right after
    // WINDOW so RetryBrokenCurve can erase it while it is the last section.
    const bool io = reply_.Result == 0;
    const uint32_t flags = entry_.AcquisitionFlags;
    if ((flags & (io ? kFlagWindowsIo : kFlagWindowsNio)) != 0) {
      SaveSection02();
    }
    if ((flags & (io ? kFlagCurveIo : kFlagCurveNio)) != 0) {
      SaveSection05();
      RetryBrokenCurve();
    }
    SaveSection03();
    SaveSection04();
  }
  // Written after every section so it holds every bit set above, although it lands in BASIC.
  PutInteger(file_, kBasic, "Errorcode", entry_.ErrorBits);
  entry_.LastProgram = reply_.Program;

  // Only the extraction seals the file here; the acquisition's checksum comes in FinishProtocol
  // after the plug-ins.
  if (Extracting()) {
    PutInteger(file_, "SECURITY", "Checksum", ProtocolChecksum(file_));
  }
  if (!chosenFile_.empty()) {
    return file_.SaveToFile(chosenFile_) ? TProtocolStatus::Written : TProtocolStatus::WriteFailed;
  }
  if (Extracting()) {
    return file_.SaveToFile(path_.FileName()) ? TProtocolStatus::Written
                                              : TProtocolStatus::WriteFailed;
  }
  // Publishing never replaces a file, and path_ then names the file actually written, which
  // FinishProtocol reloads through FileName.
  return PublishProtocol(file_, path_) == TIniStore::TNewFileResult::Saved
             ? TProtocolStatus::Written
             : TProtocolStatus::WriteFailed;
}

TProtocolStatus TProtocolWriter::FinishProtocol() {
  const std::string fileName = FileName();
  LogTrace("TProtocolWriter.FinishProtocol", Utf8ToAnsi(fileName));
  TIniStore store;
  // A plug-in may have deleted or emptied the file; writing now would
  // bring back a protocol without its measurement.
  if (fileName.empty() || !store.LoadFromFile(fileName) || store.ReadSections().empty()) {
    LogMessage(kLevelWarning, "TProtocolWriter.FinishProtocol: " + Utf8ToAnsi(fileName));
    return TProtocolStatus::FileGone;
  }
  // Reread so a plug-in's change of BASIC/Result reaches MeasurementResult; the current value is
  // the default when the key is gone.
  entry_.MeasurementResult = store.ReadInteger(kBasic, "Result", entry_.MeasurementResult);
  // SECURITY stays the last section.
  store.EraseSection("SECURITY");
  // The checksum covers the store without SECURITY, which is then appended as the last section.
  PutInteger(store, "SECURITY", "Checksum", ProtocolChecksum(store));
  // file_ now holds what was saved, so File() shows the final protocol.
  file_ = std::move(store);
  if (!file_.SaveToFile(fileName)) {
    return TProtocolStatus::WriteFailed;
  }
  // A failure to make the file read-only is only logged; the protocol still counts as written.
  if (context_.ReadOnly && !MakeReadOnly(fileName)) {
    LogMessage(kLevelWarning, "TProtocolWriter.FinishProtocol: read-only " + Utf8ToAnsi(fileName));
  }
  return TProtocolStatus::Written;
}

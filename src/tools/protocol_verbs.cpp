/*
 * Implements "protocol read", "check" and "dump" and parses their arguments; RunProtocol
 * dispatches on the parsed verb. Read identifies the instrument at a bus address and checks it
 * against the device list, then polls until a measurement is pending. TProtocolWriter then reads
 * the result and writes the protocol into the data folder, and the list is saved with the updated
 * entry. Check and Dump load files with LoadProtocolFile: Check prints one line per file and
 * returns the worst status that ProtocolCheckStatus derives from the load problems, while Dump
 * prints the fields or the curve as CSV. All output goes to the context's Out and Err streams.
 */
#include "tools/protocol_verbs.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "comm/link.h"
#include "common/ansi.h"
#include "devices/device_entry.h"
#include "devices/device_list_file.h"
#include "devices/device_registration.h"
#include "devices/identification.h"
#include "platform/translation.h"
#include "protocols/measurement_queries.h"
#include "protocols/protocol_data.h"
#include "protocols/protocol_writer.h"
#include "tools/exit_codes.h"

namespace {

// Accepts only a whole decimal number in low..high: "12a", "+5", an empty text or an int overflow
// fail. value is unchanged on failure.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || error != std::errc() || at != end || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

// The first word after leading spaces: "  12 abc" gives "12", and a text that is empty or only
// spaces gives "". When no space follows, npos - begin takes the rest of the text. Only ' '
// separates words, not tabs.
std::string FirstToken(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    return {};
  }
  return text.substr(begin, text.find(' ', begin) - begin);
}

// Cleared from the entry's acquisition flags when --uncompressed is given.
constexpr uint32_t kCompressedCurveFlag = 1u << 6;

// A Pause hook in the context replaces real sleeping; without one, the thread sleeps.
void Pause(TProtocolVerbsContext& context, int milliseconds) {
  if (context.Pause) {
    context.Pause(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

// A generation-0 instrument whose curve was not read keeps its measurement
// pending until its program is selected again.
void ReselectProgram(TLink& link, IMeasurementQueries& queries, int address) {
  // Sends "sp" with the first word of the "rp" reply. Nothing is sent when the query fails or the
  // reply is empty.
  if (queries.Query("rp")) {
    const std::string program = FirstToken(queries.Reply());
    if (!program.empty()) {
      link.SendCommand(address, "sp " + program);
    }
  }
}

int Read(const TProtocolArguments& arguments, TProtocolVerbsContext& context) {
  std::ostream& err = *context.Err;
  // --list and --data override the context's device list and data folder.
  const std::string& listFile = arguments.List.empty() ? context.DeviceList : arguments.List;
  const std::string& dataFolder = arguments.Data.empty() ? context.DataFolder : arguments.Data;
  if (dataFolder.empty()) {
    err << "no data folder: the program settings name none; give --data DIR\n";
    return kExitUsage;
  }
  TDeviceListLoad list;
  // An empty list file name leaves the list without entries. A list that cannot be read stops the
  // verb only when --list named it; otherwise Read goes on with whatever the load returned.
  if (!listFile.empty()) {
    list = LoadDeviceList(listFile);
  }
  if (!arguments.List.empty() && !list.FileRead) {
    err << "cannot read the device list " << listFile << '\n';
    return kExitListFile;
  }
  // The link is opened only after the argument and list checks. A missing link or open function
  // counts as a port error, like a failed open.
  if (context.Link == nullptr || !context.OpenLink || !context.OpenLink()) {
    return kExitPortError;
  }
  TLink& link = *context.Link;
  const int address = arguments.Address;
  const std::string ident = QueryIdentification(link, address);
  const TIdentification identification = ParseIdentification(ident);
  // An empty serial number is taken to mean that no instrument answered.
  if (identification.SerialNumber.empty()) {
    err << "no instrument answered at address " << address << '\n';
    return kExitNoInstrument;
  }

  // The first entry with this address must carry the serial number the instrument reports;
  // otherwise Read stops before touching the instrument's measurement.
  auto listed = std::find_if(list.Entries.begin(), list.Entries.end(),
                             [&](const TDeviceEntry& e) { return e.Address == address; });
  TDeviceEntry unlisted;
  TDeviceEntry* entry = nullptr;
  if (listed != list.Entries.end()) {
    if (listed->SerialNumber != identification.SerialNumber) {
      err << "address " << address << " answers with serial number \""
          << AnsiToUtf8(identification.SerialNumber) << "\", the device list expects \""
          << AnsiToUtf8(listed->SerialNumber) << "\"\n";
      return kExitWrongInstrument;
    }
    entry = &*listed;
  } else {
    // The unlisted entry is a local and is never saved; the check against &unlisted below relies
    // on that.
    unlisted = NewDeviceEntry(identification.SerialNumber, identification.Family, address);
    entry = &unlisted;
    err << "address " << address << " is not in the device list"
        << (listFile.empty() ? std::string() : " " + listFile)
        << ": the station defaults apply and no running number is kept\n";
  }
  // What the instrument says of itself decides the readout, as after a
  // search; the list keeps it.
  entry->Family = identification.Family;
  entry->Hardware = identification.Hardware;
  entry->FirmwareVersion = identification.FirmwareVersion;
  if (identification.CalibrationDate != 0) {
    entry->CalibrationDate = identification.CalibrationDate;
  }
  ResetRunTimeFields(*entry);
  if (arguments.Uncompressed) {
    entry->AcquisitionFlags &= ~kCompressedCurveFlag;
  }

  TLinkQueries queries(link, address);
  // With polls = WaitSeconds × kPollsPerSecond, there are up to polls + 1 "ms" queries with a
  // pause of 1000 / kPollsPerSecond ms between them. --wait 0 gives one query and no pause. A
  // reply whose first word is "1" counts as pending, and a failed query counts as not pending.
  const int polls = arguments.WaitSeconds * kPollsPerSecond;
  bool pending = false;
  for (int poll = 0;; ++poll) {
    if (queries.Query("ms") && FirstToken(queries.Reply()) == "1") {
      pending = true;
      break;
    }
    if (poll >= polls) {
      break;
    }
    Pause(context, 1000 / kPollsPerSecond);
  }
  if (!pending) {
    err << "no measurement pending at address " << address << " within " << arguments.WaitSeconds
        << " s\n";
    return kExitNoMeasurement;
  }

  TProtocolContext settings;
  settings.Mode = TProtocolMode::Acquisition;
  settings.DataFolder = dataFolder;
  settings.UserName = context.UserName;
  settings.ReadOnly = context.ReadOnly;
  settings.GenerationFallback = context.GenerationFallback;
  settings.BaudIndex = context.BaudIndex;
  settings.Clock = context.Clock;
  TProtocolWriter writer(queries, *entry, settings);
  // When the result cannot be read, no file is written.
  if (!writer.ReadResult()) {
    err << "the result of the measurement at address " << address << " could not be read\n";
    return kExitTransferFailed;
  }
  TProtocolStatus status = writer.WriteProtocol();
  // The program is reselected between WriteProtocol and FinishProtocol, and only when the protocol
  // was written without its curve on a generation-0 device.
  if (status == TProtocolStatus::Written && !writer.CurveRead() &&
      DeviceGeneration(*entry, context.GenerationFallback) == 0) {
    ReselectProgram(link, queries, address);
  }
  if (status == TProtocolStatus::Written) {
    status = writer.FinishProtocol();
  }
  // A failure in either WriteProtocol or FinishProtocol is reported with the writer's file name.
  if (status != TProtocolStatus::Written) {
    err << ProtocolStatusText(status).toStdString() << ' ' << writer.FileName() << '\n';
    return kExitFileNotWritten;
  }
  *context.Out << writer.FileName() << '\n';
  context.Out->flush();

  int exit = 0;
  // entry points into list.Entries here, so the identification fields set above are what gets
  // saved. A failed save gives kExitListFile even though the protocol was written.
  if (entry != &unlisted) {
    TDeviceListWarnings warnings;
    const TDeviceListSave saved = SaveDeviceList(list.Entries, listFile, false, warnings);
    if (!saved.Written) {
      err << saved.Warning.simplified().toStdString() << '\n';
      exit = kExitListFile;
    }
  }
  // Error bits are shown as eight hex digits. kExitWarnings applies only when no list error was
  // set first.
  if (entry->ErrorBits != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", entry->ErrorBits);
    err << "incomplete protocol: error code " << code << '\n';
    exit = exit != 0 ? exit : kExitWarnings;
  }
  return exit;
}

// ---------------------------------------------------------------------------
// check and dump

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// The exit status that a problem of a file stands for; 0 for a file
// without a curve, which its station may well not store.
int ExitStatusOf(TLoadProblem problem) {
  switch (problem) {
    case TLoadProblem::Unreadable:
    case TLoadProblem::NotProtocol:
      return kExitNoProtocol;
    case TLoadProblem::ChecksumChanged:
      return kExitProtocolChanged;
    case TLoadProblem::Truncated:
    case TLoadProblem::CurveDamaged:
    case TLoadProblem::CurveIncomplete:
    case TLoadProblem::UnknownFormat:
      return kExitCurveDefective;
    case TLoadProblem::ChecksumMissing:
      return kExitNoChecksum;
    case TLoadProblem::NoCurve:
      return 0;
  }
  return kExitNoProtocol;
}

// The worst of what the curve has, else its points.
QString CurveStateText(const TProtocolData& data) {
  // The first problem found in this order is the one reported, so Truncated wins over NoCurve.
  const TLoadProblem curveProblems[] = {TLoadProblem::Truncated, TLoadProblem::CurveDamaged,
                                        TLoadProblem::CurveIncomplete, TLoadProblem::UnknownFormat,
                                        TLoadProblem::NoCurve};
  for (const TLoadProblem problem : curveProblems) {
    if (data.State.Has(problem)) {
      return LoadProblemText(data.State, problem);
    }
  }
  return Translate(QStringLiteral("Kurve in Ordnung: %1 Punkte")).arg(data.Points.size());
}

bool Unloadable(const TProtocolData& data) {
  return data.State.Has(TLoadProblem::Unreadable) || data.State.Has(TLoadProblem::NotProtocol);
}

// Each file gets one tab-separated line: the file, then the checksum state and the curve state, or
// only the load state when the file could not be loaded. Every file is checked; the result is the
// highest status among them.
int Check(const TProtocolArguments& arguments, TProtocolVerbsContext& context) {
  int worst = 0;
  for (const std::string& file : arguments.Files) {
    const TProtocolData data = LoadProtocolFile(file);
    *context.Out << file << '\t';
    if (Unloadable(data)) {
      *context.Out << Utf8(LoadStateText(data.State)) << '\n';
    } else {
      *context.Out << Utf8(ChecksumStateText(data.Checksum)) << '\t' << Utf8(CurveStateText(data))
                   << '\n';
    }
    worst = std::max(worst, ProtocolCheckStatus(data.State));
  }
  context.Out->flush();
  return worst;
}

// Space-separated shortest forms: {1.5, 2} gives "1.5 2".
std::string Numbers(const double* values, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += (i > 0 ? " " : "") + ShortestNumber(values[i]);
  }
  return text;
}

std::string DateText(int32_t stamp) {
  const TSystemTime t = SecondsToDate(stamp);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  return text;
}

// Writes one "name<TAB>value" line per field, converting text fields from ANSI to UTF-8. Windows
// appear only with a non-zero Kind and results only with a non-zero Type, numbered from 1. The
// numeric and switch groups appear only when the protocol has them, and plug-in entries are
// written as "Section/key".
void DumpFields(const TProtocolData& data, std::ostream& out) {
  auto line = [&](const std::string& name, const std::string& value) {
    out << name << '\t' << value << '\n';
  };
  auto text = [&](const std::string& name, const std::string& value) {
    line(name, AnsiToUtf8(value));
  };
  line("Result", std::to_string(data.Result));
  line("Time", std::to_string(data.Time) + " (" + DateText(data.Time) + ")");
  text("Component", data.Component);
  text("Batch", data.Batch);
  text("Index", data.Index);
  text("Creator", data.Creator);
  text("User", data.User);
  text("Device", data.Device);
  text("Caption", data.Caption);
  line("Family", std::to_string(data.Family));
  line("Hardware", std::to_string(data.Hardware));
  line("Version", std::to_string(data.Version));
  line("Generation", std::to_string(data.Generation));
  line("Program", std::to_string(data.Program));
  text("Remark", data.Remark);
  line("Zoom", Numbers(data.Zoom.data(), data.Zoom.size()));
  if (data.HasCurveResults) {
    line("Curve", Numbers(data.Curve.data(), data.Curve.size()));
  }
  text("UnitX", data.UnitX);
  text("UnitY", data.UnitY);
  if (data.HasErrorcode) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", data.Errorcode);
    line("Errorcode", code);
  }
  for (int n = 0; n < kProtocolWindows; ++n) {
    const TWindowDefinition& w = data.Windows[static_cast<std::size_t>(n)];
    const WindowResult& r = data.Results[static_cast<std::size_t>(n)];
    if (w.Kind != 0) {
      line("Window" + std::to_string(n + 1),
           std::to_string(w.Kind) + " " + Numbers(w.Values.data(), w.Values.size()) + " " +
               std::to_string(w.Entry) + " " + std::to_string(w.Exit) + " " +
               std::to_string(w.Direction));
    }
    if (r.Type != 0) {
      const double values[] = {r.EntryX, r.EntryY, r.ExitX, r.ExitY, r.MinX,
                               r.MinY,   r.MaxX,   r.MaxY,  r.Value};
      line("Result" + std::to_string(n + 1), std::to_string(r.Type) + " " +
                                                 std::to_string(r.Result) + " " +
                                                 Numbers(values, std::size(values)));
    }
  }
  if (data.HasNumeric) {
    text("Ident4", data.Ident4.Text);
    text("Value4", data.Value4.Text);
    text("Ident5", data.Ident5.Text);
    text("Value5", data.Value5.Text);
  }
  if (data.HasSwitch) {
    text("SwitchResult", data.SwitchResult.Text);
    text("SwitchResult2", data.SwitchResult2.Text);
    for (int n = 0; n < kProtocolSlopes; ++n) {
      const SlopeMark& slope = data.Slopes[static_cast<std::size_t>(n)];
      if (slope.State != 0) {
        line("Slope" + std::to_string(n + 1), std::to_string(slope.State) + " " +
                                                  ShortestNumber(slope.X) + " " +
                                                  ShortestNumber(slope.Y));
      }
    }
  }
  for (const TPluginSection& section : data.PluginSections) {
    for (const auto& [key, value] : section.Entries) {
      text(section.Name + "/" + key, value);
    }
  }
  line("Checksum", Utf8(ChecksumStateText(data.Checksum)));
  const QStringList states = LoadStateTexts(data.State);
  // Without load problems, the State line shows the translated "In Ordnung".
  line("State", states.isEmpty() ? Utf8(Translate(QStringLiteral("In Ordnung")))
                                 : Utf8(states.join(QStringLiteral("; "))));
  line("Points", std::to_string(data.Points.size()));
}

// Only an unloadable file fails. Other load problems still dump and return 0; "protocol check" is
// the verb that reports them.
int Dump(const TProtocolArguments& arguments, TProtocolVerbsContext& context) {
  const std::string& file = arguments.Files.front();
  const TProtocolData data = LoadProtocolFile(file);
  if (Unloadable(data)) {
    *context.Err << file << ": " << Utf8(LoadStateText(data.State)) << '\n';
    return kExitNoProtocol;
  }
  std::ostream& out = *context.Out;
  if (!arguments.Csv) {
    DumpFields(data, out);
  } else {
    // Fields are separated by ';', so a decimal comma from --decimal does not collide with the
    // separator.
    out << "X [" << AnsiToUtf8(data.UnitX) << "];Y [" << AnsiToUtf8(data.UnitY) << "]\n";
    for (const TCurvePoint& point : data.Points) {
      out << ShortestNumber(point.X, arguments.Decimal) << ';'
          << ShortestNumber(point.Y, arguments.Decimal) << '\n';
    }
  }
  out.flush();
  return 0;
}

}  // namespace

// The highest exit code among the present problems wins. For example, ChecksumMissing together
// with NoCurve gives kExitNoChecksum, and no problem gives 0.
int ProtocolCheckStatus(const TLoadState& state) {
  int status = 0;
  for (int problem = 0; problem < kLoadProblemCount; ++problem) {
    if (state.Has(static_cast<TLoadProblem>(problem))) {
      status = std::max(status, ExitStatusOf(static_cast<TLoadProblem>(problem)));
    }
  }
  return status;
}

// Options are accepted only for the verb they belong to, so "--csv" after "read" is rejected.
// Positional words are collected first and checked per verb at the end.
bool ParseProtocolArguments(const std::vector<std::string>& verb, TProtocolArguments& arguments,
                            std::string& problem) {
  arguments = TProtocolArguments{};
  const std::string what = verb.size() > 1 ? verb[1] : std::string();
  if (verb.empty() || verb[0] != "protocol" ||
      (what != "read" && what != "check" && what != "dump")) {
    problem = "protocol takes read, check, dump or plot";
    return false;
  }
  arguments.Verb = what == "read"    ? TProtocolArguments::TVerb::Read
                   : what == "check" ? TProtocolArguments::TVerb::Check
                                     : TProtocolArguments::TVerb::Dump;
  std::vector<std::string> positional;
  for (std::size_t i = 2; i < verb.size(); ++i) {
    const std::string& word = verb[i];
    const bool valued = i + 1 < verb.size();
    if (word.rfind("--", 0) != 0) {
      positional.push_back(word);
    } else if (what == "read" && word == "--data" && valued) {
      arguments.Data = verb[++i];
    } else if (what == "read" && word == "--list" && valued) {
      arguments.List = verb[++i];
    } else if (what == "read" && word == "--uncompressed") {
      arguments.Uncompressed = true;
    } else if (what == "read" && word == "--wait" && valued) {
      if (!ParseNumber(verb[++i], 0, 3600, arguments.WaitSeconds)) {
        problem = "--wait takes seconds, 0..3600";
        return false;
      }
    } else if (what == "dump" && word == "--csv") {
      arguments.Csv = true;
    } else if (what == "dump" && word == "--decimal" && valued) {
      const std::string& mark = verb[++i];
      if (mark != "," && mark != ".") {
        problem = "--decimal takes , or .";
        return false;
      }
      // Only '.' or ',' reach this point, so the first character is the whole mark.
      arguments.Decimal = mark[0];
    } else {
      problem = "protocol " + what + " does not take " + word + (valued ? "" : " here");
      return false;
    }
  }
  if (what == "read") {
    // read needs exactly one address in 0..99.
    if (positional.size() != 1 || !ParseNumber(positional[0], 0, 99, arguments.Address)) {
      problem = "protocol read needs ADDR (0..99)";
      return false;
    }
  } else if (what == "check") {
    if (positional.empty()) {
      problem = "protocol check needs FILE...";
      return false;
    }
    arguments.Files = positional;
  } else {
    if (positional.size() != 1) {
      problem = "protocol dump needs one FILE";
      return false;
    }
    arguments.Files = positional;
  }
  return true;
}

// to_chars without a precision gives the shortest text that reads back to the same double,
// possibly in exponent form such as "1e+20". A conversion error yields "". A non-'.' decimal mark
// replaces the point: 0.5 with ',' gives "0,5".
std::string ShortestNumber(double value, char decimal) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  std::string shown(text, error == std::errc() ? end : text);
  if (decimal != '.') {
    std::replace(shown.begin(), shown.end(), '.', decimal);
  }
  return shown;
}

int RunProtocol(const TProtocolArguments& arguments, TProtocolVerbsContext& context) {
  switch (arguments.Verb) {
    case TProtocolArguments::TVerb::Read:
      return Read(arguments, context);
    case TProtocolArguments::TVerb::Check:
      return Check(arguments, context);
    case TProtocolArguments::TVerb::Dump:
      return Dump(arguments, context);
  }
  // Reached only for a verb value outside the enum.
  return kExitUsage;
}

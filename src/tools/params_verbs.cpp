/*
 * Carries out trivalonctl's "params read", "params write" and "params diff". ParseParamsArguments
 * turns the words after "params" into TParamsArguments, and RunParams hands them to Read, Write or
 * Diff. Read identifies the instrument, reads the common settings and the chosen programs through
 * a TParameterTransfer and saves them as a parameter file. Write runs every file check in
 * LoadForWriting, then opens the link, identifies one target or every active device-list entry and
 * fits the set to each, and only then writes (or, with --dry-run, lists the commands). Diff turns
 * each side, a file or an instrument, into a TIniStore and prints the keys that differ, section by
 * section.
 */
#include "tools/params_verbs.h"

#include <QStringList>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "comm/link.h"
#include "comm/protocol_batch.h"
#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "devices/device_list_file.h"
#include "devices/device_registration.h"
#include "devices/identification.h"
#include "parameters/parameter_diff.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_keys.h"
#include "tools/exit_codes.h"

namespace {

// Accepts only one to four decimal digits with no sign or blanks, so the value cannot exceed 9999
// and cannot overflow; Value is left untouched on failure. Example with 0..99: "07" gives 7, while
// "100" fails the range check.
bool ParseNumber(std::string_view text, int low, int high, int& value) {
  if (text.empty() || text.size() > 4) {
    return false;
  }
  int parsed = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
    parsed = parsed * 10 + (c - '0');
  }
  if (parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

// Bus addresses run from 0 to 99.
bool ParseAddress(std::string_view text, int& address) {
  return ParseNumber(text, 0, 99, address);
}

// Any family that is not LEVANTIS is named OKTAVIS here.
const char* FamilyText(int family) {
  return IsLevantis(family) ? "LEVANTIS 2875" : "OKTAVIS 6148";
}

// Bytes below a blank ("hs" ends with NUL) would break the line or the
// terminal.
std::string Printable(std::string_view command) {
  // Each byte below 0x20 becomes four characters, so NUL prints as "\x00"; the buffer of 8 holds
  // those four plus the terminating NUL.
  std::string out;
  for (const char c : command) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  // Bytes from 0x20 up pass through unchanged, and the whole line then goes through AnsiToUtf8
  // before it is printed.
  return AnsiToUtf8(out);
}

void PrintLines(std::ostream& out, const QStringList& lines) {
  for (const QString& line : lines) {
    out << line.toStdString() << '\n';
  }
}

// What a sequence left to say: refused commands, unreadable replies, the
// link error that ended it.
void ReportBatch(TParamsContext& context, const TProtocolBatch& batch,
                 const TParameterTransfer& transfer) {
  const TProtocolView& view = batch.View();
  // ErrorText stays empty when no link error ended the sequence.
  if (!view.ErrorText.isEmpty()) {
    context.Err << view.ErrorText.toStdString() << '\n';
  }
  PrintLines(context.Err, view.Warnings);
  PrintLines(context.Err, transfer.Unreadable());
}

// The instrument at Address as the editor's device context; false (and
// said) when nothing answers.
bool Identify(TParamsContext& context, int address, TDeviceContext& device,
              TIdentification& identification) {
  // An empty reply counts as no instrument at that address.
  const std::string text = QueryIdentification(context.Link, address);
  if (text.empty()) {
    context.Err << "no instrument answered at address " << address << '\n';
    return false;
  }
  identification = ParseIdentification(text);
  const TFamilyLevel which = FamilyLevelOfInfo(text);
  // Reset first, so nothing from an earlier target or call survives in Device.
  device = TDeviceContext{};
  device.Address = address;
  device.Family = which.Family;
  device.Level = which.Level;
  // A hardware value above 1 counts as an instrument with the PROFIBUS board.
  device.Profibus = identification.Hardware > 1;
  return true;
}

// What the instrument has: inverse display and curve family from level 1.
void FitToInstrument(TParameterSet& set, const TDeviceContext& device) {
  set.Family = device.Family;
  set.Level = device.Level;
  // Level 0 turns both options off; every level from 1 up turns both on.
  set.Common.NegativeEnabled = device.Level >= 1;
  set.Common.CurveFamilyEnabled = device.Level >= 1;
}

// The editor offers the PROFIBUS page only for one instrument that has the
// board; a file's PROFIBUS settings go nowhere else.
void LeaveOutProfibus(TParamsContext& context, TParameterSet& set, const TDeviceContext& device,
                      bool allDevices) {
  // With allDevices the group is dropped even from an instrument that has the board; for one
  // instrument it is dropped only when the board is missing.
  if (set.GroupSelected(TGroup::Profibus) && (allDevices || !device.Profibus)) {
    set.SelectGroup(TGroup::Profibus, false);
    context.Err << "address " << device.Address
                << (allDevices ? ": PROFIBUS settings are written to one instrument at a time"
                               : " has no PROFIBUS")
                << "; the file's PROFIBUS settings are left out\n";
  }
}

TParameterFileOptions FileOptions(const TParamsContext& context) {
  TParameterFileOptions options;
  options.HelpTexts = context.Transfer.HelpTexts;
  return options;
}

// Everything the editor would save after reading: all groups but date and
// time (the option page only where the instrument has PROFIBUS), and the
// programs of Slots.
int ReadInstrument(TParamsContext& context, int address, const TSlotSelection& selection,
                   TParameterSet& set) {
  if (!context.OpenLink()) {
    return kExitPortError;
  }
  TDeviceContext device;
  TIdentification identification;
  if (!Identify(context, address, device, identification)) {
    return kExitNoInstrument;
  }
  // Every slot is cleared first, so a slot that is not selected stays empty in the saved file.
  set = TParameterSet{};
  FitToInstrument(set, device);
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    ClearProgram(set, slot);
  }
  TProtocolBatch batch(context.Link, context.Prompts);
  TParameterTransfer transfer(context.Link, batch, device, context.Transfer);
  bool ok = transfer.ReadCommonSettings(set);
  // Reading stops at the first failed step, and a slot is marked Selected only when its program
  // was read.
  for (int slot = 0; ok && slot < kProgramSlots; ++slot) {
    if (selection[slot]) {
      ok = transfer.ReadProgram(set, slot);
      set.Slots[slot].Selected = ok;
    }
  }
  if (!ok) {
    ReportBatch(context, batch, transfer);
    context.Err << "reading the parameters of address " << address << " failed\n";
    return kExitTransferFailed;
  }
  // Groups are selected only after a successful read: every group except DateTime, and Profibus
  // only where the instrument has the board.
  for (int group = 0; group < kGroupCount; ++group) {
    const auto which = static_cast<TGroup>(group);
    set.SelectGroup(which,
                    which != TGroup::DateTime && (which != TGroup::Profibus || device.Profibus));
  }
  return 0;
}

TSlotSelection AllSlots() {
  TSlotSelection selection;
  selection.fill(true);
  return selection;
}

int Read(const TParamsArguments& arguments, TParamsContext& context) {
  TParameterSet set;
  const int status = ReadInstrument(context, arguments.Address,
                                    arguments.SlotsGiven ? arguments.Slots : AllSlots(), set);
  if (status != 0) {
    return status;
  }
  if (!SaveParameterFile(arguments.File, set, FileOptions(context))) {
    context.Err << "cannot write " << arguments.File << '\n';
    return kExitFileNotWritten;
  }
  return 0;
}

// One instrument to write to, with the set fitted to it.
struct TTarget {
  TDeviceContext Device;
  TParameterSet Set;
};

// The file into Set with its groups and programs selected: every check that
// needs no instrument.
int LoadForWriting(const TParamsArguments& arguments, TParamsContext& context, TParameterSet& set,
                   TIniStore& file) {
  set = TParameterSet{};
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    ClearProgram(set, slot);
  }
  // The set starts cleared, so nothing from an earlier load leaks into it.
  const TLoadReport report = LoadParameterFile(arguments.File, set, FileOptions(context));
  if (report.Result == TLoadResult::Unreadable) {
    context.Err << "cannot read " << arguments.File << '\n';
    return kExitFileRefused;
  }
  if (report.Result == TLoadResult::NoSection) {
    context.Err << arguments.File << " holds neither COMMON nor a program section\n";
    return kExitFileRefused;
  }
  // Findings are always printed; they refuse the file only without --lenient.
  for (const std::string& finding : report.Findings) {
    context.Err << AnsiToUtf8(finding) << '\n';
  }
  if (!report.Findings.empty() && !arguments.Lenient) {
    context.Err << arguments.File << " refused for its findings (--lenient writes it anyway)\n";
    return kExitFileRefused;
  }
  file.LoadFromFile(arguments.File);
  // A result below zero counts as an invalid signature; with --ignore-signature the write goes on
  // after the warning.
  if (VerifySignature(file) < 0) {
    if (!arguments.IgnoreSignature) {
      context.Err << "the signature of " << arguments.File
                  << " is invalid (--ignore-signature writes it anyway)\n";
      return kExitSignatureInvalid;
    }
    context.Err << "the signature of " << arguments.File << " is invalid; written anyway\n";
  }

  // Groups come from the keys present in COMMON, and Any records whether at least one group was
  // selected.
  SelectFileGroups(file, report.PasswordsUnreadable, set);
  bool any = false;
  for (int group = 0; group < kGroupCount; ++group) {
    any = any || set.Groups[group];
  }
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    TProgramSlot& program = set.Slots[slot];
    // --all-active writes no programs; otherwise every program in the file is wanted, or only the
    // listed ones when --slots was given.
    const bool wanted = !arguments.AllActive && (!arguments.SlotsGiven || arguments.Slots[slot]);
    // A listed slot missing from the file is reported but not fatal; only an empty selection
    // overall refuses the file.
    if (arguments.SlotsGiven && arguments.Slots[slot] && !program.Present) {
      context.Err << arguments.File << " has no program " << slot << '\n';
    }
    program.Selected = program.Present && wanted;
    // A file's calibration data were not just read from this instrument.
    program.Calibrate = false;
    any = any || program.Selected;
  }
  if (!any) {
    context.Err << arguments.File << " holds nothing to write\n";
    return kExitFileRefused;
  }
  return 0;
}

// The active program of the instrument, for a file that names none: "sp"
// must not move it to the editor's default.
bool KeepActiveProgram(TParamsContext& context, int address, TParameterSet& set) {
  // The number in the reply to "rp" (taken by NextInteger) becomes the program the write sets, so
  // the instrument keeps its active program.
  if (!context.Link.QueryCommand(address, "rp")) {
    context.Err << "cannot read the active program of address " << address << '\n';
    return false;
  }
  set.Common.ActiveProgram = std::to_string(NextInteger());
  return true;
}

int OneTarget(const TParamsArguments& arguments, TParamsContext& context, const TParameterSet& set,
              const TIniStore& file, std::vector<TTarget>& targets) {
  TTarget target;
  TIdentification identification;
  if (!Identify(context, arguments.Address, target.Device, identification)) {
    return kExitNoInstrument;
  }
  // Only LEVANTIS against non-LEVANTIS is compared; the level may differ and is fitted below.
  if (IsLevantis(set.Family) != IsLevantis(target.Device.Family)) {
    context.Err << arguments.File << " holds parameters of " << FamilyText(set.Family)
                << ", the instrument at address " << arguments.Address << " is "
                << FamilyText(target.Device.Family) << '\n';
    return kExitFamilyMismatch;
  }
  target.Set = set;
  FitToInstrument(target.Set, target.Device);
  LeaveOutProfibus(context, target.Set, target.Device, false);
  // Only asked when the file's COMMON section has no "program" key.
  if (!file.ValueExists(kCommonSection, "program") &&
      !KeepActiveProgram(context, arguments.Address, target.Set)) {
    return kExitTransferFailed;
  }
  targets.push_back(std::move(target));
  return 0;
}

// Every active entry of the device list, each the instrument the list
// says it is.
int ActiveTargets(const TParamsArguments& arguments, TParamsContext& context,
                  const TParameterSet& set, std::vector<TTarget>& targets) {
  // --list replaces the program's device list.
  const std::string& list = arguments.List.empty() ? context.DeviceList : arguments.List;
  const TDeviceListLoad loaded = LoadDeviceList(list);
  if (!loaded.FileRead) {
    context.Err << "cannot read the device list " << list << '\n';
    return kExitListFile;
  }
  for (const TDeviceEntry& entry : loaded.Entries) {
    if (!entry.Active) {
      continue;
    }
    TTarget target;
    TIdentification identification;
    // The first entry that does not answer, or answers with another serial number, ends the whole
    // write before any instrument is written.
    if (!Identify(context, entry.Address, target.Device, identification)) {
      return kExitNoInstrument;
    }
    if (identification.SerialNumber != entry.SerialNumber) {
      context.Err << "address " << entry.Address << " answers with serial number \""
                  << AnsiToUtf8(identification.SerialNumber) << "\", the device list expects \""
                  << AnsiToUtf8(entry.SerialNumber) << "\"\n";
      return kExitWrongInstrument;
    }
    target.Set = set;
    FitToInstrument(target.Set, target.Device);
    LeaveOutProfibus(context, target.Set, target.Device, true);
    targets.push_back(std::move(target));
  }
  // A list whose entries are all inactive is treated like a missing instrument.
  if (targets.empty()) {
    context.Err << "no active instrument in the device list " << list << '\n';
    return kExitNoInstrument;
  }
  return 0;
}

int Write(const TParamsArguments& arguments, TParamsContext& context) {
  TParameterSet set;
  TIniStore file;
  // All file checks run before the link is opened, so a refused file never touches the port.
  int status = LoadForWriting(arguments, context, set, file);
  if (status != 0) {
    return status;
  }
  if (!context.OpenLink()) {
    return kExitPortError;
  }
  std::vector<TTarget> targets;
  status = arguments.AllActive ? ActiveTargets(arguments, context, set, targets)
                               : OneTarget(arguments, context, set, file, targets);
  if (status != 0) {
    return status;
  }

  // Every check has passed; only now does an instrument hear "em 0".
  TTransferOptions options = context.Transfer;
  // Tells the transfer it is writing to every active instrument of the list.
  options.AllDevices = arguments.AllActive;
  for (TTarget& target : targets) {
    TProtocolBatch batch(context.Link, context.Prompts);
    TParameterTransfer transfer(context.Link, batch, target.Device, options);
    if (arguments.DryRun) {
      // The step count and the commands are collected without sending anything, one block of
      // output per target.
      const int steps = TParameterTransfer::WriteStepCount(target.Set, target.Device, options);
      std::vector<std::string> commands;
      transfer.SetDryRun(&commands);
      transfer.WriteSettings(target.Set);
      context.Out << "address " << target.Device.Address << ": " << steps << " steps, "
                  << commands.size() << " commands\n";
      for (const std::string& command : commands) {
        context.Out << Printable(command) << '\n';
      }
      continue;
    }
    const int address = target.Device.Address;
    const bool ok = transfer.WriteSettings(target.Set);
    // Refused commands or unreadable replies count as failure just as a failed write does; the
    // loop still goes on to the remaining targets, and the status stays kExitTransferFailed for
    // the run.
    if (!ok || !batch.View().Warnings.isEmpty() || !transfer.Unreadable().isEmpty()) {
      ReportBatch(context, batch, transfer);
      context.Err << "writing to address " << address
                  << (ok ? " done, but not every command was taken\n" : " failed\n");
      status = kExitTransferFailed;
    }
  }
  return status;
}

bool IsInstrumentSide(const std::string& side) {
  // A leading "@" marks a side read from the instrument at that bus address.
  return !side.empty() && side[0] == '@';
}

// A side of the comparison as a parameter file would hold it.
int LoadSide(const std::string& side, const TParamsArguments& arguments, TParamsContext& context,
             TIniStore& store) {
  if (IsInstrumentSide(side)) {
    int address = 0;
    // The result is not checked here; ParseParamsArguments has already refused any "@" side that
    // is no address.
    ParseAddress(std::string_view(side).substr(1), address);
    TParameterSet set;
    const int status =
        ReadInstrument(context, address, arguments.SlotsGiven ? arguments.Slots : AllSlots(), set);
    if (status == 0) {
      // The instrument's set is stored as a parameter file would hold it, so both kinds of side
      // compare alike.
      StoreParameterSet(store, set, FileOptions(context));
    }
    return status;
  }
  if (!store.LoadFromFile(side)) {
    context.Err << "cannot read " << side << '\n';
    return kExitFileRefused;
  }
  // A file side must hold COMMON, the program file section or at least one slot section.
  bool parameters = store.SectionExists(kCommonSection) || store.SectionExists(kProgramFileSection);
  for (int slot = 0; slot < kProgramSlots && !parameters; ++slot) {
    parameters = store.SectionExists(ProgramSectionName(slot));
  }
  if (!parameters) {
    context.Err << side << " holds neither COMMON nor a program section\n";
    return kExitFileRefused;
  }
  return 0;
}

bool SlotOutside(const std::string& section, const TSlotSelection& selection) {
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    // A slot section outside the selection is left out; sections that name no slot, such as
    // COMMON, never are.
    if (section == ProgramSectionName(slot)) {
      return !selection[slot];
    }
  }
  return false;
}

int Diff(const TParamsArguments& arguments, TParamsContext& context) {
  TIniStore left;
  TIniStore right;
  int status = LoadSide(arguments.Left, arguments, context, left);
  // The right side is loaded only when the left succeeded; the first failing status is returned.
  if (status == 0) {
    status = LoadSide(arguments.Right, arguments, context, right);
  }
  if (status != 0) {
    return status;
  }
  bool different = false;
  std::string section;
  for (const TParameterDifference& row : CompareParameterStores(left, right)) {
    if (!row.Differs || (arguments.SlotsGiven && SlotOutside(row.Section, arguments.Slots))) {
      continue;
    }
    // A header is printed each time a row's section differs from the one before; each line then
    // carries key, left and right values separated by tabs.
    if (row.Section != section) {
      section = row.Section;
      context.Out << '[' << AnsiToUtf8(section) << "]\n";
    }
    context.Out << AnsiToUtf8(row.Key) << '\t' << AnsiToUtf8(row.Left) << '\t'
                << AnsiToUtf8(row.Right) << '\n';
    different = true;
  }
  // Status 1 when at least one shown row differs, else 0.
  return different ? kExitDifferent : 0;
}

}  // namespace

bool ParseSlotList(std::string_view text, TSlotSelection& selection, std::string& problem) {
  // Built in a copy, so Selection is unchanged when the list is refused.
  TSlotSelection chosen{};
  if (text.empty()) {
    problem = "empty slot list";
    return false;
  }
  std::size_t start = 0;
  // The loop runs while start is at most the size, so a trailing comma yields an empty item, which
  // ParseNumber rejects. Example: "0,5-7" selects slots 0, 5, 6 and 7.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view item = text.substr(start, end - start);
    const std::size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    // A plain number sets first and last alike; a range needs both ends in 0..kProgramSlots-1 and
    // first not above last, so "7-5" is refused.
    const bool ok = dash == std::string_view::npos
                        ? ParseNumber(item, 0, kProgramSlots - 1, first) && ((last = first), true)
                        : ParseNumber(item.substr(0, dash), 0, kProgramSlots - 1, first) &&
                              ParseNumber(item.substr(dash + 1), 0, kProgramSlots - 1, last) &&
                              first <= last;
    if (!ok) {
      problem =
          "slot list item \"" + std::string(item) + "\" is not a slot 0..31 or a range such as 5-7";
      return false;
    }
    for (int slot = first; slot <= last; ++slot) {
      chosen[slot] = true;
    }
    start = end + 1;
  }
  selection = chosen;
  return true;
}

bool ParseParamsArguments(const std::vector<std::string>& verb, TParamsArguments& arguments,
                          std::string& problem) {
  // Reset first, so no field from an earlier parse remains.
  arguments = TParamsArguments{};
  if (verb.size() < 2 || (verb[1] != "read" && verb[1] != "write" && verb[1] != "diff")) {
    problem = "params needs read, write or diff";
    return false;
  }
  const std::string& what = verb[1];
  arguments.Verb = what == "read"    ? TParamsArguments::TVerb::Read
                   : what == "write" ? TParamsArguments::TVerb::Write
                                     : TParamsArguments::TVerb::Diff;
  const bool writing = arguments.Verb == TParamsArguments::TVerb::Write;
  std::vector<std::string> positional;
  for (std::size_t i = 2; i < verb.size(); ++i) {
    const std::string& word = verb[i];
    // Words not starting with "--" are positional; --slots and --list without a following word
    // fall through to the error.
    if (word.rfind("--", 0) != 0) {
      positional.push_back(word);
    } else if (word == "--slots" && i + 1 < verb.size()) {
      if (!ParseSlotList(verb[++i], arguments.Slots, problem)) {
        return false;
      }
      arguments.SlotsGiven = true;
    } else if (writing && word == "--list" && i + 1 < verb.size()) {
      arguments.List = verb[++i];
    } else if (writing && word == "--all-active") {
      arguments.AllActive = true;
    } else if (writing && word == "--ignore-signature") {
      arguments.IgnoreSignature = true;
    } else if (writing && word == "--lenient") {
      arguments.Lenient = true;
    } else if (writing && word == "--dry-run") {
      arguments.DryRun = true;
    } else {
      problem = "params " + what + " does not take " + word;
      return false;
    }
  }

  if (arguments.Verb == TParamsArguments::TVerb::Diff) {
    if (positional.size() != 2) {
      problem = "params diff needs two sides: FILE or @ADDR";
      return false;
    }
    for (const std::string& side : positional) {
      int address = 0;
      // Only "@" sides are checked here; a file side is checked when it is loaded.
      if (IsInstrumentSide(side) && !ParseAddress(std::string_view(side).substr(1), address)) {
        problem = side + " is no bus address (@0..@99)";
        return false;
      }
    }
    arguments.Left = positional[0];
    arguments.Right = positional[1];
    return true;
  }

  if (writing && arguments.AllActive) {
    if (arguments.SlotsGiven) {
      problem = "--all-active writes common settings only and takes no --slots";
      return false;
    }
    // ADDR means nothing here; it may be left out.
    if (positional.size() == 2 && ParseAddress(positional[0], arguments.Address)) {
      positional.erase(positional.begin());
    }
    if (positional.size() != 1) {
      problem = "params write --all-active needs FILE";
      return false;
    }
    arguments.File = positional[0];
    return true;
  }
  // --list without --all-active is refused.
  if (!arguments.List.empty()) {
    problem = "--list goes with --all-active";
    return false;
  }
  if (positional.size() != 2 || !ParseAddress(positional[0], arguments.Address)) {
    problem = "params " + what + " needs ADDR (0..99) and FILE";
    return false;
  }
  arguments.File = positional[1];
  return true;
}

void SelectFileGroups(const TIniStore& file, bool passwordsUnreadable, TParameterSet& set) {
  // A group is selected when any of its keys appears in COMMON; Address and DateTime never are,
  // and Passwords not when the file's passwords could not be read.
  set.Groups.fill(false);
  for (const TCommonKeyDef& def : CommonKeys()) {
    if (def.Group == TGroup::Address || def.Group == TGroup::DateTime ||
        (def.Group == TGroup::Passwords && passwordsUnreadable)) {
      continue;
    }
    if (file.ValueExists(kCommonSection, def.Key)) {
      set.SelectGroup(def.Group);
    }
  }
}

int RunParams(const TParamsArguments& arguments, TParamsContext& context) {
  switch (arguments.Verb) {
    case TParamsArguments::TVerb::Read:
      return Read(arguments, context);
    case TParamsArguments::TVerb::Write:
      return Write(arguments, context);
    case TParamsArguments::TVerb::Diff:
      return Diff(arguments, context);
  }
  // Reached only for a Verb value outside the three handled above.
  return kExitUsage;
}

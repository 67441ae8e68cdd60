/*
 * Moves a parameter set between the program and an instrument. It reads the common settings or one
 * program through query commands, and writes the selected programs and common groups through set
 * commands. Each operation brackets its commands with "em 0" and "em 1", drives the progress batch
 * through Start, Step and Finish, and collects unreadable replies in unreadable_, which is cleared
 * at the start of each read and write. Command texts come from the key tables through QueryText,
 * SetText and CommandText; the parameter_keys functions check and parse replies and format values
 * to send, using the instrument's family. Reads fill a copy that is committed only when the batch
 * completes and no reply was unreadable, and with dryRun_ set, commands are appended to that list
 * and counted in dryRunSteps_ instead of sent, while both reads return false at once.
 */
#include "parameters/parameter_transfer.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>
#include <charconv>

#include "comm/command_catalogue.h"
#include "comm/link.h"
#include "comm/protocol_batch.h"
#include "common/ansi.h"
#include "common/reply_buffer.h"
#include "common/text_utils.h"
#include "parameters/command_text.h"
#include "parameters/parameter_keys.h"
#include "platform/log_message.h"
#include "platform/translation.h"

namespace {

// The program keys that travel one query/set pair each, in the order of
// both sequences between the name and the incremental start.
constexpr std::array<std::string_view, 9> kSensorKeys = {
    "input-x",     "input-y", "reference-x",   "reference-y",  "tolerance-x",
    "tolerance-y", "units",   "calibration-x", "calibration-y"};

// LEVANTIS switch-test keys after values-5, same order for reading and writing.
constexpr std::array<std::string_view, 7> kSwitchTestKeys = {
    "switch-window", "switch-electric", "switch-minmax", "switch-test1",
    "switch-test2",  "switch-test3",    "switch-test4"};

// An unknown key yields a static default-constructed definition instead of null, so callers can
// always bind a reference to the result.
const TProgramKeyDef& ProgramKey(std::string_view key) {
  static const TProgramKeyDef missing{};
  const TProgramKeyDef* def = FindProgramKey(key);
  return def != nullptr ? *def : missing;
}

const TCommonKeyDef& CommonKey(std::string_view key) {
  // The fallback has empty texts and the Address group, and serves keys that FindCommonKey does
  // not know.
  static const TCommonKeyDef missing{"", "", "", TGroup::Address};
  const TCommonKeyDef* def = FindCommonKey(key);
  return def != nullptr ? *def : missing;
}

// The query of a key with its window number and selector, e.g. "gw 3", "ri 1".
std::string QueryText(const TProgramKeyDef& def) {
  std::string text(def.Query);
  // A window number of 0 means the key has none; the window number goes in before the selector, in
  // this order.
  if (def.Window > 0) {
    text = CommandText(text, std::to_string(def.Window));
  }
  if (!def.Selector.empty()) {
    text = CommandText(text, def.Selector);
  }
  return text;
}

std::string SetText(const TProgramKeyDef& def, std::string_view value) {
  std::string text(def.Set);
  // Built the same way as QueryText but from the set command, with the value added last.
  if (def.Window > 0) {
    text = CommandText(text, std::to_string(def.Window));
  }
  if (!def.Selector.empty()) {
    text = CommandText(text, def.Selector);
  }
  return CommandText(text, value);
}

bool StrictInteger(std::string_view text, int& value) {
  const std::string trimmed = TrimText(text);
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  // Blanks are trimmed first, and the whole rest must be the number: "12" passes, while "12a" and
  // "" fail, and so does a leading '+'. On "12a", from_chars still stores 12, so callers must not
  // use value after a false result; WriteSettings resets it to 0.
  const auto [end, error] = std::from_chars(first, last, value);
  return !trimmed.empty() && error == std::errc() && end == last;
}

std::string FirstField(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    return {};
  }
  // Example: "  12 ab" gives "12"; when no blank follows, the rest of the text is taken.
  const std::size_t end = text.find(' ', begin);
  return std::string(text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

// Items of a formatted value list ("1,0,_,_"); missing ones stay empty.
std::vector<std::string> ListItems(std::string_view list, std::size_t count) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The start <= size condition lets a trailing comma yield one more empty item, so "1," gives "1"
  // and "". Example: "1,0" with count 4 gives "1", "0", "", "", and items beyond count are
  // dropped.
  while (start <= list.size() && items.size() < count) {
    const std::size_t comma = list.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    items.emplace_back(TrimText(list.substr(start, end - start)));
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  // Pads missing items with empty strings, so callers may index up to count - 1.
  items.resize(count);
  return items;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string list;
  // No separator follows the last item: {"1", "-1"} becomes "1,-1", and an empty vector gives the
  // empty text.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      list += ',';
    }
    list += items[i];
  }
  return list;
}

// Instruments before the date fix sent two-digit years; ours takes four.
int FourDigitYear(int year) {
  // Years 0..79 become 2000..2079 and 80..99 become 1980..1999; other values, four-digit years
  // included, pass through. So 24 gives 2024, 85 gives 1985, and 2024 stays. Both reading and
  // writing the date go through here.
  if (year >= 0 && year < 80) {
    return year + 2000;
  }
  if (year >= 80 && year < 100) {
    return year + 1900;
  }
  return year;
}

bool SendsInverse(const TCommonSettings& common, const TDeviceContext& device,
                  const TTransferOptions& options) {
  // In all-devices mode the box stands for every instrument; only those
  // with an inverse display take "dw".
  return common.NegativeEnabled && (!options.AllDevices || device.Level >= 1);
}

bool SendsCurveFamily(const TCommonSettings& common, const TDeviceContext& device,
                      const TTransferOptions& options) {
  // In all-devices mode, only OKTAVIS instruments at level 1 or above take "ks"; otherwise the
  // enabled flag alone decides.
  return common.CurveFamilyEnabled &&
         (!options.AllDevices || (!IsLevantis(device.Family) && device.Level >= 1));
}

// The count one program adds to the batch's start. The sequence may make a
// few steps more; the bar then stops at its maximum.
int ProgramWriteSteps(int function, int family, bool helpTexts) {
  // Functions 4 and 5 skip the windows and help texts, so their count is flat. Each case is one
  // higher than ReadProgramStepCount for the same family and help setting. Example: OKTAVIS,
  // function 0, with help texts gives 64 + 100 = 164.
  if (function >= 4) {
    return 33;
  }
  return (IsLevantis(family) ? 75 : 64) + (helpTexts ? 100 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Transfers

bool TParameterTransfer::Plain(std::string_view command) {
  // In a dry run every command succeeds and counts one step; live, the command goes to the link
  // directly rather than through the batch.
  if (dryRun_ != nullptr) {
    dryRun_->emplace_back(command);
    ++dryRunSteps_;
    return true;
  }
  return link_.SendCommand(device_.Address, command);
}

bool TParameterTransfer::Listed(std::string_view command) {
  // Live commands go through the batch, which Plain's commands do not.
  if (dryRun_ != nullptr) {
    return Plain(command);
  }
  return batch_.Execute(device_.Address, command);
}

bool TParameterTransfer::Query(std::string_view command, std::string& reply) {
  // The reply buffer is emptied before and after, so a later NextInteger or RestOfReply cannot
  // read an earlier reply. A failed query gives an empty reply.
  SetReply("");
  const bool ok = link_.QueryCommand(device_.Address, command);
  // Untrimmed: a help piece keeps its leading blanks.
  reply = ok ? ReplyText() : std::string();
  SetReply("");
  return ok;
}

void TParameterTransfer::Step(int delta) {
  if (dryRun_ != nullptr) {
    dryRunSteps_ += delta;
  } else if (batch_.Showing()) {
    batch_.Step(delta);
  }
}

void TParameterTransfer::Start(int count) {
  // In a dry run Start only resets the count; live, it hands the expected count to the batch.
  if (dryRun_ != nullptr) {
    dryRunSteps_ = 0;
  } else {
    batch_.Start(count);
  }
}

int TParameterTransfer::Finish() {
  // A dry run always finishes complete.
  return dryRun_ != nullptr ? kFinishComplete : batch_.Finish();
}

void TParameterTransfer::NoteUnreadable(std::string_view command, std::string_view reply) {
  // The line reads, translated, "description: command: Antwort unlesbar: reply". It goes to
  // unreadable_, to the log and, live, to the batch's warnings, and any entry makes the enclosing
  // read report failure.
  const QString line = CommandDescription(command) + QStringLiteral(": ") + AnsiToQString(command) +
                       QStringLiteral(": ") + Translate(QStringLiteral("Antwort unlesbar")) +
                       QStringLiteral(": ") + AnsiToQString(reply);
  unreadable_.append(line);
  LogMessage(kLevelWarning, QStringToAnsi(line));
  if (dryRun_ == nullptr) {
    batch_.AddWarning(line);
  }
}

bool TParameterTransfer::TakeProgramValue(TProgramRec& program, std::string_view key,
                                          std::string_view command, std::string_view reply) {
  // The check runs first and the parse runs only on success, so an unreadable reply leaves the
  // field as it was.
  if (!CheckProgramValue(key, reply, device_.Family).empty()) {
    NoteUnreadable(command, reply);
    return false;
  }
  ParseProgramValue(program, key, reply, device_.Family);
  return true;
}

bool TParameterTransfer::TakeCommonValue(TCommonSettings& common, std::string_view key,
                                         std::string_view command, std::string_view reply) {
  // A reply that passes the check but fails the parse is noted too; when the check fails, the
  // parse is skipped.
  if (!CheckCommonValue(key, reply, TValueForm::Wire, device_.Family).empty() ||
      !ParseCommonValue(common, key, reply, TValueForm::Wire, device_.Family)) {
    NoteUnreadable(command, reply);
    return false;
  }
  return true;
}

std::string TParameterTransfer::ListEntry(std::string_view key, std::string_view command, bool ok,
                                          std::string_view reply, std::string_view failed) {
  if (!ok) {
    // A refused query gives the caller's placeholder without a note: "-1" for lists and "-" for
    // statistics.
    return std::string(failed);
  }
  // Every entry is one integer.
  std::string item = FirstField(reply);
  int number = 0;
  // An unreadable entry is still returned; it is noted, and that makes the read fail as a whole.
  if (!StrictInteger(item, number) || !CheckProgramValue(key, item, device_.Family).empty()) {
    NoteUnreadable(command, reply);
  }
  return item;
}

// ---------------------------------------------------------------------------
// Reading

bool TParameterTransfer::ReadCommonSettings(TParameterSet& set) {
  LogTrace("TParameterForm.ReadCommonSettings", device_.Address);
  unreadable_.clear();
  if (dryRun_ != nullptr) {
    return false;
  }
  // The settings are read into a copy, and set.Common changes only on full success.
  TCommonSettings common = set.Common;
  Start(14);
  Plain("em 0");
  const int active = ReadCommonValues(common);
  Plain("em 1");
  const bool ok = Finish() == kFinishComplete && unreadable_.isEmpty();
  if (ok) {
    set.Common = common;
    // ReadProgram uses this number to switch the instrument back after reading a program; -1 means
    // it is unknown.
    device_.ActiveProgram = active;
  }
  return ok;
}

int TParameterTransfer::ReadCommonValues(TCommonSettings& common) {
  std::string reply;
  // The address field always shows the address the link used; no value is queried for it.
  common.Address = std::to_string(device_.Address);

  const TCommonKeyDef& language = CommonKey("language");
  if (Query(language.Query, reply)) {
    TakeCommonValue(common, language.Key, language.Query, reply);
  }

  // The computer's clock unless the instrument tells its own.
  const QDateTime now = QDateTime::currentDateTime();
  // The date and time start from the computer's clock; a successful "rd" or "rt" overwrites its
  // three fields in reply order.
  common.Clock = {true, now.date().day(),  now.date().month(),  now.date().year(),
                  true, now.time().hour(), now.time().minute(), now.time().second()};
  if (Query("rd", reply)) {
    SetReply(reply);
    common.Clock.Day = NextInteger();
    common.Clock.Month = NextInteger();
    common.Clock.Year = FourDigitYear(NextInteger());
    SetReply("");
  }
  if (Query("rt", reply)) {
    SetReply(reply);
    common.Clock.Hour = NextInteger();
    common.Clock.Minute = NextInteger();
    common.Clock.Second = NextInteger();
    SetReply("");
  }

  for (std::string_view key : {std::string_view("reset"), std::string_view("contrast")}) {
    const TCommonKeyDef& def = CommonKey(key);
    if (Query(def.Query, reply)) {
      TakeCommonValue(common, def.Key, def.Query, reply);
    }
  }

  // An instrument without inverse display refuses "dl".
  const TCommonKeyDef& inverse = CommonKey("inverse");
  // The query's success alone sets NegativeEnabled, which later decides whether WriteStepCount
  // counts the inverse setting and whether SendsInverse sends it.
  common.NegativeEnabled = Query(inverse.Query, reply);
  if (common.NegativeEnabled) {
    TakeCommonValue(common, inverse.Key, inverse.Query, reply);
  }

  const TCommonKeyDef& display = CommonKey("display");
  if (Query(display.Query, reply)) {
    TakeCommonValue(common, display.Key, display.Query, reply);
  }
  // Asked only when the copy already has CurveFamilyEnabled; the reply's first field must be
  // exactly "0" or "1".
  if (common.CurveFamilyEnabled && Query("kl", reply)) {
    const std::string flag = FirstField(reply);
    if (flag == "0" || flag == "1") {
      common.Display[kDisplayCurveFamily] = flag == "1";
    } else {
      NoteUnreadable("kl", reply);
    }
  }

  for (std::string_view key : {std::string_view("units"), std::string_view("passwords"),
                               std::string_view("access"), std::string_view("profibus")}) {
    const TCommonKeyDef& def = CommonKey(key);
    if (Query(def.Query, reply)) {
      TakeCommonValue(common, def.Key, def.Query, reply);
    }
  }
  const TCommonKeyDef& program = CommonKey("program");
  int active = -1;
  // There are three outcomes. A number sets both the field and the returned active program. A
  // garbled reply is noted, leaves the field unchanged and returns -1. A refused query sets the
  // field to "0" and also returns -1.
  if (Query(program.Query, reply)) {
    int number = 0;
    if (StrictInteger(FirstField(reply), number)) {
      active = number;
      common.ActiveProgram = std::to_string(number);
    } else {
      NoteUnreadable(program.Query, reply);
    }
  } else {
    common.ActiveProgram = "0";
  }
  return active;
}

int TParameterTransfer::ReadProgramStepCount(int family, int function, bool helpTexts) {
  if (function >= 4) {
    // Each case is one fewer than ProgramWriteSteps.
    return 32;
  }
  return (IsLevantis(family) ? 74 : 63) + (helpTexts ? 100 : 0);
}

bool TParameterTransfer::ReadProgram(TParameterSet& set, int slot) {
  LogTrace("TParameterForm.ReadProgram", slot);
  unreadable_.clear();
  // A dry run or an out-of-range slot returns false before anything is sent.
  if (dryRun_ != nullptr || slot < 0 || slot >= kProgramSlots) {
    return false;
  }
  const TProgramKeyDef& name = ProgramKey("name");
  Plain("em 0");
  // The slot is selected by the name set command with the slot number; if that is refused, an
  // empty batch is started and finished and the read fails.
  if (!Plain(CommandText(name.Set, std::to_string(slot)))) {
    Start(0);
    Finish();
    return false;
  }
  // Replies go into a copy, so that a failed read leaves the slot as it was;
  // a failed query keeps the copy's value.
  TProgramRec program = set.Slots[slot].Program;
  const TProgramKeyDef& mode = ProgramKey("mode");
  std::string reply;
  if (Query(QueryText(mode), reply)) {
    // The function decides the count; a garbled reply is listed only after
    // Start, which empties the list.
    ParseProgramValue(program, mode.Key, reply, device_.Family);
    Start(ReadProgramStepCount(device_.Family, program.Function, options_.HelpTexts));
    if (!CheckProgramValue(mode.Key, reply, device_.Family).empty()) {
      NoteUnreadable(QueryText(mode), reply);
    }
  } else {
    // A refused mode query starts the batch with a count of 0, and the read goes on with the
    // copy's function.
    Start(0);
  }
  ReadProgramValues(program, slot);
  // Switches the instrument back to the active program that ReadCommonSettings read, when one is
  // known.
  if (device_.ActiveProgram >= 0) {
    Plain(CommandText(name.Set, std::to_string(device_.ActiveProgram)));
  }
  Plain("em 1");
  const bool ok = Finish() == kFinishComplete && unreadable_.isEmpty();
  // Only a full success marks the slot present and sets Calibrate, which makes a later write send
  // "dc"; Selected keeps its value.
  if (ok) {
    TProgramSlot& target = set.Slots[slot];
    target.Program = program;
    target.Present = true;
    target.Calibrate = true;
  }
  return ok;
}

bool TParameterTransfer::ReadProgramValues(TProgramRec& program, int slot) {
  std::string reply;

  const TProgramKeyDef& name = ProgramKey("name");
  // A refused name query keeps the copy's name.
  if (Query(name.Query, reply)) {
    // The first field is the program number.
    SetReply(reply);
    NextToken();
    const std::string text = RestOfReply();
    ParseProgramValue(program, name.Key, text, device_.Family);
  }

  // Returns whether the query succeeded, even when the reply then proved unreadable.
  auto simple = [&](std::string_view key) {
    const TProgramKeyDef& def = ProgramKey(key);
    const std::string command = QueryText(def);
    if (Query(command, reply)) {
      TakeProgramValue(program, key, command, reply);
      return true;
    }
    return false;
  };
  // Parsed whatever the query gave: a failed one reads as zeros.
  auto always = [&](std::string_view key) {
    const TProgramKeyDef& def = ProgramKey(key);
    const std::string command = QueryText(def);
    Query(command, reply);
    TakeProgramValue(program, key, command, reply);
  };
  // The rest of the reply, -1 when empty or not asked.
  auto orMinusOne = [&](std::string_view key, bool asked) {
    // A refused query also gives -1, since Query empties the reply; a key that is not asked is set
    // to -1 without any command.
    const TProgramKeyDef& def = ProgramKey(key);
    const std::string command = QueryText(def);
    if (asked) {
      Query(command, reply);
    }
    const std::string rest = asked ? TrimText(reply) : std::string();
    if (rest.empty()) {
      ParseProgramValue(program, key, "-1", device_.Family);
    } else {
      TakeProgramValue(program, key, command, rest);
    }
  };
  // One query per entry: the reply's first field, Failed when it fails.
  auto list = [&](std::string_view key, int count) {
    // Failed entries become "-1"; the entries are joined with commas and parsed as one list value.
    const TProgramKeyDef& def = ProgramKey(key);
    std::vector<std::string> items;
    for (int n = 1; n <= count; ++n) {
      const std::string command = CommandText(def.Query, std::to_string(n));
      const bool ok = Query(command, reply);
      items.push_back(ListEntry(key, command, ok, reply, "-1"));
    }
    ParseProgramValue(program, key, JoinList(items), device_.Family);
  };

  for (std::string_view key : kSensorKeys) {
    simple(key);
  }
  // A refused incremental, calibration or timeout query marks that feature as not available, with
  // -1, instead of keeping the copy's value.
  if (!simple("incremental")) {
    program.IncrementalStartMode = -1;
    program.IncrementalStartValue = 0.0;
  }
  simple("shunt");
  if (!simple("calibration")) {
    program.CalibrationInterval = -1;
    program.CalibrationDate = 0;
  }
  simple("sample");
  simple("return");
  if (!simple("timeout")) {
    program.Timeout = -1.0;
  }
  simple("zoom");

  // Functions 4 and 5 read no windows, just as WriteProgram sends none for them.
  if (program.Function <= 3) {
    ReadWindows(program, slot);
  }

  simple("switch");
  simple("output");
  if (!IsLevantis(device_.Family)) {
    // Only OKTAVIS has the fourth numeric page; for LEVANTIS the copy's value stays.
    orMinusOne("numeric4", true);
  }
  always("page");
  always("lines");
  list("values-g", 3);
  list("values-n", 10);
  // limit2 needs level 4 and limit needs level 2; below those levels both are set to -1 without a
  // query.
  orMinusOne("limit2", device_.Level >= 4);
  orMinusOne("limit", device_.Level >= 2);

  // The LEVANTIS-only keys follow in the same order in which WriteProgram sends them.
  if (IsLevantis(device_.Family)) {
    list("values-5", 10);
    for (std::string_view key : kSwitchTestKeys) {
      always(key);
    }
  }
  return unreadable_.isEmpty();
}

void TParameterTransfer::ReadWindows(TProgramRec& program, int slot) {
  std::string reply;
  for (int n = 1; n <= kProgramWindows; ++n) {
    const std::string windowKey = NumberedKey("window", n);
    const TProgramKeyDef& window = ProgramKey(windowKey);
    const std::string command = QueryText(window);
    // A refused window query keeps the copy's window, whose Kind then also decides the statistics
    // query below.
    if (Query(command, reply)) {
      TakeProgramValue(program, windowKey, command, reply);
    }
    if (options_.HelpTexts) {
      std::array<std::string, kHelpPieces> pieces;
      for (int piece = 0; piece < kHelpPieces; ++piece) {
        const std::string helpCommand =
            "hg " + std::to_string(slot) + ' ' + std::to_string(n) + ' ' + std::to_string(piece);
        // Pieces are asked one by one as "hg slot window piece", and a refused piece passes an
        // empty reply on. The pieces are then joined into the window's help value.
        Query(helpCommand, reply);
        pieces[static_cast<std::size_t>(piece)] = HelpPieceFromReply(reply);
      }
      ParseProgramValue(program, NumberedKey("help", n), JoinHelpPieces(pieces), device_.Family);
    }
  }

  const TProgramKeyDef& statistics = ProgramKey("statistics");
  std::vector<std::string> items;
  for (int n = 1; n <= kProgramWindows; ++n) {
    // Only windows that are not off are asked; an off window gets "_" and one step, so the bar
    // advances as it would for an asked window.
    if (program.Windows[static_cast<std::size_t>(n - 1)].Kind != 0) {
      const std::string command = CommandText(statistics.Query, std::to_string(n));
      const bool ok = Query(command, reply);
      // A refused statistics query enters "-".
      items.push_back(ListEntry(statistics.Key, command, ok, reply, "-"));
    } else {
      items.emplace_back("_");
      Step(1);
    }
  }
  ParseProgramValue(program, statistics.Key, JoinList(items), device_.Family);
}

// ---------------------------------------------------------------------------
// Writing

int TParameterTransfer::WriteStepCount(const TParameterSet& set, bool helpTexts) {
  // Counts for a set alone: the family and level come from the set, and the transfer options stay
  // at their defaults apart from the help setting.
  TDeviceContext device;
  device.Family = set.Family;
  device.Level = set.Level;
  TTransferOptions options;
  options.HelpTexts = helpTexts;
  return WriteStepCount(set, device, options);
}

int TParameterTransfer::WriteStepCount(const TParameterSet& set, const TDeviceContext& device,
                                       const TTransferOptions& options) {
  // Starts from 11, takes off one for each of the six single-command groups not selected, and
  // takes off two when the date and time ("sd", "st") are not selected. Example: all groups
  // selected, NegativeEnabled and one OKTAVIS function-0 program without help texts give 11 + 1
  // (reset) + 2 (display) + 1 (PROFIBUS) + 64 = 79. With nothing selected the count is 11 - 6 - 2
  // = 3.
  int count = 11;
  for (TGroup group : {TGroup::Address, TGroup::Language, TGroup::Menu, TGroup::Units,
                       TGroup::Passwords, TGroup::Access}) {
    if (!set.GroupSelected(group)) {
      --count;
    }
  }
  if (!set.GroupSelected(TGroup::DateTime)) {
    count -= 2;
  }
  if (set.GroupSelected(TGroup::Reset)) {
    ++count;
  }
  if (set.GroupSelected(TGroup::Display)) {
    count += set.Common.NegativeEnabled ? 2 : 1;
  }
  if (set.GroupSelected(TGroup::Profibus)) {
    ++count;
  }
  // Program steps use the target instrument's family, not the set's.
  for (const TProgramSlot& slot : set.Slots) {
    if (slot.Selected) {
      count += ProgramWriteSteps(slot.Program.Function, device.Family, options.HelpTexts);
    }
  }
  return count;
}

bool TParameterTransfer::WriteSettings(const TParameterSet& set) {
  LogTrace("TParameterForm.WriteSettings", device_.Address);
  unreadable_.clear();
  Start(WriteStepCount(set, device_, options_));
  Plain("em 0");
  SetReply("");
  // Programs go first, then the active program, then the common groups, and the address last, so
  // the closing "em 1" follows the address change.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (set.Slots[static_cast<std::size_t>(slot)].Selected) {
      WriteProgram(set, slot);
    }
  }
  // In all-devices mode the field is hidden and holds its default: sending
  // it would switch every instrument to that program.
  if (!options_.AllDevices) {
    int active = 0;
    // An unreadable field, "12a" included, selects program 0.
    if (!StrictInteger(set.Common.ActiveProgram, active)) {
      active = 0;
    }
    Plain(CommandText(ProgramKey("name").Set, std::to_string(active)));
  }
  WriteCommonGroups(set);
  if (set.GroupSelected(TGroup::Address)) {
    WriteAddress(set);
  }
  Plain("em 1");
  // Unreadable replies play no part in a write's result; only the batch's finish counts.
  return Finish() == kFinishComplete;
}

void TParameterTransfer::WriteProgram(const TParameterSet& set, int slot) {
  const TProgramSlot& entry = set.Slots[static_cast<std::size_t>(slot)];
  const TProgramRec& program = entry.Program;
  const int family = device_.Family;
  const std::string slotText = std::to_string(slot);
  auto value = [&](std::string_view key) { return FormatProgramValue(program, key, family); };
  auto send = [&](std::string_view key) { Listed(SetText(ProgramKey(key), value(key))); };

  const TProgramKeyDef& name = ProgramKey("name");
  // The slot is selected first, and every later program command applies to it.
  Plain(CommandText(name.Set, slotText));
  // A dry run records "ip" without counting it. Live, "ip" is sent only when the link is armed,
  // with the batch detached for that one call and attached again after.
  if (dryRun_ != nullptr) {
    dryRun_->emplace_back("ip");
  } else if (link_.Armed()) {
    // The default windows after a refused "ip" depend on the instrument,
    // not on the set; they stay out of the count so the bar ends at its
    // maximum. "ip" itself bypasses the link's transfer and would go out
    // even after a cancel.
    link_.SetBatch(nullptr);
    link_.InitialiseProgram(device_.Address);
    link_.SetBatch(&batch_);
  }
  // The name set command carries the slot number and then the name.
  Listed(CommandText(CommandText(name.Set, slotText), value("name")));
  for (std::string_view key : kSensorKeys) {
    send(key);
  }
  const std::string incremental = value("incremental");
  // An empty value, or one beginning with '-', is not sent; Step(1) keeps the bar in line with the
  // count.
  if (!incremental.empty() && incremental.front() != '-') {
    Listed(SetText(ProgramKey("incremental"), incremental));
  } else {
    Step(1);
  }
  send("shunt");
  const std::string interval = value("calibration");
  if (!interval.empty()) {
    Plain(SetText(ProgramKey("calibration"), interval));
    // "dc" goes out only for a slot whose Calibrate flag is set, as a successful ReadProgram
    // leaves it. Without the flag, or without an interval, the skipped commands are stepped
    // instead.
    if (entry.Calibrate) {
      Plain("dc");
    } else {
      Step(1);
    }
  } else {
    Step(2);
  }
  send("mode");
  send("sample");
  send("return");
  const std::string timeout = value("timeout");
  if (!timeout.empty()) {
    Plain(SetText(ProgramKey("timeout"), timeout));
  } else {
    Step(1);
  }
  send("zoom");

  if (program.Function <= 3) {
    const TProgramKeyDef& statistics = ProgramKey("statistics");
    // The statistics list is split once into ten items; only "0" or "1" is sent for a window,
    // while "_", "-" or an empty item is stepped over.
    const std::vector<std::string> items = ListItems(value(statistics.Key), kProgramWindows);
    for (int n = 1; n <= kProgramWindows; ++n) {
      send(NumberedKey("window", n));
      const std::string& item = items[static_cast<std::size_t>(n - 1)];
      if (item == "0" || item == "1") {
        Listed(CommandText(CommandText(statistics.Set, std::to_string(n)), item));
      } else {
        Step(1);
      }
      if (options_.HelpTexts) {
        // Each window's help value is split into pieces. Each piece is sent as "hs slot window
        // piece text", with '_' turned back into blanks and a NUL byte appended to the command.
        const auto pieces = SplitHelpText(value(NumberedKey("help", n)));
        for (int piece = 0; piece < kHelpPieces; ++piece) {
          // The instrument keeps blanks as blanks, as "hg" gives them back.
          std::string text = pieces[static_cast<std::size_t>(piece)];
          for (char& c : text) {
            if (c == '_') {
              c = ' ';
            }
          }
          std::string command =
              "hs " + slotText + ' ' + std::to_string(n) + ' ' + std::to_string(piece) + ' ' + text;
          command += '\0';
          Listed(command);
        }
      }
    }
  }

  send("switch");
  send("output");
  if (!IsLevantis(family)) {
    send("numeric4");
  }
  send("page");
  send("lines");
  // Sends one set command per entry, with the entry number and the item; a missing item is sent as
  // empty.
  auto list = [&](std::string_view key, int count) {
    const TProgramKeyDef& def = ProgramKey(key);
    const std::vector<std::string> items = ListItems(value(key), static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
      Listed(CommandText(CommandText(def.Set, std::to_string(n)),
                         items[static_cast<std::size_t>(n - 1)]));
    }
  };
  list("values-g", 3);
  list("values-n", 10);
  // The same level and family gates as in ReadProgramValues decide which keys are sent.
  if (device_.Level >= 4) {
    send("limit2");
  }
  if (device_.Level >= 2) {
    send("limit");
  }
  if (IsLevantis(family)) {
    list("values-5", 10);
    for (std::string_view key : kSwitchTestKeys) {
      send(key);
    }
  }
}

void TParameterTransfer::WriteCommonGroups(const TParameterSet& set) {
  const TCommonSettings& common = set.Common;
  const int family = device_.Family;
  auto send = [&](std::string_view key) {
    const TCommonKeyDef& def = CommonKey(key);
    Listed(CommandText(def.Set, FormatCommonValue(common, key, TValueForm::Wire, family)));
  };

  // Groups go out in a fixed order, each only when selected.
  if (set.GroupSelected(TGroup::Language)) {
    send("language");
  }
  if (set.GroupSelected(TGroup::DateTime)) {
    const TClockFields& clock = common.Clock;
    // The year passes through FourDigitYear again, so a stored 24 is sent as 2024.
    Listed("sd " + std::to_string(clock.Day) + ' ' + std::to_string(clock.Month) + ' ' +
           std::to_string(FourDigitYear(clock.Year)));
    Listed("st " + std::to_string(clock.Hour) + ' ' + std::to_string(clock.Minute) + ' ' +
           std::to_string(clock.Second));
  }
  if (set.GroupSelected(TGroup::Reset)) {
    send("reset");
  }
  if (set.GroupSelected(TGroup::Display)) {
    send("contrast");
    if (SendsInverse(common, device_, options_)) {
      send("inverse");
    }
  }
  if (set.GroupSelected(TGroup::Menu)) {
    send("display");
    if (SendsCurveFamily(common, device_, options_)) {
      // The curve-family flag travels on its own as "ks 1" or "ks 0".
      Listed(common.Display[kDisplayCurveFamily] ? "ks 1" : "ks 0");
    }
  }
  if (set.GroupSelected(TGroup::Units)) {
    send("units");
  }
  if (set.GroupSelected(TGroup::Passwords)) {
    send("passwords");
  }
  if (set.GroupSelected(TGroup::Access)) {
    send("access");
  }
  if (set.GroupSelected(TGroup::Profibus)) {
    send("profibus");
  }
}

void TParameterTransfer::WriteAddress(const TParameterSet& set) {
  const TInterfaceSettings& line = options_.Interface;
  // Parity 1 gives "1 0", 2 gives "1 1", and anything else "0 0". Example: interface 0, baud
  // "19200", parity 2 and field " 5 " build "wu 0 19200 1 1 5 1".
  const char* parity = line.Parity == 1 ? "1 0" : line.Parity == 2 ? "1 1" : "0 0";
  const std::string& field = set.Common.Address;
  const std::string command = "wu " + std::to_string(line.Interface) + ' ' + line.Baud + ' ' +
                              parity + ' ' + TrimText(field) + " 1";
  int address = -1;
  // Only an integer field from 0 to 99 is sent; otherwise the command becomes a batch warning,
  // live only, and takes one step.
  if (!StrictInteger(field, address) || address < 0 || address > 99) {
    // The editor refuses such a field; should one get here, it is listed
    // rather than sent.
    if (dryRun_ == nullptr) {
      batch_.AddWarning(CommandDescription(command) + QStringLiteral(": ") +
                        AnsiToQString(command));
    }
    Step(1);
    return;
  }
  // Listed although a plain command by tradition: a refused address change
  // must not pass unnoticed.
  if (Listed(command)) {
    // "em 1" must reach the instrument at its new address.
    device_.Address = address;
  }
}

/*
 * Checks a parameter backup file, made of [section] headers and key=value lines, before a restore,
 * and turns its COMMON and PROGRAM entries into instrument command strings. CheckBackupFile reads
 * the bytes; CheckBackupText rejects oversized or NUL-holding text, then loads it into the
 * parameter file and counts its sections. CheckLines walks the raw lines and collects defects in a
 * TDefects, ordered by line. Last come the signature verdict and the SECURITY Info. UnsafeReason
 * builds its commands through the same RestoreCommands the restore uses, so the checker measures
 * exactly what would be sent. The remaining functions derive names, paths, progress maxima and
 * message texts.
 */
#include "parameters/backup_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "common/ansi.h"
#include "common/path_utils.h"
#include "common/scramble.h"
#include "common/text_utils.h"
#include "common/value_list.h"
#include "devices/identification.h"
#include "parameters/command_text.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_keys.h"
#include "platform/translation.h"

namespace {

constexpr std::string_view kInfoKey = "Info";
// Characters of the path in the message line before it is shortened.
constexpr int kMessagePathWidth = 60;

char LowerAscii(char c) {
  // Only A to Z are folded, so Windows-1252 letters above ASCII must match exactly.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), LowerAscii);
  return folded;
}

bool SameName(std::string_view a, std::string_view b) {
  // The length test comes first, so names of different lengths are never copied and folded.
  return a.size() == b.size() && Folded(a) == Folded(b);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// "PROGRAM 00" .. "PROGRAM 31" (any case, as the store compares); -1 else.
int ProgramSlotOf(std::string_view section) {
  // Tries every slot's section name in turn, so for example "program 07" gives 7.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (SameName(section, ProgramSectionName(slot))) {
      return slot;
    }
  }
  return -1;
}

std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = text.find_first_not_of(' ', pos);
    if (begin == std::string_view::npos) {
      break;
    }
    // Only the space character separates fields, and a run of spaces counts as one; tabs stay
    // inside a field. For example, "  a  b " gives "a" and "b".
    const std::size_t end = std::min(text.find(' ', begin), text.size());
    fields.emplace_back(text.substr(begin, end - begin));
    pos = end;
  }
  return fields;
}

std::vector<std::string> ListItems(std::string_view list) {
  TValueList items;
  items.SetListText(list);
  std::vector<std::string> out;
  // Takes entries until the list reports none left, keeping their order.
  while (items.Count() > 0) {
    out.push_back(items.ListNext());
  }
  return out;
}

// One command per list entry ("wg 1 3"); empty entries send nothing.
void EntryCommands(std::string_view set, std::string_view list, std::size_t count,
                   std::vector<std::string>& commands) {
  const std::vector<std::string> items = ListItems(list);
  // Entries are numbered from 1 on the wire. Entries beyond `count` are dropped, and skipped empty
  // entries keep their numbers.
  for (std::size_t n = 0; n < count && n < items.size(); ++n) {
    const std::string item = TrimBackupValue(items[n]);
    if (!item.empty()) {
      commands.push_back(CommandText(CommandText(set, std::to_string(n + 1)), item));
    }
  }
}

// "help01" .. "help10": 1..10; 0 else.
int HelpWindow(std::string_view key) {
  // The key must be exactly six characters, so "help3" and "help100" give 0. "HELP07" gives 7,
  // while "help00" and "help-1" fail the range test.
  if (key.size() != 6 || !SameName(key.substr(0, 4), "help")) {
    return 0;
  }
  int n = 0;
  if (!StrictBackupInteger(key.substr(4), n) || n < 1 || n > kProgramWindows) {
    return 0;
  }
  return n;
}

std::vector<std::string> ProgramCommands(int slot, std::string_view key, std::string_view value) {
  std::vector<std::string> commands;
  const std::string slotText = std::to_string(slot);
  const std::string trimmed = TrimBackupValue(value);
  // An empty value sends nothing for any key, including the special keys below.
  if (trimmed.empty()) {
    return commands;
  }
  if (SameName(key, "name")) {
    std::string name = trimmed;
    // Blanks become underscores before cutting to the name length; the result is trimmed again in
    // case the cut leaves trailing blanks.
    std::replace(name.begin(), name.end(), ' ', '_');
    commands.push_back(CommandText(CommandText("sp", slotText),
                                   TrimBackupValue(CutText(name, kProgramNameLength))));
    return commands;
  }
  if (SameName(key, "tara-x") || SameName(key, "tara-y")) {
    commands.push_back(CommandText(SameName(key, "tara-x") ? "vq 0" : "vq 1", trimmed));
    return commands;
  }
  if (const int window = HelpWindow(key); window > 0) {
    const auto pieces = SplitHelpText(trimmed);
    // Every piece is sent, even an empty one, so each of the window's pieces is rewritten.
    for (int piece = 0; piece < kHelpPieces; ++piece) {
      // The instrument keeps blanks as blanks, as "hg" gives them back.
      std::string text = pieces[static_cast<std::size_t>(piece)];
      std::replace(text.begin(), text.end(), '_', ' ');
      std::string command = "hs " + slotText + ' ' + std::to_string(window) + ' ' +
                            std::to_string(piece) + ' ' + text;
      // The terminating NUL is part of the command, so it counts toward the length that
      // UnsafeReason checks.
      command += '\0';
      commands.push_back(std::move(command));
    }
    return commands;
  }
  const TProgramKeyDef* def = FindProgramKey(key);
  if (def == nullptr || def->Set.empty()) {
    return commands;
  }
  if (SameName(key, "calibration")) {
    // The interval alone; the date is the instrument's, set by "dc".
    commands.push_back(CommandText(def->Set, Fields(trimmed).front()));
    return commands;
  }
  if (SameName(key, "statistics")) {
    const std::vector<std::string> items = ListItems(trimmed);
    for (std::size_t n = 0; n < items.size() && n < kProgramWindows; ++n) {
      const std::string item = TrimBackupValue(items[n]);
      // Only exactly "0" or "1" is sent, for at most one entry per evaluation window; other
      // entries are skipped, keeping the numbering.
      if (item == "0" || item == "1") {
        commands.push_back(CommandText(CommandText(def->Set, std::to_string(n + 1)), item));
      }
    }
    return commands;
  }
  if (SameName(key, "values-g")) {
    EntryCommands(def->Set, trimmed, 3, commands);
    return commands;
  }
  if (SameName(key, "values-n") || SameName(key, "values-5")) {
    EntryCommands(def->Set, trimmed, 10, commands);
    return commands;
  }
  if (SameName(key, "numeric4")) {
    int number = 0;
    // The first field must be a non-negative integer, or nothing is sent.
    if (StrictBackupInteger(Fields(trimmed).front(), number) && number >= 0) {
      commands.push_back(CommandText(def->Set, trimmed));
    }
    return commands;
  }
  // The general case is built as the set command, then the window number if the key has one, then
  // its selector, then the value.
  std::string command(def->Set);
  if (def->Window > 0) {
    command = CommandText(command, std::to_string(def->Window));
  }
  if (!def->Selector.empty()) {
    command = CommandText(command, def->Selector);
  }
  commands.push_back(CommandText(command, trimmed));
  return commands;
}

std::vector<std::string> CommonCommands(std::string_view key, std::string_view value,
                                        bool* unreadable) {
  std::vector<std::string> commands;
  const std::string trimmed = TrimBackupValue(value);
  // The address is never restored from a backup.
  if (trimmed.empty() || SameName(key, "address")) {
    return commands;
  }
  if (SameName(key, "program")) {
    commands.push_back(CommandText("sp", trimmed));
    return commands;
  }
  const TCommonKeyDef* def = FindCommonKey(key);
  if (def == nullptr || def->Set.empty()) {
    return commands;
  }
  if (SameName(key, "passwords")) {
    const std::string plain = UnscrambleText(trimmed);
    // A password that unscrambles to nothing is reported through `unreadable`, when a pointer is
    // given, and produces no command.
    if (TrimBackupValue(plain).empty()) {
      if (unreadable != nullptr) {
        *unreadable = true;
      }
      return commands;
    }
    commands.push_back(CommandText(def->Set, TrimBackupValue(plain)));
    return commands;
  }
  if (SameName(key, "units")) {
    std::vector<std::string> units = Fields(trimmed);
    // Exactly two units are sent. A missing second field, or any field empty after cutting to 4
    // characters, becomes kEmptyUnit. For example, "mm" alone gives "mm" followed by kEmptyUnit.
    units.resize(2);
    for (std::string& unit : units) {
      unit = CutText(unit, 4);
      if (unit.empty()) {
        unit = kEmptyUnit;
      }
    }
    commands.push_back(CommandText(def->Set, units[0] + ' ' + units[1]));
    return commands;
  }
  commands.push_back(CommandText(def->Set, trimmed));
  return commands;
}

// One line of the file as the checker sees it.
struct TLine {
  int Number = 0;
  std::string_view Text;
  bool Ended = true;  // followed by a line end
};

std::vector<TLine> SplitLines(std::string_view text) {
  std::vector<TLine> lines;
  // Three leading marker bytes are dropped, so they do not become part of the first line's text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    const bool ended = end != std::string_view::npos;
    if (!ended) {
      end = text.size();
    }
    lines.push_back({++number, text.substr(pos, end - pos), ended});
    pos = end + 1;
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
      ++pos;
    }
  }
  return lines;
}

class TDefects {
 public:
  explicit TDefects(std::string_view name) : name_(name) {}

  void Add(int line, std::string_view where, std::string_view reason) {
    std::string text = name_ + ':' + std::to_string(line) + ": ";
    if (!where.empty()) {
      text += where;
      text += ": ";
    }
    text += reason;
    found_.emplace_back(line, std::move(text));
  }

  std::vector<std::string> Take() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& entry : found_) {
      out.push_back(std::move(entry.second));
    }
    return out;
  }

 private:
  std::string name_;
  std::vector<std::pair<int, std::string>> found_;
};

// What a value would put on the wire that must not get there: a byte 0..31
// (EOT selects another instrument, CR/LF end the line) or a command longer
// than a frame holds.
std::string UnsafeReason(std::string_view section, int slot, std::string_view key,
                         std::string_view value) {
  // Only the first reason is returned, and control bytes are checked before command lengths. An
  // empty string means nothing was found.
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 32) {
      return "unsafe value: byte " + std::to_string(static_cast<unsigned char>(c));
    }
  }
  for (const std::string& command : RestoreCommands(section, slot, key, value)) {
    if (command.size() > kMaxBackupCommandLength) {
      return "unsafe value: command of " + std::to_string(command.size()) + " characters";
    }
  }
  return {};
}

void CheckLines(std::string_view bytes, TDefects& defects) {
  const std::vector<TLine> lines = SplitLines(bytes);
  std::set<std::string> sections;
  std::set<std::string> keys;
  std::string section;
  bool inSection = false;
  for (const TLine& line : lines) {
    const std::string_view text = TrimBlanks(line.Text);
    // This check runs before the empty-line skip, and the line is still checked in full
    // afterwards.
    if (!line.Ended && !text.empty()) {
      std::string where = section;
      const std::size_t eq = text.find('=');
      if (inSection && text.front() != '[' && eq != std::string_view::npos) {
        where += '/';
        where += TrimBlanks(text.substr(0, eq));
      }
      defects.Add(line.Number, where, "truncated: last line not ended by a line break");
    }
    if (text.empty()) {
      continue;
    }
    if (text.front() == '[' && text.back() == ']') {
      section = std::string(TrimBlanks(text.substr(1, text.size() - 2)));
      inSection = true;
      keys.clear();
      // Sections are compared case-folded, so "[Common]" after "[COMMON]" counts as a duplicate.
      // The key set is reset per section, so a key may repeat across sections.
      if (!sections.insert(Folded(section)).second) {
        defects.Add(line.Number, section, "duplicate section");
      }
      continue;
    }
    if (!inSection) {
      continue;  // the store drops lines before the first section
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      defects.Add(line.Number, section, "truncated: line without '='");
      continue;
    }
    const std::string key(TrimBlanks(text.substr(0, eq)));
    // Only blanks are trimmed here: a tab at either end would still travel.
    std::string_view value = text.substr(eq + 1);
    while (!value.empty() && value.front() == ' ') {
      value.remove_prefix(1);
    }
    while (!value.empty() && value.back() == ' ') {
      value.remove_suffix(1);
    }
    const std::string where = section + '/' + key;
    if (!keys.insert(Folded(key)).second) {
      defects.Add(line.Number, where, "duplicate key");
      // A duplicate key is not checked further.
      continue;
    }
    const bool common = SameName(section, kCommonSection);
    const int slot = ProgramSlotOf(section);
    if (!common && slot < 0) {
      continue;  // SECURITY and foreign sections are never sent
    }
    if (const std::string reason =
            UnsafeReason(common ? kCommonSection : std::string_view(section), slot, key, value);
        !reason.empty()) {
      defects.Add(line.Number, where, reason);
    }
    if (common && SameName(key, "program")) {
      int number = -1;
      // The program number must be a strict integer 0 to 31. For example, "5x", "32" and "-1" are
      // all reported.
      if (!StrictBackupInteger(value, number) || number < 0 || number >= kProgramSlots) {
        defects.Add(line.Number, where, "program not 0..31");
      }
    }
  }
}

void CountSections(TBackupCheck& check) {
  check.HasCommon = check.File.SectionExists(kCommonSection);
  // ValueCount is the number of entries in COMMON plus those in each PROGRAM section. Programs
  // lists the slots that are present, in ascending order.
  check.ValueCount = 0;
  if (check.HasCommon) {
    check.ValueCount += static_cast<int>(check.File.ReadSection(kCommonSection).size());
  }
  check.Programs.clear();
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    const std::string section = ProgramSectionName(slot);
    if (check.File.SectionExists(section)) {
      check.Programs.push_back(slot);
      check.ValueCount += static_cast<int>(check.File.ReadSection(section).size());
    }
  }
}

}  // namespace

std::string TrimBackupValue(std::string_view text) {
  // Every byte up to blank, including tabs and CR, is trimmed, unlike the blank-only trimming in
  // CheckLines.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
    text.remove_suffix(1);
  }
  return std::string(text);
}

int DownloadMaximum(int family, bool helpTexts) {
  // The per-program step count grows for Levantis families and for help texts. The total is the
  // common steps plus that count for each of the slots, whether or not a program is in use.
  int perProgram = kBackupProgramSteps;
  if (IsLevantis(family)) {
    perProgram += kBackupLevantisProgramSteps;
  }
  if (helpTexts) {
    perProgram += kBackupHelpProgramSteps;
  }
  return kBackupCommonSteps + kProgramSlots * perProgram;
}

QString VerdictText(int verdict) {
  if (verdict < 0) {
    return Translate(
        QStringLiteral("Signatur ungültig! Die Datei könnte nach dem Backup manipuliert sein."));
  }
  if (verdict == 0) {
    return Translate(QStringLiteral("Keine Signatur gefunden!"));
  }
  return Translate(QStringLiteral("Signatur OK. Die Datei wurde nach dem Backup nicht geändert."));
}

TVerdictColour VerdictColour(int verdict) {
  // Below zero is an invalid signature, zero means none was found, and above zero means it
  // matched, as in VerdictText.
  return verdict < 0    ? TVerdictColour::Red
         : verdict == 0 ? TVerdictColour::Grey
                        : TVerdictColour::Blue;
}

TBackupCheck CheckBackupText(std::string_view bytes, std::string_view name) {
  TBackupCheck check;
  check.Path = std::string(name);
  TDefects defects(name);
  if (bytes.size() > kMaxParameterFileSize) {
    // The two early returns leave Readable false, and no sections or signature are examined.
    defects.Add(0, {}, "larger than 4 MiB");
    check.Defects = defects.Take();
    return check;
  }
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    // The line number is one more than the number of LF bytes before the NUL.
    const auto line =
        std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
    defects.Add(static_cast<int>(line) + 1, {}, "NUL byte");
    check.Defects = defects.Take();
    return check;
  }
  check.Readable = true;
  check.File.LoadFromText(bytes);
  CountSections(check);
  // A file with neither COMMON nor any PROGRAM section is reported, but its lines are still
  // checked.
  if (!check.HasSections()) {
    defects.Add(0, {}, "no COMMON or program section");
  }
  CheckLines(bytes, defects);
  check.Defects = defects.Take();

  check.Verdict = VerifySignature(check.File);
  check.HasInfo = check.File.ValueExists(kSecuritySection, kInfoKey);
  if (check.HasInfo) {
    check.Info = check.File.ReadString(kSecuritySection, kInfoKey, {});
    check.FamilyLevel = FamilyLevelOfInfo(check.Info);
    check.SerialNumber = ParseIdentification(check.Info).SerialNumber;
  }
  return check;
}

TBackupCheck CheckBackupFile(const std::string& path) {
  std::error_code error;
  std::string bytes;
  bool readable = std::filesystem::is_regular_file(path, error);
  std::uintmax_t size = 0;
  if (readable) {
    size = std::filesystem::file_size(path, error);
    // A size that cannot be read makes the file unreadable.
    readable = !error;
  }
  if (readable && size > kMaxParameterFileSize) {
    TBackupCheck check;
    check.Path = path;
    check.Defects.push_back(path + ":0: larger than 4 MiB");
    return check;
  }
  if (readable) {
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short read that stopped at the end of the file is accepted, so a file that shrank yields
    // fewer bytes instead of failing.
    readable = in.good() || (in.eof() && !in.bad());
    // A file that grew since its size was taken is read only that far.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  if (!readable) {
    TBackupCheck check;
    check.Path = path;
    check.Defects.push_back(path + ":0: unreadable");
    return check;
  }
  TBackupCheck check = CheckBackupText(bytes, path);
  check.Path = path;
  return check;
}

QString CheckMessage(const TBackupCheck& check) {
  const std::string shortened = ShortenPath(
      check.Path, [](std::string_view text) { return static_cast<int>(text.size()); },
      kMessagePathWidth);
  // The path is cut to 60 characters, counting bytes, and the verdict is joined to it by a CR.
  return QString::fromStdString(shortened) + QLatin1Char('\r') + VerdictText(check.Verdict);
}

std::vector<std::string> RestoreCommands(std::string_view section, int slot, std::string_view key,
                                         std::string_view value, bool* unreadable) {
  // Only COMMON commands can set `unreadable`; program keys ignore it.
  if (SameName(section, kCommonSection)) {
    return CommonCommands(key, value, unreadable);
  }
  if (slot < 0 || slot >= kProgramSlots) {
    return {};
  }
  return ProgramCommands(slot, key, value);
}

std::string ProposedBackupName(std::string_view stationName, std::string_view serialNumber) {
  const std::string station = TrimBackupValue(stationName);
  std::string name = station.empty() ? TrimBackupValue(serialNumber)
                                     : station + " (" + TrimBackupValue(serialNumber) + ')';
  for (char& c : name) {
    if (c == '/' || static_cast<unsigned char>(c) < 32) {
      c = '_';
    }
  }
  return name;
}

std::string ResolvePlcRestorePath(const std::string& name, const std::string& parameterFolder) {
  std::error_code error;
  // An existing regular file is taken as named. Otherwise `name` plus ".txt" is looked for in the
  // parameter folder; for example, "press" gives "press.txt" there.
  if (!name.empty() && std::filesystem::is_regular_file(name, error)) {
    return name;
  }
  return (std::filesystem::path(parameterFolder) / (name + ".txt")).string();
}

bool StrictBackupInteger(std::string_view text, int& value) {
  const std::string trimmed = TrimBackupValue(text);
  text = trimmed;
  // Nine characters at most keep every accepted number, at most 999999999, within int range.
  if (text.empty() || text.size() > 9) {
    return false;
  }
  // A lone "-" is rejected. For example, " -12 " gives -12, and "+5" fails on the '+'.
  std::size_t i = text.front() == '-' ? 1 : 0;
  if (i == text.size()) {
    return false;
  }
  int result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    result = result * 10 + (text[i] - '0');
  }
  // `value` is written only on success; on failure it keeps what the caller put there.
  value = text.front() == '-' ? -result : result;
  return true;
}

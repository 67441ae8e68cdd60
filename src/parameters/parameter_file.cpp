/*
 * Reads and writes parameter sets as INI text: whole-set files with a COMMON section, numbered
 * program sections and a SECURITY section, and single-program files holding one program section.
 * Loading goes from file bytes to a TIniStore and then to ReadSet, which parses into a scratch
 * copy; only a Loaded result is moved into the caller's set. Checked parsing reports problems
 * through TFindings, which asks a lazily built TLineIndex for each key's line and sorts the
 * findings by line. Saving merges into the existing store: stale program keys go first, the
 * selected parts are rewritten, the SECURITY date is refreshed and the stored signature is
 * deleted. The signature is a CRC-32 over COMMON values, the present program sections in slot
 * order, and SECURITY Info and Date.
 */
#include "parameters/parameter_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "common/crc32.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "parameters/parameter_keys.h"
#include "platform/translation.h"

namespace {

// Key names under SECURITY: Info carries family and level, Date the save time, Signature the
// stored checksum that every store removes.
constexpr std::string_view kInfoKey = "Info";
constexpr std::string_view kDateKey = "Date";
constexpr std::string_view kSignatureKey = "Signature";
// No value holds a line break, so this default tells a missing key from an
// empty value with one lookup.
constexpr std::string_view kMissing = "\n";

// Folds only A to Z, by adding 32: 'P' (80) becomes 'p' (112); all other bytes pass unchanged.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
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

// Map key for TLineIndex: section and key lower-cased and joined by a line break, which cannot
// occur inside one line, so the two parts cannot run into each other; "[Program 01]" with "Name"
// and "[PROGRAM 01]" with "name" give the same key.
std::string LineKey(std::string_view section, std::string_view key) {
  std::string folded;
  folded.reserve(section.size() + key.size() + 1);
  for (const char c : section) {
    folded += LowerAscii(c);
  }
  folded += '\n';
  for (const char c : key) {
    folded += LowerAscii(c);
  }
  return folded;
}

// Calls Line(number, text) for every line of a file's text, split as the
// INI store splits it (CR LF, LF or a lone CR).
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine onLine) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  int number = 0;
  std::size_t pos = 0;
  // Text after the final break is a last line, but a text ending in a break yields no empty line
  // after it; for "a\n\nb" the calls are (1, "a"), (2, ""), (3, "b").
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    onLine(++number, text.substr(pos, end - pos));
    pos = end + 1;
    // A CR directly followed by LF is one break, so "a\r\nb" gives two lines, not three.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
      ++pos;
    }
  }
}

// The line of a key in the file, for findings. Built only when there is
// something to report: most files have nothing.
class TLineIndex {
 public:
  explicit TLineIndex(std::string text) : text_(std::move(text)) {}

  // Returns 0 when no line of the text holds this section and key; case is folded as in LineKey.
  int LineOf(std::string_view section, std::string_view key) {
    if (!built_) {
      Build();
    }
    const auto it = lines_.find(LineKey(section, key));
    return it == lines_.end() ? 0 : it->second;
  }

 private:
  void Build() {
    built_ = true;
    std::string section;
    bool inSection = false;
    // Lines before the first section header are skipped through inSection, and lines without '='
    // never enter the map.
    ForEachLine(text_, [&](int number, std::string_view line) {
      line = TrimBlanks(line);
      if (line.empty()) {
        return;
      }
      // A header is any trimmed line framed by brackets; the name inside is trimmed too, so "[
      // COMMON ]" is indexed as "common".
      if (line.front() == '[' && line.back() == ']') {
        section = std::string(TrimBlanks(line.substr(1, line.size() - 2)));
        inSection = true;
        return;
      }
      const std::size_t eq = line.find('=');
      if (inSection && eq != std::string_view::npos) {
        // Of duplicate keys the first is the one read.
        lines_.emplace(LineKey(section, TrimBlanks(line.substr(0, eq))), number);
      }
    });
  }

  std::string text_;
  bool built_ = false;
  // Folded section and key to the 1-based number of their first line.
  std::unordered_map<std::string, int> lines_;
};

// Collects findings with their place in the file.
class TFindings {
 public:
  // Holds Lines by reference, so the TLineIndex must outlive these findings.
  TFindings(std::string_view name, TLineIndex& lines) : name_(name), lines_(lines) {}

  void Add(std::string_view section, std::string_view key, std::string_view text) {
    Add(lines_.LineOf(section, key), std::string(section) + '/' + std::string(key), text);
  }

  // Builds "NAME:LINE: WHERE: TEXT"; an empty Where drops its part, giving "NAME:LINE: TEXT".
  void Add(int line, std::string_view where, std::string_view text) {
    std::string finding = name_;
    finding += ':';
    finding += std::to_string(line);
    finding += ": ";
    if (!where.empty()) {
      finding += where;
      finding += ": ";
    }
    finding += text;
    found_.emplace_back(line, std::move(finding));
  }

  std::vector<std::string> Take() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> findings;
    findings.reserve(found_.size());
    for (auto& [line, text] : found_) {
      findings.push_back(std::move(text));
    }
    return findings;
  }

 private:
  std::string name_;
  TLineIndex& lines_;
  std::vector<std::pair<int, std::string>> found_;
};

// A cut-off file is the usual reason for a garbled last value.
void CheckLastLine(std::string_view text, TFindings& findings) {
  if (text.empty() || text.back() == '\n' || text.back() == '\r') {
    return;
  }
  int lastNumber = 0;
  std::string_view lastLine;
  std::string section;
  // The store gives no line numbers, so all lines are walked to learn the last line's number and
  // the last section header seen.
  ForEachLine(text, [&](int number, std::string_view line) {
    lastNumber = number;
    lastLine = TrimBlanks(line);
    if (!lastLine.empty() && lastLine.front() == '[' && lastLine.back() == ']') {
      section = std::string(TrimBlanks(lastLine.substr(1, lastLine.size() - 2)));
    }
  });
  // A last line of blanks only holds no value that could be cut off.
  if (lastLine.empty()) {
    return;
  }
  std::string where = section;
  const std::size_t eq = lastLine.find('=');
  if (!section.empty() && lastLine.front() != '[' && eq != std::string_view::npos) {
    where += '/';
    where += TrimBlanks(lastLine.substr(0, eq));
  }
  findings.Add(lastNumber, where, "last line not ended by a line break");
}

bool IsSlot(int slot) {
  return slot >= 0 && slot < kProgramSlots;
}

void ReadSection(const TIniStore& file, std::string_view section, TParameterSet& set, int slot,
                 const TParameterFileOptions& options, TFindings* findings) {
  // An absent section leaves the slot as it was, so the caller decides what unlisted slots hold.
  if (!IsSlot(slot) || !file.SectionExists(section)) {
    return;
  }
  // Starts from the defaults of the set's family and level, so every key the loop skips keeps its
  // default.
  TProgramRec program = DefaultProgram(set.Family, set.Level);
  for (const TProgramKeyDef& def : ProgramKeys()) {
    if (!ProgramKeyReadFromFile(def, set.Family, program.Function, options.HelpTexts)) {
      continue;
    }
    const std::string text = file.ReadString(section, def.Key, kMissing);
    // The sentinel marks a missing key, which is parsed from the table's read default and gives no
    // finding.
    if (text == kMissing) {
      ParseProgramValue(program, def, def.ReadDefault, set.Family);
      continue;
    }
    // Without a findings sink (ReadProgramSection) the lenient parse runs; otherwise the checked
    // parse returns a non-empty text per problem.
    if (findings == nullptr) {
      ParseProgramValue(program, def, text, set.Family);
      continue;
    }
    const std::string found = ParseProgramValueChecked(program, def, text, set.Family);
    if (!found.empty()) {
      findings->Add(section, def.Key, found);
    }
  }
  // The slot is replaced only after all keys are parsed; it ends up present, not selected and not
  // marked for calibration.
  TProgramSlot& target = set.Slots[static_cast<std::size_t>(slot)];
  target.Program = std::move(program);
  target.Present = true;
  target.Selected = false;
  target.Calibrate = false;
}

void ReadCommon(const TIniStore& file, TParameterSet& set, TFindings& findings,
                TLoadReport& report) {
  if (!file.SectionExists(kCommonSection)) {
    return;
  }
  for (const TCommonKeyDef& def : CommonKeys()) {
    // Missing keys never count for Groups; with KeepWhenMissing the caller's value stays,
    // otherwise the table's read default is parsed.
    if (!file.ValueExists(kCommonSection, def.Key)) {
      if (!def.KeepWhenMissing) {
        // Missing passwords read as "0000" three times and inactive.
        ParseCommonValue(set.Common, def.Key, def.ReadDefault, TValueForm::File, set.Family);
      }
      continue;
    }
    std::string found;
    const bool taken =
        ParseCommonValueChecked(set.Common, def.Key, file.ReadString(kCommonSection, def.Key, {}),
                                TValueForm::File, set.Family, found);
    if (!found.empty()) {
      findings.Add(kCommonSection, def.Key, found);
    }
    // One refused password key marks the passwords unreadable even when the others were taken.
    if (!taken && def.Group == TGroup::Passwords) {
      report.PasswordsUnreadable = true;
    }
    // Only grouped keys that parsed count, so a group is reported once any of its keys was taken.
    if (def.Grouped && taken) {
      report.Groups[static_cast<std::size_t>(def.Group)] = true;
    }
  }
}

bool HasProgramSection(const TIniStore& file) {
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (file.SectionExists(ProgramSectionName(slot))) {
      return true;
    }
  }
  return false;
}

// The whole set into Scratch (a copy of the caller's set).
TLoadReport ReadSet(const TIniStore& file, TParameterSet& scratch,
                    const TParameterFileOptions& options, TFindings& findings) {
  TLoadReport report;
  // Loaded is the report's default, so every path past this check returns Loaded.
  if (!file.SectionExists(kCommonSection) && !HasProgramSection(file)) {
    report.Result = TLoadResult::NoSection;
    return report;
  }
  // A missing Info reads as empty text and goes to FamilyLevelOfInfo like any other.
  const TFamilyLevel which = FamilyLevelOfInfo(file.ReadString(kSecuritySection, kInfoKey, {}));
  if (which.Family != scratch.Family || which.Level != scratch.Level) {
    scratch.Family = which.Family;
    scratch.Level = which.Level;
    // Slots the file does not hold are opened later with their defaults,
    // which depend on family and level.
    for (int slot = 0; slot < kProgramSlots; ++slot) {
      if (!scratch.Slots[static_cast<std::size_t>(slot)].Present) {
        ClearProgram(scratch, slot);
      }
    }
  }
  ReadCommon(file, scratch, findings, report);
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    ReadSection(file, ProgramSectionName(slot), scratch, slot, options, &findings);
  }
  return report;
}

void DeleteStaleProgramKeys(TIniStore& file, std::string_view section, const TProgramRec& program,
                            int family, const TParameterFileOptions& options) {
  if (!file.SectionExists(section)) {
    return;
  }
  // Keys written now replace theirs in place; the table's other keys (help
  // texts with the setting off, windows of a classifier program) and
  // duplicates would outlive the program they belonged to.
  const auto keys = ProgramKeys();
  // One counter per table entry, indexed by position; FindProgramKey must return a pointer into
  // this same table for the subtraction to hold.
  std::vector<int> count(keys.size(), 0);
  for (const std::string& key : file.ReadSection(section)) {
    if (const TProgramKeyDef* def = FindProgramKey(key)) {
      ++count[static_cast<std::size_t>(def - keys.data())];
    }
  }
  // A key listed twice (count 2) is deleted and written again by WriteProgramSection if it still
  // belongs; a single key that no longer belongs is deleted.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (count[i] > 1 || (count[i] == 1 &&
                         !ProgramKeyInFile(keys[i], family, program.Function, options.HelpTexts))) {
      file.DeleteKey(section, keys[i].Key);
    }
  }
}

uint32_t AddSectionValues(uint32_t crc, const TIniStore& file, std::string_view section) {
  // Only the text after the first '=' of each line is hashed, so key names do not enter the
  // signature while the order of lines does; a line without '=' contributes an empty value.
  for (const std::string& line : file.ReadSectionValues(section)) {
    const std::size_t eq = line.find('=');
    crc = UpdateCrc32(
        crc, std::string_view(line).substr(eq == std::string::npos ? line.size() : eq + 1));
  }
  return crc;
}

}  // namespace

bool ReadParameterBytes(const std::string& path, std::string& bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return false;
  }
  const auto size = std::filesystem::file_size(path, error);
  // A size that cannot be read or exceeds kMaxParameterFileSize refuses the file before anything
  // is allocated.
  if (error || size > kMaxParameterFileSize) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after its size was taken gives a short read and is refused.
  if (static_cast<std::size_t>(in.gcount()) != bytes.size() || in.bad()) {
    return false;
  }
  // A file that grew since its size was taken is read only that far.
  return bytes.find('\0') == std::string::npos;
}

std::string ProgramSectionName(int slot) {
  std::string name = "PROGRAM ";
  // Slots 0 to 9 get a leading zero: slot 5 gives "PROGRAM 05", slot 12 "PROGRAM 12".
  if (slot >= 0 && slot < 10) {
    name += '0';
  }
  name += std::to_string(slot);
  return name;
}

TLoadReport LoadParameterFile(const std::string& path, TParameterSet& set,
                              const TParameterFileOptions& options) {
  std::string bytes;
  if (!ReadParameterBytes(path, bytes)) {
    TLoadReport report;
    report.Result = TLoadResult::Unreadable;
    return report;
  }
  TIniStore file;
  file.LoadFromText(bytes);
  // The index works on the raw bytes, so finding lines are those of the file as stored.
  TLineIndex lines(bytes);
  TFindings findings(path, lines);
  // Any result other than Loaded leaves the caller's set untouched and returns no findings.
  TParameterSet scratch = set;
  TLoadReport report = ReadSet(file, scratch, options, findings);
  if (report.Result == TLoadResult::Loaded) {
    // Runs before Take so its finding is sorted in with the others.
    CheckLastLine(bytes, findings);
    report.Findings = findings.Take();
    set = std::move(scratch);
  }
  return report;
}

TLoadReport ReadParameterSet(const TIniStore& file, std::string_view name, TParameterSet& set,
                             const TParameterFileOptions& options) {
  TLineIndex lines(file.ToText());
  TFindings findings(name, lines);
  TParameterSet scratch = set;
  TLoadReport report = ReadSet(file, scratch, options, findings);
  if (report.Result == TLoadResult::Loaded) {
    report.Findings = findings.Take();
    set = std::move(scratch);
  }
  return report;
}

void StoreParameterSet(TIniStore& file, const TParameterSet& set,
                       const TParameterFileOptions& options) {
  const TCommonSettings& common = set.Common;
  for (const TCommonKeyDef& def : CommonKeys()) {
    // Grouped keys follow their group's selection; keys outside groups are written only while
    // ActiveProgram holds non-blank text.
    const bool write =
        def.Grouped ? set.GroupSelected(def.Group) : !TrimText(common.ActiveProgram).empty();
    if (write) {
      file.WriteString(kCommonSection, def.Key,
                       FormatCommonValue(common, def.Key, TValueForm::File, set.Family));
    }
  }
  // Sections of unselected slots stay in the store as they were.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (set.Slots[static_cast<std::size_t>(slot)].Selected) {
      WriteProgramSection(file, ProgramSectionName(slot), set, slot, options);
    }
  }
  file.WriteString(kSecuritySection, kInfoKey, InfoOfFamilyLevel({set.Family, set.Level}));
  file.WriteInteger(kSecuritySection, kDateKey, options.Now ? options.Now() : NowSeconds(false));
  // The content has changed, so an old signature would no longer match; VerifySignature then
  // reports 0.
  file.DeleteKey(kSecuritySection, kSignatureKey);
}

bool SaveParameterFile(const std::string& path, const TParameterSet& set,
                       const TParameterFileOptions& options) {
  TIniStore file;
  // A missing file is simply new; one that cannot be read is set aside by
  // the store before it is replaced.
  file.LoadFromFile(path);
  StoreParameterSet(file, set, options);
  return file.SaveToFile(path);
}

TLoadReport LoadProgramFile(const std::string& path, TParameterSet& set, int slot,
                            const TParameterFileOptions& options) {
  TLoadReport report;
  std::string bytes;
  if (!IsSlot(slot) || !ReadParameterBytes(path, bytes)) {
    report.Result = TLoadResult::Unreadable;
    return report;
  }
  TIniStore file;
  file.LoadFromText(bytes);
  if (!file.SectionExists(kProgramFileSection)) {
    report.Result = TLoadResult::NoSection;
    return report;
  }
  TLineIndex lines(bytes);
  TFindings findings(path, lines);
  TParameterSet scratch = set;
  ReadSection(file, kProgramFileSection, scratch, slot, options, &findings);
  CheckLastLine(bytes, findings);
  report.Findings = findings.Take();
  set = std::move(scratch);
  return report;
}

bool SaveProgramFile(const std::string& path, TParameterSet& set, int slot,
                     const TParameterFileOptions& options) {
  if (!IsSlot(slot)) {
    return false;
  }
  // Marked present first because WriteProgramSection writes nothing for an absent slot; the mark
  // stays even when the save fails.
  set.Slots[static_cast<std::size_t>(slot)].Present = true;
  // Whatever the file held goes: a program file holds one program only.
  TIniStore file;
  WriteProgramSection(file, kProgramFileSection, set, slot, options);
  return file.SaveToFile(path);
}

void ReadProgramSection(const TIniStore& file, std::string_view section, TParameterSet& set,
                        int slot, const TParameterFileOptions& options) {
  ReadSection(file, section, set, slot, options, nullptr);
}

void WriteProgramSection(TIniStore& file, std::string_view section, const TParameterSet& set,
                         int slot, const TParameterFileOptions& options) {
  if (!IsSlot(slot) || !set.Slots[static_cast<std::size_t>(slot)].Present) {
    return;
  }
  const TProgramRec& program = set.Slots[static_cast<std::size_t>(slot)].Program;
  // Stale keys go before the writes, so the section ends without keys this program no longer uses.
  DeleteStaleProgramKeys(file, section, program, set.Family, options);
  for (const TProgramKeyDef& def : ProgramKeys()) {
    if (ProgramKeyInFile(def, set.Family, program.Function, options.HelpTexts)) {
      file.WriteString(section, def.Key, FormatProgramValue(program, def, set.Family));
    }
  }
}

int32_t ComputeSignature(const TIniStore& file) {
  // Fixed order: COMMON values, existing program sections by slot, then Info and Date; Signature
  // itself is never hashed.
  uint32_t crc = kSignatureStart;
  crc = AddSectionValues(crc, file, kCommonSection);
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    const std::string section = ProgramSectionName(slot);
    if (file.SectionExists(section)) {
      crc = AddSectionValues(crc, file, section);
    }
  }
  crc = UpdateCrc32(crc, file.ReadString(kSecuritySection, kInfoKey, {}));
  crc = UpdateCrc32(crc, file.ReadString(kSecuritySection, kDateKey, {}));
  // The unsigned CRC is returned as signed 32-bit, so 0xFFFFFFFF becomes -1.
  return static_cast<int32_t>(crc);
}

int VerifySignature(const TIniStore& file) {
  const std::string text = file.ReadString(kSecuritySection, kSignatureKey, {});
  if (text.empty()) {
    return 0;
  }
  // A text that is not a plain signed 32-bit decimal was not written by us.
  std::size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // One to ten digits after an optional sign: "+123" and "-5" pass, while "-", "12a" and an
  // 11-digit text give -1.
  if (digits == text.size() || text.size() - digits > 10 ||
      !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  // Ten digits always fit a long long, so stoll does not throw; a value outside the int32 range
  // never equals the computed signature.
  const long long stored = std::stoll(text);
  return stored == ComputeSignature(file) ? 1 : -1;
}

int VerifySignatureFile(const std::string& path) {
  TIniStore file;
  // A file the store cannot load counts as invalid, not as unsigned.
  if (!file.LoadFromFile(path)) {
    return -1;
  }
  return VerifySignature(file);
}

QString MergeIntoExistingQuestion(const std::string& path) {
  const QString name = QString::fromStdString(std::filesystem::path(path).filename().string());
  // Parts are joined by CR with an empty line between groups; each sentence is translated alone
  // and the file name is inserted after translation.
  return Translate(QStringLiteral("Die Datei \"%1\" existiert bereits!")).arg(name) +
         QStringLiteral("\r\r") + Translate(QStringLiteral("Änderungen werden ergänzt.")) +
         QLatin1Char('\r') + Translate(QStringLiteral("Die Signatur wird entfernt.")) +
         QStringLiteral("\r\r") + Translate(QStringLiteral("Wollen Sie fortfahren?")) +
         QLatin1Char('\r');
}

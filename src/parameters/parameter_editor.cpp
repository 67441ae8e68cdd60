/*
 * Runs the instrument parameter editor in one of three modes: a parameter file, one instrument, or
 * every instrument at a given list of addresses. It holds one parameter set whose group and slot
 * selection flags decide what is saved or written. Each entry point fills that set from a file,
 * from the instrument or from defaults, clears the selection and calls the caller's show callback;
 * when that returns true, the set is saved or written through the device interface. Field setters
 * select their group only when a value really changes. The "...Left" methods check a field's text
 * and return what the field should then show. filled_ records which groups hold real data, and
 * targets_ lists the family and firmware level of every instrument, which decide what is enabled.
 */
#include "parameters/parameter_editor.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "comm/link.h"
#include "common/ansi.h"
#include "common/ini_store.h"
#include "common/path_utils.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "devices/device_entry.h"
#include "parameters/access_control.h"
#include "parameters/family_choice.h"
#include "parameters/parameter_keys.h"
#include "platform/file_dialogs.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

constexpr int kMaxBusAddress = 99;
constexpr int kMaxProfibusAddress = 127;
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2079;  // what the instruments' two-digit years reach
// Used for any position that the default password text does not supply.
constexpr std::array<int, 3> kBuiltInPasswords{7403, 5816, 6925};
// A message box holds this many findings; the rest are counted.
constexpr int kListedFindings = 20;
// Characters of the opened file's path in the caption.
constexpr int kCaptionPathLength = 70;

QString ParameterFilter() {
  return Translate(QStringLiteral("OKTAVIS Parameter (*.txt)|*.txt"));
}

QString ProgramFilter() {
  return Translate(QStringLiteral("OKTAVIS Messprogramm (*.prg)|*.prg"));
}

QString AllFilesFilter() {
  return Translate(QStringLiteral("Alle Dateien (*.*)|*.*"));
}

// "%0:d"-style placeholders, numbered from 0.
QString FormatIndexed(QString pattern, std::initializer_list<QString> args) {
  int n = 0;
  for (const QString& arg : args) {
    const QString marker = QLatin1Char('%') + QString::number(n) + QLatin1Char(':');
    pattern.replace(marker + QLatin1Char('d'), arg).replace(marker + QLatin1Char('s'), arg);
    ++n;
  }
  return pattern;
}

// Digits only, 0 .. max; -1 otherwise.
int StrictNumber(const QString& text, int max) {
  // More than four characters is refused before toInt runs. Signs and inner blanks are refused as
  // well. Examples: " 42 " gives 42, "+4" gives -1, and "128" with max 127 gives -1.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 4) {
    return -1;
  }
  for (const QChar c : trimmed) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      return -1;
    }
  }
  const int value = trimmed.toInt();
  return value <= max ? value : -1;
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 2100 is not. month must be between 1 and 12, or
  // kDays is read out of range.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
    return 29;
  }
  return kDays[month - 1];
}

// "d.m.yyyy", "d.m.yy" or "yyyy-mm-dd".
bool ParseDate(const QString& text, int& day, int& month, int& year) {
  const QString trimmed = text.trimmed();
  // Dots are tried first. Anything else that does not split into three pieces is tried as ISO with
  // hyphens, so "1.2.2024" is dotted and "2024-02-01" is ISO.
  QStringList parts = trimmed.split(QLatin1Char('.'));
  bool iso = false;
  if (parts.size() != 3) {
    parts = trimmed.split(QLatin1Char('-'));
    iso = true;
  }
  if (parts.size() != 3) {
    return false;
  }
  int fields[3];
  for (int i = 0; i < 3; ++i) {
    fields[i] = StrictNumber(parts[i], 9999);
    if (fields[i] < 0) {
      return false;
    }
  }
  if (iso) {
    year = fields[0];
    month = fields[1];
    day = fields[2];
    // An ISO date must write its year with four characters.
    if (parts[0].trimmed().size() != 4) {
      return false;
    }
  } else {
    day = fields[0];
    month = fields[1];
    // A year of one or two characters is widened by FullYear. Three or four characters are taken
    // as written, so "1.2.024" gives year 24 and then fails the range check.
    year = parts[2].trimmed().size() <= 2 ? FullYear(fields[2]) : fields[2];
  }
  // The month is checked before DaysInMonth is called, and && stops early, so an invalid month
  // never indexes kDays.
  return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(month, year);
}

// "h:m:s" or "h:m".
bool ParseTime(const QString& text, int& hour, int& minute, int& second) {
  const QStringList parts = text.trimmed().split(QLatin1Char(':'));
  if (parts.size() != 2 && parts.size() != 3) {
    return false;
  }
  hour = StrictNumber(parts[0], 23);
  minute = StrictNumber(parts[1], 59);
  // A missing seconds part means 0, so "7:5" gives 07:05:00.
  second = parts.size() == 3 ? StrictNumber(parts[2], 59) : 0;
  return hour >= 0 && minute >= 0 && second >= 0;
}

QString TwoDigits(int value) {
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString FourDigits(int value) {
  return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

bool FileExists(const std::string& path) {
  std::error_code error;
  // The error_code overload returns false instead of throwing on a missing or unreachable path.
  // Directories count as not existing.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Returns the first entry with that address and skips null pointers.
const TDeviceEntry* EntryAt(const std::vector<const TDeviceEntry*>& list, int address) {
  for (const TDeviceEntry* entry : list) {
    if (entry != nullptr && entry->Address == address) {
      return entry;
    }
  }
  return nullptr;
}

TDeviceContext ContextOf(const TDeviceEntry& entry) {
  TDeviceContext device;
  device.Address = entry.Address;
  // Any family other than kFamilyLevantis is treated as kFamilyOktavis. A Hardware value above 1
  // marks a Profibus instrument.
  device.Family = entry.Family == kFamilyLevantis ? kFamilyLevantis : kFamilyOktavis;
  device.Level = FirmwareLevelOf(entry.FirmwareVersion);
  device.Profibus = entry.Hardware > 1;
  return device;
}

}  // namespace

// --- TTransferDevice -------------------------------------------------------

TTransferOptions TTransferDevice::Options(bool allDevices) const {
  // The options callback may be missing. AllDevices is always taken from the argument, whatever
  // the callback says.
  TTransferOptions options = options_ ? options_() : TTransferOptions{};
  options.AllDevices = allDevices;
  return options;
}

bool TTransferDevice::ReadCommonSettings(TParameterSet& set, TDeviceContext& device) {
  TParameterTransfer transfer(link_, batch_, device, Options(false));
  const bool ok = transfer.ReadCommonSettings(set);
  // unreadable_ is replaced after each read, so it holds only the lines of the latest read.
  unreadable_ = transfer.Unreadable();
  return ok;
}

bool TTransferDevice::ReadProgram(TParameterSet& set, int slot, TDeviceContext& device) {
  TParameterTransfer transfer(link_, batch_, device, Options(false));
  const bool ok = transfer.ReadProgram(set, slot);
  unreadable_ = transfer.Unreadable();
  return ok;
}

bool TTransferDevice::WriteSettings(const TParameterSet& set, TDeviceContext& device,
                                    bool allDevices) {
  TParameterTransfer transfer(link_, batch_, device, Options(allDevices));
  // A write clears the list, so it cannot report lines from an earlier read.
  unreadable_.clear();
  return transfer.WriteSettings(set);
}

bool TTransferDevice::ProbeAddress(int address) {
  return link_.ProbeAddress(address);
}

// --- helpers ---------------------------------------------------------------

std::array<int, 3> ParseDefaultPasswords(const std::string& text) {
  // Takes up to three blank-separated numbers. A position that is missing or invalid keeps its
  // built-in value, and any numbers past the third are ignored. Example: "1234 x" replaces only
  // the first password.
  std::array<int, 3> result = kBuiltInPasswords;
  const QStringList parts =
      QString::fromLatin1(text.c_str()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (int i = 0; i < 3 && i < parts.size(); ++i) {
    const int value = StrictNumber(parts[i], 9999);
    if (value >= 0) {
      result[static_cast<std::size_t>(i)] = value;
    }
  }
  return result;
}

std::vector<std::pair<std::string, std::string>> ProgramKeyLines(const TProgramRec& program,
                                                                 int family) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const TProgramKeyDef& def : ProgramKeys()) {
    // Only the keys that this program's family and function put into a file are listed, each with
    // its formatted value.
    if (ProgramKeyInFile(def, family, program.Function, true)) {
      lines.emplace_back(std::string(def.Key), FormatProgramValue(program, def.Key, family));
    }
  }
  return lines;
}

QString ProgramFileName(const std::string& storedName) {
  // After conversion and trimming, every character that file names refuse becomes "_", so "A/B:1"
  // becomes "A_B_1".
  std::string name = ToDeviceText(TrimText(TokenToText(storedName)));
  for (char& c : name) {
    if (c == '*' || c == '/' || c == '\\' || c == ':' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|') {
      c = '_';
    }
  }
  return AnsiToQString(name);
}

// --- TParameterEditor ------------------------------------------------------

TParameterEditor::TParameterEditor(TContext context) : context_(std::move(context)) {
  // targets_ needs an entry before ResetEditor, because the enabling checks read it.
  targets_.push_back({set_.Family, set_.Level});
  ResetEditor();
}

TEditorSettings TParameterEditor::Settings() const {
  return context_.Settings ? context_.Settings() : TEditorSettings{};
}

TParameterFileOptions TParameterEditor::FileOptions() const {
  TParameterFileOptions options;
  options.HelpTexts = Settings().HelpTexts;
  return options;
}

bool TParameterEditor::AnyLevel1() const {
  return std::any_of(targets_.begin(), targets_.end(),
                     [](const TFamilyLevel& t) { return t.Level >= 1; });
}

bool TParameterEditor::AnyOktavisLevel1() const {
  return std::any_of(targets_.begin(), targets_.end(),
                     [](const TFamilyLevel& t) { return !IsLevantis(t.Family) && t.Level >= 1; });
}

bool TParameterEditor::AnyLevantis() const {
  return std::any_of(targets_.begin(), targets_.end(),
                     [](const TFamilyLevel& t) { return IsLevantis(t.Family); });
}

void TParameterEditor::ApplyFamilyEnabling() {
  // The negative display needs some target at level 1 or above. The curve family additionally
  // needs that target to be of the other family than kFamilyLevantis.
  set_.Common.NegativeEnabled = AnyLevel1();
  set_.Common.CurveFamilyEnabled = AnyOktavisLevel1();
}

TEditorView TParameterEditor::View() const {
  TEditorView view;
  view.OkText = mode_ == TEditorMode::File ? Translate(QStringLiteral("Speichern"))
                                           : Translate(QStringLiteral("OK"));
  // The view is worked out fresh on each call from the mode and the set. Address fields are
  // disabled when writing to all instruments, date and time are disabled for files, and the
  // options page appears only for a single Profibus instrument.
  view.AddressGroupEnabled = mode_ != TEditorMode::AllDevices;
  view.AddressFieldEnabled = mode_ != TEditorMode::AllDevices;
  view.DateTimeEnabled = mode_ != TEditorMode::File;
  view.ResetThirdEnabled = AnyLevel1();
  view.NegativeEnabled = set_.Common.NegativeEnabled;
  view.CurveFamilyEnabled = set_.Common.CurveFamilyEnabled;
  view.Numeric5Enabled = AnyLevantis();
  view.SwitchTestEnabled = AnyLevantis();
  view.OptionsPageVisible = mode_ == TEditorMode::OneDevice && device_.Profibus;
  view.ProgramsPageVisible = mode_ != TEditorMode::AllDevices;
  view.DeviceButtonsVisible = mode_ == TEditorMode::OneDevice;
  return view;
}

void TParameterEditor::SetEditorMode(TEditorMode mode) {
  mode_ = mode;
  // A file carries no date or time, so that group is switched off. The instrument modes start with
  // nothing selected.
  if (mode == TEditorMode::File) {
    set_.SelectGroup(TGroup::DateTime, false);
  } else {
    DeselectGroups();
  }
}

void TParameterEditor::ResetEditor() {
  const TEditorSettings settings = Settings();
  // The record's defaults are the editor's: address, date and time empty,
  // "Power ON", contrast 60, "Graphisch" .. "Numerisch 4", units "XXXX",
  // passwords inactive, active program 1, every access granted.
  TCommonSettings& c = set_.Common;
  // Starts from the record's defaults, with the language from the settings clamped to 0..6.
  c = TCommonSettings{};
  c.Language = std::clamp(settings.Language, 0, 6);
  const bool levantis = AnyLevantis();
  // The fifth numeric display and the switch test are on only when some target is of family
  // kFamilyLevantis.
  c.Display[kDisplayNumeric5] = levantis;
  c.Display[kDisplaySwitchTest] = levantis;
  ApplyFamilyEnabling();
  const std::array<int, 3> passwords = ParseDefaultPasswords(settings.DefaultPasswords);
  c.Master = passwords[0];
  c.User1 = passwords[1];
  c.User2 = passwords[2];
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    ClearProgram(set_, slot);
  }
  // Nothing counts as filled after a reset, and any signature verdict is cleared.
  filled_.fill(false);
  verdict_.clear();
  verdictKind_ = TVerdictKind::None;
}

void TParameterEditor::DeselectGroups() {
  set_.Groups.fill(false);
}

void TParameterEditor::SetGroupSelected(TGroup group, bool on) {
  const TEditorView view = View();
  // Selecting a group whose controls the view disables is refused. Deselecting is always allowed.
  if (on && ((group == TGroup::Address && !view.AddressGroupEnabled) ||
             (group == TGroup::DateTime && !view.DateTimeEnabled))) {
    return;
  }
  set_.SelectGroup(group, on);
}

void TParameterEditor::SetSlotSelected(int slot, bool on) {
  if (slot < 0 || slot >= kProgramSlots) {
    return;
  }
  TProgramSlot& s = set_.Slots[static_cast<std::size_t>(slot)];
  // Only a slot with data can be written.
  s.Selected = on && s.Present;
}

// --- fields ----------------------------------------------------------------

void TParameterEditor::SetAddressText(const QString& text) {
  const std::string value = QStringToAnsi(text.trimmed());
  // Writing the same address again selects nothing. While the field is disabled, the address is
  // not changed at all.
  if (value != set_.Common.Address && View().AddressFieldEnabled) {
    set_.Common.Address = value;
    Select(TGroup::Address);
  }
}

void TParameterEditor::SetLanguage(int index) {
  if (index >= 0 && index <= 6 && index != set_.Common.Language) {
    set_.Common.Language = index;
    Select(TGroup::Language);
  }
}

void TParameterEditor::SetContrast(int value) {
  // Clamped before it is compared, so 120 stores 99.
  value = std::clamp(value, 0, 99);
  if (value != set_.Common.Contrast) {
    set_.Common.Contrast = value;
    Select(TGroup::Display);
  }
}

void TParameterEditor::SetNegative(bool on) {
  // Ignored while the negative display is not enabled.
  if (on != set_.Common.Negative && set_.Common.NegativeEnabled) {
    set_.Common.Negative = on;
    Select(TGroup::Display);
  }
}

void TParameterEditor::SetReset(int mode) {
  // The third reset mode needs a target at level 1 or above. Values outside 0..2 are ignored.
  if (mode == 2 && !View().ResetThirdEnabled) {
    return;
  }
  if (mode >= 0 && mode <= 2 && mode != set_.Common.Reset) {
    set_.Common.Reset = mode;
    Select(TGroup::Reset);
  }
}

void TParameterEditor::SetDisplayFlag(int flag, bool on) {
  if (flag < 0 || flag >= kDisplayFlags) {
    return;
  }
  auto& display = set_.Common.Display[static_cast<std::size_t>(flag)];
  if (on != display) {
    display = on;
    Select(TGroup::Menu);
  }
}

void TParameterEditor::SetUnit(int which, const QString& text) {
  std::string& unit = which == 2 ? set_.Common.Unit2 : set_.Common.Unit1;
  // Converted first and then cut to kUnitTextLength characters.
  const std::string value = CutText(QStringToAnsi(text), kUnitTextLength);
  if (value != unit) {
    unit = value;
    Select(TGroup::Units);
  }
}

// A blank unit is replaced by kEmptyUnit and stored, without selecting the Units group.
QString TParameterEditor::UnitLeft(int which) {
  std::string& unit = which == 2 ? set_.Common.Unit2 : set_.Common.Unit1;
  if (TrimText(unit).empty()) {
    unit = std::string(kEmptyUnit);
  }
  return AnsiToQString(unit);
}

void TParameterEditor::SetPasswordsActive(bool on) {
  if (on != set_.Common.PasswordsActive) {
    set_.Common.PasswordsActive = on;
    Select(TGroup::Passwords);
  }
}

QString TParameterEditor::PasswordLeft(int which, const QString& text) {
  int& field = which == 0 ? set_.Common.Master : which == 1 ? set_.Common.User1 : set_.Common.User2;
  // ConfirmPasswordChange works out the value from the typed text. Only a value that differs from
  // the old one is stored and selected. The field shows four digits either way, for example 42 as
  // "0042".
  const int value = context_.Confirmations.ConfirmPasswordChange(field, text);
  if (value != field) {
    field = value;
    Select(TGroup::Passwords);
  }
  return FourDigits(field);
}

void TParameterEditor::SetAccess(int index, bool on) {
  if (index < 0 || index >= kAccessFlags) {
    return;
  }
  auto& flag = set_.Common.Access[static_cast<std::size_t>(index)];
  if (on != flag) {
    flag = on;
    Select(TGroup::Access);
  }
}

void TParameterEditor::SetProfibusWatch(bool on) {
  if (on != set_.Common.ProfibusWatch) {
    set_.Common.ProfibusWatch = on;
    Select(TGroup::Profibus);
  }
}

void TParameterEditor::SetProfibusSource(int source) {
  // Only sources 1 and 2 are taken.
  if ((source == 1 || source == 2) && source != set_.Common.ProfibusSource) {
    set_.Common.ProfibusSource = source;
    Select(TGroup::Profibus);
  }
}

QString TParameterEditor::ProfibusAddressLeft(const QString& text) {
  // Invalid text changes nothing, and the returned text puts the stored address back into the
  // field.
  const int value = StrictNumber(text, kMaxProfibusAddress);
  if (value >= 0 && value != set_.Common.ProfibusAddress) {
    set_.Common.ProfibusAddress = value;
    Select(TGroup::Profibus);
  }
  return ProfibusAddressText();
}

void TParameterEditor::SetActiveProgram(const QString& text) {
  // Stored without selecting any group.
  set_.Common.ActiveProgram = QStringToAnsi(text.trimmed());
}

QString TParameterEditor::DateLeft(const QString& text) {
  int day = 0, month = 0, year = 0;
  TClockFields& clock = set_.Common.Clock;
  // Applied only when the text parses and differs from the stored date, or when no date was set
  // yet. Otherwise DateText puts the stored date back, or an empty field when there is none.
  if (ParseDate(text, day, month, year) &&
      (!clock.DateSet || day != clock.Day || month != clock.Month || year != clock.Year)) {
    clock.DateSet = true;
    clock.Day = day;
    clock.Month = month;
    clock.Year = year;
    Select(TGroup::DateTime);
  }
  return DateText();
}

QString TParameterEditor::TimeLeft(const QString& text) {
  int hour = 0, minute = 0, second = 0;
  TClockFields& clock = set_.Common.Clock;
  if (ParseTime(text, hour, minute, second) &&
      (!clock.TimeSet || hour != clock.Hour || minute != clock.Minute || second != clock.Second)) {
    clock.TimeSet = true;
    clock.Hour = hour;
    clock.Minute = minute;
    clock.Second = second;
    Select(TGroup::DateTime);
  }
  return TimeText();
}

// Moves the clock on by one second and does nothing while no time is set. Each overflow carries
// into the next field. Example: 23:59:59 on 28.02.2024 becomes 00:00:00 on 29.02.2024.
void TParameterEditor::ClockTick() {
  TClockFields& clock = set_.Common.Clock;
  if (!clock.TimeSet) {
    return;
  }
  if (++clock.Second < 60) {
    return;
  }
  clock.Second = 0;
  if (++clock.Minute < 60) {
    return;
  }
  clock.Minute = 0;
  if (++clock.Hour < 24) {
    return;
  }
  clock.Hour = 0;
  if (clock.DateSet) {
    // The date follows midnight, as the instrument's own clock would.
    if (++clock.Day > DaysInMonth(clock.Month, clock.Year)) {
      clock.Day = 1;
      if (++clock.Month > 12) {
        clock.Month = 1;
        ++clock.Year;
      }
    }
  }
}

QString TParameterEditor::AddressText() const {
  return AnsiToQString(set_.Common.Address);
}

QString TParameterEditor::UnitText(int which) const {
  return AnsiToQString(which == 2 ? set_.Common.Unit2 : set_.Common.Unit1);
}

QString TParameterEditor::PasswordText(int which) const {
  const TCommonSettings& c = set_.Common;
  return FourDigits(which == 0 ? c.Master : which == 1 ? c.User1 : c.User2);
}

QString TParameterEditor::DateText() const {
  const TClockFields& clock = set_.Common.Clock;
  if (!clock.DateSet) {
    return {};
  }
  // Day and month take two digits and the year four, for example "01.02.2024".
  return TwoDigits(clock.Day) + QLatin1Char('.') + TwoDigits(clock.Month) + QLatin1Char('.') +
         FourDigits(clock.Year);
}

QString TParameterEditor::TimeText() const {
  const TClockFields& clock = set_.Common.Clock;
  if (!clock.TimeSet) {
    return {};
  }
  return TwoDigits(clock.Hour) + QLatin1Char(':') + TwoDigits(clock.Minute) + QLatin1Char(':') +
         TwoDigits(clock.Second);
}

QString TParameterEditor::ProfibusAddressText() const {
  return QString::number(set_.Common.ProfibusAddress);
}

QString TParameterEditor::ActiveProgramText() const {
  return AnsiToQString(set_.Common.ActiveProgram);
}

QString TParameterEditor::SlotCaption(int slot) const {
  const TProgramSlot& s = set_.Slots[static_cast<std::size_t>(slot)];
  // A slot with data shows as "5:name". An empty slot shows only its number.
  return s.Present ? QString::number(slot) + QLatin1Char(':') + AnsiToQString(s.Program.Name)
                   : QString::number(slot);
}

TProgramEditContext TParameterEditor::EditContext(int slot) const {
  TProgramEditContext context;
  // -1 stands for no instrument while a file is being edited.
  context.Address = mode_ == TEditorMode::File ? -1 : device_.Address;
  context.Levantis = IsLevantis(set_.Family);
  context.AboveLevel1 = set_.Level > 1;
  context.AboveLevel2 = set_.Level > 2;
  context.FeatureLevel = FeatureLevelOf(set_.Level);
  context.Unit1 = set_.Common.Unit1;
  context.Unit2 = set_.Common.Unit2;
  context.Slot = slot;
  return context;
}

// --- messages --------------------------------------------------------------

void TParameterEditor::Message(const QString& text) {
  context_.Prompts.Beep(TBeep::Warning);
  context_.Prompts.MessageBox(DisplayName(), text, TPromptIcon::Warning, TPromptButtons::Ok);
}

void TParameterEditor::ShowUnreadable() {
  // Shows nothing when there is no device or it reported no lines.
  const QStringList lines =
      context_.Device != nullptr ? context_.Device->Unreadable() : QStringList();
  if (lines.isEmpty()) {
    return;
  }
  Message(Translate(QStringLiteral("Das Gerät hat unlesbare Antworten gegeben. Es wurde nichts "
                                   "übernommen:")) +
          QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
}

bool TParameterEditor::AcceptLoad(const TLoadReport& report, const std::string& path) {
  const QString name = QString::fromStdString(path);
  // An unreadable file or one without a parameter section is refused. A loaded file goes on to its
  // findings.
  switch (report.Result) {
    case TLoadResult::Unreadable:
      Message(Translate(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.")).arg(name));
      return false;
    case TLoadResult::NoSection:
      Message(
          Translate(QStringLiteral("Die Datei \"%1\" enthält keine Geräteparameter.")).arg(name));
      return false;
    case TLoadResult::Loaded:
      break;
  }
  if (report.Findings.empty()) {
    return true;
  }
  QStringList lines;
  // At most kListedFindings are listed. With 25 findings the box shows 20 lines and "... und 5
  // weitere".
  for (std::size_t i = 0; i < report.Findings.size() && i < kListedFindings; ++i) {
    lines << AnsiToQString(report.Findings[i]);
  }
  if (report.Findings.size() > static_cast<std::size_t>(kListedFindings)) {
    lines << Translate(QStringLiteral("... und %1 weitere"))
                 .arg(report.Findings.size() - kListedFindings);
  }
  const QString question =
      Translate(QStringLiteral("Die Datei enthält ungültige Werte:")) + QStringLiteral("\n\n") +
      lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
      Translate(QStringLiteral("Ungültige Werte werden durch Vorgaben ersetzt. Trotzdem "
                               "fortfahren?"));
  return context_.Confirmations.ConfirmSimple(question);
}

bool TParameterEditor::AskSaveFile(const QString& title, const QString& proposed,
                                   std::string& path) {
  TFileDialogRequest request;
  request.Title = title;
  request.Filter = ParameterFilter();
  request.DefaultExtension = QStringLiteral("txt");
  request.Folder = Settings().ParameterFolder;
  request.FileName = proposed;
  QString chosen;
  if (!context_.FileDialogs.SaveFile(request, chosen) || chosen.isEmpty()) {
    return false;
  }
  const std::string file = chosen.toStdString();
  // Choosing a file that already exists needs one more confirmation. Declining cancels without a
  // path.
  if (FileExists(file) && !context_.Confirmations.ConfirmSimple(MergeIntoExistingQuestion(file))) {
    return false;
  }
  path = file;
  return true;
}

void TParameterEditor::NoteFileGroups(const TLoadReport& report, const std::string& path,
                                      bool select) {
  // Report groups, filled_ and set_.Groups share the same index per TGroup.
  for (std::size_t group = 0; group < report.Groups.size(); ++group) {
    if (!report.Groups[group]) {
      continue;
    }
    filled_[group] = true;
    // Taken over for an instrument: never its address, and PROFIBUS only
    // where the instrument has it.
    const auto which = static_cast<TGroup>(group);
    // When taking a file over for an instrument, the file's groups are selected, except the
    // address and, on instruments without Profibus, the Profibus group.
    if (select && which != TGroup::Address && (which != TGroup::Profibus || device_.Profibus)) {
      set_.Groups[group] = true;
    }
  }
  TIniStore file;
  // The program sections are looked up by reading the file again, and only when selecting.
  if (!select || !file.LoadFromFile(path)) {
    return;
  }
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (file.SectionExists(ProgramSectionName(slot))) {
      TProgramSlot& s = set_.Slots[static_cast<std::size_t>(slot)];
      s.Present = true;
      s.Selected = true;
      // Values from a file are no reason to calibrate the instrument.
      s.Calibrate = false;
    }
  }
}

// --- entry points ----------------------------------------------------------

void TParameterEditor::ExecuteEditNew(const std::string& path, const TShowModal& show) {
  LogTrace("TParameterForm.ExecuteEditNew");
  // State from any earlier call is cleared first, so file mode starts with no instrument and no
  // list.
  set_.Family = kFamilyOktavis;
  set_.Level = 0;
  device_ = TDeviceContext{};
  list_.clear();
  editedSerial_.clear();
  saveFileName_.clear();
  SetEditorMode(TEditorMode::File);

  if (FileExists(path)) {
    // The editor is reset before the load so that the file's values land on defaults. The path
    // becomes the save name, so "Speichern" writes back without asking.
    targets_ = {{set_.Family, set_.Level}};
    ResetEditor();
    saveFileName_ = path;
    const TLoadReport report = LoadParameterFile(path, set_, FileOptions());
    if (!AcceptLoad(report, path)) {
      return;
    }
    // The file decides family and firmware; what depends on them follows.
    targets_ = {{set_.Family, set_.Level}};
    ApplyFamilyEnabling();
    caption_ = AnsiToQString(ShortenPath(Utf8ToAnsi(path), {}, kCaptionPathLength));
    // Groups are only recorded as filled. DeselectGroups then clears every selection, so only
    // later edits are selected.
    NoteFileGroups(report, path, false);
    DeselectGroups();
  } else {
    // The family dialog starts from the stored choice, or 0 without one. The choice is stored back
    // only once the dialog is confirmed.
    int stored = context_.FamilyChoice ? context_.FamilyChoice() : 0;
    if (!context_.Confirmations.SelectFamily(stored)) {
      return;
    }
    if (context_.SetFamilyChoice) {
      context_.SetFamilyChoice(stored);
    }
    const TFamilyChoice choice = DecodeFamilyChoice(stored);
    set_.Family = choice.Levantis ? kFamilyLevantis : kFamilyOktavis;
    set_.Level = choice.Level;
    targets_ = {{set_.Family, set_.Level}};
    caption_ = Translate(QStringLiteral("Neue Geräteparameter"));
    ResetEditor();
    DeselectGroups();
  }
  // A missing or declined show callback saves nothing. Otherwise OkClick has made sure
  // saveFileName_ holds a path.
  if (!show || !show()) {
    return;
  }
  if (!SaveParameterFile(saveFileName_, set_, FileOptions())) {
    Message(Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!"))
                .arg(QString::fromStdString(saveFileName_)));
  }
}

int TParameterEditor::ExecuteEditOne(const TDeviceEntry& entry,
                                     const std::vector<const TDeviceEntry*>& list,
                                     const TShowModal& show) {
  LogTrace("TParameterForm.ExecuteEditOne");
  device_ = ContextOf(entry);
  list_ = list;
  editedSerial_ = entry.SerialNumber;
  saveFileName_.clear();
  set_.Family = device_.Family;
  set_.Level = device_.Level;
  targets_ = {{set_.Family, set_.Level}};
  SetEditorMode(TEditorMode::OneDevice);
  ResetEditor();
  caption_ = Translate(QStringLiteral("Parametrieren von %s"));
  caption_.replace(QStringLiteral("%s"), EntryCaption(&entry));
  // Without a device, or when the read fails, the unreadable replies are shown and the result is
  // -1, as it is for a declined dialog.
  if (context_.Device == nullptr || !context_.Device->ReadCommonSettings(set_, device_)) {
    ShowUnreadable();
    return -1;
  }
  // Everything the common read delivers counts as filled. Profibus counts only on a Profibus
  // instrument.
  for (const TGroup group : {TGroup::Address, TGroup::Language, TGroup::Display, TGroup::Reset,
                             TGroup::Menu, TGroup::Units, TGroup::Passwords, TGroup::Access}) {
    filled_[static_cast<std::size_t>(group)] = true;
  }
  filled_[static_cast<std::size_t>(TGroup::Profibus)] = device_.Profibus;
  DeselectGroups();
  if (!show || !show()) {
    return -1;
  }
  context_.Device->WriteSettings(set_, device_, false);
  return device_.Address;
}

void TParameterEditor::ExecuteEditAll(const std::string& addresses,
                                      const std::vector<const TDeviceEntry*>& list,
                                      const TShowModal& show) {
  LogTrace("TParameterForm.ExecuteEditAll");
  set_.Family = kFamilyOktavis;
  set_.Level = 0;
  device_ = TDeviceContext{};
  list_ = list;
  editedSerial_.clear();
  saveFileName_.clear();
  // Each instrument keeps its own family and firmware: the display flags
  // go out in its order, "ks" and "dw" only where it has them.
  std::vector<TDeviceContext> devices;
  QStringList shown;
  targets_.clear();
  // Each byte of addresses is one bus address, so the bytes 3 and 7 mean addresses 3 and 7. An
  // address with no list entry gets a default context with that address.
  for (const char c : addresses) {
    const int address = static_cast<unsigned char>(c);
    const TDeviceEntry* entry = EntryAt(list, address);
    TDeviceContext device = entry != nullptr ? ContextOf(*entry) : TDeviceContext{};
    device.Address = address;
    devices.push_back(device);
    targets_.push_back({device.Family, device.Level});
    shown << QString::number(address);
  }
  // An empty address list still leaves one default target, so the enabling checks have something
  // to read.
  if (targets_.empty()) {
    targets_.push_back({set_.Family, set_.Level});
  }
  SetEditorMode(TEditorMode::AllDevices);
  ResetEditor();
  caption_ = Translate(QStringLiteral("Geräte mit den Adressen: %s"));
  caption_.replace(QStringLiteral("%s"), shown.join(QStringLiteral(", ")));
  if (!show || !show() || context_.Device == nullptr) {
    return;
  }
  for (TDeviceContext& device : devices) {
    // Each instrument gets its own copy, with enabling narrowed to its level and family. The
    // address, Profibus settings and program slots are never sent to all instruments.
    TParameterSet each = set_;
    each.Family = device.Family;
    each.Level = device.Level;
    each.Common.NegativeEnabled = set_.Common.NegativeEnabled && device.Level >= 1;
    each.Common.CurveFamilyEnabled =
        set_.Common.CurveFamilyEnabled && !IsLevantis(device.Family) && device.Level >= 1;
    each.SelectGroup(TGroup::Address, false);
    each.SelectGroup(TGroup::Profibus, false);
    for (TProgramSlot& slot : each.Slots) {
      slot.Selected = false;
    }
    context_.Device->WriteSettings(each, device, true);
  }
}

// --- slots -----------------------------------------------------------------

bool TParameterEditor::ReadSlot(int slot) {
  TProgramSlot& s = set_.Slots[static_cast<std::size_t>(slot)];
  // The slot is saved before the read so that a failed read leaves it as it was.
  const TProgramSlot before = s;
  if (context_.Device != nullptr && context_.Device->ReadProgram(set_, slot, device_)) {
    s.Present = true;
    return true;
  }
  s = before;
  ShowUnreadable();
  return false;
}

void TParameterEditor::OpenSlot(int slot) {
  if (slot < 0 || slot >= kProgramSlots) {
    return;
  }
  TProgramSlot& s = set_.Slots[static_cast<std::size_t>(slot)];
  if (!s.Present) {
    if (mode_ == TEditorMode::File) {
      s.Present = true;
    } else {
      if (!ReadSlot(slot)) {
        return;
      }
      // Set after a successful read from the instrument, before the program editor opens.
      s.Calibrate = true;
    }
  }
  // Blank units are filled in before EditContext copies them for the program editor.
  UnitLeft(1);
  UnitLeft(2);
  if (context_.ProgramEditor == nullptr) {
    return;
  }
  TProgramRec program = s.Program;
  const int result = context_.ProgramEditor->EditProgram(program, EditContext(slot));
  // When nothing changed, the slot keeps whatever presence the read or file mode gave it.
  if (result == kProgramUnchanged) {
    return;
  }
  s.Program = program;
  s.Present = true;
  s.Selected = true;
  // Only a changed calibration sets Calibrate; otherwise its earlier value stays.
  if (result == kProgramCalibrationChanged) {
    s.Calibrate = true;
  }
}

void TParameterEditor::DropSlot(int source, int target) {
  if (source < 0 || source >= kProgramSlots || target < 0 || target >= kProgramSlots) {
    return;
  }
  // Dropping a slot onto itself opens it instead of copying it.
  if (source == target) {
    OpenSlot(source);
    return;
  }
  const QString question =
      FormatIndexed(Translate(QStringLiteral("Soll Programm %0:d durch Programm %1:d ersetzt "
                                             "werden?")),
                    {QString::number(target), QString::number(source)});
  if (!context_.Confirmations.ConfirmSimple(question)) {
    return;
  }
  TProgramSlot& from = set_.Slots[static_cast<std::size_t>(source)];
  if (!from.Present) {
    if (mode_ == TEditorMode::File) {
      from.Present = true;
    } else {
      if (!ReadSlot(source)) {
        return;
      }
      // A source that was only read for copying is not marked for calibration. The target always
      // is.
      from.Calibrate = false;
    }
  }
  TProgramSlot& to = set_.Slots[static_cast<std::size_t>(target)];
  to.Program = from.Program;
  to.Present = true;
  to.Selected = true;
  to.Calibrate = true;
}

void TParameterEditor::SaveSlot(int slot) {
  if (slot < 0 || slot >= kProgramSlots) {
    return;
  }
  TFileDialogRequest request;
  request.Title = Translate(QStringLiteral("Messprogramm speichern"));
  request.Filter = ProgramFilter();
  request.DefaultExtension = QStringLiteral("prg");
  request.Folder = Settings().ParameterFolder;
  request.FileName = ProgramFileName(set_.Slots[static_cast<std::size_t>(slot)].Program.Name);
  request.AskOverwrite = true;
  QString chosen;
  if (!context_.FileDialogs.SaveFile(request, chosen) || chosen.isEmpty()) {
    return;
  }
  if (!SaveProgramFile(chosen.toStdString(), set_, slot, FileOptions())) {
    Message(
        Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!")).arg(chosen));
  }
}

void TParameterEditor::LoadSlot(int slot) {
  if (slot < 0 || slot >= kProgramSlots) {
    return;
  }
  TFileDialogRequest request;
  request.Title = Translate(QStringLiteral("Parameter-Datei auswählen"));
  request.Filter = ProgramFilter() + QLatin1Char('|') + AllFilesFilter();
  request.DefaultExtension = QStringLiteral("prg");
  request.Folder = Settings().ParameterFolder;
  request.MustExist = true;
  QString chosen;
  if (!context_.FileDialogs.OpenFile(request, chosen) || chosen.isEmpty()) {
    return;
  }
  const QString question = FormatIndexed(
      Translate(QStringLiteral("Soll Programm %0:d ersetzt werden?")), {QString::number(slot)});
  if (!context_.Confirmations.ConfirmSimple(question)) {
    return;
  }
  const std::string path = chosen.toStdString();
  // The program is loaded into a copy, so a refused load leaves set_ untouched. Only that one slot
  // is taken over.
  TParameterSet scratch = set_;
  const TLoadReport report = LoadProgramFile(path, scratch, slot, FileOptions());
  if (!AcceptLoad(report, path)) {
    return;
  }
  set_.Slots[static_cast<std::size_t>(slot)] = scratch.Slots[static_cast<std::size_t>(slot)];
  TProgramSlot& s = set_.Slots[static_cast<std::size_t>(slot)];
  s.Present = true;
  s.Selected = true;
}

void TParameterEditor::DeleteSlot(int slot) {
  if (slot < 0 || slot >= kProgramSlots) {
    return;
  }
  const QString question = FormatIndexed(
      Translate(QStringLiteral("Soll Programm %0:d gelöscht werden?")), {QString::number(slot)});
  if (!context_.Confirmations.ConfirmSimple(question)) {
    return;
  }
  ClearProgram(set_, slot);
  // Present and selected, so that the cleared program is written.
  TProgramSlot& s = set_.Slots[static_cast<std::size_t>(slot)];
  s.Present = true;
  s.Selected = true;
}

// --- buttons ---------------------------------------------------------------

int TParameterEditor::StepCount() const {
  // CancelClick closes without asking while the write would take fewer than four steps.
  return TParameterTransfer::WriteStepCount(set_, Settings().HelpTexts);
}

bool TParameterEditor::CheckNewAddress() {
  if (!set_.GroupSelected(TGroup::Address)) {
    return true;
  }
  const QString text = AddressText();
  // Accepts 0..99. The instrument's current address passes at once. An address held by another
  // list entry with a different serial number is refused, and so is one where an instrument
  // answers a probe.
  const int address = StrictNumber(text, kMaxBusAddress);
  if (address < 0) {
    Message(Translate(QStringLiteral("Die Geräteadresse \"%1\" ist ungültig. Erlaubt sind die "
                                     "Adressen 0 bis 99."))
                .arg(text));
    return false;
  }
  if (address == device_.Address) {
    return true;
  }
  for (const TDeviceEntry* entry : list_) {
    if (entry != nullptr && entry->Address == address && entry->SerialNumber != editedSerial_) {
      Message(Translate(QStringLiteral("Die Adresse %1 ist bereits an %2 vergeben."))
                  .arg(address)
                  .arg(EntryCaption(entry)));
      return false;
    }
  }
  if (context_.Device != nullptr && context_.Device->ProbeAddress(address)) {
    Message(
        Translate(QStringLiteral("An der Adresse %1 antwortet bereits ein Gerät.")).arg(address));
    return false;
  }
  return true;
}

bool TParameterEditor::OkClick() {
  switch (mode_) {
    case TEditorMode::File:
      // A file that already has a name is saved without a dialog. A new one asks for a path first.
      if (!saveFileName_.empty()) {
        return true;
      }
      return AskSaveFile(Translate(QStringLiteral("Name für Parameter-Datei angeben")),
                         Translate(QStringLiteral("Neue Geräteparameter")), saveFileName_);
    case TEditorMode::OneDevice:
      return CheckNewAddress() && context_.Confirmations.ConfirmUser(Translate(QStringLiteral(
                                      "Möchten Sie die Einstellungen ins Gerät übertragen?")));
    case TEditorMode::AllDevices:
      return context_.Confirmations.ConfirmUser(Translate(
          QStringLiteral("Möchten Sie die Grundeinstellungen an alle Geräte übertragen?")));
  }
  return false;
}

bool TParameterEditor::CancelClick() {
  if (StepCount() < 4) {
    return true;
  }
  return context_.Confirmations.ConfirmSimple(
      Translate(QStringLiteral("Möchten Sie die Einstellungen wirklich verwerfen?")));
}

void TParameterEditor::SaveCopy() {
  std::string path;
  if (!AskSaveFile(Translate(QStringLiteral("Kopie sichern")),
                   Translate(QStringLiteral("Gesicherte Geräteparameter")), path)) {
    return;
  }
  // Everything the editor holds: a copy of an opened file is the whole
  // file, not only what was changed.
  TParameterSet copy = set_;
  // Groups that are selected or filled, and slots that hold data, all go into the copy.
  for (std::size_t group = 0; group < copy.Groups.size(); ++group) {
    copy.Groups[group] = copy.Groups[group] || filled_[group];
  }
  for (TProgramSlot& slot : copy.Slots) {
    slot.Selected = slot.Present;
  }
  if (!SaveParameterFile(path, copy, FileOptions())) {
    Message(Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!"))
                .arg(QString::fromStdString(path)));
  }
}

bool TParameterEditor::CompareWithDevice() {
  if (mode_ != TEditorMode::OneDevice || context_.Device == nullptr) {
    return false;
  }
  bool anyGroup = false;
  for (std::size_t group = 0; group < set_.Groups.size(); ++group) {
    // A selected date and time alone does not count as something to transfer.
    anyGroup =
        anyGroup || (set_.Groups[group] && group != static_cast<std::size_t>(TGroup::DateTime));
  }
  const bool anySlot = std::any_of(set_.Slots.begin(), set_.Slots.end(),
                                   [](const TProgramSlot& s) { return s.Selected; });
  if (!anyGroup && !anySlot) {
    Message(Translate(QStringLiteral("Es ist nichts zum Übertragen ausgewählt.")));
    return false;
  }
  // The instrument as it is now, in a set of its own.
  TParameterSet now;
  now.Family = set_.Family;
  now.Level = set_.Level;
  now.Common.NegativeEnabled = set_.Common.NegativeEnabled;
  now.Common.CurveFamilyEnabled = set_.Common.CurveFamilyEnabled;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    ClearProgram(now, slot);
  }
  TDeviceContext device = device_;
  // The common settings are read only when some group is selected. Programs are read only for
  // selected slots.
  if (anyGroup && !context_.Device->ReadCommonSettings(now, device)) {
    ShowUnreadable();
    return false;
  }
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (set_.Slots[static_cast<std::size_t>(slot)].Selected &&
        !context_.Device->ReadProgram(now, slot, device)) {
      ShowUnreadable();
      return false;
    }
  }
  // Both sides are stored with the same selection, so the same keys are compared. The active
  // program is copied so it never shows as a difference, and selected slots are marked present so
  // an empty program still gives rows.
  now.Groups = set_.Groups;
  now.Common.ActiveProgram = set_.Common.ActiveProgram;
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    TProgramSlot& s = now.Slots[static_cast<std::size_t>(slot)];
    s.Selected = set_.Slots[static_cast<std::size_t>(slot)].Selected;
    s.Present = s.Present || s.Selected;
  }
  const TParameterFileOptions options = FileOptions();
  TIniStore instrument;
  TIniStore editor;
  StoreParameterSet(instrument, now, options);
  StoreParameterSet(editor, set_, options);
  const std::vector<TParameterDifference> rows = CompareParameterStores(instrument, editor);
  // OkClick's confirmations run only after the compare view returns true.
  return context_.Compare && context_.Compare(rows) && OkClick();
}

void TParameterEditor::TakeFile() {
  if (mode_ != TEditorMode::OneDevice) {
    return;
  }
  TFileDialogRequest request;
  request.Title = Translate(QStringLiteral("Parameter-Datei auswählen"));
  request.Filter = ParameterFilter() + QLatin1Char('|') + AllFilesFilter();
  request.DefaultExtension = QStringLiteral("txt");
  request.Folder = Settings().ParameterFolder;
  request.MustExist = true;
  QString chosen;
  if (!context_.FileDialogs.OpenFile(request, chosen) || chosen.isEmpty()) {
    return;
  }
  const std::string path = chosen.toStdString();

  // 1 means valid and 0 means no signature. Any other result is invalid, and only that case asks
  // before going on.
  switch (VerifySignatureFile(path)) {
    case 1:
      verdictKind_ = TVerdictKind::Valid;
      verdict_ =
          Translate(QStringLiteral("Signatur OK. Die Datei wurde nach dem Backup nicht geändert."));
      break;
    case 0:
      verdictKind_ = TVerdictKind::NoSignature;
      verdict_ = Translate(QStringLiteral("Keine Signatur gefunden!"));
      break;
    default:
      verdictKind_ = TVerdictKind::Invalid;
      verdict_ = Translate(
          QStringLiteral("Signatur ungültig! Die Datei könnte nach dem Backup manipuliert sein."));
      if (!context_.Confirmations.ConfirmUser(Translate(
              QStringLiteral("Die Signatur der Datei ist ungültig. Trotzdem übernehmen?")))) {
        return;
      }
      break;
  }

  TParameterSet scratch = set_;
  const TLoadReport report = LoadParameterFile(path, scratch, FileOptions());
  if (!AcceptLoad(report, path)) {
    return;
  }
  // A file for the other family is refused with a message naming both families.
  if (scratch.Family != set_.Family) {
    Message(Translate(QStringLiteral("Die Datei \"%1\" enthält Parameter für %2 und kann nicht "
                                     "in dieses Gerät (%3) übernommen werden."))
                .arg(chosen,
                     IsLevantis(scratch.Family) ? QStringLiteral("LEVANTIS 2875")
                                                : QStringLiteral("OKTAVIS 6148"),
                     IsLevantis(set_.Family) ? QStringLiteral("LEVANTIS 2875")
                                             : QStringLiteral("OKTAVIS 6148")));
    return;
  }
  // The instrument's own firmware, address and abilities stay.
  scratch.Level = set_.Level;
  scratch.Common.Address = set_.Common.Address;
  scratch.Common.Clock = set_.Common.Clock;
  scratch.Common.NegativeEnabled = set_.Common.NegativeEnabled;
  scratch.Common.CurveFamilyEnabled = set_.Common.CurveFamilyEnabled;
  // When the negative display is not enabled here, the instrument's current setting stays and the
  // file's is ignored.
  if (!scratch.Common.NegativeEnabled) {
    scratch.Common.Negative = set_.Common.Negative;
  }
  set_ = scratch;
  // Selects the groups the file supplied and every program slot it contains, with Calibrate off.
  NoteFileGroups(report, path, true);
}

/*
 * Keeps the per-user state file. A registry value points to the file, Open stamps the start state
 * and reads the in-memory values, and Close writes the end state. Reads go to the in-memory store
 * ini_ and member writes pass through WriteString, which traces them; nothing reaches the disk
 * until UpdateFile, which Open, Close and SetSampleMode call. The destructor calls Close only when
 * Open ran and Close did not, and UpdateFile also reports a file the store found unreadable and
 * set aside.
 */
#include "settings/user_ini.h"

#include <algorithm>
#include <cctype>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "platform/log_message.h"
#include "platform/registry_store.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

// The timing key for each baud index 0..3, in the same order as timing_.
constexpr std::array<const char*, 4> kTimingKeys = {"Time0", "Time1", "Time2", "Time3"};

}  // namespace

std::string WriteFailureText(const std::string& fileName) {
  // The two sentences are translated separately and joined by a newline; the file name fills %1
  // before the text is converted back to Windows-1252.
  return QStringToAnsi(
      Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!"))
          .arg(AnsiToQString(fileName)) +
      QStringLiteral("\n") +
      Translate(QStringLiteral("Prüfen Sie, ob eine Schreibberechtigung für die Datei besteht.")));
}

std::string PasswordDigest(std::string_view password) {
  // The length is cut to eight bits, so a password of 256 characters counts as 0. For "ab": length
  // 2, mixed 2^0x61^0x62 = 1, both 2^1 = 3, digest 0x02010302.
  const auto length = static_cast<uint8_t>(password.size());
  uint8_t mixed = length;
  for (char c : password) {
    mixed ^= static_cast<uint8_t>(c);
  }
  const uint8_t both = static_cast<uint8_t>(length ^ mixed);
  const uint32_t digest = (static_cast<uint32_t>(length) << 24) |
                          (static_cast<uint32_t>(mixed) << 16) |
                          (static_cast<uint32_t>(both) << 8) | length;
  return IntToHexText(digest, 8, 3);
}

// Only fixes the file name; neither the file nor the registry is touched until Open.
TUserIni::TUserIni(const TFolders& folders, TRegistryStore& registry, IUserPrompts& prompts,
                   TEnvironment environment)
    : folders_(folders),
      registry_(registry),
      prompts_(prompts),
      environment_(std::move(environment)),
      fileName_(folders.ApplicationFolder + "user.ini") {}

TUserIni::~TUserIni() {
  // Skips the end sequence after an explicit Close, or when Open never ran.
  if (open_) {
    Close();
  }
}

void TUserIni::Open() {
  // The old key is dropped, and the current key is created if needed so that it points to this
  // file.
  registry_.DeleteKey(TRegistryRoot::CurrentUser, kOldRegistryKey);
  if (registry_.OpenKey(TRegistryRoot::CurrentUser, kRegistryKey, true)) {
    registry_.WriteString("Settings", Utf8ToAnsi(fileName_));
    registry_.CloseKey();
  }

  // The load result is not checked; the reads below take their defaults for any key the store
  // lacks.
  ini_.LoadFromFile(fileName_);
  open_ = true;
  WriteString("General", "Version", environment_.VersionText);
  WriteString("General", "DateTime", DateTimeText(environment_.Now, 5, 5, "T"));
  deviceList_ = AnsiToUtf8(
      ReadString("General", "DeviceList", Utf8ToAnsi(folders_.ApplicationFolder + "devices.inf")));
  newDevice_ = ReadInteger("General", "NewDevice", 3);
  autostart_ = ReadBool("General", "Autostart", false);
  // RunMode stays 1 while the program runs; Close writes 0.
  WriteInteger("General", "RunMode", 1);
  // Each start resets the sample mode to 0, in memory and in the file.
  sampleMode_ = 0;
  WriteInteger("General", "SampleMode", 0);
  WriteString("Directories", "Application", Utf8ToAnsi(folders_.ApplicationFolder));
  WriteString("Directories", "Datafiles", Utf8ToAnsi(folders_.DataFolder));
  WriteString("Directories", "Parameter", Utf8ToAnsi(folders_.ParameterFolder));
  WriteString("Directories", "Plugins", Utf8ToAnsi(folders_.PluginFolder));
  WriteString("Directories", "Program", Utf8ToAnsi(folders_.ProgramFolder));

  // Positions saved on another screen would put windows out of sight.
  positionActive_ = ReadBool("Position", "Active", false) &&
                    ReadInteger("Position", "Width", -1) == environment_.ScreenWidth &&
                    ReadInteger("Position", "Height", -1) == environment_.ScreenHeight;
  // Keys that are missing or blank keep the built-in timings, e.g. 0.135 for index 0.
  for (std::size_t i = 0; i < timing_.size(); ++i) {
    timing_[i] = ReadFloat("Timing", kTimingKeys[i], timing_[i]);
  }
  // These are read only once per Open; later edits to the Manual section take effect only at the
  // next Open.
  manual_ = ReadManualOptions(ini_);
  // Puts the start stamps, RunMode 1 and the folders on disk at once.
  UpdateFile();
}

TManualOptions ReadManualOptions(const TIniStore& userIni) {
  TManualOptions manual;
  manual.Compare = userIni.ReadInteger("Manual", "Compare", 0);
  manual.Halfduplex = userIni.ReadBool("Manual", "Halfduplex", false);
  manual.Blockcheck = userIni.ReadBool("Manual", "Blockcheck", true);
  manual.Fallback = userIni.ReadInteger("Manual", "Fallback", -1);
  manual.Omit = userIni.ReadString("Manual", "Omit", "");
  manual.PluginTimeout = userIni.ReadInteger("Manual", "PluginTimeout", 60);
  manual.CurveRetries = userIni.ReadInteger("Manual", "CurveRetries", 2);
  manual.Listen = userIni.ReadString("Manual", "Listen", "");
  manual.AuxClients = userIni.ReadString("Manual", "AuxClients", "");
  // Only ASCII a..z are raised, by subtracting 32, and every other byte stays as it is: "ab1"
  // gives "AB1", and Windows-1252 letters outside a..z are unchanged.
  std::transform(manual.Omit.begin(), manual.Omit.end(), manual.Omit.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
  return manual;
}

TPrintingSettings ReadPrintingSettings(const TIniStore& userIni) {
  TPrintingSettings printing;
  // Names are converted from Windows-1252 as they are read; missing numbers and the flag take
  // their defaults: grey tones, one copy, no collation.
  printing.Printer = AnsiToUtf8(userIni.ReadString("Printing", "Printer", ""));
  printing.Paper = AnsiToUtf8(userIni.ReadString("Printing", "Paper", ""));
  printing.Bin = AnsiToUtf8(userIni.ReadString("Printing", "Bin", ""));
  printing.Color = userIni.ReadInteger("Printing", "Color", 2);
  printing.Copies = userIni.ReadInteger("Printing", "Copies", 1);
  printing.Collation = userIni.ReadBool("Printing", "Collation", false);
  return printing;
}

void WritePrintingSettings(TIniStore& userIni, const TPrintingSettings& printing) {
  // Writes into the given store only; the caller saves the file.
  userIni.WriteString("Printing", "Printer", Utf8ToAnsi(printing.Printer));
  userIni.WriteInteger("Printing", "Color", printing.Color);
  userIni.WriteInteger("Printing", "Copies", printing.Copies);
  userIni.WriteBool("Printing", "Collation", printing.Collation);
  userIni.WriteString("Printing", "Paper", Utf8ToAnsi(printing.Paper));
  userIni.WriteString("Printing", "Bin", Utf8ToAnsi(printing.Bin));
}

void TUserIni::Close() {
  // The screen size is saved with the flag so that Open can drop positions taken on a screen of
  // another size.
  WriteInteger("General", "RunMode", 0);
  WriteBool("Position", "Active", positionActive_);
  WriteInteger("Position", "Width", environment_.ScreenWidth);
  WriteInteger("Position", "Height", environment_.ScreenHeight);
  for (std::size_t i = 0; i < timing_.size(); ++i) {
    WriteFloat("Timing", kTimingKeys[i], timing_[i]);
  }
  UpdateFile();
  // Cleared even when the write failed, so the destructor does not run the end sequence again.
  open_ = false;
}

std::string TUserIni::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  return ini_.ReadString(section, key, defaultValue);
}

int32_t TUserIni::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  return ini_.ReadInteger(section, key, defaultValue);
}

double TUserIni::ReadFloat(std::string_view section, std::string_view key,
                           double defaultValue) const {
  // A value of only blanks counts as empty and gives the default.
  if (TrimText(ini_.ReadString(section, key, "")).empty()) {
    return defaultValue;
  }
  return ini_.ReadFloat(section, key, defaultValue);
}

bool TUserIni::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ini_.ReadBool(section, key, defaultValue);
}

void TUserIni::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  LogTrace("TUserIni.WriteString", section, key, value);
  ini_.WriteString(section, key, value);
}

void TUserIni::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  // Integers and flags go through WriteString so that each write is traced; a true flag is stored
  // as "1".
  WriteString(section, key, IntToText(value));
}

void TUserIni::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToFixed(6, value));
}

void TUserIni::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TUserIni::SectionExists(std::string_view section) const {
  return ini_.SectionExists(section);
}

bool TUserIni::UpdateFile() {
  // The save result is held while the set-aside check runs, so that notice shows even when the
  // write failed.
  const bool saved = ini_.SaveToFile(fileName_);
  // A non-empty name means the store found the file unreadable and kept it under that name; the
  // user is told on every call where this holds.
  if (!ini_.SetAside().empty()) {
    LogMessage(kLevelWarning,
               "TUserIni.UpdateFile: unreadable file kept as " + Utf8ToAnsi(ini_.SetAside()));
    prompts_.Beep();
    prompts_.MessageBox(
        QString(),
        SetAsideNotice(QString::fromStdString(fileName_), QString::fromStdString(ini_.SetAside())),
        TPromptIcon::Warning, TPromptButtons::Ok);
  }
  if (saved) {
    return true;
  }
  LogMessage(kLevelWarning, "TUserIni.UpdateFile: cannot write " + Utf8ToAnsi(fileName_));
  // Every failure is logged, but only the first one per object shows a message box.
  if (!warned_) {
    warned_ = true;
    prompts_.Beep();
    prompts_.MessageBox(QString(), AnsiToQString(WriteFailureText(Utf8ToAnsi(fileName_))),
                        TPromptIcon::Warning, TPromptButtons::Ok);
  }
  return false;
}

void TUserIni::SetDeviceList(const std::string& fileName) {
  // Like the other setters except SetSampleMode, this changes memory only; the file follows at the
  // next UpdateFile.
  deviceList_ = fileName;
  WriteString("General", "DeviceList", Utf8ToAnsi(fileName));
}

void TUserIni::SetNewDevice(int value) {
  newDevice_ = value;
  WriteInteger("General", "NewDevice", value);
}

void TUserIni::SetAutostart(bool on) {
  autostart_ = on;
  WriteBool("General", "Autostart", on);
}

void TUserIni::SetSampleMode(int mode) {
  sampleMode_ = mode;
  WriteInteger("General", "SampleMode", mode);
  // Unlike the other setters, this puts the sample mode on disk at once.
  UpdateFile();
}

void TUserIni::SetPositionActive(bool on) {
  positionActive_ = on;
  WriteBool("Position", "Active", on);
}

double TUserIni::Timing(int baudIndex) const {
  // Indexes outside 0..3 read as 0.0, and SetTiming ignores them.
  return (baudIndex >= 0 && baudIndex < 4) ? timing_[static_cast<std::size_t>(baudIndex)] : 0.0;
}

void TUserIni::SetTiming(int baudIndex, double value) {
  if (baudIndex >= 0 && baudIndex < 4) {
    timing_[static_cast<std::size_t>(baudIndex)] = value;
  }
}

QString SetAsideNotice(const QString& original, const QString& aside) {
  const QString format = Translate(
      QStringLiteral("Die Datei \"%0:s\" war unlesbar und wurde als \"%1:s\" aufbewahrt."));
  // One pass, so that a "%1:s" inside a file name stays as it is.
  QString text;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QStringView rest = QStringView(format).mid(i);
    if (rest.startsWith(u"%0:s") || rest.startsWith(u"%1:s")) {
      // The second character picks the field: '0' inserts the original name and '1' the set-aside
      // one.
      text += rest[1] == u'0' ? original : aside;
      // Together with the loop's own step, this skips all four characters of the field.
      i += 3;
    } else {
      text += format[i];
    }
  }
  return text;
}

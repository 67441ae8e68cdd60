/*
 * Backs up an instrument's settings into an INI-style store and restores such a file to the
 * instrument, over a command link addressed by instrument number. Download and Restore each start
 * with Begin, which resets the shared summary, log and progress state. Each run brackets the
 * transfer with "em 0" and "em 1" and walks the COMMON section, then every program slot. Each run
 * ends in Finish, which sets the outcome, writes the log file and logs a one-line message.
 * Commands go through Send or Query, which count consecutive link losses and pass failures to
 * Failed, where errors, warnings and aborts are decided. Cancel and Abort only clear running_, so
 * every loop checks it between steps; TPlcRestore runs one prepared restore without a view.
 */
#include "parameters/backup_job.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "comm/command_catalogue.h"
#include "comm/link.h"
#include "common/ansi.h"
#include "common/crc32.h"
#include "common/reply_buffer.h"
#include "common/scramble.h"
#include "common/text_utils.h"
#include "common/time_utils.h"
#include "common/value_list.h"
#include "devices/device_entry.h"
#include "devices/identification.h"
#include "parameters/access_control.h"
#include "parameters/command_text.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_keys.h"
#include "platform/log_message.h"
#include "platform/translation.h"

namespace {

// Keys of the security section: Info and Date are folded into the CRC before they are written, and
// Signature holds the final CRC itself.
constexpr std::string_view kInfoKey = "Info";
constexpr std::string_view kDateKey = "Date";
constexpr std::string_view kSignatureKey = "Signature";

// The keys of a program section in the order the download reads them and
// the file holds them (the help keys follow the windows).
constexpr std::array<std::string_view, 19> kDownloadSensorKeys = {
    "input-x",     "input-y",       "reference-x",   "reference-y", "tolerance-x",
    "tolerance-y", "units",         "shunt",         "incremental", "tara-x",
    "tara-y",      "calibration-x", "calibration-y", "calibration", "mode",
    "sample",      "return",        "timeout",       "zoom"};
// Read after the statistics value has been written, in this order.
constexpr std::array<std::string_view, 4> kDownloadOutputKeys = {"switch", "output", "page",
                                                                 "lines"};
// Read after the g and n value lists.
constexpr std::array<std::string_view, 3> kDownloadLimitKeys = {"limit", "limit2", "numeric4"};
// Read on download only for a family IsLevantis accepts; on restore they are sent whenever the
// file holds them.
constexpr std::array<std::string_view, 7> kSwitchTestKeys = {
    "switch-window", "switch-electric", "switch-minmax", "switch-test1",
    "switch-test2",  "switch-test3",    "switch-test4"};

// COMMON keys sent with their set command, in sending order.
constexpr std::array<std::string_view, 8> kRestoreCommonKeys = {
    "language", "reset", "contrast", "inverse", "display", "units", "passwords", "access"};

// Program keys before "dc", then after it, in sending order.
constexpr std::array<std::string_view, 15> kRestoreBeforeCalibrate = {
    "name",        "input-x",     "input-y",       "reference-x",   "reference-y",
    "tolerance-x", "tolerance-y", "units",         "shunt",         "incremental",
    "tara-x",      "tara-y",      "calibration-x", "calibration-y", "calibration"};
constexpr std::array<std::string_view, 5> kRestoreAfterCalibrate = {"mode", "sample", "return",
                                                                    "timeout", "zoom"};
constexpr std::array<std::string_view, 9> kRestoreTail = {
    "statistics", "switch", "output", "page", "lines", "values-g", "values-n", "limit", "limit2"};

// Width of the separator lines DashLine adds to the log.
constexpr int kDashCount = 48;

// Folds only ASCII capitals; bytes above 127 stay as they are.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Lower-cased copy used to match file key names of any case against the handled lists, whose
// entries are already lower case.
std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), LowerAscii);
  return folded;
}

// A control byte in a value would end its line in the file (CR/LF inject
// keys) or select another instrument on the wire (EOT).
std::string Blanked(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast keeps bytes from 128 upward untouched; only bytes 0 to 31 become spaces.
    if (static_cast<unsigned char>(c) < 32) {
      c = ' ';
    }
  }
  return out;
}

// Returns the first space-delimited word, or empty when the text holds only spaces; "  3 Name"
// gives "3".
std::string FirstField(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    return {};
  }
  const std::size_t end = text.find(' ', begin);
  // With no later space, npos as the count takes the rest of the text.
  return std::string(text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

// Returns the fifth space-separated word, or empty when there are fewer than five; "a b c d e f"
// gives "e".
std::string FifthField(std::string_view text) {
  std::size_t pos = 0;
  std::string field;
  for (int i = 0; i < 5; ++i) {
    const std::size_t begin = text.find_first_not_of(' ', pos);
    if (begin == std::string_view::npos) {
      return {};
    }
    // Clamping npos to the size makes the next search start at the end and fail, which ends the
    // loop with an empty result.
    const std::size_t end = std::min(text.find(' ', begin), text.size());
    field = std::string(text.substr(begin, end - begin));
    pos = end;
  }
  return field;
}

// The query of a program key ("ri 0", "gw 3", "ir").
std::string ProgramQuery(std::string_view key) {
  // The tara keys use a fixed query with a fixed argument instead of a table entry.
  if (key == "tara-x") {
    return "tq 0";
  }
  if (key == "tara-y") {
    return "tq 1";
  }
  // An unknown key yields an empty command string.
  const TProgramKeyDef* def = FindProgramKey(key);
  if (def == nullptr) {
    return {};
  }
  // A positive window number is appended first, then a non-empty selector, each through
  // CommandText.
  std::string text(def->Query);
  if (def->Window > 0) {
    text = CommandText(text, std::to_string(def->Window));
  }
  if (!def->Selector.empty()) {
    text = CommandText(text, def->Selector);
  }
  return text;
}

std::string CommonQuery(std::string_view key) {
  const TCommonKeyDef* def = FindCommonKey(key);
  // Empty when the key has no COMMON definition.
  return def == nullptr ? std::string() : std::string(def->Query);
}

// Spec-style placeholders ("%d", "%s") are kept in the dictionary; they are
// filled here one after the other.
QString Filled(QString text, const QStringList& values) {
  // Each value fills whichever placeholder comes first; values beyond the placeholders are
  // dropped, so "Fehler: %d (%s)" with {"5", "x"} becomes "Fehler: 5 (x)".
  for (const QString& value : values) {
    const qsizetype d = text.indexOf(QStringLiteral("%d"));
    const qsizetype s = text.indexOf(QStringLiteral("%s"));
    qsizetype at = -1;
    // The earlier marker wins; if only one exists it is taken, and with neither, at stays -1 and
    // the loop ends.
    if (d >= 0 && (s < 0 || d < s)) {
      at = d;
    } else {
      at = s;
    }
    if (at < 0) {
      break;
    }
    text.replace(at, 2, value);
  }
  return text;
}

QString FamilyName(int family) {
  // Any family IsLevantis rejects gets the second name.
  return IsLevantis(family) ? QStringLiteral("LEVANTIS 2875") : QStringLiteral("OKTAVIS 6148");
}

QString Two(int value) {
  // Zero-pads to two digits; values of 100 or more keep all their digits.
  return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

QString SlotList(const std::vector<int>& numbers) {
  // An empty list prints the translated word for none instead of nothing.
  if (numbers.empty()) {
    return Translate(QStringLiteral("keine"));
  }
  QStringList texts;
  for (const int slot : numbers) {
    texts << QString::number(slot);
  }
  return texts.join(QStringLiteral(", "));
}

}  // namespace

// ---------------------------------------------------------------------------
// Questions

QString ReplaceQuestion() {
  // Asked before an interactive upload replaces the instrument's settings.
  return Translate(QStringLiteral("Möchten Sie wirklich die Geräteeinstellung ersetzen?"));
}

QString ProfibusQuestion() {
  return Translate(QStringLiteral(
      "Sollen die Profibuseinstellungen in das Oktavis 6148 übertragen werden? Dabei wird die "
      "Profibusfunktionalität neu initialisiert!"));
}

QString InvalidSignatureQuestion() {
  return Translate(QStringLiteral("Die Signatur ist ungültig. Trotzdem übertragen?"));
}

// Replace and profibus use the ordinary user confirmation; the invalid-signature question goes
// through ConfirmStrict instead.
bool TConfirmationQuestions::ConfirmReplace() {
  return confirmations_.ConfirmUser(ReplaceQuestion());
}

bool TConfirmationQuestions::ConfirmProfibus() {
  return confirmations_.ConfirmUser(ProfibusQuestion());
}

bool TConfirmationQuestions::ConfirmInvalidSignature() {
  return confirmations_.ConfirmStrict(InvalidSignatureQuestion());
}

// ---------------------------------------------------------------------------
// Common to both directions

TBackupJob::TBackupJob(TLink& link, IBackupView& view, IBackupQuestions& questions,
                       const TBackupOptions& options)
    : link_(link), view_(view), questions_(questions), options_(options) {}

// Clears only the view; summary and log stay as they are.
void TBackupJob::ResetView() {
  view_.ShowSection({});
  view_.ShowCommand({});
  view_.SetProgress(0);
}

// Only marks the cancel; the running transfer sees running_ at its next check and winds down to
// Finish. Ignored when no job is running.
void TBackupJob::Cancel() {
  if (busy_ && running_) {
    running_ = false;
    summary_.Cancelled = true;
  }
}

int32_t TBackupJob::Now() const {
  // A clock given in the options takes precedence over the system time.
  return options_.Now ? options_.Now() : NowSeconds(false);
}

QString TBackupJob::TimeText(int32_t stamp) const {
  return BackupTimeText(stamp);
}

QString BackupTimeText(int32_t stamp) {
  // Formats as DD.MM.YYYY HH:MM:SS, with the year padded to four digits.
  const TSystemTime t = SecondsToDate(stamp);
  return Two(t.Day) + QLatin1Char('.') + Two(t.Month) + QLatin1Char('.') +
         QString::number(t.Year).rightJustified(4, QLatin1Char('0')) + QLatin1Char(' ') +
         Two(t.Hour) + QLatin1Char(':') + Two(t.Minute) + QLatin1Char(':') + Two(t.Second);
}

QString BackupDurationText(int32_t seconds) {
  // Negative spans count as zero; hours are not wrapped, so 90061 seconds gives "25:01:01".
  if (seconds < 0) {
    seconds = 0;
  }
  return Two(seconds / 3600) + QLatin1Char(':') + Two(seconds / 60 % 60) + QLatin1Char(':') +
         Two(seconds % 60);
}

void TBackupJob::Log(const QString& line, TLogStyle style) {
  // Every line is kept for the log file and also shown at once.
  log_ << line;
  view_.AddLogLine(line, style);
}

void TBackupJob::DashLine() {
  Log(QString(kDashCount, QLatin1Char('-')));
}

void TBackupJob::Begin(TBackupMode mode, int address, const std::string& path) {
  // Resets all per-run state; the device label shows the address until a serial number is known,
  // and busy_ blocks a second run until Finish clears it.
  summary_ = TBackupSummary{};
  summary_.Mode = mode;
  summary_.Address = address;
  summary_.Path = path;
  summary_.Device = Translate(QStringLiteral("Geräteadresse %1")).arg(address);
  summary_.Start = Now();
  log_.clear();
  address_ = address;
  progress_ = 0;
  progressMax_ = 0;
  lossRun_ = 0;
  section_.clear();
  shownCode_.clear();
  shownCommand_.clear();
  slotFailed_ = false;
  running_ = true;
  busy_ = true;
}

void TBackupJob::SetMaximum(int maximum) {
  // StepProgress clamps the shown progress to this value.
  progressMax_ = maximum;
  view_.SetProgressMax(maximum);
  view_.SetProgress(0);
}

void TBackupJob::StepProgress(int delta) {
  // progress_ itself may pass the maximum; only the value shown is clamped.
  progress_ += delta;
  view_.SetProgress(std::min(progress_, progressMax_));
  view_.Step();
}

void TBackupJob::ShowSectionName(std::string_view section) {
  section_ = std::string(section);
  view_.ShowSection(AnsiToQString(section));
}

void TBackupJob::ShowCommandOf(std::string_view command) {
  // The first two characters are the command's code; the description is refreshed only when the
  // code changes, so "gw 1" to "gw 9" update the view once.
  const std::string code(command.substr(0, 2));
  if (code != shownCode_) {
    shownCode_ = code;
    shownCommand_ = CommandDescription(command);
    view_.ShowCommand(shownCommand_);
  }
}

void TBackupJob::ShowCommandText(const QString& text) {
  // Clearing the code makes the next command redisplay even if its code matches the previous one.
  shownCode_.clear();
  shownCommand_ = text;
  view_.ShowCommand(text);
}

void TBackupJob::RecordFailure(std::string_view command, std::string_view key, int result) {
  // The current slot is marked incomplete on every failure, but the summary keeps only the first
  // failure of the whole run.
  slotFailed_ = true;
  if (summary_.HasFailure) {
    return;
  }
  summary_.HasFailure = true;
  summary_.FirstFailure.Section = section_;
  summary_.FirstFailure.Key = std::string(key);
  summary_.FirstFailure.Command = std::string(command);
  summary_.FirstFailure.Result = result;
  summary_.FirstFailure.ResultText = LinkResultText(result);
}

void TBackupJob::LogFailureLines(const QString& first) {
  // Adds the shown command description and the current section under the message, all as critical
  // lines.
  Log(QStringLiteral("    - ") + first, TLogStyle::Critical);
  Log(QStringLiteral("        ") + Translate(QStringLiteral("Befehl: ")) + QLatin1Char('"') +
          shownCommand_ + QLatin1Char('"'),
      TLogStyle::Critical);
  Log(QStringLiteral("        ") +
          Filled(Translate(QStringLiteral("Bereich: [%s]")), {AnsiToQString(section_)}),
      TLogStyle::Critical);
}

void TBackupJob::Abort(const QString& reason) {
  // Stops the run without marking it cancelled; the caller's remaining steps are skipped through
  // running_.
  view_.Beep();
  if (!reason.isEmpty()) {
    Log(reason, TLogStyle::Critical);
  }
  Log(Translate(QStringLiteral("Datensicherung abgebrochen ...")), TLogStyle::Critical);
  running_ = false;
}

void TBackupJob::Failed(std::string_view command, std::string_view key, TFailKind kind) {
  // Result codes above 3, or any failure of kind Error, count as errors; codes 1 to 3 are warnings
  // unless the kind is Query. A Query failure with code 2 therefore passes silently, while the
  // same code on a send is a warning.
  const int result = link_.LastLinkResult();
  const QString codes = QString::number(result);
  const QString text = LinkResultText(result);
  // A query an instrument refuses for want of the feature is no failure:
  // the value is simply missing.
  if (result > 3 || kind == TFailKind::Error) {
    RecordFailure(command, key, result);
    ++summary_.Errors;
    LogFailureLines(Filled(Translate(QStringLiteral("Fehler: %d (%s)")), {codes, text}));
  } else if (result >= 1 && kind != TFailKind::Query) {
    RecordFailure(command, key, result);
    ++summary_.Warnings;
    LogFailureLines(Filled(Translate(QStringLiteral("Warnung: %d (%s)")), {codes, text}));
  }
  // After an abort or cancel nothing more is decided here.
  if (!running_) {
    return;
  }
  // Codes above 5 stop the run when the abort option is set; otherwise reaching kLinkLossLimit
  // consecutive lost answers stops it as link lost.
  if (options_.AbortOnError && result > 5) {
    Abort({});
  } else if (lossRun_ >= kLinkLossLimit) {
    // Without "Abbruch bei Fehler" a dead line would cost every remaining
    // command its full time-out.
    summary_.LinkLost = true;
    Abort(Translate(QStringLiteral("Verbindung zum Gerät verloren")));
  }
}

void TBackupJob::NoteLink(bool ok) {
  // Counts consecutive failures with no answer or no response; any success or other failure resets
  // the count, so only an unbroken run reaches the limit in Failed.
  const int result = link_.LastLinkResult();
  if (!ok && (result == kLinkNoAnswer || result == kLinkNoResponse)) {
    ++lossRun_;
  } else {
    lossRun_ = 0;
  }
}

bool TBackupJob::Send(std::string_view command, std::string_view key, TFailKind kind) {
  ShowCommandOf(command);
  const bool ok = link_.SendCommand(address_, command);
  // NoteLink must run before Failed, which reads lossRun_ for the link-lost decision.
  NoteLink(ok);
  if (!ok) {
    Failed(command, key, kind);
  }
  return ok;
}

bool TBackupJob::Query(std::string_view command, std::string_view key, TFailKind kind,
                       std::string& reply) {
  ShowCommandOf(command);
  // The reply buffer is cleared before and after, so ReplyText holds only this command's answer
  // and nothing lingers for the next one.
  SetReply("");
  const bool ok = link_.QueryCommand(address_, command);
  // Control bytes are blanked before the reply is used; a failed query gives an empty reply.
  reply = ok ? Blanked(ReplyText()) : std::string();
  SetReply("");
  NoteLink(ok);
  if (!ok) {
    Failed(command, key, kind);
  }
  return ok;
}

void TBackupJob::Refuse(TBackupOutcome outcome, const QString& text,
                        const std::vector<std::string>& details) {
  // A refusal sets its own outcome and result; Finish then skips the outcome derivation and keeps
  // them.
  summary_.Refused = true;
  summary_.RefusalText = text;
  summary_.Outcome = outcome;
  summary_.Result = false;
  Log(text, TLogStyle::Critical);
  for (const std::string& line : details) {
    Log(QStringLiteral("    ") + AnsiToQString(line), TLogStyle::Critical);
  }
}

void TBackupJob::Finish(bool download) {
  // Refused runs only get their end time, the log file and the message.
  summary_.End = Now();
  if (!summary_.Refused) {
    DashLine();
    Log((download ? Translate(QStringLiteral("Datensicherung beendet:"))
                  : Translate(QStringLiteral("Datenwiederherstellung beendet:"))) +
        QLatin1Char(' ') + TimeText(summary_.End));
    Log(Translate(QStringLiteral("Benötigte Zeit:")) + QLatin1Char(' ') +
        BackupDurationText(summary_.End - summary_.Start));
    Log(Filled(Translate(QStringLiteral("%d Fehler.")), {QString::number(summary_.Errors)}));
    Log(Filled(Translate(QStringLiteral("%d Warnung(en).")), {QString::number(summary_.Warnings)}));
    // The summary block is added only when there were errors or the user cancelled.
    if (summary_.Errors > 0 || summary_.Cancelled) {
      for (const QString& line : SummaryLines()) {
        Log(line, TLogStyle::Critical);
      }
    }
    DashLine();

    // The first matching case wins: unsaved download, cancel, errors, then warnings or a download
    // verdict other than 1, else success; only success sets Result.
    if (download && !summary_.Saved) {
      summary_.Outcome = TBackupOutcome::NotWritable;
    } else if (summary_.Cancelled) {
      summary_.Outcome = TBackupOutcome::Cancelled;
    } else if (summary_.Errors > 0) {
      summary_.Outcome = TBackupOutcome::FailedPartWay;
    } else if (summary_.Warnings > 0 || (download && summary_.Verdict != 1)) {
      summary_.Outcome = TBackupOutcome::Warnings;
    } else {
      summary_.Outcome = TBackupOutcome::Success;
    }
    summary_.Result = summary_.Outcome == TBackupOutcome::Success;
  }
  view_.ShowSection({});
  view_.ShowCommand({});
  // Written for refused runs too.
  WriteLogFile();

  std::string message = download ? "TBackupForm.Download: " : "TBackupForm.Restore: ";
  message += summary_.Result ? "ok" : "failed";
  message += "; device " + QStringToAnsi(summary_.Device);
  message += "; file " + Utf8ToAnsi(summary_.Path);
  message += "; verdict " + std::to_string(summary_.Verdict);
  if (summary_.Refused) {
    message += "; refused: " + QStringToAnsi(summary_.RefusalText);
  } else if (summary_.HasFailure) {
    const TBackupFailure& f = summary_.FirstFailure;
    message += "; first failed step: [" + f.Section + "] " + f.Key + " \"" + Blanked(f.Command) +
               "\" " + std::to_string(f.Result) + " (" + QStringToAnsi(f.ResultText) + ")";
  }
  // Declining the question is the operator's decision, not a failure.
  const bool declined = summary_.Outcome == TBackupOutcome::NotConfirmed;
  // Declined and successful runs log as notices; every other run logs as an error.
  LogMessage(summary_.Result || declined ? kLevelNotice : kLevelError, message);
  // Clearing busy_ here lets the next Download or Restore start.
  running_ = false;
  busy_ = false;
}

QStringList TBackupJob::SummaryLines() const {
  // Built from the summary alone, so the lines describe the last run until the next Begin.
  QStringList lines;
  if (summary_.Cancelled) {
    lines << Translate(QStringLiteral("Vom Benutzer abgebrochen."));
  }
  if (summary_.LinkLost) {
    lines << Translate(QStringLiteral("Verbindung zum Gerät verloren"));
  }
  if (summary_.HasFailure) {
    const TBackupFailure& f = summary_.FirstFailure;
    lines << Filled(
        Translate(QStringLiteral("Erster fehlgeschlagener Schritt: [%s] %s \"%s\": %d (%s)")),
        {AnsiToQString(f.Section), AnsiToQString(f.Key), AnsiToQString(Blanked(f.Command)),
         QString::number(f.Result), f.ResultText});
  }
  const bool download = summary_.Mode == TBackupMode::Download;
  lines << Filled(
      (download ? Translate(QStringLiteral("Vollständig gesicherte Messprogramme: %s"))
                : Translate(QStringLiteral("Vollständig wiederhergestellte Messprogramme: %s"))),
      {SlotList(summary_.ProgramsDone)});
  lines << (summary_.FinalConfirmed ? Translate(QStringLiteral("\"em 1\" wurde bestätigt."))
                                    : Translate(QStringLiteral("\"em 1\" wurde nicht bestätigt.")));
  return lines;
}

void TBackupJob::WriteLogFile() {
  // Appends this run's lines to the log file in the given folder; with no folder nothing is
  // written.
  if (options_.LogFolder.empty()) {
    return;
  }
  namespace fs = std::filesystem;
  const fs::path file = fs::path(options_.LogFolder) / std::string(kBackupLogName);
  std::error_code error;
  // At kBackupLogLimit bytes the file is renamed with a ".1" suffix, replacing an earlier one, and
  // a new file is begun; errors go into error instead of throwing.
  if (fs::is_regular_file(file, error) &&
      fs::file_size(file, error) >= static_cast<std::uintmax_t>(kBackupLogLimit) && !error) {
    fs::path old = file;
    old += ".1";
    fs::rename(file, old, error);
  }
  std::string text;
  for (const QString& line : log_) {
    text += QStringToAnsi(line);
    // Each line is converted with QStringToAnsi and ends in CR LF.
    text += "\r\n";
  }
  // Binary mode keeps the CR LF as written; append mode adds to what is there.
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << text;
  out.flush();
  if (!out) {
    LogMessage(kLevelWarning, "TBackupForm: cannot write " + Utf8ToAnsi(file.string()));
  }
}

// ---------------------------------------------------------------------------
// Download

void TBackupJob::WriteValue(TIniStore& file, std::string_view section, std::string_view key,
                            std::string_view value, bool step) {
  // Nothing is written or counted once the run has stopped.
  if (!running_) {
    return;
  }
  // Values empty after trimming are neither written nor hashed, so only written text enters the
  // CRC, in the order written; the progress step still counts.
  const std::string text = TrimBackupValue(Blanked(value));
  if (!text.empty()) {
    signature_ = UpdateCrc32(signature_, text);
    file.WriteString(section, key, text);
  }
  if (step) {
    StepProgress(1);
  }
}

std::string TBackupJob::ReadValue(std::string_view command, std::string_view key, TFailKind kind) {
  // Returns empty on a stopped run or a failed query, which makes WriteValue leave the key out.
  if (!running_) {
    return {};
  }
  std::string reply;
  if (!Query(command, key, kind, reply)) {
    return {};
  }
  return TrimBackupValue(reply);
}

void TBackupJob::DownloadCommon(TIniStore& file, int& active) {
  const std::string common(kCommonSection);
  ShowSectionName(common);
  // The address stored is the fifth word of the "gu" reply.
  const std::string address = ReadValue("gu", "address", TFailKind::Warn);
  WriteValue(file, common, "address", FifthField(address));
  for (std::string_view key : {"language", "reset", "contrast", "inverse", "display", "units",
                               "passwords", "access", "profibus"}) {
    // Query kind: an instrument refusing a key leaves it out silently.
    std::string value = ReadValue(CommonQuery(key), key, TFailKind::Query);
    if (key == "passwords" && !value.empty()) {
      // Passwords are stored only in the form ScrambleText gives.
      value = ScrambleText(value);
    }
    WriteValue(file, common, key, value);
  }
  if (running_) {
    Log(QStringLiteral("* ") + Translate(QStringLiteral("Die Grundeinstellung wurde gesichert.")),
        TLogStyle::Ok);
  }
  // active stays -1 unless "rp" yields a strict integer inside the slot range; Download reselects
  // that program at the end.
  active = -1;
  std::string reply;
  if (running_ && Query("rp", "program", TFailKind::Warn, reply)) {
    int number = -1;
    if (StrictBackupInteger(FirstField(reply), number) && number >= 0 && number < kProgramSlots) {
      active = number;
    }
  }
  WriteValue(file, common, "program", active >= 0 ? std::to_string(active) : std::string());
  // COMMON counts as done only while the run goes on and no failure marked slotFailed_ since Begin
  // cleared it.
  summary_.CommonDone = running_ && !slotFailed_;
}

int TBackupJob::ProgramSteps() const {
  // The steps one program takes in the maximum; a skipped slot advances by this so the bar stays
  // in line with the remaining work.
  int steps = kBackupProgramSteps;
  if (IsLevantis(family_)) {
    steps += kBackupLevantisProgramSteps;
  }
  if (options_.HelpTexts) {
    steps += kBackupHelpProgramSteps;
  }
  return steps;
}

void TBackupJob::DownloadProgram(TIniStore& file, int slot) {
  // The program is selected first; every later query depends on that selection.
  const std::string section = ProgramSectionName(slot);
  ShowSectionName(section);
  slotFailed_ = false;
  const std::string slotText = std::to_string(slot);
  // Selection uses the Error kind, so a refused "sp" always counts as an error.
  if (!Send(CommandText("sp", slotText), {}, TFailKind::Error)) {
    // Whatever the instrument answers now belongs to the program selected
    // before: filing it under this slot would be wrong.
    Log(QStringLiteral("    - ") +
            Filled(Translate(QStringLiteral("Das Messprogramm %d wurde übersprungen.")),
                   {QString::number(slot)}),
        TLogStyle::Critical);
    if (running_) {
      StepProgress(ProgramSteps());
    }
    return;
  }
  // The name stays the unnamed marker when "rp" fails or has nothing after the number.
  std::string name(kUnnamedProgram);
  std::string reply;
  if (running_ && Query("rp", "name", TFailKind::Warn, reply)) {
    const std::string number = FirstField(reply);
    // The name is the rest of the reply after the number, trimmed, cut to kProgramNameLength and
    // trimmed again; "3 Motor A" gives "Motor A", stored as "Motor_A".
    const std::size_t after = reply.find(number) + number.size();
    const std::string rest =
        TrimBackupValue(CutText(TrimBackupValue(reply.substr(after)), kProgramNameLength));
    int selected = -1;
    // A reply for another slot means the selection did not take; the slot is skipped as an error,
    // still advancing a full program's steps.
    if (!StrictBackupInteger(number, selected) || selected != slot) {
      ++summary_.Errors;
      RecordFailure("rp", "name", link_.LastLinkResult());
      LogFailureLines(Filled(
          Translate(QStringLiteral("Fehler: Das Gerät meldet das Messprogramm %s statt %d.")),
          {AnsiToQString(number), QString::number(slot)}));
      Log(QStringLiteral("    - ") +
              Filled(Translate(QStringLiteral("Das Messprogramm %d wurde übersprungen.")),
                     {QString::number(slot)}),
          TLogStyle::Critical);
      StepProgress(ProgramSteps());
      return;
    }
    if (!rest.empty()) {
      name = rest;
      std::replace(name.begin(), name.end(), ' ', '_');
    }
  }
  if (!running_) {
    return;
  }
  // Without the Noname option an unnamed program is skipped, but still advances progress by a full
  // program.
  if (!options_.Noname && name == kUnnamedProgram) {
    StepProgress(ProgramSteps());
    return;
  }
  // The name takes no step: 39 a program keep the maximum of 1259.
  WriteValue(file, section, "name", name, false);
  for (std::string_view key : kDownloadSensorKeys) {
    WriteValue(file, section, key, ReadValue(ProgramQuery(key), key, TFailKind::Query));
  }

  // The windows are read whatever the program's function.
  TValueList statistics;
  // Each window also sets its statistics entry: "?" when unreadable or empty, "_" when it starts
  // with '0', else the "df" reply for that window or "-".
  for (int n = 1; n <= kProgramWindows; ++n) {
    const std::string key = NumberedKey("window", n);
    // Checked before the query so nothing more is sent after a stop.
    if (!running_) {
      break;
    }
    std::string window;
    const bool ok = Query(ProgramQuery(key), key, TFailKind::Query, window);
    window = TrimBackupValue(window);
    WriteValue(file, section, key, window);
    if (!ok || window.empty()) {
      statistics.ListAppend("?");
    } else if (window.front() == '0') {
      statistics.ListAppend("_");
    } else {
      const std::string item =
          ReadValue(CommandText("df", std::to_string(n)), "statistics", TFailKind::Query);
      statistics.ListAppend(item.empty() ? std::string("-") : item);
    }
  }
  // Each help text comes from kHelpPieces "hg slot window piece" queries, joined into one value; a
  // failed piece hands an empty reply to HelpPieceFromReply.
  if (options_.HelpTexts) {
    for (int n = 1; n <= kProgramWindows && running_; ++n) {
      const std::string key = NumberedKey("help", n);
      std::array<std::string, kHelpPieces> pieces;
      for (int piece = 0; piece < kHelpPieces && running_; ++piece) {
        const std::string command =
            "hg " + slotText + ' ' + std::to_string(n) + ' ' + std::to_string(piece);
        std::string text;
        Query(command, key, TFailKind::Query, text);
        pieces[static_cast<std::size_t>(piece)] = HelpPieceFromReply(text);
      }
      WriteValue(file, section, key, JoinHelpPieces(pieces));
    }
  }
  // The list is written only while the run goes on, so a half-filled list after a stop is dropped.
  WriteValue(file, section, "statistics", running_ ? statistics.TakeListText() : std::string());

  for (std::string_view key : kDownloadOutputKeys) {
    WriteValue(file, section, key, ReadValue(ProgramQuery(key), key, TFailKind::Query));
  }
  // Reads count numbered entries with the query plus index, e.g. "rg 1" to "rg 3"; empty entries
  // keep their place, and the list is written only if one entry is non-empty.
  auto entries = [&](std::string_view key, std::string_view query, int count) {
    TValueList items;
    bool any = false;
    for (int n = 1; n <= count && running_; ++n) {
      const std::string item =
          ReadValue(CommandText(query, std::to_string(n)), key, TFailKind::Query);
      any = any || !item.empty();
      items.ListAppend(item);
    }
    WriteValue(file, section, key, any ? items.TakeListText() : std::string());
  };
  entries("values-g", "rg", 3);
  entries("values-n", "rn", 10);
  // Asked whatever the family and level: an instrument without them refuses.
  for (std::string_view key : kDownloadLimitKeys) {
    WriteValue(file, section, key, ReadValue(ProgramQuery(key), key, TFailKind::Query));
  }
  // These extra lists and switch tests are read only for a family IsLevantis accepts.
  if (IsLevantis(family_)) {
    entries("values-5", "zr", 10);
    for (std::string_view key : kSwitchTestKeys) {
      WriteValue(file, section, key, ReadValue(ProgramQuery(key), key, TFailKind::Query));
    }
  }
  if (running_) {
    Log(QStringLiteral("* ") +
            Filled(Translate(QStringLiteral("Das Messprogramm %d wurde gesichert.")),
                   {QString::number(slot)}),
        TLogStyle::Ok);
    // The slot is logged as saved, but counts as fully saved only when none of its steps failed.
    if (!slotFailed_) {
      summary_.ProgramsDone.push_back(slot);
    }
  }
}

bool TBackupJob::Download(int address, int family, const std::string& path) {
  LogTrace("TBackupForm.Download", address, path);
  // A job already in progress makes this return false without touching its state.
  if (busy_) {
    return false;
  }
  Begin(TBackupMode::Download, address, path);
  family_ = family;
  // The old file stays where it is until the new one is whole: the content
  // is gathered in memory and saved in one atomic step.
  TIniStore file;
  // The CRC starts from kSignatureStart and takes every written value in order, then Info and
  // Date.
  signature_ = kSignatureStart;

  DashLine();
  Log(Translate(QStringLiteral("Datensicherung gestartet:")) + QLatin1Char(' ') +
      TimeText(summary_.Start));
  Log(QStringLiteral("- ") +
      (options_.Noname
           ? Translate(QStringLiteral("Alle Messprogramme werden gesichert."))
           : Translate(QStringLiteral("Nur benannte Messprogramme werden gesichert."))));
  Log(QStringLiteral("- ") +
      (options_.HelpTexts ? Translate(QStringLiteral("Hilfstexte werden gesichert."))
                          : Translate(QStringLiteral("Hilfstexte werden nicht gesichert."))));
  DashLine();
  SetMaximum(DownloadMaximum(family, options_.HelpTexts));

  // "em 0" opens the transfer; "em 1" closes it and its success is recorded for the summary.
  Send("em 0", {}, TFailKind::Warn);
  int active = -1;
  DownloadCommon(file, active);
  // The loop stops at the first slot after a cancel or abort.
  for (int slot = 0; slot < kProgramSlots && running_; ++slot) {
    DownloadProgram(file, slot);
  }
  ShowSectionName({});
  // Each slot's "sp" changed the selection, so the program active before the download is
  // reselected.
  if (active >= 0) {
    Send(CommandText("sp", std::to_string(active)), {}, TFailKind::Warn);
  }
  summary_.FinalConfirmed = Send("em 1", {}, TFailKind::Warn);

  ShowSectionName(kSecuritySection);
  std::string info;
  // Asked after a cancel too: SECURITY always follows.
  SetReply("");
  // "id" bypasses Query, so its failure counts neither as warning nor as error.
  ShowCommandOf("id");
  const bool identified = link_.QueryCommand(address_, "id");
  NoteLink(identified);
  if (identified) {
    info = TrimBackupValue(Blanked(ReplyText()));
  }
  SetReply("");
  if (!info.empty()) {
    signature_ = UpdateCrc32(signature_, info);
    file.WriteString(kSecuritySection, kInfoKey, info);
    // A serial number found in the reply replaces the address as device label.
    const std::string serial = ParseIdentification(info).SerialNumber;
    if (!serial.empty()) {
      summary_.Device = AnsiToQString(serial);
    }
  }
  // The date is the run's time in seconds as decimal text.
  const std::string date = std::to_string(Now());
  signature_ = UpdateCrc32(signature_, date);
  file.WriteString(kSecuritySection, kDateKey, date);
  file.WriteInteger(kSecuritySection, kSignatureKey, static_cast<int32_t>(signature_));

  // A failed save is an error and gives verdict -1.
  summary_.Saved = file.SaveToFile(path);
  if (!summary_.Saved) {
    ++summary_.Errors;
    Log(Filled(Translate(QStringLiteral(
                   "Die Datei %s konnte nicht geschrieben werden. Die bisherige Datei bleibt "
                   "erhalten.")),
               {QString::fromStdString(path)}),
        TLogStyle::Critical);
    summary_.Verdict = -1;
  } else {
    // What counts is what the disk holds now.
    TIniStore written;
    // The file is reloaded from disk and checked with VerifySignature; only verdict 1 passes, and
    // a failed reload counts as -1.
    summary_.Verdict = written.LoadFromFile(path) ? VerifySignature(written) : -1;
    if (summary_.Verdict != 1) {
      ++summary_.Warnings;
      Log(Translate(
              QStringLiteral("Warnung: Die geschriebene Datei besteht die Signaturprüfung nicht.")),
          TLogStyle::Critical);
    }
    view_.ShowMessage(VerdictText(summary_.Verdict), VerdictColour(summary_.Verdict));
  }
  Finish(true);
  return summary_.Result;
}

// ---------------------------------------------------------------------------
// Restore

bool TBackupJob::CheckInstrument(const TBackupCheck& check, const TDeviceEntry* device,
                                 QStringList& notes) {
  // With no device entry, the family defaults to kFamilyOktavis and the level to 0 until the "id"
  // reply sets them.
  int family = kFamilyOktavis;
  int level = 0;
  std::string serial;
  if (device != nullptr) {
    family = device->Family;
    level = FirmwareLevelOf(device->FirmwareVersion);
    serial = device->SerialNumber;
  } else {
    std::string reply;
    SetReply("");
    ShowCommandOf("id");
    // Without a device entry "id" is asked; a failed query or a reply without a serial number
    // refuses the restore as no device.
    const bool ok = link_.QueryCommand(address_, "id");
    reply = ok ? TrimBackupValue(Blanked(ReplyText())) : std::string();
    SetReply("");
    const TIdentification ident = ParseIdentification(reply);
    if (!ok || ident.SerialNumber.empty()) {
      Refuse(TBackupOutcome::NoDevice, Translate(QStringLiteral("Kein Gerät gefunden ...")));
      return false;
    }
    family = ident.Family;
    level = FirmwareLevelOf(ident.FirmwareVersion);
    serial = ident.SerialNumber;
  }
  if (!serial.empty()) {
    summary_.Device = AnsiToQString(serial);
  }
  if (!check.HasInfo) {
    return true;  // an editor's file without Info names no instrument
  }
  // Only a family mismatch refuses; another serial number or a lower instrument firmware level
  // just adds a note to the log.
  if (check.FamilyLevel.Family != family) {
    Refuse(TBackupOutcome::FamilyMismatch,
           Filled(Translate(QStringLiteral(
                      "Die Datei gehört zu einem %s, das Gerät ist ein %s. Sie wird nicht "
                      "übertragen.")),
                  {FamilyName(check.FamilyLevel.Family), FamilyName(family)}));
    return false;
  }
  if (!check.SerialNumber.empty() && !serial.empty() && check.SerialNumber != serial) {
    notes << Filled(
        Translate(QStringLiteral("Hinweis: Die Datei stammt vom Gerät %s, dieses Gerät hat die "
                                 "Seriennummer %s.")),
        {AnsiToQString(check.SerialNumber), AnsiToQString(serial)});
  }
  // For example a file of level 3 on an instrument of level 2 gives a note, while the reverse
  // gives none.
  if (level < check.FamilyLevel.Level) {
    notes << Filled(Translate(QStringLiteral(
                        "Hinweis: Die Datei stammt von Firmwarestufe %d, das Gerät hat Stufe %d.")),
                    {QString::number(check.FamilyLevel.Level), QString::number(level)});
  }
  return true;
}

void TBackupJob::RestoreKey(std::string_view section, int slot, std::string_view key,
                            std::string_view value) {
  if (!running_) {
    return;
  }
  // Each counted value steps once, whether it sends anything or not.
  StepProgress(1);
  bool unreadable = false;
  // RestoreCommands turns one file value into zero or more commands and flags unreadable
  // passwords.
  const std::vector<std::string> commands = RestoreCommands(section, slot, key, value, &unreadable);
  if (unreadable) {
    ++summary_.Warnings;
    slotFailed_ = true;
    Log(QStringLiteral("    - ") +
            Translate(QStringLiteral(
                "Warnung: Die Passwörter der Datei sind unlesbar und wurden nicht übertragen.")),
        TLogStyle::Critical);
  }
  for (const std::string& command : commands) {
    if (!running_) {
      break;
    }
    // A failed send is counted, but the loop goes on with the next command while the run is still
    // going.
    Send(command, key, TFailKind::Warn);
  }
}

void TBackupJob::RestoreCommon(const TBackupCheck& check, TBackupMode mode) {
  const TIniStore& file = check.File;
  const std::string common(kCommonSection);
  ShowSectionName(common);
  slotFailed_ = false;
  // Collects every key this section treats, so the rest can still take their progress steps at the
  // end.
  std::vector<std::string> handled = {"address", "program"};

  // The address key is not used: the instrument keeps the program's line.
  ShowCommandOf("wu");
  // AdaptInterface takes the place of a sent address value; on failure the command the link builds
  // for it is reported.
  const bool adapted = link_.AdaptInterface(address_);
  NoteLink(adapted);
  if (!adapted) {
    Failed(link_.BuildInterfaceCommand(address_), "address", TFailKind::Warn);
  }
  if (file.ValueExists(common, "address") && running_) {
    // The address value still takes its progress step, although nothing from it is sent.
    StepProgress(1);
  }
  for (std::string_view key : kRestoreCommonKeys) {
    handled.emplace_back(key);
    if (file.ValueExists(common, key)) {
      RestoreKey(common, -1, key, file.ReadString(common, key, {}));
    }
  }
  handled.emplace_back("profibus");
  // Profibus values are sent only in an interactive upload after their own confirmation; otherwise
  // only the step is counted.
  if (file.ValueExists(common, "profibus") && running_) {
    StepProgress(1);
    // A PLC restore never touches the fieldbus it may be talking over.
    if (mode == TBackupMode::Upload && questions_.ConfirmProfibus()) {
      for (const std::string& command :
           RestoreCommands(common, -1, "profibus", file.ReadString(common, "profibus", {}))) {
        Send(command, "profibus", TFailKind::Warn);
      }
    }
  }
  // Keys no command belongs to still count.
  for (const std::string& key : file.ReadSection(common)) {
    // File key names are compared folded to lower case, since the file may use any case.
    if (std::find(handled.begin(), handled.end(), Folded(key)) == handled.end() && running_) {
      StepProgress(1);
    }
  }
  if (running_) {
    Log(QStringLiteral("* ") +
            Translate(QStringLiteral("Die Grundeinstellung wurde wiederhergestellt.")),
        TLogStyle::Ok);
    summary_.CommonDone = !slotFailed_;
  }
}

void TBackupJob::RestoreProgram(const TBackupCheck& check, int slot) {
  const TIniStore& file = check.File;
  const std::string section = ProgramSectionName(slot);
  ShowSectionName(section);
  ShowCommandText(Translate(QStringLiteral("Programm initialisieren ...")));
  // A slot without a section in the file is passed over without selecting it.
  if (!file.SectionExists(section)) {
    return;
  }
  slotFailed_ = false;
  const std::vector<std::string> keys = file.ReadSection(section);
  // On a failed selection the progress advances one step per key of the section, as the keys would
  // have taken.
  if (!Send(CommandText("sp", std::to_string(slot)), {}, TFailKind::Error)) {
    // "ip" and every value would hit the program selected before.
    Log(QStringLiteral("    - ") +
            Filled(Translate(QStringLiteral("Das Messprogramm %d wurde übersprungen.")),
                   {QString::number(slot)}),
        TLogStyle::Critical);
    if (running_) {
      StepProgress(static_cast<int>(keys.size()));
    }
    return;
  }
  if (!running_) {
    return;
  }
  // "ip" bypasses the link's transfer and would go out even after a cancel.
  link_.InitialiseProgram(address_);

  std::vector<std::string> handled;
  // Marks the key handled whether the file has it or not, then restores it if present.
  auto restore = [&](std::string_view key) {
    handled.push_back(Folded(key));
    if (file.ValueExists(section, key)) {
      RestoreKey(section, slot, key, file.ReadString(section, key, {}));
    }
  };
  for (std::string_view key : kRestoreBeforeCalibrate) {
    restore(key);
  }
  // "dc" is sent between the two key lists, after the calibration values and before "mode" onward.
  if (running_) {
    Send("dc", "calibration", TFailKind::Warn);
  }
  for (std::string_view key : kRestoreAfterCalibrate) {
    restore(key);
  }
  for (int n = 1; n <= kProgramWindows; ++n) {
    restore(NumberedKey("window", n));
  }
  for (int n = 1; n <= kProgramWindows; ++n) {
    restore(NumberedKey("help", n));
  }
  for (std::string_view key : kRestoreTail) {
    restore(key);
  }
  // These are sent whenever the file holds them, whatever the instrument's family.
  restore("numeric4");
  restore("values-5");
  for (std::string_view key : kSwitchTestKeys) {
    restore(key);
  }
  for (const std::string& key : keys) {
    if (std::find(handled.begin(), handled.end(), Folded(key)) == handled.end() && running_) {
      StepProgress(1);
    }
  }
  if (running_) {
    Log(QStringLiteral("* ") +
            Filled(Translate(QStringLiteral("Das Messprogramm %d wurde wiederhergestellt.")),
                   {QString::number(slot)}),
        TLogStyle::Ok);
    if (!slotFailed_) {
      summary_.ProgramsDone.push_back(slot);
    }
  }
}

bool TBackupJob::Restore(int address, const TBackupCheck& check, TBackupMode mode,
                         const TDeviceEntry* device) {
  LogTrace("TBackupForm.Restore", address, check.Path, static_cast<int>(mode));
  if (busy_) {
    return false;
  }
  // Download mode is treated here as an interactive upload.
  if (mode == TBackupMode::Download) {
    mode = TBackupMode::Upload;
  }
  Begin(mode, address, check.Path);
  // The verdict is copied from the check for the final message.
  summary_.Verdict = check.Verdict;

  // Everything that refuses the file happens before "em 0".
  if (!check.Usable()) {
    // Each refusal ends at once with Finish(false), which writes the log file and message without
    // sending anything.
    Refuse(TBackupOutcome::FileRefused, Translate(QStringLiteral("Das Dateiformat ist ungültig!")),
           check.Defects);
    Finish(false);
    return false;
  }
  if (check.Verdict < 0) {
    // A negative verdict is shown in red; a PLC restore refuses, an interactive one asks the
    // strict question.
    view_.ShowMessage(CheckMessage(check), TVerdictColour::Red);
    // Nobody watches a PLC's restore: a tampered file is never sent there.
    if (mode == TBackupMode::PlcRestore || !questions_.ConfirmInvalidSignature()) {
      Refuse(TBackupOutcome::SignatureInvalid, VerdictText(check.Verdict));
      Finish(false);
      return false;
    }
  }
  QStringList notes;
  if (!CheckInstrument(check, device, notes)) {
    Finish(false);
    return false;
  }
  // Only an interactive upload asks to replace; a PLC restore goes on without asking.
  if (mode == TBackupMode::Upload && !questions_.ConfirmReplace()) {
    Refuse(TBackupOutcome::NotConfirmed,
           Translate(QStringLiteral("Die Geräteeinstellung wurde nicht ersetzt.")));
    Finish(false);
    return false;
  }

  DashLine();
  Log(Translate(QStringLiteral("Datenwiederherstellung gestartet:")) + QLatin1Char(' ') +
      TimeText(summary_.Start));
  for (const QString& note : notes) {
    Log(QStringLiteral("- ") + note);
  }
  DashLine();
  // Each value the file holds takes one step, so the maximum is the check's value count.
  SetMaximum(check.ValueCount);
  Send("em 0", {}, TFailKind::Warn);

  if (check.HasCommon && running_) {
    RestoreCommon(check, mode);
  }
  for (int slot = 0; slot < kProgramSlots && running_; ++slot) {
    RestoreProgram(check, slot);
  }
  ShowSectionName(kCommonSection);
  // The file's program value is reselected after all slots, sent even after a stop like "em 1",
  // but its step counts only while the run goes on.
  const std::string program = TrimBackupValue(check.File.ReadString(kCommonSection, "program", {}));
  if (check.HasCommon && !program.empty()) {
    Send(CommandText("sp", program), "program", TFailKind::Warn);
    if (running_) {
      StepProgress(1);
    }
  }
  ShowSectionName({});
  summary_.FinalConfirmed = Send("em 1", {}, TFailKind::Warn);
  Finish(false);
  return summary_.Result;
}

// ---------------------------------------------------------------------------
// PLC restore without a window

bool TPlcRestore::PrepareRestore(int address, const std::string& path) {
  LogTrace("TBackupForm.PrepareRestore", address, path);
  address_ = address;
  check_ = CheckBackupFile(path);
  // Only a usable file with a non-negative verdict is prepared; a refusal is logged with its
  // reason.
  prepared_ = check_.Usable() && check_.Verdict >= 0;
  if (!prepared_) {
    LogMessage(kLevelError, "TBackupForm.PrepareRestore: refused " + Utf8ToAnsi(path) +
                                (check_.Usable() ? "; signature invalid" : "; file refused"));
  }
  return prepared_;
}

bool TPlcRestore::ExecuteRestore() {
  LogTrace("TBackupForm.ExecuteRestore");
  if (!prepared_) {
    return false;
  }
  // Cleared first, so each PrepareRestore allows one run, even when opening the link fails.
  prepared_ = false;
  // opened is true when the link was closed beforehand; only then is it opened here with 2 and 1
  // and closed again afterwards.
  const bool opened = !link_.LinkOpen();
  if (opened && !link_.OpenLink(2, 1)) {
    return false;
  }
  const bool ok = job_.Restore(address_, check_, TBackupMode::PlcRestore);
  if (opened) {
    link_.CloseLink();
  }
  return ok;
}

#pragma once

// The work behind "Sicherung von Geräteparametern": the download of every
// setting of one instrument into a signed backup file, and the restore of a
// checked backup file into an instrument, by hand or on a PLC's command.
// Values travel as text between instrument and file, never parsed into a
// parameter set. The job knows no widget: the window (or a tool) shows
// through IBackupView and answers through IBackupQuestions.
//
// The job neither opens nor closes the link; whoever shows the work does.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_store.h"
#include "parameters/backup_file.h"

class TLink;
class TConfirmations;
struct TDeviceEntry;

enum class TBackupMode { Download = 1, Upload = 2, PlcRestore = 3 };

enum class TStatusSymbol { None = 0, Ok = 1, Error = 2 };
enum class TLogStyle { Plain = 0, Ok = 1, Critical = 2 };

// The five text lines, the bar and the log of the window.
class IBackupView {
 public:
  virtual ~IBackupView() = default;
  virtual void ShowDevice(const QString& text) = 0;
  virtual void ShowStatus(const QString& text, TStatusSymbol symbol) = 0;
  virtual void ShowSection(const QString& text) = 0;
  virtual void ShowCommand(const QString& text) = 0;
  virtual void ShowMessage(const QString& text, TVerdictColour colour) = 0;
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgress(int value) = 0;
  virtual void AddLogLine(const QString& line, TLogStyle style) = 0;
  // The warning beep of an abort.
  virtual void Beep() = 0;
  // After every progress step: the user interface catches up; "Abbrechen"
  // pressed meanwhile reaches the job here (TBackupJob::Cancel).
  virtual void Step() = 0;
};

// The questions of a restore by hand. A tool answers them by its own rules.
class IBackupQuestions {
 public:
  virtual ~IBackupQuestions() = default;
  // ConfirmUser "Möchten Sie wirklich die Geräteeinstellung ersetzen?"
  virtual bool ConfirmReplace() = 0;
  // ConfirmUser "Sollen die Profibuseinstellungen in das Oktavis 6148
  // übertragen werden? ..."; false: "ps" is not sent.
  virtual bool ConfirmProfibus() = 0;
  // ConfirmStrict "Die Signatur ist ungültig. Trotzdem übertragen?"
  virtual bool ConfirmInvalidSignature() = 0;
};

// The program's confirmations behind IBackupQuestions.
class TConfirmationQuestions : public IBackupQuestions {
 public:
  explicit TConfirmationQuestions(TConfirmations& confirmations) : confirmations_(confirmations) {}
  bool ConfirmReplace() override;
  bool ConfirmProfibus() override;
  bool ConfirmInvalidSignature() override;

 private:
  TConfirmations& confirmations_;
};

// The question texts (translated), for whoever asks them itself.
QString ReplaceQuestion();
QString ProfibusQuestion();
QString InvalidSignatureQuestion();

struct TBackupOptions {
  bool Noname = true;         // "Unbenannte Programme speichern"
  bool HelpTexts = false;     // "Hilfstexte speichern"
  bool AbortOnError = false;  // "Abbruch bei Fehler"
  std::string ParameterFolder;
  // Folder of "backup.log"; empty: no log file.
  std::string LogFolder;
  // Seconds since 1980-01-01 00:00 local time; empty: the local clock.
  std::function<int32_t()> Now;
};

// Rotated (to "backup.log.1") when it has grown to this size.
inline constexpr std::int64_t kBackupLogLimit = 1024 * 1024;
inline constexpr std::string_view kBackupLogName = "backup.log";
// Consecutive link results 6/7 taken as a lost connection.
inline constexpr int kLinkLossLimit = 3;

// How a run ended. The refusals (FileRefused .. NotConfirmed) stop a run
// before "em 0"; a run that went out ends, first match winning, as
// NotWritable, Cancelled, FailedPartWay, Warnings or Success.
enum class TBackupOutcome {
  Success = 0,
  FileRefused,       // defects, or no COMMON/program section
  SignatureInvalid,  // verdict -1 not confirmed (mode 2) or refused (mode 3)
  FamilyMismatch,    // file family differs from the instrument's "id"
  NoDevice,          // mode 3 / tools: "id" gave nothing
  NotConfirmed,      // "ersetzen?" answered no
  NotWritable,       // download: the file could not be written
  Cancelled,         // "Abbrechen"
  FailedPartWay,     // errors counted (a link loss among them)
  Warnings,          // warnings only, or a download that does not verify
};

// The first step that failed.
struct TBackupFailure {
  std::string Section;  // "COMMON", "PROGRAM 03", "SECURITY", or empty
  std::string Key;      // file key, or empty for "em 0", "sp", "em 1", "ip"
  std::string Command;  // the command text sent
  int Result = 0;       // link result
  QString ResultText;   // LinkResultText
};

struct TBackupSummary {
  TBackupMode Mode = TBackupMode::Download;
  int Address = 0;
  std::string Path;
  QString Device;  // serial number, or "Geräteadresse %1"
  // Download: VerifySignature of the written file re-read (-1 when it could
  // not be read); restore: the check's verdict.
  int Verdict = 0;
  int Errors = 0;
  int Warnings = 0;
  bool Cancelled = false;  // "Abbrechen"
  bool LinkLost = false;   // three results 6/7 in a row
  bool Refused = false;    // stopped before "em 0"; RefusalText says why
  QString RefusalText;
  bool HasFailure = false;
  TBackupFailure FirstFailure;
  // Slots saved or restored whole (every value of the slot went through).
  std::vector<int> ProgramsDone;
  bool CommonDone = false;
  bool FinalConfirmed = false;  // "em 1" acknowledged
  bool Saved = false;           // download: the file was written
  int32_t Start = 0;            // seconds stamps
  int32_t End = 0;
  TBackupOutcome Outcome = TBackupOutcome::Success;
  bool Result = false;
};

class TBackupJob {
 public:
  TBackupJob(TLink& link, IBackupView& view, IBackupQuestions& questions,
             const TBackupOptions& options);

  void SetOptions(const TBackupOptions& options) { options_ = options; }
  const TBackupOptions& Options() const { return options_; }

  // Blank lines and bar (not the device line nor the message line).
  void ResetView();

  // Mode 1: every setting of the instrument at Address into Path. The old
  // file stays until the new one is whole. True only without cancel, error
  // or warning and when the written file verifies.
  bool Download(int address, int family, const std::string& path);
  // Modes 2 and 3 from the checked content (never re-read). Refused before
  // "em 0", in this order: a file that is not Usable; verdict -1 (mode 2
  // asks ConfirmInvalidSignature, mode 3 refuses); a file family other than
  // the instrument's; in mode 2 ConfirmReplace answered no. The instrument
  // is Device when given (the window's verified entry), else asked with
  // "id". Another serial or a lower level is logged. Mode 2 asks
  // ConfirmProfibus during the run when the file has profibus; mode 3 asks
  // nothing and never sends "ps". True only without cancel, error or
  // warning.
  bool Restore(int address, const TBackupCheck& check, TBackupMode mode,
               const TDeviceEntry* device = nullptr);

  // "Abbrechen": the work stops at the next value; "sp", "em 1", SECURITY
  // and the summary still follow.
  void Cancel();
  bool Running() const { return running_; }
  bool Busy() const { return busy_; }

  int Errors() const { return summary_.Errors; }
  int Warnings() const { return summary_.Warnings; }
  bool Result() const { return summary_.Result; }
  int Progress() const { return progress_; }
  int ProgressMax() const { return progressMax_; }
  const TBackupSummary& Summary() const { return summary_; }
  // The summary for a person (first failed step, programs done, "em 1").
  QStringList SummaryLines() const;
  // The log of the last run, as shown.
  const QStringList& LogLines() const { return log_; }

 private:
  enum class TFailKind {
    Query,  // results 1..3 leave the value missing, nothing logged
    Warn,   // results 1..3 are warnings (set commands, "gu", "rp")
    Error,  // any failure is an error ("sp" of a slot)
  };

  void Begin(TBackupMode mode, int address, const std::string& path);
  void Finish(bool download);
  void Log(const QString& line, TLogStyle style = TLogStyle::Plain);
  void DashLine();
  void SetMaximum(int maximum);
  void StepProgress(int delta);
  void ShowSectionName(std::string_view section);
  void ShowCommandOf(std::string_view command);
  void ShowCommandText(const QString& text);
  void RecordFailure(std::string_view command, std::string_view key, int result);
  void LogFailureLines(const QString& first);
  void Abort(const QString& reason);
  void Failed(std::string_view command, std::string_view key, TFailKind kind);
  void NoteLink(bool ok);
  bool Send(std::string_view command, std::string_view key, TFailKind kind);
  bool Query(std::string_view command, std::string_view key, TFailKind kind, std::string& reply);
  void Refuse(TBackupOutcome outcome, const QString& text,
              const std::vector<std::string>& details = {});
  void WriteLogFile();
  QString TimeText(int32_t stamp) const;
  int32_t Now() const;

  // Download.
  void WriteValue(TIniStore& file, std::string_view section, std::string_view key,
                  std::string_view value, bool step = true);
  std::string ReadValue(std::string_view command, std::string_view key, TFailKind kind);
  int ProgramSteps() const;
  void DownloadCommon(TIniStore& file, int& active);
  void DownloadProgram(TIniStore& file, int slot);

  // Restore.
  bool CheckInstrument(const TBackupCheck& check, const TDeviceEntry* device, QStringList& notes);
  void RestoreCommon(const TBackupCheck& check, TBackupMode mode);
  void RestoreProgram(const TBackupCheck& check, int slot);
  void RestoreKey(std::string_view section, int slot, std::string_view key, std::string_view value);

  TLink& link_;
  IBackupView& view_;
  IBackupQuestions& questions_;
  TBackupOptions options_;

  TBackupSummary summary_;
  QStringList log_;
  bool running_ = false;
  bool busy_ = false;
  int address_ = 0;
  int family_ = kFamilyOktavis;
  uint32_t signature_ = 0;
  int progress_ = 0;
  int progressMax_ = 0;
  int lossRun_ = 0;
  bool slotFailed_ = false;  // a step of the current section failed
  std::string section_;
  std::string shownCode_;
  QString shownCommand_;
};

// "DD.MM.YYYY hh:mm:ss" of a seconds stamp, and a duration "hh:mm:ss".
QString BackupTimeText(int32_t stamp);
QString BackupDurationText(int32_t seconds);

// The PLC's restore (auxiliary channel): PrepareRestore answers ":1"/":0",
// ExecuteRestore "Upload done successfully."/"Upload failed.".
class IPlcRestore {
 public:
  virtual ~IPlcRestore() = default;
  // Trace "TBackupForm.PrepareRestore". True when the file is fit for a
  // PLC restore: Usable and its signature not invalid.
  virtual bool PrepareRestore(int address, const std::string& path) = 0;
  // Trace "TBackupForm.ExecuteRestore". The restore of the prepared file.
  virtual bool ExecuteRestore() = 0;
};

// Without a window: on a job whose link the caller keeps open (it is
// opened with two retries and without poll pause when closed, and closed
// again afterwards).
class TPlcRestore : public IPlcRestore {
 public:
  TPlcRestore(TBackupJob& job, TLink& link) : job_(job), link_(link) {}
  bool PrepareRestore(int address, const std::string& path) override;
  bool ExecuteRestore() override;
  const TBackupCheck& Check() const { return check_; }

 private:
  TBackupJob& job_;
  TLink& link_;
  TBackupCheck check_;
  int address_ = 0;
  bool prepared_ = false;
};

#include "tools/backup_verbs.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/ansi.h"
#include "devices/device_entry.h"
#include "devices/device_list_file.h"
#include "devices/device_registration.h"
#include "devices/identification.h"
#include "parameters/access_control.h"
#include "parameters/parameter_diff.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_set.h"
#include "platform/user_prompts.h"
#include "tools/exit_codes.h"

namespace {

// Accepts one or two decimal digits, so 0 to 99. "7" and "07" both give 7, while "100", "-1" and
// "" fail.
bool ParseAddress(const std::string& text, int& address) {
  if (text.empty() || text.size() > 2) {
    return false;
  }
  int parsed = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    parsed = parsed * 10 + (c - '0');
  }
  address = parsed;
  return true;
}

std::string Utf8(const QString& text) {
  return text.toStdString();
}

const char* FamilyText(int family) {
  return IsLevantis(family) ? "LEVANTIS 2875" : "OKTAVIS 6148";
}

// SIGINT arrived.
bool Interrupted(TBackupContext& context) {
  // A context without CancelRequested never reports an interrupt.
  return context.CancelRequested && context.CancelRequested();
}

// ---------------------------------------------------------------------------
// What the window shows, on a shell: the log on standard output, the bar
// (percent, section, command) on standard error while it is a terminal.

class TConsoleView : public IBackupView {
 public:
  TConsoleView(TBackupContext& context, bool printLog, std::string barPrefix = {})
      : context_(context), printLog_(printLog), prefix_(std::move(barPrefix)) {}

  void SetJob(TBackupJob* job) { job_ = job; }
  // The interrupt became the job's "Abbrechen".
  bool Cancelled() const { return cancelled_; }

  void ShowDevice(const QString&) override {}
  void ShowStatus(const QString&, TStatusSymbol) override {}
  void ShowSection(const QString& text) override {
    section_ = text;
    Draw();
  }
  void ShowCommand(const QString& text) override {
    command_ = text;
    Draw();
  }
  // The check's verdict is said once by the verb itself.
  void ShowMessage(const QString&, TVerdictColour) override {}
  void SetProgressMax(int maximum) override {
    maximum_ = maximum;
    Draw();
  }
  void SetProgress(int value) override {
    value_ = value;
    Draw();
  }
  void AddLogLine(const QString& line, TLogStyle) override {
    if (!printLog_) {
      return;
    }
    ClearBar();
    // The bar is cleared first so the log line does not land inside it, and it is redrawn
    // afterwards.
    context_.Out << Utf8(line) << '\n';
    context_.Out.flush();
    Draw();
  }
  void Beep() override {}
  void Step() override {
    // The job calls this as it works. The first step after an interrupt cancels the job once, and
    // cancelled_ prevents a second Cancel and a second message.
    if (!cancelled_ && job_ != nullptr && Interrupted(context_)) {
      cancelled_ = true;
      ClearBar();
      context_.Err << "Abbrechen ...\n";
      job_->Cancel();
    }
  }

  // Before a question or the end: the bar leaves its line.
  void ClearBar() {
    if (!shown_.empty()) {
      // "\r" returns to the start of the line and ESC [K erases to its end. Nothing is written
      // while no bar is shown, so off a terminal this prints nothing.
      context_.Err << "\r\x1b[K";
      context_.Err.flush();
      shown_.clear();
    }
  }

 private:
  void Draw() {
    // No bar is drawn off a terminal or before a maximum is known, which also keeps the division
    // below from dividing by zero.
    if (!context_.Terminal.CanDrawBar() || maximum_ <= 0) {
      return;
    }
    // Clamped to 0 to 100. A value of 37 out of a maximum of 150 gives 3700 / 150 = 24 percent.
    const int percent = std::min(100, std::max(0, value_ * 100 / maximum_));
    // The percent is padded to width 3, giving "  5% " or " 24% ".
    QString text = QString::fromStdString(prefix_) + QStringLiteral("%1% ").arg(percent, 3);
    if (!section_.isEmpty()) {
      text += QLatin1Char('[') + section_ + QStringLiteral("] ");
    }
    text += command_;
    // One column stays free: a full line would wrap on some terminals.
    const int width = std::max(20, context_.Terminal.Width()) - 1;
    if (text.size() > width) {
      text.truncate(width);
    }
    const std::string line = Utf8(text);
    // Only a changed text is written, so repeated progress calls at the same percent cost nothing.
    if (line == shown_) {
      return;
    }
    context_.Err << '\r' << line << "\x1b[K";
    context_.Err.flush();
    shown_ = line;
  }

  TBackupContext& context_;
  bool printLog_;
  std::string prefix_;
  TBackupJob* job_ = nullptr;
  bool cancelled_ = false;
  QString section_;
  QString command_;
  int maximum_ = 0;
  int value_ = 0;
  std::string shown_;
};

// ---------------------------------------------------------------------------
// The confirmations of the program, asked on the terminal: the security
// level decides as in the window.

bool IsYes(std::string answer) {
  // Case-insensitive, and English and German answers both count: "YES" and "Ja" say yes, an empty
  // answer says no.
  for (char& c : answer) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return answer == "y" || answer == "yes" || answer == "j" || answer == "ja";
}

class TConsolePrompts : public IUserPrompts {
 public:
  TConsolePrompts(TBackupContext& context, TConsoleView& view, bool yes)
      : context_(context), view_(view), yes_(yes) {}

  TPromptResult MessageBox(const QString&, const QString& text, TPromptIcon,
                           TPromptButtons buttons) override {
    // Questions other than yes/no are only shown and answered Ok. --yes answers yes. With no
    // terminal the answer is No. Otherwise anything but a yes word, including end of input, is No.
    view_.ClearBar();
    const std::string question = Utf8(text.simplified());
    if (buttons != TPromptButtons::YesNo) {
      context_.Err << question << '\n';
      return TPromptResult::Ok;
    }
    if (yes_) {
      context_.Err << question << " [y/N] y (--yes)\n";
      return TPromptResult::Yes;
    }
    if (!context_.Terminal.CanAsk()) {
      context_.Err << question << "\nnobody at a terminal to answer; --yes answers yes\n";
      return TPromptResult::No;
    }
    const std::optional<std::string> answer = context_.Terminal.Ask(question + " [y/N] ", true);
    return answer && IsYes(*answer) ? TPromptResult::Yes : TPromptResult::No;
  }
  void Beep(TBeep) override {}
  void PlaySound(const QString&) override {}

 private:
  TBackupContext& context_;
  TConsoleView& view_;
  bool yes_;
};

class TConsoleDialogs : public IAccessDialogs {
 public:
  TConsoleDialogs(TBackupContext& context, TConsoleView& view) : context_(context), view_(view) {}

  // --yes never stands for the master password.
  bool AskMasterPassword(const QString& question, const TAccessControl& access) override {
    // The password is read without echo. An interrupted or ended read refuses, and so does a wrong
    // password.
    view_.ClearBar();
    context_.Err << Utf8(question.simplified()) << '\n';
    if (!context_.Terminal.CanAsk()) {
      context_.Err << "the security level asks for the master password; nobody at a terminal "
                      "to type it\n";
      return false;
    }
    const std::optional<std::string> typed = context_.Terminal.Ask("Master-Passwort: ", false);
    if (!typed) {
      return false;
    }
    if (!access.MasterPasswordMatches(QString::fromStdString(*typed))) {
      context_.Err << "wrong master password\n";
      return false;
    }
    return true;
  }
  // The dialogs a shell cannot show refuse at once.
  bool AskPasswordRepeat(int) override { return false; }
  bool ChooseFamily(int&) override { return false; }
  bool EditHelpText(const QString&, QString&) override { return false; }

 private:
  TBackupContext& context_;
  TConsoleView& view_;
};

// The restore's questions: replacing by the security level; PROFIBUS by
// --profibus, without asking; an invalid signature never passes here.
class TConsoleQuestions : public IBackupQuestions {
 public:
  TConsoleQuestions(TConfirmations& confirmations, bool profibus)
      : confirmations_(confirmations), profibus_(profibus) {}
  // The replace question goes through TConfirmations, so the security level decides whether it is
  // asked at all.
  bool ConfirmReplace() override { return confirmations_.ConfirmUser(ReplaceQuestion()); }
  bool ConfirmProfibus() override { return profibus_; }
  bool ConfirmInvalidSignature() override { return false; }

 private:
  TConfirmations& confirmations_;
  bool profibus_;
};

// A backup asks nothing.
class TNoQuestions : public IBackupQuestions {
 public:
  bool ConfirmReplace() override { return false; }
  bool ConfirmProfibus() override { return false; }
  bool ConfirmInvalidSignature() override { return false; }
};

// ---------------------------------------------------------------------------

struct TInstrument {
  std::string Ident;  // Windows-1252
  TIdentification Identification;
};

bool Identify(TBackupContext& context, int address, TInstrument& instrument, bool say = true) {
  // Ident is stored and parsed even when empty. With say false the caller reports the missing
  // answer in its own way.
  instrument.Ident = QueryIdentification(context.Link, address);
  instrument.Identification = ParseIdentification(instrument.Ident);
  if (instrument.Ident.empty()) {
    if (say) {
      context.Err << "no instrument answered at address " << address << '\n';
    }
    return false;
  }
  return true;
}

// The log on standard output says everything; standard error gets the
// gist for whoever only watches that. A refusal is in the log already.
void SayOutcome(TBackupContext& context, const TBackupJob& job, const std::string& what,
                int status) {
  const TBackupSummary& summary = job.Summary();
  // Nothing is added on success, or when a refusal is already in the log.
  if (status == 0 || summary.Refused) {
    return;
  }
  context.Err << what << ": " << summary.Errors << (summary.Errors == 1 ? " error, " : " errors, ")
              << summary.Warnings << (summary.Warnings == 1 ? " warning" : " warnings")
              << (summary.Cancelled ? ", cancelled" : "") << (summary.LinkLost ? ", line lost" : "")
              << '\n';
  if (summary.HasFailure) {
    const TBackupFailure& f = summary.FirstFailure;
    std::string command;
    // Control bytes below 32, such as a CR ending a command, become spaces, so the failed step
    // prints on one line.
    for (const char c : f.Command) {
      command += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    }
    context.Err << "first failed step: [" << AnsiToUtf8(f.Section) << "] " << AnsiToUtf8(f.Key)
                << " \"" << AnsiToUtf8(command) << "\": " << f.Result << " (" << Utf8(f.ResultText)
                << ")\n";
  }
}

// The interrupt ends a run as cancelled, also while a question was open.
int StatusOfRun(TBackupContext& context, const TBackupJob& job) {
  // Only a failing status becomes cancelled. A run that finished in spite of an interrupt keeps
  // its own status.
  const int status = ExitStatusOf(job.Summary().Outcome);
  if (status != 0 && Interrupted(context)) {
    return kExitCancelled;
  }
  return status;
}

TBackupOptions DownloadOptions(const TBackupArguments& arguments, const TBackupContext& context) {
  TBackupOptions options = context.Job;
  // A flag given on the command line overrides the program's option, and an absent flag keeps it.
  options.Noname = arguments.AllPrograms.value_or(options.Noname);
  options.HelpTexts = arguments.HelpTexts.value_or(options.HelpTexts);
  return options;
}

int Backup(const TBackupArguments& arguments, TBackupContext& context) {
  // The order is port, answer, interrupt, and only then the job, so nothing is downloaded from an
  // address that gave no answer.
  if (!context.OpenLink()) {
    return kExitPortError;
  }
  TInstrument instrument;
  if (!Identify(context, arguments.Address, instrument)) {
    return kExitNoInstrument;
  }
  if (Interrupted(context)) {
    return kExitCancelled;
  }
  TConsoleView view(context, true);
  TNoQuestions questions;
  TBackupJob job(context.Link, view, questions, DownloadOptions(arguments, context));
  view.SetJob(&job);
  // The job writes arguments.File itself. The view logs each step to standard output.
  job.Download(arguments.Address, instrument.Identification.Family, arguments.File);
  view.ClearBar();
  const int status = StatusOfRun(context, job);
  SayOutcome(context, job, "backup of address " + std::to_string(arguments.Address), status);
  // A cancelled backup that still saved something says where the partial file is.
  if (status == kExitCancelled && job.Summary().Saved) {
    context.Err << arguments.File << " holds what was read until then, signed\n";
  }
  return status;
}

// ---------------------------------------------------------------------------
// --verify: the instrument read back as a backup would read it, and each
// restored key compared with the file.

bool HasHelpKeys(const TIniStore& file) {
  for (const std::string& section : file.ReadSections()) {
    for (const std::string& key : file.ReadSection(section)) {
      // rfind at position 0 is a prefix test: "help1" matches and "xhelp" does not.
      if (key.rfind("help", 0) == 0) {
        return true;
      }
    }
  }
  return false;
}

int SlotOfSection(const std::string& section) {
  // Gives -1 for a section that matches no ProgramSectionName within kProgramSlots.
  for (int slot = 0; slot < kProgramSlots; ++slot) {
    if (section == ProgramSectionName(slot)) {
      return slot;
    }
  }
  return -1;
}

// Whether a key that differs in its text was restored otherwise: the
// commands the restore builds from both values tell (the calibration sends
// its interval alone, statistics only "0"/"1" items, and so on).
bool RestoredOtherwise(const TParameterDifference& row, const TIniStore& file,
                       const TIniStore& readBack, bool profibus) {
  // Compares what the restore would send. A key whose texts differ but build the same commands
  // from both values counts as restored. A key the instrument does not return counts as different
  // whenever something was sent for it.
  if (row.Key == "profibus") {
    return profibus;  // sent only when asked for
  }
  if (row.Key == "program") {
    return true;
  }
  const int slot = SlotOfSection(row.Section);
  const std::string wanted = file.ReadString(row.Section, row.Key, "");
  const std::vector<std::string> sent = RestoreCommands(row.Section, slot, row.Key, wanted);
  if (sent.empty()) {
    return false;  // nothing of it was sent
  }
  const std::string held = readBack.ReadString(row.Section, row.Key, "");
  return held.empty() || RestoreCommands(row.Section, slot, row.Key, held) != sent;
}

int VerifyRestore(const TBackupArguments& arguments, TBackupContext& context,
                  const TBackupCheck& check, int family) {
  // The read-back file lives in a temporary folder that is removed when folder goes out of scope.
  QTemporaryDir folder;
  if (!folder.isValid()) {
    context.Err << "verify: no temporary folder to read the instrument into\n";
    return kExitFileNotWritten;
  }
  const std::string path = folder.filePath(QStringLiteral("read-back.txt")).toStdString();
  TBackupOptions options = context.Job;
  options.Noname = true;  // every program section of the file is compared
  // Help texts are read back only if the file holds any, so they can only differ where the file
  // has some.
  options.HelpTexts = HasHelpKeys(check.File);
  options.LogFolder.clear();
  // The read-back log is not printed. Only its bar shows, prefixed "verify ".
  TConsoleView view(context, false, "verify ");
  TNoQuestions questions;
  TBackupJob job(context.Link, view, questions, options);
  view.SetJob(&job);
  job.Download(arguments.Address, family, path);
  view.ClearBar();
  TIniStore readBack;
  const TBackupOutcome outcome = job.Summary().Outcome;
  // A download that ended with warnings still counts as read back. Cancel, a part-way failure, or
  // a missing or unreadable file stops the verification.
  if (outcome == TBackupOutcome::Cancelled || outcome == TBackupOutcome::FailedPartWay ||
      !job.Summary().Saved || !readBack.LoadFromFile(path)) {
    context.Err << "verify: the instrument could not be read back\n";
    SayOutcome(context, job, "verify", kExitFailedPartWay);
    // An interrupt keeps its own status; any other failure to read back counts as failed part way.
    return StatusOfRun(context, job) == kExitCancelled ? kExitCancelled : kExitFailedPartWay;
  }

  int differing = 0;
  std::string section;
  for (const TParameterDifference& row : CompareParameterStores(check.File, readBack)) {
    // Skipped rows are identical ones, the address key, keys the file does not hold, and keys
    // whose restore commands show no real difference.
    if (!row.Differs || row.Key == "address" || !check.File.ValueExists(row.Section, row.Key) ||
        !RestoredOtherwise(row, check.File, readBack, arguments.Profibus)) {
      continue;
    }
    // A section header is printed whenever a row's section differs from the previous printed
    // row's.
    if (row.Section != section) {
      section = row.Section;
      context.Out << '[' << AnsiToUtf8(section) << "]\n";
    }
    context.Out << AnsiToUtf8(row.Key) << '\t' << AnsiToUtf8(row.Left) << '\t'
                << AnsiToUtf8(row.Right) << '\n';
    ++differing;
  }
  if (differing > 0) {
    context.Err << "verify: " << differing << " restored key" << (differing == 1 ? "" : "s")
                << " read back otherwise (listed: key, file, instrument)\n";
    // Differences are reported as warnings, not as a failure, since the restore itself ran.
    return kExitWarnings;
  }
  context.Err << "verify: every restored key reads back as in " << arguments.File << '\n';
  return 0;
}

int Restore(const TBackupArguments& arguments, TBackupContext& context) {
  // Checked whole before anything goes on the wire; the job sends this
  // content, not what the file may hold later.
  const TBackupCheck check = CheckBackupFile(arguments.File);
  for (const std::string& defect : check.Defects) {
    context.Err << AnsiToUtf8(defect) << '\n';
  }
  if (!check.Usable()) {
    // A readable file with no defects that is still unusable is refused with the reason; otherwise
    // the defects above already explain it.
    context.Err << arguments.File << " refused"
                << (check.Readable && check.Defects.empty()
                        ? ": it holds neither COMMON nor a program section\n"
                        : "\n");
    return kExitFileRefused;
  }
  context.Err << arguments.File << ": " << Utf8(VerdictText(check.Verdict)) << '\n';
  // A negative verdict is refused here, before the port is opened.
  if (check.Verdict < 0) {
    // The window asks for the master password; a shell does not pass it.
    context.Err << arguments.File << " refused for its invalid signature\n";
    return kExitSignatureInvalid;
  }
  if (!context.OpenLink()) {
    return kExitPortError;
  }
  // Known before the question, so that nobody is asked in vain.
  TInstrument instrument;
  if (!Identify(context, arguments.Address, instrument)) {
    return kExitNoInstrument;
  }
  const int family = instrument.Identification.Family;
  // Checked only when the file carries family information. Families are compared only through
  // IsLevantis, so two families on the same side pass.
  if (check.HasInfo && IsLevantis(check.FamilyLevel.Family) != IsLevantis(family)) {
    context.Err << arguments.File << " holds settings of " << FamilyText(check.FamilyLevel.Family)
                << ", the instrument at address " << arguments.Address << " is "
                << FamilyText(family) << '\n';
    return kExitFamilyMismatch;
  }

  if (Interrupted(context)) {
    return kExitCancelled;
  }
  TConsoleView view(context, true);
  TConsolePrompts prompts(context, view, arguments.Yes);
  TConsoleDialogs dialogs(context, view);
  TAccessControl access;
  // Confirmations follow the program's security level and master password, as in the window.
  access.SetSecurityLevel(context.SecurityLevel);
  access.SetMasterPassword(context.MasterPassword);
  TConfirmations confirmations(access, prompts, dialogs);
  TConsoleQuestions questions(confirmations, arguments.Profibus);
  TBackupJob job(context.Link, view, questions, context.Job);
  view.SetJob(&job);
  // The job restores the already checked content in check, not the file as it stands now.
  job.Restore(arguments.Address, check, TBackupMode::Upload, nullptr);
  view.ClearBar();
  int status = StatusOfRun(context, job);
  SayOutcome(context, job, "restore into address " + std::to_string(arguments.Address), status);
  // Verification runs only after an end with 0 or warnings. Its status is merged by severity, so
  // warnings from the restore and 0 from the verification stay warnings.
  if (arguments.Verify && (status == 0 || status == kExitWarnings)) {
    status = WorseExitStatus(status, VerifyRestore(arguments, context, check, family));
  }
  return status;
}

// ---------------------------------------------------------------------------
// --all-active

const char* OutcomeWord(int status) {
  // Any status not listed here is reported as "failed".
  switch (status) {
    case 0:
      return "ok";
    case kExitWarnings:
      return "warnings";
    case kExitFailedPartWay:
      return "failed part way";
    case kExitCancelled:
      return "cancelled";
    case kExitFileNotWritten:
      return "not written";
    case kExitNoInstrument:
      return "no answer";
    case kExitWrongInstrument:
      return "wrong instrument";
    default:
      return "failed";
  }
}

int BackupAllActive(const TBackupArguments& arguments, TBackupContext& context) {
  // --list overrides the program's device list. This is a reference to whichever of the two
  // strings is chosen.
  const std::string& list = arguments.List.empty() ? context.DeviceList : arguments.List;
  const TDeviceListLoad loaded = LoadDeviceList(list);
  if (!loaded.FileRead) {
    context.Err << "cannot read the device list " << list << '\n';
    return kExitListFile;
  }
  // Only active entries are kept, as pointers into loaded.Entries, which lives until the function
  // returns.
  std::vector<const TDeviceEntry*> active;
  for (const TDeviceEntry& entry : loaded.Entries) {
    if (entry.Active) {
      active.push_back(&entry);
    }
  }
  if (active.empty()) {
    context.Err << "no active instrument in the device list " << list << '\n';
    return kExitNoInstrument;
  }
  if (!context.OpenLink()) {
    return kExitPortError;
  }
  // The folder name comes from the context's Clock when one is set, and from the current time
  // otherwise.
  const std::string folder = MakeDatedFolder(
      arguments.Folder, context.Clock ? context.Clock() : QDateTime::currentDateTime());
  if (folder.empty()) {
    context.Err << "cannot make a new folder in " << arguments.Folder << '\n';
    return kExitFileNotWritten;
  }
  context.Err << "backups into " << folder << '\n';
  TBackupOptions options = DownloadOptions(arguments, context);
  options.LogFolder = folder;

  int worst = 0;
  for (const TDeviceEntry* entry : active) {
    const std::string serial = AnsiToUtf8(entry->SerialNumber);
    // Each entry gets exactly one tab-separated line: address, serial number, file name or "-",
    // outcome word and detail. The line also folds its status into worst.
    auto line = [&](const std::string& file, int status, const std::string& detail = {}) {
      context.Out << entry->Address << '\t' << serial << '\t' << file << '\t' << OutcomeWord(status)
                  << detail << '\n';
      context.Out.flush();
      worst = WorseExitStatus(worst, status);
    };
    // After an interrupt, each remaining entry is still listed, as cancelled.
    if (Interrupted(context)) {
      line("-", kExitCancelled);
      continue;
    }
    TInstrument instrument;
    if (!Identify(context, entry->Address, instrument, false)) {
      line("-", kExitNoInstrument);
      continue;
    }
    // An address that answers with another serial number is left out, so one instrument's settings
    // never land under another's name.
    if (instrument.Identification.SerialNumber != entry->SerialNumber) {
      line("-", kExitWrongInstrument,
           ": answers with serial number \"" + AnsiToUtf8(instrument.Identification.SerialNumber) +
               "\"");
      continue;
    }
    const std::string name =
        AnsiToUtf8(ProposedBackupName(entry->StationName, entry->SerialNumber)) + ".txt";
    // Each instrument gets its own view without a log, with the bar prefixed by its address.
    TConsoleView view(context, false, std::to_string(entry->Address) + ": ");
    TNoQuestions questions;
    TBackupJob job(context.Link, view, questions, options);
    view.SetJob(&job);
    job.Download(entry->Address, instrument.Identification.Family, folder + "/" + name);
    view.ClearBar();
    const int status = StatusOfRun(context, job);
    line(name, status);
  }
  // The worst status by severity wins. ok, warnings and no answer together give kExitNoInstrument.
  return worst;
}

// ---------------------------------------------------------------------------

class TConsoleTerminal : public IBackupTerminal {
 public:
  // Questions are asked only when standard input is a terminal.
  bool CanAsk() const override { return isatty(STDIN_FILENO) == 1; }

  std::optional<std::string> Ask(const std::string& prompt, bool echo) override {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    termios saved{};
    // Echo is turned off only when asked for and the terminal settings could be read. Otherwise
    // the input is read as it comes.
    const bool quiet = !echo && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
      termios hidden = saved;
      hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also discards any input typed before the prompt.
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    // read() rather than a stream: the interrupt must end the wait (the
    // handler is installed without SA_RESTART).
    std::string line;
    bool ended = false;
    char c = 0;
    for (;;) {
      // Reads one byte at a time, so the read stops at the newline and leaves the rest of standard
      // input unread.
      const ssize_t got = read(STDIN_FILENO, &c, 1);
      if (got == 1) {
        if (c == '\n') {
          ended = true;
          break;
        }
        line += c;
        continue;
      }
      break;  // end of input, or interrupted
    }
    if (quiet) {
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    // After hidden input, whose Enter was not echoed, or after an unfinished line, a newline keeps
    // later output on a fresh line.
    if (quiet || !ended) {
      std::fputc('\n', stderr);
    }
    // End of input or an interrupt returns nullopt, and the callers treat that as a refusal.
    if (!ended) {
      return std::nullopt;
    }
    // A trailing CR is dropped, so "yes\r\n" reads as "yes".
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    return line;
  }

  bool CanDrawBar() const override { return isatty(STDERR_FILENO) == 1; }

  int Width() const override {
    winsize size{};
    // Falls back to 80 columns when the size cannot be read or is reported as 0.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      return size.ws_col;
    }
    return 80;
  }
};

}  // namespace

bool ParseBackupArguments(const std::vector<std::string>& verb, TBackupArguments& arguments,
                          std::string& problem) {
  // The struct is reset first, so a reused TBackupArguments starts clean.
  arguments = TBackupArguments{};
  if (verb.empty() || (verb[0] != "backup" && verb[0] != "restore")) {
    problem = "backup or restore expected";
    return false;
  }
  const std::string& what = verb[0];
  const bool backup = what == "backup";
  arguments.Verb = backup ? TBackupArguments::TVerb::Backup : TBackupArguments::TVerb::Restore;
  std::vector<std::string> positional;
  bool allActive = false;
  // A flag may be repeated with the same value, but its opposite is refused: --help-texts followed
  // by --no-help-texts fails.
  auto once = [&](std::optional<bool>& flag, bool value, const char* other) {
    if (flag && *flag != value) {
      problem = std::string("backup takes ") + other + " or its opposite, not both";
      return false;
    }
    flag = value;
    return true;
  };
  for (std::size_t i = 1; i < verb.size(); ++i) {
    const std::string& word = verb[i];
    bool ok = true;
    // Every word not starting with "--" is positional, including "-".
    if (word.rfind("--", 0) != 0) {
      positional.push_back(word);
    } else if (backup && word == "--help-texts") {
      ok = once(arguments.HelpTexts, true, "--help-texts");
    } else if (backup && word == "--no-help-texts") {
      ok = once(arguments.HelpTexts, false, "--help-texts");
    } else if (backup && word == "--all-programs") {
      ok = once(arguments.AllPrograms, true, "--all-programs");
    } else if (backup && word == "--named-only") {
      ok = once(arguments.AllPrograms, false, "--all-programs");
    } else if (backup && word == "--all-active") {
      allActive = true;
    } else if (backup && word == "--list" && i + 1 < verb.size()) {
      arguments.List = verb[++i];
    } else if (!backup && word == "--yes") {
      arguments.Yes = true;
    } else if (!backup && word == "--profibus") {
      arguments.Profibus = true;
    } else if (!backup && word == "--verify") {
      arguments.Verify = true;
    } else {
      problem = what + " does not take " + word;
      return false;
    }
    if (!ok) {
      return false;
    }
  }
  if (allActive) {
    arguments.Verb = TBackupArguments::TVerb::BackupAllActive;
    // With --all-active the only positional word is DIR, and any address is refused.
    if (positional.size() != 1) {
      problem = "backup --all-active needs DIR";
      return false;
    }
    arguments.Folder = positional[0];
    return true;
  }
  // --list without --all-active is refused rather than ignored.
  if (!arguments.List.empty()) {
    problem = "--list goes with --all-active";
    return false;
  }
  if (positional.size() != 2 || !ParseAddress(positional[0], arguments.Address)) {
    problem = what + " needs ADDR (0..99) and FILE";
    return false;
  }
  arguments.File = positional[1];
  return true;
}

std::unique_ptr<IBackupTerminal> MakeConsoleTerminal() {
  return std::make_unique<TConsoleTerminal>();
}

int RunBackup(const TBackupArguments& arguments, TBackupContext& context) {
  switch (arguments.Verb) {
    case TBackupArguments::TVerb::Backup:
      return Backup(arguments, context);
    case TBackupArguments::TVerb::Restore:
      return Restore(arguments, context);
    case TBackupArguments::TVerb::BackupAllActive:
      return BackupAllActive(arguments, context);
  }
  // Reached only for a Verb value outside its enumerators.
  return kExitUsage;
}

int ExitStatusOf(TBackupOutcome outcome) {
  switch (outcome) {
    case TBackupOutcome::Success:
      return 0;
    case TBackupOutcome::FileRefused:
      return kExitFileRefused;
    case TBackupOutcome::SignatureInvalid:
      return kExitSignatureInvalid;
    case TBackupOutcome::FamilyMismatch:
      return kExitFamilyMismatch;
    case TBackupOutcome::NoDevice:
      return kExitNoInstrument;
    case TBackupOutcome::NotConfirmed:
      return kExitNotConfirmed;
    case TBackupOutcome::NotWritable:
      return kExitFileNotWritten;
    case TBackupOutcome::Cancelled:
      return kExitCancelled;
    case TBackupOutcome::FailedPartWay:
      return kExitFailedPartWay;
    case TBackupOutcome::Warnings:
      return kExitWarnings;
  }
  // An outcome outside the enumerators counts as failed part way.
  return kExitFailedPartWay;
}

namespace {

// Higher is worse: a run with warnings still saved something, an
// instrument that did not answer (or was another) saved nothing, an
// interrupt or a dead port stopped everything.
int Severity(int status) {
  // Statuses not listed here, such as kExitFileNotWritten, rank 4, between no answer and
  // cancelled.
  switch (status) {
    case 0:
      return 0;
    case kExitWarnings:
      return 1;
    case kExitFailedPartWay:
      return 2;
    case kExitNoInstrument:
    case kExitWrongInstrument:
      return 3;
    case kExitCancelled:
      return 5;
    case kExitPortError:
      return 6;
    default:
      return 4;
  }
}

}  // namespace

int WorseExitStatus(int a, int b) {
  // A tie keeps a: WorseExitStatus(kExitNoInstrument, kExitWrongInstrument) returns
  // kExitNoInstrument.
  return Severity(b) > Severity(a) ? b : a;
}

std::string MakeDatedFolder(const std::string& parent, const QDateTime& when) {
  namespace fs = std::filesystem;
  std::error_code error;
  // An empty parent means the current folder.
  const fs::path base(parent.empty() ? std::string(".") : parent);
  // Errors from create_directories are ignored; the is_directory check decides.
  fs::create_directories(base, error);
  if (!fs::is_directory(base, error)) {
    return {};
  }
  // The stamp has the form yyyy-MM-dd_HHmmss. A later folder in the same second gets "-2", then
  // "-3", up to "-999".
  const std::string stamp = when.toString(QStringLiteral("yyyy-MM-dd_HHmmss")).toStdString();
  for (int n = 1; n < 1000; ++n) {
    const fs::path folder = base / (n == 1 ? stamp : stamp + "-" + std::to_string(n));
    // Made here, or taken (by a folder or anything else), whoever made it.
    if (fs::create_directory(folder, error)) {
      return folder.string();
    }
    std::error_code ignored;
    // Creation failed and nothing exists under that name, so it is a real error and no further
    // names are tried.
    if (!fs::exists(fs::symlink_status(folder, ignored))) {
      return {};
    }
  }
  // All 999 names are taken.
  return {};
}

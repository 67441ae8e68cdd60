/*
 * Starts and stops the recording of the system log, the traffic record and the crash reports into
 * files that share one base name in the desktop folder. Start first checks the folder and every
 * requested file, then switches on each requested part in turn. Any failure goes through Refuse,
 * which logs a warning, beeps and shows a message box. Stop switches the parts off with levels of
 * -1 and empty paths. Shutdown does the same for the traffic record and the system log after
 * logging one last line.
 */
#include "platform/logging_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "common/ansi.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"

namespace {

// Opens the file for appending as the recordings will; a file made only
// for this test is removed again, so a refused start leaves nothing behind.
bool CanWrite(const std::string& path) {
  // Checked before open, because O_CREAT would otherwise make every file look as if it had
  // existed.
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  // Only a file that this check itself created is removed; a file that was already there is kept,
  // and O_APPEND with no write leaves its contents unchanged.
  if (!existed) {
    ::unlink(path.c_str());
  }
  return true;
}

}  // namespace

std::string DefaultLogName(const TSystemTime& now) {
  return "OKTA" + DateTimeText(now, 5, 5, "T");
}

QStringList LogLevelTexts() {
  // The order is the index: entry n stands for severity n, matching kLevelEmergency (0) through
  // kLevelDebug (7).
  return {Translate(QStringLiteral("0 - Nur Notfälle")),
          Translate(QStringLiteral("1 - Alarmierungen")),
          Translate(QStringLiteral("2 - Kritische Fehler")),
          Translate(QStringLiteral("3 - Fehler")),
          Translate(QStringLiteral("4 - Warnungen")),
          Translate(QStringLiteral("5 - Hinweise")),
          Translate(QStringLiteral("6 - Alle Informationen")),
          Translate(QStringLiteral("7 - Debug-Informationen"))};
}

TLoggingSession::TLoggingSession(TSysLog& sysLog, TSnoopyWriter& snoopy,
                                 TCrashReporter& crashReporter, std::string desktopFolder,
                                 IUserPrompts& prompts)
    : sysLog_(sysLog),
      snoopy_(snoopy),
      crashReporter_(crashReporter),
      desktopFolder_(std::move(desktopFolder)),
      prompts_(prompts) {}

std::string TLoggingSession::FilePath(const std::string& name, const char* extension) const {
  // With the folder "/home/u/Desktop", the name "run" and the extension ".log", the result is
  // "/home/u/Desktop/run.log".
  return (std::filesystem::path(desktopFolder_) / (name + extension)).string();
}

bool TLoggingSession::Refuse(const QString& message) {
  const QString text = message + QStringLiteral("\n\n") +
                       Translate(QStringLiteral("Die Protokollierung wurde nicht gestartet."));
  LogMessage(kLevelWarning, QStringToAnsi(text));
  prompts_.Beep();
  prompts_.MessageBox(DisplayName(), text, TPromptIcon::Warning, TPromptButtons::Ok);
  // Always false, so callers can return its result directly.
  return false;
}

bool TLoggingSession::Start(const TLoggingRequest& request) {
  const std::string spy = FilePath(request.name, ".spy");
  const std::string report = FilePath(request.name, ".txt");
  const std::string log = FilePath(request.name, ".log");
  std::vector<std::string> files;
  if (request.snoopy) {
    files.push_back(spy);
  }
  if (request.crashReports) {
    files.push_back(report);
  }
  if (request.sysLog) {
    files.push_back(log);
  }
  if (files.empty()) {
    // When no part is requested there is nothing to check or start, and this counts as success.
    return true;
  }
  // Checked before anything starts: the system log and the crash reports
  // would otherwise lose their lines in silence.
  std::error_code error;
  if (!desktopFolder_.empty()) {
    // The error_code overload does not throw; a failure shows up in the is_directory test below.
    std::filesystem::create_directories(desktopFolder_, error);
  }
  if (desktopFolder_.empty() || !std::filesystem::is_directory(desktopFolder_, error)) {
    return Refuse(Translate(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden!"))
                      .arg(QString::fromStdString(desktopFolder_)));
  }
  const auto cannotWrite = [](const std::string& path) {
    return Translate(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden!"))
        .arg(QString::fromStdString(path));
  };
  for (const std::string& file : files) {
    if (!CanWrite(file)) {
      return Refuse(cannotWrite(file));
    }
  }

  // The traffic record starts first, so when it fails nothing else has been switched on yet.
  if (request.snoopy && !snoopy_.StartRecording(spy)) {
    return Refuse(cannotWrite(spy));
  }
  if (request.crashReports) {
    crashReporter_.SetReportFile(report);
    crashReporter_.SetMail(request.sendMail, request.mailAddress);
    if (request.reportNow && !crashReporter_.SaveStateReport()) {
      // Stop undoes the traffic record and clears the report file that was just set, which keeps
      // the all-or-nothing promise.
      Stop();
      return Refuse(cannotWrite(report));
    }
  }
  if (request.sysLog) {
    // The system log is configured last and its setters return nothing, so no rollback follows
    // this point.
    sysLog_.SetLogFile(log);
    sysLog_.SetFileLevel(request.level);
    sysLog_.SetHostLevel(request.level);
    sysLog_.SetHost(request.host);
    LogTrace("TMemoryForm.ButtonOKClick", sysLog_.FileMask());
  }
  return true;
}

void TLoggingSession::Stop() {
  snoopy_.StopRecording();
  sysLog_.SetFileLevel(-1);
  sysLog_.SetHostLevel(-1);
  sysLog_.SetLogFile("");
  sysLog_.SetHost("");
  crashReporter_.SetReportFile("");
}

void TLoggingSession::Shutdown() {
  snoopy_.StopRecording();
  // Logged while the system log's file and host are still set. Unlike Stop, Shutdown leaves the
  // crash reporter's file in place.
  LogMessage(kLevelInfo, "APPLICATION SHUTDOWN");
  sysLog_.SetFileLevel(-1);
  sysLog_.SetHostLevel(-1);
  sysLog_.SetLogFile("");
  sysLog_.SetHost("");
}

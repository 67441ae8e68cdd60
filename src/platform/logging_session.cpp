#include "platform/logging_session.h"

#include <filesystem>
#include <utility>

#include "platform/log_message.h"

std::string DefaultLogName(const TSystemTime& now) {
  return "OKTA" + DateTimeText(now, 5, 5, "T");
}

TLoggingSession::TLoggingSession(TSysLog& sysLog, TSnoopyWriter& snoopy,
                                 TCrashReporter& crashReporter, std::string desktopFolder)
    : sysLog_(sysLog),
      snoopy_(snoopy),
      crashReporter_(crashReporter),
      desktopFolder_(std::move(desktopFolder)) {}

std::string TLoggingSession::FilePath(const std::string& name, const char* extension) const {
  return (std::filesystem::path(desktopFolder_) / (name + extension)).string();
}

void TLoggingSession::Start(const TLoggingRequest& request) {
  if (request.snoopy) {
    snoopy_.StartRecording(FilePath(request.name, ".spy"));
  }
  if (request.crashReports) {
    crashReporter_.SetReportFile(FilePath(request.name, ".txt"));
    crashReporter_.SetMail(request.sendMail, request.mailAddress);
    if (request.reportNow) {
      crashReporter_.SaveStateReport();
    }
  }
  if (request.sysLog) {
    sysLog_.SetLogFile(FilePath(request.name, ".log"));
    sysLog_.SetFileLevel(request.level);
    sysLog_.SetHostLevel(request.level);
    sysLog_.SetHost(request.host);
    LogTrace("TMemoryForm.ButtonOKClick", sysLog_.FileMask());
  }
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
  LogMessage(kLevelInfo, "APPLICATION SHUTDOWN");
  sysLog_.SetFileLevel(-1);
  sysLog_.SetHostLevel(-1);
  sysLog_.SetLogFile("");
  sysLog_.SetHost("");
}

#pragma once

// What the logging dialog starts and the main menu stops: the system log to
// a file and a host, the traffic record and the crash reports, all on the
// desktop under one base name.

#include <QStringList>
#include <string>

#include "common/time_utils.h"
#include "platform/crash_report.h"
#include "platform/snoopy_writer.h"
#include "platform/sys_log.h"

class IUserPrompts;

struct TLoggingRequest {
  std::string name;  // base name of the files
  bool sysLog = true;
  int level = 7;
  std::string host;
  bool snoopy = true;
  bool crashReports = true;
  bool sendMail = false;
  std::string mailAddress = kDefaultSupportAddress;
  bool reportNow = true;
};

// "OKTA" and the compact date and time ("OKTA20240315T093005").
std::string DefaultLogName(const TSystemTime& now);

// The choices of the level list, translated: index = severity 0..7.
QStringList LogLevelTexts();

class TLoggingSession {
 public:
  // The desktop folder is created when the first recording starts.
  TLoggingSession(TSysLog& sysLog, TSnoopyWriter& snoopy, TCrashReporter& crashReporter,
                  std::string desktopFolder, IUserPrompts& prompts);

  // The dialog's OK. All or nothing: when the folder or one of the files
  // cannot be written the operator is warned, nothing is left recording and
  // the result is false.
  bool Start(const TLoggingRequest& request);
  // The menu entry that ends the recording.
  void Stop();
  // Module finalisation; the system log stays installed until its owner
  // removes it.
  void Shutdown();

  std::string FilePath(const std::string& name, const char* extension) const;

 private:
  // Warns that Path (a folder or a file) cannot be written; false.
  bool Refuse(const QString& message);

  TSysLog& sysLog_;
  TSnoopyWriter& snoopy_;
  TCrashReporter& crashReporter_;
  std::string desktopFolder_;
  IUserPrompts& prompts_;
};

#pragma once

// The program-wide objects that exist before the first window and after the
// last one. They are created in this order and handed to the windows from
// here: user settings (folders, registry pointer, "user.ini"), start log,
// system log, traffic recorder, crash reporter, the user-interface thread's
// reply buffer and the translation dictionary.

#include <memory>
#include <string>

#include "platform/crash_report.h"
#include "platform/registry_store.h"
#include "platform/snoopy_writer.h"
#include "platform/special_folders.h"
#include "platform/start_log.h"
#include "platform/sys_log.h"
#include "platform/translation.h"
#include "settings/folders.h"
#include "settings/user_ini.h"

class IUserPrompts;

// The start log below the local application data folder.
std::unique_ptr<TLog> CreateStartLog(const ISpecialFolders& special,
                                     TStartLogMode mode = TStartLogMode::Recreate);

class TProgramModules {
 public:
  TProgramModules(const std::string& programPath, IUserPrompts& prompts,
                  TUserIni::TEnvironment environment);
  // Module finalisation: recordings stopped, "APPLICATION SHUTDOWN", the
  // system log closed, then "user.ini" written for the last time.
  ~TProgramModules();
  TProgramModules(const TProgramModules&) = delete;
  TProgramModules& operator=(const TProgramModules&) = delete;

  const TFolders& Folders() const { return folders_; }
  TUserIni& UserIni() { return *userIni_; }
  TLog& StartLog() { return *startLog_; }
  TSysLog& SysLog() { return *sysLog_; }
  TSnoopyWriter& Snoopy() { return *snoopy_; }
  TCrashReporter& CrashReporter() { return *crashReporter_; }
  TTranslator& Translator() { return translator_; }

 private:
  TXdgSpecialFolders special_;
  TFolders folders_;
  TRegistryStore registry_;
  TTranslator translator_;
  std::unique_ptr<TUserIni> userIni_;
  std::unique_ptr<TLog> startLog_;
  std::unique_ptr<TSysLog> sysLog_;
  std::unique_ptr<TSnoopyWriter> snoopy_;
  std::unique_ptr<TCrashReporter> crashReporter_;
};

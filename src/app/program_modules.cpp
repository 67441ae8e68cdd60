/*
 * Builds the program-wide services in a fixed order and tears them down in reverse. The folders
 * come first, then user settings, the start log, the system log, the recorder and the crash
 * reporter. The system log is installed as the log target, and the translator is registered last.
 * The destructor unregisters and silences everything before the objects are reset.
 */
#include "app/program_modules.h"

#include "common/reply_buffer.h"
#include "platform/log_message.h"

std::unique_ptr<TLog> CreateStartLog(const ISpecialFolders& special, TStartLogMode mode) {
  std::string localAppData;
  std::string appData;
  // The return values of Lookup are not checked, so the log receives whatever strings the lookups
  // leave.
  special.Lookup(TSpecialFolder::LocalAppData, localAppData);
  special.Lookup(TSpecialFolder::AppData, appData);
  return std::make_unique<TLog>(localAppData, appData, TLocalClock{}, mode);
}

TProgramModules::TProgramModules(const std::string& programPath, IUserPrompts& prompts,
                                 TUserIni::TEnvironment environment)
    : folders_(ResolveFolders(programPath, special_)) {
  CreateFolders(folders_);
  userIni_ = std::make_unique<TUserIni>(folders_, registry_, prompts, std::move(environment));
  userIni_->Open();

  startLog_ = CreateStartLog(special_);

  sysLog_ = std::make_unique<TSysLog>(folders_.ProgramName, LocalHostName());
  InstallLogTarget(sysLog_.get());
  snoopy_ = std::make_unique<TSnoopyWriter>();
  crashReporter_ = std::make_unique<TCrashReporter>(folders_.ProgramName);
  crashReporter_->SetHook(&LogExceptionHook);
  crashReporter_->Install();

  ThreadReplyBuffer().SetReply({});
  SetProgramTranslator(&translator_);
}

TProgramModules::~TProgramModules() {
  SetProgramTranslator(nullptr);
  snoopy_->StopRecording();
  // Logged while the system log is still the installed target, so the shutdown line reaches it.
  LogMessage(kLevelInfo, "APPLICATION SHUTDOWN");
  sysLog_->SetFileLevel(-1);
  sysLog_->SetHostLevel(-1);
  sysLog_->SetLogFile({});
  sysLog_->SetHost({});
  crashReporter_->Uninstall();
  InstallLogTarget(nullptr);
  // Reset in reverse order of creation, with the user settings last.
  crashReporter_.reset();
  snoopy_.reset();
  sysLog_.reset();
  startLog_.reset();
  userIni_.reset();
}

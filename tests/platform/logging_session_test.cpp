/*
 * Tests TLoggingSession, which starts and stops a logging run in one folder. The run can include a
 * system log file, a snoopy traffic record and a crash report, sharing one base name with .log,
 * .spy and .txt endings. The fixtures wire the syslog writer, snoopy writer and crash reporter to
 * one fixed clock and scripted prompts, so file names and log lines are exact. Start must warn
 * once and leave nothing running when a file or folder cannot be written. Stop and Shutdown must
 * reset every part.
 */
#include "platform/logging_session.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "support/system_times.h"
#include "support/temp_folder.h"

namespace {

// Shared by every writer so that file names and log lines come out the same on every run.
TSystemTime FixedTime() {
  return TestTime(9, 30, 5, 0);
}

class LoggingSessionTest : public ::testing::Test {
 protected:
  TTempFolder desktop;
  TSysLog sysLog{"Trivalon", "pc42", [] { return FixedTime(); }};
  TSnoopyWriter snoopy{[] { return FixedTime(); }};
  TCrashReporter reporter{"Trivalon"};
  // Members are built in declaration order, so the writers exist before this target is installed
  // and before the session that uses them. They are destroyed in reverse order.
  TScopedLogTarget installed{&sysLog};
  TScriptedPrompts prompts;
  TLoggingSession session{sysLog, snoopy, reporter, desktop.Path().string(), prompts};

  // Reads the system log file that the session writes in the folder under the default name.
  std::string Log() { return ReadFileBytes(desktop.File("OKTA20240315T093005.log")); }
};

TEST(LoggingName, IsOktaWithTheCompactStamp) {
  EXPECT_EQ(DefaultLogName(FixedTime()), "OKTA20240315T093005");
}

TEST_F(LoggingSessionTest, StartRecordsEverythingOnTheDesktopAndStopEndsIt) {
  TLoggingRequest request;
  request.name = DefaultLogName(FixedTime());
  // The default request turns on the traffic record, crash report and system log, and both syslog
  // masks come out at 255, every bit of a byte set.
  session.Start(request);

  EXPECT_TRUE(snoopy.Recording());
  EXPECT_EQ(ReadFileBytes(desktop.File("OKTA20240315T093005.spy")), "\xFF");
  EXPECT_EQ(reporter.ReportFile(), desktop.File("OKTA20240315T093005.txt"));
  EXPECT_NE(ReadFileBytes(reporter.ReportFile()).find("state report"), std::string::npos);
  EXPECT_EQ(sysLog.FileMask(), 255);
  EXPECT_EQ(sysLog.HostMask(), 255);
  // Start itself writes exactly one trace line, carrying the mask value.
  EXPECT_EQ(Log(), "<014>Mar 15 09:30:05 pc42 Trivalon TMemoryForm.ButtonOKClick: 255\r\n");

  session.Stop();
  // Logged after Stop, so the unchanged file proves that the log file was released and the mask
  // cleared.
  LogMessage(0, "after the stop");
  EXPECT_FALSE(snoopy.Recording());
  EXPECT_EQ(sysLog.FileMask(), 0);
  EXPECT_EQ(sysLog.HostMask(), 0);
  EXPECT_EQ(sysLog.LogFile(), "");
  EXPECT_EQ(sysLog.Host(), "");
  EXPECT_EQ(reporter.ReportFile(), "");
  EXPECT_EQ(Log(), "<014>Mar 15 09:30:05 pc42 Trivalon TMemoryForm.ButtonOKClick: 255\r\n");
}

TEST_F(LoggingSessionTest, LevelZeroLeavesRunTimeErrorsOut) {
  TLoggingRequest request;
  request.name = DefaultLogName(FixedTime());
  // Level 0 with the other recorders off: the run-time error passed to the exception hook is not
  // written, while a level-0 message is.
  request.level = 0;
  request.snoopy = false;
  request.crashReports = false;
  session.Start(request);

  LogExceptionHook("std::bad_alloc", "Speicher voll");
  LogMessage(0, "emergency");
  EXPECT_EQ(Log(), "<008>Mar 15 09:30:05 pc42 Trivalon emergency\r\n");
  EXPECT_FALSE(snoopy.Recording());
  EXPECT_EQ(reporter.ReportFile(), "");
  // With snoopy off, its file is not even created.
  EXPECT_FALSE(std::filesystem::exists(desktop.File("OKTA20240315T093005.spy")));
}

TEST_F(LoggingSessionTest, ShutdownLogsItsLastLineThenStops) {
  TLoggingRequest request;
  request.name = DefaultLogName(FixedTime());
  session.Start(request);
  // Shutdown writes one last line before stopping, so a message sent after it is no longer
  // recorded.
  session.Shutdown();
  LogMessage(0, "after the end");
  EXPECT_FALSE(snoopy.Recording());
  EXPECT_EQ(Log(),
            "<014>Mar 15 09:30:05 pc42 Trivalon TMemoryForm.ButtonOKClick: 255\r\n"
            "<014>Mar 15 09:30:05 pc42 Trivalon APPLICATION SHUTDOWN\r\n");
}

TEST(LoggingLevels, ListTheEightSeveritiesInOrder) {
  // With the translator cleared, the German source texts are returned unchanged.
  SetProgramTranslator(nullptr);
  EXPECT_EQ(LogLevelTexts(),
            (QStringList{QStringLiteral("0 - Nur Notfälle"), QStringLiteral("1 - Alarmierungen"),
                         QStringLiteral("2 - Kritische Fehler"), QStringLiteral("3 - Fehler"),
                         QStringLiteral("4 - Warnungen"), QStringLiteral("5 - Hinweise"),
                         QStringLiteral("6 - Alle Informationen"),
                         QStringLiteral("7 - Debug-Informationen")}));
}

// A desktop folder that does not exist yet, as on a fresh account.
class LoggingDesktopTest : public ::testing::Test {
 protected:
  // Cleared here so that the German warning text checked below is not translated.
  LoggingDesktopTest() { SetProgramTranslator(nullptr); }

  TTempFolder home;
  // Sits two levels below an empty home folder, so Start has to create both of them.
  std::filesystem::path folder = home.Path() / "Schreibtisch" / "Protokolle";
  TSysLog sysLog{"Trivalon", "pc42", [] { return FixedTime(); }};
  TSnoopyWriter snoopy{[] { return FixedTime(); }};
  TCrashReporter reporter{"Trivalon"};
  TScopedLogTarget installed{&sysLog};
  TScriptedPrompts prompts;
  TLoggingSession session{sysLog, snoopy, reporter, folder.string(), prompts};
  // The immediately invoked lambda gives each test a request with only the name set; every other
  // field keeps its default.
  TLoggingRequest request = [] {
    TLoggingRequest r;
    r.name = "OKTA20240315T093005";
    return r;
  }();
};

TEST_F(LoggingDesktopTest, MissingDesktopFolderIsCreated) {
  EXPECT_TRUE(session.Start(request));
  EXPECT_TRUE(snoopy.Recording());
  EXPECT_TRUE(std::filesystem::exists(folder / "OKTA20240315T093005.spy"));
  EXPECT_TRUE(std::filesystem::exists(folder / "OKTA20240315T093005.log"));
  EXPECT_TRUE(prompts.asked.empty());
  session.Stop();
}

// Whatever cannot be written, the operator hears of it, nothing is left
// recording and the session says it did not start.
TEST_F(LoggingDesktopTest, UnwritableFolderOrFileRefusesTheStart) {
  namespace fs = std::filesystem;
  // In each case a folder sits where a file is needed, or a file where the folder is needed.
  // Snoopy, Crash and SysLog choose which parts the request asks for, and Named is the path the
  // warning must mention. In the last case only the system log is requested, so the blocked .log
  // alone must refuse the start.
  const struct {
    const char* Name;
    std::function<void()> Block;
    bool Snoopy;
    bool Crash;
    bool SysLog;
    std::string Named;  // in the warning
  } cases[] = {
      {"folder is a file",
       [this] {
         fs::create_directories(folder.parent_path());
         WriteFileBytes(folder, "");
       },
       true, true, true, folder.string()},
      {"traffic record", [this] { fs::create_directories(folder / "OKTA20240315T093005.spy"); },
       true, true, true, (folder / "OKTA20240315T093005.spy").string()},
      {"crash report", [this] { fs::create_directories(folder / "OKTA20240315T093005.txt"); }, true,
       true, true, (folder / "OKTA20240315T093005.txt").string()},
      {"system log only", [this] { fs::create_directories(folder / "OKTA20240315T093005.log"); },
       false, false, true, (folder / "OKTA20240315T093005.log").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one session and fixture, so the folder and the recorded prompts are reset
    // before each one.
    fs::remove_all(home.Path() / "Schreibtisch");
    prompts = TScriptedPrompts();
    c.Block();
    request.snoopy = c.Snoopy;
    request.crashReports = c.Crash;
    request.sysLog = c.SysLog;

    EXPECT_FALSE(session.Start(request));
    EXPECT_FALSE(snoopy.Recording());
    EXPECT_EQ(sysLog.FileMask(), 0);
    EXPECT_EQ(sysLog.LogFile(), "");
    EXPECT_EQ(reporter.ReportFile(), "");
    // Exactly one warning, with one beep, and it must name the blocked path and end with the
    // sentence saying logging was not started.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Warning);
    EXPECT_TRUE(prompts.asked[0].text.contains(QString::fromStdString(c.Named)));
    EXPECT_TRUE(prompts.asked[0].text.endsWith(
        QStringLiteral("Die Protokollierung wurde nicht gestartet.")));
    EXPECT_EQ(prompts.beeps, 1);
    // Trying the files leaves none behind.
    EXPECT_FALSE(fs::is_regular_file(folder / "OKTA20240315T093005.spy"));
    EXPECT_FALSE(fs::is_regular_file(folder / "OKTA20240315T093005.txt"));
  }
}

}  // namespace

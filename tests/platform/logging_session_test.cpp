#include "platform/logging_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/system_times.h"
#include "support/temp_folder.h"

namespace {

TSystemTime FixedTime() {
  return TestTime(9, 30, 5, 0);
}

class LoggingSessionTest : public ::testing::Test {
 protected:
  TTempFolder desktop;
  TSysLog sysLog{"Trivalon", "pc42", [] { return FixedTime(); }};
  TSnoopyWriter snoopy{[] { return FixedTime(); }};
  TCrashReporter reporter{"Trivalon"};
  TScopedLogTarget installed{&sysLog};
  TLoggingSession session{sysLog, snoopy, reporter, desktop.Path().string()};

  std::string Log() { return ReadFileBytes(desktop.File("OKTA20240315T093005.log")); }
};

TEST(LoggingName, IsOktaWithTheCompactStamp) {
  EXPECT_EQ(DefaultLogName(FixedTime()), "OKTA20240315T093005");
}

TEST_F(LoggingSessionTest, StartRecordsEverythingOnTheDesktopAndStopEndsIt) {
  TLoggingRequest request;
  request.name = DefaultLogName(FixedTime());
  session.Start(request);

  EXPECT_TRUE(snoopy.Recording());
  EXPECT_EQ(ReadFileBytes(desktop.File("OKTA20240315T093005.spy")), "\xFF");
  EXPECT_EQ(reporter.ReportFile(), desktop.File("OKTA20240315T093005.txt"));
  EXPECT_NE(ReadFileBytes(reporter.ReportFile()).find("state report"), std::string::npos);
  EXPECT_EQ(sysLog.FileMask(), 255);
  EXPECT_EQ(sysLog.HostMask(), 255);
  EXPECT_EQ(Log(), "<014>Mar 15 09:30:05 pc42 Trivalon TMemoryForm.ButtonOKClick: 255\r\n");

  session.Stop();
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
  request.level = 0;
  request.snoopy = false;
  request.crashReports = false;
  session.Start(request);

  LogExceptionHook("std::bad_alloc", "Speicher voll");
  LogMessage(0, "emergency");
  EXPECT_EQ(Log(), "<008>Mar 15 09:30:05 pc42 Trivalon emergency\r\n");
  EXPECT_FALSE(snoopy.Recording());
  EXPECT_EQ(reporter.ReportFile(), "");
  EXPECT_FALSE(std::filesystem::exists(desktop.File("OKTA20240315T093005.spy")));
}

TEST_F(LoggingSessionTest, ShutdownLogsItsLastLineThenStops) {
  TLoggingRequest request;
  request.name = DefaultLogName(FixedTime());
  session.Start(request);
  session.Shutdown();
  LogMessage(0, "after the end");
  EXPECT_FALSE(snoopy.Recording());
  EXPECT_EQ(Log(),
            "<014>Mar 15 09:30:05 pc42 Trivalon TMemoryForm.ButtonOKClick: 255\r\n"
            "<014>Mar 15 09:30:05 pc42 Trivalon APPLICATION SHUTDOWN\r\n");
}

}  // namespace

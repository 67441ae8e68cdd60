/*
 * Tests TCrashReporter on fatal errors and on reported exceptions. For each fatal case a forked
 * child installs a system log writing to a file and a reporter writing a report file, with
 * LogExceptionHook as its hook, then crashes. The parent checks that the child died by the
 * expected signal and that the report holds its header, class, message and a stack trace with at
 * least one frame. It also checks that the log holds the quoted class and message. Further tests
 * cover exceptions reported without ending the program, mailing, the state report, and that only
 * one reporter is installed at a time.
 */
#include "platform/crash_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sys_log.h"
#include "support/temp_folder.h"

namespace {

struct TCrashCase {
  const char* name;
  std::function<void()> crash;
  int signal;
  const char* className;
  const char* message;
  // Prefix matching serves the stack overflow case, whose fault address the test cannot fix in
  // advance.
  bool wholeMessage = true;  // else the message starts so
};

// The sanitizer build must see the real fault, not its own report of it.
__attribute__((no_sanitize("undefined"))) void WriteThroughNull() {
  // Both volatile, or the compiler drops the store as undefined.
  volatile int* volatile target = nullptr;
  *target = 1;
}

// Depth counts up from 0 and never meets -1. Because the value is volatile, the end test cannot be
// optimised away, so the recursion runs until the stack overflows.
volatile int recursionEnd = -1;

// Never ends; each level keeps a kilobyte on the stack.
int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == recursionEnd) {
    return 0;
  }
  // Using frame[0] after the call keeps each frame alive on the stack.
  return Recurse(depth + 1) + frame[0];
}

void Throw() {
  throw std::runtime_error("Kein Speicher");
}

// An exception leaving a noexcept function reaches std::terminate.
void ThrowUncaught() noexcept {
  Throw();
}

// The child crashes with a reporter installed that logs through a system
// log into a file, as the program does; the parent reads both files.
class CrashReportTest : public ::testing::TestWithParam<TCrashCase> {
 protected:
  // How the child ended.
  int RunCrashingChild(const std::function<void()>& crash) {
    const pid_t child = fork();
    // Only the child runs this branch. It must end by the crash or by _exit, so it never goes on
    // into the rest of the test run.
    if (child == 0) {
      alarm(30);  // a hanging handler ends the child instead of the test run
      TSysLog log("Trivalon", "pc42");
      log.SetLogFile(logFile);
      log.SetFileLevel(1);
      InstallLogTarget(&log);
      TCrashReporter reporter("Trivalon");
      reporter.SetReportFile(reportFile);
      reporter.SetHook(&LogExceptionHook);
      // Exit code 3 means the reporter could not install; the parent then fails on WIFSIGNALED and
      // prints the status.
      if (!reporter.Install()) {
        _exit(3);
      }
      crash();
      // Reached only if the crash did not end the process.
      _exit(4);
    }
    int status = 0;
    // Blocks until the child ends; status carries the terminating signal.
    waitpid(child, &status, 0);
    return status;
  }

  TTempFolder folder;
  std::string reportFile = folder.File("crash.txt");
  std::string logFile = folder.File("crash.log");
};

TEST_P(CrashReportTest, ReportsAndLogsThenEndsByTheSignal) {
  const TCrashCase& c = GetParam();
  const int status = RunCrashingChild(c.crash);

  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);

  const std::string report = ReadFileBytes(reportFile);
  EXPECT_NE(report.find("==== Trivalon error report ===="), std::string::npos) << report;
  EXPECT_NE(report.find(std::string("Exception class: ") + c.className), std::string::npos)
      << report;
  // For whole messages, the newline right after the message proves nothing else follows it.
  const char* end = c.wholeMessage ? "\n" : "";
  EXPECT_NE(report.find(std::string("Message: ") + c.message + end), std::string::npos) << report;
  const std::size_t trace = report.find("Stack trace:\n");
  ASSERT_NE(trace, std::string::npos) << report;
  EXPECT_NE(report.find("[0x", trace), std::string::npos) << "no frames: " << report;

  const std::string logged = ReadFileBytes(logFile);
  // The log line closes with a quote and CRLF when the message is whole.
  const std::string expected = std::string("Exception class=\"") + c.className + "\" message=\"" +
                               c.message + (c.wholeMessage ? "\"\r\n" : "");
  EXPECT_EQ(logged.substr(0, 5), "<009>") << logged;
  EXPECT_NE(logged.find(expected), std::string::npos) << logged;
}

// The last argument names each instantiation after its case, e.g.
// FatalErrors/CrashReportTest.ReportsAndLogsThenEndsByTheSignal/Abort.
INSTANTIATE_TEST_SUITE_P(
    FatalErrors, CrashReportTest,
    ::testing::Values(TCrashCase{"NullWrite", &WriteThroughNull, SIGSEGV, "SIGSEGV",
                                 "Segmentation fault at address 0x0000000000000000"},
                      TCrashCase{"StackOverflow", [] { Recurse(0); }, SIGSEGV, "SIGSEGV",
                                 "Segmentation fault at address 0x", false},
                      TCrashCase{"RaisedSignal", [] { raise(SIGFPE); }, SIGFPE, "SIGFPE",
                                 "Floating-point exception"},
                      TCrashCase{"Abort", [] { std::abort(); }, SIGABRT, "SIGABRT", "Aborted"},
                      TCrashCase{"UncaughtException", &ThrowUncaught, SIGABRT, "std::runtime_error",
                                 "Kein Speicher"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashReporter, ReportedExceptionLetsTheProgramGoOn) {
  TTempFolder folder;
  const std::string reportFile = folder.File("report.txt");
  TCrashReporter reporter("Trivalon");
  reporter.SetReportFile(reportFile);
  std::vector<std::string> hooked;
  reporter.SetHook([&](std::string_view className, std::string_view message) {
    hooked.push_back(ExceptionLogText(className, message));
  });
  std::vector<std::string> mailed;
  reporter.SetMailer([&](const std::string& address, const std::string& file) {
    mailed.push_back(address + " " + file);
    return true;
  });

  try {
    throw std::out_of_range("Index 12");
  } catch (...) {
    // ReportException writes the report and calls the hook, then returns, so the test goes on.
    reporter.ReportException(std::current_exception());
  }
  // Mail is enabled only after the first exception, so the mailer sees just the second report,
  // with the address and the report file path.
  reporter.SetMail(true, "service@example.com");
  try {
    throw 42;
  } catch (...) {
    reporter.ReportException(std::current_exception());
  }

  // An int carries no message, so its message is empty.
  EXPECT_EQ(hooked,
            (std::vector<std::string>{"Exception class=\"std::out_of_range\" message=\"Index 12\"",
                                      "Exception class=\"int\" message=\"\""}));
  EXPECT_EQ(mailed, std::vector<std::string>{"service@example.com " + reportFile});
  const std::string report = ReadFileBytes(reportFile);
  const std::size_t first = report.find("Exception class: std::out_of_range\nMessage: Index 12\n");
  const std::size_t second = report.find("Exception class: int\n");
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  // Both reports land in the same file, in the order they were reported.
  EXPECT_LT(first, second);
}

TEST(CrashReporter, StateReportNeedsAReportFile) {
  TTempFolder folder;
  TCrashReporter reporter("Trivalon");
  EXPECT_FALSE(reporter.SaveStateReport());
  reporter.SetReportFile(folder.File("state.txt"));
  ASSERT_TRUE(reporter.SaveStateReport());
  const std::string report = ReadFileBytes(folder.File("state.txt"));
  // rfind from position 0 tests that the file starts with the state header.
  EXPECT_EQ(report.rfind("==== Trivalon state report ====\n", 0), 0u) << report;
  EXPECT_EQ(report.find("Exception class"), std::string::npos);
  EXPECT_NE(report.find("Stack trace:\n"), std::string::npos);
}

TEST(CrashReporter, OnlyOneReporterIsInstalled) {
  TCrashReporter first("Trivalon");
  TCrashReporter second("Trivalon");
  ASSERT_TRUE(first.Install());
  // A second reporter is refused while the first is installed and accepted after Uninstall.
  EXPECT_FALSE(second.Install());
  first.Uninstall();
  EXPECT_TRUE(second.Install());
}

TEST(CrashLogText, QuotesClassAndMessage) {
  TLogRecorder recorder;
  TScopedLogTarget installed(&recorder);
  // Logs one entry to the installed target: the quoted text, paired with 1.
  LogExceptionHook("std::bad_alloc", "Speicher voll");
  EXPECT_EQ(recorder.Entries(),
            (std::vector<TLogRecorder::TEntry>{
                {1, "Exception class=\"std::bad_alloc\" message=\"Speicher voll\""}}));
}

}  // namespace

#pragma once

// The crash reporter: fatal signals, std::terminate and exceptions caught at
// the event loop produce a report with a stack trace and reach a hook (the
// program logs them). Fatal signals still end the process as they would
// have; a reported exception lets the program go on.

#include <array>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

inline constexpr const char* kDefaultSupportAddress = "support@kestrova.example";

// Called once per unhandled error with the exception's class (a signal's
// name for signals) and its message.
using TCrashHook = std::function<void(std::string_view className, std::string_view message)>;
// Hands a written report to the mail program; false when it could not be started.
using TReportMailer = std::function<bool(const std::string& address, const std::string& file)>;

// Exception class="<class>" message="<message>"
std::string ExceptionLogText(std::string_view className, std::string_view message);
// The program's hook: ExceptionLogText at level 1 to LogMessage.
void LogExceptionHook(std::string_view className, std::string_view message);
// Opens a new mail to Address with the file attached (xdg-email).
bool MailReportWithDesktop(const std::string& address, const std::string& file);

// Names foreign code running in our process (a library plug-in) in every
// report written until it is cleared with an empty text. Long texts are cut.
void SetCrashContext(std::string_view text);

class TCrashReporter {
 public:
  explicit TCrashReporter(std::string_view programName);
  ~TCrashReporter();
  TCrashReporter(const TCrashReporter&) = delete;
  TCrashReporter& operator=(const TCrashReporter&) = delete;

  // Takes over the fatal signals and std::terminate until Uninstall or
  // destruction. Only one reporter can be installed; false for a second.
  bool Install();
  void Uninstall();
  // Gives the calling thread a stack of its own for the signal handler, so
  // that a stack overflow in it is reported too. Install does this for its
  // own thread; other threads call it when they start.
  static void PrepareThread();

  void SetHook(TCrashHook hook);
  // Empty: reports go to the standard error output.
  void SetReportFile(const std::string& path);
  std::string ReportFile() const;
  void SetMail(bool send, const std::string& address);
  void SetMailer(TReportMailer mailer);

  // For an exception caught at the event loop: writes the report, calls the
  // hook, hands the report to the mailer when asked, and returns.
  void ReportException(std::exception_ptr error);
  // A report of the current stack without an error; false without a report
  // file or when it cannot be written.
  bool SaveStateReport();

  // Used by the signal and terminate handlers.
  void ReportFatal(const char* className, const char* message);

 private:
  void Report(const char* className, const char* message, bool mayMail);

  mutable std::mutex lock_;
  // Fixed buffers: the signal handler must read them without allocating.
  std::array<char, 4096> reportFile_{};
  std::array<char, 64> programName_{};
  TCrashHook hook_;
  bool sendMail_ = false;
  std::string mailAddress_;
  TReportMailer mailer_;
};

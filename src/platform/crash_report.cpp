/*
 * Turns fatal signals, std::terminate and exceptions handed in by the program into a text report
 * with a stack trace, written to a report file or the standard error output. The signal and
 * terminate handlers reach the installed reporter through an atomic pointer that Install sets.
 * They claim the report for a single thread and call ReportFatal, which skips the mutex;
 * ReportException and SaveStateReport take it. The text is built with raw write calls, hand-made
 * number and date formatting and fixed buffers. After a fatal report the default action is
 * restored and the signal raised again.
 */
#include "platform/crash_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/log_message.h"

namespace {

// The signals Install takes over; previousActions is indexed in the same order, so each saved
// action goes back to the signal it came from.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Derived from the array, so adding a signal also sizes previousActions and both install loops.
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// Frames captured per report; a deeper stack is cut to its innermost 64 frames.
constexpr int kMaxFrames = 64;
// The hook and the mailer are not safe in a signal handler; should one of
// them block on a lock the crashed thread held, this alarm still ends the
// process.
constexpr unsigned kFatalReportSeconds = 10;

// The reporter the handlers use; while it is null, a fatal signal only ends the process.
std::atomic<TCrashReporter*> installedReporter{nullptr};
// Kernel id of the thread writing a fatal report, zero while none has started; it is set once and
// never cleared, because the process ends after that report.
std::atomic<long> reportingThread{0};
// Actions in force before Install, put back by Uninstall.
struct sigaction previousActions[kSignalCount];
std::terminate_handler previousTerminate = nullptr;
// 64 KiB for each thread that calls PrepareThread.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
// Read by the signal handler: a fixed buffer, no allocation, no lock.
char crashContext[512] = {};

// The kernel's thread id, printed in the report and compared in EnterFatalReport to tell the
// reporting thread from the others.
long ThreadId() {
  return static_cast<long>(syscall(SYS_gettid));
}

// Copies at most 4095 bytes and always terminates, so a path that is too long is cut and the
// signal handler can still read it as a C string.
void Copy(std::array<char, 4096>& target, std::string_view text) {
  const std::size_t size = std::min(text.size(), target.size() - 1);
  std::memcpy(target.data(), text.data(), size);
  target[size] = '\0';
}

// Writes without allocating, so that the signal handler can use it.
class TRawWriter {
 public:
  explicit TRawWriter(int fd) : fd_(fd) {}

  void Text(const char* text) { Bytes(text, std::strlen(text)); }
  // Loops because write may take only part of the data. It gives up on the first failed or empty
  // write, so a report can end early but never spins on a broken descriptor.
  void Bytes(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = write(fd_, data, size);
      if (written <= 0) {
        return;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  // Collects the digits lowest first, pads with zeros up to Width, then reverses them. For
  // example, Decimal(7, 2) collects "7", pads to "70" and writes "07"; a value longer than Width
  // is written whole.
  void Decimal(uint64_t value, int width = 0) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count < width) {
      digits[count++] = '0';
    }
    char out[24];
    for (int i = 0; i < count; ++i) {
      out[i] = digits[count - 1 - i];
    }
    Bytes(out, static_cast<std::size_t>(count));
  }

 private:
  int fd_;
};

// Calendar date of a Unix day, by hand because gmtime_r may lock.
void CivilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  // Years are counted from March, so February ends the year: mp 0 gives month 3, and January and
  // February add one to the year. Day 0 traces to era 4, yoe 369, doy 306 and mp 10, hence day 1,
  // month 1 and year 369 + 1600 + 1 = 1970.
  z += 719468;
  // The subtraction makes the division round down for negative values as well, so such days fall
  // into the earlier era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

void WriteUtcTime(TRawWriter& out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t seconds = now.tv_sec;
  // Rounds down for times before 1970 too: seconds -1 gives day -1 and second of day 86399, that
  // is 23:59:59 of the day before.
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t secondOfDay = seconds - days * 86400;
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  out.Decimal(static_cast<uint64_t>(year), 4);
  out.Text("-");
  out.Decimal(month, 2);
  out.Text("-");
  out.Decimal(day, 2);
  out.Text(" ");
  out.Decimal(static_cast<uint64_t>(secondOfDay / 3600), 2);
  out.Text(":");
  out.Decimal(static_cast<uint64_t>(secondOfDay / 60 % 60), 2);
  out.Text(":");
  out.Decimal(static_cast<uint64_t>(secondOfDay % 60), 2);
  out.Text(" UTC");
}

// The heading says "error report" when ClassName is given and "state report" otherwise. A class
// with a null Message prints an empty message line.
void WriteReport(int fd, const char* programName, const char* className, const char* message) {
  TRawWriter out(fd);
  out.Text("==== ");
  out.Text(programName);
  out.Text(className != nullptr ? " error report ====\n" : " state report ====\n");
  out.Text("Process: ");
  out.Decimal(static_cast<uint64_t>(getpid()));
  out.Text(", thread ");
  out.Decimal(static_cast<uint64_t>(ThreadId()));
  out.Text("\nTime: ");
  WriteUtcTime(out);
  out.Text("\n");
  // An empty context leaves the Running line out.
  if (crashContext[0] != '\0') {
    out.Text("Running: ");
    out.Text(crashContext);
    out.Text("\n");
  }
  if (className != nullptr) {
    out.Text("Exception class: ");
    out.Text(className);
    out.Text("\nMessage: ");
    out.Text(message != nullptr ? message : "");
    out.Text("\n");
  }
  out.Text("Stack trace:\n");
  // Captured from here, so the innermost frames are the reporter's own functions and the handler.
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  // backtrace_symbols_fd writes the symbol lines straight to the descriptor, unlike
  // backtrace_symbols, which returns a malloc'd array.
  backtrace_symbols_fd(frames, count, fd);
  out.Text("\n");
}

// Opens the report file for appending, or gives the standard error output.
int OpenReport(const char* path, bool& opened) {
  opened = false;
  if (path[0] == '\0') {
    return STDERR_FILENO;
  }
  // O_APPEND keeps earlier reports in the same file; O_CLOEXEC keeps the descriptor out of
  // programs started later, such as the mail program.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A file that cannot be opened still gets the report written to the standard error output.
  // Opened stays false, so the caller neither closes that descriptor nor mails it.
  if (fd < 0) {
    return STDERR_FILENO;
  }
  opened = true;
  return fd;
}

// Serves as the class name of a signal report; a signal outside kFatalSignals gets generic text
// here and in SignalText.
const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "SIGNAL";
  }
}

const char* SignalText(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGBUS:
      return "Bus error";
    case SIGFPE:
      return "Floating-point exception";
    case SIGILL:
      return "Illegal instruction";
    case SIGABRT:
      return "Aborted";
    default:
      return "Fatal signal";
  }
}

// Text building without allocation: appends to a fixed buffer.
void Append(char* buffer, std::size_t size, const char* text) {
  // Appends after the existing terminator, so Buffer must already hold a terminated string. Text
  // that does not fit is cut, keeping room for the terminator: with Size 8 and "abc" already
  // there, appending "defgh" stores "abcdefg".
  const std::size_t used = std::strlen(buffer);
  std::size_t i = 0;
  while (text[i] != '\0' && used + i + 1 < size) {
    buffer[used + i] = text[i];
    ++i;
  }
  buffer[used + i] = '\0';
}

// Every nibble is printed, so the width depends only on the pointer size: on a 64-bit build 0x1f
// becomes 0x000000000000001f.
void AppendHex(char* buffer, std::size_t size, uintptr_t value) {
  char hex[2 + 2 * sizeof value + 1];
  hex[0] = '0';
  hex[1] = 'x';
  for (std::size_t i = 0; i < 2 * sizeof value; ++i) {
    hex[2 + i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof value - 1 - i))) & 0xF];
  }
  hex[sizeof hex - 1] = '\0';
  Append(buffer, size, hex);
}

// A second fault while reporting must still end the process: on the same
// thread at once, on another thread once the first report is done.
bool EnterFatalReport() {
  long expected = 0;
  const long self = ThreadId();
  // On failure compare_exchange leaves the current holder in Expected, which tells a re-entry on
  // this thread from a fault on another.
  if (reportingThread.compare_exchange_strong(expected, self)) {
    return true;
  }
  if (expected == self) {
    return false;
  }
  // The loop sends the thread back to wait after any handled signal wakes pause; the first
  // report's DieBy or the alarm ends the process.
  for (;;) {
    pause();
  }
}

// Restores the default action and unblocks the signal, since a blocked signal would only stay
// pending after raise. The default action then ends the process as if no handler had been set;
// _exit with 128 plus the signal number follows in case raise returns.
void DieBy(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  // Armed before anything that can block, so a hang while claiming or writing the report still
  // ends the process.
  alarm(kFatalReportSeconds);
  TCrashReporter* reporter = installedReporter.load();
  // With no reporter, or after a second fault on the reporting thread, nothing more is written.
  if (reporter == nullptr || !EnterFatalReport()) {
    DieBy(signal);
  }
  // A fault gives, for example, "Segmentation fault at address 0x0000000000000010" on a 64-bit
  // build; SIGABRT and signals sent with kill or raise get the text alone.
  char message[128] = {};
  Append(message, sizeof message, SignalText(signal));
  // Only a fault sent by the kernel has an address.
  if (signal != SIGABRT && info != nullptr && info->si_code > 0) {
    Append(message, sizeof message, " at address ");
    AppendHex(message, sizeof message, reinterpret_cast<uintptr_t>(info->si_addr));
  }
  // The signal's short name takes the place of the exception class.
  reporter->ReportFatal(SignalName(signal), message);
  DieBy(signal);
}

// Rethrows the stored exception to inspect it: a std::exception gives its type and what().
// Anything else gives only the type the C++ runtime reports, and Message keeps what it held; a
// null pointer gives "unknown".
void DescribeException(std::exception_ptr error, std::string& className, std::string& message) {
  if (!error) {
    className = "unknown";
    return;
  }
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    className = trace_detail::ClassName(typeid(e));
    message = e.what();
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    className = type != nullptr ? trace_detail::ClassName(*type) : "unknown";
  }
}

[[noreturn]] void OnTerminate() {
  TCrashReporter* reporter = installedReporter.load();
  // The alarm is armed only once this thread holds the report.
  if (reporter != nullptr && EnterFatalReport()) {
    alarm(kFatalReportSeconds);
    // Defaults for terminate with no exception in flight, such as a direct std::terminate call;
    // with one in flight, its class and message replace both.
    std::string className = "std::terminate";
    std::string message = "terminate called without an active exception";
    if (std::exception_ptr error = std::current_exception()) {
      message.clear();
      DescribeException(error, className, message);
    }
    reporter->ReportFatal(className.c_str(), message.c_str());
  }
  // Already reported: the abort must not be reported a second time.
  DieBy(SIGABRT);
  std::abort();
}

}  // namespace

void SetCrashContext(std::string_view text) {
  // The first byte last: a report written meanwhile sees the old text, an
  // empty one or the new one, never a mixture without its end.
  crashContext[0] = '\0';
  // For example, "abc" copies "bc" into bytes 1 and 2 and terminates at byte 3, then stores "a"
  // after the fence. Empty text leaves byte 0 cleared, and text over 511 bytes is cut to 511.
  const std::size_t length = std::min(text.size(), sizeof crashContext - 1);
  if (length > 1) {
    std::memcpy(crashContext + 1, text.data() + 1, length - 1);
  }
  crashContext[length] = '\0';
  if (length > 0) {
    // Keeps the compiler from moving the first-byte store ahead of the copy, so a signal handler
    // on this thread cannot see that order.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    crashContext[0] = text[0];
  }
}

// For example, class std::runtime_error and message "bad" give: Exception
// class="std::runtime_error" message="bad".
std::string ExceptionLogText(std::string_view className, std::string_view message) {
  std::string text = "Exception class=\"";
  text += className;
  text += "\" message=\"";
  text += message;
  text += "\"";
  return text;
}

void LogExceptionHook(std::string_view className, std::string_view message) {
  LogMessage(kLevelAlert, ExceptionLogText(className, message));
}

bool MailReportWithDesktop(const std::string& address, const std::string& file) {
  // Starts xdg-email detached and returns at once; true means only that the program started, not
  // that mail was sent.
  return QProcess::startDetached(
      "xdg-email", {"--attach", QString::fromStdString(file), QString::fromStdString(address)});
}

// Names longer than 63 bytes are cut, and the zero-initialised array supplies the terminator.
// Without SetMailer the desktop mail program is used.
TCrashReporter::TCrashReporter(std::string_view programName) : mailer_(&MailReportWithDesktop) {
  const std::size_t size = std::min(programName.size(), programName_.size() - 1);
  std::memcpy(programName_.data(), programName.data(), size);
}

TCrashReporter::~TCrashReporter() {
  // Does nothing unless this reporter is the installed one, so destroying a spare reporter leaves
  // the handlers alone.
  Uninstall();
}

bool TCrashReporter::Install() {
  TCrashReporter* expected = nullptr;
  // Installing the same reporter again returns true without installing twice; another reporter
  // gets false and nothing changes.
  if (!installedReporter.compare_exchange_strong(expected, this)) {
    return expected == this;
  }
  // The first backtrace loads the unwinder, which allocates; do it now and
  // not inside a signal handler.
  void* frames[2];
  backtrace(frames, 2);

  PrepareThread();

  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  // SA_ONSTACK runs the handler on the stack from PrepareThread. SA_RESETHAND restores the default
  // action when the handler is entered, so a second fault of the same kind ends the process
  // directly.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kFatalSignals[i], &action, &previousActions[i]);
  }
  previousTerminate = std::set_terminate(&OnTerminate);
  return true;
}

void TCrashReporter::Uninstall() {
  if (installedReporter.load() != this) {
    return;
  }
  // The pointer is cleared only after the old actions are back, so a signal arriving during the
  // restore still finds this reporter.
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kFatalSignals[i], &previousActions[i], nullptr);
  }
  std::set_terminate(previousTerminate);
  installedReporter.store(nullptr);
}

void TCrashReporter::PrepareThread() {
  // Lives as long as the thread; a stack overflow leaves no stack for the handler.
  struct TAlternateStack {
    TAlternateStack() : memory(std::make_unique<char[]>(kAlternateStackSize)) {
      stack_t stack{};
      stack.ss_sp = memory.get();
      stack.ss_size = kAlternateStackSize;
      sigaltstack(&stack, nullptr);
    }
    // The destructor body runs before Memory is freed, so at thread exit the stack is switched off
    // before its memory goes.
    ~TAlternateStack() {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    std::unique_ptr<char[]> memory;
  };
  // The thread_local object is built on the thread's first call only, so later calls neither
  // allocate nor replace the stack.
  thread_local TAlternateStack stack;
}

void TCrashReporter::SetHook(TCrashHook hook) {
  std::lock_guard guard(lock_);
  hook_ = std::move(hook);
}

void TCrashReporter::SetReportFile(const std::string& path) {
  std::lock_guard guard(lock_);
  // Kept in the fixed buffer, cut to 4095 bytes.
  Copy(reportFile_, path);
}

std::string TCrashReporter::ReportFile() const {
  std::lock_guard guard(lock_);
  return reportFile_.data();
}

void TCrashReporter::SetMail(bool send, const std::string& address) {
  std::lock_guard guard(lock_);
  sendMail_ = send;
  mailAddress_ = address;
}

void TCrashReporter::SetMailer(TReportMailer mailer) {
  std::lock_guard guard(lock_);
  mailer_ = std::move(mailer);
}

void TCrashReporter::Report(const char* className, const char* message, bool mayMail) {
  bool opened = false;
  // Runs with the mutex held from ReportException and without it from ReportFatal. The file is
  // closed before the hook and mailer run, so the mailer attaches a complete report. The hook runs
  // even when writing failed, and mail goes out only when the report reached a file.
  const int fd = OpenReport(reportFile_.data(), opened);
  WriteReport(fd, programName_.data(), className, message);
  if (opened) {
    close(fd);
  }
  if (hook_) {
    hook_(className, message);
  }
  if (mayMail && opened && sendMail_ && mailer_) {
    mailer_(mailAddress_, reportFile_.data());
  }
}

// No lock: the thread that crashed may hold it.
void TCrashReporter::ReportFatal(const char* className, const char* message) {
  Report(className, message, true);
}

void TCrashReporter::ReportException(std::exception_ptr error) {
  std::string className;
  std::string message;
  DescribeException(std::move(error), className, message);
  // The exception is described before locking, so the rethrow and the string building happen
  // outside the mutex.
  std::lock_guard guard(lock_);
  // A hook or mailer that throws must not turn a reported error into a crash.
  try {
    Report(className.c_str(), message.c_str(), true);
  } catch (...) {
  }
}

bool TCrashReporter::SaveStateReport() {
  std::lock_guard guard(lock_);
  // Unlike Report, this never falls back to the standard error output and calls neither the hook
  // nor the mailer; the null class gives the "state report" heading.
  if (reportFile_[0] == '\0') {
    return false;
  }
  bool opened = false;
  const int fd = OpenReport(reportFile_.data(), opened);
  if (!opened) {
    return false;
  }
  WriteReport(fd, programName_.data(), nullptr, nullptr);
  close(fd);
  return true;
}

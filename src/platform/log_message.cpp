/*
 * Routes log text through one process-wide target pointer that is guarded by a shared mutex.
 * InstallLogTarget swaps the pointer under an exclusive lock. LogMessage and LogWanted call into
 * the target under a shared lock, so a swap waits until every running call has finished.
 * TLogRecorder is a target that keeps its entries in a vector behind its own mutex. The
 * trace_detail helpers turn single values into text, and TraceText joins a name with those texts.
 */
#include "platform/log_message.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <shared_mutex>

namespace {

// Readers hold the lock while they write, so InstallLogTarget can promise
// that the previous target is idle once it returns.
std::shared_mutex targetLock;
ILogTarget* currentTarget = nullptr;

// Plain notation between 1E-5 and 1E15, as people read trace values.
constexpr int kLowestPlainExponent = -5;
constexpr int kFirstScientificExponent = 15;

// Starts from to_chars' shortest round-trip scientific form, splits it into sign, bare digits and
// exponent, then reassembles. For 1234.5, "1.2345e+03" gives digits 12345 and exponent 3, so the
// point goes after 4 digits: "1234.5". For 0.00012, "1.2e-04" gives "0." plus three zeros plus
// "12". For 1500, "1.5e+03" is padded to "1500". For 1e20 the output is "1E20".
template <typename F>
std::string ShortestGeneral(F value) {
  if (std::isnan(value)) {
    return "NAN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-INF" : "INF";
  }
  if (value == 0) {
    return "0";  // also for -0
  }
  char buffer[128];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out;
  if (text.front() == '-') {
    out = "-";
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') {
      digits += c;
    }
  }
  std::string_view exponentText = text.substr(e + 1);
  // from_chars rejects a leading '+', so it is stripped before parsing; a '-' is kept and parsed.
  if (!exponentText.empty() && exponentText.front() == '+') {
    exponentText.remove_prefix(1);
  }
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  const auto count = static_cast<int>(digits.size());
  if (exponent >= kLowestPlainExponent && exponent < kFirstScientificExponent) {
    if (exponent < 0) {
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (count <= exponent + 1) {
      out += digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
      const auto point = static_cast<std::size_t>(exponent + 1);
      out += digits.substr(0, point) + "." + digits.substr(point);
    }
  } else {
    out += digits.substr(0, 1);
    if (count > 1) {
      out += "." + digits.substr(1);
    }
    out += "E" + std::to_string(exponent);
  }
  return out;
}

}  // namespace

ILogTarget* InstallLogTarget(ILogTarget* target) {
  std::unique_lock guard(targetLock);
  ILogTarget* previous = currentTarget;
  currentTarget = target;
  return previous;
}

void LogMessage(int level, std::string_view text) {
  // Several threads can be inside Write at once under the shared lock, so a target must handle
  // concurrent calls; TLogRecorder does this with its own mutex.
  std::shared_lock guard(targetLock);
  if (currentTarget != nullptr) {
    currentTarget->Write(level, text);
  }
}

bool LogWanted(int level) {
  std::shared_lock guard(targetLock);
  // The target may change between this check and a later LogMessage; LogMessage checks for null
  // again itself.
  return currentTarget != nullptr && currentTarget->Accepts(level);
}

void TLogRecorder::Write(int level, std::string_view text) {
  std::lock_guard guard(lock_);
  // Copies the text because the caller's view need not outlive the call.
  entries_.push_back({level, std::string(text)});
}

std::vector<TLogRecorder::TEntry> TLogRecorder::Entries() const {
  std::lock_guard guard(lock_);
  // Returns a copy taken under the lock, so the caller can read it while other threads keep
  // writing.
  return entries_;
}

std::vector<std::string> TLogRecorder::Texts(int level) const {
  std::lock_guard guard(lock_);
  std::vector<std::string> texts;
  for (const TEntry& entry : entries_) {
    if (entry.level == level) {
      texts.push_back(entry.text);
    }
  }
  return texts;
}

void TLogRecorder::Clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

namespace trace_detail {

std::string IntegerText(long long value) {
  return std::to_string(value);
}
std::string UnsignedText(unsigned long long value) {
  return std::to_string(value);
}
std::string FloatText(double value) {
  return ShortestGeneral(value);
}
std::string FloatText(float value) {
  return ShortestGeneral(value);
}
std::string FloatText(long double value) {
  return ShortestGeneral(value);
}

std::string CharText(char32_t codePoint) {
  const int code = CodePointToAnsi(codePoint);
  // A negative result from CodePointToAnsi means the code page has no such character.
  return std::string(1, code < 0 ? '?' : static_cast<char>(code));
}

std::string ClassName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, which the unique_ptr releases with free; on a
  // nonzero status the raw type name is returned instead.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace trace_detail

std::string TraceText(std::string_view name, const std::vector<std::string>& args) {
  // For the name "TLoop.Run" with the arguments "1" and "x" the result is "TLoop.Run: 1, x"; with
  // no arguments it is the name alone.
  std::string text(name);
  for (std::size_t i = 0; i < args.size(); ++i) {
    text += i == 0 ? ": " : ", ";
    text += args[i];
  }
  return text;
}

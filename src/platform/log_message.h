#pragma once

// LogMessage and LogTrace are called from every part of the program and from
// both threads. They write to whatever target is installed (the system log
// in the program, a recorder in tests); with none installed they do nothing.

#include <QByteArray>
#include <QChar>
#include <QMetaObject>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "common/ansi.h"

// Syslog severities.
inline constexpr int kLevelEmergency = 0;
inline constexpr int kLevelAlert = 1;
inline constexpr int kLevelCritical = 2;
inline constexpr int kLevelError = 3;
inline constexpr int kLevelWarning = 4;
inline constexpr int kLevelNotice = 5;
inline constexpr int kLevelInfo = 6;
inline constexpr int kLevelDebug = 7;
inline constexpr int kTraceLevel = kLevelInfo;

class ILogTarget {
 public:
  virtual ~ILogTarget() = default;
  // Text is Windows-1252.
  virtual void Write(int level, std::string_view text) = 0;
  // False when a message of this level would go nowhere; lets LogTrace skip
  // formatting its arguments.
  virtual bool Accepts(int level) const {
    (void)level;
    return true;
  }
};

// Installs the target behind LogMessage and LogTrace (nullptr drops every
// message) and returns the previous one. Once it returns, no call into the
// previous target is running any more, so the caller may destroy it.
ILogTarget* InstallLogTarget(ILogTarget* target);

void LogMessage(int level, std::string_view text);
bool LogWanted(int level);

// Installs a target for the lifetime of the object and restores the previous one.
class TScopedLogTarget {
 public:
  explicit TScopedLogTarget(ILogTarget* target) : previous_(InstallLogTarget(target)) {}
  ~TScopedLogTarget() { InstallLogTarget(previous_); }
  TScopedLogTarget(const TScopedLogTarget&) = delete;
  TScopedLogTarget& operator=(const TScopedLogTarget&) = delete;

 private:
  ILogTarget* previous_;
};

// Keeps every message; for tests that check what a unit logged.
class TLogRecorder : public ILogTarget {
 public:
  struct TEntry {
    int level = 0;
    std::string text;
    friend bool operator==(const TEntry&, const TEntry&) = default;
  };

  void Write(int level, std::string_view text) override;
  std::vector<TEntry> Entries() const;
  // Texts of the messages of one level, in order.
  std::vector<std::string> Texts(int level) const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<TEntry> entries_;
};

namespace trace_detail {

std::string IntegerText(long long value);
std::string UnsignedText(unsigned long long value);
std::string FloatText(double value);
std::string FloatText(float value);
std::string FloatText(long double value);
// The Windows-1252 character, or '?' when the code page has none.
std::string CharText(char32_t codePoint);
// Readable C++ name of a type ("TLoop", "std::runtime_error").
std::string ClassName(const std::type_info& type);

template <typename>
inline constexpr bool kUnsupported = false;

}  // namespace trace_detail

// The text of one trace argument: integers in decimal, booleans as "0" or
// "1", characters as themselves, floating-point values in their shortest
// general form, texts unchanged, objects and classes by their class name,
// variants by their text form.
template <typename T>
std::string TraceArgText(const T& value) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return value ? "1" : "0";
  } else if constexpr (std::is_same_v<D, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_same_v<D, char16_t> || std::is_same_v<D, char32_t> ||
                       std::is_same_v<D, wchar_t>) {
    return trace_detail::CharText(static_cast<char32_t>(value));
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return trace_detail::IntegerText(value);
  } else if constexpr (std::is_integral_v<D>) {
    return trace_detail::UnsignedText(value);
  } else if constexpr (std::is_enum_v<D>) {
    return TraceArgText(static_cast<std::underlying_type_t<D>>(value));
  } else if constexpr (std::is_floating_point_v<D>) {
    return trace_detail::FloatText(value);
  } else if constexpr (std::is_pointer_v<T> &&
                       (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)) {
    return value != nullptr ? std::string(value) : std::string();
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<D, QString>) {
    return QStringToAnsi(value);
  } else if constexpr (std::is_same_v<D, QChar>) {
    return trace_detail::CharText(value.unicode());
  } else if constexpr (std::is_same_v<D, QByteArray>) {
    return value.toStdString();
  } else if constexpr (std::is_same_v<D, QVariant>) {
    return QStringToAnsi(value.toString());
  } else if constexpr (std::is_same_v<D, std::filesystem::path>) {
    return Utf8ToAnsi(value.string());
  } else if constexpr (std::is_same_v<D, std::type_info>) {
    return trace_detail::ClassName(value);
  } else if constexpr (std::is_pointer_v<D> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, QMetaObject>) {
    return value != nullptr ? std::string(value->className()) : std::string();
  } else if constexpr (std::is_pointer_v<D> &&
                       std::is_polymorphic_v<std::remove_cv_t<std::remove_pointer_t<D>>>) {
    return value != nullptr ? trace_detail::ClassName(typeid(*value)) : std::string();
  } else if constexpr (std::is_polymorphic_v<D>) {
    return trace_detail::ClassName(typeid(value));
  } else {
    static_assert(trace_detail::kUnsupported<T>, "no trace form for this argument type");
  }
}

// Name, and when there are arguments ": " and the arguments joined by ", ".
std::string TraceText(std::string_view name, const std::vector<std::string>& args);

template <typename... A>
std::string FormatTrace(std::string_view name, const A&... args) {
  return TraceText(name, std::vector<std::string>{TraceArgText(args)...});
}

// Trace names are "<Class>.<Operation>".
template <typename... A>
void LogTrace(std::string_view name, const A&... args) {
  if (LogWanted(kTraceLevel)) {
    LogMessage(kTraceLevel, FormatTrace(name, args...));
  }
}

#pragma once

// The measurement window's action list: the action rules of the settings
// turned into rows, each row pointing to the call that does its work, so that
// one thing is done at most once per measurement however many rules ask for
// it.

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/program_settings.h"

class TPlugin;
class TPluginRunner;

enum TActionKind : int {
  kActionKeep = 1,
  kActionKeepShow = 2,
  kActionPrintPage = 3,
  kActionPrintList = 4,
  kActionPrintFamily = 5,
  kActionPlugin = 6,
};

struct TActionCall {
  int Kind = 0;
  std::unique_ptr<TPlugin> Plugin;  // kind 6 only
  // Cleared for every measurement.
  bool Done = false;
};

struct TActionRule {
  int Kind = 0;
  int Condition = 0;  // 0 IO and NIO, 1 only NIO, 2 only IO
  int Frequency = 1;  // 0 never, n every n-th measurement
  int CallIndex = 0;
  // The kind's caption on the first row of its call, a ditto mark after.
  QString Caption;
  bool Icon = false;
  // "%0:s bei %1:s"
  QString When;

  // For a measurement with this result (0 = IO) that is the count-th of its
  // instrument since the start.
  bool Applies(int result, int count) const;
};

class TActionList {
 public:
  TActionList();
  ~TActionList();

  // Builds the rows and calls from the rules (only active ones count).
  // PluginFolder is UTF-8 with a trailing '/'; Runner starts the script and
  // executable plug-ins (none: they are not started).
  void Setup(const std::vector<TActionRec>& rules, const std::string& pluginFolder,
             TPluginRunner* runner);
  // Frees rows, calls and their plug-ins.
  void Clear();

  const std::vector<TActionRule>& Rules() const { return rules_; }
  std::vector<TActionCall>& Calls() { return calls_; }
  const std::vector<TActionCall>& Calls() const { return calls_; }
  // A row of kind 1 or 2 exists.
  bool KeepsProtocols() const { return keeps_; }
  // "Aktionen (%d)"
  QString PageCaption() const;
  void ClearDone();

 private:
  std::vector<TActionRule> rules_;
  std::vector<TActionCall> calls_;
  bool keeps_ = false;
};

// The rule used when the settings hold none: active, IO and NIO, every
// measurement, no printing, keep the protocol, no plug-ins.
TActionRec DefaultActionRule();
// "Nie", "Jedes mal", "Jedes %d. mal"
QString FrequencyText(int frequency);
// "IO und NIO", "NIO", "IO"
QString ConditionText(int condition);
// The caption of a kind; for 6 with the plug-in's file name.
QString ActionCaption(int kind, const QString& pluginName = QString());
// The message of a start without any rule that keeps protocols: "Es werden
// KEINE Messprotokolle gespeichert!"
QString NoProtocolsKeptText();

// The items of an "Execute" text: separated by commas, blanks around an item
// dropped, an item in double quotes taken as it is ("" for a quote inside).
// Empty items are left out.
std::vector<std::string> SplitExecute(std::string_view text);
// The "Execute" text of Items; an item holding a comma, a quote or a blank
// is quoted, so that SplitExecute gives it back whole.
std::string JoinExecute(const std::vector<std::string>& items);
// The UTF-8 path, relative to the plug-in folder, of an "Execute" item
// (Windows-1252; settings written on Windows may separate folders with '\').
std::string ExecuteItemPath(const std::string& item);

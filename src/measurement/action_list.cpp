/*
 * Turns the action rules of the settings into the rows and calls of TActionList, and supplies the
 * texts that caption them and the reading and writing of "Execute" plug-in lists. Setup makes one
 * pass per built-in kind over the rules, then one pass per distinct plug-in item. Each kind or
 * plug-in that some rule asks for gets a single TActionCall, and every matching row holds that
 * call's index. The first matching row carries the caption and the others a ditto mark.
 * JoinExecute quotes any item that SplitExecute would otherwise cut at a comma or trim.
 */
#include "measurement/action_list.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "common/ansi.h"
#include "measurement/plugin.h"
#include "platform/log_message.h"
#include "platform/translation.h"

namespace {

// "%0:s", "%1:s" ... replaced in one scan, so that an argument holding a
// marker is not replaced again.
QString FormatIndexed(const QString& pattern, std::initializer_list<QString> args) {
  // Only single-digit markers are recognised; a marker whose index has no argument is copied
  // literally. Example: "%0:s bei %1:s" with "Jedes mal" and "NIO" gives "Jedes mal bei NIO".
  const std::vector<QString> values(args);
  QString out;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    // The test i + 3 < size requires a type letter after the colon, so a trailing "%0:" is copied
    // as it is.
    if (pattern[i] == QLatin1Char('%') && i + 3 < pattern.size() && pattern[i + 1].isDigit() &&
        pattern[i + 2] == QLatin1Char(':')) {
      const auto n = static_cast<std::size_t>(pattern[i + 1].digitValue());
      if (n < values.size()) {
        out += values[n];
        // Together with the loop's ++i this skips '%', the digit, ':' and the type letter.
        i += 3;  // the type letter
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// One pass of SetupActionList: the kind it adds and the rule field and value
// that select a rule for it.
struct TPass {
  int Kind;
  // Pointer to member that selects whether the pass tests Storage or Printing against Value.
  int TActionRec::*Field;
  int Value;
};

// Keeping first, then printing in the order list, page, family.
constexpr std::array<TPass, 5> kPasses = {{
    {kActionKeep, &TActionRec::Storage, 1},
    {kActionKeepShow, &TActionRec::Storage, 2},
    {kActionPrintList, &TActionRec::Printing, 1},
    {kActionPrintPage, &TActionRec::Printing, 2},
    {kActionPrintFamily, &TActionRec::Printing, 3},
}};

// A rule with a condition outside 0..2 has no results it applies to, so it
// adds nothing rather than guessing one.
bool Usable(const TActionRec& rule) {
  return rule.Active && rule.Selection >= 0 && rule.Selection <= 2;
}

bool ListHas(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Frequency 0 or below never fires. Otherwise the row fires on counts divisible by it: with
// Frequency 3 it fires on counts 3, 6 and 9, and also on count 0.
bool TActionRule::Applies(int result, int count) const {
  if (Frequency <= 0 || count % Frequency != 0) {
    return false;
  }
  switch (Condition) {
    case 0:
      return true;
    case 1:
      return result != 0;
    case 2:
      return result == 0;
    default:
      return false;
  }
}

TActionList::TActionList() = default;
TActionList::~TActionList() = default;

void TActionList::Clear() {
  rules_.clear();
  calls_.clear();
  keeps_ = false;
}

void TActionList::ClearDone() {
  for (TActionCall& call : calls_) {
    call.Done = false;
  }
}

QString TActionList::PageCaption() const {
  return Translate(QStringLiteral("Aktionen (%d)"))
      .replace(QStringLiteral("%d"), QString::number(rules_.size()));
}

void TActionList::Setup(const std::vector<TActionRec>& rules, const std::string& pluginFolder,
                        TPluginRunner* runner) {
  LogTrace("TSampleForm.SetupActionList");
  // Clearing first frees the plug-ins of the previous setup before new ones are created.
  Clear();
  // Adds a row for Rule; the first row of a call carries its caption.
  const auto addRow = [this](const TActionRec& rule, int kind, int callIndex, bool first,
                             const QString& caption) {
    TActionRule row;
    row.Kind = kind;
    row.Condition = rule.Selection;
    // A negative Sequence is stored as 0, which Applies treats as never.
    row.Frequency = std::max(rule.Sequence, 0);
    row.CallIndex = callIndex;
    row.Caption = first ? caption : QStringLiteral("\"");
    row.Icon = first;
    row.When = FormatIndexed(Translate(QStringLiteral("%0:s bei %1:s")),
                             {FrequencyText(row.Frequency), ConditionText(row.Condition)});
    rules_.push_back(std::move(row));
  };

  for (const TPass& pass : kPasses) {
    // The call is created only when a rule matches, so a kind that no rule asks for has no call.
    // One rule can give a keep row, a print row and one row per plug-in item.
    int callIndex = -1;
    for (const TActionRec& rule : rules) {
      if (!Usable(rule) || rule.*pass.Field != pass.Value) {
        continue;
      }
      const bool first = callIndex < 0;
      if (first) {
        callIndex = static_cast<int>(calls_.size());
        calls_.emplace_back().Kind = pass.Kind;
      }
      addRow(rule, pass.Kind, callIndex, first, ActionCaption(pass.Kind));
      if (pass.Kind == kActionKeep || pass.Kind == kActionKeepShow) {
        keeps_ = true;
      }
    }
  }

  // Distinct items over all usable rules, kept in the order they are first seen.
  std::vector<std::string> plugins;
  for (const TActionRec& rule : rules) {
    if (Usable(rule)) {
      for (std::string& item : SplitExecute(rule.Execute)) {
        if (!ListHas(plugins, item)) {
          plugins.push_back(std::move(item));
        }
      }
    }
  }
  for (const std::string& plugin : plugins) {
    const std::string path = ExecuteItemPath(plugin);
    const QString caption = ActionCaption(
        kActionPlugin, QString::fromStdString(std::filesystem::path(path).filename().string()));
    int callIndex = -1;
    for (const TActionRec& rule : rules) {
      // Whole items only: "a.sh" is not part of "aa.sh".
      if (!Usable(rule) || !ListHas(SplitExecute(rule.Execute), plugin)) {
        continue;
      }
      const bool first = callIndex < 0;
      if (first) {
        callIndex = static_cast<int>(calls_.size());
        TActionCall& call = calls_.emplace_back();
        call.Kind = kActionPlugin;
        // The plug-in is built from the folder plus the item's UTF-8 path with '/' separators.
        call.Plugin = std::make_unique<TPlugin>(pluginFolder + path, pluginFolder, runner);
      }
      addRow(rule, kActionPlugin, callIndex, first, caption);
    }
  }
}

std::vector<std::string> SplitExecute(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const auto blank = [&text](std::size_t at) {
    return at < text.size() && static_cast<unsigned char>(text[at]) <= ' ';
  };
  while (i < text.size()) {
    while (blank(i)) {
      ++i;
    }
    std::string item;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          // Inside quotes, a doubled quote stands for one literal quote and does not end the item.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      // Whatever follows the closing quote up to the comma is dropped.
      while (i < text.size() && text[i] != ',') {
        ++i;
      }
    } else {
      while (i < text.size() && text[i] != ',') {
        item += text[i++];
      }
      // Leading blanks were skipped above; here the trailing ones before the comma go.
      while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') {
        item.pop_back();
      }
    }
    if (i < text.size()) {
      ++i;  // the comma
    }
    if (!item.empty()) {
      items.push_back(std::move(item));
    }
  }
  return items;
}

std::string JoinExecute(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) {
      text += ',';
    }
    // Quoting is needed for commas, quotes and any byte of ' ' or below, because SplitExecute
    // splits on the first and trims the last. Example: `say "hi"` is written as `"say ""hi"""`.
    const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
      return c == ',' || c == '"' || static_cast<unsigned char>(c) <= ' ';
    });
    if (!quote) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      text += c;
      if (c == '"') {
        text += '"';
      }
    }
    text += '"';
  }
  return text;
}

std::string ExecuteItemPath(const std::string& item) {
  // Items are Windows-1252, so they are converted to UTF-8 before the separators are unified.
  std::string path = AnsiToUtf8(item);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

TActionRec DefaultActionRule() {
  return TActionRec{true, 0, 1, 0, 1, {}};
}

QString FrequencyText(int frequency) {
  // Zero and negative frequencies both read as never, matching Applies.
  if (frequency <= 0) {
    return Translate(QStringLiteral("Nie"));
  }
  if (frequency == 1) {
    return Translate(QStringLiteral("Jedes mal"));
  }
  return Translate(QStringLiteral("Jedes %d. mal"))
      .replace(QStringLiteral("%d"), QString::number(frequency));
}

QString ConditionText(int condition) {
  switch (condition) {
    case 0:
      return Translate(QStringLiteral("IO und NIO"));
    case 1:
      return Translate(QStringLiteral("NIO"));
    case 2:
      return Translate(QStringLiteral("IO"));
    default:
      return QString();
  }
}

QString ActionCaption(int kind, const QString& pluginName) {
  switch (kind) {
    case kActionKeep:
      return Translate(QStringLiteral("Protokolldatei speichern"));
    case kActionKeepShow:
      return Translate(QStringLiteral("Protokolldatei speichern und anzeigen"));
    case kActionPrintPage:
      return Translate(QStringLiteral("Messprotokoll drucken"));
    case kActionPrintList:
      return Translate(QStringLiteral("Liste drucken"));
    case kActionPrintFamily:
      return Translate(QStringLiteral("Kurvenschar drucken"));
    case kActionPlugin:
      return Translate(QStringLiteral("Plug-In \"%s\"")).replace(QStringLiteral("%s"), pluginName);
    default:
      return QString();
  }
}

QString NoProtocolsKeptText() {
  return Translate(QStringLiteral("Es werden KEINE Messprotokolle gespeichert!"));
}

#include "review/plugin_values.h"

#include <algorithm>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "protocols/value_text.h"

namespace {

bool EqualsFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

const TPluginSection* FindPluginSection(const TProtocolData& data, int n) {
  const std::string name = "PLUGIN" + std::to_string(n);
  for (const TPluginSection& section : data.PluginSections) {
    if (EqualsFolded(section.Name, name)) {
      return &section;
    }
  }
  return nullptr;
}

// The first entry of that key (as an INI reader finds it); empty when none.
std::string PluginValue(const TPluginSection& section, std::string_view key) {
  for (const auto& [name, value] : section.Entries) {
    if (EqualsFolded(name, key)) {
      return value;
    }
  }
  return {};
}

bool HasPluginKey(const TPluginSection& section, std::string_view key) {
  return std::any_of(section.Entries.begin(), section.Entries.end(),
                     [key](const auto& entry) { return EqualsFolded(entry.first, key); });
}

QString Bounded(std::string_view ansi) {
  return AnsiToQString(CutText(ansi, kNameTextLength));
}

// A plug-in's line split at blanks, each token with '_' as blank. Unlike
// the reply buffer, a lone '_' stays a token of its own that reads empty:
// plug-ins write it for "no unit".
std::vector<std::string> PluginTokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string token(text.substr(start, end - start));
    std::replace(token.begin(), token.end(), '_', ' ');
    tokens.push_back(TrimText(token));
    start = end;
  }
  return tokens;
}

// One "Value"k of a plug-in: kind, value (not for kind 0), unit, caption.
TPluginValue ReadPluginValue(const std::string& text) {
  const std::vector<std::string> tokens = PluginTokens(text);
  const auto token = [&tokens](std::size_t i) {
    return i < tokens.size() ? tokens[i] : std::string();
  };
  const int kind = TextToInt(token(0));
  std::size_t next = 1;
  std::string value;
  switch (kind) {
    case 1:
    case 2:
      value = std::to_string(TextToInt(token(next++)));
      break;
    case 3:
      value = QStringToAnsi(ValueText(QString(), 0, TextToFloat(token(next++))));
      break;
    case 4:
      value = token(next++);
      break;
    default:
      break;
  }
  const std::string unit = token(next++);
  if (!unit.empty()) {
    value += ' ' + unit;
  }
  TPluginValue result;
  result.Text = Bounded(TrimText(value));
  result.Caption = Bounded(token(next));
  return result;
}

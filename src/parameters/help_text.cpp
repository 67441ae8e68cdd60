/*
 * Converts help texts between the stored single-line form and editable lines. In the stored form,
 * lines are joined by '|', blanks are written as '_', and at most kHelpTextLines lines are kept.
 * Reading always yields exactly kHelpTextLines trimmed lines. Writing trims, replaces characters
 * the stored form cannot hold, and drops trailing empty lines.
 */
#include "parameters/help_text.h"

#include <QStringList>
#include <algorithm>

#include "common/ansi.h"

namespace {

// Blanks and control characters count as space at the ends of a line.
bool IsSpace(char c) {
  // Any byte up to 32, control characters included, counts as space. Bytes from 128 up do not.
  return static_cast<unsigned char>(c) <= ' ';
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && IsSpace(text[end - 1])) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsSpace(text[end - 1])) {
    --end;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

// For example, "a_b||c" gives "a b", "", "c", and the rest is padded with empty lines. The
// condition start <= size keeps the empty piece after a final '|', and pieces beyond the limit are
// ignored.
std::vector<std::string> HelpTextLines(std::string_view stored) {
  std::vector<std::string> lines;
  lines.reserve(kHelpTextLines);
  std::size_t start = 0;
  while (static_cast<int>(lines.size()) < kHelpTextLines && start <= stored.size()) {
    // When no '|' follows, find returns npos; clamping it to the size makes the rest of the text
    // the last piece.
    const std::size_t bar = std::min(stored.find('|', start), stored.size());
    std::string piece(stored.substr(start, bar - start));
    std::replace(piece.begin(), piece.end(), '_', ' ');
    lines.push_back(Trim(piece));
    start = bar + 1;
  }
  lines.resize(kHelpTextLines);
  return lines;
}

std::string HelpTextFromLines(const std::vector<std::string>& lines) {
  std::string stored;
  const std::size_t count = std::min<std::size_t>(lines.size(), kHelpTextLines);
  for (std::size_t i = 0; i < count; ++i) {
    // Trailing blanks are trimmed first, so they never become '_'. After that, '|' and non-ASCII
    // bytes become '~'.
    for (char c : TrimRight(lines[i])) {
      if (c == '|' || static_cast<unsigned char>(c) >= 128) {
        c = '~';
      } else if (c == ' ') {
        c = '_';
      }
      stored += c;
    }
    stored += '|';
  }
  // For example, {"a b ", "", ""} first builds "a_b|||" and ends as "a_b". HelpTextLines restores
  // the missing lines as padding.
  while (!stored.empty() && stored.back() == '|') {
    stored.pop_back();
  }
  return stored;
}

bool HelpTextCharAllowed(QChar c) {
  return c != QLatin1Char('|') && c.unicode() < 128;
}

QString FilterHelpText(const QString& text) {
  QString allowed;
  allowed.reserve(text.size());
  for (QChar c : text) {
    if (HelpTextCharAllowed(c)) {
      allowed += c;
    }
  }
  // Truncation comes after filtering, so rejected characters do not use up the length.
  allowed.truncate(kHelpTextMaxLength);
  return allowed;
}

QString HelpTextToMemo(std::string_view stored) {
  QStringList lines;
  for (const std::string& line : HelpTextLines(stored)) {
    lines << AnsiToQString(line);
  }
  return lines.join(QLatin1Char('\n'));
}

std::string HelpTextFromMemo(const QString& memo) {
  std::vector<std::string> lines;
  // Lines past kHelpTextLines are dropped later by HelpTextFromLines.
  for (const QString& line : memo.split(QLatin1Char('\n'))) {
    lines.push_back(QStringToAnsi(line));
  }
  return HelpTextFromLines(lines);
}

#pragma once

// The help text of an evaluation window: up to ten memo lines, stored as one
// Windows-1252 text of pieces joined by "|", blanks written as "_".

#include <QString>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kHelpTextLines = 10;
inline constexpr int kHelpTextMaxLength = 400;

// Always ten lines: "_" turned into blanks, each trimmed; pieces beyond the
// tenth are dropped.
std::vector<std::string> HelpTextLines(std::string_view stored);

// The first ten lines, trailing blanks removed, "|" and bytes of 128 and
// above as "~", blanks as "_"; trailing empty pieces leave no "|" behind.
std::string HelpTextFromLines(const std::vector<std::string>& lines);

// The memo takes neither "|" nor characters outside ASCII (they have no
// safe place in the stored text).
bool HelpTextCharAllowed(QChar c);
// What the memo may hold of text: refused characters removed, cut to
// kHelpTextMaxLength.
QString FilterHelpText(const QString& text);

// Memo text (lines joined by '\n') and back.
QString HelpTextToMemo(std::string_view stored);
std::string HelpTextFromMemo(const QString& memo);

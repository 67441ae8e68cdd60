#pragma once

// Finds the literals that source code hands to Translate, so that the build
// can insist on an English entry for each.

#include <string>
#include <string_view>
#include <vector>

class TTranslator;

struct TTranslateCall {
  int line = 0;
  std::string text;         // UTF-8, escapes resolved, adjacent literals joined
  bool wellFormed = false;  // Translate(QStringLiteral("...")) and nothing else

  bool operator==(const TTranslateCall&) const = default;
};

// Calls of Translate whose argument begins with a string literal, outside
// comments and other literals. A call such as Translate(name) is not one: its
// text is not known here. Escapes \x, \u and octal give code points, as they
// do inside QStringLiteral.
std::vector<TTranslateCall> FindTranslateCalls(std::string_view source);

// One line per fault of the file: a literal without English text, or a
// literal passed in another form than Translate(QStringLiteral("...")).
std::vector<std::string> CheckTranslations(const TTranslator& translator, std::string_view source,
                                           const std::string& fileName);

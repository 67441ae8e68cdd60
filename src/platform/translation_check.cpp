/*
 * Scans C++ source text with a small lexer that steps over comments, character and string
 * literals, raw strings and numbers. It records each Translate call whose argument starts with a
 * string literal, together with the decoded text and the line. Literals outside such calls are
 * read without decoding, so their contents never look like code. CheckTranslations turns the
 * records into fault lines: one when a call is not exactly Translate(QStringLiteral("...")), and
 * one when the dictionary has no English column for the text.
 */
#include "platform/translation_check.h"

#include <QString>
#include <algorithm>

#include "common/ansi.h"
#include "common/text_utils.h"
#include "platform/translation.h"

namespace {

bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsIdentifier(char c) {
  return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool IsEncodingPrefix(std::string_view word) {
  return word == "u8" || word == "u" || word == "U" || word == "L";
}

bool IsRawPrefix(std::string_view word) {
  return word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
}

// A small C++ lexer: just enough to tell code from comments and literals.
class TScanner {
 public:
  explicit TScanner(std::string_view source) : s_(source) {}

  std::vector<TTranslateCall> Run() {
    std::vector<TTranslateCall> calls;
    std::size_t i = 0;
    while (i < s_.size()) {
      const char c = s_[i];
      // Comments are tested before quotes, so a quote inside a comment never opens a literal.
      if (c == '/' && (At(i, "//") || At(i, "/*"))) {
        i = SkipComment(i);
      } else if (c == '"' || c == '\'') {
        // Stray literals are skipped without decoding, so a "Translate" inside a string is never
        // counted; character literals take the same path.
        i = ReadQuoted(i, nullptr);
      } else if (c >= '0' && c <= '9') {
        // A number is consumed whole, so a digit separator or the letters of 0x1F are not read as
        // a quote or an identifier.
        i = SkipNumber(i);
      } else if (IsIdentifierStart(c)) {
        const std::size_t start = i;
        while (i < s_.size() && IsIdentifier(s_[i])) {
          ++i;
        }
        const std::string_view word = s_.substr(start, i - start);
        // Only the R forms count as raw-string prefixes here, as in R"x(...)x". A prefix such as
        // u8 falls through, and its quote is read as an ordinary literal on the next turn.
        if (i < s_.size() && s_[i] == '"' && IsRawPrefix(word)) {
          i = SkipRaw(i);
        } else if (word == "Translate") {
          // The word must match exactly, so Translated or MyTranslate is ignored. A call such as
          // obj.Translate is still caught, because nothing before the word is looked at.
          ReadCall(i, LineAt(start), calls);
        }
      } else {
        ++i;
      }
    }
    return calls;
  }

 private:
  bool At(std::size_t pos, std::string_view text) const {
    return s_.substr(pos, text.size()) == text;
  }

  int LineAt(std::size_t pos) const {
    // Newlines before the word's start are counted, giving 1-based line numbers.
    return 1 + static_cast<int>(std::count(s_.begin(), s_.begin() + pos, '\n'));
  }

  std::size_t SkipComment(std::size_t pos) const {
    const bool line = At(pos, "//");
    const std::size_t end = s_.find(line ? "\n" : "*/", pos + 2);
    // An unterminated comment runs to the end of the source.
    return end == std::string_view::npos ? s_.size() : end + (line ? 1 : 2);
  }

  std::size_t SkipSpace(std::size_t pos) const {
    while (pos < s_.size()) {
      const char c = s_[pos];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos;
      } else if (c == '/' && (At(pos, "//") || At(pos, "/*"))) {
        pos = SkipComment(pos);
      } else {
        break;
      }
    }
    return pos;
  }

  // Digit separators (1'000) must not start a character literal.
  std::size_t SkipNumber(std::size_t pos) const {
    while (pos < s_.size()) {
      const char c = s_[pos];
      const char before = s_[pos - 1];
      // For example, 1'000 is consumed whole because its quote is followed by a digit, 1.5e-3
      // keeps the minus after e, and 0x1p+4 keeps the plus after p.
      if (IsIdentifier(c) || c == '.' ||
          (c == '\'' && pos + 1 < s_.size() && IsIdentifier(s_[pos + 1])) ||
          ((c == '+' || c == '-') &&
           (before == 'e' || before == 'E' || before == 'p' || before == 'P'))) {
        ++pos;
      } else {
        break;
      }
    }
    return pos;
  }

  std::size_t SkipRaw(std::size_t quote) const {
    const std::size_t open = s_.find('(', quote);
    if (open == std::string_view::npos) {
      return s_.size();
    }
    // The delimiter is the text between the quote and the opening parenthesis, so R"ab(x)ab" ends
    // just after )ab".
    const std::string closing = ")" + std::string(s_.substr(quote + 1, open - quote - 1)) + "\"";
    const std::size_t end = s_.find(closing, open);
    return end == std::string_view::npos ? s_.size() : end + closing.size();
  }

  // From the opening quote to just past the closing one; the decoded text is
  // appended to out.
  std::size_t ReadQuoted(std::size_t pos, std::string* out) const {
    const char quote = s_[pos++];
    // A newline ends an unterminated literal, so one stray quote cannot swallow the rest of the
    // file.
    while (pos < s_.size() && s_[pos] != quote && s_[pos] != '\n') {
      if (s_[pos] == '\\' && pos + 1 < s_.size()) {
        pos = ReadEscape(pos + 1, out);
      } else {
        if (out != nullptr) {
          out->push_back(s_[pos]);
        }
        ++pos;
      }
    }
    // The position moves past a closing quote only when one was found.
    return pos < s_.size() && s_[pos] == quote ? pos + 1 : pos;
  }

  // pos is just past the backslash.
  std::size_t ReadEscape(std::size_t pos, std::string* out) const {
    const char e = s_[pos++];
    char32_t cp = static_cast<unsigned char>(e);
    switch (e) {
      case 'n':
        cp = '\n';
        break;
      case 't':
        cp = '\t';
        break;
      case 'r':
        cp = '\r';
        break;
      case 'a':
        cp = '\a';
        break;
      case 'b':
        cp = '\b';
        break;
      case 'f':
        cp = '\f';
        break;
      case 'v':
        cp = '\v';
        break;
      // A backslash followed by a newline joins the two lines and adds nothing to the text.
      case '\n':  // line continuation
        return pos;
      case 'x':
      case 'u':
      case 'U': {
        const std::size_t most = e == 'x' ? std::string_view::npos : (e == 'u' ? 4 : 8);
        cp = 0;
        for (std::size_t n = 0; n < most && pos < s_.size() && HexDigitValue(s_[pos]) >= 0; ++n) {
          cp = cp * 16 + static_cast<char32_t>(HexDigitValue(s_[pos++]));
        }
        break;
      }
      default:
        // Octal takes up to three digits, so \101 gives 65, which is 'A'. Any other escape, such
        // as \" or \\, keeps the character itself.
        if (e >= '0' && e <= '7') {
          cp = static_cast<char32_t>(e - '0');
          for (int n = 1; n < 3 && pos < s_.size() && s_[pos] >= '0' && s_[pos] <= '7'; ++n) {
            cp = cp * 8 + static_cast<char32_t>(s_[pos++] - '0');
          }
        }
        break;
    }
    if (out != nullptr) {
      // The code point is capped so that AppendUtf8 never receives a value above the Unicode
      // range.
      AppendUtf8(*out, std::min<char32_t>(cp, 0x10FFFF));
    }
    return pos;
  }

  // Adjacent literals from pos; plain is cleared when one has an encoding
  // prefix or a suffix. Returns the position after them, or pos when none.
  std::size_t ReadLiterals(std::size_t pos, std::string& text, bool& plain) const {
    bool any = false;
    for (;;) {
      std::size_t p = SkipSpace(pos);
      std::size_t word = p;
      while (word < s_.size() && IsIdentifier(s_[word])) {
        ++word;
      }
      if (word >= s_.size() || s_[word] != '"' ||
          !(word == p || IsEncodingPrefix(s_.substr(p, word - p)))) {
        // When nothing was read, pos comes back unchanged, which is how callers tell that there
        // was no literal.
        return any ? p : pos;
      }
      // plain is only ever cleared, so one prefixed piece marks the whole joined text.
      plain = plain && word == p;
      p = ReadQuoted(word, &text);
      // A user-defined suffix such as "abc"_s is stepped over and also clears plain.
      if (p < s_.size() && IsIdentifierStart(s_[p])) {
        plain = false;
        while (p < s_.size() && IsIdentifier(s_[p])) {
          ++p;
        }
      }
      any = true;
      pos = p;
    }
  }

  // pos is just past the word Translate.
  void ReadCall(std::size_t pos, int line, std::vector<TTranslateCall>& calls) const {
    pos = SkipSpace(pos);
    if (pos >= s_.size() || s_[pos] != '(') {
      return;
    }
    pos = SkipSpace(pos + 1);
    TTranslateCall call;
    call.line = line;
    bool plain = true;
    std::size_t word = pos;
    while (word < s_.size() && IsIdentifier(s_[word])) {
      ++word;
    }
    // For example, Translate(QStringLiteral("A" "B")) gives the text "AB" and is well-formed,
    // while Translate("A") is recorded with wellFormed false.
    if (s_.substr(pos, word - pos) == "QStringLiteral") {
      pos = SkipSpace(word);
      if (pos >= s_.size() || s_[pos] != '(') {
        return;
      }
      const std::size_t end = ReadLiterals(pos + 1, call.text, plain);
      if (end == pos + 1) {
        return;
      }
      pos = SkipSpace(end);
      const bool closed = pos < s_.size() && s_[pos] == ')';
      pos = SkipSpace(pos + 1);
      // Both closing parentheses must follow, so Translate(QStringLiteral("A") + x) is recorded
      // but is not well-formed.
      call.wellFormed = plain && closed && pos < s_.size() && s_[pos] == ')';
    } else {
      const std::size_t end = ReadLiterals(pos, call.text, plain);
      // An argument that does not begin with a literal, such as a variable, produces no record.
      if (end == pos) {
        return;
      }
    }
    calls.push_back(std::move(call));
  }

  std::string_view s_;
};

// Line breaks and tabs are shown as escapes, so each fault stays on a single output line.
std::string Shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::vector<TTranslateCall> FindTranslateCalls(std::string_view source) {
  return TScanner(source).Run();
}

std::vector<std::string> CheckTranslations(const TTranslator& translator, std::string_view source,
                                           const std::string& fileName) {
  std::vector<std::string> faults;
  for (const TTranslateCall& call : FindTranslateCalls(source)) {
    const std::string where = fileName + ":" + std::to_string(call.line) + ": ";
    if (!call.wellFormed) {
      // A malformed call still goes through the English check below, so one call can produce two
      // faults.
      faults.push_back(where + "write Translate(QStringLiteral(\"" + Shown(call.text) + "\"))");
    }
    const QString key =
        QString::fromUtf8(call.text.data(), static_cast<qsizetype>(call.text.size()));
    // The decoded text is the key exactly as written. Entry is empty both for a missing key and
    // for a missing or empty English column.
    if (translator.Entry(key, TTranslator::kEnglish).isEmpty()) {
      faults.push_back(where + "no English text for \"" + Shown(call.text) + "\"");
    }
  }
  return faults;
}

/*
 * Converts between Windows-1252 bytes, UTF-8 and QString through code points. Bytes 0x80 to 0x9F
 * go through kHighControls, and all other bytes equal their code point. Encoding to the code page
 * uses the reverse lookup and writes '?' for anything it cannot hold.
 */
#include "common/ansi.h"

#include <QList>
#include <array>

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at pos; a malformed byte yields U+FFFD and
// advances by one, so broken input never stalls or reads past the end.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t need = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    need = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // Every continuation byte must lie inside the text; a sequence cut off at the end yields U+FFFD.
  if (pos + need >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    // For example C3 A9: cp starts at 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  pos += need + 1;
  return cp;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string CutText(std::string_view text, std::size_t maxLength) {
  return std::string(text.substr(0, maxLength));
}

char32_t AnsiToCodePoint(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) {
    // The index is the byte minus 0x80, so it runs from 0 to 31.
    return kHighControls[c - 0x80];
  }
  return c;
}

int CodePointToAnsi(char32_t codePoint) {
  // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; only the 32 table entries
  // need the search.
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<int>(codePoint);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == codePoint) {
      return static_cast<int>(0x80 + i);
    }
  }
  return -1;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  // The extra quarter makes room for bytes that grow to several UTF-8 bytes.
  out.reserve(ansi.size() + ansi.size() / 4);
  for (char c : ansi) {
    AppendUtf8(out, AnsiToCodePoint(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const int b = CodePointToAnsi(NextCodePoint(utf8, pos));
    // Each malformed byte becomes U+FFFD, which is not in the code page, so it becomes one '?'.
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

QString AnsiToQString(std::string_view ansi) {
  QString out;
  out.reserve(static_cast<qsizetype>(ansi.size()));
  for (char c : ansi) {
    // Every code point in the table is below 0x10000, so each byte fits in one QChar.
    out.append(QChar(static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(c)))));
  }
  return out;
}

std::string QStringToAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  // toUcs4 joins surrogate pairs, so a character above U+FFFF gives one '?' rather than two.
  for (char32_t cp : text.toUcs4()) {
    const int b = CodePointToAnsi(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

#pragma once

// The one place where encodings meet. Texts that go to a file or to an
// instrument are byte strings in Windows-1252 (std::string); texts a person
// sees are UTF-8 or QString. Convert only at those two boundaries.

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// Record texts are bounded; longer texts are cut, never rejected.
inline constexpr std::size_t kShortTextLength = 13;
inline constexpr std::size_t kNameTextLength = 63;
inline constexpr std::size_t kLongTextLength = 255;

// The first MaxLength bytes of Text.
std::string CutText(std::string_view text, std::size_t maxLength);

// Unicode code point of one Windows-1252 byte. The five codes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of
// the same value, so every byte survives a round trip.
char32_t AnsiToCodePoint(unsigned char c);
// Windows-1252 byte of a code point, or -1 when the code page has none.
int CodePointToAnsi(char32_t codePoint);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Characters the code page cannot hold become '?'.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
QString AnsiToQString(std::string_view ansi);
std::string QStringToAnsi(const QString& text);

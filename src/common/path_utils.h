#pragma once

// Splitting and shortening file paths for display, and fixed-width fields.
//
// Paths come in two kinds: the Windows forms that stored files still carry
// ("\\server\share\..." and "C:\...") and Linux paths ("/home/..."). Both
// '\' and '/' separate folders wherever a path is split. A path beginning
// with two separators is a network path (server and share); one beginning
// with a single '/' has the root "/". Separators that these operations add
// (the trailing one of Rest, the one of "C:\" and of "...\") are the kind the
// path itself uses first; '\' when a drive or network path holds none.

#include <functional>
#include <string>
#include <string_view>

// Root: "\\server\share\", "C:\" (drive letter upper-cased) or "/"; Rest:
// the folders after it, without a leading and with a trailing separator.
// Any other path (relative, empty) gives two empty texts.
void SplitPathRoot(std::string_view path, std::string& root, std::string& rest);

// A name without any separator (and not of the form "C:name") lies in the
// current working folder, which then gives Root and Folders. A relative
// folder part ("Daten\x.txt") has no root; it is kept whole in Folders so
// that display does not lose it.
void SplitFileName(std::string_view fileName, std::string& root, std::string& folders,
                   std::string& name);

// Width of a text in the caller's units (pixels of a font, say).
using TTextWidth = std::function<int(std::string_view)>;

// Drops leading folders, marked by "...\" after the root, until the path
// fits into maxWidth or no folder is left. An empty textWidth counts bytes.
std::string ShortenPath(std::string_view fileName, const TTextWidth& textWidth, int maxWidth);

// Fields of width characters (0..255). PadRightText keeps the text's front
// when it is longer, PadLeftText its end.
std::string PadRightText(std::string_view text, int width);
std::string PadLeftText(std::string_view text, int width);

/*
 * Splits paths into root, folders and name for display, shortens them by dropping leading folders,
 * and pads texts into fixed-width fields. SplitPathRoot recognises the network, drive and single
 * '/' roots. SplitFileName cuts the name off at the last separator and hands the folder part to
 * SplitPathRoot, and ShortenPath works on its three parts. The padding functions stand apart and
 * clamp widths to 0..255 bytes.
 */
#include "common/path_utils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view kSeparators = "\\/";
constexpr int kMaxFieldWidth = 255;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The first separator in the path decides the kind that gets added: "C:/data\x" gives '/'.
char SeparatorOf(std::string_view path, char fallback) {
  const std::size_t pos = path.find_first_of(kSeparators);
  return pos == std::string_view::npos ? fallback : path[pos];
}

std::string_view SkipSeparators(std::string_view text) {
  while (!text.empty() && IsSeparator(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

// An empty text stays empty, so a bare root gives an empty Rest and not a lone separator.
std::string WithTrailingSeparator(std::string_view folders, char separator) {
  std::string result(folders);
  if (!result.empty() && !IsSeparator(result.back())) {
    result.push_back(separator);
  }
  return result;
}

// One part of a network root: up to and with its separator, or the rest of
// the path with a separator added.
std::string_view TakePart(std::string_view path, std::size_t& pos) {
  // For "\\srv\share\a" from pos 2 it returns "srv\" and leaves pos at 6; the next call returns
  // "share\" with pos at 12.
  const std::size_t start = pos;
  const std::size_t sep = path.find_first_of(kSeparators, pos);
  pos = sep == std::string_view::npos ? path.size() : sep + 1;
  return path.substr(start, pos - start);
}

int ClampWidth(int width) {
  return std::clamp(width, 0, kMaxFieldWidth);
}

}  // namespace

void SplitPathRoot(std::string_view path, std::string& root, std::string& rest) {
  root.clear();
  rest.clear();
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const char separator = path[0];
    std::size_t pos = 2;
    root = path.substr(0, 2);
    // At most server and share are taken: "\\srv\share\a\b" gives root "\\srv\share\" and rest
    // "a\b\"; "\\srv" alone gives root "\\srv\" and an empty rest.
    for (int part = 0; part < 2 && pos < path.size(); ++part) {
      root += TakePart(path, pos);
    }
    root = WithTrailingSeparator(root, separator);
    rest = WithTrailingSeparator(SkipSeparators(path.substr(pos)), separator);
  } else if (path.size() >= 2 && path[1] == ':') {
    // The separator is looked for after "C:" only: "c:/x/y" gives root "C:/" and rest "x/y/", and
    // "C:" alone gives "C:\" with an empty rest.
    const char separator = SeparatorOf(path.substr(2), '\\');
    char drive = path[0];
    if (drive >= 'a' && drive <= 'z') {
      drive = static_cast<char>(drive - 'a' + 'A');
    }
    root = {drive, ':', separator};
    rest = WithTrailingSeparator(SkipSeparators(path.substr(2)), separator);
  } else if (!path.empty() && path[0] == '/') {
    root = "/";
    rest = WithTrailingSeparator(SkipSeparators(path.substr(1)), '/');
  }
}

void SplitFileName(std::string_view fileName, std::string& root, std::string& folders,
                   std::string& name) {
  const std::size_t lastSeparator = fileName.find_last_of(kSeparators);
  const bool drive = fileName.size() >= 2 && fileName[1] == ':';
  // When current_path fails it yields an empty path, and Root and Folders both come out empty.
  if (lastSeparator == std::string_view::npos && !drive) {
    std::error_code ec;
    const std::string current = std::filesystem::current_path(ec).string();
    SplitPathRoot(current, root, folders);
    name = fileName;
    return;
  }
  // "C:x.txt" has no separator and is cut after the drive, giving root "C:\", empty folders and
  // name "x.txt".
  const std::size_t cut = lastSeparator != std::string_view::npos ? lastSeparator + 1 : 2;
  const std::string_view folderPart = fileName.substr(0, cut);
  SplitPathRoot(folderPart, root, folders);
  if (root.empty()) {
    folders = folderPart;
  }
  name = fileName.substr(cut);
}

std::string ShortenPath(std::string_view fileName, const TTextWidth& textWidth, int maxWidth) {
  std::string root;
  std::string folders;
  std::string name;
  SplitFileName(fileName, root, folders, name);
  const auto widthOf = [&textWidth](const std::string& text) {
    return textWidth ? textWidth(text) : static_cast<int>(text.size());
  };
  const std::string ellipsis = std::string("...") + SeparatorOf(root + folders, '/');
  std::string result = root + folders + name;
  // Each pass drops the first folder and measures the whole candidate. Counting bytes with
  // maxWidth 10, "C:\a\b\x.txt" (12) becomes "C:\...\b\x.txt" (14), then "C:\...\x.txt" (12); no
  // folder is left, so the loop ends above the limit.
  while (!folders.empty() && widthOf(result) > maxWidth) {
    const std::size_t sep = folders.find_first_of(kSeparators);
    folders = sep == std::string::npos ? std::string() : folders.substr(sep + 1);
    result = root + ellipsis + folders + name;
  }
  return result;
}

// Cuts to width bytes first, then fills with blanks on the right; a negative width gives the empty
// text.
std::string PadRightText(std::string_view text, int width) {
  const auto size = static_cast<std::size_t>(ClampWidth(width));
  std::string result(text.substr(0, size));
  result.resize(size, ' ');
  return result;
}

std::string PadLeftText(std::string_view text, int width) {
  const auto size = static_cast<std::size_t>(ClampWidth(width));
  // Keeps the last width bytes: "12345" in width 3 gives "345".
  if (text.size() >= size) {
    return std::string(text.substr(text.size() - size));
  }
  return std::string(size - text.size(), ' ') + std::string(text);
}

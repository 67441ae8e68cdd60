/*
 * Edits the settings file as bytes. Text is split into lines that keep their own line ends,
 * changes are made to those lines, and the lines are joined back, so comments, order, encoding and
 * unrelated keys survive. SetIniValues applies each change through SetOne. CountIniEntries counts
 * distinct section and key pairs without regard to ASCII case. ReadSettingsFile treats a missing
 * file as empty. WriteSettingsFile writes a temp file beside the target, syncs it and renames it
 * over the target, keeping the old permission bits.
 */
#include "relocator/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace relocator {
namespace {

// ASCII only; bytes of other encodings pass unchanged.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

struct TLine {
  std::string body;  // without the line end
  std::string end;   // "\r\n", "\n" or "" for a last line without one
};

// Joining body and end of every line gives back the exact input. For example, "a\r\nb" becomes
// {"a","\r\n"} and {"b",""}. Empty text gives no lines.
std::vector<TLine> SplitLines(std::string_view text) {
  std::vector<TLine> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(TLine{std::string(text.substr(pos)), ""});
      break;
    }
    std::size_t bodyEnd = nl;
    if (bodyEnd > pos && text[bodyEnd - 1] == '\r') {
      --bodyEnd;
    }
    lines.push_back(TLine{std::string(text.substr(pos, bodyEnd - pos)),
                          std::string(text.substr(bodyEnd, nl + 1 - bodyEnd))});
    pos = nl + 1;
  }
  return lines;
}

// What a reader makes of one line.
struct TParsed {
  std::optional<std::string> section;  // a section header
  std::optional<std::string> key;      // a "key=value" line
};

TParsed Parse(std::string_view body, bool first) {
  // A UTF-8 byte order mark is skipped on the first line only, so a leading header is still
  // recognized.
  if (first && body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
  }
  body = Trim(body);
  TParsed parsed;
  // Header wins over '='. For example, "[ DATA ]" gives the section "DATA", and " Directory = x"
  // gives the key "Directory".
  if (body.size() >= 2 && body.front() == '[' && body.back() == ']') {
    parsed.section = std::string(Trim(body.substr(1, body.size() - 2)));
  } else if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
    parsed.key = std::string(Trim(body.substr(0, eq)));
  }
  return parsed;
}

// Changes the first matching key in any block of the section, and sections may repeat. Without
// such a key, the new line goes after the last non-blank line of the section's first block.
// Without the section, a new block is appended.
void SetOne(std::vector<TLine>& lines, const std::string& newline, const TIniChange& change) {
  std::optional<std::size_t> firstBlockEnd;  // after the last non-blank line of the first block
  bool inSection = false;
  bool inFirstBlock = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TParsed parsed = Parse(lines[i].body, i == 0);
    if (parsed.section) {
      inSection = SameName(*parsed.section, change.section);
      inFirstBlock = inSection && !firstBlockEnd;
      if (inFirstBlock) {
        firstBlockEnd = i + 1;
      }
      continue;
    }
    if (!inSection) {
      continue;
    }
    if (inFirstBlock && !Trim(lines[i].body).empty()) {
      firstBlockEnd = i + 1;
    }
    if (parsed.key && SameName(*parsed.key, change.key)) {
      const std::size_t eq = lines[i].body.find('=');
      // Text up to and including '=' is kept and the whole rest is replaced. For example,
      // "Directory = old" becomes "Directory =" followed by the value.
      lines[i].body = lines[i].body.substr(0, eq + 1) + change.value;
      return;
    }
  }
  if (firstBlockEnd) {
    TLine& before = lines[*firstBlockEnd - 1];
    // A last line with no line end would otherwise run into the inserted one.
    if (before.end.empty()) {
      before.end = newline;
    }
    // With "[DATA]", "A=1", "", "[PARAM]", firstBlockEnd is 2, so the key lands before the blank
    // line that separates the sections.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*firstBlockEnd),
                 TLine{change.key + "=" + change.value, newline});
    return;
  }
  if (!lines.empty()) {
    if (lines.back().end.empty()) {
      lines.back().end = newline;
    }
    // Keeps one blank line between the old last section and the new header.
    if (!Trim(lines.back().body).empty()) {
      lines.push_back(TLine{"", newline});
    }
  }
  lines.push_back(TLine{"[" + change.section + "]", newline});
  lines.push_back(TLine{change.key + "=" + change.value, newline});
  lines.push_back(TLine{"", newline});
}

}  // namespace

std::string SetIniValues(std::string_view text, const std::vector<TIniChange>& changes) {
  // The file's first line end decides the style of every added line; text with no '\n' gets
  // "\r\n".
  std::string newline = "\r\n";
  if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos) {
    newline = (nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
  }
  std::vector<TLine> lines = SplitLines(text);
  for (const TIniChange& change : changes) {
    SetOne(lines, newline, change);
  }
  std::string out;
  out.reserve(text.size() + 256);
  for (const TLine& line : lines) {
    out += line.body;
    out += line.end;
  }
  return out;
}

// Keys before any header are not counted, and repeats count once. For example,
// "[A]\nx=1\nX=2\n[a]\nx=3" counts 1. The '\n' joiner cannot occur inside a line body, so no two
// different pairs merge.
int CountIniEntries(std::string_view text) {
  const std::vector<TLine> lines = SplitLines(text);
  std::set<std::string> keys;
  std::optional<std::string> section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TParsed parsed = Parse(lines[i].body, i == 0);
    if (parsed.section) {
      section = *parsed.section;
    } else if (parsed.key && section) {
      std::string name = *section + '\n' + *parsed.key;
      for (char& c : name) {
        c = Lower(c);
      }
      keys.insert(std::move(name));
    }
  }
  return static_cast<int>(keys.size());
}

bool ReadSettingsFile(const std::string& fileName, std::string& bytes, std::string& error) {
  bytes.clear();
  struct stat info {};
  int code = 0;
  if (::stat(fileName.c_str(), &info) != 0) {
    code = errno;
    // A missing file is success with empty bytes. Callers that need the file must check for it
    // first.
    if (code == ENOENT) {
      return true;
    }
  } else if (!S_ISREG(info.st_mode)) {
    // Anything but a regular file, such as a folder, is refused with EISDIR's message.
    code = EISDIR;
  } else {
    std::ifstream in(fileName, std::ios::binary);
    if (in) {
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.bad()) {
        return true;
      }
    }
    // Stream failures do not always set errno, so EIO stands in for a message.
    code = errno != 0 ? errno : EIO;
  }
  error = "Cannot open file \"" + fileName + "\". " + std::strerror(code);
  return false;
}

bool WriteSettingsFile(const std::string& fileName, const std::string& bytes, std::string& error) {
  auto fail = [&](int code) {
    error = "Cannot create file \"" + fileName + "\". " + std::strerror(code);
    return false;
  };
  struct stat existing {};
  const bool exists = ::stat(fileName.c_str(), &existing) == 0;
  // A file with no write bit for anyone is refused before any temp file is made.
  if (exists && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return fail(EACCES);
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    return fail(EISDIR);
  }
  // The temp file sits in the target's own folder, so the final rename stays on one file system
  // and replaces the file in one step.
  std::string temp = fileName + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return fail(errno);
  }
  mode_t mode = 0;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set and then restored at once. New files
    // get 0666 minus the umask, like a normal create.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp creates the file with owner-only access, so the intended mode must be set explicitly.
  int code = ::fchmod(fd, mode) == 0 ? 0 : errno;
  std::size_t written = 0;
  while (code == 0 && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A write of zero bytes would loop forever, so it becomes EIO.
    if (n <= 0) {
      code = n < 0 ? errno : EIO;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  // Syncing before the rename means a crash leaves either the old or the complete new content.
  if (code == 0 && ::fsync(fd) != 0) {
    code = errno;
  }
  if (::close(fd) != 0 && code == 0) {
    code = errno;
  }
  if (code == 0 && ::rename(temp.c_str(), fileName.c_str()) != 0) {
    code = errno;
  }
  // On any failure the temp file is removed and the original stays untouched.
  if (code != 0) {
    ::unlink(temp.c_str());
    return fail(code);
  }
  return true;
}

}  // namespace relocator

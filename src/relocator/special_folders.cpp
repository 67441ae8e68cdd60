/*
 * Resolves per-user and "all users" folders from the environment, the password database, the XDG
 * user-dirs.dirs file and a trivalon/folders.ini found over the XDG config directories. Nothing is
 * cached, so every SpecialFolder call reads the environment and files again. Each helper returns
 * an empty string when its lookup fails, and SpecialFolder turns that into an empty QString. A
 * found path is returned with a trailing '/' and decoded from the local 8-bit file name encoding.
 */
#include "relocator/special_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_store.h"

namespace relocator {
namespace {

// Stops at one character, so "///" becomes "/" rather than empty.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// Values that are not absolute are ignored, as the XDG rules require.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return {};
  }
  return WithoutTrailingSlashes(value);
}

std::string Home() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) {
    return home;
  }
  // Used only when $HOME is unset or not absolute, and the password entry's home must itself be
  // absolute.
  if (const passwd* entry = getpwuid(getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return WithoutTrailingSlashes(entry->pw_dir);
  }
  return {};
}

std::string BelowHome(const char* relative) {
  const std::string home = Home();
  if (home.empty()) {
    return {};
  }
  // With a home of "/" this gives "/.config" rather than "//.config".
  return (home == "/" ? std::string() : home) + "/" + relative;
}

// One value of user-dirs.dirs: "$HOME/yyy" or "/yyy", shell-quoted.
std::string UserDirValue(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"') {
    return {};
  }
  std::string value;
  bool closed = false;
  // A backslash takes the next character literally, and the first unescaped quote ends the value,
  // so anything after it is ignored.
  for (std::size_t i = 1; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\\' && i + 1 < quoted.size()) {
      value.push_back(quoted[++i]);
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value.push_back(c);
    }
  }
  if (!closed) {
    return {};
  }
  constexpr std::string_view kHome = "$HOME";
  // Only "$HOME" on its own or followed by '/' is replaced: "$HOME/Docs" with home /home/a gives
  // /home/a/Docs, while "$HOMEX" stays unexpanded and is then rejected as not absolute.
  if (value.compare(0, kHome.size(), kHome) == 0 &&
      (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    const std::string home = Home();
    return home.empty() ? std::string() : home + value.substr(kHome.size());
  }
  return value.empty() || value.front() != '/' ? std::string() : value;
}

std::string UserDir(std::string_view name) {
  const std::string config = ConfigHome();
  if (config.empty()) {
    return {};
  }
  std::ifstream in(config + "/user-dirs.dirs");
  const std::string wanted = "XDG_" + std::string(name) + "_DIR";
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
      text.remove_prefix(1);
    }
    const std::size_t equals = text.find('=');
    if (text.empty() || text.front() == '#' || equals == std::string_view::npos) {
      continue;
    }
    // The shell that sources the file keeps the last assignment.
    if (text.substr(0, equals) == wanted) {
      found = UserDirValue(text.substr(equals + 1));
    }
  }
  return found;
}

std::vector<std::string> ConfigDirs() {
  std::vector<std::string> dirs;
  if (const char* value = std::getenv("XDG_CONFIG_DIRS"); value != nullptr) {
    const std::string_view list(value);
    std::size_t start = 0;
    // The <= lets an empty last entry after a trailing ':' be visited. Empty and relative entries
    // are skipped, and the default applies only when no entry is left.
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string_view::npos) {
        end = list.size();
      }
      const std::string_view entry = list.substr(start, end - start);
      if (!entry.empty() && entry.front() == '/') {
        dirs.push_back(WithoutTrailingSlashes(std::string(entry)));
      }
      start = end + 1;
    }
  }
  if (dirs.empty()) {
    dirs.emplace_back("/etc/xdg");
  }
  return dirs;
}

std::string SystemFolder(const char* key) {
  for (const std::string& dir : ConfigDirs()) {
    const std::string file = (dir == "/" ? std::string() : dir) + "/trivalon/folders.ini";
    struct stat info {};
    // The first regular file found ends the search, even when it lacks the key or holds a relative
    // value.
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      TIniStore ini;
      ini.LoadFromFile(file);
      std::string value = ini.ReadString("Folders", key, "");
      return value.empty() || value.front() != '/' ? std::string() : value;
    }
  }
  return {};
}

}  // namespace

std::string ConfigHome() {
  std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
  return folder.empty() ? BelowHome(".config") : folder;
}

QString SpecialFolder(TSpecialFolder kind) {
  std::string path;
  switch (kind) {
    case TSpecialFolder::AppData:
      path = ConfigHome();
      break;
    case TSpecialFolder::Documents:
      path = UserDir("DOCUMENTS");
      if (path.empty()) {
        path = BelowHome("Documents");
      }
      break;
    case TSpecialFolder::CommonAppData:
      path = SystemFolder("CommonAppData");
      break;
    case TSpecialFolder::CommonDocuments:
      path = SystemFolder("CommonDocuments");
      break;
    case TSpecialFolder::CommonProgramFiles:
      path = SystemFolder("CommonProgramFiles");
      break;
  }
  if (path.empty()) {
    return {};
  }
  // A path that already ends in '/', such as a home of "/", gets no second slash.
  if (path.back() != '/') {
    path.push_back('/');
  }
  return QFile::decodeName(path.c_str());
}

}  // namespace relocator

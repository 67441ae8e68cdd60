/*
 * Works out the user's home, config and data folders and the system config search list from the
 * environment, falling back to the account database and fixed defaults. Every environment value
 * goes through AbsoluteEnv, which rejects it unless it starts with '/' and drops its trailing
 * slashes. The home-relative fallbacks are built by BelowHome on top of HomeFolder, so they are
 * empty when no home folder can be found. FindSystemConfigFile walks XdgConfigDirs in order and
 * returns the first regular file.
 */
#include "platform/xdg_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  // Stops at one character so that a lone root keeps its slash: "///" becomes "/" while "/a//"
  // becomes "/a".
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// An absolute path from the environment, or empty.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return {};
  }
  return WithoutTrailingSlashes(value);
}

std::string BelowHome(const char* relative) {
  const std::string home = HomeFolder();
  if (home.empty()) {
    return {};
  }
  // A home of "/" would otherwise give "//.config"; it yields "/.config" instead.
  return (home == "/" ? std::string() : home) + "/" + relative;
}

}  // namespace

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) {
    return home;
  }
  if (const passwd* entry = getpwuid(getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return WithoutTrailingSlashes(entry->pw_dir);
  }
  return {};
}

std::string XdgConfigHome() {
  std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
  return folder.empty() ? BelowHome(".config") : folder;
}

std::string XdgDataHome() {
  std::string folder = AbsoluteEnv("XDG_DATA_HOME");
  return folder.empty() ? BelowHome(".local/share") : folder;
}

std::vector<std::string> XdgConfigDirs() {
  std::vector<std::string> dirs;
  if (const char* value = std::getenv("XDG_CONFIG_DIRS"); value != nullptr) {
    const std::string_view list(value);
    std::size_t start = 0;
    // The <= lets a trailing ':' produce a final empty entry, and the loop ends once start passes
    // the end. "/a::/b:" yields "/a", "", "/b", "", and the empty entries are skipped.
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

std::string FindSystemConfigFile(std::string_view relative) {
  for (const std::string& dir : XdgConfigDirs()) {
    std::string candidate = (dir == "/" ? std::string() : dir) + "/" + std::string(relative);
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      return candidate;
    }
  }
  return {};
}

#include "platform/special_folders.h"

#include <fstream>
#include <string_view>
#include <utility>

#include "common/ini_store.h"
#include "platform/xdg_paths.h"

namespace {

std::string AsFolder(std::string path) {
  // Empty stays empty, so a missing folder never becomes "/".
  if (!path.empty() && path.back() != '/') {
    path.push_back('/');
  }
  return path;
}

std::string BelowHome(const char* relative) {
  const std::string home = HomeFolder();
  // Empty when no home folder is known.
  return home.empty() ? std::string() : AsFolder(home) + relative;
}

// One value of user-dirs.dirs: "$HOME/yyy" or "/yyy", shell-quoted. Anything
// else is not a valid entry, which xdg-user-dirs itself never writes.
std::string UserDirValue(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"') {
    return {};
  }
  std::string value;
  bool closed = false;
  // A backslash takes the next character literally; the first unescaped quote ends the value, and
  // anything after it is ignored.
  for (std::size_t i = 1; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '\\' && i + 1 < quoted.size()) {
      value.push_back(quoted[++i]);
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value.push_back(c);
    }
  }
  // An unclosed quote, including one whose last character is a lone backslash, gives no value.
  if (!closed) {
    return {};
  }
  constexpr std::string_view kHome = "$HOME";
  if (value.compare(0, kHome.size(), kHome) == 0 &&
      (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + value.substr(kHome.size());
  }
  return value.empty() || value.front() != '/' ? std::string() : value;
}

// XDG_<name>_DIR from the user's user-dirs.dirs; empty when absent.
std::string UserDir(std::string_view name) {
  const std::string config = XdgConfigHome();
  if (config.empty()) {
    return {};
  }
  // A missing file reads as no lines, giving an empty result.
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
    // Blank lines, comments and lines without '=' are skipped; the name must match exactly, with
    // no blank before '='.
    if (text.empty() || text.front() == '#' || equals == std::string_view::npos) {
      continue;
    }
    // Like the shell that sources the file, the last assignment wins.
    if (text.substr(0, equals) == wanted) {
      // A later invalid entry therefore clears one found earlier.
      found = UserDirValue(text.substr(equals + 1));
    }
  }
  return found;
}

std::string SystemFolder(TSpecialFolder kind) {
  const std::string file = FindSystemConfigFile("trivalon/folders.ini");
  if (file.empty()) {
    return {};
  }
  TIniStore ini;
  ini.LoadFromFile(file);
  std::string value = ini.ReadString("Folders", SpecialFolderName(kind), "");
  // Relative values are refused, so that lookup fails.
  return value.empty() || value.front() != '/' ? std::string() : value;
}

}  // namespace

const char* SpecialFolderName(TSpecialFolder kind) {
  switch (kind) {
    case TSpecialFolder::AppData:
      return "AppData";
    case TSpecialFolder::LocalAppData:
      return "LocalAppData";
    case TSpecialFolder::Documents:
      return "Documents";
    case TSpecialFolder::ProgramFiles:
      return "ProgramFiles";
    case TSpecialFolder::Desktop:
      return "Desktop";
    case TSpecialFolder::CommonAppData:
      return "CommonAppData";
    case TSpecialFolder::CommonDocuments:
      return "CommonDocuments";
    case TSpecialFolder::CommonProgramFiles:
      return "CommonProgramFiles";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

bool TXdgSpecialFolders::Lookup(TSpecialFolder kind, std::string& folder) const {
  std::string path;
  switch (kind) {
    case TSpecialFolder::AppData:
      path = XdgConfigHome();
      break;
    case TSpecialFolder::LocalAppData:
      path = XdgDataHome();
      break;
    case TSpecialFolder::Documents:
      path = UserDir("DOCUMENTS");
      if (path.empty()) {
        path = BelowHome("Documents");
      }
      break;
    case TSpecialFolder::Desktop:
      path = UserDir("DESKTOP");
      if (path.empty()) {
        path = BelowHome("Desktop");
      }
      break;
    case TSpecialFolder::ProgramFiles:
      // No XDG folder for this; file-hierarchy(7) names ~/.local/lib for
      // private, architecture-independent vendor data.
      path = BelowHome(".local/lib");
      break;
    case TSpecialFolder::CommonAppData:
    case TSpecialFolder::CommonDocuments:
    case TSpecialFolder::CommonProgramFiles:
      path = SystemFolder(kind);
      break;
  }
  // On failure folder keeps its previous content.
  if (path.empty()) {
    return false;
  }
  folder = AsFolder(std::move(path));
  return true;
}

void TFakeSpecialFolders::Set(TSpecialFolder kind, std::string folder) {
  // An empty folder stays empty and is still reported as found by Lookup.
  folders_[kind] = AsFolder(std::move(folder));
}

bool TFakeSpecialFolders::Lookup(TSpecialFolder kind, std::string& folder) const {
  const auto found = folders_.find(kind);
  if (found == folders_.end()) {
    return false;
  }
  folder = found->second;
  return true;
}

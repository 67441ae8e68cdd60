#pragma once

// The user's and the system's base folders after the XDG rules. Paths are
// native file-system bytes, returned without a trailing '/'. Environment
// values that are not absolute are ignored, as the XDG rules require.

#include <string>
#include <string_view>
#include <vector>

// $HOME, else the home folder of the user's account; empty when neither exists.
std::string HomeFolder();
// $XDG_CONFIG_HOME or ~/.config.
std::string XdgConfigHome();
// $XDG_DATA_HOME or ~/.local/share.
std::string XdgDataHome();
// The entries of $XDG_CONFIG_DIRS in order of preference, or /etc/xdg.
std::vector<std::string> XdgConfigDirs();
// The first <dir>/<relative> over XdgConfigDirs() that is a regular file;
// empty when there is none.
std::string FindSystemConfigFile(std::string_view relative);

#pragma once

// Remembered placements of windows in the user settings ("Position.Main",
// "Position.Browser" and the like): loaded only when positions are
// restored, saved only when the settings ask to save them at the end.

#include <string_view>

class TUserIni;

enum class TWindowState { Normal = 0, Minimised = 1, Maximised = 2 };

struct TWindowPlacement {
  TWindowState State = TWindowState::Normal;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  // The active page of a window with pages ("Page"); -1 for a window
  // without, which then neither reads nor writes the key.
  int Page = -1;
  friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

// False when positions are not restored or the section is missing; the
// window then takes its default placement.
bool LoadWindowPlacement(const TUserIni& userIni, std::string_view section,
                         TWindowPlacement& placement);
// Writes the keys only when positions are saved at the end.
void SaveWindowPlacement(TUserIni& userIni, std::string_view section,
                         const TWindowPlacement& placement);

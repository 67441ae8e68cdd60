/*
 * Reads and writes one window's remembered placement in a section of the user settings. Loading
 * happens only when the settings restore positions and the section exists, and saving only when
 * they save positions. Each key read falls back to the value the placement already holds, so
 * callers fill in their defaults first. In both directions "Page" is touched only for a placement
 * whose Page is not negative.
 */
#include "settings/window_placement.h"

#include "settings/user_ini.h"

bool LoadWindowPlacement(const TUserIni& userIni, std::string_view section,
                         TWindowPlacement& placement) {
  if (!userIni.PositionActive() || !userIni.SectionExists(section)) {
    return false;
  }
  const int state = userIni.ReadInteger(section, "State", 0);
  // A stored state other than 1 or 2 becomes Normal, so 5, or a missing key read as 0, never turns
  // into an enum value outside the three.
  placement.State =
      (state == 1 || state == 2) ? static_cast<TWindowState>(state) : TWindowState::Normal;
  // A missing key keeps the field's current value, which is the caller's default.
  placement.Width = userIni.ReadInteger(section, "Width", placement.Width);
  placement.Height = userIni.ReadInteger(section, "Height", placement.Height);
  placement.Left = userIni.ReadInteger(section, "Left", placement.Left);
  placement.Top = userIni.ReadInteger(section, "Top", placement.Top);
  // A negative Page marks a window without pages. It stays negative and no "Page" key is read.
  if (placement.Page >= 0) {
    placement.Page = userIni.ReadInteger(section, "Page", placement.Page);
  }
  return true;
}

void SaveWindowPlacement(TUserIni& userIni, std::string_view section,
                         const TWindowPlacement& placement) {
  if (!userIni.SavePositions()) {
    return;
  }
  userIni.WriteInteger(section, "Width", placement.Width);
  userIni.WriteInteger(section, "Height", placement.Height);
  userIni.WriteInteger(section, "Left", placement.Left);
  userIni.WriteInteger(section, "Top", placement.Top);
  userIni.WriteInteger(section, "State", static_cast<int>(placement.State));
  if (placement.Page >= 0) {
    userIni.WriteInteger(section, "Page", placement.Page);
  }
}

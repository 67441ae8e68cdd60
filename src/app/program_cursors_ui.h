#pragma once

// The program's own mouse cursors, looked up by number as the chart views
// expect them.

#include <QCursor>

inline constexpr int crCrossHair = 111;
inline constexpr int crMoveHand = 112;
inline constexpr int crZoomIn = 113;
inline constexpr int crZoomOut = 114;
inline constexpr int crZoomStd = 115;

// Fills the cursor table; called once by the main window.
void LoadProgramCursors();
// The cursor of that number; the arrow for numbers not in the table.
QCursor ProgramCursor(int id);

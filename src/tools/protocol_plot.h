#pragma once

// trivalonctl's "protocol plot": protocol files drawn as the browser draws
// them (several as a bundle), written as PNG and SVG without a window.
// Needs a QGuiApplication (fonts); the caller makes an offscreen one.

#include <ostream>
#include <string>
#include <vector>

struct TPlotArguments {
  std::vector<std::string> Files;  // UTF-8 paths; the last one is shown in full
  std::string Png;                 // UTF-8 path
  std::string Svg;                 // empty: none
  int Width = 800;
  int Height = 500;
  int ZoomMode = 0;  // 0 the instrument's zoom, 1 all curves, 2 curves and windows
  bool Envelope = false;
};

// Verb holds "protocol", "plot" and what follows. False with the reason.
bool ParsePlotArguments(const std::vector<std::string>& verb, TPlotArguments& arguments,
                        std::string& problem);

// Draws and writes. The exit status: kExitImageNotWritten when an output
// cannot be written, else the worst that "protocol check" gives the files
// (every file with a problem is named on Err, an unreadable one left out of
// the drawing).
int RunPlot(const TPlotArguments& arguments, std::ostream& err);

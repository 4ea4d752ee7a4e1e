// What the program works out at start-up around the engine: the built-in settings used
// when there is no configuration file, the frame budget of the main loop, how the window
// is fitted to the engine's size, and the help text.
#pragma once

#include "Lumora.hpp"

#include <string>
#include <vector>

// Mesh rows for a 64-column mesh that follows the drawable's aspect ratio: drawH / drawW
// * 64 in single precision, truncated (2560 x 1440 gives 36).
int builtInMeshRows(int drawW, int drawH);

// Frames per second from the refresh rates (Hz) of the displays whose mode could be
// read: the highest, but at least 60 (also when the list is empty).
int fpsFromRefreshRates(const std::vector<int>& refreshRates);

// Milliseconds one frame of the main loop may take: 1000 / fps, with fps 0 or less
// counting as 60.
int frameBudgetMs(int fps);

// The settings of a program without a configuration file: a 64-column mesh whose rows
// follow the drawable, the drawable size, `fps`, presets and fonts below `dataDir` (which
// ends in a path separator), 3 s transitions, 22 s presets, no hard cuts, shuffle and
// soft-cut ratings on.
Lumora::Settings builtInSettings(int drawW, int drawH, int fps, const std::string& dataDir);

// How the window meets the engine's size (w, h) on a drawable of drawW x drawH.
struct WindowFit {
    bool change = false; // false: leave the window as it is
    int x = 0, y = 0;    // new position
    int w = 0, h = 0;    // new size
};
// Smaller in either dimension: that size, centred on the drawable. Otherwise larger in
// either: the drawable's size at (0, 0). Equal: unchanged.
WindowFit fitWindow(int w, int h, int drawW, int drawH);

// The keys and mouse actions, as the help screen lists them.
std::string helpText();

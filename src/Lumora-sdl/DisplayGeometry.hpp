// Window placement over several displays: moving to the next display and stretching
// across all of them.
#pragma once

#include <SDL.h>

#include <vector>

// The display after `current` among `count`, wrapping to 0 after the last (and for a
// current index that is not valid).
int nextDisplayIndex(int current, int count);

// The rectangle a window stretched over every display takes: from (minX, minY) to
// (maxRight, maxBottom), each extreme starting from 0, sized |maxRight| + |minX| by
// |maxBottom| + |minY|.
SDL_Rect stretchedBounds(const std::vector<SDL_Rect>& displays);

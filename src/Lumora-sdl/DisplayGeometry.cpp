// Geometry of the multi-display window modes.
#include "DisplayGeometry.hpp"

#include <algorithm>
#include <cstdlib>

// Works out display indexes and rectangles from plain numbers, without calling SDL.
int nextDisplayIndex(int current, int count)
{
    if (count <= 0 || current < 0 || current + 1 >= count)
        return 0;
    return current + 1;
}

SDL_Rect stretchedBounds(const std::vector<SDL_Rect>& displays)
{
    int maxRight = 0, minX = 0, maxBottom = 0, minY = 0;
    for (const SDL_Rect& d : displays) {
        maxRight = std::max(maxRight, d.x + d.w);
        minX = std::min(minX, d.x);
        maxBottom = std::max(maxBottom, d.y + d.h);
        minY = std::min(minY, d.y);
    }
    // Displays spanning x -1920 to 0 and 0 to 2560 give minX -1920, maxRight 2560 and a width of
    // 4480.
    return SDL_Rect{minX, minY, std::abs(maxRight) + std::abs(minX),
                    std::abs(maxBottom) + std::abs(minY)};
}

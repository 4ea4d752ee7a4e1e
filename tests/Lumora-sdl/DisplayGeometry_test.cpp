// Next-display choice and the rectangle of a window stretched over all displays.
#include "DisplayGeometry.hpp"

#include <gtest/gtest.h>

namespace {

// Table-driven checks of two pure functions on plain rectangles and indices, so no display or SDL
// start-up is needed.
TEST(DisplayGeometry, StretchCoversEveryDisplay)
{
    // Sizes are far edge minus near edge: displays spanning x -1280 to 0 and 0 to 1920 give 1920 -
    // (-1280) = 3200 wide, and the taller one sets the height, 1080.
    struct Case { std::vector<SDL_Rect> displays; SDL_Rect bounds; } cases[] = {
        {{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}}, {0, 0, 4480, 1440}},
        {{{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}}, {-1280, 0, 3200, 1080}},
        {{{0, 0, 1920, 1080}, {0, -1200, 1920, 1200}}, {0, -1200, 1920, 2280}},
        {{{0, 0, 800, 600}, {800, 0, 800, 600}, {0, 600, 1600, 900}}, {0, 0, 1600, 1500}},
        // every display right of and below the origin: the extremes start from 0
        {{{100, 50, 800, 600}, {900, 50, 800, 600}}, {0, 0, 1700, 650}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displays.size());
        const SDL_Rect r = stretchedBounds(c.displays);
        EXPECT_EQ(r.x, c.bounds.x);
        EXPECT_EQ(r.y, c.bounds.y);
        EXPECT_EQ(r.w, c.bounds.w);
        EXPECT_EQ(r.h, c.bounds.h);
    }
}

TEST(DisplayGeometry, NextDisplayWraps)
{
    // Every row equals (current + 1) % count, also for an index out of range: -1 of 3 gives 0, and
    // 5 of 3 gives 6 % 3 = 0.
    struct Case { int current, count, next; } cases[] = {
        {0, 2, 1}, {1, 2, 0}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {-1, 3, 0}, {5, 3, 0}, {0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " of " + std::to_string(c.count));
        EXPECT_EQ(nextDisplayIndex(c.current, c.count), c.next);
    }
}

} // namespace

// The rating kinds of a playlist entry.
#pragma once

enum PresetRatingType {
    RATING_HARD_CUT = 0,   // hard cuts, and every random pick when soft-cut ratings are off
    RATING_SOFT_CUT = 1,   // soft-cut picks when soft-cut ratings are on
    TOTAL_RATING_TYPES = 2
};

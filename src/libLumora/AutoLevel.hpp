// Automatic input level of the sample buffer: tracks recent peaks in segments of about
// 4096 frames so that samples read back from the buffer are normalised to roughly +-1.
#pragma once

#include <cstddef>

class AutoLevel {
public:
    AutoLevel() = default;

    // Counts a block of `frames` frames with the given sum of absolute values (per frame)
    // and peak, and returns the level. A block of zero frames or with a mean below
    // 0.00001 (near silence) changes nothing.
    double updateLevel(size_t frames, double sum, double peak);

    // The current level: 0.01 at start, never below 0.0001 after an update.
    double getLevel() const { return level; }

private:
    double level = 0.01;
    size_t frames = 0;                  // frames in the current segment
    double peak = 0.0;                  // running peak of the current segment
    double history[3] = {-1.0, -1.0, -1.0}; // peaks of the last three segments, oldest first; -1 = none
};

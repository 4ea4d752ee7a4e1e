// Segmented peak tracker behind the sample buffer's normalisation level.
#include "AutoLevel.hpp"

#include <algorithm>

double AutoLevel::updateLevel(size_t blockFrames, double sum, double blockPeak)
{
    if (blockFrames == 0 || sum / static_cast<double>(blockFrames) < 0.00001)
        return level;
    // 2 % headroom over the loudest sample.
    peak = std::max(peak, 1.02 * blockPeak);
    frames += blockFrames;
    // A segment ends after 4096 frames, or at once while no segment has finished (so
    // the first audible blocks set the level straight away).
    if (frames > 4095 || !(history[0] > 0.0)) {
        const double recent = std::max({history[0], history[1], history[2], peak});
        history[0] = history[1];
        history[1] = history[2];
        history[2] = peak;
        peak *= 0.95;
        frames = 0;
        if (history[0] > 0.0)
            level = 0.96 * level + 0.04 * recent;
        else
            level = recent;
        level = std::max(level, 0.0001);
    }
    return level;
}

// The rating-weighted random pick over the playlist.
#include "PresetChooser.hpp"

#include "PresetLoader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A value drawn uniformly from 0..bound-1 with rand(), so that the seed decides it. A bound
// within one draw takes that draw modulo the bound, the sequence the playlist has always
// given. A larger one takes as many draws as it needs, read as the digits of a number in
// base RAND_MAX + 1, and refuses the values of the last, incomplete run of the bound, so
// that every value stays equally likely.
uint64_t drawBelow(uint64_t bound)
{
    if (bound <= static_cast<uint64_t>(RAND_MAX))
        return static_cast<uint64_t>(std::rand()) % bound;
    using Wide = unsigned __int128;
    const Wide base = static_cast<Wide>(RAND_MAX) + 1;
    Wide span = 1;
    int digits = 0;
    while (span < bound) {
        span *= base;
        ++digits;
    }
    const Wide limit = span - span % bound;
    for (;;) {
        Wide value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * base + static_cast<Wide>(std::rand());
        if (value < limit)
            return static_cast<uint64_t>(value % bound);
    }
}

} // namespace

PresetChooser::PresetChooser(const PresetLoader& presetLoader, bool softCutRatingsEnabled)
    : _presetLoader(&presetLoader), _softCutRatingsEnabled(softCutRatingsEnabled)
{
}

std::size_t PresetChooser::size() const
{
    return _presetLoader->size();
}

unsigned int PresetChooser::weightedRandom(bool hardCut) const
{
    const PresetRatingType kind = hardCut || !_softCutRatingsEnabled ? RATING_HARD_CUT : RATING_SOFT_CUT;
    const RatingList& weights = _presetLoader->getPresetRatings()[kind];
    if (weights.empty())
        return 0;

    // Summed anew, in 64 bits: negative ratings weigh 0, so the stored sum may not apply.
    uint64_t total = 0;
    for (int w : weights)
        total += static_cast<uint64_t>(std::max(w, 0));
    if (total == 0)
        return static_cast<unsigned int>(static_cast<std::size_t>(std::rand()) % weights.size());

    // The first entry whose running sum exceeds r: an entry of weight w wins w of the
    // total values of r, one of weight 0 none.
    const uint64_t r = drawBelow(total);
    uint64_t running = 0;
    for (std::size_t index = 0; index < weights.size(); ++index) {
        running += static_cast<uint64_t>(std::max(weights[index], 0));
        if (running > r)
            return static_cast<unsigned int>(index);
    }
    return static_cast<unsigned int>(weights.size() - 1);
}

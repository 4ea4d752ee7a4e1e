// The rating-weighted random pick over the playlist.
#include "PresetChooser.hpp"

#include "PresetLoader.hpp"

#include <algorithm>
#include <cstdlib>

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
    long long total = 0;
    for (int w : weights)
        total += std::max(w, 0);
    if (total == 0)
        return static_cast<unsigned int>(static_cast<std::size_t>(std::rand()) % weights.size());

    // The first entry whose running sum exceeds r: an entry of weight w wins w of the
    // total values of r, one of weight 0 none.
    const long long r = std::rand() % total;
    long long running = 0;
    for (std::size_t index = 0; index < weights.size(); ++index) {
        running += std::max(weights[index], 0);
        if (running > r)
            return static_cast<unsigned int>(index);
    }
    return static_cast<unsigned int>(weights.size() - 1);
}

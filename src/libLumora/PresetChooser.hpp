// Rating-weighted random choice over the playlist.
#pragma once

#include <cstddef>

class PresetLoader;

class PresetChooser {
public:
    // The loader must outlive the chooser.
    PresetChooser(const PresetLoader& presetLoader, bool softCutRatingsEnabled);

    // The number of playlist entries.
    std::size_t size() const;

    // A playlist index drawn with rand(), each entry weighted by its rating of the kind for
    // this cut (the soft-cut ratings for a soft cut when they are enabled, else the
    // hard-cut ratings). Negative ratings count as 0 and an entry of weight 0 is never
    // drawn, unless every weight is 0: then every entry is equally likely. A rating sum
    // up to RAND_MAX takes one draw (rand() modulo the sum); a larger one is drawn
    // uniformly over the whole sum from several. An empty playlist gives 0.
    unsigned int weightedRandom(bool hardCut) const;

private:
    const PresetLoader* _presetLoader;
    bool _softCutRatingsEnabled;
};

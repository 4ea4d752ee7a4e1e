// The engine's position in the playlist: an index 0..n-1 names an entry, n (the
// playlist size) means no entry is shown (the idle preset after start-up).
#pragma once

#include <cstddef>

class PresetChooser;

class PlaylistCursor {
public:
    PlaylistCursor(size_t index, const PresetChooser* chooser) : _currentIndex(index), _presetChooser(chooser) {}

    // One entry on; the position must name an entry.
    PlaylistCursor& operator++();
    // One entry back; the position must be above 0.
    PlaylistCursor& operator--();

    size_t _currentIndex;
    const PresetChooser* _presetChooser;
};

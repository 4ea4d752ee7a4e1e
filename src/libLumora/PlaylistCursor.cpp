// Stepping the playlist position; the switching rules check the bounds before they step.
#include "PlaylistCursor.hpp"

#include "PresetChooser.hpp"

#include <cassert>

PlaylistCursor& PlaylistCursor::operator++()
{
    assert(_currentIndex < _presetChooser->size());
    ++_currentIndex;
    return *this;
}

PlaylistCursor& PlaylistCursor::operator--()
{
    assert(_currentIndex > 0);
    --_currentIndex;
    return *this;
}

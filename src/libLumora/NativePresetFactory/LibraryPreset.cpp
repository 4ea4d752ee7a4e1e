// A compiled preset's object, released through its own library.
#include "NativePresetFactory/LibraryPreset.hpp"

LibraryPreset::LibraryPreset(Preset* internalPreset, DestroyFunctor destroyFunctor)
    : Preset(internalPreset->name(), internalPreset->author()), _internalPreset(internalPreset),
      _destroyFunctor(destroyFunctor)
{
}

LibraryPreset::~LibraryPreset()
{
    _destroyFunctor(_internalPreset);
}

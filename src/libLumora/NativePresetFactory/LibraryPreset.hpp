// A preset made by a compiled preset library: forwards to the library's own object and
// hands it back to the library's destroy function when it goes.
#pragma once

#include "NativePresetFactory/NativePresetFactory.hpp"
#include "Preset.hpp"

class LibraryPreset : public Preset {
public:
    // Takes over internalPreset (not null), copying its name and author.
    LibraryPreset(Preset* internalPreset, DestroyFunctor destroyFunctor);
    // Destroys the internal preset through the library's destroy function.
    virtual ~LibraryPreset();

    LibraryPreset(const LibraryPreset&) = delete;
    LibraryPreset& operator=(const LibraryPreset&) = delete;

    Pipeline& pipeline() override { return _internalPreset->pipeline(); }
    void Render(const BeatDetect& music, const PipelineContext& context) override
    {
        _internalPreset->Render(music, context);
    }

private:
    Preset* _internalPreset;
    DestroyFunctor _destroyFunctor;
};

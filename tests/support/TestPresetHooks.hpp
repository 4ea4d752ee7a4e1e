// The hooks through which the engine tests' compiled preset (tests/libLumora/engine/
// EngineTestPreset.cpp, loaded with dlopen) reports to the test program, which exports
// them. Plain C names: the library finds them by name at load time.
#pragma once

class PipelineContext;

extern "C" {
// "create" and "destroy" of the preset made from url.
void lumoraTestPresetEvent(const char* url, const char* event);
// One Render of that preset, on the calling thread, with the context it was given.
void lumoraTestPresetRendered(const char* url, const PipelineContext* context);
// True when the test wants the preset for url to fail (create then throws).
bool lumoraTestPresetShouldFail(const char* url);
}

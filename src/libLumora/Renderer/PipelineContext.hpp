// Per-frame timing a preset reads; the engine fills every field before use.
#pragma once

class PipelineContext {
public:
    PipelineContext() {}
    virtual ~PipelineContext() {}

    int fps;               // frames per second (set at engine start-up)
    float time;            // seconds since the engine started
    float presetStartTime; // time at which the current preset started, seconds
    int frame;             // frame number within the current preset
    float progress;        // progress through the preset's duration, 0 to 1
};

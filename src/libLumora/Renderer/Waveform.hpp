// The custom-wave item: for every sample a per-point callback (the wave's equations)
// turns last frame's point and the audio values into a coloured point; the points are
// drawn as a line strip or as dots in pass 1.
#pragma once

#include "Renderer/RenderItem.hpp"

#include <vector>

class BeatDetect;

// One point of a custom wave in drawing space, preset y (drawn at 1 - y).
class ColoredPoint {
public:
    float x = 0.5f;
    float y = 0.5f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// What the callback gets for one point.
class WaveformContext {
public:
    WaveformContext(float sample, int samples, int sample_int, float left, float right, BeatDetect* music)
        : sample(sample), samples(samples), sample_int(sample_int), left(left), right(right), music(music) {}

    float sample;      // position along the wave, i / (count - 1); 0 for a one-point wave
    int samples;       // points drawn this frame
    int sample_int;    // index i
    float left;        // left-channel value times the wave's multiplier
    float right;       // right-channel value times the multiplier
    BeatDetect* music; // audio levels (not owned)
};

class Waveform : public RenderItem {
public:
    // `samples` points of (0.5, 0.5, 1, 1, 1, 1); a negative count gives none.
    explicit Waveform(int samples);

    // Attribute 0: two floats at byte 0, attribute 1: four floats at byte 8, stride 24.
    void InitVertexAttrib() override;
    // Reads the audio, asks PerPoint for every point and draws them. Draws nothing when
    // there are no points or samples is not above 0.
    void Draw(RenderContext& context) override;

    int samples;             // points wanted
    bool spectrum = false;   // use the spectrum instead of the waveform
    bool dots = false;       // points instead of a line strip
    bool thick = false;      // wider lines and points
    bool additive = false;   // additive blending
    float scaling = 1.0f;    // multiplier of the channel values
    float smoothing = 0.0f;  // handed to the waveform read
    int sep = 0;             // kept for the preset language
    std::vector<ColoredPoint> points;  // replaced by the callback every frame
    std::vector<float> pointContext;   // kept for the preset language

private:
    // The wave's equations for one point; receives last frame's point.
    virtual ColoredPoint PerPoint(ColoredPoint p, const WaveformContext& context) = 0;

    // Per-frame scratch kept between frames so drawing allocates nothing.
    std::vector<float> left_, right_;
    std::vector<ColoredPoint> drawn_;
};

// The preset's built-in waveform: the newest 512 samples of both channels drawn as
// lines in one of eight fixed modes (circle, blobs, lines). The preset's outputs own
// one and the renderer's touch waveforms are more of them.
#pragma once

#include "Renderer/RenderItem.hpp"

// A fixed underlying type: any int (a touch type, say) is a value, drawn as nothing.
enum SwirlixWaveformMode : int {
    Circle = 0,
    RadialBlob = 1,
    Blob2 = 2,
    Blob3 = 3,
    DerivativeLine = 4,
    Blob5 = 5,
    Line = 6,
    DoubleLine = 7,
    last = 8, // the count of drawing modes
};

// final: touch waveforms are held by owning pointers and the destructor is not virtual.
class SwirlixWaveform final : public RenderItem {
public:
    SwirlixWaveform();

    // Attribute 0: two floats, tightly packed; attribute 1 constant.
    void InitVertexAttrib() override;
    // WaveformMath, then one pass per wave. A mode outside the eight draws nothing.
    void Draw(RenderContext& context) override;

    // Computes wavearray, wavearray2, samples, rot, aspectScale, two_waves and loop for
    // the current mode; leaves the arrays, samples, rot and aspectScale alone for a mode
    // outside the eight (returns false then).
    bool WaveformMath(RenderContext& context);
    // temp_a = a, ramped by the volume when modulateAlphaByVolume is set.
    void ModulateOpacityByVolume(RenderContext& context);
    // Scales temp_a by the blob modes' factors and sets the constant colour attribute.
    void MaximizeColors(RenderContext& context);

    float x = 0.5f, y = 0.5f;                     // position (use depends on the mode)
    float r = 1.0f, g = 0.0f, b = 0.0f, a = 1.0f; // colour and opacity
    float mystery = 0.0f;                         // mode parameter
    SwirlixWaveformMode mode = Line;
    bool additive = false;
    bool dots = false;            // kept for the preset language; always drawn as lines
    bool thick = false;
    bool modulateAlphaByVolume = false;
    bool maximizeColors = false;  // scale the colour so its largest channel is 1
    float scale = 10.0f;          // amplitude
    float smoothing = 0.0f;       // handed to the waveform read
    float modOpacityStart = 0.0f; // volume range of the opacity ramp
    float modOpacityEnd = 1.0f;
    float temp_a = 0.0f;          // alpha actually used by the last pass
    float rot = 0.0f;             // degrees, counter-clockwise, set by the mode
    float aspectScale = 1.0f;     // horizontal scale, set by the mode
    int samples = 512;            // points drawn, at most 512
    bool two_waves = false;       // draw wavearray2 too
    bool loop = false;            // line loop instead of line strip

    float wavearray[2048][2] = {};  // first wave, drawing space
    float wavearray2[2048][2] = {}; // second wave
};

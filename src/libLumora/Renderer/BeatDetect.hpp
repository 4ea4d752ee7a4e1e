// Per-frame loudness levels from the sample buffer's spectra: bass, mid, treble and
// volume, each this frame's band energy over its mean of the last 80 frames, with
// attenuated (smoothed) values. Presets, waveforms and shaders read the fields directly,
// compiled presets included, so the data members keep this order and these types.
#pragma once

#include <cstddef>

class PCM;

class BeatDetect {
public:
    // User scale applied by the readers (preset inputs, waveform sample scale); 1.0.
    float beatSensitivity;
    // This frame's band energies over their running means, at most 100.
    float treb;
    float mid;
    float bass;
    // vol of the previous frame.
    float vol_old;
    // Attenuated band values, at most 100.
    float treb_att;
    float mid_att;
    float bass_att;
    // Mean band energy over its running mean, at most 100.
    float vol;
    float vol_att;
    // The buffer analysed (not owned).
    PCM* pcm;
    // History slot written this frame, 0..79.
    int beat_buffer_pos;
    // Per band: energies of the last 80 frames, their running mean, this frame's energy.
    float bass_buffer[80];
    float bass_history;
    float bass_instant;
    float mid_buffer[80];
    float mid_history;
    float mid_instant;
    float treb_buffer[80];
    float treb_history;
    float treb_instant;
    float vol_buffer[80];
    float vol_history;
    float vol_instant;

    // Binds the buffer; beatSensitivity 1, everything else 0.
    explicit BeatDetect(PCM* pcm);
    ~BeatDetect();

    // Zeroes the current and attenuated levels, vol_old and vol_instant; vol, the
    // 80-frame history, the means and the slot position stay.
    void reset();
    // Once per frame (main thread): vol_old = vol, then both spectra are read from the
    // buffer (512 values, unsmoothed) and analysed.
    void detectFromSamples();
    // The analysis of one frame's spectra; fft_length must be at least 256. Bands:
    // bass values 0..2, mid 3..22, treb 23..254 (L + R).
    void getBeatVals(size_t fft_length, const float* vdataL, const float* vdataR);
    // The waveforms' sample scale: beatSensitivity.
    float getPCMScale() const;
};

// The text presets that ship in the repository, and the music the tests that play them hear.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace lumora::test {

// The ".swrl" and ".lmra" files of the given source folders, in byte-wise path order.
inline std::vector<std::filesystem::path> textPresetFiles(std::initializer_list<const char*> folders = {"presets"})
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : folders)
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(LUMORA_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".swrl" || ext == ".lmra")
                files.push_back(entry.path());
        }
    std::sort(files.begin(), files.end());
    return files;
}

// One frame (735 interleaved stereo frames at 22050 Hz) of a chord whose loudness swells, so
// levels and waveforms move; the same samples for the same frame number, always.
inline void swellingChord(int frame, std::vector<float>& samples)
{
    samples.resize(2 * 735);
    const float swell = 0.3f + 0.25f * std::sin(0.2f * static_cast<float>(frame));
    for (size_t k = 0; k < samples.size() / 2; ++k) {
        const float t = static_cast<float>(frame * 735 + static_cast<int>(k)) / 22050.0f;
        samples[2 * k] = swell * (std::sin(6.2832f * 110.0f * t) + 0.5f * std::sin(6.2832f * 1760.0f * t));
        samples[2 * k + 1] = swell * std::sin(6.2832f * 220.0f * t + 1.0f);
    }
}

} // namespace lumora::test

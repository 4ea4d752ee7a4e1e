// Capture-device choice and generated audio.
#include "CaptureDevice.hpp"

#include <cstdlib>

// Picks a capture device by name, steps round the device list, and fills blocks with random sound;
// the toggle position lives in the caller's counter.
int chooseCaptureDevice(const std::vector<std::string>& names, const std::string& wanted)
{
    if (names.empty())
        return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (wanted.empty() || names[i].find(wanted) != std::string::npos)
            return static_cast<int>(i);
    return 0;
}

int nextCaptureDevice(unsigned& toggleIndex, int deviceCount)
{
    ++toggleIndex;
    // The test follows the increment, so three devices give 1, 2, 0, and a count of 0 gives 0.
    if (deviceCount > 0 && toggleIndex < static_cast<unsigned>(deviceCount))
        return static_cast<int>(toggleIndex);
    toggleIndex = 0;
    return 0;
}

void generateFakePCM(short samples[2][512])
{
    // The factor is 2^-17 and suits a 31-bit rand(): a draw of 2^30 becomes 8192.
    const float scale = 1.0f / 2147483648.0f * 16384.0f;
    for (int i = 0; i < 512; ++i) {
        const float left = static_cast<float>(std::rand()) * scale;
        const float right = static_cast<float>(std::rand()) * scale;
        samples[0][i] = static_cast<short>(static_cast<int>(left));
        samples[1][i] = static_cast<short>(static_cast<int>(right));
        if (i % 2 == 1) {
            samples[0][i] = static_cast<short>(-samples[0][i]);
            samples[1][i] = static_cast<short>(-samples[1][i]);
        }
    }
}

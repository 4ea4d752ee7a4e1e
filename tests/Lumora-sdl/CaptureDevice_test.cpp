// Capture-device choice, the toggle order and the generated audio.
#include "CaptureDevice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

TEST(CaptureDevice, FirstNameContainingTheSettingIsChosen)
{
    const std::vector<std::string> two = {"USB Audio", "Built-in Microphone"};
    struct Case { std::vector<std::string> names; std::string wanted; int index; } cases[] = {
        {two, "Microphone", 1},
        {two, "", 0},
        {two, "Line In", 0},           // no match: device 0
        {two, "microphone", 0},        // case-sensitive
        {{"A Mic", "B Mic"}, "Mic", 0}, // the first match
        {{}, "Microphone", -1},        // no devices at all
        {{}, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(chooseCaptureDevice(c.names, c.wanted), c.index);
    }
}

TEST(CaptureDevice, TogglingWalksTheDevicesAndWraps)
{
    unsigned toggle = 0;
    std::vector<int> opened;
    for (int i = 0; i < 4; ++i)
        opened.push_back(nextCaptureDevice(toggle, 3));
    EXPECT_EQ(opened, (std::vector<int>{1, 2, 0, 1}));

    toggle = 0;
    EXPECT_EQ(nextCaptureDevice(toggle, 0), 0);
    EXPECT_EQ(toggle, 0u);
}

TEST(CaptureDevice, GeneratedAudioAlternatesRandomAmplitudes)
{
    std::srand(1234);
    short block[2][512];
    generateFakePCM(block);

    // The same draws in double precision: left, then right, per frame.
    std::srand(1234);
    int loud = 0;
    for (int i = 0; i < 512; ++i) {
        SCOPED_TRACE(i);
        const double left = std::floor(std::rand() / 2147483648.0 * 16384.0);
        const double right = std::floor(std::rand() / 2147483648.0 * 16384.0);
        const double sign = (i % 2 == 1) ? -1.0 : 1.0;
        // single precision may round a draw across an integer
        EXPECT_NEAR(block[0][i], sign * left, 1.0);
        EXPECT_NEAR(block[1][i], sign * right, 1.0);
        EXPECT_LE(std::abs(block[0][i]), 16384);
        if (i % 2 == 1) {
            EXPECT_LE(block[0][i], 0);
        } else {
            EXPECT_GE(block[0][i], 0);
        }
        loud += std::abs(block[0][i]) > 4096;
    }
    EXPECT_GT(loud, 256); // most draws are loud: the amplitude is uniform up to 16384
}

} // namespace

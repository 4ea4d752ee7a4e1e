#include "PresetHarness.hpp"

#include "SwirlixPresetFactory/IdlePresets.hpp"

using namespace lumora::test;

TEST_F(PresetTest, IdleSmoke)
{
    auto preset = factory().allocate("idle://" + IdlePresets::IDLE_PRESET_NAME);
    ASSERT_TRUE(preset);
    auto& p = static_cast<SwirlixPreset&>(*preset);
    EXPECT_EQ(p.customShapes.size(), 2u);
    EXPECT_EQ(p.per_frame_eqn_tree.size(), 30u);
    EXPECT_EQ(p.per_pixel_eqn_tree.size(), 1u);
    for (int f = 0; f < 10; ++f)
        renderFrame(p, f);
    std::printf("zoom %f rot %f dx %f q8 %f xpos %f\n", value(p, "zoom", 3, 3), value(p, "rot"), value(p, "dx"), value(p, "q8"), value(p, "xpos"));
}

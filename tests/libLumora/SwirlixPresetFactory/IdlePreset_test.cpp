// The built-in idle preset: what its text defines, and 150 frames under varying audio
// levels against tools/idle_preset_oracle.py, which re-implements its equations in float
// arithmetic on its own (tests/data/presets/idle_frames.txt).
#include "PresetHarness.hpp"

#include "SwirlixPresetFactory/IdlePresets.hpp"

#include <fstream>
#include <map>

using namespace lumora::test;

namespace {

// One row of the table: the fixed leading columns go to frame and input, the others are kept under
// their header names.
struct OracleFrame {
    int frame = 0;
    FrameInput input;
    std::map<std::string, double> values;
};

std::vector<OracleFrame> readOracle()
{
    // A file that cannot be opened yields an empty vector, which the caller's check for 150 frames
    // then reports.
    std::ifstream in(std::string(LUMORA_TEST_DATA) + "/presets/idle_frames.txt");
    std::vector<OracleFrame> frames;
    std::string line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        // The first line that is neither blank nor a # comment is the header; each later one is a
        // data row.
        if (names.empty()) {
            for (std::string w; words >> w;)
                names.push_back(w);
            continue;
        }
        OracleFrame f;
        // These seven columns are read by position and their header names are ignored, so their
        // order in the file is fixed. Named values therefore start at index 7. A row shorter than
        // the header leaves its missing values at 0.
        words >> f.frame >> f.input.bass >> f.input.mid >> f.input.treb >> f.input.bass_att >> f.input.mid_att >>
            f.input.treb_att;
        for (size_t k = 7; k < names.size(); ++k)
            words >> f.values[names[k]];
        frames.push_back(f);
    }
    return frames;
}

// Searches by id because ids are not vector positions: here 3 and 4 sit at indexes 0 and 1.
// Returns null when no shape matches.
CustomShape* shapeNumbered(SwirlixPreset& preset, int id)
{
    for (CustomShape* s : preset.customShapes)
        if (s->id == id)
            return s;
    return nullptr;
}

} // namespace

TEST_F(PresetTest, IdlePresetDefinesTwoShapesThirtyFrameEquationsAndOnePixelEquation)
{
    auto preset = factory().allocate("idle://" + IdlePresets::IDLE_PRESET_NAME);
    ASSERT_TRUE(preset);
    // The cast is unchecked and relies on the factory building a SwirlixPreset for the idle URL.
    auto& idle = static_cast<SwirlixPreset&>(*preset);
    EXPECT_EQ(preset->Preset::name(), IdlePresets::IDLE_PRESET_NAME);
    EXPECT_EQ(IdlePresets::IDLE_PRESET_NAME.size(), 53u);
    EXPECT_TRUE(idle.customWaves.empty());
    ASSERT_EQ(idle.customShapes.size(), 2u);
    EXPECT_EQ(idle.customShapes[0]->id, 3);
    EXPECT_EQ(idle.customShapes[1]->id, 4);
    EXPECT_EQ(idle.customShapes[0]->imageUrl, "L.tga");
    EXPECT_EQ(idle.customShapes[1]->imageUrl, "headphones.tga");
    EXPECT_EQ(idle.customShapes[0]->per_frame_eqn_tree.size(), 8u);
    EXPECT_EQ(idle.customShapes[1]->per_frame_eqn_tree.size(), 5u);
    EXPECT_EQ(idle.per_frame_eqn_tree.size(), 30u);
    EXPECT_EQ(idle.per_pixel_eqn_tree.size(), 1u);
    EXPECT_TRUE(idle.presetOutputs().warpShader.programSource.empty());
    EXPECT_TRUE(idle.presetOutputs().compositeShader.programSource.empty());

    // Every statement after the "[preset00]" header reads cleanly.
    const std::string text = IdlePresets::presetText();
    ASSERT_EQ(text.rfind("[preset00]\n", 0), 0u);
    SwirlixPreset& scratch = read("");
    // 11 is the length of the header just checked, ten characters and the newline.
    const std::vector<int> codes = readCodes(scratch, text.substr(11));
    // 110 value lines; 44 equations, each followed by the empty rest of its line after
    // the ";"; the two image names likewise leave their line ends; the end of input.
    EXPECT_EQ(codes.size(), 110u + 2 * 44 + 2 + 1);
    // Leaves out the last code, which belongs to the end of input. Writing k + 1 < size also
    // avoids unsigned wraparound if the list is empty.
    for (size_t k = 0; k + 1 < codes.size(); ++k)
        EXPECT_EQ(codes[k], LUMORA_SUCCESS) << "statement " << k;

    // The checks below read the state after one evaluated frame, so they cover the equations'
    // effect as well as the parsed values.
    renderFrame(idle, 0);
    const CustomShape& logo = *idle.customShapes[0];
    EXPECT_TRUE(logo.enabled);
    EXPECT_TRUE(logo.textured);
    EXPECT_EQ(logo.sides, 20);
    EXPECT_FLOAT_EQ(logo.tex_zoom, 0.71f);
    EXPECT_FLOAT_EQ(idle.presetOutputs().screenDecay, 0.94f);
    EXPECT_FLOAT_EQ(idle.presetOutputs().fGammaAdj, 1.7f);
    EXPECT_TRUE(idle.presetOutputs().textureWrap);
    EXPECT_TRUE(idle.presetOutputs().wave.additive);
    EXPECT_FLOAT_EQ(idle.presetOutputs().mv.x_num, 64.0f);
}

// The tolerance has an absolute and a relative part: an expected value of 100 may be off by 1e-6 +
// 2e-4, while one near 0 gets about 1e-6.
TEST_F(PresetTest, IdlePresetFollowsItsEquationsComputedIndependently)
{
    const std::vector<OracleFrame> frames = readOracle();
    ASSERT_EQ(frames.size(), 150u);
    auto preset = factory().allocate("idle://" + IdlePresets::IDLE_PRESET_NAME);
    ASSERT_TRUE(preset);
    auto& idle = static_cast<SwirlixPreset&>(*preset);
    CustomShape* logo = shapeNumbered(idle, 3);
    CustomShape* phones = shapeNumbered(idle, 4);
    ASSERT_TRUE(logo && phones);
    // Mesh positions sampled by the zoom@ columns; {31, 23} requires a mesh of at least 32 by 24.
    const int cells[][2] = {{0, 0}, {3, 5}, {16, 12}, {31, 23}};

    for (const OracleFrame& f : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << f.frame);
        // The same preset renders the frames in file order, because its variables carry over from
        // one frame to the next. Skipping or reordering frames would put the comparison out of
        // step.
        renderFrame(idle, f.frame, f.input);
        for (const auto& [name, expected] : f.values) {
            double got;
            // The prefix selects the object to read. "shape3." and "shape4." are seven characters
            // long, so substr(7) leaves the bare variable name.
            if (name.rfind("shape3.", 0) == 0)
                got = objectValue(*logo, name.substr(7));
            else if (name.rfind("shape4.", 0) == 0)
                got = objectValue(*phones, name.substr(7));
            else if (name.rfind("zoom@", 0) == 0) {
                // Maps the column name to its entry in cells. The last entry is the fallback, so a
                // new zoom@ column needs its own case here.
                const int k = name == "zoom@0,0" ? 0 : name == "zoom@3,5" ? 1 : name == "zoom@16,12" ? 2 : 3;
                got = idle.presetOutputs().zoom_mesh[cells[k][0]][cells[k][1]];
            } else {
                got = value(idle, name);
            }
            // The branching state (x/y amplitudes, directions, speeds) uses only exact float
            // operations; the trigonometric and power terms may differ in the last place.
            EXPECT_NEAR(got, expected, 1e-6 + 2e-6 * std::fabs(expected)) << name;
        }
    }
}

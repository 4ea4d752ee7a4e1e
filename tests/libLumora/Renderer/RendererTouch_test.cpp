// Touch waveforms and the renderer state the engine keeps: the hit table, adding,
// dragging and removing waves with their GL objects intact, search text and flags.
#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/TextureManager.hpp"

#include "support/GlContext.hpp"

#include <cmath>
#include <memory>
#include <set>

using namespace lumora::test;

namespace {

// The tests drive the touch calls directly and look into the renderer's wave list. A test that
// draws must call prepareFrames first, since SetUp makes the renderer but does not reset it.
class RendererTouchTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        renderer = std::make_unique<Renderer>(256, 256, 16, 12, &music, "", "", "", "");
        std::vector<float> tone(4096);
        // A sine of amplitude 0.5 with a period of about 126 samples (2 pi / 0.05), so the 4096
        // samples hold some 32 periods and waves have a signal to draw.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
        pcm.addPCMfloat(tone.data(), tone.size());
    }
    void TearDown() override
    {
        // The renderer goes first: its waves and textures own GL objects, which have to be deleted
        // while the context of the base fixture still exists.
        renderer.reset();
        GlTest::TearDown();
    }

    // Appends a wave in `mode` at (x, y), whatever it would hit.
    void addWave(SwirlixWaveformMode mode, float x, float y)
    {
        auto wave = std::make_unique<SwirlixWaveform>();
        wave->mode = mode;
        wave->x = x;
        wave->y = y;
        renderer->waveformList.push_back(std::move(wave));
    }

    // A plain pipeline and the renderer's textures, as the engine sets them up before frames.
    void prepareFrames(float screenDecay, float time)
    {
        pipe.screenDecay = screenDecay;
        context.time = time;
        renderer->SetPipeline(pipe);
        renderer->reset(256, 256);
    }

    // Order matters here: music is built from the address of pcm, and the renderer is given the
    // address of music, so each must outlive the one declared after it.
    PCM pcm;
    BeatDetect music{&pcm};
    Pipeline pipe;
    PipelineContext context;
    std::unique_ptr<Renderer> renderer;
};

} // namespace

TEST_F(RendererTouchTest, HitTableMovesOrAdds)
{
    // Each row is one wave, one touch and whether the touch hits. A hit needs less than 0.05 in x
    // and, except for the line modes, in y: 0.049 away hits, 0.05 away misses.
    struct Case {
        const char* what;
        SwirlixWaveformMode mode;
        float wx, wy; // the wave
        float tx, ty; // the touch
        bool hit;
    };
    const Case cases[] = {
        {"near", Circle, 0.5f, 0.5f, 0.52f, 0.46f, true},
        {"line mode ignores y", Line, 0.3f, 0.9f, 0.32f, 0.1f, true},
        {"double line ignores y", DoubleLine, 0.3f, 0.9f, 0.32f, 0.1f, true},
        {"derivative line ignores y", DerivativeLine, 0.3f, 0.9f, 0.32f, 0.1f, true},
        {"circle needs y", Circle, 0.3f, 0.9f, 0.32f, 0.1f, false},
        {"exactly 0.05 in x misses", Circle, 0.5f + 0.05f, 0.5f, 0.5f, 0.5f, false},
        {"exactly 0.05 in y misses", Circle, 0.5f, 0.5f + 0.05f, 0.5f, 0.5f, false},
        {"just inside", Blob2, 0.5f + 0.049f, 0.5f - 0.049f, 0.5f, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves the row's own wave as the only one, so the list size below tells a move (1) from
        // an addition (2).
        renderer->touchDestroyAll();
        addWave(c.mode, c.wx, c.wy);
        // Asked before touch(), which changes the answer by moving the wave or adding one under
        // the touch.
        EXPECT_EQ(renderer->touchedWaveform(c.tx, c.ty, 0), c.hit);
        renderer->touch(c.tx, c.ty, 7, 0);
        EXPECT_EQ(renderer->touchp, 7);
        if (c.hit) {
            // A hit moves the wave on both axes, even in the modes whose y played no part in the
            // hit: the "line" row goes from (0.3, 0.9) to (0.32, 0.1).
            ASSERT_EQ(renderer->waveformList.size(), 1u);
            EXPECT_EQ(renderer->waveformList[0]->x, c.tx);
            EXPECT_EQ(renderer->waveformList[0]->y, c.ty);
        } else {
            // A miss leaves the old wave in place at index 0 and appends the new one.
            ASSERT_EQ(renderer->waveformList.size(), 2u);
            EXPECT_EQ(renderer->waveformList[0]->x, c.wx);
            EXPECT_EQ(renderer->touchx, c.tx);
            EXPECT_EQ(renderer->touchy, c.ty);
        }
    }
}

TEST_F(RendererTouchTest, NewWavesTakeTheTouchSettings)
{
    // The colour takes the generator's next four draws as red, blue, green, alpha.
    srand(5);
    double draws[4];
    for (double& d : draws)
        d = rand() / 2147483647.0;
    // Seeding again replays the sequence just recorded. This holds only while touch() draws
    // nothing from the generator before the colour.
    srand(5);
    renderer->touch(0.25f, 0.75f, 3, 0);
    ASSERT_EQ(renderer->waveformList.size(), 1u);
    const SwirlixWaveform& w = *renderer->waveformList[0];
    // Type 0 leaves the choice of mode to touch(), so only its range can be checked; last is the
    // end marker and not a mode.
    EXPECT_GE(w.mode, RadialBlob);
    EXPECT_LT(w.mode, last);
    EXPECT_TRUE(w.additive);
    EXPECT_FALSE(w.modulateAlphaByVolume);
    EXPECT_TRUE(w.maximizeColors);
    EXPECT_EQ(w.modOpacityStart, 0.0f);
    EXPECT_EQ(w.modOpacityEnd, 1.1f);
    // The renderer's copy is compared at double precision, the wave's further down after narrowing
    // to float.
    EXPECT_EQ(renderer->touchr, draws[0]);
    EXPECT_EQ(renderer->touchb, draws[1]);
    EXPECT_EQ(renderer->touchg, draws[2]);
    EXPECT_EQ(renderer->toucha, draws[3]);
    EXPECT_EQ(w.r, static_cast<float>(draws[0]));
    EXPECT_EQ(w.b, static_cast<float>(draws[1]));
    EXPECT_EQ(w.g, static_cast<float>(draws[2]));
    EXPECT_EQ(w.a, static_cast<float>(draws[3]));
    EXPECT_EQ(w.x, 0.25f);
    EXPECT_EQ(w.y, 0.75f);

    // 0.65 away from the first wave in x, so this misses whatever mode that wave was given, and
    // the new wave lands at index 1.
    renderer->touch(0.9f, 0.1f, 3, Blob5);
    EXPECT_EQ(renderer->waveformList[1]->mode, Blob5);

    // A type outside the modes is kept and draws nothing: the frame goes on.
    renderer->touch(0.1f, 0.1f, 3, 42);
    renderer->touch(0.6f, 0.1f, 3, -2);
    renderer->touch(0.3f, 0.3f, 3, Line);
    renderer->touch(0.7f, 0.6f, 3, RadialBlob);
    for (auto& w : renderer->waveformList)
        w->a = 1.0f; // visible in the saved frame
    prepareFrames(1.0f, 0.5f);
    renderer->RenderFrame(pipe, context);
    gl().savePng("frame_touch_waves.png");
    EXPECT_EQ(glErrors(), "");
}

// Three flat lines (silent audio, Line mode) in three colours over a black frame: each
// drawn once, additively, every frame; none once they are removed.
TEST_F(RendererTouchTest, TouchWavesAreDrawnOnceEachEveryFrame)
{
    // Interleaved left and right, 2048 zeros for each. They go in after the tone from SetUp, which
    // would bend the lines.
    const std::vector<float> silence(2 * 2048, 0.0f);
    pcm.addPCMfloat_2ch(silence.data(), silence.size());
    // With decay 0 the warp leaves black, so every lit pixel comes from a wave drawn in this very
    // frame.
    prepareFrames(0.0f, 0.0f);
    // Read after the reset in prepareFrames; a 256-pixel window gives a 240-texel texture.
    const int T = renderer->texsizeX;
    // The pass-1 image: the main texture once pass 1 is done.
    auto pass1 = [this, T] { return readTexture(renderer->textureManager->getMainTexture()->texID, T, T); };
    // The sum is compared with 0 before it is added, so a pixel counts once however many channels
    // are lit. Alpha is left out.
    auto lit = [](const std::vector<uint8_t>& px) {
        int count = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            count += px[i] + px[i + 1] + px[i + 2] > 0;
        return count;
    };

    // Drawing a wave twice must give a colour that matches none of these: the first, about (255,
    // 128, 64), would become (255, 255, 128).
    const glm::vec3 colours[3] = {{1.0f, 0.5f, 0.25f}, {0.25f, 1.0f, 0.5f}, {0.5f, 0.25f, 1.0f}};
    for (int k = 0; k < 3; ++k) {
        // The x positions 0.2, 0.5 and 0.8 keep the touches from hitting earlier waves; y could
        // not, as Line ignores it.
        renderer->touch(0.2f + 0.3f * k, 0.5f, 1, Line);
        SwirlixWaveform& w = *renderer->waveformList.back();
        // Halved: maximizeColors brings the largest channel back to 1.
        w.r = colours[k].r / 2;
        w.g = colours[k].g / 2;
        w.b = colours[k].b / 2;
        w.a = 1.0f;
    }
    ASSERT_EQ(renderer->waveformList.size(), 3u);
    renderer->RenderFrameOnlyPass1(pipe, context);
    const std::vector<uint8_t> frame = pass1();
    int perColour[3] = {};
    for (size_t i = 0; i < frame.size(); i += 4) {
        if (frame[i] + frame[i + 1] + frame[i + 2] == 0)
            continue;
        // Stays -1 when no colour fits within 1 per channel, the slack for rounding values such as
        // 127.5. Two lines crossing would fail here too.
        int match = -1;
        for (int k = 0; k < 3; ++k)
            if (std::abs(frame[i] - colours[k].r * 255) <= 1 && std::abs(frame[i + 1] - colours[k].g * 255) <= 1 &&
                std::abs(frame[i + 2] - colours[k].b * 255) <= 1)
                match = k;
        ASSERT_GE(match, 0) << "pixel " << i / 4 << " is (" << int(frame[i]) << ", " << int(frame[i + 1]) << ", "
                            << int(frame[i + 2]) << "): not one wave drawn once";
        ++perColour[match];
    }
    // For T = 240 this asks for at least 216 pixels of each colour.
    for (int k = 0; k < 3; ++k)
        EXPECT_GE(perColour[k], T * 9 / 10) << "wave " << k; // a line across the image

    renderer->touchDestroyAll();
    renderer->RenderFrameOnlyPass1(pipe, context);
    EXPECT_EQ(lit(pass1()), 0);
    EXPECT_EQ(glErrors(), "");
}

TEST_F(RendererTouchTest, DragAndDestroyApplyToEveryHitWave)
{
    addWave(Circle, 0.5f, 0.5f);
    addWave(Blob3, 0.52f, 0.51f);
    addWave(Circle, 0.8f, 0.8f);

    // The first two waves are within 0.01 of this point on both axes, the third is 0.29 away.
    renderer->touchDrag(0.51f, 0.5f, 9);
    EXPECT_EQ(renderer->touchp, 9);
    EXPECT_EQ(renderer->waveformList[0]->x, 0.51f);
    EXPECT_EQ(renderer->waveformList[1]->x, 0.51f);
    EXPECT_EQ(renderer->waveformList[2]->x, 0.8f);

    // Nothing hit: only the pressure changes.
    renderer->touchDrag(0.1f, 0.1f, 4);
    EXPECT_EQ(renderer->touchp, 4);
    EXPECT_EQ(renderer->waveformList[2]->x, 0.8f);

    // Both dragged waves now sit at x 0.51 and go together; the third moves up to index 0.
    renderer->touchDestroy(0.5f, 0.5f);
    ASSERT_EQ(renderer->waveformList.size(), 1u);
    EXPECT_EQ(renderer->waveformList[0]->x, 0.8f);
    renderer->touchDestroyAll();
    EXPECT_TRUE(renderer->waveformList.empty());
}

TEST_F(RendererTouchTest, TwentyWavesThenOneDestroyedKeepLiveDistinctObjects)
{
    // A 5 x 4 grid of waves 0.2 apart: every touch adds one.
    for (int k = 0; k < 20; ++k)
        renderer->touch(0.1f + (k % 5) * 0.2f, 0.1f + (k / 5) * 0.2f, 1, RadialBlob);
    ASSERT_EQ(renderer->waveformList.size(), 20u);
    // Wave 7 is in column 2, row 1, at about (0.5, 0.3). Its object names are copied now because
    // the wave is gone after the next call.
    std::vector<GLuint> destroyed = {renderer->waveformList[7]->m_vboID, renderer->waveformList[7]->m_vaoID};
    renderer->touchDestroy(renderer->waveformList[7]->x, renderer->waveformList[7]->y);
    ASSERT_EQ(renderer->waveformList.size(), 19u);

    // Sets drop duplicates, so 19 entries in each prove that no two waves share a buffer or a
    // vertex array.
    std::set<GLuint> buffers, arrays;
    for (const auto& w : renderer->waveformList) {
        EXPECT_TRUE(glIsBuffer(w->m_vboID));
        EXPECT_TRUE(glIsVertexArray(w->m_vaoID));
        buffers.insert(w->m_vboID);
        arrays.insert(w->m_vaoID);
    }
    EXPECT_EQ(buffers.size(), 19u);
    EXPECT_EQ(arrays.size(), 19u);
    // Checked before any further rendering set-up, as OpenGL may hand a deleted name out again to
    // a new object.
    EXPECT_FALSE(glIsBuffer(destroyed[0]));
    EXPECT_FALSE(glIsVertexArray(destroyed[1]));

    // Every survivor still draws.
    prepareFrames(0.0f, 0.0f);
    renderer->RenderFrame(pipe, context);
    EXPECT_EQ(glErrors(), "");
}

TEST_F(RendererTouchTest, SearchTextAndFlags)
{
    renderer->showfps = renderer->showtitle = true;
    renderer->toggleSearchText();
    EXPECT_TRUE(renderer->showsearch);
    EXPECT_FALSE(renderer->showfps);
    EXPECT_FALSE(renderer->showtitle);
    // Opening the search cleared both flags, so they are set again to show that closing it does
    // not clear them.
    renderer->showfps = renderer->showtitle = true;
    renderer->toggleSearchText();
    EXPECT_FALSE(renderer->showsearch);
    EXPECT_TRUE(renderer->showfps);
    EXPECT_TRUE(renderer->showtitle);

    // Deleting from an empty text must be harmless.
    renderer->deleteSearchText();
    EXPECT_EQ(renderer->searchText(), "");
    // setSearchText appends to the text and deleteSearchText takes off the last character: "a",
    // "ab", then "a" again.
    renderer->setSearchText("a");
    renderer->setSearchText("b");
    EXPECT_EQ(renderer->searchText(), "ab");
    renderer->deleteSearchText();
    EXPECT_EQ(renderer->searchText(), "a");
    renderer->resetSearchText();
    EXPECT_EQ(renderer->searchText(), "");

    renderer->setPresetName("Preset X");
    EXPECT_EQ(renderer->m_presetName, "Preset X");
    renderer->setHelpText("help");
    EXPECT_EQ(renderer->m_helpText, "help");
}

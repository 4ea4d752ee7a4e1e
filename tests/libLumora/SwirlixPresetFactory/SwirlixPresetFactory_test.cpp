// The preset factory: the idle protocol, the spare outputs object, the starting values a
// reused outputs object gets, and the lifetime of the shared tables.
#include "PresetHarness.hpp"

#include "PresetFactoryException.hpp"

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/IdlePresets.hpp"
#include "support/TempDir.hpp"

using namespace lumora::test;

namespace {
// Built when used: the name is another unit's static.
std::string idleUrl() { return "idle://" + IdlePresets::IDLE_PRESET_NAME; }
}

// The idle protocol accepts only the built-in preset's name. An empty or differing name gives a
// null pointer, not an exception, unlike the missing file path tried in the next test.
TEST_F(PresetTest, FactoryServesItsExtensionsAndTheIdleProtocol)
{
    EXPECT_EQ(factory().supportedExtensions(), ".swrl .lmra");
    EXPECT_TRUE(factory().allocate(idleUrl()));
    for (const char* url : {"idle://", "idle://Quenby", "idle://quenby & talvik - feedback (lumora idle hdr mix).swrl"})
        EXPECT_FALSE(factory().allocate(url)) << url;
}

// The pipeline's address stands for the outputs object behind a preset, so comparing addresses
// shows whether an object was lent again or newly made.
TEST_F(PresetTest, OutputsAreLentAndTakenBack)
{
    std::unique_ptr<Preset> a = factory().allocate(idleUrl());
    Pipeline* first = &a->pipeline();
    a.reset();
    std::unique_ptr<Preset> b = factory().allocate(idleUrl());
    EXPECT_EQ(&b->pipeline(), first) << "the spare is reused";

    // A soft transition: two presets alive need two outputs objects.
    std::unique_ptr<Preset> c = factory().allocate(idleUrl());
    Pipeline* second = &c->pipeline();
    EXPECT_NE(second, first);
    // The order matters: b returns the first object, which becomes the spare, so c's object is the
    // surplus one. Swapping the two resets would hand d the second address.
    b.reset();
    c.reset(); // one is kept, the other deleted
    std::unique_ptr<Preset> d = factory().allocate(idleUrl());
    EXPECT_EQ(&d->pipeline(), first);
    // d holds the spare, so e needs an object of its own; rendering a frame shows that it is
    // usable.
    std::unique_ptr<Preset> e = factory().allocate(idleUrl());
    renderFrame(static_cast<SwirlixPreset&>(*e), 0);

    // A failed allocation takes its outputs back too.
    d.reset();
    // With e still alive, the first object is the spare again. Both ways of failing, a null result
    // and an exception, must return it, or f would get another address.
    EXPECT_FALSE(factory().allocate("idle://nothing"));
    EXPECT_THROW(factory().allocate("/nonexistent/preset.swrl"), PresetFactoryException);
    std::unique_ptr<Preset> f = factory().allocate(idleUrl());
    EXPECT_EQ(&f->pipeline(), first);
}

TEST_F(PresetTest, AReusedOutputsObjectStartsFromTheResetValues)
{
    const TempDir dir("lumora-factory");
    // Each setting moves a field away from its reset value, such as zoom 3 against 1 or wave_g 0.9
    // against 0.2. The enabled custom wave also puts a pointer to an object of this preset into
    // the render list.
    const auto busy = dir.file("busy.swrl", "zoom=3\nob_size=0.3\nbInvert=1\nwave_g=0.9\nnMotionVectorsX=3\n"
                                            "wavecode_0_enabled=1\nper_frame_1=q4=7;\n");
    std::unique_ptr<Preset> a = factory().allocate(busy.string());
    renderFrame(static_cast<SwirlixPreset&>(*a), 0);
    Pipeline* reused = &a->pipeline();
    a.reset();

    const auto empty = dir.file("empty.swrl", "");
    std::unique_ptr<Preset> b = factory().allocate(empty.string());
    // An assertion, because the checks below prove nothing about resetting unless b really got the
    // used object. No frame is rendered for b, so they see the values as loading left them.
    ASSERT_EQ(&b->pipeline(), reused);
    const PresetOutputs& o = static_cast<SwirlixPreset&>(*b).presetOutputs();
    EXPECT_EQ(o.zoom, 1.0f);
    EXPECT_EQ(o.zoomexp, 1.0f);
    EXPECT_EQ(o.cx, 0.5f);
    EXPECT_EQ(o.cy, 0.5f);
    EXPECT_EQ(o.screenDecay, 0.98f);
    EXPECT_FALSE(o.textureWrap);
    EXPECT_EQ(o.q[3], 0.0f);
    EXPECT_EQ(o.wave.r, 1.0f);
    EXPECT_EQ(o.wave.g, 0.2f);
    EXPECT_EQ(o.wave.scale, 1.0f);
    EXPECT_EQ(o.wave.modOpacityEnd, 0.0f);
    EXPECT_EQ(o.border.outer_size, 0.0f);
    EXPECT_EQ(o.mv.x_num, 16.0f);
    EXPECT_EQ(o.mv.y_num, 12.0f);
    EXPECT_EQ(o.mv.x_offset, 0.02f);
    EXPECT_EQ(o.mv.length, 1.0f);
    EXPECT_EQ(o.videoEcho.zoom, 1.0f);
    EXPECT_EQ(o.videoEcho.orientation, Normal);
    EXPECT_EQ(o.fGammaAdj, 1.0f);
    EXPECT_FALSE(o.bInvert);
    EXPECT_TRUE(o.bMotionVectorsOn);
    EXPECT_EQ(o.fWarpScale, 0.0f);
    EXPECT_TRUE(o.customWaves.empty());
    EXPECT_TRUE(o.drawables.empty()) << "no pointers into the destroyed preset's waves";
}

TEST_F(PresetTest, TheSharedTablesLiveAsLongAsAnyFactory)
{
    ASSERT_NE(BuiltinFuncs::find_func("sin"), nullptr);
    ASSERT_NE(Eval::infix_add, nullptr);
    // The fixture's factory exists already, so this one is neither the first to need the tables
    // nor the last to let go of them. Destroying it must leave them in place for the other.
    auto second = std::make_unique<SwirlixPresetFactory>(8, 6);
    second->allocate(idleUrl()).reset();
    second.reset();
    EXPECT_NE(BuiltinFuncs::find_func("sin"), nullptr) << "another factory still exists";
    EXPECT_NE(Eval::infix_add, nullptr);
    // Reading and rendering a preset after that uses the surviving factory in earnest, beyond the
    // two pointer checks.
    std::unique_ptr<Preset> q = factory().allocate(idleUrl());
    renderFrame(static_cast<SwirlixPreset&>(*q), 0);
}

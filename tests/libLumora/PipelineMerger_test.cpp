// The soft-transition merge: the merged pipeline's fields at several ratios, the warp
// meshes whichever side has them precomputed, faded items and their alpha restored, and
// the centre pixel of two merged full-screen shapes drawn by the renderer.
#include "PipelineMerger.hpp"

#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/Shape.hpp"
#include "Renderer/VideoEcho.hpp"

#include "libLumora/Renderer/ItemHarness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace lumora::test;

namespace {

// The column and row counts differ, so a merge that swapped the two indices would give wrong
// points or step outside the mesh.
constexpr int GX = 8;
constexpr int GY = 6;

// An item that draws nothing (its GL objects are never made).
class Marker : public RenderItem {
public:
    void InitVertexAttrib() override {}
    void Draw(RenderContext&) override {}
};

// A pipeline whose warp moves every point by (dx, dy).
class ShiftPipeline : public Pipeline {
public:
    ShiftPipeline(float dx, float dy) : dx(dx), dy(dy) {}
    // Counting the calls lets a test tell whether the merge used this method or the static mesh: a
    // full pass over the grid makes 8 * 6 = 48 calls.
    PixelPoint PerPixel(PixelPoint p, const PerPixelContext&) override
    {
        ++calls;
        return PixelPoint(p.x + dx, p.y + dy);
    }
    float dx, dy;
    int calls = 0;
};

// Static meshes holding the identity warp moved by (dx, dy).
void setShiftedMesh(Pipeline& p, float dx, float dy)
{
    // This has to come first because it makes x_mesh and y_mesh. The meshes are indexed column
    // first, while p_original is one flat array stored row by row: column 2, row 3 sits at 3 * 8 +
    // 2 = 26.
    p.setStaticPerPixel(GX, GY);
    const PerPixelMesh identity(GX, GY);
    for (int c = 0; c < GX; ++c)
        for (int k = 0; k < GY; ++k) {
            p.x_mesh[c][k] = identity.p_original[static_cast<size_t>(k) * GX + c].x + dx;
            p.y_mesh[c][k] = identity.p_original[static_cast<size_t>(k) * GX + c].y + dy;
        }
}

// The identity warp's point at column c, row k.
PixelPoint identityAt(int c, int k)
{
    const PerPixelMesh identity(GX, GY);
    return identity.p_original[static_cast<size_t>(k) * GX + c];
}

// Gives each side values that cannot be mistaken for the other's: q runs 0 to 31 for "A" and 100
// to 131 for "B", the blur values start at 0.1 and 0.5, and the shader texts carry the tag. A
// merged field taken from the wrong side therefore fails its comparison.
void fillSide(Pipeline& p, float decay, bool wrap, float qBase, float blur, const char* tag)
{
    p.screenDecay = decay;
    p.textureWrap = wrap;
    for (int i = 0; i < 32; ++i)
        p.q[i] = qBase + static_cast<float>(i);
    p.blur1n = blur;
    p.blur2n = blur + 0.01f;
    p.blur3n = blur + 0.02f;
    p.blur1x = blur + 0.1f;
    p.blur2x = blur + 0.11f;
    p.blur3x = blur + 0.12f;
    p.blur1ed = blur + 0.2f;
    p.warpShader.programSource = std::string(tag) + " warp";
    p.warpShader.presetPath = std::string(tag) + ".swrl";
    p.warpShaderFilename = std::string(tag) + ".warp";
    p.compositeShader.programSource = std::string(tag) + " comp";
    p.compositeShaderFilename = std::string(tag) + ".comp";
}

// Keeps the matcher results and the item merger beside the call that needs them, so that one
// object serves a whole loop of ratios.
struct Merge {
    RenderItemMatcher::MatchResults results;
    MasterRenderItemMerge merger;
    void operator()(const Pipeline& a, const Pipeline& b, Pipeline& out, float ratio)
    {
        PipelineMerger::mergePipelines(a, b, out, results, merger, ratio);
    }
};

// Merges the same two pipelines at five ratios and separates what is blended from what is
// switched. Decay, mesh points and item alphas change gradually. Wrap mode, q, blur ranges,
// shaders and the composite list come whole from one side, and the ratio 0.5 already belongs to b.
TEST(PipelineMerger, MergedFieldsFollowTheRatio)
{
    Marker a1, a2, aComp, b1, bComp1, bComp2;
    Pipeline a, b;
    fillSide(a, 0.9f, false, 0.0f, 0.1f, "A");
    fillSide(b, 0.5f, true, 100.0f, 0.5f, "B");
    setShiftedMesh(a, 0.0f, 0.0f);
    setShiftedMesh(b, 0.2f, -0.4f);
    // The null entries must be skipped by the merge: the merged list is expected to hold a1, a2
    // and b1 only, a's items before b's.
    a.drawables = {&a1, nullptr, &a2};
    a.compositeDrawables = {&aComp};
    b.drawables = {&b1};
    b.compositeDrawables = {&bComp1, nullptr, &bComp2};

    struct Case {
        float ratio;
        // A linear blend of 0.9 and 0.5: at ratio 0.25 it is 0.9 * 0.75 + 0.5 * 0.25 = 0.8.
        float decay;
        bool fromB;               // wrap, shaders, q and blur ranges from b
        float alphaA, alphaB;     // masterAlpha of the drawn items
        bool compositeOfB;
        // Only one side's composite items are in the output, fading out up to the midpoint and in
        // again after it. The alpha is |1 - 2 * ratio|: 0.5 at 0.25, 0 at 0.5 where the sides
        // switch, and 0.5 again at 0.75.
        float compositeAlpha;
    };
    const Case cases[] = {
        {0.0f, 0.9f, false, 1.0f, 0.0f, false, 1.0f},
        {0.25f, 0.8f, false, 0.75f, 0.25f, false, 0.5f},
        {0.5f, 0.7f, true, 0.5f, 0.5f, true, 0.0f},
        {0.75f, 0.6f, true, 0.25f, 0.75f, true, 0.5f},
        {1.0f, 0.5f, true, 0.0f, 1.0f, true, 1.0f},
    };
    Merge merge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Pipeline out;
        // The output needs its own meshes before the merge, which fills existing ones but does not
        // make them.
        out.setStaticPerPixel(GX, GY);
        out.drawables = {&a1}; // emptied first
        merge(a, b, out, c.ratio);

        const Pipeline& d = c.fromB ? b : a;
        EXPECT_FLOAT_EQ(out.screenDecay, c.decay);
        EXPECT_EQ(out.textureWrap, d.textureWrap);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(out.q[i], d.q[i]);
        EXPECT_EQ(out.blur1n, d.blur1n);
        EXPECT_EQ(out.blur2n, d.blur2n);
        EXPECT_EQ(out.blur3n, d.blur3n);
        EXPECT_EQ(out.blur1x, d.blur1x);
        EXPECT_EQ(out.blur2x, d.blur2x);
        EXPECT_EQ(out.blur3x, d.blur3x);
        EXPECT_EQ(out.blur1ed, d.blur1ed);
        EXPECT_EQ(out.warpShader.programSource, d.warpShader.programSource);
        EXPECT_EQ(out.warpShader.presetPath, d.warpShader.presetPath);
        EXPECT_EQ(out.warpShaderFilename, d.warpShaderFilename);
        EXPECT_EQ(out.compositeShader.programSource, d.compositeShader.programSource);
        EXPECT_EQ(out.compositeShaderFilename, d.compositeShaderFilename);

        EXPECT_EQ(out.drawables, (RenderItemList{&a1, &a2, &b1}));
        EXPECT_FLOAT_EQ(a1.masterAlpha, c.alphaA);
        EXPECT_FLOAT_EQ(a2.masterAlpha, c.alphaA);
        EXPECT_FLOAT_EQ(b1.masterAlpha, c.alphaB);
        if (c.compositeOfB) {
            EXPECT_EQ(out.compositeDrawables, (RenderItemList{&bComp1, &bComp2}));
            EXPECT_FLOAT_EQ(bComp2.masterAlpha, c.compositeAlpha);
        } else {
            EXPECT_EQ(out.compositeDrawables, (RenderItemList{&aComp}));
            EXPECT_FLOAT_EQ(aComp.masterAlpha, c.compositeAlpha);
        }

        EXPECT_TRUE(out.staticPerPixel);
        for (int col = 0; col < GX; ++col)
            for (int row = 0; row < GY; ++row) {
                // Side a holds the plain identity, so the offset from it is b's shift times the
                // ratio: at 0.25 the point moves by +0.05 in x and -0.1 in y.
                const PixelPoint id = identityAt(col, row);
                EXPECT_NEAR(out.x_mesh[col][row], id.x + 0.2f * c.ratio, 1e-6);
                EXPECT_NEAR(out.y_mesh[col][row], id.y - 0.4f * c.ratio, 1e-6);
            }
        // The merge writes masterAlpha into items that all five rounds share, so this comes after
        // the alpha checks. It also empties the output's lists, hence its place after the list
        // checks.
        PipelineMerger::restoreMasterAlpha(out);
    }
    // The inputs' own lists are untouched.
    EXPECT_EQ(a.drawables.size(), 3u);
    EXPECT_EQ(b.compositeDrawables.size(), 3u);
}

// Runs the four combinations of static and per-pixel sides. Side a moves points in x only and b in
// y only, so each axis shows one side's weight: at ratio 0.25 x moves by 0.1 * 0.75 = 0.075 and y
// by 0.3 * 0.25 = 0.075. The formula is the same whichever source the warp came from.
TEST(PipelineMerger, SideWithoutStaticMeshWarpsThroughItsPerPixel)
{
    struct Case {
        bool aStatic, bStatic;
        float ratio;
    };
    const Case cases[] = {{true, false, 0.25f}, {false, true, 0.75f}, {false, false, 0.5f}, {true, true, 0.4f}};
    Merge merge;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.aStatic << c.bStatic << c.ratio);
        // Fresh pipelines for every case, so that the call counters start at 0 and no mesh is left
        // over from the case before.
        ShiftPipeline a(0.1f, 0.0f), b(0.0f, 0.3f);
        if (c.aStatic)
            setShiftedMesh(a, 0.1f, 0.0f);
        if (c.bStatic)
            setShiftedMesh(b, 0.0f, 0.3f);
        Pipeline out;
        out.setStaticPerPixel(GX, GY);
        merge(a, b, out, c.ratio);
        // A side with a static mesh must not be evaluated again, and a side without one is
        // evaluated exactly once per grid point.
        EXPECT_EQ(a.calls, c.aStatic ? 0 : GX * GY);
        EXPECT_EQ(b.calls, c.bStatic ? 0 : GX * GY);
        for (int col = 0; col < GX; ++col)
            for (int row = 0; row < GY; ++row) {
                const PixelPoint id = identityAt(col, row);
                EXPECT_NEAR(out.x_mesh[col][row], id.x + 0.1f * (1.0f - c.ratio), 1e-6);
                EXPECT_NEAR(out.y_mesh[col][row], id.y + 0.3f * c.ratio, 1e-6);
            }
    }

    // A pipeline prepared without meshes keeps none: the renderer then warps per pixel.
    ShiftPipeline a(0.1f, 0.0f), b(0.0f, 0.3f);
    setShiftedMesh(a, 0.1f, 0.0f);
    setShiftedMesh(b, 0.0f, 0.3f);
    // Both inputs do have meshes here, so the missing ones in the result can only be due to the
    // output not having been prepared.
    Pipeline bare;
    merge(a, b, bare, 0.5f);
    EXPECT_FALSE(bare.staticPerPixel);
    EXPECT_EQ(bare.x_mesh, nullptr);
}

TEST(PipelineMerger, RestoreMasterAlphaAfterEveryFrameLeavesNoItemFaded)
{
    Marker a1, aEcho, b1, bEcho;
    Pipeline a, b;
    a.drawables = {&a1};
    a.compositeDrawables = {&aEcho};
    b.drawables = {&b1};
    b.compositeDrawables = {&bEcho};
    Merge merge;
    // Ten ratios from about 0.05 to 0.95. The end points are left out because a composite item has
    // alpha 1 there, and the check that it is faded would fail; the nearest ratios give about 0.9.
    for (float ratio = 0.05f; ratio < 1.0f; ratio += 0.1f) {
        Pipeline out;
        merge(a, b, out, ratio);
        EXPECT_LT(out.compositeDrawables.front()->masterAlpha, 1.0f);
        PipelineMerger::restoreMasterAlpha(out);
        EXPECT_TRUE(out.drawables.empty());
        EXPECT_TRUE(out.compositeDrawables.empty());
    }
    // Compared exactly: the alpha must be set back to 1 and not merely end up close to it after
    // ten merges.
    for (const Marker* item : {&a1, &aEcho, &b1, &bEcho})
        EXPECT_EQ(item->masterAlpha, 1.0f);
}

// Two presets' pipelines, each one full-screen shape over a black warp, merged and drawn.
class PipelineMergerFrame : public GlTest {
protected:
    static constexpr int W = 256;
    static constexpr int H = 256;

    void SetUp() override
    {
        // The base class goes first because the renderer and the items below own GL objects and
        // need its context.
        GlTest::SetUp();
        music = std::make_unique<BeatDetect>(&pcm);
        // The 32 by 24 grid given here is also the size of the static meshes made for a and for
        // the merged output.
        renderer = std::make_unique<Renderer>(W, H, 32, 24, music.get(), "", "", "", "");
        red = std::make_unique<Shape>();
        blue = std::make_unique<Shape>();
        echo = std::make_unique<VideoEcho>();
        paint(*red, 1.0f, 0.0f);
        paint(*blue, 0.0f, 1.0f);
        a.screenDecay = 0.0f;
        b.screenDecay = 0.0f;
        a.drawables = {red.get()};
        b.drawables = {blue.get()};
        a.compositeDrawables = {echo.get()};
        echo->a = 0.0f; // draws nothing, but is faded and restored like any composite item
        a.setStaticPerPixel(32, 24); // one side static (all zeros), the other per pixel
        EXPECT_EQ(renderer->SetPipeline(b), "");
        renderer->reset(W, H);
        context.fps = 60;
        context.time = 1.0f;
        context.presetStartTime = 0.0f;
        context.frame = 1;
        context.progress = 0.5f;
    }
    // Reverses SetUp: whatever owns GL objects is released before the base class ends the context.
    // The pipelines still hold raw pointers to the released items, so they must not be drawn after
    // this.
    void TearDown() override
    {
        red.reset();
        blue.reset();
        echo.reset();
        renderer.reset();
        GlTest::TearDown();
    }

    // Both colours of the shape are set alike, which leaves no gradient, and its own alpha is 1,
    // so the blend in the frame comes from masterAlpha alone.
    static void paint(Shape& s, float r, float b)
    {
        s.radius = 4.0f;
        s.r = s.r2 = r;
        s.b = s.b2 = b;
        s.a = s.a2 = 1.0f;
    }

    PCM pcm;
    std::unique_ptr<BeatDetect> music;
    std::unique_ptr<Renderer> renderer;
    PipelineContext context;
    std::unique_ptr<Shape> red, blue; // GL objects: made once the context exists
    std::unique_ptr<VideoEcho> echo;
    Pipeline a, b;
};

TEST_F(PipelineMergerFrame, CentrePixelFollowsTheBlend)
{
    Merge merge;
    for (float ratio : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(ratio);
        Pipeline out;
        out.setStaticPerPixel(32, 24);
        merge(a, b, out, ratio);
        renderer->RenderFrame(out, context);
        // Must follow RenderFrame, since drawing depends on the faded alphas and on the lists that
        // this call empties. The pixels read below are already drawn.
        PipelineMerger::restoreMasterAlpha(out);

        const std::vector<uint8_t> img = gl().readPixels();
        // At ratio 0.25 red lands on black as 255 * 0.75 = 191; blue at alpha 0.25 then leaves 191
        // * 0.75 = 143 of it and adds 64 of its own. Red is thus weakened twice, which is why its
        // expected value is squared. The tolerance of 2 allows for 8-bit rounding.
        const uint8_t* centre = pixelAt(img, W, W / 2, H / 2);
        // Red drawn over black at alpha 1 - r, then blue over it at alpha r.
        EXPECT_NEAR(centre[0], 255.0 * (1.0 - ratio) * (1.0 - ratio), 2.0);
        EXPECT_NEAR(centre[1], 0.0, 2.0);
        EXPECT_NEAR(centre[2], 255.0 * ratio, 2.0);
        if (ratio == 0.5f)
            gl().savePng("merge_half.png");
    }
    EXPECT_EQ(red->masterAlpha, 1.0f);
    EXPECT_EQ(blue->masterAlpha, 1.0f);
    EXPECT_EQ(echo->masterAlpha, 1.0f);
}

} // namespace

// The renderer's frame on a real context: warp with decay and wrap, the upside-down
// composite, the composite grid's coverage, sizes, timers, shader-less and early calls.
#include "ItemHarness.hpp"

#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Border.hpp"
#include "Renderer/DarkenCenter.hpp"
#include "Renderer/Filters.hpp"
#include "Renderer/MotionVectors.hpp"
#include "Renderer/VideoEcho.hpp"
#include "Renderer/Waveform.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/Shape.hpp"
#include "Renderer/TextureManager.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace lumora::test;

namespace {

class RendererTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        renderer = std::make_unique<Renderer>(W, H, 32, 24, &music, "", "", "", "");
        pipe.screenDecay = 1.0f;
        // No textures exist before reset, and the pipeline is accepted without them.
        EXPECT_EQ(renderer->SetPipeline(pipe), "");
        // From here on there is a main texture. Without this call the passes have nothing to draw
        // into, and setMainImage has no texture manager to use.
        renderer->reset(W, H);
        context.fps = 60;
        context.time = 1.0f;
        context.presetStartTime = 0.0f;
        context.frame = 1;
        context.progress = 0.0f;
    }
    void TearDown() override
    {
        // The renderer has to release its GL objects while the context is still there.
        renderer.reset();
        GlTest::TearDown();
    }

    // The side of the square texture area, 240 for the window of 256. It is the renderer's value,
    // so it is only good after SetUp.
    int T() const { return renderer->texsizeX; }

    // Puts an image into the main texture through the back buffer.
    void setMainImage(const std::vector<uint8_t>& rgba)
    {
        // The main texture is filled by a copy from the back buffer, so whatever the back buffer
        // held before is lost.
        putPixels(T(), T(), rgba);
        renderer->textureManager->updateMainTexture();
    }

    // The pass-1 image: the main texture once pass 1 is done.
    std::vector<uint8_t> pass1Image() const
    {
        const Texture* main = renderer->textureManager->getMainTexture();
        return readTexture(main->texID, main->width, main->height);
    }

    // A smooth opaque image: red grows to the right, green upwards, no blue.
    std::vector<uint8_t> gradientImage() const
    {
        std::vector<uint8_t> px(static_cast<size_t>(T()) * T() * 4, 0);
        for (int y = 0; y < T(); ++y)
            for (int x = 0; x < T(); ++x) {
                uint8_t* p = &px[(static_cast<size_t>(y) * T() + x) * 4];
                // A side of 240 keeps every column and row number within a byte.
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[3] = 255;
            }
        return px;
    }

    // Deterministic texel noise in R, G and B.
    std::vector<uint8_t> noiseImage() const
    {
        std::vector<uint8_t> px(static_cast<size_t>(T()) * T() * 4);
        // The fixed seed gives the same noise in each run, and the unsigned arithmetic may wrap
        // without harm.
        uint32_t s = 12345;
        for (size_t i = 0; i < px.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            // The high byte is used because the low bits of such a generator repeat after short
            // periods. Each fourth byte is alpha and stays opaque.
            px[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(s >> 24);
        }
        return px;
    }

    static constexpr int W = 256;
    static constexpr int H = 256;
    // The order matters here too: music takes the address of pcm, and the renderer at the end is
    // destroyed first.
    PCM pcm;
    BeatDetect music{&pcm};
    Pipeline pipe;
    PipelineContext context;
    std::unique_ptr<Renderer> renderer;
};

} // namespace

TEST_F(RendererTest, IdentityWarpWithDecayOneKeepsTheImage)
{
    // The other tests rely on this size as well, for instance where a column number is stored in a
    // byte.
    ASSERT_EQ(T(), 240);
    const std::vector<uint8_t> image = noiseImage();
    setMainImage(image);
    // Each frame reads what the last one wrote, so a shift or blur too small to see in one frame
    // would add up over ten. With noise, neighbouring texels differ and such an error shows at
    // once.
    for (int frame = 0; frame < 10; ++frame) {
        renderer->RenderFrameOnlyPass1(pipe, context);
        ASSERT_EQ(glErrors(), "") << "frame " << frame;
    }
    const std::vector<uint8_t> out = pass1Image();
    for (size_t i = 0; i < out.size(); ++i) {
        // Alpha is not part of the promise.
        if (i % 4 == 3)
            continue;
        ASSERT_NEAR(out[i], image[i], 1) << "byte " << i;
    }
}

TEST_F(RendererTest, DecayHalvesTheImageEveryFrame)
{
    pipe.screenDecay = 0.5f;
    std::vector<uint8_t> image(static_cast<size_t>(T()) * T() * 4, 255);
    for (size_t i = 0; i < image.size(); i += 4)
        image[i] = image[i + 1] = image[i + 2] = 200;
    setMainImage(image);
    int expected = 200;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        renderer->RenderFrameOnlyPass1(pipe, context);
        const std::vector<uint8_t> out = pass1Image();
        // The levels run 200, 100, 50, 25 and then 12.
        const int want = expected / 2;
        // The step is a multiple of 4, so only red bytes are sampled, spread over the image.
        for (size_t i = 0; i < out.size(); i += 4 * 97)
            ASSERT_NEAR(out[i], want, 1);
        // The next frame is measured against what was really drawn, so rounding does not pile up
        // over the frames.
        expected = out[0];
    }
    // Decay 0: only the items remain.
    pipe.screenDecay = 0.0f;
    renderer->RenderFrameOnlyPass1(pipe, context);
    EXPECT_EQ(pass1Image()[0], 0);
}

namespace {

// A preset whose per-pixel equations move every point by (dx, dy) in texture space.
class ShiftingPipeline : public Pipeline {
public:
    ShiftingPipeline(float dx, float dy) : dx(dx), dy(dy) { screenDecay = 1.0f; }
    PixelPoint PerPixel(PixelPoint p, const PerPixelContext&) override { return {p.x + dx, p.y + dy}; }

private:
    float dx, dy;
};

} // namespace

// Both ways of filling the warp's texture coordinates, the static meshes and the
// per-pixel calls, shift the image on both axes: red holds the column, green the row.
TEST_F(RendererTest, WarpShiftsTheImageOnBothAxesAndWrapsOrSmearsByTextureWrap)
{
    // Alpha is 255 throughout, and the loop below writes only red and green.
    std::vector<uint8_t> image(static_cast<size_t>(T()) * T() * 4, 255);
    for (int y = 0; y < T(); ++y)
        for (int x = 0; x < T(); ++x) {
            image[(static_cast<size_t>(y) * T() + x) * 4] = static_cast<uint8_t>(x);
            image[(static_cast<size_t>(y) * T() + x) * 4 + 1] = static_cast<uint8_t>(y);
        }
    // A quarter of the image to the left and an eighth down: the texel a quarter to the
    // right and an eighth up lands on each pixel.
    const float dx = 0.25f, dy = 0.125f;
    // In texels the shift is 60 to the right and 30 up.
    const int shiftX = T() / 4, shiftY = T() / 8;

    Pipeline staticMesh;
    staticMesh.screenDecay = 1.0f;
    // The mesh has to be set up before its points are written, and it has the 32 by 24 points the
    // fixture's renderer was made with.
    staticMesh.setStaticPerPixel(32, 24);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 24; ++j) {
            // Dividing by one less than the number of points makes the first and last ones land on
            // the edges 0 and 1, before the shift is added.
            staticMesh.x_mesh[i][j] = i / 31.0f + dx;
            staticMesh.y_mesh[i][j] = 1.0f - j / 23.0f + dy; // row 0 is the top
        }
    ShiftingPipeline perPixel(dx, dy);

    // A sampler a preset shader left on unit 0 must not decide the wrap mode.
    GLuint stray = 0;
    // While a sampler object is bound, its settings are used in place of the texture's own. With
    // this one left in force, the image would be mirrored at the edges, which is neither of the
    // two results expected below.
    glGenSamplers(1, &stray);
    glSamplerParameteri(stray, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glSamplerParameteri(stray, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glSamplerParameteri(stray, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

    // The cast gives both entries of the list the same type.
    for (Pipeline* warp : {&staticMesh, static_cast<Pipeline*>(&perPixel)}) {
        SCOPED_TRACE(warp == &staticMesh ? "static mesh" : "per-pixel");
        ASSERT_EQ(renderer->SetPipeline(*warp), "");
        for (bool wrap : {true, false}) {
            SCOPED_TRACE(wrap ? "repeat" : "clamp");
            warp->textureWrap = wrap;
            // Each frame changes the main texture, so every combination starts from the original
            // image.
            setMainImage(image);
            glActiveTexture(GL_TEXTURE0);
            // The sampler is bound last, so it is still on the unit when the frame begins.
            glBindSampler(0, stray);
            renderer->RenderFrameOnlyPass1(*warp, context);
            const std::vector<uint8_t> out = pass1Image();
            // At column 200 a shift of 60 points to 260: with wrapping that is column 20, and with
            // clamping the last column, 239.
            auto want = [&](int at, int shift) { return wrap ? (at + shift) % T() : std::min(at + shift, T() - 1); };
            for (int y = 0; y < T(); ++y)
                for (int x = 0; x < T(); ++x) {
                    const uint8_t* px = &out[(static_cast<size_t>(y) * T() + x) * 4];
                    ASSERT_NEAR(px[0], want(x, shiftX), 1) << "x " << x << " y " << y;
                    ASSERT_NEAR(px[1], want(y, shiftY), 1) << "x " << x << " y " << y;
                }
        }
    }
    // Deleting a sampler also unbinds it, so unit 0 is free again.
    glDeleteSamplers(1, &stray);
}

// Pass 1's result is what the composite shows and the next frame's warp reads, in the
// frame that drew it: a border whose colour changes every frame must be in the main
// texture and in the window in its own frame, while the warp goes on reading the frame
// drawn last (the picture in the middle lives on). A copy taken before the items, a frame
// late or from the wrong rectangle fails one of these. The blur levels run too: they draw
// into the same corner of the back buffer before the warp and must not show.
TEST_F(RendererTest, Pass1ResultIsWhatTheCompositeAndTheNextWarpReadInItsOwnFrame)
{
    const std::vector<uint8_t> image = noiseImage();
    setMainImage(image);

    Border border;
    border.outer_size = 0.1f; // 12 texels along each edge of the 240-texel image
    border.outer_a = 1.0f;
    pipe.drawables.push_back(&border);
    renderer->shaderEngine.blur1_enabled = renderer->shaderEngine.blur2_enabled =
        renderer->shaderEngine.blur3_enabled = true;

    const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        border.outer_r = colours[frame][0] / 255.0f;
        border.outer_g = colours[frame][1] / 255.0f;
        border.outer_b = colours[frame][2] / 255.0f;
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        renderer->RenderFrameOnlyPass1(pipe, context);
        const std::vector<uint8_t> main = pass1Image();
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pixelAt(main, T(), 3, 3)[c], colours[frame][c], 1) << "border, channel " << c;
            EXPECT_NEAR(pixelAt(main, T(), T() / 2, T() / 2)[c], pixelAt(image, T(), T() / 2, T() / 2)[c], 1)
                << "the warped picture, channel " << c;
        }

        renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
        const std::vector<uint8_t> window = gl().readPixels();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixelAt(window, W, 2, H - 3)[c], colours[frame][c], 1) << "composite, channel " << c;
    }
}

// Items that sample "main" in pass 1 see the previous frame, not the texture pass 1 is
// drawing: with decay 0 the warp leaves black, and a textured shape over the middle
// shows the picture that was there.
TEST_F(RendererTest, TexturedShapeInPass1ShowsThePreviousFrame)
{
    std::vector<uint8_t> image(static_cast<size_t>(T()) * T() * 4, 255);
    for (size_t i = 0; i < image.size(); i += 4)
        image[i + 1] = 0; // magenta
    setMainImage(image);
    pipe.screenDecay = 0.0f;
    Shape shape;
    shape.textured = true;
    shape.sides = 4;
    shape.radius = 1.0f;
    shape.x = shape.y = 0.5f;
    shape.r = shape.g = shape.b = shape.a = 1.0f;
    shape.r2 = shape.g2 = shape.b2 = shape.a2 = 1.0f;
    pipe.drawables.push_back(&shape);
    renderer->RenderFrameOnlyPass1(pipe, context);
    const std::vector<uint8_t> main = pass1Image();
    EXPECT_EQ(pixelAt(main, T(), T() / 2, T() / 2)[0], 255);
    EXPECT_EQ(pixelAt(main, T(), T() / 2, T() / 2)[1], 0);
    EXPECT_EQ(pixelAt(main, T(), 2, 2)[0], 0) << "the decayed warp around it";
}

TEST_F(RendererTest, CompositeShowsThePass1ImageUpsideDown)
{
    // Red in the lower-left quadrant of the pass-1 image, black elsewhere.
    std::vector<uint8_t> image(static_cast<size_t>(T()) * T() * 4, 0);
    for (int y = 0; y < T(); ++y)
        for (int x = 0; x < T(); ++x) {
            uint8_t* px = &image[(static_cast<size_t>(y) * T() + x) * 4];
            px[0] = (x < T() / 2 && y < T() / 2) ? 255 : 0;
            px[3] = 255;
        }
    setMainImage(image);
    renderer->RenderFrameOnlyPass1(pipe, context);
    // The second pass shows what the first has produced, so the two have to run in this order.
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    auto img = gl().readPixels();
    // Row 0 is the bottom of the window, so H - 40 is near the top. The two probes below rule out
    // an image that is not flipped, or is flipped sideways as well.
    EXPECT_EQ(pixelAt(img, W, 40, H - 40)[0], 255); // top left of the window
    EXPECT_EQ(pixelAt(img, W, 40, 40)[0], 0);
    EXPECT_EQ(pixelAt(img, W, W - 40, H - 40)[0], 0);
}

TEST_F(RendererTest, PlainCompositeFiltersLinearlyWhateverSamplerWasLeftOnUnitZero)
{
    // Alternating black and white columns: linear magnification (240 -> 256) blends
    // neighbours, nearest would show only 0 and 255.
    std::vector<uint8_t> image(static_cast<size_t>(T()) * T() * 4, 255);
    for (int y = 0; y < T(); ++y)
        for (int x = 0; x < T(); ++x)
            for (int ch = 0; ch < 3; ++ch)
                image[(static_cast<size_t>(y) * T() + x) * 4 + ch] = (x % 2) ? 255 : 0;
    setMainImage(image);
    GLuint stray = 0;
    glGenSamplers(1, &stray);
    glSamplerParameteri(stray, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(stray, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    // The binding comes after the image is in place and directly before the pass under test.
    glBindSampler(0, stray);
    // No first pass runs here: the image set above is shown as it is.
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    auto img = gl().readPixels();
    int between = 0;
    for (int x = 0; x < W; ++x) {
        const int v = pixelAt(img, W, x, H / 2)[0];
        // Only values well away from black and white count as blended. Nearest sampling would give
        // none, and the test asks for more than 64 of the 256 columns.
        between += v > 20 && v < 235;
    }
    EXPECT_GT(between, W / 4);
    glDeleteSamplers(1, &stray);
}

TEST_F(RendererTest, ShapeAtPresetQuarterHeightEndsInTheLowerQuarterOfTheWindow)
{
    // With no trace of the last image, each lit pixel belongs to the shape.
    pipe.screenDecay = 0.0f;
    Shape shape;
    shape.y = 0.25f;
    shape.radius = 0.3f;
    // The centre and the rim are both opaque red, so the whole shape passes the threshold below.
    shape.r = shape.a = shape.r2 = shape.a2 = 1.0f;
    // The list holds plain pointers to objects on the stack, so the test keeps ownership.
    pipe.drawables.push_back(&shape);
    Border border; // an item list with more than one type, and a null entry
    pipe.drawables.push_back(nullptr);
    pipe.drawables.push_back(&border);
    renderer->RenderFrameOnlyPass1(pipe, context);
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    gl().savePng("frame_shape_quarter.png");
    auto img = gl().readPixels();
    int lit = 0, litLow = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (pixelAt(img, W, x, y)[0] > 127) {
                ++lit;
                // The centre is at a quarter of the height, so all of the shape should lie below
                // row 102.
                litLow += y < H * 0.4;
            }
    // Without this check the next one would also pass when nothing was drawn.
    EXPECT_GT(lit, 100);
    EXPECT_EQ(litLow, lit);
    // Its centre in the window: a quarter of the height from the bottom.
    EXPECT_GT(pixelAt(img, W, W / 2, H / 4)[0], 127);
}

namespace {

class SineWave : public Waveform {
public:
    // The wave has 100 points.
    SineWave() : Waveform(100) {}

private:
    ColoredPoint PerPoint(ColoredPoint p, const WaveformContext& context) override
    {
        // The sample value places the point along x and drives the sine, so y stays between 0.3
        // and 0.7. Channels not set here keep the values they came in with.
        p.x = context.sample;
        p.y = 0.5f + 0.2f * std::sin(context.sample * 12.0f);
        p.g = 0.2f;
        return p;
    }
};

} // namespace

TEST_F(RendererTest, FrameWithEveryItemTypeAndCompositeItems)
{
    const std::vector<uint8_t> image = gradientImage();
    pipe.screenDecay = 0.9f;
    Shape shape;
    shape.sides = 6;
    shape.r = shape.a = 1.0f;
    shape.b2 = shape.a2 = 1.0f;
    shape.border_g = shape.border_a = 1.0f;
    Border border;
    border.outer_size = 0.05f;
    border.outer_b = border.outer_a = 1.0f;
    MotionVectors vectors;
    vectors.x_num = 12;
    vectors.y_num = 9;
    vectors.length = 3;
    vectors.r = vectors.g = vectors.b = vectors.a = 1.0f;
    DarkenCenter darken;
    SwirlixWaveform wave;
    wave.mode = Circle;
    wave.thick = true;
    SineWave custom;
    // These items are drawn in the first pass, into the image that is carried from frame to frame.
    // The composite items below are drawn in the second, over the shown image only.
    pipe.drawables = {&shape, &border, &vectors, &darken, &wave, &custom};
    VideoEcho echo;
    echo.a = 0.5f;
    echo.zoom = 1.5f;
    echo.orientation = FlipX;
    pipe.compositeDrawables = {&echo};
    // The same image is put back before the second run further down, so the two frames differ by
    // the inverting item alone.
    setMainImage(image);
    renderer->RenderFrameOnlyPass1(pipe, context);
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    gl().savePng("frame_every_item.png");
    EXPECT_EQ(glErrors(), "");

    // An inverting composite item acts on the shown image.
    const auto before = gl().readPixels();
    Invert invert;
    // It goes behind the echo in the list and so inverts the echo along with the image.
    pipe.compositeDrawables.push_back(&invert);
    setMainImage(image);
    renderer->RenderFrameOnlyPass1(pipe, context);
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    const auto after = gl().readPixels();
    // Red bytes are sampled at intervals. One level of tolerance is left for rounding.
    for (size_t i = 0; i < after.size(); i += 4 * 53)
        ASSERT_NEAR(after[i], 255 - before[i], 1) << "byte " << i;
}

TEST_F(RendererTest, PresetCompositeShaderDrawsTheGridLikeThePlainQuad)
{
    const std::vector<uint8_t> image = gradientImage();
    setMainImage(image);
    renderer->RenderFrameOnlyPass1(pipe, context);
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    // This is the reference: the same image shown without a preset shader.
    const auto plain = gl().readPixels();

    // A pass-through composite program standing in for a translated preset shader.
    const char* vs = "#version 330\n"
                     "layout(location = 0) in vec2 p;\nlayout(location = 2) in vec2 uv;\nout vec2 t;\n"
                     "void main(){ t = uv; gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fs = "#version 330\nin vec2 t;\nuniform sampler2D sampler_main;\nout vec4 c;\n"
                     "void main(){ c = texture(sampler_main, t); }\n";
    std::string log;
    const GLuint program = buildProgram(vs, fs, &log);
    ASSERT_NE(program, 0u) << log;
    Texture* main = renderer->textureManager->getTextures().at("main");
    // The texture is entered under "main", which goes with the name sampler_main in the shader.
    // Clamping and linear filtering make the result comparable to the plain output.
    pipe.compositeShader.textures["main"] = {main, main->getSampler(GL_CLAMP_TO_EDGE, GL_LINEAR)};
    // The test must not delete the program itself, or it would be freed twice.
    renderer->shaderEngine.programID_presetComp = program; // the engine owns it from here
    // The id and this flag are set together, as they would be after a preset shader was loaded.
    renderer->shaderEngine.presetCompShaderLoaded = true;
    Invert invert; // composite items are not drawn over a preset composite shader
    pipe.compositeDrawables.push_back(&invert);

    // The earlier frame has drawn into the main texture, so the image is set again for an equal
    // start.
    setMainImage(image);
    renderer->RenderFrameOnlyPass1(pipe, context);
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    gl().savePng("frame_composite_grid.png");
    const auto shaded = gl().readPixels();
    // Only red and green are compared, since the gradient has no blue. An inverting item that was
    // drawn after all would fail this at once.
    for (size_t i = 0; i < shaded.size(); i += 4) {
        ASSERT_NEAR(shaded[i], plain[i], 2) << "pixel " << i / 4;
        ASSERT_NEAR(shaded[i + 1], plain[i + 1], 2) << "pixel " << i / 4;
    }
    EXPECT_EQ(glErrors(), "");
}

// The grid's vertex colours, shown by a stand-in composite shader that outputs them:
// four corner colours that move with time, blended across the window.
TEST_F(RendererTest, CompositeGridCarriesTheCornerColours)
{
    // Location 1 holds the colour of each grid vertex.
    const char* vs = "#version 330\n"
                     "layout(location = 0) in vec2 p;\nlayout(location = 1) in vec4 colour;\nout vec4 c;\n"
                     "void main(){ c = colour; gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fs = "#version 330\nin vec4 c;\nout vec4 o;\nvoid main(){ o = c; }\n";
    std::string log;
    const GLuint program = buildProgram(vs, fs, &log);
    ASSERT_NE(program, 0u) << log;
    renderer->shaderEngine.programID_presetComp = program; // the engine owns it from here
    renderer->shaderEngine.presetCompShaderLoaded = true;

    // A second time shows that the colours move, which time 0 alone could not.
    for (float t : {0.0f, 2.7f}) {
        SCOPED_TRACE(testing::Message() << "time " << t);
        context.time = t;
        // Corner k: channels 0.6 + 0.3 sin(...), then stretched so the largest is 1.
        double corner[4][3];
        for (int k = 0; k < 4; ++k) {
            // Each channel lies between 0.3 and 0.9, so the division by the largest one below is
            // always defined.
            const double c[3] = {0.6 + 0.3 * std::sin(0.429 * t + 3 + 21 * k),
                                 0.6 + 0.3 * std::sin(0.321 * t + 1 + 13 * k),
                                 0.6 + 0.3 * std::sin(0.387 * t + 6 + 9 * k)};
            // For corner 0 at time 0 the channels are 0.642, 0.852 and 0.516. The largest becomes
            // 0.5 + 0.5 = 1, and the other two become 0.877 and 0.803.
            const double m = std::max({c[0], c[1], c[2]});
            for (int ch = 0; ch < 3; ++ch)
                corner[k][ch] = 0.5 + 0.5 * c[ch] / m;
        }
        renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
        const auto img = gl().readPixels();
        // Corners 0..3 at the window's top right, top left, bottom right, bottom left.
        for (int py = 0; py < H; py += 15)
            for (int px = 0; px < W; px += 15) {
                const double fx = (px + 0.5) / W, fy = (py + 0.5) / H;
                for (int ch = 0; ch < 3; ++ch) {
                    // The colours are blended along x first and then along y. At the top right fx
                    // and fy are close to 1, which leaves corner 0.
                    const double want = (corner[0][ch] * fx + corner[1][ch] * (1 - fx)) * fy +
                                        (corner[2][ch] * fx + corner[3][ch] * (1 - fx)) * (1 - fy);
                    ASSERT_NEAR(pixelAt(img, W, px, py)[ch], want * 255, 2.0)
                        << "pixel " << px << "," << py << " channel " << ch;
                }
                ASSERT_EQ(pixelAt(img, W, px, py)[3], 255);
            }
    }
    EXPECT_EQ(glErrors(), "");
}

TEST_F(RendererTest, CompositeGridCoversEveryWindowPixelExactlyOnce)
{
    // The first vertex is the top left corner of the window, where the texture coordinates start
    // at 0.
    const Renderer::composite_shader_vertex& v0 = renderer->m_comp_verts[0];
    EXPECT_FLOAT_EQ(v0.x, -1.0f);
    EXPECT_FLOAT_EQ(v0.y, 1.0f);
    EXPECT_FLOAT_EQ(v0.tu, 0.0f);
    EXPECT_FLOAT_EQ(v0.tv, 0.0f);
    // Both arguments are negative, so atan2 gives an angle below zero, and a full turn makes it
    // positive. With equal aspect factors that is 5/4 pi, or 3.927.
    float want = std::atan2(-renderer->m_fAspectY, -renderer->m_fAspectX) + 2.0f * 3.14159265f;
    EXPECT_NEAR(v0.ang, want, 1e-5);
    // The radius is scaled to be 1 in the corners.
    EXPECT_NEAR(v0.rad, 1.0f, 1e-6);

    renderer->CompositeShaderOutput(pipe, context); // expands and uploads the grid
    const char* vs = "#version 330\nlayout(location = 0) in vec2 p;\nvoid main(){ gl_Position = vec4(p, 0.0, 1.0); }\n";
    // Each fragment adds one level, so the value read back is the number of times a pixel was
    // covered.
    const char* fs = "#version 330\nout vec4 c;\nvoid main(){ c = vec4(1.0 / 255.0); }\n";
    std::string log;
    GLuint program = buildProgram(vs, fs, &log);
    ASSERT_NE(program, 0u) << log;
    glViewport(0, 0, W, H);
    // The count has to start at 0 in all channels.
    clearTo(0, 0, 0, 0);
    glUseProgram(program);
    // Adding source and destination unchanged is what turns the colour into a counter.
    glBlendFunc(GL_ONE, GL_ONE);
    glBindVertexArray(renderer->m_vao_CompositeShaderOutput);
    // The grid has 30 * 22 cells of two triangles, 6 indices each, which makes 3960 vertices.
    glDrawArrays(GL_TRIANGLES, 0, 3960);
    glBindVertexArray(0);
    // The usual blend factors are put back for whatever is drawn next.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(0);
    glDeleteProgram(program);
    auto img = gl().readPixels();
    // A 0 would be a gap between cells and a 2 an overlap along a shared edge.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(pixelAt(img, W, x, y)[0], 1) << "pixel " << x << "," << y;
}

TEST_F(RendererTest, CompositeGridSeamsAndDiagonals)
{
    // The vertices are stored row by row, 32 to a row, so row j and column i are at j * 32 + i.
    const auto& v = renderer->m_comp_verts;
    const float pi = 3.14159265f;
    struct Seam {
        int j, i;
        float ang;
    };
    // The centre lines are stored twice so that each side can have its own angle. On the right,
    // row 11 ends at 2 pi and row 12 begins at 0, and with a single vertex the angle would run
    // back through the whole circle within one cell. The centre itself is four vertices, each with
    // the diagonal angle of its own quadrant.
    const Seam seams[] = {{0, 15, 1.5f * pi}, {10, 16, 1.5f * pi}, {13, 15, 0.5f * pi}, {23, 16, 0.5f * pi},
                          {11, 15, 1.25f * pi}, {11, 16, 1.75f * pi}, {11, 3, pi}, {11, 20, 2 * pi},
                          {12, 15, 0.75f * pi}, {12, 16, 0.25f * pi}, {12, 0, pi}, {12, 31, 0.0f}};
    for (const Seam& s : seams) {
        SCOPED_TRACE(testing::Message() << "row " << s.j << " column " << s.i);
        EXPECT_NEAR(v[s.j * 32 + s.i].ang, s.ang, 1e-5);
    }
    // Rows 11 and 12 share the centre line, columns 15 and 16 too.
    EXPECT_FLOAT_EQ(v[11 * 32 + 15].x, 0.0f);
    EXPECT_FLOAT_EQ(v[12 * 32 + 16].y, 0.0f);
    // The first cell (row 0, column 0) is even: (a, b, c), (c, d, a).
    const int* idx = renderer->m_comp_indices;
    // In this cell a is 32, b is 0, c is 1 and d is 33: b and c lie on the upper row, a and d on
    // the one below.
    const int first[6] = {32, 0, 1, 1, 33, 32};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(idx[k], first[k]);
    // The cell at row 12, column 16 takes the other diagonal than its quadrant:
    // (b, c, d), (d, a, b); its neighbour at column 17 keeps (a, b, c).
    const int cell = (12 - 1) * 30 + (16 - 1); // rows before skip 11, columns before skip 15
    // The corners are b = 12 * 32 + 16 = 400, c = 401, d = 433 and a = 432.
    const int odd[6] = {400, 401, 433, 433, 432, 400};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(idx[cell * 6 + k], odd[k]);
    EXPECT_EQ(idx[(cell + 1) * 6 + 0], 13 * 32 + 17);
    EXPECT_EQ(idx[(cell + 1) * 6 + 1], 12 * 32 + 17);
}

TEST_F(RendererTest, Pass2OffsetsAndTimers)
{
    renderer->RenderFrameOnlyPass1(pipe, context);
    renderer->RenderFrameOnlyPass2(pipe, context, 10, 20, 1);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The offsets go straight into the viewport, while the stored start values checked below stay
    // at 0.
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[1], 20);
    EXPECT_EQ(renderer->vstartx, 0);
    EXPECT_EQ(renderer->vstarty, 0);

    // A fresh toast stays; one 2000 ms old is cleared by the next pass 2.
    renderer->setToastMessage("hello");
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    EXPECT_TRUE(renderer->showtoast);
    EXPECT_EQ(renderer->m_toastMessage, "hello");
    // Moving the start time back stands in for a wait of two seconds.
    renderer->lastTimeToast = Renderer::nowMilliseconds() - std::chrono::milliseconds(2000);
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    EXPECT_FALSE(renderer->showtoast);

    // Without showfps only the frame count moves.
    const int frames = renderer->totalframes;
    renderer->RenderFrameOnlyPass1(pipe, context);
    EXPECT_EQ(renderer->totalframes, frames + 1);
    EXPECT_EQ(renderer->realfps, 0.0f);
    EXPECT_EQ(renderer->m_fps, "");
    renderer->showfps = true;
    // The next frame is then the 30th of the measurement.
    renderer->totalframes = 29;
    // This is past the 250 ms after which the rate is worked out.
    renderer->lastTimeFPS = Renderer::nowMilliseconds() - std::chrono::milliseconds(300);
    renderer->RenderFrameOnlyPass1(pipe, context);
    // The rate is taken over the nominal 250 ms and not the 300 that have passed: 30 / 0.25 = 120.
    // After that the count starts again from 0.
    EXPECT_EQ(renderer->realfps, 120.0f);
    EXPECT_EQ(renderer->m_fps, "120");
    EXPECT_EQ(renderer->totalframes, 0);
}

TEST_F(RendererTest, EarlyCallsAndBrokenShadersDoNotStopFrames)
{
    // A pipeline carrying shaders handed over before any texture manager exists.
    Pipeline shaded;
    shaded.screenDecay = 1.0f;
    shaded.warpShader.programSource = "this is not a shader {";
    shaded.compositeShader.programSource = "nor this";
    {
        Renderer early(W, H, 8, 6, &music, "", "", "", "");
        // Nothing can be compiled yet, so even broken shaders are accepted without an error here.
        EXPECT_EQ(early.SetPipeline(shaded), "");
        early.RenderFrameOnlyPass1(shaded, context); // before reset: nothing to draw into
        early.RenderFrameOnlyPass2(shaded, context, 0, 0, 0);
        // Now the textures exist, and the frame that follows has to manage with shaders that do
        // not compile.
        early.reset(W, H);
        early.RenderFrame(shaded, context);
        EXPECT_EQ(glErrors(), "");
    }
    // This renderer has been reset, so the shaders are compiled at once and the failure comes back
    // as text.
    EXPECT_EQ(renderer->SetPipeline(shaded), "Shader compilation error");
    const std::vector<uint8_t> image = noiseImage();
    setMainImage(image);
    // The warp falls back to the plain one, and with a decay of 1 that has to keep the image.
    renderer->RenderFrameOnlyPass1(shaded, context);
    const std::vector<uint8_t> out = pass1Image();
    for (size_t i = 0; i < out.size(); i += 4 * 31)
        ASSERT_NEAR(out[i], image[i], 1);
    renderer->RenderFrameOnlyPass2(shaded, context, 0, 0, 0);
    EXPECT_EQ(glErrors(), "");
}

TEST_F(RendererTest, ResetTexturesRebuildsAtTheSameSize)
{
    renderer->ResetTextures();
    ASSERT_NE(renderer->textureManager, nullptr);
    EXPECT_EQ(renderer->textureManager->getMainTexture()->width, 240);
    EXPECT_EQ(renderer->textureManager->getTextures().count("headphones"), 1u);
    renderer->RenderFrame(pipe, context);
    // The render target is made by the first call, and the second one returns the same target.
    const GLuint target = renderer->initRenderToTexture();
    EXPECT_NE(target, 0u);
    EXPECT_EQ(renderer->initRenderToTexture(), target);
    renderer->RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 240); // the texture-size viewport once the target exists
}

TEST(RendererSizes, SizeTableAspectFactorsAndPowersOfTwo)
{
    // There is no fixture here. The context is declared first so that it outlives each renderer
    // made in the loop.
    GlContext gl(GlProfile::Core33, 64, 64);
    PCM pcm;
    BeatDetect music(&pcm);
    struct Case {
        int w, h, tx, ty, texsize;
        float ax, ay;
    };
    // The texture sides fit taking 15 off the window side and rounding down to a multiple of 16:
    // 1280 gives 1264 and 40 gives 16. The single size is the power of two nearest the longer
    // side, and the shorter side gets the aspect factor below 1.
    const Case cases[] = {
        {1280, 720, 1264, 704, 1024, 1.0f, 704.0f / 1264.0f},
        {720, 1280, 704, 1264, 1024, 704.0f / 1264.0f, 1.0f},
        {512, 512, 496, 496, 512, 1.0f, 1.0f},
        {15, 15, 0, 0, 0, 1.0f, 1.0f},
        {31, 40, 16, 16, 16, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Renderer renderer(c.w, c.h, 16, 12, &music, "", "", "", "");
        Pipeline pipe;
        PipelineContext context;
        context.time = 0.0f;
        renderer.SetPipeline(pipe);
        renderer.reset(c.w, c.h);
        EXPECT_EQ(renderer.texsizeX, c.tx);
        EXPECT_EQ(renderer.texsizeY, c.ty);
        EXPECT_FLOAT_EQ(renderer.m_fAspectX, c.ax);
        EXPECT_FLOAT_EQ(renderer.m_fAspectY, c.ay);
        // This ratio is taken from the window and not from the texture sides.
        EXPECT_FLOAT_EQ(renderer.aspect, static_cast<float>(c.h) / c.w);
        // The window of 15 by 15 leaves no texture at all, and its frame still has to pass without
        // a GL error.
        renderer.RenderFrame(pipe, context);
        EXPECT_EQ(renderer.renderContext.texsize, c.texsize);
        EXPECT_EQ(glErrors(), "");
    }

    // A value halfway between two powers goes up: 3 gives 4 and 768 gives 1024. Otherwise the
    // nearer one wins, so 700 gives 512, which is 188 away, and not 1024, which is 324 away.
    const int powers[][2] = {{0, 0}, {1, 1}, {3, 4}, {5, 4}, {6, 8}, {768, 1024}, {1536, 2048}, {1264, 1024},
                             {1000, 1024}, {700, 512}, {1024, 1024}};
    for (const auto& pw : powers)
        EXPECT_EQ(Renderer::nearestPower2(pw[0]), pw[1]) << pw[0];
}

TEST(RendererUtilities, HelpTextFormattingAndSquish)
{
    GlContext gl(GlProfile::Core33, 16, 16);
    // No beat detection is needed as long as no frame is drawn.
    Renderer renderer(64, 64, 8, 6, nullptr, "", "", "", "");
    EXPECT_EQ(renderer.m_helpText.size(), 255u);
    EXPECT_EQ(renderer.m_helpText.substr(0, 19), "\nF1: This help menu");
    EXPECT_EQ(renderer.m_helpText.substr(renderer.m_helpText.size() - 18), "CTRL-F: Fullscreen");
    EXPECT_EQ(renderer.m_presetName, "None");
    EXPECT_TRUE(renderer.correction);
    EXPECT_EQ(renderer.totalframes, 1);

    // Three decimals are kept and the rest is cut off: rounding would have given 3.142.
    EXPECT_EQ(Renderer::float_stats(3.14159), "3.141");
    EXPECT_EQ(Renderer::float_stats(12.5), "12.500");
    EXPECT_FLOAT_EQ(Renderer::SquishToCenter(1.0f, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(Renderer::SquishToCenter(0.0f, 3.0f), 0.0f);
    // The distance from 0.5 is scaled to -1 to 1, raised to the power and scaled back: 0.75
    // becomes 0.5, then 0.125, then 0.5625. The two ends and the centre therefore stay where they
    // are.
    EXPECT_FLOAT_EQ(Renderer::SquishToCenter(0.75f, 3.0f), 0.5625f);
    EXPECT_FLOAT_EQ(Renderer::SquishToCenter(0.25f, 3.0f), 0.4375f);
    const auto now = Renderer::nowMilliseconds();
    // The limit itself counts as elapsed: 250 ms pass the check and 249 do not.
    EXPECT_TRUE(Renderer::timeCheck(now, now - std::chrono::milliseconds(250), 250.0));
    EXPECT_FALSE(Renderer::timeCheck(now, now - std::chrono::milliseconds(249), 250.0));
}

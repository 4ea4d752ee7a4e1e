// The fixed render items drawn for real and read back: filters against their blend
// formulas, border coverage, motion-vector counts and sizes, video-echo flips and zoom,
// and which items masterAlpha fades.
#include "ItemHarness.hpp"

#include "Renderer/Border.hpp"
#include "Renderer/DarkenCenter.hpp"
#include "Renderer/Filters.hpp"
#include "Renderer/MotionVectors.hpp"
#include "Renderer/VideoEcho.hpp"

#include "Renderer/Pipeline.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/Shape.hpp"
#include "Renderer/SwirlixWaveform.hpp"

#include <cmath>
#include <functional>
#include <type_traits>
#include <limits>

using namespace lumora::test;

// Everything that owns GL objects or raw meshes: a copy would release them twice.
static_assert(!std::is_copy_constructible_v<Border> && !std::is_copy_assignable_v<Border>);
// Only copy construction is checked for these types and the two in the next line, not assignment.
static_assert(!std::is_copy_constructible_v<MotionVectors> && !std::is_copy_constructible_v<VideoEcho>);
static_assert(!std::is_copy_constructible_v<Invert> && !std::is_copy_constructible_v<DarkenCenter>);
static_assert(!std::is_copy_constructible_v<Shape> && !std::is_copy_assignable_v<Shape>);
static_assert(!std::is_copy_constructible_v<SwirlixWaveform> && !std::is_copy_assignable_v<SwirlixWaveform>);
static_assert(!std::is_copy_constructible_v<Pipeline> && !std::is_copy_assignable_v<Pipeline>);
static_assert(!std::is_copy_constructible_v<Renderer> && !std::is_copy_assignable_v<Renderer>);

namespace {

class RenderItemTest : public ItemTest {
protected:
    // Counts the pixels with any red, green or blue. Alpha is left out because the tests clear to
    // an opaque black, which would otherwise count as lit.
    int litPixels() const
    {
        // The cast is needed because gl() cannot be called on a const fixture.
        auto img = const_cast<RenderItemTest*>(this)->gl().readPixels();
        int n = 0;
        for (size_t i = 0; i < img.size(); i += 4)
            n += (img[i] | img[i + 1] | img[i + 2]) != 0;
        return n;
    }

    static constexpr int W = 256;
    static constexpr int H = 256;
};

// Rounds to the nearest level with halves away from zero, so 0.5 gives 128. Nothing is clamped:
// the caller keeps v within 0 to 1.
int level(double v) { return static_cast<int>(std::lround(v * 255.0)); }

} // namespace

TEST_F(RenderItemTest, FiltersFollowTheirBlendFormulasOnAGreyRamp)
{
    struct Case {
        const char* name;
        std::function<void(RenderContext&)> draw;
        std::function<double(double)> formula;
    };
    Brighten brighten;
    Darken darken;
    Invert invert;
    Solarize solarize;
    // The filters ignore masterAlpha.
    brighten.masterAlpha = darken.masterAlpha = invert.masterAlpha = solarize.masterAlpha = 0.5f;
    // Each formula maps the grey d already in the image, from 0 to 1, to the grey after the
    // filter. For d = 0.5, Brighten gives 0.75, Darken 0.25, Invert 0.5 and Solarize 0.5.
    // Inverting twice has to return the ramp itself.
    const Case cases[] = {
        {"Brighten", [&](RenderContext& c) { brighten.Draw(c); }, [](double d) { return 1 - (1 - d) * (1 - d); }},
        {"Darken", [&](RenderContext& c) { darken.Draw(c); }, [](double d) { return d * d; }},
        {"Invert", [&](RenderContext& c) { invert.Draw(c); }, [](double d) { return 1 - d; }},
        {"Solarize", [&](RenderContext& c) { solarize.Draw(c); }, [](double d) { return 2 * d * (1 - d); }},
        {"InvertTwice", [&](RenderContext& c) { invert.Draw(c); invert.Draw(c); }, [](double d) { return d; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filters work on what is already in the buffer, so each case needs a fresh ramp.
        putGreyRamp(W, H);
        RenderContext rc = programs->context(compositeOrtho());
        c.draw(rc);
        if (std::string(c.name) != "InvertTwice")
            gl().savePng(std::string("filter_") + c.name + ".png");
        auto img = gl().readPixels();
        for (int x = 0; x < W; ++x) {
            // Column x of the ramp holds grey level x. For x = 128, Darken expects 0.502 * 0.502 *
            // 255, which rounds to 64.
            const int want = level(c.formula(x / 255.0));
            // All columns are checked, but the ramp is the same in each row, so the bottom, middle
            // and top rows are enough to show that the filter reaches the full height.
            for (int y : {0, H / 2, H - 1}) {
                const uint8_t* p = pixelAt(img, W, x, y);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(p[ch], want, 1) << "x " << x << " y " << y;
            }
        }
        // Blending is back at its resting state.
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        // The filters blend with factors of their own, and one that left them set would change how
        // the next item is blended.
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Mid-grey values named for the filters.
    EXPECT_NEAR(level(0.5 * 0.5), 64, 0);
}

TEST_F(RenderItemTest, BorderCoversItsBandsAndFadesWithMasterAlpha)
{
    Border border;
    border.outer_size = 0.1f;
    border.outer_r = 1.0f;
    border.outer_a = 1.0f;
    border.inner_size = 0.1f;
    border.inner_g = 1.0f;
    border.inner_a = 1.0f;

    clearTo(0, 0, 0, 1);
    RenderContext rc = programs->context(pass1Ortho());
    border.Draw(rc);
    gl().savePng("item_border.png");
    auto img = gl().readPixels();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The half puts the sample at the pixel's centre, where coverage is decided.
            const double sx = (x + 0.5) / W, sy = (y + 0.5) / H;
            // This is the distance to the nearest window edge. A size of 0.1 covers 0.05 of the
            // window on each side, 12.8 pixels here, so the outer band is red below 0.05 and the
            // inner one green from there to 0.1.
            const double edge = std::min(std::min(sx, 1 - sx), std::min(sy, 1 - sy));
            if (std::fabs(edge - 0.05) < 1.5 / W || std::fabs(edge - 0.1) < 1.5 / W)
                continue; // rasterisation at a band boundary
            const uint8_t* p = pixelAt(img, W, x, y);
            const int wantR = edge < 0.05 ? 255 : 0;
            const int wantG = edge >= 0.05 && edge < 0.1 ? 255 : 0;
            ASSERT_EQ(p[0], wantR) << x << "," << y;
            ASSERT_EQ(p[1], wantG) << x << "," << y;
            ASSERT_EQ(p[2], 0);
        }
    }

    // Zero sizes give degenerate strips.
    clearTo(0, 0, 0, 1);
    border.outer_size = border.inner_size = 0.0f;
    border.Draw(rc);
    // Both alphas are still 1, so a strip with any area would light pixels.
    EXPECT_EQ(litPixels(), 0);

    // Half master alpha gives half the colour over black.
    clearTo(0, 0, 0, 1);
    border.outer_size = 0.1f;
    border.masterAlpha = 0.5f;
    border.Draw(rc);
    img = gl().readPixels();
    // Column 2 lies well inside the outer band, and 255 * 0.5 = 127.5 may round either way.
    EXPECT_NEAR(pixelAt(img, W, 2, H / 2)[0], 128, 1);
}

TEST_F(RenderItemTest, MotionVectorCountsFollowTheTruncatedGrid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float xn, yn;
        int points;
    };
    // The counts are cut to whole numbers before they are multiplied: 2.5 by 3.5 gives 2 * 3 = 6
    // points, and 0.5 gives no column at all. The 299.5 by 300.5 grid draws nothing although both
    // counts are positive, and so do counts that are negative, infinite or NaN.
    const Case cases[] = {
        {16, 12, 192}, {2.5f, 3.5f, 6}, {299.5f, 300.5f, 0}, {0.5f, 40, 0},
        {nan, 5, 0},   {5, inf, 0},     {-3, 10, 0},          {1000, -900, 0},
    };
    MotionVectors mv;
    mv.r = mv.g = mv.b = mv.a = 1.0f;
    mv.length = 1.0f;
    mv.x_offset = mv.y_offset = 0.02f;
    RenderContext rc = programs->context(pass1Ortho());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xn << " x " << c.yn);
        mv.x_num = c.xn;
        mv.y_num = c.yn;
        clearTo(0, 0, 0, 1);
        mv.Draw(rc);
        // Points at least 16 pixels apart with size 1: one lit pixel each.
        EXPECT_EQ(litPixels(), c.points);
    }

    // The points in buffer order: column-major, first and last as the grid says.
    mv.x_num = 16;
    mv.y_num = 12;
    clearTo(0, 0, 0, 1);
    // The last case of the table drew nothing, so the buffer has to be filled by this draw before
    // it is read.
    mv.Draw(rc);
    gl().savePng("item_motion_vectors.png");
    // Each of the 192 points takes two floats, x and then y, so the last point starts at 191 * 2 =
    // 382.
    const std::vector<float> buf = bufferContents<float>(mv.m_vboID, 192 * 2);
    EXPECT_FLOAT_EQ(buf[0], 0.02f);
    EXPECT_FLOAT_EQ(buf[1], 0.02f);
    EXPECT_FLOAT_EQ(buf[2], 0.02f);                // second point: same column,
    EXPECT_FLOAT_EQ(buf[3], 1.0f / 12.0f + 0.02f); // next row
    EXPECT_FLOAT_EQ(buf[382], 15.0f / 16.0f + 0.02f);
    EXPECT_FLOAT_EQ(buf[383], 11.0f / 12.0f + 0.02f);
}

TEST_F(RenderItemTest, MotionVectorPointSizeAndMasterAlpha)
{
    MotionVectors mv;
    mv.r = mv.g = mv.b = mv.a = 1.0f;
    // With one column and one row, the single point sits exactly at the offset.
    mv.x_num = mv.y_num = 1.0f;
    RenderContext rc = programs->context(pass1Ortho());
    struct Case {
        float length;
        float offset; // puts the point on a pixel centre (odd sizes) or corner (even)
        int pixels;
    };
    // A point of odd size on the centre of pixel 128 covers whole pixels, 5 * 5 = 25, and one of
    // even size does so from a pixel corner, 4 * 4 = 16. A length of 0 still lights one pixel.
    const Case cases[] = {{1, 0.5f + 0.5f / W, 1}, {5, 0.5f + 0.5f / W, 25}, {4, 0.5f, 16}, {0, 0.5f + 0.5f / W, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        mv.length = c.length;
        mv.x_offset = mv.y_offset = c.offset;
        clearTo(0, 0, 0, 1);
        mv.Draw(rc);
        EXPECT_EQ(litPixels(), c.pixels);
    }
    mv.length = 1;
    // The offset of the last case still holds, so the point is at pixel (128, 128).
    mv.masterAlpha = 0.5f;
    clearTo(0, 0, 0, 1);
    mv.Draw(rc);
    auto img = gl().readPixels();
    EXPECT_NEAR(pixelAt(img, W, 128, 128)[0], 128, 1);
}

TEST_F(RenderItemTest, DarkenCenterIgnoresLaterFades)
{
    DarkenCenter dc;
    RenderContext rc = programs->context(pass1Ortho());
    // Both values of masterAlpha must give the same picture.
    for (float alpha : {1.0f, 0.5f}) {
        SCOPED_TRACE(alpha);
        dc.masterAlpha = alpha;
        // The item only darkens, which would not show over black.
        clearTo(1, 1, 1, 1);
        dc.Draw(rc);
        auto img = gl().readPixels();
        // The fan's alpha falls linearly from 0.09375 at the centre to 0 at the corners.
        const double off = 2 * std::fabs(128.5 / W - 0.5);
        // Pixel 128 has its centre half a pixel off the middle on both axes, and the two offsets
        // add up within the diamond: off is 1 / 256. The expected value is 1 - 0.09375 * (1 -
        // 0.078) = 0.9136, or level 233.
        EXPECT_NEAR(pixelAt(img, W, 128, 128)[0], level(1 - 0.09375 * (1 - off / 0.05)), 1);
        // The diamond reaches 0.05 of the window from the centre, 12.8 pixels. This probe is 32
        // pixels away and the next one 28.
        EXPECT_EQ(pixelAt(img, W, 160, 128)[0], 255); // outside the diamond
        EXPECT_EQ(pixelAt(img, W, 128, 100)[0], 255);
    }
    gl().savePng("item_darken_center.png");
}

namespace {

// 64 x 64 texels, each encoding its own coordinates: R = 4 column, G = 4 row.
constexpr int T = 64;
// The largest code is 4 * 63 = 252, so each coordinate fits a byte and can be read back exactly.
// Blue is the same everywhere and marks that something was drawn.
std::vector<uint8_t> coordinateTexels()
{
    std::vector<uint8_t> px(T * T * 4);
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            uint8_t* p = &px[(y * T + x) * 4];
            p[0] = static_cast<uint8_t>(4 * x);
            p[1] = static_cast<uint8_t>(4 * y);
            p[2] = 255;
            p[3] = 255;
        }
    return px;
}

} // namespace

TEST_F(RenderItemTest, VideoEchoFlipsAndZoomsAboutTheCentre)
{
    GLuint tex = makeTexture(T, T, coordinateTexels());
    glActiveTexture(GL_TEXTURE0);
    // The echo is given no texture: it draws from the one bound to unit 0, so this binding has to
    // last until the final draw.
    glBindTexture(GL_TEXTURE_2D, tex);

    struct Case {
        Orientation orientation;
        float zoom;
        float fx, fy;
    };
    // A factor of -1 mirrors that axis. Orientation 7 is outside the enumeration and has to look
    // like Normal.
    const Case cases[] = {
        {Normal, 1, 1, 1}, {FlipX, 1, -1, 1}, {FlipY, 1, 1, -1}, {FlipXY, 1, -1, -1}, {Normal, 2, 1, 1},
        {FlipXY, 4, -1, -1}, {static_cast<Orientation>(7), 1, 1, 1},
    };
    VideoEcho echo;
    // With an opacity of 0 by default, an echo shows nothing until a value is set.
    EXPECT_EQ(echo.a, 0.0f);
    EXPECT_EQ(echo.zoom, 1.0f);
    EXPECT_EQ(echo.orientation, Normal);
    RenderContext rc = programs->context(compositeOrtho());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " zoom " << c.zoom);
        echo.orientation = c.orientation;
        echo.zoom = c.zoom;
        echo.a = 1.0f;
        clearTo(0, 0, 0, 1);
        echo.Draw(rc);
        if (c.orientation == FlipXY && c.zoom == 1)
            gl().savePng("item_video_echo_flipxy.png");
        auto img = gl().readPixels();
        // The zoom shows only the middle of the image: 2 shows texture coordinates 0.25 to 0.75,
        // and 4 shows 0.375 to 0.625.
        const double lo = 0.5 - 0.5 / c.zoom, hi = 0.5 + 0.5 / c.zoom;
        for (int y = 0; y < H; y += 3) {
            for (int x = 0; x < W; x += 3) {
                double sx = (x + 0.5) / W, sy = (y + 0.5) / H;
                if (c.fx < 0)
                    sx = 1 - sx;
                if (c.fy < 0)
                    sy = 1 - sy;
                // Window bottom samples v = hi: the image shows upside down, like the
                // plain composite output.
                const double u = lo + (hi - lo) * sx;
                const double v = hi - (hi - lo) * sy;
                const double tx = u * T, ty = v * T;
                // So close to a boundary, rounding could pick the neighbouring texel, and the
                // comparison below is exact.
                if (std::fabs(tx - std::round(tx)) < 0.05 || std::fabs(ty - std::round(ty)) < 0.05)
                    continue; // on a texel boundary
                const uint8_t* p = pixelAt(img, W, x, y);
                // For example, zoom 2 without a flip at x = 99 gives u = 0.25 + 0.5 * 0.3887 =
                // 0.4443, which is texel 28 and red 112.
                ASSERT_EQ(p[0], 4 * static_cast<int>(tx)) << x << "," << y;
                ASSERT_EQ(p[1], 4 * static_cast<int>(ty)) << x << "," << y;
            }
        }
    }

    // A zoom of 0 or less, or no opacity, leaves the image alone.
    for (float zoom : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(zoom);
        echo.zoom = zoom;
        clearTo(0, 0, 0, 1);
        echo.Draw(rc);
        EXPECT_EQ(litPixels(), 0);
    }
    // A valid zoom comes back first, so that the opacity alone keeps the echo from drawing.
    echo.zoom = 1;
    echo.a = 0;
    clearTo(0, 0, 0, 1);
    echo.Draw(rc);
    EXPECT_EQ(litPixels(), 0);

    // Half master alpha: half of the blue marker over black.
    echo.a = 1;
    echo.orientation = Normal;
    echo.masterAlpha = 0.5f;
    clearTo(0, 0, 0, 1);
    echo.Draw(rc);
    auto img = gl().readPixels();
    // Blue is 255 in every texel, so any pixel would do for this check.
    EXPECT_NEAR(pixelAt(img, W, 100, 100)[2], 128, 1);

    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &tex);
}

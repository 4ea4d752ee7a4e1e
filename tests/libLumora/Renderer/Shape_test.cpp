// Custom shapes drawn for real: covered pixels against a point-in-polygon mask of the
// corner formula, aspect correction, the drawing-space y, the texture switch that
// resets the aspect ratio, and the fill vertices.
#include "ItemHarness.hpp"

#include "Renderer/Shape.hpp"
#include "Renderer/TextureManager.hpp"

#include <cmath>

using namespace lumora::test;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int W = 256;
constexpr int H = 256;

struct Corners {
    std::vector<double> x, y;
};

// The corners as the preset sees them: first at 45 degrees, in drawing space.
Corners cornersOf(int sides, double cx, double cy, double radius, double ang, double k)
{
    Corners c;
    const double rad = radius * 0.3675289727199999;
    for (int n = 0; n < sides; ++n) {
        const double th = n * 2 * kPi / sides + kPi / 4 + ang;
        c.x.push_back(cx + k * rad * std::cos(th));
        c.y.push_back(1 - cy + rad * std::sin(th));
    }
    return c;
}

// Signed distance-like test of a point against a convex polygon: > 0 inside, < 0
// outside; the magnitude is the distance to the nearest edge line.
double insideMargin(const Corners& c, double px, double py)
{
    double margin = 1e9;
    const size_t n = c.x.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double ex = c.x[j] - c.x[i], ey = c.y[j] - c.y[i];
        const double len = std::hypot(ex, ey);
        const double cross = (ex * (py - c.y[i]) - ey * (px - c.x[i])) / len; // corners run counter-clockwise
        margin = std::min(margin, cross);
    }
    return margin;
}

class ShapeTest : public ItemTest {
protected:
    // Draws a white opaque shape over black and compares every pixel with the mask.
    void expectMask(Shape& shape, RenderContext& rc, double k, const std::string& png = "")
    {
        clearTo(0, 0, 0, 1);
        shape.r = shape.g = shape.b = shape.a = 1;
        shape.r2 = shape.g2 = shape.b2 = shape.a2 = 1;
        shape.Draw(rc);
        if (!png.empty())
            gl().savePng(png);
        const Corners c = cornersOf(shape.sides, shape.x, shape.y, shape.radius, shape.ang, k);
        auto img = gl().readPixels();
        int inside = 0;
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                const double m = insideMargin(c, (px + 0.5) / W, (py + 0.5) / H);
                if (std::fabs(m) < 1.0 / W)
                    continue; // on an edge: either answer is right
                const bool lit = pixelAt(img, W, px, py)[0] > 127;
                ASSERT_EQ(lit, m > 0) << "pixel " << px << "," << py;
                inside += m > 0;
            }
        EXPECT_GT(inside, 100);
    }
};

} // namespace

TEST_F(ShapeTest, CoveredPixelsMatchThePolygonOfTheCornerFormula)
{
    struct Case {
        int sides;
        float x, y, radius, ang;
    };
    const Case cases[] = {
        {3, 0.5f, 0.5f, 1.0f, 0.0f}, {4, 0.5f, 0.5f, 1.0f, 0.0f},   {5, 0.4f, 0.6f, 0.8f, 0.3f},
        {20, 0.5f, 0.5f, 1.2f, 0.0f}, {4, 0.3f, 0.25f, 0.5f, 1.0f},
    };
    Shape shape;
    RenderContext rc = programs->context(pass1Ortho());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sides << " sides at " << c.x << "," << c.y);
        shape.sides = c.sides;
        shape.x = c.x;
        shape.y = c.y;
        shape.radius = c.radius;
        shape.ang = c.ang;
        expectMask(shape, rc, 1.0, c.sides == 5 ? "item_shape_5.png" : "");
    }
}

TEST_F(ShapeTest, AspectCorrectionScalesTheHorizontalExtent)
{
    Shape shape;
    shape.sides = 5;
    RenderContext rc = programs->context(pass1Ortho());
    rc.aspectCorrect = true;
    rc.aspectRatio = 0.5625f;
    expectMask(shape, rc, 0.5625);
    // Off, the ratio is not applied.
    rc.aspectCorrect = false;
    expectMask(shape, rc, 1.0);
}

TEST_F(ShapeTest, AFoundImageResetsTheAspectRatioForTheRestOfTheFrame)
{
    TextureManager textures("", 64, 64, "");
    textures.Preload();
    RenderContext rc = programs->context(pass1Ortho());
    rc.textureManager = &textures;
    rc.aspectCorrect = true;
    rc.aspectRatio = 0.5f;

    Shape missing;
    missing.textured = true;
    missing.imageUrl = "no_such_image";
    missing.Draw(rc);
    EXPECT_EQ(rc.aspectRatio, 0.5f);

    Shape image;
    image.textured = true;
    image.imageUrl = "headphones";
    image.Draw(rc);
    EXPECT_EQ(rc.aspectRatio, 1.0f);
    // The shape itself is already drawn unscaled.
    const std::vector<Shape::struct_data> v = bufferContents<Shape::struct_data>(image.m_vboID_texture, 6);
    const double rad = 0.3675289727199999;
    EXPECT_NEAR(v[1].point_x, 0.5 + rad * std::cos(kPi / 4), 1e-6);
    GLint sampler = -1;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    EXPECT_EQ(sampler, 0); // unbound again after drawing
}

TEST_F(ShapeTest, FillVerticesCarryColoursAndPreviousFrameTextureCoordinates)
{
    TextureManager textures("", 64, 64, "");
    RenderContext rc = programs->context(pass1Ortho());
    rc.textureManager = &textures;
    rc.aspectCorrect = true;
    rc.aspectRatio = 0.75f;

    Shape shape;
    shape.sides = 3;
    shape.textured = true;
    shape.x = 0.2f;
    shape.y = 0.9f;
    shape.radius = 0.3f;
    shape.r = 0.1f;
    shape.a = 0.8f;
    shape.g2 = 0.6f;
    shape.a2 = 0.4f;
    shape.masterAlpha = 0.5f;
    shape.Draw(rc);

    const std::vector<Shape::struct_data> v = bufferContents<Shape::struct_data>(shape.m_vboID_texture, 5);
    EXPECT_FLOAT_EQ(v[0].point_x, 0.2f);
    EXPECT_NEAR(v[0].point_y, 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(v[0].color_r, 0.1f);
    EXPECT_FLOAT_EQ(v[0].color_a, 0.4f);
    EXPECT_FLOAT_EQ(v[0].tex_x, 0.5f);
    const double rad = 0.3 * 0.3675289727199999;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const double th = (n - 1) * 2 * kPi / 3 + kPi / 4;
        EXPECT_NEAR(v[n].point_x, 0.2 + 0.75 * rad * std::cos(th), 1e-5);
        EXPECT_NEAR(v[n].point_y, 0.1 + rad * std::sin(th), 1e-5);
        EXPECT_FLOAT_EQ(v[n].color_g, 0.6f);
        EXPECT_FLOAT_EQ(v[n].color_a, 0.2f);
        // Whatever the place and radius: the centre disc of the previous frame.
        EXPECT_NEAR(v[n].tex_x, 0.5 + 0.5 * 0.75 * std::cos(th), 1e-5);
        EXPECT_NEAR(v[n].tex_y, 0.5 + 0.5 * std::sin(th), 1e-5);
    }
    // The fan closes on its first rim vertex.
    EXPECT_FLOAT_EQ(v[4].point_x, v[1].point_x);
}

// A textured shape without an image shows the previous frame (the main texture), not
// whatever texture was bound on unit 0 before it.
TEST_F(ShapeTest, TexturedShapeShowsThePreviousFrame)
{
    TextureManager textures("", 64, 64, "");
    std::vector<uint8_t> previous(64 * 64 * 4, 255); // red left half, blue right half
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &previous[(static_cast<size_t>(y) * 64 + x) * 4];
            p[0] = x < 32 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 32 ? 0 : 255;
        }
    putPixels(64, 64, previous);
    textures.updateMainTexture();
    const GLuint decoy = makeTexture(1, 1, {0, 255, 0, 255});
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, decoy);

    RenderContext rc = programs->context(pass1Ortho());
    rc.textureManager = &textures;
    Shape shape;
    shape.textured = true;
    shape.r = shape.g = shape.b = shape.a = 1.0f;
    shape.r2 = shape.g2 = shape.b2 = shape.a2 = 1.0f;
    clearTo(0, 0, 0, 1);
    shape.Draw(rc);
    gl().savePng("item_shape_textured_previous_frame.png");
    auto img = gl().readPixels();
    // The fill maps the centre disc of the previous frame onto the shape, left to left.
    for (int dx : {-20, -5}) {
        EXPECT_EQ(pixelAt(img, W, W / 2 + dx, H / 2)[0], 255) << dx;
        EXPECT_EQ(pixelAt(img, W, W / 2 + dx, H / 2)[1], 0) << dx;
        EXPECT_EQ(pixelAt(img, W, W / 2 - dx, H / 2)[2], 255) << -dx;
        EXPECT_EQ(pixelAt(img, W, W / 2 - dx, H / 2)[1], 0) << -dx;
    }
    glDeleteTextures(1, &decoy);
}

TEST_F(ShapeTest, ShapesWithoutSidesDrawNothing)
{
    Shape shape;
    shape.a = shape.a2 = shape.border_a = 1;
    shape.r = shape.r2 = shape.border_r = 1;
    RenderContext rc = programs->context(pass1Ortho());
    for (int sides : {0, -3}) {
        SCOPED_TRACE(sides);
        shape.sides = sides;
        clearTo(0, 0, 0, 1);
        shape.Draw(rc);
        auto img = gl().readPixels();
        EXPECT_EQ(pixelAt(img, W, W / 2, H / 2)[0], 0);
    }
}

TEST_F(ShapeTest, AdditiveFillAddsOntoTheImageAndThickOutlinesDraw)
{
    Shape shape;
    shape.additive = true;
    shape.r = shape.r2 = 0.25f;
    shape.a = shape.a2 = 1.0f;
    shape.thickOutline = true;
    shape.border_g = shape.border_a = 1.0f;
    RenderContext rc = programs->context(pass1Ortho());
    rc.texsize = 1024;
    clearTo(0.5f, 0, 0, 1);
    shape.Draw(rc);
    auto img = gl().readPixels();
    EXPECT_NEAR(pixelAt(img, W, W / 2, H / 2)[0], 191, 1);
    // The outline: the upright square's right edge at 0.5 + 0.26.
    const int edge = static_cast<int>((0.5 + 0.3675289727 * std::cos(kPi / 4)) * W);
    EXPECT_EQ(pixelAt(img, W, edge, H / 2)[1], 255);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 2.0f); // texsize / 512 afterwards
}

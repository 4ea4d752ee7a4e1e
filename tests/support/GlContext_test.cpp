// The headless GL harness itself: each profile gives a working context whose default
// framebuffer can be drawn, read back and copied into a texture.
#include "support/GlContext.hpp"

#include <stb/stb_image.h>

#include <cstring>

namespace lumora::test {
namespace {

// Location 0 is the index the draw test passes to glVertexAttribPointer and
// glEnableVertexAttribArray, so both sides must change together.
const char* kVertex330 = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
const char* kFragment330 = R"(#version 330 core
out vec4 color;
void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }
)";

struct Rgba {
    uint8_t r, g, b, a;
};

Rgba pixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    // Rows follow each other without padding, four bytes a pixel: (10, 10) at width 256 starts at
    // byte (10 * 256 + 10) * 4 = 10280. x and y must lie inside the image.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

class GlHarness : public GlTest {};

TEST_F(GlHarness, ClearsDrawsAndReadsBack)
{
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    std::string log;
    GLuint program = buildProgram(kVertex330, kFragment330, &log);
    ASSERT_NE(program, 0u) << log;

    // A triangle covering the lower-left half of the viewport (below the diagonal).
    const float vertices[] = {-1, -1, 1, -1, -1, 1};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    // The vertex array must be bound before the attribute calls, which store their state in it;
    // the core profile has no default one to fall back on.
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    const auto pixels = gl().readPixels();
    // The diagonal runs where x + y is about 256. 10 + 10 lies well below it and 245 + 245 well
    // above, so rounding at the triangle's edge cannot change either sample.
    const Rgba inside = pixelAt(pixels, gl().width(), 10, 10);
    const Rgba outside = pixelAt(pixels, gl().width(), 245, 245);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.b, 0);
    EXPECT_EQ(outside.r, 0);
    EXPECT_EQ(outside.b, 255);
    EXPECT_FALSE(gl().savePng("harness_triangle.png").empty());

    // The back buffer copies into a texture like a window's would.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 256, 256);
    std::vector<uint8_t> copied(256 * 256 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copied.data());
    EXPECT_EQ(std::memcmp(copied.data(), pixels.data(), copied.size()), 0);

    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}

// Pictures for people: top row first, and opaque whatever alpha the framebuffer holds.
TEST(GlHarnessPng, WritesTopRowFirstWithOpaqueAlpha)
{
    // Every pixel has its own colour values, so swapped rows or channels show up. The pixel with
    // alpha 0 also proves that colour is kept and not multiplied by alpha.
    const uint8_t bottomFirst[2 * 2 * 4] = {
        10, 20, 30, 0,   40, 50, 60, 128, // bottom row
        70, 80, 90, 255, 100, 110, 120, 1, // top row
    };
    const std::string path = testOutputDir() + "/harness_png_alpha.png";
    ASSERT_TRUE(writePng(path, bottomFirst, 2, 2));
    int width = 0, height = 0, channels = 0;
    stbi_uc* read = stbi_load(path.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(width, 2);
    ASSERT_EQ(height, 2);
    const uint8_t topFirst[2 * 2 * 4] = {
        70, 80, 90, 255, 100, 110, 120, 255,
        10, 20, 30, 255, 40, 50, 60, 255,
    };
    for (size_t i = 0; i < sizeof topFirst; ++i)
        EXPECT_EQ(read[i], topFirst[i]) << "byte " << i;
    stbi_image_free(read);
}

TEST_F(GlHarness, CoreProfileRejectsDrawWithoutVertexArray)
{
    glBindVertexArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Reading the error also clears it, so the fixture's error check at the end of the test does
    // not fail on this expected one.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

struct ProfileCase {
    const char* name;
    GlProfile profile;
    // Compared with the start of GL_VERSION only. A request for 3.3 core may be answered with a
    // later compatible version, hence "4." for Core33.
    const char* versionPrefix;
};

// Not derived from GlTest, whose own context would be created before the one the parameter asks
// for, and Compat21 must be the first in its process.
class GlHarnessProfiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(GlHarnessProfiles, GivesTheRequestedApi)
{
    GlContext context(GetParam().profile, 64, 32);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version, GetParam().versionPrefix, std::strlen(GetParam().versionPrefix)), 0)
        << version;
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto pixels = context.readPixels();
    // The last pixel of the 64 x 32 image, at byte (31 * 64 + 63) * 4 = 8188 of 8192, so the clear
    // and the read must both reach the far corner.
    EXPECT_EQ(pixelAt(pixels, 64, 63, 31).g, 255);
    EXPECT_EQ(glErrors(), "");
}

// The lambda makes each case's name the test name suffix, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, GlHarnessProfiles,
                         ::testing::Values(ProfileCase{"Core33", GlProfile::Core33, "4."},
                                           ProfileCase{"Compatibility", GlProfile::Compatibility, "4."},
                                           ProfileCase{"Compat21", GlProfile::Compat21, "2.1"},
                                           ProfileCase{"Gles3", GlProfile::Gles3, "OpenGL ES 3"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumora::test

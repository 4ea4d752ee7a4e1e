// A whole renderer frame (both passes, plain pipeline) at 1280 x 720 against the least
// any such frame must do: one full-window textured quad and one copy into a texture.
// Then the warp mesh fill and upload against a memcpy of the same bytes.
#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/DrawUtil.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "support/Bench.hpp"
#include "support/GlContext.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using lumora::test::GlContext;
using lumora::test::GlProfile;

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

// The reference frame: draw the texture over the window, copy the corner back into it.
class QuadAndCopy {
public:
    // The texture gets the size passed in, which main takes from the renderer's texsizeX and
    // texsizeY, so the reference copies a block of the renderer's own texture size. A current GL
    // context is needed here, in frame() and in the destructor.
    QuadAndCopy(int texW, int texH) : texW_(texW), texH_(texH)
    {
        auto shaders = StaticGlShaders::Get();
        std::string log;
        program_ = lumora::test::buildProgram(shaders->GetV2fC4fT2fVertexShader().c_str(),
                                              shaders->GetV2fC4fT2fFragmentShader().c_str(), &log);
        if (program_ == 0)
            std::fprintf(stderr, "reference program: %s\n", log.c_str());
        // Four vertices of x, y, u, v in triangle fan order: lower left, upper left, upper right,
        // lower right. v runs against y: the lower edge (y = -1) has v = 1 and the upper edge v =
        // 0.
        const float quad[16] = {-1, -1, 0, 1, -1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1};
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        // Each vertex takes 16 bytes (four floats), with the position at byte 0 and the texture
        // coordinate at byte 8. Attribute 1 gets no array, so frame() has to supply it as a
        // constant.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);
        glBindVertexArray(0);
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        // Only storage is reserved, with undefined contents. It has to exist before frame() runs,
        // because glCopyTexSubImage2D writes into an existing image and cannot create one.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texW, texH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps. With a single level the texture would be
        // incomplete and could not be sampled, so a filter without mipmaps is set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~QuadAndCopy()
    {
        glDeleteTextures(1, &tex_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }

    // Draws first and copies afterwards, so each call shows what the call before it copied, a
    // feedback loop through tex_.
    void frame()
    {
        glViewport(0, 0, kW, kH);
        glUseProgram(program_);
        const glm::mat4 identity(1.0f);
        glUniformMatrix4fv(glGetUniformLocation(program_, "vertex_transformation"), 1, GL_FALSE,
                           glm::value_ptr(identity));
        glUniform1i(glGetUniformLocation(program_, "texture_sampler"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex_);
        // With no array enabled for attribute 1, all four vertices read this constant (1, 1, 1,
        // 1). The value belongs to the context and not to vao_, so it is set again each frame in
        // case other drawing has changed it.
        glVertexAttrib4f(1, 1, 1, 1, 1);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glBindVertexArray(0);
        // Reads texW_ by texH_ pixels starting at the lower left corner of the read framebuffer.
        // tex_ must still be bound here, and is unbound only afterwards.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, texW_, texH_);
        glBindTexture(GL_TEXTURE_2D, 0);
        // GL may queue the commands and return at once. Waiting for them to finish puts the
        // drawing itself into the measured time.
        glFinish();
    }

private:
    int texW_, texH_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, tex_ = 0;
};

// A pipeline whose PerPixel does a little work, like a preset's per-pixel equations.
class SwirlPipeline : public Pipeline {
public:
    // The point comes in by value and the moved copy is returned. With rad = 0.5, for example, x
    // grows by 0.005.
    PixelPoint PerPixel(PixelPoint p, const PerPixelContext& context) override
    {
        p.x += 0.01f * context.rad;
        p.y += 0.01f * context.theta;
        return p;
    }
};

} // namespace

int main()
{
    GlContext gl(GlProfile::Core33, kW, kH);
    PCM pcm;
    BeatDetect music(&pcm);

    {
        Renderer renderer(kW, kH, 32, 24, &music, "", "", "", "");
        Pipeline pipe;
        pipe.screenDecay = 0.98f;
        renderer.SetPipeline(pipe);
        renderer.reset(kW, kH);
        PipelineContext context;
        context.fps = 60;
        context.time = 0.0f;
        context.presetStartTime = 0.0f;
        context.frame = 0;
        context.progress = 0.0f;

        QuadAndCopy reference(renderer.texsizeX, renderer.texsizeY);
        const double ref = bench::secondsPerCall([&] { reference.frame(); }, 0.2, 5);
        const double ours = bench::secondsPerCall(
            [&] {
                // One frame at the 60 fps set above, so the context's time moves on as it would in
                // a running program.
                context.time += 1.0f / 60.0f;
                renderer.RenderFrameOnlyPass1(pipe, context);
                renderer.RenderFrameOnlyPass2(pipe, context, 0, 0, 0);
                // Matches the glFinish in the reference frame, so both timings include the
                // completed GL work.
                glFinish();
            },
            0.2, 5);
        bench::figure("renderer frame 1280x720, plain pipeline", "one textured quad + one texture copy", ours, ref,
                      "<= 3x");
    }

    const int sizes[][2] = {{32, 24}, {64, 48}, {128, 96}};
    for (const auto& size : sizes) {
        const int gx = size[0], gy = size[1];
        Renderer renderer(kW, kH, gx, gy, &music, "", "", "", "");
        SwirlPipeline pipe;
        renderer.SetPipeline(pipe);
        renderer.reset(kW, kH);
        // Byte count shared by the memcpy and the upload, which keeps the two comparable. For the
        // 32x24 mesh it is 23 * 32 * 8 = 5888 floats, or 23552 bytes.
        const size_t bytes = static_cast<size_t>(gy - 1) * gx * 8 * sizeof(float);
        std::vector<float> source(bytes / sizeof(float), 0.5f), target(bytes / sizeof(float));
        const double ref = bench::secondsPerCall([&] {
            std::memcpy(target.data(), source.data(), bytes);
            bench::keep(target.data());
        });
        const double ours = bench::secondsPerCall([&] {
            // The fill has to come before the upload, which sends the contents of renderer.p.
            renderer.FillWarpTexCoords(pipe);
            RenderUtil::uploadDynamic(renderer.m_vbo_Interpolation, static_cast<GLsizeiptr>(bytes), renderer.p);
        });
        const std::string what = "warp mesh fill + upload " + std::to_string(gx) + "x" + std::to_string(gy);
        bench::figure(what, "memcpy of the same bytes", ours, ref);
    }
    return 0;
}

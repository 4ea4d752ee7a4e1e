// A whole renderer frame (both passes, plain pipeline) at 1280 x 720 against the least
// any such frame must do: one full-window textured quad and one copy into a texture. Then
// the warp mesh fill and upload against a memcpy of the same bytes, and the shipped
// presets' mean frame time at 1920 x 1080 against the same at 1280 x 720.
#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/DrawUtil.hpp"
#include "Renderer/Renderer.hpp"
#include "Renderer/StaticGlShaders.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"
#include "support/Bench.hpp"
#include "support/GlContext.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using lumora::test::GlContext;
using lumora::test::GlProfile;

namespace {

// Shared by the reference frame's viewport, PlainFrames and the warp mesh renderers; PresetPlayer
// takes its own size, because it also runs at 1920x1080.
constexpr int kW = 1280;
constexpr int kH = 720;

// The reference frame: draw the texture over the window, copy the corner back into it.
class QuadAndCopy {
public:
    // Needs a current GL context. The caller passes a renderer's own texture size, so the copy in
    // frame() moves as many texels as one of that renderer's textures holds.
    QuadAndCopy(int texW, int texH) : texW_(texW), texH_(texH)
    {
        auto shaders = StaticGlShaders::Get();
        std::string log;
        program_ = lumora::test::buildProgram(shaders->GetV2fC4fT2fVertexShader().c_str(),
                                              shaders->GetV2fC4fT2fFragmentShader().c_str(), &log);
        if (program_ == 0)
            std::fprintf(stderr, "reference program: %s\n", log.c_str());
        // Four vertices of x, y, s, t, listed around the rectangle as a triangle fan needs them.
        // The bottom corners have t = 1 and the top ones t = 0, so vertex 0 at (-1, -1) samples
        // (0, 1).
        const float quad[16] = {-1, -1, 0, 1, -1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1};
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        // Each vertex takes 16 bytes: the position at offset 0 for attribute 0 and the texture
        // coordinate at offset 8 for attribute 2. Attribute 1 gets no array; frame() gives it one
        // constant value instead.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);
        glBindVertexArray(0);
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        // A null pointer allocates the storage without filling it. The storage has to exist before
        // glCopyTexSubImage2D can write into it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texW, texH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and only level 0 exists here, so without
        // this line the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Must run while the context that made these objects is still current; main declares the
    // object after its GlContext, so it is destroyed first.
    ~QuadAndCopy()
    {
        glDeleteTextures(1, &tex_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }

    void frame()
    {
        glViewport(0, 0, kW, kH);
        glUseProgram(program_);
        // The quad's corners are already clip coordinates, so they must pass through
        // untransformed.
        const glm::mat4 identity(1.0f);
        glUniformMatrix4fv(glGetUniformLocation(program_, "vertex_transformation"), 1, GL_FALSE,
                           glm::value_ptr(identity));
        glUniform1i(glGetUniformLocation(program_, "texture_sampler"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex_);
        // Attribute 1 has no array enabled, so every vertex reads this constant. It is context
        // state and not part of the vertex array, hence set again each frame.
        glVertexAttrib4f(1, 1, 1, 1, 1);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glBindVertexArray(0);
        // Has to follow the draw, while tex_ is still bound: it reads the window's lower-left
        // corner and overwrites the texture that the next frame() will sample.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, texW_, texH_);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Waits until GL has finished, so the measured time covers the drawing itself and not just
        // the issuing of commands.
        glFinish();
    }

private:
    int texW_, texH_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, tex_ = 0;
};

// Frames of a plain pipeline, both passes.
class PlainFrames {
public:
    // The renderer is given a pointer to music, which therefore has to outlive this object.
    explicit PlainFrames(BeatDetect& music) : renderer_(kW, kH, 32, 24, &music, "", "", "", "")
    {
        pipe_.screenDecay = 0.98f;
        renderer_.SetPipeline(pipe_);
        renderer_.reset(kW, kH);
        context_.fps = 60;
        context_.time = 0.0f;
        context_.presetStartTime = 0.0f;
        context_.frame = 0;
        context_.progress = 0.0f;
    }
    void frame()
    {
        // Only the time moves on from call to call; the frame number and the progress keep the
        // values set in the constructor.
        context_.time += 1.0f / 60.0f;
        renderer_.RenderFrameOnlyPass1(pipe_, context_);
        renderer_.RenderFrameOnlyPass2(pipe_, context_, 0, 0, 0);
        glFinish();
    }
    const Renderer& renderer() const { return renderer_; }

private:
    Renderer renderer_;
    Pipeline pipe_;
    PipelineContext context_;
};

// The best time per call of each body, measured in alternating rounds so that a change in
// the machine's load hits all of them.
std::vector<double> alternating(const std::vector<std::function<void()>>& bodies, double minBatchSeconds)
{
    // Starts above any real timing, so the first round always replaces it. Rounds of 2.1, 1.9 and
    // 2.4 ms would leave 1.9 ms. Results keep the order of the bodies, which callers rely on when
    // they index them.
    std::vector<double> best(bodies.size(), 1e300);
    for (int round = 0; round < 5; ++round)
        for (size_t i = 0; i < bodies.size(); ++i)
            best[i] = std::min(best[i], bench::secondsPerCall(bodies[i], minBatchSeconds, 3));
    return best;
}

// One shipped preset played at one window size, as the engine plays it: evaluation and
// both passes, with two tones for audio.
class PresetPlayer {
public:
    PresetPlayer(const std::filesystem::path& file, int width, int height)
        : factory_(64, 36), renderer_(width, height, 64, 36, &music_, file.parent_path().string(), "", "",
                                      file.parent_path().string())
    {
        // Both players of a preset start their load from the same rand() sequence, whichever is
        // built first. Once frames run, they draw on one shared sequence.
        std::srand(1);
        preset_ = factory_.allocate(file.string(), file.stem().string());
        renderer_.SetPipeline(preset_->pipeline());
        renderer_.reset(width, height);
        context_.fps = 60;
        context_.presetStartTime = 0.0f;
        context_.progress = 0.0f;
    }
    void frame()
    {
        // One frame of interleaved stereo: 44100 / 60 = 735 pairs, so 1470 floats, with 110 Hz in
        // the even slots and 660 Hz in the odd ones.
        std::vector<float> samples(2 * 735);
        for (size_t k = 0; k < samples.size() / 2; ++k) {
            // Counts samples from the player's first frame, so the tones run on across frame
            // borders: frame 1 starts at sample 735, which is 1/60 s.
            const float t = static_cast<float>(frame_ * 735 + static_cast<int>(k)) / 44100.0f;
            samples[2 * k] = 0.4f * std::sin(6.2832f * 110.0f * t);
            samples[2 * k + 1] = 0.3f * std::sin(6.2832f * 660.0f * t);
        }
        // The order matters: the samples go in first, detection works on them, Render takes the
        // detected music, and the passes draw the pipeline that Render has just updated. The count
        // passed is in floats, not pairs.
        pcm_.addPCMfloat_2ch(samples.data(), samples.size());
        music_.detectFromSamples();
        context_.time = static_cast<float>(frame_) / 60.0f;
        context_.frame = frame_++;
        preset_->Render(music_, context_);
        renderer_.RenderFrameOnlyPass1(preset_->pipeline(), context_);
        renderer_.RenderFrameOnlyPass2(preset_->pipeline(), context_, 0, 0, 0);
        glFinish();
    }

private:
    // Declaration order matters here: music_ takes the address of pcm_, and renderer_ that of
    // music_. Destruction runs in reverse, so the preset goes before the renderer and the factory.
    PCM pcm_;
    BeatDetect music_{&pcm_};
    SwirlixPresetFactory factory_;
    Renderer renderer_;
    std::unique_ptr<Preset> preset_;
    PipelineContext context_;
    int frame_ = 0;
};

// A pipeline whose PerPixel does a little work, like a preset's per-pixel equations.
class SwirlPipeline : public Pipeline {
public:
    // Works on its own copy of the point and returns it moved: with rad 0.5, x grows by 0.005.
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
    // Declared before every renderer in main, since each of them is handed a pointer to music.
    PCM pcm;
    BeatDetect music(&pcm);

    {
        // The block ends this context before the larger one is created, and the objects declared
        // after it are released while it still exists.
        GlContext gl(GlProfile::Core33, kW, kH);
        PlainFrames ours(music);
        QuadAndCopy reference(ours.renderer().texsizeX, ours.renderer().texsizeY);
        const std::vector<double> t = alternating({[&] { reference.frame(); }, [&] { ours.frame(); }}, 0.1);
        bench::figure("renderer frame 1280x720, plain pipeline", "one textured quad + one texture copy", t[1], t[0],
                      "<= 1.3x");
    }

    // Large enough for the 1920 x 1080 frames; the smaller ones use its lower-left corner.
    GlContext gl(GlProfile::Core33, 1920, 1080);
    const int sizes[][2] = {{32, 24}, {64, 48}, {128, 96}};
    for (const auto& size : sizes) {
        const int gx = size[0], gy = size[1];
        Renderer renderer(kW, kH, gx, gy, &music, "", "", "", "");
        SwirlPipeline pipe;
        renderer.SetPipeline(pipe);
        renderer.reset(kW, kH);
        // The size of both the memcpy and the upload. For 32x24 it is 23 * 32 * 8 = 5888 floats,
        // or 23552 bytes.
        const size_t bytes = static_cast<size_t>(gy - 1) * gx * 8 * sizeof(float);
        std::vector<float> source(bytes / sizeof(float), 0.5f), target(bytes / sizeof(float));
        const double ref = bench::secondsPerCall([&] {
            std::memcpy(target.data(), source.data(), bytes);
            bench::keep(target.data());
        });
        // There is no glFinish in this body, so it times the fill and the upload call without
        // waiting for GL to complete.
        const double ours = bench::secondsPerCall([&] {
            renderer.FillWarpTexCoords(pipe);
            RenderUtil::uploadDynamic(renderer.m_vbo_Interpolation, static_cast<GLsizeiptr>(bytes), renderer.p);
        });
        const std::string what = "warp mesh fill + upload " + std::to_string(gx) + "x" + std::to_string(gy);
        bench::figure(what, "memcpy of the same bytes", ours, ref);
    }

    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(LUMORA_SOURCE_DIR) / "presets"))
            if (entry.path().extension() == ".swrl" || entry.path().extension() == ".lmra")
                files.push_back(entry.path());
        // directory_iterator promises no order; sorting makes each run play the presets in the
        // same sequence.
        std::sort(files.begin(), files.end());
        // Each preset at both sizes one after the other, so both see the same machine load.
        double small = 0.0, large = 0.0;
        for (const auto& file : files) {
            PresetPlayer at720(file, 1280, 720);
            PresetPlayer at1080(file, 1920, 1080);
            const std::vector<double> t = alternating({[&] { at720.frame(); }, [&] { at1080.frame(); }}, 0.03);
            small += t[0];
            large += t[1];
        }
        std::printf("  %zu shipped presets, 64x36 mesh\n", files.size());
        // Both sums are divided by the same count, so the ratio weights each preset by its frame
        // time: a slow preset moves it more than a quick one.
        bench::figure("shipped presets' mean frame 1920x1080", "the same at 1280x720", large / files.size(),
                      small / files.size());
    }
    return 0;
}

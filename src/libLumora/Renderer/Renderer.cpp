// Renderer construction, sizes and reset, preset shaders, and pass 1 (blur, warp,
// items, copy into the main texture).
#include "Renderer/Renderer.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderItem.hpp"
#include "Renderer/TextureManager.hpp"
#include "ScanReports.hpp"
#include "wipemalloc.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

const char* const kHelpLines[] = {
    "F1: This help menu",
    "F3: Show preset name",
    "F5: Show FPS",
    "L: Lock/Unlock Preset",
    "R: Random preset",
    "N/P: [N]ext+ or [P]revious-reset",
    "M: Preset Menu (Arrow Up/Down & Page Up/Down to Navigate)",
    "Arrow Up/Down: Increase or Decrease Beat Sensitivity",
    "CTRL-F: Fullscreen",
};

// Joins the help lines with a leading newline and none at the end. The loop bound comes from the
// array's size, so a line added to kHelpLines appears without further changes.
std::string helpText()
{
    std::string text = "\n";
    for (size_t i = 0; i < sizeof(kHelpLines) / sizeof(kHelpLines[0]); ++i) {
        if (i > 0)
            text += "\n";
        text += kHelpLines[i];
    }
    return text;
}

} // namespace

// Leaves textureManager null, so pass 1 returns at once until reset has run. vw and vh hold the
// requested size until then; reset replaces them with the clamped one.
Renderer::Renderer(int width, int height, int gx, int gy, BeatDetect* beatDetect, std::string presetURL,
                   std::string titlefontURL, std::string menufontURL, const std::string& datadir,
                   std::shared_ptr<ScanReports> scanReports)
    : lastTimeFPS(nowMilliseconds()), currentTimeFPS(lastTimeFPS), lastTimeToast(lastTimeFPS),
      currentTimeToast(lastTimeFPS), m_helpText(helpText()), mesh(gx, gy), beatDetect(beatDetect),
      m_datadir(datadir), vw(width), vh(height), title_fontURL(std::move(titlefontURL)),
      menu_fontURL(std::move(menufontURL)), presetURL(std::move(presetURL)),
      scanReports(scanReports ? std::move(scanReports) : std::make_shared<ScanReports>())
{
    renderContext.programID_v2f_c4f = shaderEngine.programID_v2f_c4f;
    renderContext.programID_v2f_c4f_t2f = shaderEngine.programID_v2f_c4f_t2f;
    renderContext.uniform_v2f_c4f_vertex_tranformation = shaderEngine.uniform_v2f_c4f_vertex_tranformation;
    renderContext.uniform_v2f_c4f_vertex_point_size = shaderEngine.uniform_v2f_c4f_vertex_point_size;
    renderContext.uniform_v2f_c4f_t2f_vertex_tranformation = shaderEngine.uniform_v2f_c4f_t2f_vertex_tranformation;
    renderContext.uniform_v2f_c4f_t2f_frag_texture_sampler = shaderEngine.uniform_v2f_c4f_t2f_frag_texture_sampler;

    // A mesh needs two rows and a column to form a band; smaller ones warp nothing.
    columns_ = std::max(gx, 0);
    bands_ = std::max(gy - 1, 0);
    // Eight floats per column and band: x, y, u, v for the upper row's vertex, then the same for
    // the lower row's. A 32 x 24 mesh has 23 bands, so 23 * 32 * 8 = 5888 floats. At least one
    // float is requested, so an empty mesh never asks for zero bytes.
    const size_t floats = static_cast<size_t>(bands_) * static_cast<size_t>(columns_) * 8;
    p = static_cast<float*>(wipemalloc(std::max<size_t>(floats, 1) * sizeof(float)));
    for (int r = 0; r < bands_; ++r) {
        for (int i = 0; i < columns_; ++i) {
            float* v = p + (static_cast<size_t>(r) * columns_ + i) * 8;
            // mesh.identity is stored row by row, so the point below lies columns_ entries further
            // on. Only the positions are written here; slots 2, 3, 6 and 7 are left to
            // FillWarpTexCoords.
            const PerPixelContext& top = mesh.identity[static_cast<size_t>(r) * columns_ + i];
            const PerPixelContext& bottom = mesh.identity[static_cast<size_t>(r + 1) * columns_ + i];
            v[0] = top.x;
            v[1] = top.y;
            v[4] = bottom.x;
            v[5] = bottom.y;
        }
    }
    CreateVertexArrays();
    // gl_PointSize from the programs counts only with this on.
    glEnable(GL_PROGRAM_POINT_SIZE);
}

Renderer::~Renderer()
{
    // The waveforms own GL objects, so they go along with the other GL objects while the context
    // is still current.
    waveformList.clear();
    delete textureManager;
    // p came from wipemalloc and must go back through wipefree, not free or delete.
    wipefree(p);
    glDeleteBuffers(1, &m_vbo_Interpolation);
    glDeleteVertexArrays(1, &m_vao_Interpolation);
    glDeleteBuffers(1, &m_vbo_CompositeOutput);
    glDeleteVertexArrays(1, &m_vao_CompositeOutput);
    glDeleteBuffers(1, &m_vbo_CompositeShaderOutput);
    glDeleteVertexArrays(1, &m_vao_CompositeShaderOutput);
    if (textureRenderToTexture != 0)
        glDeleteTextures(1, &textureRenderToTexture);
}

void Renderer::CreateVertexArrays()
{
    glGenVertexArrays(1, &m_vao_Interpolation);
    glGenBuffers(1, &m_vbo_Interpolation);
    // Attribute pointers are stored in the bound vertex array and refer to the buffer bound at
    // that moment, so both must be bound before the layout is set. This buffer gets its data from
    // WarpInterpolation every frame.
    glBindVertexArray(m_vao_Interpolation);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo_Interpolation);
    RenderUtil::positionTexLayout();

    // Each row is x, y, u, v, with the corners in order around the edge. v is 1 at the bottom and
    // 0 at the top, which turns the image upside down.
    static const float quad[16] = {
        -0.5f, -0.5f, 0.0f, 1.0f,
        -0.5f, 0.5f, 0.0f, 0.0f,
        0.5f, 0.5f, 1.0f, 0.0f,
        0.5f, -0.5f, 1.0f, 1.0f,
    };
    glGenVertexArrays(1, &m_vao_CompositeOutput);
    glGenBuffers(1, &m_vbo_CompositeOutput);
    glBindVertexArray(m_vao_CompositeOutput);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo_CompositeOutput);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    RenderUtil::positionTexLayout();

    const GLsizei stride = sizeof(composite_shader_vertex);
    glGenVertexArrays(1, &m_vao_CompositeShaderOutput);
    glGenBuffers(1, &m_vbo_CompositeShaderOutput);
    glBindVertexArray(m_vao_CompositeShaderOutput);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo_CompositeShaderOutput);
    // The offsets follow composite_shader_vertex: position at byte 0, colour at 8, texture
    // coordinate at 24, polar position at 32, with a stride of 40. A change to that struct must be
    // repeated here.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(32));
    for (GLuint a = 0; a < 4; ++a)
        glEnableVertexAttribArray(a);

    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool Renderer::clampToGLLimits(int& w, int& h)
{
    GLint maxTexture = 0;
    GLint maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    // The main texture is nearly as large as the window, and a texture beyond the limit
    // is never made: every frame would be black.
    const int limitX = std::min(maxTexture, maxViewport[0]);
    const int limitY = std::min(maxTexture, maxViewport[1]);
    // A limit of zero means the query gave no usable answer, so the size is left alone instead of
    // being clamped to nothing.
    if (limitX <= 0 || limitY <= 0 || (w <= limitX && h <= limitY))
        return true;
    std::cerr << "[Renderer] window size " << w << " x " << h << " is beyond the GL limit of " << limitX << " x "
              << limitY << "; drawing at " << std::min(w, limitX) << " x " << std::min(h, limitY) << std::endl;
    // The sides are cut independently, so the proportions can change: with limits of 8192, a
    // window of 10000 x 5000 becomes 8192 x 5000. The message is written first because it needs
    // the size as requested.
    w = std::min(w, limitX);
    h = std::min(h, limitY);
    return false;
}

void Renderer::reset(int w, int h)
{
    clampToGLLimits(w, h);
    aspect = static_cast<float>(h) / static_cast<float>(w);
    vw = w;
    vh = h;

    glCullFace(GL_BACK);
    glClearColor(0, 0, 0, 0);
    glViewport(vstartx, vstarty, w, h);
    glEnable(GL_BLEND);
    glEnable(GL_PROGRAM_POINT_SIZE);

    // Rounds down to a multiple of 16 after taking off 15, so that the pass 1 image fits inside
    // the window. 1024 x 768 gives 1008 x 752; a side of 31 gives 16, and one of 30 gives 0.
    texsizeX = ((w - 15) / 16) * 16;
    texsizeY = ((h - 15) / 16) * 16;
    // Tiny windows give no texture; negative sizes would be GL errors.
    texsizeX = std::max(texsizeX, 0);
    texsizeY = std::max(texsizeY, 0);

    // The shorter side gets the ratio below 1 and the other stays 1: for 1008 x 752, m_fAspectX is
    // 1 and m_fAspectY about 0.746. The size tests also prevent a division by zero when there is
    // no texture.
    m_fAspectX = texsizeY > 0 && texsizeX < texsizeY ? static_cast<float>(texsizeX) / texsizeY : 1.0f;
    m_fAspectY = texsizeX > 0 && texsizeY < texsizeX ? static_cast<float>(texsizeY) / texsizeX : 1.0f;
    m_fInvAspectX = m_fAspectX > 0.0f ? 1.0f / m_fAspectX : 1.0f;
    m_fInvAspectY = m_fAspectY > 0.0f ? 1.0f / m_fAspectY : 1.0f;

    InitCompositeShaderVertex();

    delete textureManager;
    textureManager = new TextureManager(presetURL, texsizeX, texsizeY, m_datadir, scanReports);

    // The engine must receive the new manager before any preset shader is loaded, because the
    // pointer it was given by an earlier reset now refers to a deleted object.
    shaderEngine.setParams(texsizeX, texsizeY, beatDetect, textureManager);
    shaderEngine.reset();
    if (currentPipe != nullptr)
        shaderEngine.loadPresetShaders(*currentPipe, m_presetName);

    RenderUtil::restBlend();
    glClear(GL_COLOR_BUFFER_BIT);
}

void Renderer::ResetTextures()
{
    if (textureManager != nullptr)
        textureManager->Clear();
    // vw and vh already hold the clamped size, so the same window size is used again. reset always
    // makes a manager, which is why Preload needs no null test.
    reset(vw, vh);
    textureManager->Preload();
}

std::string Renderer::SetPipeline(Pipeline& pipeline)
{
    // Only the address is kept, so the pipeline must outlive its use here: reset, the shader
    // lookups and the per-pixel warp all read it later. It stays current even when its shaders
    // fail to compile.
    currentPipe = &pipeline;
    shaderEngine.reset();
    // Without a texture manager (before the first reset) the shaders cannot resolve
    // their textures; reset compiles them once it has made one.
    if (textureManager == nullptr)
        return std::string();
    if (!shaderEngine.loadPresetShaders(pipeline, m_presetName))
        return "Shader compilation error";
    return std::string();
}

GLuint Renderer::initRenderToTexture()
{
    if (textureRenderToTexture == 0) {
        glGenTextures(1, &textureRenderToTexture);
        glBindTexture(GL_TEXTURE_2D, textureRenderToTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texsizeX, texsizeY, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and only level 0 exists; without a linear
        // filter the texture would be incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return textureRenderToTexture;
}

Shader& Renderer::currentWarpShader()
{
    // The shared empty shader lets callers pass a valid reference even when no pipeline has been
    // set.
    return currentPipe ? currentPipe->warpShader : emptyShader_;
}

Shader& Renderer::currentCompositeShader()
{
    return currentPipe ? currentPipe->compositeShader : emptyShader_;
}

void Renderer::bindMainTexture(GLint wrap)
{
    glActiveTexture(GL_TEXTURE0);
    const Texture* main = textureManager ? textureManager->getMainTexture() : nullptr;
    glBindTexture(GL_TEXTURE_2D, main ? main->texID : 0);
    // A sampler a preset shader left on unit 0 would override these settings.
    glBindSampler(0, 0);
    // Wrap and filter belong to the texture object, not to the unit, so values set by an earlier
    // user of the main texture persist until they are set again here.
    if (wrap != 0) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void Renderer::RenderFrame(const Pipeline& pipeline, const PipelineContext& pipelineContext)
{
    RenderFrameOnlyPass1(pipeline, pipelineContext);
    RenderFrameOnlyPass2Body(pipeline, pipelineContext);
}

void Renderer::RenderFrameOnlyPass1(const Pipeline& pipeline, const PipelineContext& pipelineContext)
{
    if (textureManager == nullptr)
        return; // reset has not run: there is nothing to draw into
    // The main texture holds the previous frame until updateMainTexture at the end of this pass.
    // Blur and warp therefore come before that call, and the items are drawn over the warped image
    // so that they become part of what the next frame warps.
    shaderEngine.RenderBlurTextures(pipeline, pipelineContext);

    totalframes++;
    if (showfps) {
        const std::chrono::milliseconds now = nowMilliseconds();
        currentTimeFPS = now;
        // Frames are counted over a window of at least 250 ms and multiplied by 4 to give a rate
        // per second: 15 frames show as 60.
        if (timeCheck(now, lastTimeFPS, 250.0)) {
            realfps = static_cast<float>(totalframes * 4);
            m_fps = std::to_string(static_cast<int>(realfps));
            totalframes = 0;
            lastTimeFPS = now;
        }
    }
    glViewport(0, 0, texsizeX, texsizeY);
    // Maps 0..1 in x and y onto the whole viewport, so x = 0.25 lands at -0.5 in clip space.
    renderContext.mat_ortho = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -40.0f, 40.0f);

    WarpInterpolation(pipeline, pipelineContext);
    RenderItems(pipeline, pipelineContext);
    textureManager->updateMainTexture();
}

void Renderer::FillWarpTexCoords(const Pipeline& pipeline)
{
    // The static meshes are used only if they cover the whole warp mesh: the loop below reads row
    // r + 1, up to bands_, so gy must be at least bands_ + 1. Larger meshes pass, and their extra
    // points are not read.
    const bool staticMesh = pipeline.staticPerPixel && pipeline.x_mesh != nullptr && pipeline.y_mesh != nullptr &&
                            pipeline.gx >= columns_ && pipeline.gy >= bands_ + 1;
    if (!staticMesh) {
        // Reset to the identity, then warp every point in index order (one pass).
        if (currentPipe == nullptr) {
            mesh.Reset();
        } else {
            // Each point starts from p_original, not from its last result, so the warp does not
            // build up from frame to frame. The code run is that of currentPipe, while the static
            // test above looks at the pipeline passed in.
            for (size_t k = 0; k < mesh.p.size(); ++k)
                mesh.p[k] = currentPipe->PerPixel(mesh.p_original[k], mesh.identity[k]);
        }
    }
    for (int r = 0; r < bands_; ++r) {
        for (int i = 0; i < columns_; ++i) {
            float* v = p + (static_cast<size_t>(r) * columns_ + i) * 8;
            if (staticMesh) {
                // The pipeline's meshes are indexed column first, unlike the row-by-row mesh.p. An
                // inner row is written twice, as the bottom of one band and the top of the next,
                // so neighbouring bands meet without a seam.
                v[2] = pipeline.x_mesh[i][r];
                v[3] = pipeline.y_mesh[i][r];
                v[6] = pipeline.x_mesh[i][r + 1];
                v[7] = pipeline.y_mesh[i][r + 1];
            } else {
                const PixelPoint& top = mesh.p[static_cast<size_t>(r) * columns_ + i];
                const PixelPoint& bottom = mesh.p[static_cast<size_t>(r + 1) * columns_ + i];
                v[2] = top.x;
                v[3] = top.y;
                v[6] = bottom.x;
                v[7] = bottom.y;
            }
        }
    }
}

void Renderer::WarpInterpolation(const Pipeline& pipeline, const PipelineContext& pipelineContext)
{
    const GLint wrap = pipeline.textureWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    bindMainTexture(wrap);

    FillWarpTexCoords(pipeline);
    // The cast comes first so that the product is computed in the wide type. A 32 x 24 mesh
    // uploads 23 * 32 * 8 * 4 = 23552 bytes.
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(bands_) * columns_ * 8 * static_cast<GLsizeiptr>(sizeof(float));
    RenderUtil::uploadDynamic(m_vbo_Interpolation, bytes, p);

    if (!shaderEngine.enableWarpShader(currentWarpShader(), pipeline, pipelineContext, renderContext.mat_ortho)) {
        // The built-in program samples unit 0: the main texture with the settings above.
        bindMainTexture(wrap);
    }

    // The decay travels as the alpha of a constant white colour. The blend multiplies the source
    // by alpha and drops what was in the framebuffer, so with the built-in program a decay of 0.98
    // turns a value of 200 into 196.
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, pipeline.screenDecay);
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    glBindVertexArray(m_vao_Interpolation);
    // One strip per band, since a single strip would join the end of a row to the start of the
    // next with stray triangles. With 32 columns, band r starts at vertex 64 * r.
    for (int r = 0; r < bands_; ++r)
        glDrawArrays(GL_TRIANGLE_STRIP, 2 * columns_ * r, 2 * columns_);
    glBindVertexArray(0);
    RenderUtil::restBlend();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Renderer::RenderItems(const Pipeline& pipeline, const PipelineContext& pipelineContext)
{
    // The context is refilled every frame because reset can change the sizes and replace the
    // texture manager; an old pointer would refer to a deleted one.
    renderContext.time = pipelineContext.time;
    // The longer side decides: 1008 x 752 gives 1024.
    renderContext.texsize = nearestPower2(std::max(texsizeX, texsizeY));
    renderContext.aspectCorrect = correction;
    renderContext.aspectRatio = aspect;
    renderContext.beatDetect = beatDetect;
    renderContext.textureManager = textureManager;

    // List order is drawing order, so later items cover earlier ones.
    for (RenderItem* item : pipeline.drawables)
        if (item != nullptr)
            item->Draw(renderContext);
    // Touch waveforms come last and lie on top of the preset's items.
    if (!waveformList.empty())
        RenderTouch(pipeline, pipelineContext);
}

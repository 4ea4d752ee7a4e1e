// The renderer: turns one Pipeline per displayed frame into GL drawing in two passes.
// Pass 1 draws at texture size into the lower-left corner of the back buffer (blur
// levels, the warp of the previous frame through the per-pixel mesh with decay, the
// pipeline's items, the touch waveforms) and copies the result into the main texture;
// pass 2 shows the main texture in the window, upside down, through the preset's
// composite shader on a fixed grid or as a plain quad followed by the composite items.
// It also keeps display and menu state for the engine; it draws no text.
// Main (GL) thread only.
#pragma once

#include "Renderer/PerPixelMesh.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/RenderContext.hpp"
#include "Renderer/ShaderEngine.hpp"
#include "Renderer/SwirlixWaveform.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BeatDetect;
class ScanReports;
class TextureManager;
class TimeKeeper;

class Renderer {
public:
    // One entry of the preset menu, filled by the engine.
    class preset {
    public:
        int id = 0;
        std::string name;
        std::string presetPack;
    };

    // One vertex of the composite grid (10 floats).
    struct composite_shader_vertex {
        float x, y;              // clip-space position
        float Diffuse[4];        // red, green, blue, alpha
        float tu, tv;            // texture coordinate
        float rad, ang;          // polar position of the texel
    };

    // Needs a current GL context. Builds the warp mesh (gx x gy), the render context and
    // the shader engine, and the vertex arrays of its passes; no textures yet: the owner
    // calls SetPipeline, then reset, before the first frame. The texture scans of every
    // reset say what they cannot take through scanReports (a memory of its own when
    // none is given), so a problem is said once and not at every size change.
    Renderer(int width, int height, int gx, int gy, BeatDetect* beatDetect, std::string presetURL,
             std::string titlefontURL, std::string menufontURL, const std::string& datadir = "",
             std::shared_ptr<ScanReports> scanReports = nullptr);
    // Deletes the texture manager, the pass objects, the render-to-texture target and the
    // touch waveforms (needs the context current).
    ~Renderer();

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Adapts to a window of w x h pixels: texture size, composite grid, a new texture
    // manager, the current pipeline's shaders recompiled. A size beyond the GL limits is
    // clamped to them first (clampToGLLimits); vw and vh hold the size used.
    void reset(int w, int h);
    // Brings each side within the largest texture and viewport side of the current
    // context. A change is reported on standard error; true when nothing had to change.
    static bool clampToGLLimits(int& w, int& h);
    // Clears the textures, rebuilds them at the current size and preloads the embedded
    // images.
    void ResetTextures();
    // Makes `pipeline` current and compiles its shaders. "" on success, "Shader
    // compilation error" when they fail (the built-in programs are used then). Before
    // the first reset the shaders are compiled by that reset instead.
    std::string SetPipeline(Pipeline& pipeline);

    // Pass 1 then pass 2 with the current viewport.
    void RenderFrame(const Pipeline& pipeline, const PipelineContext& pipelineContext);
    void RenderFrameOnlyPass1(const Pipeline& pipeline, const PipelineContext& pipelineContext);
    // Pass 2 into the window viewport moved to (xoffset, yoffset); eye has no effect.
    void RenderFrameOnlyPass2(const Pipeline& pipeline, const PipelineContext& pipelineContext, int xoffset,
                              int yoffset, int eye);

    // The render-to-texture target (texsizeX x texsizeY, RGB, linear, clamp), made on
    // the first call; once it exists pass 2 draws into the texture-size viewport.
    GLuint initRenderToTexture();

    // ---- Touch waveforms ----

    // Moves every waveform hit by (x, y) there; when none is hit, adds a new one (mode =
    // type, or a random drawing mode for type 0; a type outside the modes draws nothing).
    void touch(float x, float y, int pressure, int type);
    // Moves every hit waveform to (x, y); touchp = pressure.
    void touchDrag(float x, float y, int pressure);
    // Removes every hit waveform, keeping the others in order.
    void touchDestroy(float x, float y);
    void touchDestroyAll();
    // Hit test of waveform `index`: its x strictly within 0.05 of x, and its y strictly
    // within 0.05 of y unless it is in a line mode (DerivativeLine, Line, DoubleLine).
    bool touchedWaveform(float x, float y, std::size_t index) const;
    // Draws every touch waveform once, in list order.
    void RenderTouch(const Pipeline& pipeline, const PipelineContext& pipelineContext);

    // ---- State kept for the engine ----

    // Inverts showsearch; switching search on clears showfps and showtitle.
    void toggleSearchText();
    void setSearchText(const std::string& text); // appends
    void resetSearchText();
    void deleteSearchText(); // drops the last character, if any
    // Shows `text` as the toast from now for 2000 ms.
    void setToastMessage(const std::string& text);
    void setPresetName(const std::string& name) { m_presetName = name; }
    void setHelpText(const std::string& text) { m_helpText = text; }
    std::string searchText() const { return m_searchText; }
    // The system clock in milliseconds: the clock of the four timers.
    static std::chrono::milliseconds nowMilliseconds()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
    }

    // ---- Utilities ----

    // currentTime - lastTime >= difference (milliseconds).
    static bool timeCheck(const std::chrono::milliseconds& currentTime, const std::chrono::milliseconds& lastTime,
                          double difference);
    // The nearest power of two, ties going up; 0 for 0.
    static int nearestPower2(int n);
    // to_string text cut three characters after the point (or to three characters).
    static std::string float_stats(double stat);
    // 0.5 +- 0.5 |2x - 1|^fExp: samples gather towards the centre.
    static float SquishToCenter(float x, float fExp);
    // Polar position of texture coordinate (u, v) with the aspect factors: rad 1 at the
    // corners, ang in [0, 2 pi).
    void UvToMathSpace(float u, float v, float& rad, float& ang) const;
    // Applies the toast time-out (pass 2 does the same).
    void draw_toast();
    // Text output is not drawn: these do nothing.
    void draw_title_to_texture() {}
    void draw_title_to_screen(bool /*flip*/) {}
    void draw_help() {}
    void draw_title() {}
    void draw_fps() {}
    void draw_search() {}
    void draw_menu() {}
    void draw_preset() {}
    void draw_stats() {}

    // Fills u, v of the warp vertex data `p` for the frame pipeline: its static meshes
    // or the current pipeline's PerPixel over the identity mesh (public for benchmarks).
    void FillWarpTexCoords(const Pipeline& pipeline);
    // The two composite outputs of pass 2 (public for the frame tests).
    void CompositeOutput(const Pipeline& pipeline, const PipelineContext& pipelineContext);
    void CompositeShaderOutput(const Pipeline& pipeline, const PipelineContext& pipelineContext);

    // ---- Fields (the engine reads and writes most of them) ----

    float touchx = 0.0f, touchy = 0.0f; // last new touch waveform
    int touchp = 0;                     // pressure of the last touch
    int touchtype = 0;                  // unused
    double touchr = 0, touchg = 0, touchb = 0, toucha = 0; // colour of the last new one

    bool showtoast = false;
    bool showfps = false;
    bool showtitle = false;
    bool showpreset = false;
    bool showhelp = false;
    bool showsearch = false;
    bool showmenu = false;
    bool showstats = false;
    bool shuffletrack = false;
    bool studio = false;
    bool correction = true; // aspect correction of render items
    bool noSwitch = false;  // preset lock

    std::chrono::milliseconds lastTimeFPS;
    std::chrono::milliseconds currentTimeFPS;
    std::chrono::milliseconds lastTimeToast;
    std::chrono::milliseconds currentTimeToast;

    std::string m_helpText;

    // Touch waveforms in the order they were added; each owns its GL objects, so the
    // list holds them by owning pointer and no copy can release a live object.
    std::vector<std::unique_ptr<SwirlixWaveform>> waveformList;

    int totalframes = 1;
    float realfps = 0.0f;
    std::string title;
    int m_activePresetID = 0;          // 1-based index into m_presetList
    std::vector<preset> m_presetList;
    int drawtitle = 0;

    int texsizeX = 0; // pass-1 image and main texture, texels
    int texsizeY = 0;

    int textMenuPageSize = 10;
    int textMenuLineHeight = 25;
    int textMenuYOffset = 60;

    float m_fAspectX = 1.0f; // texture aspect factors, each at most 1
    float m_fAspectY = 1.0f;
    float m_fInvAspectX = 1.0f;
    float m_fInvAspectY = 1.0f;

    PerPixelMesh mesh;
    BeatDetect* beatDetect;                   // not owned
    TextureManager* textureManager = nullptr; // owned, replaced by every reset
    Pipeline* currentPipe = nullptr;          // last SetPipeline; not owned
    TimeKeeper* timeKeeperFPS = nullptr;      // unused
    TimeKeeper* timeKeeperToast = nullptr;    // unused
    RenderContext renderContext;
    ShaderEngine shaderEngine;
    std::string m_presetName = "None";
    // The engine's console hook, called after every frame's composite output (may be empty).
    std::function<void()> refreshConsole;
    std::string m_datadir;
    std::string m_fps;
    std::string m_toastMessage;
    std::string m_searchText;

    // Warp vertex data: (gy - 1) bands of gx columns, two vertices (x, y, u, v) per
    // column (rows r and r + 1); positions fixed, u, v written every frame.
    float* p = nullptr;

    int vstartx = 0; // lower-left corner of the window viewport
    int vstarty = 0;
    int vw;          // window size, pixels
    int vh;
    float aspect = 1.0f; // vh / vw

    std::string title_fontURL;
    std::string menu_fontURL;
    std::string presetURL;
    std::shared_ptr<ScanReports> scanReports; // what the texture scans have said

    GLuint m_vbo_Interpolation = 0;
    GLuint m_vao_Interpolation = 0;
    GLuint m_vbo_CompositeOutput = 0;
    GLuint m_vao_CompositeOutput = 0;
    GLuint m_vbo_CompositeShaderOutput = 0;
    GLuint m_vao_CompositeShaderOutput = 0;
    GLuint textureRenderToTexture = 0;

    composite_shader_vertex m_comp_verts[32 * 24] = {};
    int m_comp_indices[(32 - 2) * (24 - 2) * 2 * 3] = {};

private:
    void WarpInterpolation(const Pipeline& pipeline, const PipelineContext& pipelineContext);
    void RenderItems(const Pipeline& pipeline, const PipelineContext& pipelineContext);
    void RenderFrameOnlyPass2Body(const Pipeline& pipeline, const PipelineContext& pipelineContext);
    void InitCompositeShaderVertex();
    void CreateVertexArrays();
    // The shader of the current pipeline, or an empty one without a current pipeline.
    Shader& currentWarpShader();
    Shader& currentCompositeShader();
    // Binds the main texture to unit 0 with linear filtering and the given wrap (0 keeps
    // the texture's); no sampler left on the unit may override those settings.
    void bindMainTexture(GLint wrap);

    int bands_ = 0;   // gy - 1 (0 for a mesh under two rows)
    int columns_ = 0; // gx
    Shader emptyShader_;
    std::vector<composite_shader_vertex> expanded_; // the grid as a triangle list
};

// Per-frame inputs and outputs of a text preset, and the two-dimensional float meshes
// (indexed [column][row], rows 16-byte aligned) that the warp uses.
//
// PresetInputs: what the preset reads (audio levels, timing, the fixed per-vertex x, y,
// rad, ang). PresetOutputs: the Pipeline it fills (scalar outputs, the fixed render
// items it drives, the per-cell warp variables, custom waves and shapes), which turns the
// per-cell values into the warp mesh and the render lists once per frame.
//
// Threads: an inputs/outputs pair is used by one thread at a time, the one rendering its
// preset (main or transition worker); nothing here calls GL after construction.
#pragma once

#include <cstddef>
#include <vector>

#include "Renderer/Border.hpp"
#include "Renderer/DarkenCenter.hpp"
#include "Renderer/Filters.hpp"
#include "Renderer/MotionVectors.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/SwirlixWaveform.hpp"
#include "Renderer/VideoEcho.hpp"

class BeatDetect;
class CustomWave;
class CustomShape;

typedef std::vector<CustomWave*> cwave_container;
typedef std::vector<CustomShape*> cshape_container;

// A gx by gy mesh: gx row pointers into one zeroed float block whose rows are gy floats
// padded to a multiple of 4. Returns null (and allocates nothing) when a size is not
// positive, the sizes overflow, or memory runs out.
float** alloc_mesh(size_t gx, size_t gy);
// Releases a mesh from alloc_mesh (null is ignored) and returns null for the caller to store.
float** free_mesh(float** mesh);
// Copies every row of src into dst (both gx by gy meshes from alloc_mesh).
void copy_mesh(float** dst, float** src, size_t gx, size_t gy);

class PresetInputs : public PipelineContext {
public:
    // Every value zero (per-frame-init equations run while the file is read, before any
    // audio or time is set), no meshes.
    PresetInputs();
    ~PresetInputs() override;
    PresetInputs(const PresetInputs&) = delete;
    PresetInputs& operator=(const PresetInputs&) = delete;

    // Sizes the meshes for gx by gy (both at least 2) and fills the four orig meshes;
    // frame 1, progress 0. Called once, when the preset's parameter table is built.
    void Initialize(int gx, int gy);
    // This frame's levels times the beat sensitivity; fps, time, frame and progress from
    // context (presetStartTime is not copied).
    void update(const BeatDetect& music, const PipelineContext& context);
    // Copies the orig meshes into the working meshes.
    void resetMesh();

    // Scalar sides of the per-pixel inputs x, y, rad, ang: always 0.
    float x_per_pixel = 0.0f;
    float y_per_pixel = 0.0f;
    float rad_per_pixel = 0.0f;
    float ang_per_pixel = 0.0f;

    // This frame's levels times the beat sensitivity.
    float bass = 0.0f;
    float mid = 0.0f;
    float treb = 0.0f;
    float bass_att = 0.0f;
    float mid_att = 0.0f;
    float treb_att = 0.0f;

    int gx = 0; // mesh columns
    int gy = 0; // mesh rows

    // Working copies of the input meshes (read by nothing).
    float** x_mesh = nullptr;
    float** y_mesh = nullptr;
    float** rad_mesh = nullptr;
    float** theta_mesh = nullptr;

    // The per-pixel inputs of every vertex: ang (radians), rad (0 centre, 1 corners),
    // x (0 left .. 1 right), y (1 top .. 0 bottom).
    float** origtheta = nullptr;
    float** origrad = nullptr;
    float** origx = nullptr;
    float** origy = nullptr;
};

class PresetOutputs : public Pipeline {
public:
    // The render items (a current GL context is needed); meshes come with Initialize and
    // values from the factory.
    PresetOutputs();
    // Frees the meshes and the render items (needs the GL context).
    ~PresetOutputs() override;

    // Sizes the warp mesh (gx, gy at least 2) and the thirteen per-cell meshes, and fills
    // orig_x, orig_y and rad_mesh. Called once, right after construction.
    void Initialize(int gx, int gy);

    // Once per frame after the preset's equations: the warp mesh, then the render lists.
    virtual void Render(const BeatDetect& music, const PipelineContext& context);

    // The warp mesh (x_mesh, y_mesh) from the per-cell values: PerPixelMath_sse.
    void PerPixelMath(const PipelineContext& context);
    // Four cells at a time in SSE registers: fast reciprocal estimates, zoom skipped for
    // groups whose zoom is exactly 1, warp and rotation for groups where they are 0.
    void PerPixelMath_sse(const PipelineContext& context);
    // The same computation cell by cell with exact divisions (a reference).
    void PerPixelMath_c(const PipelineContext& context);

    cwave_container customWaves;   // this frame's custom waves (not owned)
    cshape_container customShapes; // this frame's custom shapes (not owned)

    // Per-frame values of the ten warp variables.
    float zoom = 1.0f, zoomexp = 1.0f, rot = 0.0f, warp = 0.0f;
    float sx = 1.0f, sy = 1.0f, dx = 0.0f, dy = 0.0f;
    float cx = 0.5f, cy = 0.5f;

    VideoEcho videoEcho;
    SwirlixWaveform wave;
    Border border;
    MotionVectors mv;
    DarkenCenter darkenCenter;
    Brighten brighten;
    Darken darken;
    Invert invert;
    Solarize solarize;

    float fRating = 0.0f;   // the preset's rating (read by nothing here)
    float fGammaAdj = 1.0f; // gamma (read by nothing here)

    bool bDarkenCenter = false;
    bool bRedBlueStereo = false; // read by nothing here
    bool bBrighten = false;
    bool bDarken = false;
    bool bSolarize = false;
    bool bInvert = false;
    bool bMotionVectorsOn = true; // read by nothing here

    float fWarpAnimSpeed = 0.0f; // time factor of the warp animation
    float fWarpScale = 0.0f;     // spatial scale of the warp (divides the coordinates)
    float fShader = 0.0f;        // read by nothing here

    // Per-cell values of the ten warp variables, [column][row].
    float** zoom_mesh = nullptr;
    float** zoomexp_mesh = nullptr;
    float** rot_mesh = nullptr;
    float** sx_mesh = nullptr;
    float** sy_mesh = nullptr;
    float** dx_mesh = nullptr;
    float** dy_mesh = nullptr;
    float** cx_mesh = nullptr;
    float** cy_mesh = nullptr;
    float** warp_mesh = nullptr;

    // Fixed centred position (-1..1, y up) and radius (0 .. about 1.414) of every vertex.
    float** orig_x = nullptr;
    float** orig_y = nullptr;
    float** rad_mesh = nullptr;

private:
    // The per-frame constants of the warp shared by both forms.
    struct WarpFrame {
        float t;          // fWarpAnimSpeed x time
        float s;          // 1 / fWarpScale
        float a, b, c, d; // the four animated spatial frequencies
    };
    WarpFrame warpFrame(const PipelineContext& context) const;
    void buildRenderLists();
};

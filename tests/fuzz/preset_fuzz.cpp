// Fuzzes the preset reader: any text read into a preset (tokenizer, continuation, line
// parser, expression parser, values, waves and shapes, shader lines), then two frames
// evaluated and every custom wave drawn through its per-point equations. Render items
// need GL, so one headless context serves the whole run. The text is read a second time
// and evaluated with the per-pixel program forced cell by cell: both must leave the same
// meshes and variables (any NaN matching any NaN), or the run aborts.
//
// A first line "// mesh <gx>x<gy>" (a comment to the reader) sets the mesh size, so that
// the per-pixel program runs over several blocks of columns and over one-column blocks;
// without it the mesh is 16 by 12.
#include "Renderer/RenderContext.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"
#include "Renderer/BeatDetect.hpp"
#include "support/GlContext.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SwirlixPresetFactory/Param.hpp"

namespace {

struct MeshSize {
    int gx = 16;
    int gy = 12;
    bool operator==(const MeshSize& o) const { return gx == o.gx && gy == o.gy; }
};

// The engine takes 2 to 512 cells a side with an even width (Lumora's settings check);
// above 32768 cells the height shrinks, to keep runs quick.
constexpr int kMinMesh = 2, kMaxMesh = 512, kMaxCells = 32768;

long clampedSide(long v) { return v < kMinMesh ? kMinMesh : v > kMaxMesh ? kMaxMesh : v; }

MeshSize meshSize(const std::string& text)
{
    MeshSize size;
    static const char kTag[] = "// mesh ";
    if (text.compare(0, sizeof kTag - 1, kTag) != 0)
        return size;
    const std::string line = text.substr(sizeof kTag - 1, text.find('\n') - (sizeof kTag - 1));
    const char* begin = line.c_str();
    char* end = nullptr;
    const long gx = std::strtol(begin, &end, 10);
    if (end == begin || *end != 'x')
        return size;
    begin = end + 1;
    const long gy = std::strtol(begin, &end, 10);
    if (end == begin)
        return size;
    size.gx = static_cast<int>(clampedSide(gx));
    size.gx += size.gx & 1; // odd widths round up, as the engine does
    size.gy = static_cast<int>(clampedSide(gy));
    if (size.gx * size.gy > kMaxCells)
        size.gy = kMaxCells / size.gx;
    return size;
}

struct Outputs {
    explicit Outputs(MeshSize s)
        : size(s), columns(SwirlixPresetFactory::createPresetOutputs(s.gx, s.gy)),
          cells(SwirlixPresetFactory::createPresetOutputs(s.gx, s.gy))
    {
    }
    MeshSize size;
    std::unique_ptr<PresetOutputs> columns; // for the per-pixel program a block at a time
    std::unique_ptr<PresetOutputs> cells;   // for the cell-by-cell loop
};

struct Session {
    lumora::test::GlContext gl{lumora::test::GlProfile::Core33, 64, 64};
    SwirlixPresetFactory factory{16, 12};
    std::unique_ptr<Outputs> outputs; // of the last mesh size, made again when it changes; goes first
};

Session* session = nullptr;

// At exit, while the context still exists: the shared tables go with the factory.
void endSession()
{
    delete session;
    session = nullptr;
}

// The per-cell meshes and every variable with its mesh flag after a frame.
std::vector<float> snapshot(SwirlixPreset& p)
{
    const PresetOutputs& o = p.presetOutputs();
    std::vector<float> s;
    for (float** mesh : {o.zoom_mesh, o.zoomexp_mesh, o.rot_mesh, o.warp_mesh, o.sx_mesh, o.sy_mesh, o.dx_mesh,
                         o.dy_mesh, o.cx_mesh, o.cy_mesh})
        for (int i = 0; i < o.gx; ++i)
            s.insert(s.end(), mesh[i], mesh[i] + (o.gy + 3) / 4 * 4);
    for (const auto* params : {&p.builtinParams.builtin_param_tree, &p.user_param_tree})
        for (const auto& entry : *params) {
            s.push_back(entry.second->eval(-1, -1));
            s.push_back(static_cast<float>(entry.second->matrix_flag));
        }
    return s;
}

void requireSame(SwirlixPreset& p, SwirlixPreset& q, int frame)
{
    const std::vector<float> a = snapshot(p), b = snapshot(q);
    bool same = a.size() == b.size();
    for (size_t k = 0; same && k < a.size(); ++k)
        same = std::memcmp(&a[k], &b[k], sizeof(float)) == 0 || (std::isnan(a[k]) && std::isnan(b[k]));
    if (!same) {
        std::fprintf(stderr, "frame %d, mesh %dx%d: the per-pixel program a column at a time and cell by cell differ\n",
                     frame, p.presetOutputs().gx, p.presetOutputs().gy);
        std::abort();
    }
}

PipelineContext frameContext(int frame)
{
    PipelineContext context;
    context.fps = 30;
    context.presetStartTime = 0.0f;
    context.progress = 0.5f;
    context.time = 0.5f * static_cast<float>(frame);
    context.frame = frame;
    return context;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!session) {
        session = new Session();
        std::atexit(endSession);
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    const MeshSize mesh = meshSize(text);
    if (!session->outputs || !(session->outputs->size == mesh)) {
        session->outputs.reset();
        session->outputs = std::make_unique<Outputs>(mesh);
    }
    PresetOutputs& outputs = *session->outputs->columns;
    PresetOutputs& cellOutputs = *session->outputs->cells;
    resetPresetOutputs(&outputs);
    std::istringstream in(text);
    std::srand(1); // init equations run while the text is read and may draw random numbers
    SwirlixPreset preset(nullptr, in, "fuzz", outputs);
    resetPresetOutputs(&cellOutputs);
    std::istringstream again(text);
    std::srand(1);
    SwirlixPreset cells(nullptr, again, "fuzz", cellOutputs);
    cells.per_pixel_cell_by_cell = true;

    BeatDetect music(nullptr);
    music.bass = music.mid = music.treb = 1.0f;
    for (int frame = 0; frame < 2; ++frame) {
        const PipelineContext context = frameContext(frame);
        std::srand(static_cast<unsigned>(frame + 1)); // the same draws for both
        preset.Render(music, context);
        std::srand(static_cast<unsigned>(frame + 1));
        cells.Render(music, context);
        requireSame(preset, cells, frame);
    }
    RenderContext rc;
    rc.beatDetect = &music;
    for (CustomWave* wave : preset.customWaves)
        wave->Draw(rc);
    for (PresetOutputs* o : {&outputs, &cellOutputs}) {
        o->drawables.clear();
        o->compositeDrawables.clear();
    }
    return 0;
}

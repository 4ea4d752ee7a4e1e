// A compiled preset for the engine benchmark whose Render costs a steady few milliseconds
// of arithmetic over a static warp mesh, like a preset's per-pixel equations. A library
// file named "cheap-*" does no work at all (for measuring what the engine adds).
#include "Preset.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"

#include <cmath>
#include <string>

namespace {

constexpr int kMeshX = 48;
constexpr int kMeshY = 36;
constexpr int kRounds = 400; // per vertex

class BusyPreset : public Preset {
public:
    BusyPreset(const std::string& url, bool busy) : Preset(url, "bench"), _busy(busy)
    {
        _pipeline.setStaticPerPixel(kMeshX, kMeshY);
        _pipeline.screenDecay = 0.95f;
        fill(0.0f);
    }

    Pipeline& pipeline() override { return _pipeline; }

    void Render(const BeatDetect&, const PipelineContext& context) override { fill(context.time); }

private:
    void fill(float time)
    {
        const int rounds = _busy ? kRounds : 0;
        for (int x = 0; x < kMeshX; ++x) {
            for (int y = 0; y < kMeshY; ++y) {
                float u = static_cast<float>(x) / (kMeshX - 1);
                float v = static_cast<float>(y) / (kMeshY - 1);
                for (int r = 0; r < rounds; ++r) {
                    u = 0.5f + 0.49f * std::sin(u * 3.1f + v + static_cast<float>(r) * 0.01f);
                    v = 0.5f + 0.49f * std::cos(v * 2.9f - u);
                }
                _pipeline.x_mesh[x][y] = u;
                _pipeline.y_mesh[x][y] = v;
            }
        }
        _pipeline.q[0] = time;
    }

    bool _busy;
    Pipeline _pipeline;
};

} // namespace

extern "C" Preset* create(const char* url)
{
    const std::string path(url);
    const bool cheap = path.find("cheap-") != std::string::npos;
    return new BusyPreset(path, !cheap);
}

extern "C" void destroy(Preset* preset)
{
    delete preset;
}

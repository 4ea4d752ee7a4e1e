// A compiled preset for the engine tests: a full-screen border in a colour derived from
// its URL (so every switch changes the picture), reporting its life and each Render to
// the test program through the hooks it exports.
#include "Preset.hpp"
#include "Renderer/Border.hpp"
#include "Renderer/Pipeline.hpp"
#include "support/TestPresetHooks.hpp"

#include <functional>
#include <stdexcept>
#include <string>

namespace {

class EngineTestPreset : public Preset {
public:
    explicit EngineTestPreset(const std::string& url) : Preset(url, "engine tests"), _url(url)
    {
        const size_t h = std::hash<std::string>()(url);
        _border.outer_size = 1.0f;
        _border.outer_r = 0.25f + 0.75f * static_cast<float>(h & 0xff) / 255.0f;
        _border.outer_g = 0.25f + 0.75f * static_cast<float>((h >> 8) & 0xff) / 255.0f;
        _border.outer_b = 0.25f + 0.75f * static_cast<float>((h >> 16) & 0xff) / 255.0f;
        _border.outer_a = 1.0f;
        _pipeline.screenDecay = 0.0f;
        _pipeline.drawables.push_back(&_border);
        lumoraTestPresetEvent(_url.c_str(), "create");
    }
    ~EngineTestPreset() override { lumoraTestPresetEvent(_url.c_str(), "destroy"); }

    Pipeline& pipeline() override { return _pipeline; }
    void Render(const BeatDetect&, const PipelineContext& context) override
    {
        lumoraTestPresetRendered(_url.c_str(), &context);
    }

private:
    std::string _url;
    Border _border;
    Pipeline _pipeline;
};

} // namespace

extern "C" Preset* create(const char* url)
{
    if (lumoraTestPresetShouldFail(url))
        throw std::runtime_error(std::string("test preset refused: ") + url);
    return new EngineTestPreset(url);
}

extern "C" void destroy(Preset* preset)
{
    delete preset;
}

// Runs when the last handle of the library is closed.
__attribute__((destructor)) static void reportUnload()
{
    lumoraTestPresetEvent("", "unload");
}
